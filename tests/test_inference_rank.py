"""Mann-Whitney U, rank-biserial correlation, Cliff's delta, correlation tests and intervals."""
import math

import numpy as np
import pytest
import scipy.stats

import quarnel_ext as q
from inference_reference import nonfinite_message, seq_sum

nan, inf = math.nan, math.inf
ALTERNATIVES = ["two-sided", "less", "greater"]


def arr(*values):
    return np.array(values, dtype=float)


INTERFACE = {
    "mann_whitney_u_np": ('(x, y, alternative="two-sided")', None),
    "rank_biserial_np": ("(x, y)", "Rank-biserial correlation from Mann-Whitney U."),
    "cliffs_delta_np": ("(x, y)", "Cliff's delta: non-parametric effect size."),
    "pearson_corr_test_np": ("(x, y)", "Pearson correlation test."),
    "spearman_corr_test_np": ("(x, y)", "Spearman rank correlation test."),
    "corr_ci_np": ('(x, y, method="pearson", confidence=0.95)',
                   "Pearson or Spearman correlation confidence interval via Fisher z-transform."),
}


@pytest.mark.parametrize("name", sorted(INTERFACE))
def test_signature_and_docstring(name):
    f = getattr(q, name)
    signature, first_line = INTERFACE[name]
    assert f.__text_signature__ == signature
    assert (f.__doc__ if f.__doc__ is None else f.__doc__.splitlines()[0]) == first_line


def samples(rng, nx, ny, ties):
    """Two shifted samples; with ties, values on a coarse grid that includes both zeros."""
    x, y = rng.normal(size=nx), rng.normal(0.3, 1.0, size=ny)
    if ties:
        x, y = np.round(x * 2) / 2, np.round(y * 2) / 2
        x[::7] = -0.0
        y[::5] = 0.0
    return x, y


SHAPES = [(1, 1, False), (2, 3, False), (20, 20, False), (20, 25, True), (300, 1000, False), (700, 400, True)]


# ---------------------------------------------------------------- Mann-Whitney U


@pytest.mark.parametrize("alternative", ALTERNATIVES)
@pytest.mark.parametrize("nx, ny, ties", SHAPES)
def test_mann_whitney_against_scipy(rng, nx, ny, ties, alternative):
    x, y = samples(rng, nx, ny, ties)
    r = q.mann_whitney_u_np(x, y, alternative)
    assert list(r) == ["statistic", "pvalue"]
    ref = scipy.stats.mannwhitneyu(x, y, alternative=alternative, use_continuity=True, method="asymptotic")
    u1 = ref.statistic
    assert r["statistic"] == (min(u1, nx * ny - u1) if alternative == "two-sided" else u1)
    if not (nx == ny == 1):  # scipy has no answer there; the normal approximation still has one
        assert r["pvalue"] == pytest.approx(ref.pvalue, abs=1e-12)


def test_mann_whitney_small_example():
    sigma = math.sqrt(2 * 2 / 12 * 5)
    assert q.mann_whitney_u_np(arr(1, 2), arr(3, 4)) == {
        "statistic": 0.0, "pvalue": pytest.approx(math.erfc(1.5 / sigma / math.sqrt(2)), abs=1e-15)}
    r = q.mann_whitney_u_np(arr(1, 2), arr(3, 4), "less")
    assert r["statistic"] == 0.0
    assert r["pvalue"] == pytest.approx(scipy.stats.norm.cdf((0 - 2 + 0.5) / sigma), abs=1e-15)
    r = q.mann_whitney_u_np(arr(3, 4), arr(1, 2), "greater")
    assert r["statistic"] == 4.0
    assert r["pvalue"] == pytest.approx(scipy.stats.norm.sf((4 - 2 - 0.5) / sigma), abs=1e-15)


@pytest.mark.parametrize("alternative, p", [("two-sided", 1.0), ("less", 0.5), ("greater", 0.5)])
def test_mann_whitney_all_tied(alternative, p):
    r = q.mann_whitney_u_np(np.full(4, 2.0), arr(2.0, -0.0 + 2.0, 2.0), alternative)
    assert r == {"statistic": 6.0, "pvalue": p}
    assert q.mann_whitney_u_np(arr(-0.0), arr(0.0), alternative)["pvalue"] == p


# ---------------------------------------------------------------- rank-biserial and Cliff's delta


@pytest.mark.parametrize("nx, ny, ties", SHAPES)
def test_rank_biserial(rng, nx, ny, ties):
    x, y = samples(rng, nx, ny, ties)
    r = q.rank_biserial_np(x, y)
    assert list(r) == ["rank_biserial", "u_statistic"]
    u1 = scipy.stats.mannwhitneyu(x, y, method="asymptotic").statistic
    assert r == {"rank_biserial": 1 - (2 * u1) / (ny * nx), "u_statistic": u1}
    assert -1.0 <= r["rank_biserial"] <= 1.0


@pytest.mark.parametrize("x, y, expected", [
    ((1, 2), (3, 4), (1.0, 0.0)),
    ((3, 4), (1, 2), (-1.0, 4.0)),
    ((-0.0,), (0.0,), (0.0, 0.5)),           # signed zeros tie: average rank 1.5 each
    ((3, 1, 3), (2,), (1 - 4 / 3, 2.0)),       # ranks of [3, 1, 3, 2] are [3.5, 1, 3.5, 2]
])
def test_rank_biserial_examples(x, y, expected):
    r = q.rank_biserial_np(arr(*x), arr(*y))
    assert (r["rank_biserial"], r["u_statistic"]) == expected


@pytest.mark.parametrize("nx, ny, ties", SHAPES)
def test_cliffs_delta_against_all_pairs(rng, nx, ny, ties):
    x, y = samples(rng, nx, ny, ties)
    s = np.sign(np.subtract.outer(x, y))
    g, l = int((s > 0).sum()), int((s < 0).sum())
    r = q.cliffs_delta_np(x, y)
    assert list(r) == ["delta", "dominance_greater", "dominance_less", "magnitude"]
    assert (r["dominance_greater"], r["dominance_less"]) == (g, l)
    assert type(r["dominance_greater"]) is int and type(r["dominance_less"]) is int
    assert r["delta"] == (g - l) / (nx * ny)


@pytest.mark.parametrize("greater, less, label", [
    (0, 0, "negligible"), (146, 0, "negligible"), (147, 0, "small"), (0, 147, "small"), (329, 0, "small"),
    (330, 0, "medium"), (473, 0, "medium"), (474, 0, "large"), (0, 1000, "large"),
])
def test_cliffs_delta_magnitude_boundaries(greater, less, label):
    # 1000 pairs against one y = 0: ones dominate, minus ones are dominated, zeros tie
    x = np.concatenate([np.ones(greater), -np.ones(less), np.zeros(1000 - greater - less)])
    r = q.cliffs_delta_np(x, arr(0.0))
    assert r == {"delta": (greater - less) / 1000, "dominance_greater": greater, "dominance_less": less,
                 "magnitude": label}


def test_cliffs_delta_example():
    assert q.cliffs_delta_np(arr(1, 2), arr(3, 4)) == {
        "delta": -1.0, "dominance_greater": 0, "dominance_less": 4, "magnitude": "large"}


# ---------------------------------------------------------------- correlation tests


def reference_r(a, b):
    n = len(a)
    ma, mb = seq_sum(a) / n, seq_sum(b) / n
    saa = sbb = sab = 0.0
    for u, v in zip(a, b):
        du, dv = float(u) - ma, float(v) - mb
        saa += du * du
        sbb += dv * dv
        sab += du * dv
    return sab / math.sqrt(saa * sbb)


@pytest.mark.parametrize("n, ties", [(3, False), (10, False), (50, True), (2000, True), (5000, False)])
def test_correlation_tests_against_scipy(rng, n, ties):
    x = rng.normal(size=n)
    y = 0.3 * x + rng.normal(size=n)
    if ties:
        x, y = np.round(x), np.round(y * 2) / 2
        x[::9] = -0.0
    for name, a, b, ref in [
        ("pearson_corr_test_np", x, y, scipy.stats.pearsonr(x, y)),
        ("spearman_corr_test_np", scipy.stats.rankdata(x), scipy.stats.rankdata(y), scipy.stats.spearmanr(x, y)),
    ]:
        r = getattr(q, name)(x, y)
        assert list(r) == ["correlation", "statistic", "pvalue", "df"]
        rho = reference_r(a, b)
        assert r["correlation"] == rho and r["df"] == n - 2
        assert r["statistic"] == math.sqrt((n - 2) / (1 - rho * rho)) * rho
        assert r["correlation"] == pytest.approx(ref.statistic, rel=1e-12)
        assert r["pvalue"] == pytest.approx(ref.pvalue, abs=1e-12)


def test_perfect_correlation():
    x = np.arange(1.0, 9.0)
    for name in ("pearson_corr_test_np", "spearman_corr_test_np"):
        f = getattr(q, name)
        assert f(x, x) == {"correlation": 1.0, "statistic": inf, "pvalue": 0.0, "df": 6.0}
        assert f(x, -x) == {"correlation": -1.0, "statistic": -inf, "pvalue": 0.0, "df": 6.0}
    assert q.spearman_corr_test_np(x, np.exp(x))["correlation"] == 1.0


# ---------------------------------------------------------------- correlation interval


@pytest.mark.parametrize("confidence", [0.5, 0.9, 0.95, 0.99])
@pytest.mark.parametrize("n", [4, 30, 1000])
def test_correlation_interval(rng, n, confidence):
    x = rng.normal(size=n)
    y = 0.5 * x + rng.normal(size=n)
    r = q.corr_ci_np(x, y, confidence=confidence)
    assert list(r) == ["correlation", "ci_lower", "ci_upper", "z", "se"]
    rho = reference_r(x, y)
    se = 1 / math.sqrt(n - 3.0)
    assert (r["correlation"], r["se"]) == (rho, se)
    assert r["z"] == pytest.approx(np.arctanh(rho), rel=1e-13)
    ci = scipy.stats.pearsonr(x, y).confidence_interval(confidence_level=confidence)
    assert (r["ci_lower"], r["ci_upper"]) == pytest.approx((ci.low, ci.high), rel=1e-12, abs=1e-15)
    s = q.corr_ci_np(x, y, "spearman", confidence)
    rs = scipy.stats.spearmanr(x, y).statistic
    qz = scipy.stats.norm.ppf(1 - (1 - confidence) / 2)
    assert s["correlation"] == pytest.approx(rs, rel=1e-12)
    expected = np.tanh(np.arctanh(rs) - qz * se), np.tanh(np.arctanh(rs) + qz * se)
    assert (s["ci_lower"], s["ci_upper"]) == pytest.approx(expected, rel=1e-12, abs=1e-15)
    if n == 4:
        assert r["se"] == 1.0


@pytest.mark.parametrize("method", ["spearman", "Spearman", "SPEARMAN", "pearson", "PEARSON", "pEaRsOn"])
def test_correlation_interval_method_in_any_case(rng, method):
    x, y = rng.normal(size=12), rng.normal(size=12)
    assert q.corr_ci_np(x, y, method) == q.corr_ci_np(x, y, method.lower())


def test_correlation_interval_at_perfect_correlation():
    x = np.arange(6.0)
    r = q.corr_ci_np(x, x)
    rc = 0.9999999
    assert r["correlation"] == 1.0 and r["z"] == 0.5 * math.log1p(2 * rc / (1 - rc))
    assert math.isfinite(r["z"]) and r["ci_lower"] < r["ci_upper"] <= 1.0


# ---------------------------------------------------------------- errors and their order

ALT_MESSAGE = "alternative must be one of: 'two-sided', 'less', 'greater'"


@pytest.mark.parametrize("call, message", [
    (lambda: q.mann_whitney_u_np(arr(), arr(nan), "bad"), "x and y must be non-empty"),
    (lambda: q.mann_whitney_u_np(arr(nan), arr(), "bad"), "x and y must be non-empty"),
    (lambda: q.mann_whitney_u_np(arr(nan), arr(inf), "bad"), nonfinite_message("x")),
    (lambda: q.mann_whitney_u_np(arr(1), arr(-inf), "bad"), nonfinite_message("y")),
    (lambda: q.mann_whitney_u_np(arr(1), arr(2), "Greater"), ALT_MESSAGE),
    (lambda: q.rank_biserial_np(arr(), arr(1)), "x and y must be non-empty"),
    (lambda: q.rank_biserial_np(arr(1), arr(nan)), nonfinite_message("y")),
    (lambda: q.cliffs_delta_np(arr(1), arr()), "x and y must be non-empty"),
    (lambda: q.cliffs_delta_np(arr(inf), arr(nan)), nonfinite_message("x")),
    (lambda: q.pearson_corr_test_np(arr(1, 2, 3), arr(1, 2)), "x and y must have same length"),
    (lambda: q.pearson_corr_test_np(arr(1, nan), arr(1, 2)), "pearson_corr_test requires n >= 3"),
    (lambda: q.spearman_corr_test_np(arr(1, nan), arr(1, 2)), "spearman_corr_test requires n >= 3"),
    (lambda: q.pearson_corr_test_np(arr(1, 2, nan), arr(1, 2, inf)), nonfinite_message("x")),
    (lambda: q.spearman_corr_test_np(arr(1, 2, 3), arr(1, 2, inf)), nonfinite_message("y")),
    (lambda: q.pearson_corr_test_np(arr(1, 2, 3), arr(4, 4, 4)), "zero variance in x or y"),
    (lambda: q.spearman_corr_test_np(arr(5, 5, 5), arr(1, 2, 3)), "zero variance in ranks"),
    (lambda: q.spearman_corr_test_np(arr(0.0, -0.0, 0.0), arr(1, 2, 3)), "zero variance in ranks"),
    (lambda: q.corr_ci_np(arr(1, 2, 3, 4), arr(1, 2, 3), "bad", 7.0), "x and y must have the same length"),
    (lambda: q.corr_ci_np(arr(1, 2, nan), arr(1, 2, 3), "bad", 7.0), "corr_ci requires n >= 4 (n-3 > 0 for Fisher z)"),
    (lambda: q.corr_ci_np(arr(1, 2, 3, nan), arr(1, 2, 3, 4), "bad", 1.0), "confidence must be in (0, 1)"),
    (lambda: q.corr_ci_np(arr(1, 2, 3, 4), arr(1, 2, 3, 4), confidence=0.0), "confidence must be in (0, 1)"),
    (lambda: q.corr_ci_np(arr(1, 2, 3, 4), arr(1, 2, 3, 4), confidence=nan), "confidence must be in (0, 1)"),
    (lambda: q.corr_ci_np(arr(1, 2, 3, nan), arr(1, 2, 3, 4), "bad"), nonfinite_message("x")),
    (lambda: q.corr_ci_np(arr(1, 2, 3, 4), arr(1, 2, 3, inf), "bad"), nonfinite_message("y")),
    (lambda: q.corr_ci_np(arr(1, 2, 3, 4), arr(4, 4, 4, 4), "bad"), "method must be 'pearson' or 'spearman'"),
    (lambda: q.corr_ci_np(arr(1, 2, 3, 4), arr(4, 4, 4, 4), "pearson "), "method must be 'pearson' or 'spearman'"),
    (lambda: q.corr_ci_np(arr(1, 2, 3, 4), arr(4, 4, 4, 4), "kendall"), "method must be 'pearson' or 'spearman'"),
    (lambda: q.corr_ci_np(arr(1, 2, 3, 4), arr(4, 4, 4, 4), "\u212aendall"), "method must be 'pearson' or 'spearman'"),
    (lambda: q.corr_ci_np(arr(1, 2, 3, 4), arr(4, 4, 4, 4)), "zero variance in x or y"),
    (lambda: q.corr_ci_np(arr(1, 2, 3, 4), arr(4, 4, 4, 4), "Spearman"), "zero variance in x or y"),
])
def test_errors_in_order(call, message):
    with pytest.raises(ValueError) as e:
        call()
    assert str(e.value) == message


@pytest.mark.parametrize("name", sorted(INTERFACE))
def test_contiguity_of_x_then_y_before_values(name):
    f = getattr(q, name)
    strided = np.arange(10.0)[::2]
    for x, y in [(strided, arr(nan)), (arr(nan, 1, 2, 3, 4), strided)]:
        with pytest.raises(TypeError, match="^The given array is not contiguous$"):
            f(x, y)
