"""quarnel.dask against the in-memory kernels it calls per chunk.

Every function is compared with its in-memory twin on random chunkings (chunks shorter than
the window, a single chunk, NaN at chunk edges), on the synchronous scheduler and, in the
tests marked ``cluster``, on a LocalCluster of two worker processes (``-m "not cluster"``
leaves those out). Order statistics and every function that evaluates each window from its
own values must agree bit for bit; running sums restart at each chunk, so those agree within
1e-12 of the result's scale, as do the pairwise-merged column statistics and moments.
"""
from __future__ import annotations

import doctest

import numpy as np
import pytest

da = pytest.importorskip("dask.array")
pytest.importorskip("distributed")
import dask  # noqa: E402

import quarnel_ext as q  # noqa: E402
import quarnel.dask as qd  # noqa: E402
from quarnel._core import pad_leading  # noqa: E402

# Registered in pyproject.toml: select with -m cluster / -m "not cluster".
cluster_mark = pytest.mark.cluster

N = 240
STATS = ("mean", "std", "var", "count", "min", "max")


def sync(obj):
    return dask.compute(obj, scheduler="sync")[0]


def random_chunks(rng, n, pieces):
    cuts = np.sort(rng.choice(np.arange(1, n), pieces - 1, replace=False))
    return tuple(int(c) for c in np.diff(np.r_[0, cuts, n]))


def chunkings(n, seed):
    rng = np.random.default_rng(seed)
    return {
        "random": random_chunks(rng, n, 15),          # many chunks of a few values
        "single": (n,),
        "short": (1, 2) + (4,) * ((n - 3) // 4) + ((n - 3) % 4,) * ((n - 3) % 4 > 0),
    }


def with_edge_nans(x, chunks):
    """NaN at the first value of every other chunk and at the last value of every third."""
    x = x.copy()
    edges = np.cumsum(chunks)[:-1]
    x[edges[::2]] = np.nan
    x[edges[1::3] - 1] = np.nan
    return x


# --- twins: the in-memory kernel, aligned to the input as quarnel.dask aligns its results

def trailing(f, *args):
    """A kernel returning n - w + 1 values (or a tuple of such), NaN-padded to n."""
    def twin(arrays, w):
        res = f(*arrays, *(a if a is not None else w for a in args or (None,)))
        n = arrays[0].shape[0]
        return tuple(pad_leading(np.asarray(r), n) for r in res) if isinstance(res, tuple) \
            else pad_leading(np.asarray(res), n)
    return twin


def full(f, *args):
    def twin(arrays, w):
        return f(*arrays, *(a if a is not None else w for a in args or (None,)))
    return twin


def by_column(twin):
    """A 1-D twin applied to each column, stacked on axis 1."""
    def twin2(arrays, w):
        cols = [twin([np.ascontiguousarray(a[:, j]) for a in arrays], w)
                for j in range(arrays[0].shape[1])]
        if isinstance(cols[0], tuple):
            return tuple(np.stack([c[i] for c in cols], axis=1) for i in range(len(cols[0])))
        return np.stack(cols, axis=1)
    return twin2


W = None  # stands for the window in a twin's argument list


def multi_trailing(f):
    def twin(arrays, w):
        return tuple(pad_leading(r, arrays[0].shape[0]) for r in f(arrays[0], w, stats=STATS))
    return twin


def multi_centered(f):
    def twin(arrays, w):
        return f(arrays[0], w, 2, "centered", "ignore", STATS)
    return twin


# name, quarnel.dask call, 1-D twin, 2-D twin (None: the 1-D twin per column), pair?, exact?
ROLLING = [
    ("mean", lambda a, w: qd.rolling_mean(*a, w), trailing(q.rolling_mean_np),
     trailing(q.rolling_mean_axis0_np), False, False),
    ("mean omit", lambda a, w: qd.rolling_mean(*a, w, "omit"), full(q.rolling_mean_nan_np),
     None, False, False),
    ("std", lambda a, w: qd.rolling_std(*a, w), trailing(q.rolling_std_np),
     trailing(q.rolling_std_axis0_np), False, False),
    ("std omit", lambda a, w: qd.rolling_std(*a, w, "omit"), full(q.rolling_std_nan_np),
     None, False, False),
    ("var", lambda a, w: qd.rolling_var(*a, w), trailing(q.rolling_var_np), None, False, False),
    ("mean_std", lambda a, w: qd.rolling_mean_std(*a, w), trailing(q.rolling_mean_std_np),
     trailing(q.rolling_mean_std_axis0_np), False, False),
    ("zscore", lambda a, w: qd.rolling_zscore(*a, w), trailing(q.rolling_zscore_np), None,
     False, False),
    ("zscore omit", lambda a, w: qd.rolling_zscore(*a, w, "omit"),
     full(q.rolling_zscore_nan_np), None, False, False),
    ("cv", lambda a, w: qd.rolling_cv(*a, w), trailing(q.rolling_cv), None, False, False),
    ("cov", lambda a, w: qd.rolling_cov(*a, w), trailing(q.rolling_cov_np), None, True, False),
    ("cov omit", lambda a, w: qd.rolling_cov(*a, w, "omit"), trailing(q.rolling_cov_nan_np),
     None, True, False),
    ("corr", lambda a, w: qd.rolling_corr(*a, w), trailing(q.rolling_corr_np), None, True,
     False),
    ("corr omit", lambda a, w: qd.rolling_corr(*a, w, "omit"), trailing(q.rolling_corr_nan_np),
     None, True, False),
    ("beta", lambda a, w: qd.rolling_beta(*a, w), trailing(q.rolling_beta_skipna), None, True,
     False),
    ("linreg", lambda a, w: qd.rolling_linreg(*a, w), trailing(q.rolling_linreg_skipna), None,
     True, False),
    # Windows evaluated from their own values: bit for bit.
    ("multi", lambda a, w: qd.rolling_multi(*a, w, stats=STATS),
     multi_trailing(q.rolling_multi_np), multi_trailing(q.rolling_multi_axis0_np), False, True),
    ("multi centered omit", lambda a, w: qd.rolling_multi(*a, w, 2, "centered", "omit", STATS),
     multi_centered(q.rolling_multi_np), multi_centered(q.rolling_multi_axis0_np), False, True),
    ("correlation", lambda a, w: qd.rolling_correlation(*a, w), trailing(q.rolling_correlation),
     None, True, True),
    ("autocorr", lambda a, w: qd.rolling_autocorr(*a, 2, w), trailing(q.rolling_autocorr, 2, W),
     None, False, True),
    ("autocorr_multi", lambda a, w: qd.rolling_autocorr_multi(*a, [0, 1, 3], w),
     trailing(q.rolling_autocorr_multi, [0, 1, 3], W), None, False, True),
    ("min", lambda a, w: qd.rolling_min(*a, w), trailing(q.rolling_min), None, False, True),
    ("max", lambda a, w: qd.rolling_max(*a, w), trailing(q.rolling_max), None, False, True),
    ("range", lambda a, w: qd.rolling_range(*a, w), trailing(q.rolling_range), None, False,
     True),
    ("count_above", lambda a, w: qd.rolling_count_above(*a, 5.0, w),
     trailing(q.rolling_count_above, 5.0, W), None, False, True),
    ("pct_above", lambda a, w: qd.rolling_pct_above(*a, 5.0, w),
     trailing(q.rolling_pct_above, 5.0, W), None, False, True),
    ("median", lambda a, w: qd.rolling_median(*a, w), full(q.rolling_median), None, False, True),
]


def assert_matches(got, want, exact):
    got = got if isinstance(got, tuple) else (got,)
    want = want if isinstance(want, tuple) else (want,)
    assert len(got) == len(want)
    for g, e in zip(got, want):
        g, e = np.asarray(g), np.asarray(e, dtype=np.float64)
        assert g.shape == e.shape
        if exact:
            np.testing.assert_array_equal(g.view(np.int64), e.view(np.int64))
        else:
            scale = np.nanmax(np.abs(e)) if np.isfinite(e).any() else 0.0
            np.testing.assert_allclose(g, e, rtol=1e-12, atol=1e-12 * scale)


def rolling_data(shape, chunks, seed=5):
    rng = np.random.default_rng(seed)
    x = 5.0 + rng.standard_normal(shape)
    y = 0.5 * x + rng.standard_normal(shape)
    if len(shape) == 1:
        x = with_edge_nans(x, chunks)
    else:
        for j in range(shape[1]):
            x[:, j] = with_edge_nans(x[:, j], chunks)
    return x, y


@pytest.mark.parametrize("window", [7, 25])
@pytest.mark.parametrize("chunking", ["random", "single", "short"])
@pytest.mark.parametrize("name, call, twin1, twin2, pair, exact", ROLLING, ids=[r[0] for r in ROLLING])
@pytest.mark.parametrize("ndim", [1, 2])
def test_rolling_matches_in_memory(name, call, twin1, twin2, pair, exact, chunking, window, ndim):
    chunks = chunkings(N, 1)[chunking]
    shape = (N,) if ndim == 1 else (N, 3)
    x, y = rolling_data(shape, chunks)
    dchunks = (chunks,) if ndim == 1 else (chunks, (2, 1))  # column chunks kept for rolling
    arrays = [x, y] if pair else [x]
    got = sync(call([da.from_array(a, chunks=dchunks) for a in arrays], window))
    twin = twin1 if ndim == 1 else (twin2 or by_column(twin1))
    assert_matches(got, twin(arrays, window), exact)


@pytest.mark.parametrize("name, call, twin1, pair", [(r[0], r[1], r[2], r[4]) for r in ROLLING],
                         ids=[r[0] for r in ROLLING])
def test_rolling_window_longer_than_series(name, call, twin1, pair):
    x, y = rolling_data((10,), (3, 3, 4))
    arrays = [x, y] if pair else [x]
    got = sync(call([da.from_array(a, chunks=3) for a in arrays], 12))
    exact = name in {"multi", "multi centered omit", "correlation", "autocorr", "autocorr_multi",
                     "min", "max", "range", "count_above", "pct_above", "median"}
    assert_matches(got, twin1(arrays, 12), exact)


def test_rolling_keeps_chunks_unless_too_short():
    x = da.from_array(np.arange(100.0), chunks=(30, 30, 40))
    assert qd.rolling_mean(x, 20).chunks == x.chunks            # every chunk holds 19 values
    merged = qd.rolling_mean(x, 35).chunks[0]                   # a 30-value chunk cannot
    assert sum(merged) == 100 and min(merged) >= 34
    m = da.from_array(np.ones((50, 4)), chunks=(25, 2))
    assert qd.rolling_std(m, 5).chunks == m.chunks              # columns are not merged


def test_pair_inputs_with_different_chunks():
    x, y = rolling_data((60,), (60,))
    got = sync(qd.rolling_corr(da.from_array(x, chunks=11), da.from_array(y, chunks=(25, 35)), 8))
    assert_matches(got, pad_leading(q.rolling_corr_np(x, y, 8), 60), exact=False)


@pytest.mark.parametrize("dtype", [np.int64, np.float32, bool])
def test_rolling_converts_chunks_to_float64(dtype):
    x = (np.random.default_rng(2).standard_normal(50) * 10).astype(dtype)
    got = sync(qd.rolling_median(da.from_array(x, chunks=7), 5))
    assert got.dtype == np.float64
    np.testing.assert_array_equal(got, q.rolling_median(x.astype(np.float64), 5))


@pytest.mark.parametrize("call, message", [
    (lambda x: qd.rolling_mean(x, 0), "window must be >= 1"),
    (lambda x: qd.rolling_autocorr(x, 5, 5), "lag must be smaller than window"),
    (lambda x: qd.rolling_multi(x, 3, stats=["median"]), "Unknown stat: median"),
    (lambda x: qd.rolling_multi(x, 3, alignment="middle"), "Invalid alignment"),
    (lambda x: qd.rolling_std(x, 3, nan_policy="skip"), "nan_policy"),
    (lambda x: qd.rolling_cov(x, x[:-1], 3), "same shape"),
    (lambda x: qd.mean(x, nan_policy="drop"), "nan_policy"),
    (lambda x: qd.cov_matrix(x), "2-D"),
])
def test_bad_arguments_raise_at_once(call, message):
    x = da.from_array(np.arange(20.0), chunks=5)
    with pytest.raises(ValueError, match=message):
        call(x)


def test_refuses_complex_and_strings():
    with pytest.raises(TypeError, match="complex"):
        qd.rolling_mean(da.from_array(np.ones(5, dtype=complex)), 2)
    with pytest.raises(TypeError, match="string"):
        qd.var(da.from_array(np.array(["a", "b"])))


@pytest.mark.parametrize("call", [
    lambda x: qd.rolling_mean(x, 3, nan_policy="raise"),
    lambda x: qd.rolling_multi(x, 3, nan_policy="raise"),
    lambda x: qd.mean(x, nan_policy="raise"),
    lambda x: qd.cov_matrix(x.reshape(5, 4), nan_policy="raise"),
])
def test_nan_policy_raise_raises_at_compute_time(call):
    x = np.arange(20.0)
    clean = call(da.from_array(x, chunks=5))
    sync(clean)  # no NaN: fine
    x[13] = np.nan
    lazy = call(da.from_array(x, chunks=5))
    with pytest.raises(ValueError, match="nan_policy='raise'"):
        sync(lazy)


# --- column statistics

def matrix_data(n, p, seed):
    rng = np.random.default_rng(seed)
    mixing = rng.standard_normal((p, p))
    return rng.standard_normal((n, p)) @ mixing + 10.0 * np.arange(p)


def with_holes(x, row_chunks, seed):
    rng = np.random.default_rng(seed)
    x = x.copy()
    x[rng.random(x.shape) < 0.05] = np.nan
    edges = np.cumsum(row_chunks)[:-1]
    x[edges[::2], 0] = np.nan                 # NaN on chunk edges
    x[edges[1::2] - 1, 2] = np.nan
    x[3, 1] = np.inf                          # the skipping kernels drop infinities too
    x[: row_chunks[0], 3] = np.nan            # a whole chunk of one column missing
    return x


def assert_scaled(got, want, scale):
    """Non-finite entries equal, finite ones within 1e-12 of `scale`."""
    finite = np.isfinite(want)
    np.testing.assert_array_equal(got[~finite], want[~finite])
    assert np.all(np.abs(got[finite] - want[finite]) <= 1e-12 * scale[finite])


def column_twins(x, omit):
    cols = [np.ascontiguousarray(c) for c in x.T]
    if omit:
        return (q.mean_axis_np(x, 0, True), np.array([q.var_skipna_np(c) for c in cols]),
                q.cov_matrix_skipna_np(x), q.corr_matrix_skipna_np(x))
    return (q.mean_axis_np(x, 0), np.array([q.var_np(c) for c in cols]), q.cov_matrix_np(x),
            q.corr_matrix_np(x))


@pytest.mark.parametrize("holes", [False, True])
@pytest.mark.parametrize("omit", [False, True])
@pytest.mark.parametrize("rows", ["random", "single", "ones"])
def test_column_statistics_match_in_memory(rows, omit, holes):
    n, p = 600, 5
    row_chunks = {"random": random_chunks(np.random.default_rng(3), n, 9), "single": (n,),
                  "ones": (1, 1, 2, 3) + (593,)}[rows]
    x = matrix_data(n, p, 4)
    if holes:
        x = with_holes(x, row_chunks, 6)
    d = da.from_array(x, chunks=(row_chunks, (3, 2)))  # split columns: rechunked to one
    policy = "omit" if omit else "propagate"
    got = sync((qd.column_mean(d, policy), qd.column_var(d, policy), qd.cov_matrix(d, policy),
                qd.corr_matrix(d, policy)))
    mean_, var_, cov_, corr_ = column_twins(x, omit)
    with np.errstate(invalid="ignore"):
        assert_scaled(got[0], mean_, np.abs(mean_) + np.sqrt(np.abs(var_)))
        assert_scaled(got[1], var_, np.abs(var_))
        d2 = np.abs(np.diag(cov_))
        assert_scaled(got[2], cov_, np.sqrt(np.outer(d2, d2)))
        assert_scaled(got[3], corr_, np.ones_like(corr_))
    assert np.array_equal(got[2], got[2].T, equal_nan=True)
    assert np.array_equal(got[3], got[3].T, equal_nan=True)


@pytest.mark.parametrize("x", [
    np.array([[1.0, 2.0, 3.0]]),                                  # one row
    np.zeros((0, 3)),                                             # no rows
    np.array([[1.0, 5.0], [2.0, 5.0], [4.0, 5.0], [3.0, 5.0]]),   # a constant column
    np.array([[1.0, np.nan], [2.0, 1.0], [np.nan, 2.0], [4.0, np.nan]]),  # 1 complete pair
], ids=["one row", "no rows", "constant column", "pair with one complete row"])
@pytest.mark.parametrize("omit", [False, True])
def test_column_statistics_degenerate_inputs(x, omit):
    d = da.from_array(x, chunks=(max(1, x.shape[0] // 2), 1))
    policy = "omit" if omit else "propagate"
    with np.errstate(invalid="ignore", divide="ignore"):
        want = column_twins(x, omit)
    got = sync((qd.column_mean(d, policy), qd.column_var(d, policy), qd.cov_matrix(d, policy),
                qd.corr_matrix(d, policy)))
    for g, w in zip(got, want):
        np.testing.assert_allclose(g, w, rtol=1e-12, atol=1e-15)


# --- moments

def moment_twins(x, omit):
    if omit:
        kept = x[x == x]
        return (q.mean_skipna_np(x), q.var_skipna_np(x), q.skew_np(kept), q.kurtosis_np(kept))
    return q.mean_np(x), q.var_np(x), q.skew_np(x), q.kurtosis_np(x)


@pytest.mark.parametrize("omit", [False, True])
@pytest.mark.parametrize("chunking", ["random", "single", "tiny first chunks"])
def test_moments_match_in_memory(chunking, omit):
    rng = np.random.default_rng(8)
    n = 20_000
    x = 3.0 + rng.lognormal(0.0, 0.5, n)            # skewed: every moment well away from 0
    chunks = {"random": random_chunks(rng, n, 12), "single": (n,),
              "tiny first chunks": (1, 2, 3, 1, 2, 3) + (n - 12,)}[chunking]
    if omit:
        x = with_edge_nans(x, chunks)
    policy = "omit" if omit else "propagate"
    d = da.from_array(x, chunks=(chunks,))
    m = sync(tuple(qd.moments(d, policy)))
    singles = sync((qd.mean(d, policy), qd.var(d, policy), qd.std(d, policy),
                    qd.skew(d, policy), qd.kurtosis(d, policy)))
    want = moment_twins(x, omit)
    assert m[0] == np.count_nonzero(x == x)
    np.testing.assert_allclose(m[1:], want, rtol=1e-12)
    np.testing.assert_allclose(singles, [want[0], want[1], np.sqrt(want[1]), *want[2:]],
                               rtol=1e-12)


@pytest.mark.parametrize("x", [
    [], [4.0], [1.0, 2.0], [1.0, 2.0, 4.0], [5.0] * 7, [1.0, np.nan, 3.0, 4.0, 5.0],
    [1.0, np.inf, 3.0, 4.0, 5.0], [1.0, 2.0, 3.0, -np.inf, np.inf],
], ids=["empty", "one", "two", "three", "constant", "nan", "inf", "both infinities"])
def test_moments_degenerate_inputs(x):
    x = np.array(x, dtype=np.float64)
    d = da.from_array(x, chunks=2)
    with np.errstate(all="ignore"):
        got = sync(tuple(qd.moments(d)))[1:]
        want = moment_twins(x, False)
    np.testing.assert_allclose(got, want, rtol=1e-12, atol=0)


def test_docstring_examples():
    result = doctest.testmod(qd, optionflags=doctest.NORMALIZE_WHITESPACE | doctest.ELLIPSIS)
    assert result.failed == 0 and result.attempted > 0
    for name in qd.__all__:
        obj = getattr(qd, name)
        if callable(obj) and not isinstance(obj, type):
            assert obj.__doc__ and "Examples" in obj.__doc__, name


# --- on a LocalCluster of worker processes

@pytest.fixture(scope="module")
def client():
    from dask.distributed import Client, LocalCluster
    cluster = LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                           dashboard_address=None, env={"QUARNEL_NUM_THREADS": "1"})
    client = Client(cluster)
    yield client
    client.close()
    cluster.close()


@cluster_mark
def test_everything_on_a_cluster(client):
    """Every function in one graph on two worker processes, against its in-memory twin."""
    chunks = chunkings(N, 11)["random"]
    window = 9
    jobs = []
    for ndim in (1, 2):
        shape = (N,) if ndim == 1 else (N, 2)
        x, y = rolling_data(shape, chunks, seed=12)
        dchunks = (chunks,) if ndim == 1 else (chunks, 1)
        for name, call, twin1, twin2, pair, exact in ROLLING:
            arrays = [x, y] if pair else [x]
            twin = twin1 if ndim == 1 else (twin2 or by_column(twin1))
            lazy = call([da.from_array(a, chunks=dchunks) for a in arrays], window)
            jobs.append((lazy, twin(arrays, window), exact))
    clean = matrix_data(500, 5, 13)
    m = with_holes(clean, (100,) * 5, 14)
    dm, dclean = da.from_array(m, chunks=(100, 5)), da.from_array(clean, chunks=(100, 5))
    lazy = (qd.cov_matrix(dm, "omit"), qd.corr_matrix(dm, "omit"), qd.cov_matrix(dclean),
            qd.column_var(dm, "omit"))
    want = (q.cov_matrix_skipna_np(m), q.corr_matrix_skipna_np(m), q.cov_matrix_np(clean),
            np.array([q.var_skipna_np(np.ascontiguousarray(c)) for c in m.T]))
    s = 3.0 + np.random.default_rng(15).lognormal(0.0, 0.5, 5000)
    lazy_m = tuple(qd.moments(da.from_array(s, chunks=(1, 2, 3, 994, 4000))))[1:]
    got, got_m, got_moments = dask.compute([j[0] for j in jobs], lazy, lazy_m,
                                           scheduler=client.get)
    for g, (_, w, exact) in zip(got, jobs):
        assert_matches(g, w, exact)
    for g, w in zip(got_m, want):
        assert_scaled(g, w, np.full(w.shape, np.abs(w[np.isfinite(w)]).max()))
    np.testing.assert_allclose(got_moments, moment_twins(s, False), rtol=1e-12)


@cluster_mark
def test_nan_policy_raise_on_a_cluster(client):
    x = np.arange(50.0)
    x[33] = np.nan
    with pytest.raises(ValueError, match="nan_policy='raise'"):
        client.compute(qd.rolling_std(da.from_array(x, chunks=10), 4, "raise")).result()
