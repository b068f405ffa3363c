"""quarnel.resampling: each wrapper gives exactly what its quarnel_ext function gives."""
import inspect

import numpy as np
import pandas as pd
import pytest

import quarnel
import quarnel_ext
from quarnel import Interval, SignificanceResult, resampling
from quarnel.resampling import IntervalWithDraws, JackknifeResult

# name, number of leading array arguments, the remaining positional arguments
CASES = [
    ("bootstrap_mean", 1, (300, 5)),
    ("bootstrap_mean_ci", 1, (300, 0.9, 5)),
    ("bootstrap_ci", 1, ("median", 300, 0.9, 5)),
    ("bootstrap_ci_with_draws", 1, ("std", 50, 0.8, 5)),
    ("bootstrap_se", 1, ("median", 300, 5)),
    ("bootstrap_var", 1, ("std", 300, 5)),
    ("bootstrap_bca_ci", 1, ("std", 300, 0.9, 5)),
    ("bootstrap_t_ci_mean", 1, (300, 0.9, 5)),
    ("bayesian_bootstrap_ci", 1, ("median", 300, 0.9, 5)),
    ("bootstrap_corr", 2, (300, 0.9, 5)),
    ("permutation_mean_diff_test", 2, (199, "less", 5)),
    ("permutation_corr_test", 2, (199, "greater", 5)),
    ("influence_mean", 1, ()),
    ("jackknife_mean", 1, ()),
    ("jackknife_mean_ci", 1, (0.8,)),
    ("delete_d_jackknife_mean", 1, (4,)),
    ("jackknife_after_bootstrap_se_mean", 1, (30, 5)),
    ("moving_block_bootstrap_mean_ci", 1, (4, 300, 0.9, 5)),
    ("circular_block_bootstrap_mean_ci", 1, (4, 300, 0.9, 5)),
    ("stationary_bootstrap_mean_ci", 1, (4, 300, 0.9, 5)),
]
NAMES = [c[0] for c in CASES]

RESULT_TYPES = {
    "bootstrap_ci_with_draws": IntervalWithDraws,
    "permutation_mean_diff_test": SignificanceResult, "permutation_corr_test": SignificanceResult,
    "jackknife_mean": JackknifeResult, "delete_d_jackknife_mean": JackknifeResult,
    "bootstrap_mean": float, "bootstrap_se": float, "bootstrap_var": float,
    "jackknife_after_bootstrap_se_mean": float, "influence_mean": np.ndarray,
}


def same(a, b):
    """Bit-for-bit equality of floats, arrays and tuples of them (NaN equals NaN)."""
    if isinstance(a, tuple):
        return isinstance(b, tuple) and len(a) == len(b) and all(same(p, q) for p, q in zip(a, b))
    if isinstance(a, np.ndarray):
        return isinstance(b, np.ndarray) and a.dtype == b.dtype and a.shape == b.shape \
            and a.tobytes() == b.tobytes()
    return type(a) is type(b) and np.float64(a).tobytes() == np.float64(b).tobytes()


@pytest.fixture
def data(rng):
    # Whole numbers, so integer and float32 copies hold exactly the same values.
    x = rng.integers(-30, 30, 24).astype(float)
    y = x // 2 + rng.integers(-10, 10, 24)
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
    assert isinstance(got, RESULT_TYPES.get(name, Interval))
    # The defaults too: only the arguments without a default given.
    params = inspect.signature(getattr(quarnel_ext, name)).parameters.values()
    required = args[:sum(p.default is inspect.Parameter.empty for p in params) - n_arrays]
    assert same(raw(name, arrays, required), call(name, arrays, required))


@pytest.mark.parametrize("name", NAMES)
def test_signature_matches_the_kernel(name):
    # Same parameter names, order and defaults, so keyword calls and seeds carry over.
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
    want = raw(name, arrays, args)
    if isinstance(got, pd.Series):
        got = got.to_numpy()
    assert same(want, got)


@pytest.mark.parametrize("bad, word", [
    (np.array([1 + 1j, 2.0, 3.0]), "complex"), (np.array(["1", "2", "3"]), "string"),
    (np.array([1.0, None, 3.0], dtype=object), "object"),
])
@pytest.mark.parametrize("name, n_arrays, args", CASES, ids=NAMES)
def test_non_real_data_is_refused(name, n_arrays, args, bad, word):
    good = np.arange(3.0)
    for position, arg in enumerate("xy"[:n_arrays]):
        arrays = [bad if i == position else good for i in range(n_arrays)]
        with pytest.raises(TypeError, match=f"^{arg} must hold real numbers, not {word}"):
            call(name, arrays, args)


@pytest.mark.parametrize("name, n_arrays, args", CASES, ids=NAMES)
def test_two_dimensional_data_is_refused(name, n_arrays, args):
    with pytest.raises(ValueError, match="one-dimensional"):
        call(name, [np.ones((4, 2))] * n_arrays, args)


def test_influence_keeps_the_series_labels(data):
    s = pd.Series(data[0], index=pd.date_range("2026-01-01", periods=len(data[0])), name="sales")
    got = quarnel.influence_mean(s)
    assert isinstance(got, pd.Series) and got.index.equals(s.index) and got.name == "sales"
    assert same(quarnel_ext.influence_mean(data[0]), got.to_numpy())
    # Fewer than 2 values: no influence values, and an empty Series rather than a mismatch.
    one = quarnel.influence_mean(pd.Series([4.0], index=["a"]))
    assert isinstance(one, pd.Series) and len(one) == 0


def test_scalar_and_interval_results_ignore_series_labels(data):
    s = pd.Series(data[0], index=list("abcdefghijklmnopqrstuvwx"))
    assert type(quarnel.bootstrap_mean(s, 50)) is float
    r = quarnel.bootstrap_ci(s, n_resamples=50)
    assert type(r) is Interval and all(type(v) is float for v in r)


def test_named_fields(data):
    x, y = data
    r = quarnel.bootstrap_ci_with_draws(x, "mean", 40, random_state=3)
    estimate, low, high, draws = r
    assert (r.estimate, r.low, r.high) == (estimate, low, high)
    assert draws is r.draws and draws.shape == (40,) and draws.dtype == np.float64
    # The draws are unsorted; at conf 0.95 the bounds are the 2nd and the 40th smallest.
    assert not np.all(np.diff(draws) >= 0)
    assert low == np.sort(draws)[1] and high == np.sort(draws)[39]
    j = quarnel.jackknife_mean(x)
    assert j._fields == ("estimate", "bias", "standard_error")
    p = quarnel.permutation_corr_test(x, y, 99)
    assert p._fields == ("statistic", "pvalue")
    with pytest.raises(AttributeError):
        p.pvalue = 0.5


def test_seeds_pass_through(data):
    x = data[0]
    for name in ("bootstrap_ci", "bayesian_bootstrap_ci", "stationary_bootstrap_mean_ci"):
        f, g = getattr(quarnel, name), getattr(quarnel_ext, name)
        args = (x, 3) if "stationary" in name else (x,)
        assert f(*args, random_state=2**64 - 1) == g(*args, random_state=2**64 - 1)
        assert f(*args) == f(*args, random_state=0) != f(*args, random_state=1)


@pytest.mark.parametrize("call_, error, message", [
    (lambda x: quarnel.bootstrap_ci(x, "Mean"), ValueError, "Unsupported stat"),
    (lambda x: quarnel.bootstrap_bca_ci(x, stat="mad"), ValueError, "Unsupported stat"),
    (lambda x: quarnel.permutation_mean_diff_test(x, x, alternative="both"), ValueError,
     "alternative must be one of"),
    (lambda x: quarnel.bootstrap_ci(x, random_state=-1), OverflowError, None),
    (lambda x: quarnel.delete_d_jackknife_mean(x, -2), OverflowError, None),
    (lambda x: quarnel.bootstrap_mean(x), TypeError, "n_resamples"),
])
def test_kernel_errors_pass_through(data, call_, error, message):
    with pytest.raises(error, match=message):
        call_(data[0])


def test_unknown_stat_in_se_is_nan_not_an_error(data):
    assert np.isnan(quarnel.bootstrap_se(data[0], "Mean"))


def test_module_exports():
    assert set(resampling.__all__) == set(NAMES) | {"IntervalWithDraws", "JackknifeResult"}
    for name in resampling.__all__:
        assert getattr(quarnel, name) is getattr(resampling, name)
