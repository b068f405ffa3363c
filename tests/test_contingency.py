"""Chi-square tests, proportion z-tests, the odds ratio and p-value adjustment."""
import math

import numpy as np
import pytest
import scipy.stats
from statsmodels.stats.contingency_tables import Table2x2
from statsmodels.stats.multitest import multipletests
from statsmodels.stats.proportion import proportions_ztest

import quarnel_ext as q

nan, inf = math.nan, math.inf
FINITE = "{} contains NaN or Inf; quarnel v0.3 nan_policy is 'reject'"
ALT = "alternative must be one of: 'two-sided', 'less', 'greater'"
SM_ALT = {"two-sided": "two-sided", "two_sided": "two-sided", "less": "smaller", "greater": "larger"}


def arr(*values):
    return np.array(values, dtype=float)


def check_dict(d, keys):
    assert list(d) == keys
    assert all(type(v) is float for v in d.values())


@pytest.mark.parametrize("name, signature, first_line", [
    ("chi2_gof_np", "(observed, expected=None, *, sum_check=True)", None),
    ("chi2_independence_np", "(table)", None),
    ("proportion_ztest_np", '(count, nobs, value=0.5, alternative="two-sided")', "One-sample proportion z-test."),
    ("two_proportions_ztest_np", '(count1, nobs1, count2, nobs2, alternative="two-sided")',
     "Two-sample proportion z-test."),
    ("odds_ratio_np", "(table, confidence=0.95)", "Odds ratio and confidence interval for a 2x2 contingency table."),
    ("p_adjust_np", '(pvalues, method="bh")', "Adjust p-values for multiple testing."),
])
def test_signatures_and_docstrings(name, signature, first_line):
    f = getattr(q, name)
    assert f.__text_signature__ == signature
    assert (f.__doc__ is None) if first_line is None else f.__doc__.splitlines()[0] == first_line


# ---------------------------------------------------------------- chi-square


@pytest.mark.parametrize("k", [2, 3, 7, 40])
def test_chi2_gof_against_scipy(k, rng):
    obs = rng.integers(0, 50, k).astype(float)
    obs[0] += 1
    d = q.chi2_gof_np(obs)
    check_dict(d, ["statistic", "pvalue", "df"])
    ref = scipy.stats.chisquare(obs)
    assert d["statistic"] == pytest.approx(ref.statistic, rel=1e-13, abs=1e-13)
    assert d["pvalue"] == pytest.approx(ref.pvalue, rel=1e-10, abs=1e-15)
    assert d["df"] == k - 1

    w = rng.uniform(0.5, 2.0, k)
    exp = w / w.sum() * obs.sum()
    d = q.chi2_gof_np(obs, exp)
    ref = scipy.stats.chisquare(obs, exp)
    assert d["statistic"] == pytest.approx(ref.statistic, rel=1e-13)
    assert d["pvalue"] == pytest.approx(ref.pvalue, rel=1e-10, abs=1e-15)


def test_chi2_gof_exact_values():
    assert q.chi2_gof_np(arr(10, 10, 10)) == {"statistic": 0.0, "pvalue": 1.0, "df": 2.0}
    # the given expected counts are used as they are, not rescaled to the observed total
    d = q.chi2_gof_np(arr(10, 20), arr(10, 10.5), sum_check=False)
    assert d["statistic"] == 0.0 + 9.5**2 / 10.5


def test_chi2_gof_sum_check():
    obs, exp = arr(10, 10, 10), arr(10, 10, 10.000001)
    r = abs(30 - (10.0 + 10.0 + 10.000001)) / 30  # sums in index order
    message = ("For each axis slice, the sum of the observed frequencies must agree with the sum of the expected "
               "frequencies to a relative tolerance of 0.000000014901161193847656, but the percent differences are:\n"
               + np.format_float_positional(r, unique=True, trim="-"))
    with pytest.raises(ValueError) as e:
        q.chi2_gof_np(obs, exp)
    assert str(e.value) == message
    d = q.chi2_gof_np(obs, exp, sum_check=False)
    assert d["statistic"] == pytest.approx(0.000001**2 / 10.000001, rel=1e-6)
    # just inside the tolerance (2**-26 relative) passes
    q.chi2_gof_np(arr(1, 1), arr(1, 1 + 2**-26))
    with pytest.raises(TypeError, match=r"^chi2_gof_np\(\) takes from 1 to 2 positional arguments but 3 were given$"):
        q.chi2_gof_np(obs, None, True)


@pytest.mark.parametrize("obs, exp, kwargs, message", [
    (arr(1, nan), None, {}, FINITE.format("observed")),
    (arr(-1, inf), None, {}, FINITE.format("observed")),
    (arr(1, -1), None, {}, "observed must be non-negative counts"),
    (arr(-1), None, {}, "observed must be non-negative counts"),
    (arr(5), None, {}, "chi2_gof requires at least 2 categories"),
    (arr(), arr(nan), {}, "chi2_gof requires at least 2 categories"),
    (arr(0, 0), arr(nan), {}, "sum(observed) must be > 0"),
    (arr(1, 1), arr(1, inf, 1), {}, FINITE.format("expected")),
    (arr(1, 1), arr(1, 0, 1), {}, "expected must have same length as observed"),
    (arr(1, 1), arr(2, 0), {}, "expected must be strictly positive"),
    (arr(1, 1), arr(-2, 4), dict(sum_check=False), "expected must be strictly positive"),
])
def test_chi2_gof_errors_in_order(obs, exp, kwargs, message):
    with pytest.raises(ValueError) as e:
        q.chi2_gof_np(obs, exp, **kwargs)
    assert str(e.value) == message


@pytest.mark.parametrize("shape", [(2, 2), (2, 3), (3, 4), (6, 2)])
def test_chi2_independence_against_scipy(shape, rng):
    table = rng.integers(1, 40, shape).astype(float)
    d = q.chi2_independence_np(table)
    check_dict(d, ["statistic", "pvalue", "df"])
    stat, p, dof, _ = scipy.stats.chi2_contingency(table, correction=False)
    assert d["statistic"] == pytest.approx(stat, rel=1e-12)
    assert d["pvalue"] == pytest.approx(p, rel=1e-9, abs=1e-15)
    assert d["df"] == dof


def test_chi2_independence_skips_empty_margins():
    table = np.array([[10.0, 0, 20], [0, 0, 0], [5, 0, 30]])
    d = q.chi2_independence_np(table)
    stat = scipy.stats.chi2_contingency(table[[0, 2]][:, [0, 2]], correction=False)[0]
    assert d["statistic"] == pytest.approx(stat, rel=1e-13)
    assert d["df"] == 4.0
    assert d["pvalue"] == pytest.approx(scipy.stats.chi2.sf(stat, 4), rel=1e-10)


@pytest.mark.parametrize("table, message", [
    (np.ones((1, 3)), "contingency table must be at least 2x2"),
    (np.full((3, 1), nan), "contingency table must be at least 2x2"),
    (np.zeros((0, 0)), "contingency table must be at least 2x2"),
    (np.array([[1.0, nan], [-1, 1]]).T, "table must be C-contiguous float64"),
    (np.ones((2, 4))[:, ::2], "table must be C-contiguous float64"),
    (np.array([[1.0, -1], [1, nan]]), FINITE.format("table")),
    (np.array([[1.0, -1], [1, 1]]), "table must be non-negative counts"),
    (np.zeros((2, 2)), "sum(table) must be > 0"),
])
def test_chi2_independence_errors_in_order(table, message):
    with pytest.raises(ValueError) as e:
        q.chi2_independence_np(table)
    assert str(e.value) == message


# ---------------------------------------------------------------- proportions


@pytest.mark.parametrize("alternative", ["two-sided", "two_sided", "less", "greater"])
@pytest.mark.parametrize("count, nobs, value", [(50, 100, 0.5), (37, 80, 0.6), (3, 10, 0.1), (999, 1000, 0.99)])
def test_proportion_ztest_against_statsmodels(count, nobs, value, alternative):
    d = q.proportion_ztest_np(count, nobs, value, alternative)
    check_dict(d, ["statistic", "pvalue", "proportion"])
    z, p = proportions_ztest(count, nobs, value, alternative=SM_ALT[alternative], prop_var=value)
    assert d["statistic"] == pytest.approx(z, rel=1e-14, abs=1e-15)
    assert d["pvalue"] == pytest.approx(p, rel=1e-13, abs=1e-15)
    assert d["proportion"] == count / nobs


def test_proportion_ztest_exact_values():
    assert q.proportion_ztest_np(50, 100) == {"statistic": 0.0, "pvalue": 1.0, "proportion": 0.5}
    # p-values stay in [0, 1] far in the tail
    d = q.proportion_ztest_np(1e6, 1e6, 0.5, alternative="less")
    assert d["pvalue"] == 1.0 and q.proportion_ztest_np(0, 1e6, 0.5, "less")["pvalue"] == 0.0


@pytest.mark.parametrize("args, message", [
    ((1, 0), "nobs must be a positive finite number"),
    ((nan, inf, nan, "x"), "nobs must be a positive finite number"),
    ((1, nan), "nobs must be a positive finite number"),
    ((101, 100, 2.0), "count must be in [0, nobs]"),
    ((-1, 100), "count must be in [0, nobs]"),
    ((nan, 100), "count must be in [0, nobs]"),
    ((50, 100, 1.0), "value must be in (0, 1)"),
    ((50, 100, 0.0, "x"), "value must be in (0, 1)"),
    ((50, 100, nan), "value must be in (0, 1)"),
    ((50, 100, 0.5, "Less"), ALT),
    ((0, 1e300, 1e-300), "standard error is zero (degenerate case)"),
])
def test_proportion_ztest_errors_in_order(args, message):
    with pytest.raises(ValueError) as e:
        q.proportion_ztest_np(*args)
    assert str(e.value) == message


@pytest.mark.parametrize("alternative", ["two-sided", "less", "greater"])
@pytest.mark.parametrize("c1, n1, c2, n2", [(30, 100, 45, 120), (5, 10, 1, 20), (400, 500, 390, 500)])
def test_two_proportions_against_statsmodels(c1, n1, c2, n2, alternative):
    d = q.two_proportions_ztest_np(c1, n1, c2, n2, alternative)
    check_dict(d, ["statistic", "pvalue", "proportion1", "proportion2", "diff"])
    z, p = proportions_ztest(np.array([c1, c2]), np.array([n1, n2]), alternative=SM_ALT[alternative])
    assert d["statistic"] == pytest.approx(z, rel=1e-13)
    assert d["pvalue"] == pytest.approx(p, rel=1e-12, abs=1e-15)
    assert (d["proportion1"], d["proportion2"], d["diff"]) == (c1 / n1, c2 / n2, c1 / n1 - c2 / n2)


@pytest.mark.parametrize("c1, n1, c2, n2", [(0, 10, 0, 10), (10, 10, 5, 5)])
def test_two_proportions_pooled_at_the_edge(c1, n1, c2, n2):
    d = q.two_proportions_ztest_np(c1, n1, c2, n2)
    assert d == {"statistic": 0.0, "pvalue": 1.0, "proportion1": c1 / n1, "proportion2": c2 / n2, "diff": 0.0}


@pytest.mark.parametrize("args, message", [
    ((1, 10, 1, 0), "nobs must be positive finite numbers"),
    ((20, inf, 1, 10), "nobs must be positive finite numbers"),
    ((11, 10, -1, 10, "x"), "count1 must be in [0, nobs1]"),
    ((1, 10, nan, 10, "x"), "count2 must be in [0, nobs2]"),
    ((1, 10, 1, 10, "both"), ALT),
])
def test_two_proportions_errors_in_order(args, message):
    with pytest.raises(ValueError) as e:
        q.two_proportions_ztest_np(*args)
    assert str(e.value) == message


# ---------------------------------------------------------------- odds ratio


@pytest.mark.parametrize("confidence", [0.95, 0.5, 0.999])
def test_odds_ratio_against_statsmodels(confidence, rng):
    for _ in range(5):
        table = rng.integers(0, 30, (2, 2)).astype(float)
        d = q.odds_ratio_np(table, confidence)
        check_dict(d, ["odds_ratio", "log_odds_ratio", "ci_lower", "ci_upper", "se"])
        t = Table2x2(table + 0.5 if (table == 0).any() else table, shift_zeros=False)
        lo, hi = t.oddsratio_confint(alpha=1 - confidence, method="normal")
        got = [d["odds_ratio"], d["log_odds_ratio"], d["ci_lower"], d["ci_upper"], d["se"]]
        np.testing.assert_allclose(got, [t.oddsratio, t.log_oddsratio, lo, hi, t.log_oddsratio_se],
                                   rtol=1e-13, atol=1e-15)


def test_odds_ratio_shifts_every_cell_when_one_is_zero():
    d = q.odds_ratio_np(np.array([[0.0, 5], [5, 5]]))
    assert d["odds_ratio"] == (0.5 * 5.5) / (5.5 * 5.5)
    assert d["se"] == math.sqrt(1 / 5.5 + (1 / 5.5 + (1 / 5.5 + 1 / 0.5)))


@pytest.mark.parametrize("table, confidence, message", [
    (np.ones((3, 2)), nan, "table must be a 2x2 array"),
    (np.ones((2, 2)), 1.0, "confidence must be in (0, 1)"),
    (np.ones((2, 2)), nan, "confidence must be in (0, 1)"),
    (np.array([[1.0, nan], [-1, 1]]).T, 0.9, "table must be C-contiguous"),
    # the finite-input rule comes before the sign test: NaN and infinities are not counts
    (np.array([[nan, -1], [1, 1]]), 0.9, FINITE.format("table")),
    (np.array([[inf, 1], [1, 1]]), 0.9, FINITE.format("table")),
    (np.array([[1, 1], [-inf, 1]]), 0.9, FINITE.format("table")),
    (np.array([[1, 1], [1, -2.0]]), 0.9, "table entries must be non-negative"),
])
def test_odds_ratio_errors_in_order(table, confidence, message):
    with pytest.raises(ValueError) as e:
        q.odds_ratio_np(table, confidence)
    assert str(e.value) == message


# ---------------------------------------------------------------- p-value adjustment


@pytest.mark.parametrize("method, expected", [
    ("bonferroni", [0.03, 0.12, 0.09]),
    ("holm", [0.03, 0.06, 0.06]),
    ("BH", [0.03, 0.04, 0.04]),
])
def test_p_adjust_exact_values(method, expected):
    got = q.p_adjust_np(arr(0.01, 0.04, 0.03), method)
    np.testing.assert_allclose(got, expected, rtol=1e-15)


@pytest.mark.parametrize("ours, theirs", [
    ("bonferroni", "bonferroni"), ("Bonferroni", "bonferroni"), ("holm", "holm"), ("HOLM", "holm"),
    ("bh", "fdr_bh"), ("fdr_bh", "fdr_bh"), ("Benjamini-Hochberg", "fdr_bh"),
])
@pytest.mark.parametrize("n", [1, 7, 20, 21, 63, 64, 300, 5000])
def test_p_adjust_against_statsmodels(ours, theirs, n, rng):
    # ties and both ends of [0, 1] exercise the stable order of equal values
    p = np.round(rng.random(n) ** 3, 2)
    p[::11] = 1.0
    p[::13] = 0.0
    p[5::17] = -0.0
    got = q.p_adjust_np(p, ours)
    np.testing.assert_allclose(got, multipletests(p, method=theirs)[1], rtol=1e-15, atol=0)
    if theirs == "bonferroni":
        np.testing.assert_array_equal(got, np.minimum(p * n, 1.0))


def test_p_adjust_empty_and_fresh():
    out = q.p_adjust_np(np.empty(0), "no such method")
    assert out.shape == (0,) and out.dtype == np.float64
    p = arr(0.2, 0.1)
    out = q.p_adjust_np(p)
    assert not np.shares_memory(out, p) and list(p) == [0.2, 0.1]


@pytest.mark.parametrize("p, method, message", [
    (arr(0.1, nan), "none", FINITE.format("pvalues")),
    (arr(0.1, -inf, 2.0), "none", FINITE.format("pvalues")),
    (arr(0.1, 1.5), "none", "p-values must be in [0, 1]"),
    (arr(-0.0, -1e-300), "none", "p-values must be in [0, 1]"),
    (arr(0.1), "fdr_by", "method must be one of: 'bonferroni', 'holm', 'bh'"),
    (arr(0.1), " bh", "method must be one of: 'bonferroni', 'holm', 'bh'"),
])
def test_p_adjust_errors_in_order(p, method, message):
    with pytest.raises(ValueError) as e:
        q.p_adjust_np(p, method)
    assert str(e.value) == message


@pytest.mark.parametrize("call", [
    lambda: q.chi2_gof_np(np.arange(4.0)[::2]),
    lambda: q.chi2_gof_np(arr(1, 1), np.arange(4.0)[::2]),
    lambda: q.p_adjust_np(np.arange(4.0)[::2]),
])
def test_non_contiguous_vectors(call):
    with pytest.raises(TypeError, match="^The given array is not contiguous$"):
        call()


class _Resizes:
    """A confidence whose conversion resizes the table first."""

    def __init__(self, table, shape):
        self.table, self.shape = table, shape

    def __float__(self):
        self.table.resize(self.shape, refcheck=False)
        return 0.9


TABLE_NOT_2D = "argument 'table': 'ndarray' object cannot be converted to 'float64 2-D array'"


@pytest.mark.parametrize("shape, error, message", [
    ((2,), TypeError, TABLE_NOT_2D),
    ((100_000,), TypeError, TABLE_NOT_2D),
    ((2, 2, 3), TypeError, TABLE_NOT_2D),
    ((3, 3), ValueError, "table must be a 2x2 array"),
])
def test_odds_ratio_reads_the_table_after_converting_confidence(shape, error, message):
    table = np.ones((2, 2))
    with pytest.raises(error) as e:
        q.odds_ratio_np(table, _Resizes(table, shape))
    assert str(e.value) == message
    table = np.ones((3, 3))
    d = q.odds_ratio_np(table, _Resizes(table, (2, 2)))
    assert d["odds_ratio"] == 1.0 and d["ci_lower"] < 1 < d["ci_upper"]
