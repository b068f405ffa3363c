"""quarnel.rolling: each wrapper gives its kernel's values bit for bit, aligned to the
input (NaN where a trailing window is incomplete), whatever array-like it is handed; a
Series or DataFrame comes back labelled; nan_policy picks the right kernel."""
import numpy as np
import pandas as pd
import pytest
import quarnel_ext as ext

import quarnel as qn
from quarnel import rolling as r

N, W = 40, 5


def aligned(values, n):
    """A kernel's trailing-window values put where pandas puts them: NaN first."""
    values = np.asarray(values)
    if values.shape[0] == n:
        return values
    pad = np.full((n - values.shape[0],) + values.shape[1:], np.nan)
    return np.concatenate([pad, values])


def arrays(result):
    """The arrays of a result (plain array, tuple of arrays, dict of arrays), as ndarrays."""
    if isinstance(result, dict):
        result = tuple(result.values())
    if not isinstance(result, (tuple, list)):
        result = (result,)
    return [np.asarray(v) for v in result]


def assert_bits(got, want):
    assert got.dtype == np.float64 and got.shape == want.shape
    assert np.array_equal(got, want, equal_nan=True)
    assert np.array_equal(np.signbit(got), np.signbit(want))


def assert_result(got, want):
    got, want = arrays(got), arrays(want)
    assert len(got) == len(want)
    for g, w in zip(got, want):
        assert_bits(g, w)


# One series: name -> (wrapper call, kernel call). Every one-series kernel of the family
# is behind at least one row; each wrapper row with each of its kernels.
ONE = {
    "mean": (lambda x: r.rolling_mean(x, W), lambda a: ext.rolling_mean_np(a, W)),
    "mean_omit": (lambda x: r.rolling_mean(x, W, nan_policy="omit"),
                  lambda a: ext.rolling_mean_nan_np(a, W)),
    "std": (lambda x: r.rolling_std(x, W), lambda a: ext.rolling_std_np(a, W)),
    "std_omit": (lambda x: r.rolling_std(x, W, nan_policy="omit"),
                 lambda a: ext.rolling_std_nan_np(a, W)),
    "var": (lambda x: r.rolling_var(x, W), lambda a: ext.rolling_var_np(a, W)),
    "mean_std": (lambda x: r.rolling_mean_std(x, W), lambda a: ext.rolling_mean_std_np(a, W)),
    "zscore": (lambda x: r.rolling_zscore(x, W), lambda a: ext.rolling_zscore_np(a, W)),
    "zscore_omit": (lambda x: r.rolling_zscore(x, W, nan_policy="omit"),
                    lambda a: ext.rolling_zscore_nan_np(a, W)),
    "multi": (lambda x: r.rolling_multi(x, W, stats=["max", "mean", "count", "std"]),
              lambda a: ext.rolling_multi_np(a, W, None, "trailing", "propagate",
                                             ["max", "mean", "count", "std"])),
    "multi_omit": (lambda x: r.rolling_multi(x, W, 3, nan_policy="omit", stats=("var", "min")),
                   lambda a: ext.rolling_multi_np(a, W, 3, "trailing", "ignore", ("var", "min"))),
    "multi_centered": (lambda x: r.rolling_multi(x, 4, 2, "Centered", "omit", "mean"),
                       lambda a: ext.rolling_multi_np(a, 4, 2, "Centered", "ignore", ["mean"])),
    "multi_default": (lambda x: r.rolling_multi(x, W),
                      lambda a: ext.rolling_multi_np(a, W)),
    "autocorr": (lambda x: r.rolling_autocorr(x, 2, 8), lambda a: ext.rolling_autocorr(a, 2, 8)),
    "autocorr_default": (r.rolling_autocorr, lambda a: ext.rolling_autocorr(a)),
    "autocorr_multi": (lambda x: r.rolling_autocorr_multi(x, [3, 1, 3], window=8),
                       lambda a: ext.rolling_autocorr_multi(a, [3, 1, 3], 8)),
    "median": (lambda x: r.rolling_median(x, W), lambda a: ext.rolling_median(a, W)),
    "min": (lambda x: r.rolling_min(x, W), lambda a: ext.rolling_min(a, W)),
    "max": (r.rolling_max, ext.rolling_max),
    "range": (lambda x: r.rolling_range(x, W), lambda a: ext.rolling_range(a, W)),
    "cv": (lambda x: r.rolling_cv(x, W), lambda a: ext.rolling_cv(a, W)),
    "count_above": (lambda x: r.rolling_count_above(x, 0.5, W),
                    lambda a: ext.rolling_count_above(a, 0.5, W)),
    "pct_above": (lambda x: r.rolling_pct_above(x, window=W),
                  lambda a: ext.rolling_pct_above(a, 0.0, W)),
}

# Two series: name -> (wrapper call, kernel call)
TWO = {
    "cov": (lambda x, y: r.rolling_cov(x, y, W), lambda a, b: ext.rolling_cov_np(a, b, W)),
    "cov_omit": (lambda x, y: r.rolling_cov(x, y, W, "omit"),
                 lambda a, b: ext.rolling_cov_nan_np(a, b, W)),
    "cov_omit_skipna": (lambda x, y: r.rolling_cov(x, y, W, "omit"),
                        lambda a, b: ext.rolling_cov_skipna(a, b, W)),
    "corr": (lambda x, y: r.rolling_corr(x, y, W), lambda a, b: ext.rolling_corr_np(a, b, W)),
    "corr_omit": (lambda x, y: r.rolling_corr(x, y, W, nan_policy="omit"),
                  lambda a, b: ext.rolling_corr_nan_np(a, b, W)),
    "corr_omit_skipna": (lambda x, y: r.rolling_corr(x, y, W, nan_policy="omit"),
                         lambda a, b: ext.rolling_corr_skipna(a, b, W)),
    "beta": (lambda x, y: r.rolling_beta(x, y, W), lambda a, b: ext.rolling_beta_skipna(a, b, W)),
    "linreg": (lambda x, y: r.rolling_linreg(x, y, W),
               lambda a, b: ext.rolling_linreg_skipna(a, b, W)),
    "correlation": (lambda x, y: r.rolling_correlation(x, y, 7),
                    lambda a, b: ext.rolling_correlation(a, b, 7)),
    "correlation_default": (r.rolling_correlation, ext.rolling_correlation),
}


def expected(kernel, *args):
    return [aligned(v, args[0].shape[0]) for v in arrays(kernel(*args))]


@pytest.fixture
def series(rng):
    """A noisy series with NaN, an infinity and a glitch, long enough for window 50."""
    x = rng.normal(3.0, 2.0, 120)
    x[[7, 30, 31]] = np.nan
    x[55] = np.inf
    x[80] = 1e9
    return x


@pytest.fixture
def pair(rng, series):
    y = 0.5 * series + rng.normal(size=series.shape[0])
    y[12] = np.nan
    return series, y


@pytest.mark.parametrize("repeat", [1, 25])  # short and long series pad differently
@pytest.mark.parametrize("name", ONE)
def test_one_series_is_its_kernel_aligned(name, repeat, series):
    wrapper, kernel = ONE[name]
    x = np.tile(series, repeat)
    assert_result(wrapper(x), expected(kernel, x))


@pytest.mark.parametrize("repeat", [1, 25])
@pytest.mark.parametrize("name", TWO)
def test_two_series_is_its_kernel_aligned(name, repeat, pair):
    wrapper, kernel = TWO[name]
    x, y = np.tile(pair[0], repeat), np.tile(pair[1], repeat)
    assert_result(wrapper(x, y), expected(kernel, x, y))


def array_likes(x):
    """Array-likes of the same values: (as given, float64 contiguous equivalent)."""
    ints = np.round(np.nan_to_num(x, nan=0.0, posinf=0.0) * 10).astype(np.int64)
    f32 = x.astype(np.float32)
    wide = np.empty(2 * x.shape[0])
    wide[::2] = x
    return {
        "list": (x.tolist(), x),
        "tuple": (tuple(x), x),
        "int64": (ints, ints.astype(np.float64)),
        "bool": (x > 3, (x > 3).astype(np.float64)),
        "float32": (f32, f32.astype(np.float64)),
        "strided": (wide[::2], x),
        "reversed": (x[::-1], np.ascontiguousarray(x[::-1])),
        "big-endian": (x.astype(">f8"), x),
        "read-only": (np.frombuffer(x.tobytes()), x),
    }


@pytest.mark.parametrize("kind", list(array_likes(np.zeros(1))))
def test_array_likes_give_what_their_float64_conversion_gives(kind, pair):
    x, y = pair
    given_x, plain_x = array_likes(x)[kind]
    given_y, plain_y = array_likes(y)[kind]
    for wrapper, _ in ONE.values():
        assert_result(wrapper(given_x), wrapper(plain_x))
    for wrapper, _ in TWO.values():
        assert_result(wrapper(given_x, given_y), wrapper(plain_x, plain_y))


@pytest.mark.parametrize("bad", [
    np.array([1 + 2j, 3, 4, 5, 6, 7]), np.array([1, 2, 3, 4, 5, 6], dtype=object),
    np.array(list("abcdef")), pd.Series(list("abcdef")),
])
def test_refuses_non_real_data(bad):
    for wrapper, _ in ONE.values():
        with pytest.raises(TypeError, match="x must hold real numbers"):
            wrapper(bad)
    for wrapper, _ in TWO.values():
        with pytest.raises(TypeError, match="y must hold real numbers"):
            wrapper(np.arange(6.0), bad)


def test_series_in_series_out(pair):
    x, y = pair
    index = pd.date_range("2024-01-01", periods=x.shape[0], freq="h")
    sx, sy = pd.Series(x, index=index, name="price"), pd.Series(y, index=index, name="volume")
    for name, (wrapper, _) in ONE.items():
        got, plain = wrapper(sx), wrapper(x)
        for g, p in zip(got if isinstance(got, tuple) else [got], arrays(plain)):
            if p.ndim == 2 or isinstance(plain, dict):
                assert isinstance(g, pd.DataFrame), name
                continue
            assert isinstance(g, pd.Series) and g.index.equals(index) and g.name == "price", name
            assert_bits(g.to_numpy(), p)
    for name, (wrapper, _) in TWO.items():
        got, plain = wrapper(sx, sy), wrapper(x, y)
        for g, p in zip(got if isinstance(got, tuple) else [got], arrays(plain)):
            assert isinstance(g, pd.Series) and g.index.equals(index) and g.name == "price", name
            assert_bits(g.to_numpy(), p)
        # only y labelled: the result takes its labels
        g = wrapper(x, sy)
        g = g[0] if isinstance(g, tuple) else g
        assert g.index.equals(index) and g.name == "volume"


def test_frames_from_series(series):
    index = pd.RangeIndex(100, 100 + series.shape[0])
    s = pd.Series(series, index=index)
    multi = r.rolling_multi(s, W, stats=["mean", "std"])
    assert list(multi.columns) == ["mean", "std"] and multi.index.equals(index)
    plain = r.rolling_multi(series, W, stats=["mean", "std"])
    assert_bits(multi["std"].to_numpy(), plain["std"])
    lags = r.rolling_autocorr_multi(s, (2, 1, 2), window=9)
    assert list(lags.columns) == [2, 1, 2] and lags.index.equals(index)
    assert_bits(lags.to_numpy(), r.rolling_autocorr_multi(series, (2, 1, 2), window=9))


@pytest.mark.parametrize("pandas_call, ours", [
    (lambda s: s.rolling(W).mean(), lambda s: r.rolling_mean(s, W)),
    (lambda s: s.rolling(W).std(), lambda s: r.rolling_std(s, W)),
    (lambda s: s.rolling(W).var(), lambda s: r.rolling_var(s, W)),
    (lambda s: s.rolling(W, min_periods=1).mean(), lambda s: r.rolling_mean(s, W, "omit")),
    (lambda s: s.rolling(W, min_periods=1).std(), lambda s: r.rolling_std(s, W, "omit")),
    (lambda s: s.rolling(W).median(), lambda s: r.rolling_median(s, W)),
    (lambda s: s.rolling(W).min(), lambda s: r.rolling_min(s, W)),
    (lambda s: s.rolling(W).max(), lambda s: r.rolling_max(s, W)),
    (lambda s: s.rolling(W).max() - s.rolling(W).min(), lambda s: r.rolling_range(s, W)),
    (lambda s: s.rolling(W).cov(s ** 2), lambda s: r.rolling_cov(s, s ** 2, W)),
    (lambda s: s.rolling(W).corr(s ** 2), lambda s: r.rolling_corr(s, s ** 2, W)),
    (lambda s: s.rolling(W).corr(s ** 2), lambda s: r.rolling_correlation(s, s ** 2, W)),
    (lambda s: s.rolling(W).count(), lambda s: r.rolling_multi(s, W, stats="count")["count"]),
    (lambda s: s.rolling(W).mean(), lambda s: r.rolling_mean_std(s, W).mean),
    (lambda s: s.rolling(W).std(), lambda s: r.rolling_mean_std(s, W).std),
])
def test_aligned_as_pandas_rolling(pandas_call, ours, rng):
    """Same positions filled, same values up to rounding, on a labelled finite series."""
    s = pd.Series(rng.normal(1.0, 1.0, N), index=pd.date_range("2020", periods=N, freq="D"))
    want, got = pandas_call(s), ours(s)
    assert got.index.equals(s.index)
    np.testing.assert_allclose(got.to_numpy(), want.to_numpy(), rtol=1e-10, atol=1e-12)


def test_zscore_scores_the_oldest_value_unless_omitting():
    x = np.array([1.0, 2.0, 3.0, 10.0])
    np.testing.assert_allclose(r.rolling_zscore(x, 3), [np.nan, np.nan, -1.0, -3 / 19 ** 0.5])
    np.testing.assert_allclose(r.rolling_zscore(x, 3, "omit"),
                               [np.nan, 0.5 ** 0.5, 1.0, 5 / 19 ** 0.5])


@pytest.mark.parametrize("n", [0, 1, W - 1])
def test_shorter_than_a_window_is_all_nan(n):
    x = np.arange(float(n))
    for name, (wrapper, _) in ONE.items():
        if name in ("mean_omit", "std_omit", "zscore_omit", "multi_centered", "median"):
            continue  # length-preserving by their own rule
        for v in arrays(wrapper(x)):
            assert v.shape[0] == n and np.isnan(v).all(), name
    for wrapper, _ in TWO.values():
        for v in arrays(wrapper(x, x)):
            assert v.shape == (n,) and np.isnan(v).all()
    assert r.rolling_autocorr_multi(x, [1, 2], 8).shape == (n, 2)


# --- nan_policy -------------------------------------------------------------------------

POLICY = {
    "mean": lambda x, p: r.rolling_mean(x, W, nan_policy=p),
    "std": lambda x, p: r.rolling_std(x, W, nan_policy=p),
    "zscore": lambda x, p: r.rolling_zscore(x, W, nan_policy=p),
    "multi": lambda x, p: r.rolling_multi(x, W, nan_policy=p, stats=["mean", "var"]),
    "mean_2d": lambda x, p: r.rolling_mean(np.column_stack([x, x[::-1]]), W, nan_policy=p),
    "std_frame": lambda x, p: r.rolling_std(pd.DataFrame({"a": x, "b": -x}), W, nan_policy=p),
    "multi_2d": lambda x, p: r.rolling_multi(np.column_stack([x, x]), W, nan_policy=p),
    "cov": lambda x, p: r.rolling_cov(x, x[::-1], W, nan_policy=p),
    "corr": lambda x, p: r.rolling_corr(x[::-1], x, W, nan_policy=p),
}


@pytest.mark.parametrize("name", POLICY)
def test_nan_policy_raise(name, rng):
    call = POLICY[name]
    clean = rng.normal(size=N)
    assert_result(call(clean, "raise"), call(clean, "propagate"))
    dirty = clean.copy()
    dirty[N // 2] = np.nan
    with pytest.raises(ValueError, match="x contains NaN and nan_policy='raise'"):
        call(dirty, "raise")
    with pytest.raises(ValueError, match="nan_policy must be one of"):
        call(clean, "ignore")


def test_nan_policy_raise_checks_both_series():
    x, y = np.arange(10.0), np.arange(10.0)
    y[3] = np.nan
    for f in (r.rolling_cov, r.rolling_corr):
        with pytest.raises(ValueError, match="y contains NaN"):
            f(x, y, 3, nan_policy="raise")


# --- columns ----------------------------------------------------------------------------

@pytest.fixture
def matrix(rng):
    x = rng.normal(size=(30, 4))
    x[4, 1] = np.nan
    x[20, 3] = np.inf
    return x


COLUMNS = {
    "mean": (lambda x: r.rolling_mean(x, W), lambda a: ext.rolling_mean_axis0_np(a, W)),
    "std": (lambda x: r.rolling_std(x, W), lambda a: ext.rolling_std_axis0_np(a, W)),
    "mean_std": (lambda x: r.rolling_mean_std(x, W),
                 lambda a: ext.rolling_mean_std_axis0_np(a, W)),
    "multi": (lambda x: r.rolling_multi(x, W, stats=["min", "mean"]),
              lambda a: ext.rolling_multi_axis0_np(a, W, stats=["min", "mean"])),
    "multi_omit_centered": (
        lambda x: r.rolling_multi(x, 6, 2, "centered", "omit", ["count", "std"]),
        lambda a: ext.rolling_multi_axis0_np(a, 6, 2, "centered", "ignore", ["count", "std"])),
    # the column-wise NaN-skipping forms run the 1-D kernel on each column
    "mean_omit": (lambda x: r.rolling_mean(x, W, "omit"),
                  lambda a: np.column_stack([ext.rolling_mean_nan_np(c.copy(), W) for c in a.T])),
    "std_omit": (lambda x: r.rolling_std(x, W, "omit"),
                 lambda a: np.column_stack([ext.rolling_std_nan_np(c.copy(), W) for c in a.T])),
}


@pytest.mark.parametrize("name", COLUMNS)
def test_columns_are_their_kernel_aligned(name, matrix):
    wrapper, kernel = COLUMNS[name]
    want = expected(kernel, matrix)
    assert_result(wrapper(matrix), want)
    # any layout and dtype of the same values, and nested lists
    assert_result(wrapper(np.asfortranarray(matrix)), want)
    assert_result(wrapper(matrix.tolist()), want)
    f32 = matrix.astype(np.float32)
    assert_result(wrapper(f32), expected(kernel, f32.astype(np.float64)))


@pytest.mark.parametrize("name", ["mean", "std", "mean_std", "mean_omit", "std_omit"])
def test_frame_in_frame_out(name, matrix):
    wrapper, _ = COLUMNS[name]
    index = pd.date_range("2021-03-01", periods=matrix.shape[0], freq="D")
    frame = pd.DataFrame(matrix, index=index, columns=["a", "b", "c", "d"])
    got, plain = wrapper(frame), wrapper(matrix)
    for g, p in zip(got if isinstance(got, tuple) else [got], arrays(plain)):
        assert isinstance(g, pd.DataFrame)
        assert g.index.equals(index) and list(g.columns) == ["a", "b", "c", "d"]
        assert_bits(g.to_numpy(), p)


def test_multi_of_a_frame_is_keyed_by_statistic_then_column(matrix):
    frame = pd.DataFrame(matrix, columns=["a", "b", "c", "d"])
    got = r.rolling_multi(frame, W, stats=["max", "count"])
    assert list(got.columns) == [(s, c) for s in ("max", "count") for c in "abcd"]
    plain = r.rolling_multi(matrix, W, stats=["max", "count"])
    assert list(plain) == ["max", "count"]
    for stat in ("max", "count"):
        assert list(got[stat].columns) == list("abcd")
        assert_bits(got[stat].to_numpy(), plain[stat])


@pytest.mark.parametrize("rows", [0, 1, W - 1])
def test_columns_shorter_than_a_window(rows):
    """All NaN in the input's shape, also where the fused engine gives shape (0, 0)."""
    x = np.ones((rows, 3))
    for name, (wrapper, _) in COLUMNS.items():
        for v in arrays(wrapper(x)):
            assert v.shape == (rows, 3), name
            if name in ("mean", "std", "mean_std", "multi"):  # trailing, full windows only
                assert np.isnan(v).all(), name


def test_columns_errors():
    with pytest.raises(ValueError, match="window must be >= 1"):
        r.rolling_mean(np.ones((5, 0)), 0, nan_policy="omit")  # no column to run on
    assert r.rolling_std(np.ones((5, 0)), 2, nan_policy="omit").shape == (5, 0)
    with pytest.raises(ValueError, match="one- or two-dimensional"):
        r.rolling_mean(np.ones((3, 3, 3)), 2)
    with pytest.raises(ValueError, match="one-dimensional"):
        r.rolling_zscore(np.ones((6, 2)), 2)
    with pytest.raises(TypeError, match="column 'b' has dtype"):
        r.rolling_mean(pd.DataFrame({"a": [1.0, 2.0], "b": ["u", "v"]}), 1)


# --- the kernels' own checks reach the caller -------------------------------------------

@pytest.mark.parametrize("call, message", [
    (lambda: r.rolling_mean(np.ones(3), 0), "window must be >= 1"),
    (lambda: r.rolling_mean(np.ones((3, 2)), 0), "window must be >= 1"),
    (lambda: r.rolling_cov(np.ones(5), np.ones(6), 2), "x and y must have the same length"),
    (lambda: r.rolling_cov(np.ones(5), np.ones(6), 2, "omit"), "length mismatch"),
    (lambda: r.rolling_correlation(np.ones(5), np.ones(6), 2), "x and y must have same length"),
    (lambda: r.rolling_autocorr(np.ones(9), lag=5, window=5), "lag must be smaller than window"),
    (lambda: r.rolling_autocorr_multi(np.ones(9), [1, 5], window=5),
     "all lags must be smaller than window, got lag=5"),
    (lambda: r.rolling_multi(np.ones(9), 3, stats=[]), "No valid statistics specified"),
    (lambda: r.rolling_multi(np.ones(9), 3, stats=["median"]), "Unknown stat: median"),
    (lambda: r.rolling_multi(np.ones(9), 2, min_periods=3), r"min_periods \(3\) cannot exceed"),
    (lambda: r.rolling_multi(np.ones(9), 2, alignment="left"), "Invalid alignment: 'left'"),
])
def test_kernel_errors_pass_through(call, message):
    with pytest.raises(ValueError, match=message):
        call()


def test_public_names():
    assert sorted(r.__all__) == sorted(set(r.__all__))
    for name in r.__all__:
        assert getattr(qn, name) is getattr(r, name)
    kernels = {n for n in ext.__all__ if n.startswith("rolling_")}
    public = {n for n in r.__all__ if n.startswith("rolling_")}
    # every rolling kernel has a public name, its own or its stem's
    stems = {n.replace("_nan_np", "").replace("_skipna", "").replace("_axis0_np", "")
             .replace("_np", "") for n in kernels}
    assert stems <= public
