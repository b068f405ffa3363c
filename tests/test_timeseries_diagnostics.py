import math

import numpy as np
import pytest
import scipy.stats
import statsmodels.api as sm
from statsmodels.sandbox.stats.runs import runstest_1samp
from statsmodels.stats.diagnostic import acorr_ljungbox
from statsmodels.stats.stattools import durbin_watson
from statsmodels.tsa.stattools import acf

import quarnel_ext as q

nan = math.nan
HUGE = 2**64 - 1


def both_nan(pair):
    return all(math.isnan(v) for v in pair)


def ar1(rng, n, phi=0.5):
    e = rng.normal(size=n)
    x = np.empty(n)
    x[0] = e[0]
    for t in range(1, n):
        x[t] = phi * x[t - 1] + e[t]
    return x


@pytest.mark.parametrize("name, doc", [
    ("ljung_box", "Ljung\u2013Box test for autocorrelation up to a given lag."),
    ("box_pierce", "Box-Pierce test (simpler alternative to Ljung-Box)"),
    ("durbin_watson", "Durbin\u2013Watson statistic for first-order autocorrelation."),
    ("bg_test", "Breusch\u2013Godfrey test (LM test for serial correlation in residuals)."),
    ("runs_test", "Runs test for randomness (Wald-Wolfowitz)"),
    ("acf_zero_crossing", "Calculate lag at which ACF first crosses zero"),
])
def test_docstring_first_lines(name, doc):
    assert getattr(q, name).__doc__.splitlines()[0] == doc


# ---- portmanteau tests ----

@pytest.mark.parametrize("n, lags", [(300, 10), (1000, 20), (30, 100), (2, 5), (50, 1)])
@pytest.mark.parametrize("kind", ["noise", "ar1"])
def test_portmanteau_against_statsmodels(rng, n, lags, kind):
    x = rng.normal(size=n) if kind == "noise" else ar1(rng, n)
    h = min(lags, n - 1)  # 100 lags on 30 points use 29 lags and 29 degrees of freedom
    ref = acorr_ljungbox(x, lags=[h], boxpierce=True)
    lb, bp = q.ljung_box(x, lags), q.box_pierce(x, lags)
    assert lb[0] == pytest.approx(ref["lb_stat"].iloc[0], rel=1e-12)
    assert bp[0] == pytest.approx(ref["bp_stat"].iloc[0], rel=1e-12)
    # p = 1 - F agrees only in absolute terms.
    assert lb[1] == pytest.approx(ref["lb_pvalue"].iloc[0], abs=1e-14)
    assert bp[1] == pytest.approx(ref["bp_pvalue"].iloc[0], abs=1e-14)


def test_ljung_box_is_the_in_order_sum(rng):
    # A pure-Python statement of the definition, in the same order of operations.
    x = rng.normal(size=40).tolist()
    n, h = len(x), 7
    mean = 0.0
    for v in x:
        mean += v
    mean /= n
    ss = 0.0
    for v in x:
        ss += (v - mean) * (v - mean)
    a = b = 0.0
    for k in range(1, h + 1):
        s = 0.0
        for t in range(n - k):
            s += (x[t + k] - mean) * (x[t] - mean)
        r = s / ss
        a += r * r / (n - k)
        b += r * r
    assert q.ljung_box(np.array(x), h)[0] == (n + 2.0) * n * a
    assert q.box_pierce(np.array(x), h)[0] == b * n


@pytest.mark.parametrize("f", [q.ljung_box, q.box_pierce])
@pytest.mark.parametrize("x, lags", [
    ([1.0, 2.0, 3.0, 4.0], 0),          # no lag
    ([3.0] * 10, 5),                     # constant series
    ([1.5], 5),                          # one point: h = 0
    ([], 5),
    ([1.0, nan, 3.0, 4.0, 2.0], 2),      # NaN is not screened: NaN statistic
])
def test_portmanteau_degenerate(f, x, lags):
    assert both_nan(f(np.array(x, dtype=float), lags))


@pytest.mark.parametrize("f", [q.ljung_box, q.box_pierce, q.acf_zero_crossing])
def test_huge_lag_is_capped_by_the_series(rng, f):
    x = rng.normal(size=50)
    assert f(x, HUGE) == f(x, 49)


# ---- Durbin-Watson ----

def test_durbin_watson(rng):
    x = rng.normal(size=500)
    assert q.durbin_watson(x) == pytest.approx(durbin_watson(x), rel=1e-13)
    assert q.durbin_watson(np.array([1.0, -1.0])) == 2.0
    for degenerate in ([1.0], [], [0.0, 0.0, 0.0], [1.0, nan, 2.0]):
        assert math.isnan(q.durbin_watson(np.array(degenerate, dtype=float)))


# ---- Breusch-Godfrey ----

def bg_reference(e, max_lag, exog=None):
    n = len(e)
    lagged = [np.concatenate((np.zeros(l), e[:n - l])) for l in range(1, max_lag + 1)]
    base = [np.ones(n)] if exog is None else list(np.asarray(exog).T)
    fit = sm.OLS(e, np.column_stack(base + lagged)).fit()
    lm = n * fit.rsquared
    return lm, scipy.stats.chi2.sf(lm, max_lag)


@pytest.mark.parametrize("n, max_lag", [(200, 1), (200, 5), (60, 12)])
def test_bg_against_ols(rng, n, max_lag):
    e = ar1(rng, n, 0.3)
    lm, p = q.bg_test(e, max_lag)
    ref_lm, ref_p = bg_reference(e, max_lag)
    assert lm == pytest.approx(ref_lm, rel=1e-9)
    assert p == pytest.approx(ref_p, abs=1e-12)


def test_bg_with_exog_any_strides(rng):
    n = 150
    big = np.column_stack([np.ones(n), rng.normal(size=n), rng.normal(size=n), np.zeros(n)])
    exog = big[:, :3]                       # not contiguous
    e = rng.normal(size=n) + 0.4 * np.roll(rng.normal(size=n), 1)
    lm, p = q.bg_test(e, 3, exog)
    ref_lm, ref_p = bg_reference(e, 3, exog)
    assert lm == pytest.approx(ref_lm, rel=1e-9)
    assert p == pytest.approx(ref_p, abs=1e-12)
    assert q.bg_test(e, 3, np.ascontiguousarray(exog)) == (lm, p)
    assert q.bg_test(e, 3, np.asfortranarray(exog)) == (lm, p)
    assert q.bg_test(e, exog=exog, max_lag=3) == (lm, p)


def test_bg_edge_cases(rng):
    e12 = rng.normal(size=12)
    assert both_nan(q.bg_test(rng.normal(size=6), 5))          # 5 + 1 >= 6
    assert both_nan(q.bg_test(e12, 0, np.ones((3, 1))))         # lag check comes before exog
    assert both_nan(q.bg_test(e12, HUGE, np.ones((3, 1))))      # no wrap in max_lag + 1
    with pytest.raises(ValueError, match=r"^exog has 10 rows but resid has 12 observations$"):
        q.bg_test(e12, 2, np.ones((10, 2)))
    # NaN residuals give no verdict; a flat series is reported as uncorrelated.
    holey = e12.copy()
    holey[4] = nan
    assert both_nan(q.bg_test(holey, 2))
    assert q.bg_test(np.full(12, 2.5), 2) == (0.0, 1.0)


def test_bg_singular_design():
    # An exog with two equal columns cannot be solved.
    e = np.sin(np.arange(30.0))
    exog = np.column_stack([np.ones(30), np.ones(30)])
    assert both_nan(q.bg_test(e, 2, exog))


def test_bg_refuses_an_unholdable_normal_matrix():
    # A zero-stride exog claims 2**40 columns while holding one value.
    exog = np.lib.stride_tricks.as_strided(np.ones(1), shape=(20, 2**40), strides=(0, 0))
    with pytest.raises(MemoryError):
        q.bg_test(np.arange(20.0), 2, exog)


# ---- runs test ----

@pytest.mark.parametrize("x, expected", [
    ([1.0, 2.0, 3.0, 4.0], 2),               # median 2.5, signs - - + +
    ([1.0, 1.0, 1.0], (1, nan, nan)),        # nothing above or below
    ([5.0], (0, nan, nan)),
    ([], (0, nan, nan)),
    ([3.0, 1.0, nan, 2.0, 5.0], (0, nan, nan)),  # NaN: no valid test
    ([2.0, 2.0, 1.0, 2.0, 3.0, 2.0, 1.0], 3),    # median 2: ties skipped and never break a run
])
def test_runs_test_cases(x, expected):
    runs, z, p = q.runs_test(np.array(x, dtype=float))
    assert isinstance(runs, int)
    if isinstance(expected, tuple):
        assert runs == expected[0] and math.isnan(z) and math.isnan(p)
    else:
        assert runs == expected


def test_runs_test_formula():
    # [1, 2, 3, 4]: N = 4, E = 8, mu = 3, V = (8 - 4) * 8 / (3 * 16); 2 runs < mu gives +0.5.
    runs, z, p = q.runs_test(np.array([1.0, 2.0, 3.0, 4.0]))
    mu, v = 3.0, (8.0 - 4.0) * 8.0 / (3.0 * 16.0)
    assert z == (2 - mu + 0.5) / math.sqrt(v)
    assert p == pytest.approx(2 * scipy.stats.norm.sf(abs(z)), abs=1e-15)


@pytest.mark.parametrize("seed", range(8))
def test_runs_test_against_statsmodels(seed):
    # Agreement holds below 50 points, with no element on the median and |runs - mu| > 0.5.
    x = np.random.default_rng(seed).normal(size=40)
    runs, z, p = q.runs_test(x)
    signs = x > np.median(x)
    assert runs == 1 + int(np.count_nonzero(signs[1:] != signs[:-1]))
    if abs(runs - 21.0) > 0.5:
        ref_z, ref_p = runstest_1samp(x, cutoff="median", correction=True)
        assert z == pytest.approx(ref_z, rel=1e-12)
        assert p == pytest.approx(ref_p, abs=1e-14)


# ---- ACF zero crossing ----

def zero_crossing_reference(x, max_lag):
    r = acf(x, nlags=min(len(x) - 1, max_lag), fft=False)
    for k in range(1, len(r)):
        if r[k - 1] > 0 >= r[k]:
            return k
    return None


@pytest.mark.parametrize("phi", [0.0, 0.9, 0.97])
def test_acf_zero_crossing_against_statsmodels(rng, phi):
    x = ar1(rng, 800, phi)
    assert q.acf_zero_crossing(x, 100) == zero_crossing_reference(x, 100)
    assert q.acf_zero_crossing(x, 3) == zero_crossing_reference(x, 3)


@pytest.mark.parametrize("x, max_lag, expected", [
    ([1.0, -1.0] * 10, 100, 1),            # alternating
    ([2.0] * 10, 100, None),               # constant
    ([1.0, 2.0, 3.0, 1.0], 0, None),       # no lag searched
    ([1.0], 100, None),
    ([1.0, nan, 2.0, 3.0], 100, None),
])
def test_acf_zero_crossing_cases(x, max_lag, expected):
    assert q.acf_zero_crossing(np.array(x), max_lag) == expected


def test_long_memory_crossing_far_out():
    # A slow cosine crosses zero near lag 50: the blocked search finds the first crossing.
    x = np.cos(np.arange(4000) * 2 * np.pi / 200.0)
    assert q.acf_zero_crossing(x, 1000) == zero_crossing_reference(x, 1000)


@pytest.mark.parametrize("f", [q.ljung_box, q.box_pierce, q.durbin_watson, q.runs_test, q.acf_zero_crossing])
def test_input_not_modified_and_contiguity(rng, f):
    x = rng.normal(size=64)
    before = x.copy()
    f(x)
    assert np.array_equal(x, before)
    with pytest.raises(TypeError, match="The given array is not contiguous"):
        f(x[::2])


def test_negative_lag_is_refused(rng):
    with pytest.raises(OverflowError):
        q.ljung_box(rng.normal(size=10), -1)


def test_a_later_argument_cannot_leave_stale_array_data():
    # lags.__index__ shrinks x after x was converted: the body reads x only afterwards.
    x = np.arange(50.0)

    class Shrink:
        def __index__(self):
            x.resize(3, refcheck=False)
            return 20

    stat, p = q.ljung_box(x, Shrink())
    assert (stat, p) == q.ljung_box(np.arange(3.0), 20)
