"""quarnel.descriptive: each wrapper gives exactly its kernel's result, whatever array-like
it is handed, and maps nan_policy onto the right twin."""
import numpy as np
import pandas as pd
import pytest
import quarnel_ext as ext
from scipy import stats

import quarnel as qn
from quarnel import descriptive as d


def assert_same(got, want):
    """Equal to the last bit (NaN payloads aside), with the same kinds of objects."""
    if isinstance(want, tuple):
        assert isinstance(got, tuple) and len(got) == len(want)
        for g, w in zip(got, want):
            assert_same(g, w)
    elif isinstance(want, np.ndarray):
        if isinstance(got, pd.Series):
            got = got.to_numpy()
        assert isinstance(got, np.ndarray)
        assert got.dtype == want.dtype and got.shape == want.shape
        assert np.array_equal(got, want, equal_nan=True)
        assert np.array_equal(np.signbit(got), np.signbit(want))
    else:
        assert type(got) is type(want)
        if isinstance(want, float):
            assert (got == want) or (np.isnan(got) and np.isnan(want))
            assert np.signbit(got) == np.signbit(want)
        else:
            assert got == want


# (wrapper call, kernel call): every kernel of the family behind at least one row.
CASES = {
    "mean": (d.mean, ext.mean_np),
    "var": (d.var, ext.var_np),
    "std": (d.std, ext.std_np),
    "skew": (d.skew, ext.skew_np),
    "kurtosis": (d.kurtosis, ext.kurtosis_np),
    "welford": (d.welford, ext.welford_np),
    "median": (d.median, ext.median_np),
    "mad": (d.mad, ext.mad_np),
    "mad_std": (d.mad_std, ext.mad_std_np),
    "quartiles": (d.quartiles, ext.iqr_np),
    "iqr": (d.iqr, ext.iqr_width_np),
    "percentile": (lambda x: d.percentile(x, 37.5), lambda a: ext.percentile_np(a, 37.5)),
    "trimmed_mean": (lambda x: d.trimmed_mean(x, 0.2), lambda a: ext.trimmed_mean_np(a, 0.2)),
    "trimmed_std": (lambda x: d.trimmed_std(x, 0.1), lambda a: ext.trimmed_std_np(a, 0.1)),
    "winsorized_mean": (lambda x: d.winsorized_mean(x, 5, 80),
                        lambda a: ext.winsorized_mean_np(a, 5, 80)),
    "iqr_robust": (d.iqr_robust, ext.iqr_robust_np),
    "qn_scale": (d.qn_scale, ext.qn_scale_np),
    "biweight_midvariance": (d.biweight_midvariance, ext.biweight_midvariance_np),
    "biweight_midvariance_c": (lambda x: d.biweight_midvariance(x, c=6.0),
                               lambda a: ext.biweight_midvariance_np(a, 6.0)),
    "huber_location": (d.huber_location, ext.huber_location_np),
    "huber_location_args": (lambda x: d.huber_location(x, k=1.0, max_iter=3),
                            lambda a: ext.huber_location_np(a, 1.0, 3)),
    "robust_fit": (d.robust_fit, ext.robust_fit),
    "robust_fit_huber_qn": (
        lambda x: d.robust_fit(x, "huber", "qn", c=1.5, max_iter=7, tol=1e-9),
        lambda a: ext.robust_fit(a, "huber", "qn", 1.5, 0.1, 7, 1e-9, True)),
    "robust_fit_trimmed_iqr": (
        lambda x: d.robust_fit(x, location="trimmed_mean", scale="iqr", trim=0.25),
        lambda a: ext.robust_fit(a, location="trimmed_mean", scale="iqr", trim=0.25)),
    "robust_score": (d.robust_score, ext.robust_score),
    "robust_score_raw_mad": (lambda x: d.robust_score(x, mad_consistent=False),
                             lambda a: ext.robust_score(a, mad_consistent=False)),
}

# wrapper with nan_policy: (NaN-propagating kernel, NaN-skipping kernel)
TWINS = {
    "mean": (d.mean, ext.mean_np, ext.mean_skipna_np),
    "var": (d.var, ext.var_np, ext.var_skipna_np),
    "std": (d.std, ext.std_np, ext.std_skipna_np),
    "median": (d.median, ext.median_np, ext.median_skipna_np),
    "mad": (d.mad, ext.mad_np, ext.mad_skipna_np),
    "iqr": (d.iqr, ext.iqr_width_np, ext.iqr_skipna_np),
    "trimmed_mean": (lambda x, nan_policy: d.trimmed_mean(x, 0.1, nan_policy=nan_policy),
                     lambda a: ext.trimmed_mean_np(a, 0.1),
                     lambda a: ext.trimmed_mean_skipna_np(a, 0.1)),
}


@pytest.fixture
def sample(rng):
    # ties and a wide tail, so order statistics, trimming and Huber weights all matter
    x = np.round(rng.standard_t(3, 41) * 10, 1)
    x[[3, 17]] = x[5]
    return x


@pytest.fixture
def with_nan(sample):
    x = sample.copy()
    x[[0, 9, 30]] = np.nan
    x[12] = np.inf
    return x


@pytest.mark.parametrize("name", CASES)
def test_equals_kernel_on_float64(name, sample):
    wrap, raw = CASES[name]
    assert_same(wrap(sample), raw(sample))


@pytest.mark.parametrize("name", CASES)
@pytest.mark.parametrize("n", [0, 1, 2, 3])
def test_equals_kernel_on_tiny_samples(name, n):
    # the degenerate answers (NaN, empty, singleton) come from the kernel unchanged
    a = np.array([4.0, -1.0, 2.5][:n])
    wrap, raw = CASES[name]
    assert_same(wrap(a), raw(a))


ARRAY_LIKES = {
    "list": lambda a: (a.tolist(), a),
    "tuple": lambda a: (tuple(a.tolist()), a),
    "int64": lambda a: (a.astype(np.int64), np.trunc(a) + 0.0),
    "int8": lambda a: (np.clip(a, -100, 100).astype(np.int8), np.trunc(np.clip(a, -100, 100)) + 0.0),
    "bool": lambda a: (a > 0, np.where(a > 0, 1.0, 0.0)),
    "float32": lambda a: (a.astype(np.float32), a.astype(np.float32).astype(np.float64)),
    "strided": lambda a: (np.repeat(a, 2)[::2], a),
    "reversed": lambda a: (a[::-1], np.ascontiguousarray(a[::-1])),
    "fortran_column": lambda a: (np.asfortranarray(np.c_[a, a])[:, 1], a),
    "series": lambda a: (pd.Series(a, index=np.arange(len(a)) * 3), a),
}


@pytest.mark.parametrize("form", ARRAY_LIKES)
@pytest.mark.parametrize("name", CASES)
def test_array_likes_match_their_float64_copy(name, form, sample):
    given, plain = ARRAY_LIKES[form](sample)
    wrap, raw = CASES[name]
    assert_same(wrap(given), raw(np.ascontiguousarray(plain, dtype=np.float64)))


@pytest.mark.parametrize("name", TWINS)
def test_nan_policy_chooses_the_twin(name, with_nan):
    wrap, plain, skipping = TWINS[name]
    assert_same(wrap(with_nan, nan_policy="propagate"), plain(with_nan))
    assert_same(wrap(with_nan, nan_policy="omit"), skipping(with_nan))
    with pytest.raises(ValueError, match=r"\bx\b.*nan_policy='raise'"):
        wrap(with_nan, nan_policy="raise")
    finite = with_nan[np.isfinite(with_nan)]
    assert_same(wrap(finite, nan_policy="raise"), plain(finite))
    # an infinity is not a NaN: 'raise' lets it through to the plain kernel
    with_inf = np.append(finite, np.inf)
    assert_same(wrap(with_inf, nan_policy="raise"), plain(with_inf))
    with pytest.raises(ValueError, match="nan_policy must be one of"):
        wrap(finite, nan_policy="ignore")


def test_default_nan_policy_propagates(with_nan):
    for wrap, plain, _ in TWINS.values():
        if wrap is TWINS["trimmed_mean"][0]:
            continue
        assert_same(wrap(with_nan), plain(with_nan))
    assert_same(d.trimmed_mean(with_nan, 0.1), ext.trimmed_mean_np(with_nan, 0.1))


@pytest.mark.parametrize("name", CASES)
@pytest.mark.parametrize("bad", [
    np.array([1 + 2j, 3 + 0j]), np.array([1.0, 2.0], dtype=object), ["1", "2"],
    np.array(["2024-01-01"], dtype="datetime64[D]"), pd.Series(["a", "b"]),
])
def test_refuses_non_real_data(name, bad):
    with pytest.raises(TypeError, match="real numbers"):
        CASES[name][0](bad)


@pytest.mark.parametrize("name", CASES)
def test_refuses_two_dimensional_data(name):
    with pytest.raises(ValueError, match="one-dimensional"):
        CASES[name][0](np.ones((3, 2)))
    with pytest.raises(TypeError, match="DataFrame"):
        CASES[name][0](pd.DataFrame({"a": [1.0, 2.0]}))


def test_argument_errors_reach_the_caller():
    a = [1.0, 2.0, 3.0]
    with pytest.raises(ValueError, match=r"q must be in the range \[0, 100\]"):
        d.percentile(a, 101)
    for p in (0.5, -0.1, np.nan):
        for policy in ("propagate", "omit", "raise"):
            with pytest.raises(ValueError, match=r"proportion_to_cut must be in the range"):
                d.trimmed_mean(a, p, nan_policy=policy)
    with pytest.raises(ValueError, match="Invalid location: Median"):
        d.robust_fit(a, location="Median")
    with pytest.raises(ValueError, match="Invalid scale: std"):
        d.robust_score(a, scale="std")
    with pytest.raises(OverflowError):
        d.huber_location(a, max_iter=-1)


def test_results_are_named_tuples():
    w = d.welford([1.0, np.nan, 3.0])
    assert w == (2.0, 2.0, 2) and (w.mean, w.variance, w.nobs) == (2.0, 2.0, 2)
    assert type(w.nobs) is int
    q = d.quartiles([1, 2, 3, 4])
    assert (q.q1, q.q3, q.iqr) == (1.75, 3.25, 1.5)
    loc, scale = d.robust_fit([1, 2, 3, 4, 100])
    assert d.robust_fit([1, 2, 3, 4, 100]).location == loc == 3.0
    for r in (w, q, d.robust_fit([1.0])):
        with pytest.raises(AttributeError):
            r.mean = 0.0  # frozen
    assert {"Quartiles", "WelfordResult", "RobustFit"} <= set(d.__all__)


def test_scalars_come_back_as_python_floats(sample):
    s = pd.Series(sample)
    for name, (wrap, _) in CASES.items():
        if not name.startswith(("welford", "quartiles", "robust")):
            assert type(wrap(s)) is float, name


def test_robust_score_keeps_series_labels(sample):
    s = pd.Series(sample, index=pd.date_range("2024-01-01", periods=len(sample)), name="px")
    z = d.robust_score(s, location="huber")
    assert isinstance(z, pd.Series) and z.name == "px"
    assert z.index.equals(s.index)
    assert_same(z.to_numpy(), ext.robust_score(sample, location="huber"))
    # an empty sample scores as one NaN, which no longer fits the index
    empty = d.robust_score(pd.Series([], dtype=float))
    assert isinstance(empty, np.ndarray) and empty.shape == (1,) and np.isnan(empty[0])
    # a plain input stays plain
    assert type(d.robust_score(sample)) is np.ndarray


def test_robust_fit_matches_robust_stats(sample):
    # the functional form and the class share one configuration vocabulary
    for cfg in ({}, {"location": "huber", "scale": "iqr"},
                {"location": "trimmed_mean", "trim": 0.2, "mad_consistent": False}):
        model = qn.RobustStats(**cfg)
        assert_same(d.robust_fit(sample, **cfg), model.fit(sample))
        assert_same(d.robust_score(sample, **cfg), model.score(sample))


# The docstrings promise peer-library meanings; these pin the wrappers to them.
# (ours, peer, whether the sample gets NaN)
PEERS = {
    "mean_omit": (lambda x: d.mean(x, nan_policy="omit"), np.nanmean, True),
    "var_omit": (lambda x: d.var(x, nan_policy="omit"), lambda x: np.nanvar(x, ddof=1), True),
    "std_omit": (lambda x: d.std(x, nan_policy="omit"), lambda x: np.nanstd(x, ddof=1), True),
    "median_omit": (lambda x: d.median(x, nan_policy="omit"), np.nanmedian, True),
    "mad_omit": (lambda x: d.mad(x, nan_policy="omit"),
                 lambda x: stats.median_abs_deviation(x, nan_policy="omit"), True),
    "iqr_omit": (lambda x: d.iqr(x, nan_policy="omit"),
                 lambda x: stats.iqr(x, nan_policy="omit"), True),
    "welford": (lambda x: d.welford(x)[:2],
                lambda x: (np.nanmean(x), np.nanvar(x, ddof=1)), True),
    "skew": (d.skew, stats.skew, False),
    "kurtosis": (d.kurtosis, stats.kurtosis, False),
    "mad_std": (d.mad_std, lambda x: stats.median_abs_deviation(x, scale="normal"), False),
    "percentile": (lambda x: d.percentile(x, 62.5), lambda x: np.percentile(x, 62.5), False),
    "quartiles": (lambda x: d.quartiles(x)[:2], lambda x: np.percentile(x, [25, 75]), False),
    "trimmed_mean": (lambda x: d.trimmed_mean(x, 0.2), lambda x: stats.trim_mean(x, 0.2),
                     False),
}


@pytest.mark.parametrize("name", PEERS)
def test_meaning_agrees_with_peers(name, rng):
    ours, peer, holes = PEERS[name]
    x = rng.normal(3.0, 2.0, 101)
    if holes:
        x[[4, 50, 77]] = np.nan
    np.testing.assert_allclose(ours(x), peer(x), rtol=1e-12, atol=1e-14)


def test_every_public_name_is_exported_flat():
    for name in d.__all__:
        assert getattr(qn, name) is getattr(d, name), name
        assert name in qn.__all__
