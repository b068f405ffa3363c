"""t-tests on means, the mean (difference) interval, Cohen's d and Hedges' g."""
import math

import numpy as np
import pytest
import scipy.stats
from statsmodels.stats.meta_analysis import effectsize_smd
from statsmodels.stats.weightstats import CompareMeans, DescrStatsW

import quarnel_ext as q
from inference_reference import nonfinite_message, sci6, summary

nan, inf = math.nan, math.inf
ALTERNATIVES = ["two-sided", "less", "greater"]


def arr(*values):
    return np.array(values, dtype=float)


def same(a, b):
    return a == b or (math.isnan(a) and math.isnan(b))


# (text signature, first docstring line or None)
INTERFACE = {
    "t_test_1samp_np": ('(x, popmean, alternative="two-sided")', "One-sample t-test vs `popmean`."),
    "t_test_2samp_np": ('(x, y, equal_var, alternative="two-sided")', "Two-sample t-test."),
    "t_test_paired_np": ('(x, y, alternative="two-sided")', "Paired (dependent) t-test."),
    "mean_diff_ci_np": ("(x, y=None, alpha=0.05, equal_var=True)", "Analytic CI for:"),
    "cohens_d_2samp_np": ("(x, y, pooled)", None),
    "hedges_g_2samp_np2": ("(x, y, pooled)", None),
}


@pytest.mark.parametrize("name", sorted(INTERFACE))
def test_signature_and_docstring(name):
    f = getattr(q, name)
    signature, first_line = INTERFACE[name]
    assert f.__text_signature__ == signature
    assert (f.__doc__ if f.__doc__ is None else f.__doc__.splitlines()[0]) == first_line
    if name == "mean_diff_ci_np":
        assert "mean(x) - mean(y)" in f.__doc__


# ---------------------------------------------------------------- t-tests against the definition and SciPy


@pytest.mark.parametrize("alternative", ALTERNATIVES)
@pytest.mark.parametrize("n", [2, 3, 20, 1000])
def test_one_sample(rng, n, alternative):
    x = rng.normal(0.3, 2.0, size=n) * rng.choice([1.0, 1e5], size=n)
    r = q.t_test_1samp_np(x, 0.1, alternative=alternative)
    assert list(r) == ["statistic", "pvalue", "df", "mean"]
    assert all(type(v) is float for v in r.values())
    _, mean, _, var = summary(x)
    assert r["mean"] == mean and r["df"] == n - 1
    assert r["statistic"] == (mean - 0.1) / math.sqrt(var / n)
    ref = scipy.stats.ttest_1samp(x, 0.1, alternative=alternative)
    assert r["statistic"] == pytest.approx(ref.statistic, rel=1e-9)
    assert r["pvalue"] == pytest.approx(ref.pvalue, abs=1e-12)


@pytest.mark.parametrize("alternative", ALTERNATIVES)
@pytest.mark.parametrize("equal_var", [True, False])
@pytest.mark.parametrize("nx, ny, scale_y", [(2, 3, 1.0), (20, 25, 3.0), (300, 40, 0.2), (5, 400, 10.0)])
def test_two_sample(rng, nx, ny, scale_y, equal_var, alternative):
    x, y = rng.normal(0.0, 1.0, size=nx), rng.normal(0.4, scale_y, size=ny)
    r = q.t_test_2samp_np(x, y, equal_var, alternative)
    assert list(r) == ["statistic", "pvalue", "df", "mean_x", "mean_y", "equal_var"]
    assert r["equal_var"] is equal_var and type(r["df"]) is float
    _, mx, _, vx = summary(x)
    _, my, _, vy = summary(y)
    assert (r["mean_x"], r["mean_y"]) == (mx, my)
    if equal_var:
        se2 = (1 / nx + 1 / ny) * (((nx - 1) * vx + (ny - 1) * vy) / (nx + ny - 2))
        assert r["df"] == nx + ny - 2
    else:
        se2 = vx / nx + vy / ny
        den = vx * vx / ((nx - 1) * (nx * nx)) + vy * vy / ((ny - 1) * (ny * ny))
        assert r["df"] == min(max(se2 * se2 / den, 1.0), nx + ny - 2)
    assert r["statistic"] == (mx - my) / math.sqrt(se2)
    ref = scipy.stats.ttest_ind(x, y, equal_var=equal_var, alternative=alternative)
    assert r["statistic"] == pytest.approx(ref.statistic, rel=1e-9)
    assert r["df"] == pytest.approx(ref.df, rel=1e-12)
    assert r["pvalue"] == pytest.approx(ref.pvalue, abs=1e-12)


@pytest.mark.parametrize("alternative", ALTERNATIVES)
@pytest.mark.parametrize("n", [2, 30, 500])
def test_paired(rng, n, alternative):
    x = rng.normal(size=n)
    y = x + rng.normal(0.1, 0.5, size=n)
    r = q.t_test_paired_np(x, y, alternative)
    assert list(r) == ["statistic", "pvalue", "df", "mean"]
    _, mean, ss, _ = summary(x - y)
    assert r["mean"] == mean and r["df"] == n - 1
    assert r["statistic"] == mean / math.sqrt((ss / (n - 1)) / n)
    ref = scipy.stats.ttest_rel(x, y, alternative=alternative)
    assert r["statistic"] == pytest.approx(ref.statistic, rel=1e-9)
    assert r["pvalue"] == pytest.approx(ref.pvalue, abs=1e-12)


def test_two_sided_has_two_spellings(rng):
    x, y = rng.normal(size=12), rng.normal(size=9)
    assert q.t_test_1samp_np(x, 0.2, "two_sided") == q.t_test_1samp_np(x, 0.2)
    assert q.t_test_2samp_np(x, y, False, "two_sided") == q.t_test_2samp_np(x, y, False)
    assert q.t_test_paired_np(x, x[::-1].copy(), "two_sided") == q.t_test_paired_np(x, x[::-1].copy())


# ---------------------------------------------------------------- zero standard errors and infinite statistics

# p-values of an infinite statistic are the limits of the Student-t tails.
LIMITS = {(inf, "two-sided"): 0.0, (inf, "greater"): 0.0, (inf, "less"): 1.0,
          (-inf, "two-sided"): 0.0, (-inf, "greater"): 1.0, (-inf, "less"): 0.0}


@pytest.mark.parametrize("alternative", ALTERNATIVES)
@pytest.mark.parametrize("value, popmean, statistic", [(3.0, 3.0, 0.0), (3.0, 2.0, inf), (3.0, 4.0, -inf)])
def test_one_sample_and_paired_on_constant_data(value, popmean, statistic, alternative):
    x = np.full(5, value)
    expected_p = LIMITS.get((statistic, alternative), 1.0 if alternative == "two-sided" else 0.5)
    r = q.t_test_1samp_np(x, popmean, alternative)
    assert (r["statistic"], r["pvalue"], r["mean"]) == (statistic, expected_p, value)
    r = q.t_test_paired_np(x, np.full(5, popmean), alternative)
    assert (r["statistic"], r["pvalue"], r["mean"]) == (statistic, expected_p, value - popmean)


@pytest.mark.parametrize("alternative", ALTERNATIVES)
def test_nan_popmean_gives_nan_statistic_and_pvalue(alternative):
    r = q.t_test_1samp_np(arr(1, 2, 4), nan, alternative)
    assert math.isnan(r["statistic"]) and math.isnan(r["pvalue"])


@pytest.mark.parametrize("alternative", ALTERNATIVES)
@pytest.mark.parametrize("equal_var", [True, False])
@pytest.mark.parametrize("x, y, statistic", [
    ((2.0, 2.0), (2.0, 2.0, 2.0), 0.0),
    ((1e-16, 1e-16), (0.0, 0.0), 0.0),                         # below 1e-15 counts as none
    ((3.0, 3.0), (1.0, 1.0), inf),
    ((1.0, 1.0, 1.0), (3.0, 3.0), -inf),
])
def test_two_sample_on_constant_data(x, y, statistic, equal_var, alternative):
    r = q.t_test_2samp_np(arr(*x), arr(*y), equal_var, alternative)
    expected_p = LIMITS.get((statistic, alternative), 1.0 if alternative == "two-sided" else 0.5)
    assert (r["statistic"], r["pvalue"]) == (statistic, expected_p)
    assert r["df"] == len(x) + len(y) - 2  # Welch falls back to nx + ny - 2 with no variance


def test_welch_df_with_one_constant_sample(rng):
    y = rng.normal(size=7)
    r = q.t_test_2samp_np(np.full(30, 1.0), y, False)
    assert r["df"] == pytest.approx(6.0, rel=1e-13)  # all the spread is y's: n_y - 1


# ---------------------------------------------------------------- errors and their order


@pytest.mark.parametrize("call, message", [
    (lambda: q.t_test_1samp_np(arr(), 0.0, "bad"), "t_test_1samp requires n >= 2"),
    (lambda: q.t_test_1samp_np(arr(1.0), 0.0), "t_test_1samp requires n >= 2"),
    (lambda: q.t_test_1samp_np(arr(5.0, nan), 0.0, "bad"), nonfinite_message("x")),
    (lambda: q.t_test_1samp_np(arr(1, 2), 0.0, "Less"), "alternative must be one of: 'two-sided', 'less', 'greater'"),
    (lambda: q.t_test_1samp_np(arr(1, 2), 0.0, " less"), "alternative must be one of: 'two-sided', 'less', 'greater'"),
    (lambda: q.t_test_2samp_np(arr(1, -inf), arr(inf), True, "bad"), nonfinite_message("x")),
    (lambda: q.t_test_2samp_np(arr(1, 2), arr(inf), True, "bad"), nonfinite_message("y")),
    (lambda: q.t_test_2samp_np(arr(1, 2), arr(1), True, "bad"), "t_test_2samp requires n >= 2 for both samples"),
    (lambda: q.t_test_2samp_np(arr(1), arr(1, 2), False), "t_test_2samp requires n >= 2 for both samples"),
    (lambda: q.t_test_2samp_np(arr(1, 2), arr(1, 3), False, "TWO-SIDED"),
     "alternative must be one of: 'two-sided', 'less', 'greater'"),
    (lambda: q.t_test_paired_np(arr(1, nan), arr(1), "bad"), "x and y must have the same length"),
    (lambda: q.t_test_paired_np(arr(nan), arr(nan)), "t_test_paired requires n >= 2"),
    (lambda: q.t_test_paired_np(arr(1, nan), arr(inf, 1)), nonfinite_message("x")),
    (lambda: q.t_test_paired_np(arr(1, 2), arr(2, inf), "bad"), nonfinite_message("y")),
    (lambda: q.t_test_paired_np(arr(1, 2), arr(3, 5), "bad"), "alternative must be one of: 'two-sided', 'less', 'greater'"),
    (lambda: q.mean_diff_ci_np(arr(1), arr(nan), alpha=nan), "x must have n>=2"),
    (lambda: q.mean_diff_ci_np(arr(1), np.arange(6.0)[::2]), "x must have n>=2"),  # y not looked at yet
    (lambda: q.mean_diff_ci_np(arr(1, nan), arr(1)), nonfinite_message("x")),
    (lambda: q.mean_diff_ci_np(arr(1, 2), arr(1), alpha=5.0), "y must have n>=2"),
    (lambda: q.mean_diff_ci_np(arr(1, 2), arr(1, inf)), nonfinite_message("y")),
    (lambda: q.cohens_d_2samp_np(arr(1, nan), arr(1), True), nonfinite_message("x")),
    (lambda: q.cohens_d_2samp_np(arr(1), arr(1, nan), True), nonfinite_message("y")),
    (lambda: q.cohens_d_2samp_np(arr(1, 2), arr(1), False), "cohens_d requires n>=2 for both samples"),
    (lambda: q.hedges_g_2samp_np2(arr(1), arr(1, nan), True), nonfinite_message("y")),
    (lambda: q.hedges_g_2samp_np2(arr(1), arr(1, 2), True), "hedges_g requires n>=2 for both samples"),
])
def test_errors_in_order(call, message):
    with pytest.raises(ValueError) as e:
        call()
    assert str(e.value) == message


STRIDED = np.arange(10.0)[::2]


@pytest.mark.parametrize("call", [
    lambda: q.t_test_1samp_np(STRIDED, 0.0, "bad"),
    lambda: q.t_test_2samp_np(arr(1, nan), STRIDED, True),         # contiguity of both before values
    lambda: q.t_test_paired_np(STRIDED, arr(1)),                    # contiguity before lengths
    lambda: q.mean_diff_ci_np(arr(1, 2), STRIDED),
    lambda: q.cohens_d_2samp_np(arr(nan), STRIDED, True),
    lambda: q.hedges_g_2samp_np2(STRIDED, arr(), True),
])
def test_contiguity_comes_first(call):
    with pytest.raises(TypeError, match="^The given array is not contiguous$"):
        call()


# Samples whose Kahan sum of squares overflows: to inf when only the last square does,
# to NaN when an infinite square is followed by more terms.
@pytest.mark.parametrize("x", [(0.0, 0.0, 2.5e154), (1.5e308, -1.5e308, 3.0), (1.7e308, 1.7e308), (-1e308, 1e308)])
def test_one_sample_variance_message(x):
    n, mean, _, var = summary(x)
    assert not math.isfinite(var)
    with pytest.raises(ValueError) as e:
        q.t_test_1samp_np(arr(*x), 0.0, "bad")
    assert str(e.value) == f"variance is not finite: var={sci6(var)}, mean={sci6(mean)}, n={n}"


MEANS = [0.0, 1.5, -2e-7, 5e307, 5e-324, -2.5e-310, 12345685.0, 12345675.0, 0.1, -999999.95,
         9.9999995, 1e22, 123456789e-300]


def test_variance_messages_format_numbers_like_python(rng):
    # The mean of (1.5e308, -1.5e308, 3m) is 3m / 3 and its variance NaN, so the message shows
    # any mean; the two-sample message shows any variance next to a NaN one.
    means = MEANS + list(rng.normal(size=40) * 10.0 ** rng.integers(-300, 300, size=40))
    for m in means:
        x = arr(1.5e308, -1.5e308, 3 * m)
        _, mean, _, var = summary(x)
        with pytest.raises(ValueError) as e:
            q.t_test_1samp_np(x, 0.0)
        assert str(e.value) == f"variance is not finite: var=NaN, mean={sci6(mean)}, n=3"
    for scale in [1e-150, 1e-5, 1.0, 3.3, 1e100, 1e150]:
        x = rng.normal(size=6) * scale
        with pytest.raises(ValueError) as e:
            q.t_test_2samp_np(x, arr(1.5e308, -1.5e308, 0.0), True)
        assert str(e.value) == f"variance is not finite: v1={sci6(summary(x)[3])}, v2=NaN"
    assert [sci6(v) for v in (1.5, 2e-7, 1.7976931348623157e308)] == ["1.500000e0", "2.000000e-7", "1.797693e308"]


def test_paired_has_no_variance_check():
    # Differences that overflow give a NaN spread: the statistic and p-value are NaN.
    r = q.t_test_paired_np(arr(1e308, -1e308, 0.0), arr(-1e308, 1e308, 0.0))
    assert math.isnan(r["statistic"]) and math.isnan(r["pvalue"])


# ---------------------------------------------------------------- interval


@pytest.mark.parametrize("alpha", [0.05, 0.01, 0.5, 0.2])
def test_one_sample_interval_against_statsmodels(rng, alpha):
    x = rng.normal(3.0, 2.0, size=25)
    lower, upper = q.mean_diff_ci_np(x, alpha=alpha)
    ref = DescrStatsW(x).tconfint_mean(alpha)
    assert (lower, upper) == pytest.approx(ref, rel=1e-12)
    n, mean, ss, _ = summary(x)
    half = math.sqrt((ss / (n - 1)) / n) * scipy.stats.t.ppf(1 - alpha / 2, n - 1)
    assert (upper + lower) / 2 == pytest.approx(mean, rel=1e-15)
    assert (upper - lower) / 2 == pytest.approx(half, rel=1e-12)


@pytest.mark.parametrize("equal_var", [True, False])
@pytest.mark.parametrize("alpha", [0.05, 0.1])
def test_difference_interval_against_statsmodels(rng, equal_var, alpha):
    x, y = rng.normal(size=15), rng.normal(1.0, 4.0, size=40)
    got = q.mean_diff_ci_np(x, y, alpha, equal_var)
    ref = CompareMeans.from_data(x, y).tconfint_diff(alpha=alpha, usevar="pooled" if equal_var else "unequal")
    assert got == pytest.approx(ref, rel=1e-11)
    assert type(got) is tuple and len(got) == 2


def test_interval_edge_levels(rng):
    x = rng.normal(size=10)
    mean = summary(x)[1]
    assert q.mean_diff_ci_np(np.full(4, 7.0)) == (7.0, 7.0)
    assert q.mean_diff_ci_np(x, alpha=0.0) == (-inf, inf)
    assert q.mean_diff_ci_np(x, alpha=1.0) == (mean, mean)
    # equal_var has no say without y
    assert q.mean_diff_ci_np(x, None, 0.05, False) == q.mean_diff_ci_np(x)


@pytest.mark.parametrize("alpha", [-1e-12, -0.5, 1.0000001, 1.5, 2.0, 3.0, nan, inf, -inf])
def test_interval_rejects_alpha_outside_unit_interval(rng, alpha):
    x = rng.normal(size=10)
    for y in (None, rng.normal(size=8)):
        with pytest.raises(ValueError, match=r"^alpha must be in \[0, 1\]$"):
            q.mean_diff_ci_np(x, y, alpha)


# ---------------------------------------------------------------- effect sizes


@pytest.mark.parametrize("nx, ny", [(2, 2), (10, 31), (200, 7)])
def test_cohens_d_and_hedges_g(rng, nx, ny):
    x, y = rng.normal(0.5, 1.0, size=nx), rng.normal(0.0, 2.0, size=ny)
    _, mx, _, vx = summary(x)
    _, my, _, vy = summary(y)
    pooled = (vx * (nx - 1) + vy * (ny - 1)) / (nx + ny - 2)
    j = 1.0 - 3.0 / (4.0 * (nx + ny - 2) - 1.0)
    for flag, s2 in [(True, pooled), (False, (vx + vy) * 0.5)]:
        d = q.cohens_d_2samp_np(x, y, flag)
        assert d == (mx - my) / math.sqrt(s2)
        assert q.hedges_g_2samp_np2(x, y, flag) == j * d
    g_ref = effectsize_smd(x.mean(), x.std(ddof=1), nx, y.mean(), y.std(ddof=1), ny)[0]
    assert q.hedges_g_2samp_np2(x, y, True) == pytest.approx(g_ref, rel=1e-12)
    if nx == ny == 2:
        assert j == 1 - 3 / 7


@pytest.mark.parametrize("pooled", [True, False])
@pytest.mark.parametrize("x, y, expected", [(5.0, 5.0, 0.0), (5.0, 2.0, inf), (2.0, 5.0, -inf)])
def test_effect_sizes_of_constant_samples(x, y, expected, pooled):
    # No spread: equal means are no effect, different means an unbounded one.
    assert q.cohens_d_2samp_np(np.full(3, x), np.full(4, y), pooled) == expected
    assert q.hedges_g_2samp_np2(np.full(3, x), np.full(4, y), pooled) == expected


class Shrinker:
    """A float argument whose conversion shrinks an array converted before it."""

    def __init__(self, arr, value):
        self.arr, self.value = arr, value

    def __float__(self):
        self.arr.resize(2, refcheck=False)
        return self.value


def test_a_later_conversion_cannot_leave_stale_array_data():
    x = np.arange(100_000.0)
    assert q.t_test_1samp_np(x, Shrinker(x, 0.0))["mean"] == 0.5
    x = np.arange(100_000.0)
    assert q.mean_diff_ci_np(x, None, Shrinker(x, 1.0)) == (0.5, 0.5)
