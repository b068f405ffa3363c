"""quarnel.timeseries: each wrapper gives exactly what its quarnel_ext function gives, with
lag-indexed results labelled by lag for pandas input."""
import inspect

import numpy as np
import pandas as pd
import pytest

import quarnel
import quarnel_ext
from quarnel import SignificanceResult, timeseries
from quarnel.timeseries import (
    AcfResult, IntegrationOrderResult, RunsTestResult, SeasonalUnitRootResult, Spectrum,
    StationarityResult, VarianceRatioTestResult, ZivotAndrewsResult,
)

# name, number of leading array arguments, the remaining positional arguments
CASES = [
    ("acf", 1, (5,)), ("acovf", 1, (5,)), ("ccf", 2, (4,)), ("acf_with_ci", 1, (5, 0.1)),
    ("pacf", 1, (5,)), ("pacf_yw", 1, (5,)), ("pacf_burg", 1, (5,)), ("pacf_innovations", 1, (5,)),
    ("ljung_box", 1, (6,)), ("box_pierce", 1, (6,)), ("durbin_watson", 1, ()), ("bg_test", 1, (3,)),
    ("runs_test", 1, ()), ("acf_zero_crossing", 1, (30,)),
    ("periodogram", 1, ()), ("welch_psd", 1, (16, 4)), ("bartlett_psd", 1, (16,)),
    ("cumulative_periodogram", 1, ()), ("band_power", 1, (0.1, 0.3)), ("dominant_frequency", 1, ()),
    ("spectral_centroid", 1, ()), ("spectral_entropy", 1, ()), ("spectral_flatness", 1, ()),
    ("spectral_rolloff", 1, (0.5,)), ("spectral_peaks", 1, (3, 0.5)),
    ("adf_test", 1, ("ct", 2)), ("kpss_test", 1, ("ct", 3)), ("pp_test", 1, ("ct",)),
    ("variance_ratio_test", 1, (4,)), ("zivot_andrews_test", 1, (2,)),
    ("trend_stationarity_test", 1, ()), ("integration_order_test", 1, ()),
    ("seasonal_diff_test", 1, (6,)), ("seasonal_unit_root_test", 1, (6,)),
]
NAMES = [c[0] for c in CASES]
BY_LAG = ["acf", "acovf", "ccf", "pacf", "pacf_yw", "pacf_burg", "pacf_innovations"]

RESULT_TYPES = {
    **dict.fromkeys(BY_LAG, np.ndarray), "acf_with_ci": AcfResult,
    **dict.fromkeys(["ljung_box", "box_pierce", "bg_test", "adf_test", "kpss_test", "pp_test"],
                    SignificanceResult),
    **dict.fromkeys(["periodogram", "welch_psd", "bartlett_psd", "cumulative_periodogram",
                     "spectral_peaks"], Spectrum),
    **dict.fromkeys(["durbin_watson", "band_power", "dominant_frequency", "spectral_centroid",
                     "spectral_entropy", "spectral_flatness", "spectral_rolloff"], float),
    "runs_test": RunsTestResult, "acf_zero_crossing": int, "variance_ratio_test": VarianceRatioTestResult,
    "zivot_andrews_test": ZivotAndrewsResult, "trend_stationarity_test": StationarityResult,
    "seasonal_diff_test": StationarityResult, "integration_order_test": IntegrationOrderResult,
    "seasonal_unit_root_test": list,
}

FIELDS = {
    AcfResult: ("acf", "low", "high"), Spectrum: ("freqs", "power"),
    RunsTestResult: ("n_runs", "statistic", "pvalue"),
    VarianceRatioTestResult: ("vr", "statistic", "pvalue"),
    ZivotAndrewsResult: ("statistic", "breakpoint", "pvalue"),
    IntegrationOrderResult: ("is_i0", "is_i1", "adf_level", "adf_diff1"),
    StationarityResult: ("statistic", "pvalue", "is_stationary"),
    SeasonalUnitRootResult: ("lag", "statistic", "pvalue"),
}


def same(a, b):
    """Bit-for-bit equality of floats, arrays and (lists of) tuples of them; NaN equals NaN."""
    if isinstance(a, (tuple, list)):
        return isinstance(b, type(a).__mro__[-2]) and len(a) == len(b) \
            and all(same(p, q) for p, q in zip(a, b))
    if isinstance(a, np.ndarray):
        return isinstance(b, np.ndarray) and a.dtype == b.dtype and a.shape == b.shape \
            and a.tobytes() == b.tobytes()
    if a is None or isinstance(a, (bool, int)):
        return type(a) is type(b) and a == b
    return type(a) is type(b) and np.float64(a).tobytes() == np.float64(b).tobytes()


def plain(r):
    """Series fields back to arrays, to compare a Series call with the kernel's answer."""
    if isinstance(r, pd.Series):
        return r.to_numpy()
    if isinstance(r, tuple):
        return tuple(plain(v) for v in r)
    return r


@pytest.fixture
def data(rng):
    # Whole-numbered random walks, so integer and float32 copies hold exactly the same values.
    x = np.cumsum(rng.integers(-9, 10, 60)).astype(float)
    y = np.cumsum(rng.integers(-9, 10, 60)).astype(float)
    return x, y


def call(name, arrays, args):
    return getattr(quarnel, name)(*arrays, *args)


def raw(name, arrays, args):
    return getattr(quarnel_ext, name)(*[np.ascontiguousarray(a, dtype=np.float64) for a in arrays], *args)


@pytest.mark.parametrize("name, n_arrays, args", CASES, ids=NAMES)
def test_same_result_as_the_kernel(data, name, n_arrays, args):
    arrays = data[:n_arrays]
    got, want = call(name, arrays, args), raw(name, arrays, args)
    assert same(want, got)
    assert isinstance(got, RESULT_TYPES[name])
    assert same(raw(name, arrays, ()), call(name, arrays, ()))  # the defaults agree too
    if type(got) in FIELDS:
        assert got._fields == FIELDS[type(got)]


@pytest.mark.parametrize("name", NAMES)
def test_signature_matches_the_kernel(name):
    # Same parameter names, order and defaults, so keyword calls carry over.
    ours = inspect.signature(getattr(quarnel, name)).parameters
    theirs = inspect.signature(getattr(quarnel_ext, name)).parameters
    assert list(ours) == list(theirs)
    for p in ours:
        assert ours[p].default == theirs[p].default, p


@pytest.mark.parametrize("convert", [
    list, lambda a: a.astype(np.int64), lambda a: a.astype(np.float32),
    lambda a: np.repeat(a, 2)[::2], pd.Series, lambda a: pd.Series(a, dtype="Int64"),
], ids=["list", "int64", "float32", "strided", "series", "nullable-int"])
@pytest.mark.parametrize("name, n_arrays, args", CASES, ids=NAMES)
def test_array_likes_give_the_float64_result(data, convert, name, n_arrays, args):
    arrays = data[:n_arrays]
    got = call(name, [convert(a) for a in arrays], args)
    assert same(raw(name, arrays, args), plain(got))


@pytest.mark.parametrize("bad, word", [
    (np.array([1 + 1j, 2.0, 3.0]), "complex"), (np.array(["1", "2", "3"]), "string"),
    (np.array([1.0, None, 3.0], dtype=object), "object"),
])
@pytest.mark.parametrize("name, n_arrays, args", CASES, ids=NAMES)
def test_non_real_data_is_refused(name, n_arrays, args, bad, word):
    good = np.arange(3.0)
    for position, arg in enumerate(["x", "y"][:n_arrays] if name != "bg_test" else ["resid"]):
        arrays = [bad if i == position else good for i in range(n_arrays)]
        with pytest.raises(TypeError, match=f"^{arg} must hold real numbers, not {word}"):
            call(name, arrays, args)


@pytest.mark.parametrize("name, n_arrays, args", CASES, ids=NAMES)
def test_two_dimensional_data_is_refused(name, n_arrays, args):
    with pytest.raises(ValueError, match="one-dimensional"):
        call(name, [np.ones((4, 2))] * n_arrays, args)


@pytest.mark.parametrize("name", [n for n in BY_LAG if n != "ccf"])
def test_series_results_are_indexed_by_lag(data, name):
    dates = pd.date_range("2026-01-01", periods=len(data[0]), freq="D")
    s = pd.Series(data[0], index=dates, name="level")
    got = getattr(quarnel, name)(s, nlags=7)
    assert isinstance(got, pd.Series) and got.name == "level"
    assert got.index.equals(pd.RangeIndex(8)) and got.index.name == "lag"
    assert same(getattr(quarnel_ext, name)(data[0], 7), got.to_numpy())
    # nlags beyond the series is clamped, and the labels follow the values.
    short = getattr(quarnel, name)(s.iloc[:4], nlags=40)
    assert list(short.index) == [0, 1, 2, 3]


def test_acf_bands_of_a_series(data):
    s = pd.Series(data[0], name="level")
    r = quarnel.acf_with_ci(s, nlags=6)
    want = quarnel_ext.acf_with_ci(data[0], 6)
    for field, values in zip(r, want):
        assert isinstance(field, pd.Series) and list(field.index) == list(range(7))
        assert field.index.name == "lag" and field.name == "level"
        assert same(values, field.to_numpy())
    bare = quarnel.acf_with_ci(data[0], nlags=6)
    assert all(type(v) is np.ndarray for v in bare)


def test_ccf_labels_follow_the_usual_lag_convention(data):
    # A positive lag pairs x later with y earlier: the same convention as statsmodels' ccf.
    stattools = pytest.importorskip("statsmodels.tsa.stattools")
    x, y = data
    r = quarnel.ccf(pd.Series(x), y, nlags=5)
    assert list(r.index) == list(range(-5, 6)) and r.index.name == "lag"
    forward = stattools.ccf(x, y, adjusted=False, fft=False)
    backward = stattools.ccf(y, x, adjusted=False, fft=False)
    for h in range(6):
        assert r.loc[h] == pytest.approx(forward[h], rel=1e-12, abs=1e-14)
        assert r.loc[-h] == pytest.approx(backward[h], rel=1e-12, abs=1e-14)
    # Lengths that differ give no lags, not an error.
    empty = quarnel.ccf(pd.Series(x), y[:-1])
    assert isinstance(empty, pd.Series) and len(empty) == 0


def test_spectra_and_tests_of_a_series_are_plain(data):
    s = pd.Series(data[0], index=pd.date_range("2026-01-01", periods=60))
    spec = quarnel.periodogram(s)
    assert type(spec.freqs) is np.ndarray and type(spec.power) is np.ndarray
    r = quarnel.adf_test(s)
    assert type(r) is SignificanceResult and all(type(v) is float for v in r)


@pytest.mark.parametrize("convert", [
    lambda m: m, np.asfortranarray, lambda m: np.repeat(m, 2, axis=1)[:, ::2],
    lambda m: m.astype(np.int32), lambda m: pd.DataFrame(m, columns=["const", "t"]),
], ids=["c-order", "fortran", "strided", "int32", "dataframe"])
def test_bg_test_regressors(data, convert):
    x = data[0]
    exog = np.column_stack([np.ones(60), np.arange(60.0)])
    got = quarnel.bg_test(x, 4, convert(exog))
    assert same(quarnel_ext.bg_test(x, 4, exog), got)
    assert same(quarnel_ext.bg_test(x, 4, exog), quarnel.bg_test(x, max_lag=4, exog=exog))


def test_bg_test_regressor_errors(data):
    x = data[0]
    with pytest.raises(ValueError, match="^exog has 10 rows but resid has 60 observations$"):
        quarnel.bg_test(x, 2, np.ones((10, 2)))
    with pytest.raises(ValueError, match="two-dimensional"):
        quarnel.bg_test(x, 2, np.ones(60))
    with pytest.raises(TypeError, match="^exog must hold real numbers, not complex"):
        quarnel.bg_test(x, 2, np.ones((60, 2), dtype=complex))


def test_seasonal_unit_root_entries(data):
    entries = quarnel.seasonal_unit_root_test(data[0], period=6)
    assert [type(e) for e in entries] == [SeasonalUnitRootResult] * 3
    assert [e.lag for e in entries] == [1, 6, 12] and all(type(e.lag) is int for e in entries)
    assert quarnel.seasonal_unit_root_test(data[0][:11], period=6) == []


@pytest.mark.parametrize("call_, error, message", [
    (lambda x: quarnel.adf_test(x, "C"), ValueError, r"^regression must be one of 'c', 'ct', 'n' \(got 'C'\)$"),
    (lambda x: quarnel.kpss_test(x, "n"), ValueError, "^regression must be 'c' or 'ct'$"),
    (lambda x: quarnel.pp_test(x, regression="t"), ValueError, "regression must be one of"),
    (lambda x: quarnel.acf(x, nlags=-1), OverflowError, None),
    (lambda x: quarnel.welch_psd(x, noverlap=-3), OverflowError, None),
    (lambda x: quarnel.acf_with_ci(x, alpha="wide"), TypeError, "alpha"),
])
def test_kernel_errors_pass_through(data, call_, error, message):
    with pytest.raises(error, match=message):
        call_(data[0])


def test_small_and_degenerate_inputs_keep_their_shapes():
    assert quarnel.acf(pd.Series([], dtype=float)).index.equals(pd.RangeIndex(0, name="lag"))
    assert quarnel.acf_zero_crossing([3.0, 3.0, 3.0]) is None
    r = quarnel.zivot_andrews_test(np.arange(10.0))
    assert type(r) is ZivotAndrewsResult and r.breakpoint == 0 and np.isnan(r.statistic)
    spec = quarnel.periodogram([])
    assert spec.freqs.shape == spec.power.shape == (0,)


def test_module_exports():
    types = {t.__name__ for t in FIELDS}
    assert set(timeseries.__all__) == set(NAMES) | types
    for name in timeseries.__all__:
        assert getattr(quarnel, name) is getattr(timeseries, name)
