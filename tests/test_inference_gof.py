"""Goodness-of-fit and normality tests: one-sample Kolmogorov-Smirnov, Jarque-Bera,
Anderson-Darling and the normality summary."""
import math

import mpmath
import numpy as np
import pytest
import scipy.special
import scipy.stats
import statsmodels.stats.stattools

import quarnel_ext as q

NONFINITE = "x contains NaN or Inf; quarnel v0.3 nan_policy is 'reject'"
ALTERNATIVE = "alternative must be one of: 'two-sided', 'less', 'greater'"
SCIPY_LAW = {"norm": "norm", "normal": "norm", "uniform": "uniform", "expon": "expon", "exponential": "expon"}


def arr(*values):
    return np.array(values, dtype=float)


# ---------------------------------------------------------------- interface

@pytest.mark.parametrize("f, signature, doc", [
    (q.ks_1samp_np, '(x, cdf, params, alternative="two-sided")', None),
    (q.jarque_bera_np, "(x)", "Jarque-Bera normality test."),
    (q.anderson_darling_np, "(x)", "Anderson-Darling normality test."),
    (q.normality_summary_np, "(x)", "Normality summary: runs Jarque-Bera and Anderson-Darling in a single call."),
])
def test_signature_and_doc(f, signature, doc):
    assert f.__text_signature__ == signature
    assert f.__doc__ == doc


def test_result_keys_and_types(rng):
    x = rng.normal(size=30)
    results = {
        ("statistic", "pvalue"): q.ks_1samp_np(x, "norm", [0, 1]),
        ("statistic", "pvalue", "skewness", "kurtosis"): q.jarque_bera_np(x),
        ("statistic",): q.anderson_darling_np(x),
        ("skewness", "kurtosis", "excess_kurtosis", "jb_statistic", "jb_pvalue", "ad_statistic", "n"):
            q.normality_summary_np(x),
    }
    for keys, r in results.items():
        assert tuple(r) == keys
        for k, v in r.items():
            assert type(v) is (int if k == "n" else float)
    assert q.normality_summary_np(x)["n"] == 30


# ---------------------------------------------------------------- Kolmogorov-Smirnov

def sample_for(law, rng, n):
    return {"norm": rng.normal(0.3, 1.7, n), "uniform": rng.uniform(-1.0, 3.0, n),
            "expon": 0.5 + rng.exponential(2.0, n)}[SCIPY_LAW[law]]


PARAMS = {"norm": (0.3, 1.7), "uniform": (-1.0, 4.0), "expon": (0.5, 2.0)}


@pytest.mark.parametrize("law", sorted(SCIPY_LAW))
@pytest.mark.parametrize("alternative", ["two-sided", "two_sided", "less", "greater"])
@pytest.mark.parametrize("n", [1, 7, 60, 140])
def test_ks_matches_scipy_exact(law, alternative, n, rng):
    # Up to n = 140 SciPy's two-sided law is exact too; the one-sided law is Smirnov's sum.
    x = sample_for(law, rng, n) * 1.05   # a little off the law, so that p is not always large
    params = PARAMS[SCIPY_LAW[law]]
    r = q.ks_1samp_np(x, law, list(params), alternative)
    ref = scipy.stats.kstest(x, SCIPY_LAW[law], args=params, alternative=alternative.replace("_", "-"),
                             method="exact")
    assert r["statistic"] == pytest.approx(ref.statistic, rel=1e-12, abs=1e-15)
    assert r["pvalue"] == pytest.approx(ref.pvalue, rel=0, abs=1e-11)


def test_ks_statistic_is_bit_exact_for_the_uniform_law(rng):
    x = rng.uniform(2.0, 5.0, 257)
    v = np.sort(x)
    f = (v - 2.0) / ((2.0 + 3.0) - 2.0)
    i = np.arange(1, 258, dtype=float)
    d_plus, d_minus = max(0.0, np.max(i / 257 - f)), max(0.0, np.max(f - (i - 1.0) / 257))
    assert q.ks_1samp_np(x, "uniform", (2.0, 3.0), "greater")["statistic"] == d_plus
    assert q.ks_1samp_np(x, "uniform", (2.0, 3.0), "less")["statistic"] == d_minus
    assert q.ks_1samp_np(x, "uniform", (2.0, 3.0))["statistic"] == max(d_plus, d_minus)


def test_ks_statistic_at_least_half_step(rng):
    for n in (1, 2, 5, 40):
        x = rng.normal(size=n)
        assert q.ks_1samp_np(x, "norm", [0, 1])["statistic"] >= 1 / (2 * n)


def mtw_pvalue(n, d, digits=40):
    """P(D_n >= d) from the same matrix power, in high precision: an oracle free of rounding."""
    with mpmath.workdps(digits):
        d = mpmath.mpf(d)
        nd = d * n
        k = int(mpmath.floor(nd))
        m, h = 2 * k + 1, (k + 1) - nd
        f = [mpmath.mpf(1) / mpmath.factorial(i) for i in range(m + 1)]
        H = mpmath.matrix(m, m)
        for i in range(m):
            for j in range(min(i + 2, m)):
                H[i, j] = f[i - j + 1]
        for i in range(m):
            H[i, 0] -= h ** (i + 1) * f[i + 1]
            H[m - 1, i] -= h ** (m - i) * f[m - i]
        if 2 * h - 1 > 0:
            H[m - 1, 0] += (2 * h - 1) ** m * f[m]
        return float(1 - (H ** n)[k, k] * mpmath.factorial(n) / mpmath.mpf(n) ** n)


def shifted_uniform(n, d):
    """A sample whose two-sided statistic against U(0, 1) is d (for d >= 1/(2n))."""
    return (np.arange(n) + 0.5) / n + (d - 0.5 / n)


@pytest.mark.parametrize("n, d", [(30, 0.2), (150, 0.11), (400, 0.025), (37, 0.51)])
def test_ks_two_sided_exact_against_high_precision(n, d):
    x = shifted_uniform(n, d)
    r = q.ks_1samp_np(x, "uniform", [0, 1])
    assert r["statistic"] == pytest.approx(d, abs=1e-14)
    assert r["pvalue"] == pytest.approx(mtw_pvalue(n, r["statistic"]), rel=0, abs=1e-12)


def test_ks_two_sided_n1000():
    # The matrix power carried out in 50 digits gives 0.0793395549754007812...; SciPy's
    # approximation at this size is off by 6e-9.
    x = shifted_uniform(1000, 0.04)
    r = q.ks_1samp_np(x, "uniform", [0, 1])
    assert r["statistic"] == pytest.approx(0.04, abs=1e-15)
    assert r["pvalue"] == pytest.approx(0.0793395549754007812, rel=1e-11)
    assert r["pvalue"] == pytest.approx(scipy.stats.kstwo.sf(r["statistic"], 1000), abs=1e-8)


def asymptotic_pvalue(n, d):
    lam = d * ((0.12 + math.sqrt(n)) + 0.11 / math.sqrt(n))
    return min(1.0, max(0.0, 2 * math.fsum((-1) ** (g - 1) * math.exp(-2 * g * g * lam * lam) for g in range(1, 200))))


@pytest.mark.parametrize("n, d", [(10001, 0.01), (10001, 0.004), (50000, 0.005), (200000, 0.0005)])
def test_ks_two_sided_asymptotic_above_10000(n, d):
    r = q.ks_1samp_np(shifted_uniform(n, d), "uniform", [0, 1])
    assert r["pvalue"] == pytest.approx(asymptotic_pvalue(n, r["statistic"]), rel=1e-13, abs=1e-16)
    # the exact law is close but not equal: the switch at 10000 is visible
    assert r["pvalue"] == pytest.approx(scipy.stats.kstwo.sf(r["statistic"], n), abs=2e-3)


def test_ks_exact_at_10000_differs_from_series():
    d = 0.012
    r = q.ks_1samp_np(shifted_uniform(10000, d), "uniform", [0, 1])
    assert r["pvalue"] == pytest.approx(scipy.stats.kstwo.sf(r["statistic"], 10000), abs=1e-10)
    assert abs(r["pvalue"] - asymptotic_pvalue(10000, r["statistic"])) > 1e-5


@pytest.mark.parametrize("n, d", [(10000, 0.9), (10000, 0.05), (5000, 0.07), (100, 0.461), (10000, 0.999)])
def test_ks_two_sided_far_from_the_law_is_zero_without_the_matrix_power(n, d):
    # Beyond n d^2 = 21.2 the tail is below 2 exp(-42.4) < 2^-60; the matrix would have
    # m = 2 floor(n d) + 1 rows, up to 20001 (3.2 GB each, hours of work).
    x = shifted_uniform(n, d)
    r = q.ks_1samp_np(x, "uniform", [0, 1])
    assert n * r["statistic"] ** 2 > 21.2
    assert r["pvalue"] == 0.0


def test_ks_two_sided_just_below_the_bound_is_computed():
    r = q.ks_1samp_np(shifted_uniform(100, 0.46), "uniform", [0, 1])
    assert 100 * r["statistic"] ** 2 < 21.2
    # the true tail is about 1e-18; what is left is the rounding of the double product
    assert 0.0 <= r["pvalue"] < 1e-12


@pytest.mark.parametrize("n, d", [(6, 0.16666666666666674), (10, 0.10000000000000009)])
def test_ks_one_sided_when_j_over_n_rounds_past_one_minus_d(n, d):
    # floor((1 - d) n) rounds up to J while J / n exceeds 1 - d by an ulp: the last factor
    # ((1 - d) - J / n)^(n - J) is 0, not the log of a negative number.
    x = arr(*[i / n - 0.001 for i in range(1, n)], 1 - d)
    for xs, alt in ((x, "greater"), (1 - x, "less")):
        r = q.ks_1samp_np(xs, "uniform", [0, 1], alt)
        assert r["statistic"] == d
        assert r["pvalue"] == pytest.approx(scipy.special.smirnov(n, d), rel=1e-13)


@pytest.mark.parametrize("x, alternative, statistic, pvalue", [
    # every value at or above the top of U(0, 1): D+ = 0, D- = 1
    (arr(1.0, 2.0, 5.0), "greater", 0.0, 1.0),
    (arr(1.0, 2.0, 5.0), "less", 1.0, 0.0),
    (arr(1.0, 2.0, 5.0), "two-sided", 1.0, 0.0),
    (arr(-3.0, -1.0), "less", 0.0, 1.0),
    (arr(-3.0, -1.0), "greater", 1.0, 0.0),
])
def test_ks_one_sided_limits(x, alternative, statistic, pvalue):
    assert q.ks_1samp_np(x, "uniform", [0, 1], alternative) == {"statistic": statistic, "pvalue": pvalue}


def test_ks_single_value_in_the_upper_tail():
    r_plus = q.ks_1samp_np(arr(40.0), "norm", [0, 1], "greater")
    r_minus = q.ks_1samp_np(arr(40.0), "norm", [0, 1], "less")
    r = q.ks_1samp_np(arr(40.0), "norm", [0, 1])
    assert r_plus["statistic"] == 0.0 and r_minus["statistic"] == 1.0
    assert r == {"statistic": 1.0, "pvalue": 0.0}
    r = q.ks_1samp_np(arr(5.0), "norm", [0, 1])
    assert r["statistic"] == pytest.approx(1 - 2.866515718791939e-07, rel=1e-15)
    assert 0 < r["pvalue"] < 1e-6


def test_ks_exponential_below_location_and_huge_parameters(rng):
    # values at or below loc have F = 0; a tiny scale makes F jump straight to 1
    x = arr(-1.0, 0.0, 0.5, 2.0)
    assert q.ks_1samp_np(x, "expon", [0.0, 5e-324])["statistic"] == 0.5
    assert q.ks_1samp_np(x, "uniform", [1e308, 1e308])["statistic"] == 1.0
    r = q.ks_1samp_np(rng.normal(size=20), "norm", [-1e308, 1e308])
    assert math.isfinite(r["statistic"]) and math.isfinite(r["pvalue"])


@pytest.mark.parametrize("params", [(0.5, 2.0), np.array([0.5, 2.0]), [np.float64(0.5), 2], [True, 2],
                                    range(1, 3)])
def test_ks_params_as_any_sequence(params, rng):
    x = rng.normal(size=25)
    expected = q.ks_1samp_np(x, "norm", [float(v) for v in params])
    assert q.ks_1samp_np(x, "norm", params) == expected


@pytest.mark.parametrize("x, cdf, params, alternative, message", [
    # order: empty, non-finite, alternative, cdf name, params count, finite, scale
    (arr(), "bogus", [1], "up", "x must have at least 1 element"),
    (arr(1.0, math.nan), "bogus", [1], "up", NONFINITE),
    (arr(1.0, -math.inf), "norm", [0, 1], "two-sided", NONFINITE),
    (arr(1.0), "bogus", [1], "Less", ALTERNATIVE),
    (arr(1.0), "norm", [0, 1], " less", ALTERNATIVE),
    (arr(1.0), "Norm", [1], "less", "cdf must be one of: 'norm', 'uniform', 'expon'"),
    (arr(1.0), "gauss", [0, 1], "less", "cdf must be one of: 'norm', 'uniform', 'expon'"),
    (arr(1.0), "normal", [0, 1, 2], "less", "cdf='norm' expects params=[loc, scale]"),
    (arr(1.0), "norm", [math.nan], "less", "cdf='norm' expects params=[loc, scale]"),
    (arr(1.0), "uniform", [], "less", "cdf='uniform' expects params=[loc, scale]"),
    (arr(1.0), "exponential", [1], "less", "cdf='expon' expects params=[loc, scale]"),
    (arr(1.0), "expon", [math.inf, -1], "less", "params must be finite"),
    (arr(1.0), "norm", [0, math.nan], "less", "params must be finite"),
    (arr(1.0), "uniform", [0, 0], "less", "scale must be > 0"),
    (arr(1.0), "expon", [0, -2], "less", "scale must be > 0"),
])
def test_ks_errors_in_order(x, cdf, params, alternative, message):
    with pytest.raises(ValueError) as e:
        q.ks_1samp_np(x, cdf, params, alternative)
    assert str(e.value) == message


def test_ks_argument_conversion():
    x = arr(1.0, 2.0)
    with pytest.raises(TypeError, match="^argument 'params': "):
        q.ks_1samp_np(x, "norm", "01")
    with pytest.raises(TypeError, match=r"^argument 'params': '.*' object cannot be converted to 'Sequence'$"):
        q.ks_1samp_np(x, "norm", 3.0)
    with pytest.raises(TypeError, match="^argument 'params': must be real number, not str$"):
        q.ks_1samp_np(x, "norm", [0, "1"])
    with pytest.raises(TypeError, match="^argument 'cdf': "):
        q.ks_1samp_np(x, None, [0, 1])
    with pytest.raises(TypeError, match="^The given array is not contiguous$"):
        q.ks_1samp_np(np.arange(8.0)[::2], "bogus", [0, 1], "up")


def test_ks_params_conversion_cannot_invalidate_x():
    # __float__ of a parameter resizes x: the data must be read after every conversion.
    x = np.arange(1.0, 1001.0)

    class Shrink:
        def __float__(self):
            x.resize(0, refcheck=False)
            return 1.0

    with pytest.raises(ValueError, match="^x must have at least 1 element$"):
        q.ks_1samp_np(x, "norm", [0.0, Shrink()])


def test_ks_leaves_input_unchanged(rng):
    x = rng.normal(size=50)
    before = x.copy()
    q.ks_1samp_np(x, "norm", [0, 1])
    assert np.array_equal(x, before)


# ---------------------------------------------------------------- moments, Jarque-Bera

def moments_reference(x):
    """The sums in index order, in Python floats."""
    n = len(x)
    mean = 0.0
    for v in x:
        mean += v
    mean /= n
    s2 = s3 = s4 = 0.0
    for v in x:
        d = v - mean
        s2 += d * d
        s3 += d * d * d
        s4 += (d * d) * (d * d)
    m2 = s2 / n
    return (s3 / n) / m2 ** 1.5, (s4 / n) / (m2 * m2)


@pytest.mark.parametrize("n", [4, 9, 200, 5000])
def test_jarque_bera_against_peers(n, rng):
    x = rng.standard_t(5, size=n)
    r = q.jarque_bera_np(x)
    skew, kurt = moments_reference(x)
    assert (r["skewness"], r["kurtosis"]) == (skew, kurt)
    assert r["statistic"] == ((kurt - 3.0) * (kurt - 3.0) * 0.25 + skew * skew) * (n / 6)
    ref = scipy.stats.jarque_bera(x)
    assert r["statistic"] == pytest.approx(ref.statistic, rel=1e-11)
    assert r["pvalue"] == pytest.approx(ref.pvalue, abs=1e-14)
    jb, p, s, k = statsmodels.stats.stattools.jarque_bera(x)
    assert (r["skewness"], r["kurtosis"]) == pytest.approx((s, k), rel=1e-11)


def test_jarque_bera_worked_example():
    r = q.jarque_bera_np(arr(1, 2, 3, 4))
    k = 2.5625 / 1.5625
    assert r == {"statistic": (k - 3.0) * (k - 3.0) * 0.25 * (4 / 6), "pvalue": r["pvalue"],
                 "skewness": 0.0, "kurtosis": k}
    assert k == pytest.approx(1.64, rel=1e-15)
    assert r["statistic"] == pytest.approx(1.36 ** 2 * 0.25 * 4 / 6, rel=1e-14)
    assert r["pvalue"] == pytest.approx(math.exp(-r["statistic"] / 2), rel=1e-14)


def test_jarque_bera_far_in_the_tail_is_zero_not_negative(rng):
    x = np.concatenate([np.zeros(5000), [1e6]])
    r = q.jarque_bera_np(x)
    assert r["statistic"] > 1e9 and r["pvalue"] == 0.0


def test_moments_that_overflow_give_nan_not_a_p_value():
    # finite values whose squared deviations overflow: nothing is known, so NaN, not 0
    r = q.jarque_bera_np(arr(1e300, -1e300, 1e300, -1e299))
    assert math.isnan(r["skewness"]) and math.isnan(r["statistic"]) and math.isnan(r["pvalue"])


# ---------------------------------------------------------------- Anderson-Darling

@pytest.mark.parametrize("n", [2, 3, 20, 1000])
def test_anderson_darling_against_scipy(n, rng):
    # Normal data: the upper tail is taken as 1 - Phi here and from log-survival in SciPy,
    # which agree closely only while no z lies far out.
    x = rng.normal(4.0, 3.0, size=n)
    ref = scipy.stats.anderson(x, "norm", method="interpolate").statistic * (1 + 4 / n - 25 / n ** 2)
    assert q.anderson_darling_np(x)["statistic"] == pytest.approx(ref, rel=1e-11)


def test_anderson_darling_floors_far_tails():
    # a z beyond -38 has Phi(z) below 1e-300: the log is floored instead of -inf
    x = np.concatenate([np.zeros(4000), [-1.0e4]])
    r = q.anderson_darling_np(x)["statistic"]
    assert math.isfinite(r) and r > 100


# ---------------------------------------------------------------- normality summary

@pytest.mark.parametrize("n", [4, 50, 3000])
def test_normality_summary_combines_both(n, rng):
    x = rng.laplace(size=n) + 7.0
    s = q.normality_summary_np(x)
    jb = q.jarque_bera_np(x)
    assert (s["skewness"], s["kurtosis"], s["jb_statistic"], s["jb_pvalue"]) == \
        (jb["skewness"], jb["kurtosis"], jb["statistic"], jb["pvalue"])
    assert s["excess_kurtosis"] == jb["kurtosis"] - 3.0
    assert s["ad_statistic"] == pytest.approx(q.anderson_darling_np(x)["statistic"], rel=1e-12)
    assert s["skewness"] == pytest.approx(scipy.stats.skew(x), rel=1e-10)
    assert s["kurtosis"] == pytest.approx(scipy.stats.kurtosis(x, fisher=False), rel=1e-12)
    assert s["n"] == n


# ---------------------------------------------------------------- shared errors

@pytest.mark.parametrize("f, min_n, size_message", [
    (q.jarque_bera_np, 4, "jarque_bera requires n >= 4"),
    (q.anderson_darling_np, 2, "anderson_darling requires n >= 2"),
    (q.normality_summary_np, 4, "normality_summary requires n >= 4"),
])
def test_normality_errors_in_order(f, min_n, size_message):
    cases = [
        (np.full(min_n - 1, math.nan), size_message),        # size before finiteness
        (arr(*[1.0] * (min_n - 1), math.inf), NONFINITE),
        (np.full(min_n, 2.5), "variance is zero"),
        (np.full(50, -3.0), "variance is zero"),
    ]
    for x, message in cases:
        with pytest.raises(ValueError) as e:
            f(x)
        assert str(e.value) == message
    with pytest.raises(TypeError, match="^The given array is not contiguous$"):
        f(np.arange(20.0)[::2])
    with pytest.raises(TypeError, match="^argument 'x': "):
        f([1.0, 2.0, 3.0, 4.0])
    assert math.isfinite(next(iter(f(np.arange(float(min_n))).values())))
