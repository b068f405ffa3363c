"""quarnel.transforms: each wrapper gives exactly its kernel's result, whatever array-like it
is handed, and puts a Series' index back on element-wise results."""
import numpy as np
import pandas as pd
import pytest
import quarnel_ext as ext
from scipy import stats

import quarnel as qn
from quarnel import transforms as t


def assert_same(got, want):
    """Equal to the last bit (NaN payloads aside), with the same kinds of objects."""
    if isinstance(want, tuple):
        assert isinstance(got, tuple) and len(got) == len(want)
        for g, w in zip(got, want):
            assert_same(g, w)
    elif isinstance(want, np.ndarray):
        if isinstance(got, (pd.Series, pd.DataFrame)):
            got = got.to_numpy()
        assert isinstance(got, np.ndarray)
        assert got.dtype == want.dtype and got.shape == want.shape
        assert np.array_equal(got, want, equal_nan=want.dtype.kind == "f")
        if want.dtype.kind == "f":
            assert np.array_equal(np.signbit(got), np.signbit(want))
    else:
        assert type(got) is type(want)
        assert (got == want) or (np.isnan(got) and np.isnan(want))


def kde(points, bandwidth=None):
    return (lambda x: t.kde_gaussian(x, points, bandwidth),
            lambda a: ext.kde_gaussian_np(a, points, bandwidth))


# name: (wrapper call, kernel call, which outputs follow a Series' index)
#   True: the whole result; a tuple: per field of a named result; False: none.
CASES = {
    "zscore": (t.zscore, ext.zscore_np, True),
    "robust_scale": (lambda x: t.robust_scale(x, 1.4826),
                     lambda a: ext.robust_scale_np(a, 1.4826), (True, False, False)),
    "minmax_scale": (t.minmax_scale, ext.minmax_scale_np, (True, False, False)),
    "winsorize": (lambda x: t.winsorize(x, 0.05, 0.9),
                  lambda a: ext.winsorize_np(a, 0.05, 0.9), True),
    "winsorize_clip": (lambda x: t.winsorize_clip(x, 8, -3),
                       lambda a: ext.winsorize_clip_np(a, 8, -3), True),
    "diff": (t.diff, ext.diff_np, True),
    "diff_back": (lambda x: t.diff(x, -2), lambda a: ext.diff_np(a, -2), True),
    "diff_zero": (lambda x: t.diff(x, periods=0), lambda a: ext.diff_np(a, 0), True),
    "pct_change": (t.pct_change, lambda a: ext.pct_change_np(a, 1), True),
    "pct_change_3": (lambda x: t.pct_change(x, 3), lambda a: ext.pct_change_np(a, 3), True),
    "cumsum": (t.cumsum, ext.cumsum_np, True),
    "cummean": (t.cummean, ext.cummean_np, True),
    "ewma": (lambda x: t.ewma(x, 0.3), lambda a: ext.ewma_np(a, 0.3), True),
    "ecdf": (t.ecdf, ext.ecdf_np, False),
    "quantile_bins": (lambda x: t.quantile_bins(x, 4), lambda a: ext.quantile_bins_np(a, 4), True),
    "sign_mask": (t.sign_mask, ext.sign_mask_np, True),
    "demean_with_signs": (t.demean_with_signs, ext.demean_with_signs_np, (True, True)),
    "iqr_outliers": (t.iqr_outliers, ext.iqr_outliers_np, True),
    "iqr_outliers_k": (lambda x: t.iqr_outliers(x, k=0.5),
                       lambda a: ext.iqr_outliers_np(a, 0.5), True),
    "zscore_outliers": (t.zscore_outliers, ext.zscore_outliers_np, True),
    "zscore_outliers_t": (lambda x: t.zscore_outliers(x, threshold=1.0),
                          lambda a: ext.zscore_outliers_np(a, 1.0), True),
    "kde_gaussian": (t.kde_gaussian, ext.kde_gaussian_np, False),
    "kde_gaussian_17": (*kde(17), False),
    "kde_gaussian_1_bw": (*kde(1, 0.7), False),
}


@pytest.fixture
def sample(rng):
    # ties, zeros (pct_change bases, signs) and a wide tail
    x = np.round(rng.standard_t(3, 41) * 4, 1)
    x[[3, 17]] = x[5]
    x[[8, 20]] = 0.0
    return x


def outcome(f, a):
    try:
        return f(a)
    except ValueError as e:
        return ValueError, str(e)


@pytest.mark.parametrize("name", CASES)
def test_equals_kernel_on_float64(name, sample):
    wrap, raw, _ = CASES[name]
    assert_same(wrap(sample), raw(sample))


@pytest.mark.parametrize("name", CASES)
@pytest.mark.parametrize("n", [0, 1, 2, 3])
def test_equals_kernel_on_tiny_samples(name, n):
    a = np.array([4.0, -1.0, 2.5][:n])
    wrap, raw, _ = CASES[name]
    want = outcome(raw, a)
    if isinstance(want, tuple) and want[0] is ValueError:
        with pytest.raises(ValueError) as e:
            wrap(a)
        assert str(e.value) == want[1]
    else:
        assert_same(wrap(a), want)


ARRAY_LIKES = {
    "list": lambda a: (a.tolist(), a),
    "tuple": lambda a: (tuple(a.tolist()), a),
    "int64": lambda a: (a.astype(np.int64), np.trunc(a) + 0.0),
    "int16": lambda a: (a.astype(np.int16), np.trunc(a) + 0.0),
    "bool": lambda a: (a > 0, np.where(a > 0, 1.0, 0.0)),
    "float32": lambda a: (a.astype(np.float32), a.astype(np.float32).astype(np.float64)),
    "strided": lambda a: (np.repeat(a, 3)[::3], a),
    "reversed": lambda a: (a[::-1], np.ascontiguousarray(a[::-1])),
    "fortran_column": lambda a: (np.asfortranarray(np.c_[a, a])[:, 0], a),
    "series": lambda a: (pd.Series(a), a),
}


@pytest.mark.parametrize("form", ARRAY_LIKES)
@pytest.mark.parametrize("name", CASES)
def test_array_likes_match_their_float64_copy(name, form, sample):
    given, plain = ARRAY_LIKES[form](sample)
    wrap, raw, _ = CASES[name]
    want = outcome(raw, np.ascontiguousarray(plain, dtype=np.float64))
    if isinstance(want, tuple) and want[0] is ValueError:  # bool data can be constant
        with pytest.raises(ValueError, match=want[1]):
            wrap(given)
    else:
        assert_same(wrap(given), want)


def check_labels(got, labelled, index, name):
    if labelled is True:
        assert isinstance(got, pd.Series)
        assert got.index.equals(index) and got.name == name
    elif labelled is False:
        for part in (got if isinstance(got, tuple) else (got,)):
            assert not isinstance(part, pd.Series)
    else:
        assert len(got) == len(labelled)
        for part, lab in zip(got, labelled):
            check_labels(part, lab, index, name)


@pytest.mark.parametrize("name", CASES)
def test_series_in_labels_element_wise_results(name, sample):
    wrap, raw, labelled = CASES[name]
    index = pd.date_range("2024-03-01", periods=len(sample), freq="h")
    s = pd.Series(sample, index=index, name="flow")
    got = wrap(s)
    check_labels(got, labelled, index, "flow")
    assert_same(got, raw(sample))
    # a plain array gives plain arrays
    check_labels(wrap(sample), False, None, None)


def test_labelled_result_dtypes_survive_the_series():
    s = pd.Series([3.0, -1.0, 0.0, 100.0, 2.0], index=list("abcde"))
    assert t.sign_mask(s).dtype == np.int8
    assert t.quantile_bins(s, 2).dtype == np.int64
    assert t.iqr_outliers(s).dtype == bool and t.iqr_outliers(s)["d"]
    assert t.demean_with_signs(s).signs.dtype == np.int8
    assert t.diff(s).loc["b"] == -4.0


def test_zscore_nan_policy(sample):
    x = sample.copy()
    x[[2, 11]] = np.nan
    assert_same(t.zscore(x), ext.zscore_np(x))
    assert_same(t.zscore(x, nan_policy="propagate"), ext.zscore_np(x))
    assert_same(t.zscore(x, nan_policy="omit"), ext.zscore_skipna_np(x))
    with pytest.raises(ValueError, match=r"\bx\b.*nan_policy='raise'"):
        t.zscore(x, nan_policy="raise")
    assert_same(t.zscore(sample, nan_policy="raise"), ext.zscore_np(sample))
    with pytest.raises(ValueError, match="nan_policy must be one of"):
        t.zscore(sample, nan_policy="skip")
    s = pd.Series(x, index=np.arange(41) * 2)
    z = t.zscore(s, nan_policy="omit")
    assert z.index.equals(s.index) and np.isnan(z.iloc[2]) and not np.isnan(z.iloc[3])


@pytest.mark.parametrize("name", CASES)
@pytest.mark.parametrize("bad", [
    np.array([1 + 2j, 3 + 0j, 1j]), np.array([1.0, 2.0, 3.0], dtype=object), ["1", "2", "3"],
    pd.Series(["a", "b", "c"]),
])
def test_refuses_non_real_data(name, bad):
    with pytest.raises(TypeError, match="real numbers"):
        CASES[name][0](bad)


@pytest.mark.parametrize("name", CASES)
def test_refuses_two_dimensional_data(name):
    with pytest.raises(ValueError, match="one-dimensional"):
        CASES[name][0](np.ones((3, 2)))
    with pytest.raises(TypeError, match="DataFrame"):
        CASES[name][0](pd.DataFrame({"a": [1.0, 2.0, 3.0]}))


@pytest.mark.parametrize("call, exc, message", [
    (lambda: t.winsorize([1, 2, 3], 0.1, 0.1), ValueError, "0 <= lower_q < upper_q <= 1"),
    (lambda: t.winsorize([1, 2, 3], np.nan, 0.9), ValueError, "0 <= lower_q < upper_q <= 1"),
    (lambda: t.ewma([1, 2, 3], 0.0), ValueError, "alpha must satisfy 0 < alpha <= 1"),
    (lambda: t.ewma([1, 2, 3], 1.5), ValueError, "alpha must satisfy 0 < alpha <= 1"),
    (lambda: t.quantile_bins([1, 2, 3], 0), ValueError, "n_bins must be >= 1"),
    (lambda: t.quantile_bins([1, 2, 3], -1), OverflowError, None),
    (lambda: t.kde_gaussian([1.0, 2.0], points=0), ValueError, "points must be >= 1"),
    (lambda: t.kde_gaussian([]), ValueError, "at least 1 element"),
    (lambda: t.kde_gaussian([1.0, np.inf]), ValueError, "NaN or Inf"),
    (lambda: t.kde_gaussian([1.0, 2.0], bandwidth=0.0), ValueError, "bandwidth must be"),
    (lambda: t.kde_gaussian([1.0]), ValueError, "cannot infer a bandwidth"),
    (lambda: t.pad_nan(-1), OverflowError, None),
])
def test_argument_errors_reach_the_caller(call, exc, message):
    with pytest.raises(exc, match=message):
        call()


def test_pad_nan():
    assert_same(t.pad_nan(4), ext.pad_nan_np(4))
    assert_same(t.pad_nan(0), ext.pad_nan_np(0))


def test_results_are_named_tuples():
    r = t.robust_scale([1, 1, 1, 5], 1.4826)
    assert (r.median, r.mad) == (1.0, 0.0) and r.scaled[-1] == 4e12
    m = t.minmax_scale([2, np.nan, 4])
    assert (m.min, m.max) == (2.0, 4.0)
    e = t.ecdf([3, 1, 3])
    v, p = e
    assert v is e.values and p is e.probabilities and list(v) == [1, 3, 3]
    k = t.kde_gaussian([0.0, 1.0], points=3, bandwidth=0.5)
    g, d = k
    assert g is k.grid and d is k.density and g[1] == 0.5
    dm = t.demean_with_signs([1, 2, 6])
    assert list(dm.signs) == [-1, -1, 1]
    for res in (r, m, t.ecdf([1.0]), dm, t.kde_gaussian([0.0, 1.0])):
        with pytest.raises(AttributeError):
            res.extra = 1  # frozen
    names = {"RobustScaleResult", "MinMaxScaleResult", "ECDFResult", "DemeanSignsResult",
             "KDEResult"}
    assert names <= set(t.__all__)


def test_every_public_name_is_exported_flat():
    for name in t.__all__:
        assert getattr(qn, name) is getattr(t, name), name
        assert name in qn.__all__


# --- axis means ----------------------------------------------------------------------

@pytest.fixture
def grid(rng):
    m = np.round(rng.normal(size=(7, 5)), 2)
    m[2, 3] = np.nan
    return m


LAYOUTS = {
    "c": lambda m: m,
    "fortran": np.asfortranarray,
    "transposed_twice": lambda m: np.ascontiguousarray(m.T).T,
    "reversed_rows": lambda m: m[::-1][::-1],
    "strided": lambda m: np.repeat(np.repeat(m, 2, axis=0), 3, axis=1)[::2, ::3],
    "negative_strides": lambda m: np.ascontiguousarray(m[::-1, ::-1])[::-1, ::-1],
    "float32": lambda m: m.astype(np.float32),
    "list": lambda m: m.tolist(),
}


@pytest.mark.parametrize("layout", LAYOUTS)
@pytest.mark.parametrize("axis", [0, 1, -1, -2])
@pytest.mark.parametrize("policy", ["propagate", "omit"])
def test_mean_axis_any_layout_equals_kernel(layout, axis, policy, grid):
    given = LAYOUTS[layout](grid)
    plain = np.ascontiguousarray(np.asarray(given, dtype=np.float64))
    want = ext.mean_axis_np(plain, axis % 2, policy == "omit")
    assert_same(t.mean_axis(given, axis, nan_policy=policy), want)


def test_mean_axis_one_dimensional(sample):
    assert_same(t.mean_axis(sample), ext.mean_axis_np(sample, 0))
    assert_same(t.mean_axis(sample[::-2], -1), ext.mean_axis_np(sample[::-2].copy(), 0))
    assert_same(t.mean_axis([1, np.nan, 3], nan_policy="omit"), np.array([2.0]))
    assert_same(t.mean_axis(pd.Series([1.0, 2.0], index=["a", "b"])), np.array([1.5]))
    assert_same(t.mean_axis([]), ext.mean_axis_np(np.empty(0), 0))


def test_mean_axis_dataframe_labels(grid):
    df = pd.DataFrame(grid, index=list("abcdefg"), columns=["v", "w", "x", "y", "z"])
    cols = t.mean_axis(df)
    assert isinstance(cols, pd.Series) and cols.index.equals(df.columns)
    assert_same(cols.to_numpy(), ext.mean_axis_np(grid, 0, False))
    rows = t.mean_axis(df, axis=1, nan_policy="omit")
    assert rows.index.equals(df.index)
    assert_same(rows.to_numpy(), ext.mean_axis_np(grid, 1, True))
    mixed = pd.DataFrame({"i": [1, 2, 3], "b": [True, False, True], "f": [0.5, 1.5, 2.5]})
    assert_same(t.mean_axis(mixed).to_numpy(), np.array([2.0, 2.0 / 3.0, 1.5]))
    nullable = pd.DataFrame({"n": pd.array([1, None, 4], dtype="Int64")})
    assert_same(t.mean_axis(nullable, nan_policy="omit").to_numpy(), np.array([2.5]))
    assert np.isnan(t.mean_axis(nullable)["n"])


def test_mean_axis_nan_policy_raise(grid):
    with pytest.raises(ValueError, match=r"\bx\b.*nan_policy='raise'"):
        t.mean_axis(grid, 1, nan_policy="raise")
    clean = np.nan_to_num(grid)
    assert_same(t.mean_axis(clean, 1, nan_policy="raise"), ext.mean_axis_np(clean, 1))
    with pytest.raises(ValueError, match="nan_policy must be one of"):
        t.mean_axis(clean, 1, nan_policy="drop")


@pytest.mark.parametrize("x, axis, message", [
    (np.ones((2, 3)), 2, "axis 2 is out of bounds"),
    (np.ones((2, 3)), -3, "axis -3 is out of bounds"),
    (np.ones(3), 1, "axis 1 is out of bounds"),
    (np.ones((2, 2, 2)), 0, "one- or two-dimensional"),
    (np.float64(2.0), 0, "one- or two-dimensional"),
])
def test_mean_axis_bad_shapes_and_axes(x, axis, message):
    with pytest.raises(ValueError, match=message):
        t.mean_axis(x, axis)


@pytest.mark.parametrize("bad", [np.ones((2, 2), dtype=complex), [["a", "b"]],
                                 pd.DataFrame({"s": ["a", "b"]})])
def test_axis_means_refuse_non_real_data(bad):
    with pytest.raises(TypeError, match="real numbers"):
        t.mean_axis(bad)
    with pytest.raises(TypeError, match="real numbers"):
        t.mean_over_last_axis(bad)


@pytest.mark.parametrize("make", [
    lambda c: c, np.asfortranarray, lambda c: c.transpose(2, 1, 0).copy().transpose(2, 1, 0),
    lambda c: c[::-1, :, ::-1].copy()[::-1, :, ::-1], lambda c: np.repeat(c, 2, axis=1)[:, ::2],
    lambda c: c.astype(np.float32), lambda c: c.astype(np.int32), lambda c: c.tolist(),
])
def test_mean_over_last_axis_any_layout(make, rng):
    cube = np.round(rng.normal(size=(2, 3, 4)) * 10)
    given = make(cube)
    plain = np.ascontiguousarray(np.asarray(given, dtype=np.float64))
    assert_same(t.mean_over_last_axis(given), ext.mean_over_last_axis_dyn_np(plain))


def test_mean_over_last_axis_shapes_and_labels(grid):
    assert_same(t.mean_over_last_axis(np.float64(2.5)), np.array([2.5]))
    empty_rows = np.empty((3, 0))
    assert_same(t.mean_over_last_axis(empty_rows), ext.mean_over_last_axis_dyn_np(empty_rows))
    assert np.isnan(t.mean_over_last_axis(empty_rows)).all()
    assert_same(t.mean_over_last_axis(grid[0]), ext.mean_over_last_axis_dyn_np(grid[0]))
    s = pd.Series([1.0, 2.0, 6.0], index=list("xyz"))
    assert_same(t.mean_over_last_axis(s), np.array([3.0]))
    df = pd.DataFrame(grid, index=np.arange(7) * 10)
    rows = t.mean_over_last_axis(df)
    assert isinstance(rows, pd.Series) and rows.index.equals(df.index)
    assert_same(rows.to_numpy(), ext.mean_over_last_axis_dyn_np(grid))


# --- the meanings the docstrings promise, against peer libraries ---------------------

def test_meanings_agree_with_peers(rng):
    x = rng.normal(2.0, 3.0, 80)
    s = pd.Series(x)
    close = dict(rtol=1e-12, atol=1e-12)
    np.testing.assert_allclose(t.zscore(x), stats.zscore(x, ddof=1), **close)
    holes = x.copy()
    holes[[5, 40]] = np.nan
    np.testing.assert_allclose(t.zscore(holes, nan_policy="omit"),
                               stats.zscore(holes, ddof=1, nan_policy="omit"), **close)
    for p in (1, 3, -2):
        np.testing.assert_allclose(t.diff(s, p), s.diff(p), **close)
        np.testing.assert_allclose(t.pct_change(s, p), s.pct_change(p), **close)
    np.testing.assert_allclose(t.cumsum(x), np.cumsum(x), **close)
    np.testing.assert_allclose(t.cummean(x), np.cumsum(x) / np.arange(1, 81), **close)
    np.testing.assert_allclose(t.ewma(s, 0.2), s.ewm(alpha=0.2, adjust=False).mean(), **close)
    lo, hi = np.percentile(x, [10, 95])
    np.testing.assert_allclose(t.winsorize(x, 0.1, 0.95), np.clip(x, lo, hi), **close)
    np.testing.assert_array_equal(t.winsorize_clip(x, 3, -1), np.clip(x, -1, 3))
    q1, q3 = np.percentile(x, [25, 75])
    fence = 0.8 * (q3 - q1)
    np.testing.assert_array_equal(t.iqr_outliers(x, 0.8), (x < q1 - fence) | (x > q3 + fence))
    np.testing.assert_array_equal(t.zscore_outliers(x, 1.7),
                                  np.abs(stats.zscore(x, ddof=1)) > 1.7)
    med = np.median(x)
    mad = stats.median_abs_deviation(x)
    r = t.robust_scale(x, 1.4826)
    np.testing.assert_allclose(r.scaled, (x - med) / (1.4826 * mad), **close)
    assert (r.median, r.mad) == (med, pytest.approx(mad, rel=1e-15))
    v, p = t.ecdf(x)
    np.testing.assert_array_equal(v, np.sort(x))
    np.testing.assert_allclose(p, np.arange(1, 81) / 80, **close)
    grid, dens = t.kde_gaussian(x, points=50)
    np.testing.assert_allclose(dens, stats.gaussian_kde(x, bw_method="scott")(grid),
                               rtol=1e-10)
    bins = t.quantile_bins(x, 5)
    assert np.array_equal(np.bincount(bins), [16] * 5)
    assert np.all(np.diff(bins[np.argsort(x, kind="stable")]) >= 0)
    m = rng.normal(size=(6, 4))
    m[1, 2] = np.nan
    np.testing.assert_allclose(t.mean_axis(m, 0, nan_policy="omit"), np.nanmean(m, 0), **close)
    np.testing.assert_allclose(t.mean_axis(m, 1), np.mean(m, 1), **close)
    cube = rng.normal(size=(3, 2, 5))
    np.testing.assert_allclose(t.mean_over_last_axis(cube), cube.mean(-1).ravel(), **close)
