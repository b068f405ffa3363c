"""One-way ANOVA, Levene, Bartlett, ANOVA effect sizes, the variance F test and interval."""
import math

import numpy as np
import pandas as pd
import pytest
import scipy.stats
import statsmodels.api as sm
from statsmodels.formula.api import ols

import quarnel_ext as q
from inference_reference import nonfinite_message, seq_sum, summary

nan, inf = math.nan, math.inf


def arr(*values):
    return np.array(values, dtype=float)


INTERFACE = {
    "f_test_oneway_np": ("(groups)", "One-way ANOVA F-test."),
    "levene_test_np": ("(groups)", "Levene's test for equality of variances."),
    "bartlett_test_np": ("(groups)", "Bartlett's test for equality of variances across multiple groups."),
    "f_test_var_np": ("(x, y)", "F-test for equality of two variances."),
    "anova_effect_sizes_np": ("(groups)", "Eta-squared and omega-squared from one-way ANOVA components."),
    "var_ci_np": ("(x, confidence=0.95)", "Confidence interval for the population variance using the chi-square method."),
}


@pytest.mark.parametrize("name", sorted(INTERFACE))
def test_signature_and_docstring(name):
    f = getattr(q, name)
    assert f.__text_signature__ == INTERFACE[name][0]
    assert f.__doc__.splitlines()[0] == INTERFACE[name][1]


# ---------------------------------------------------------------- the definitions, step by step


def anova_sums(sums, summaries):
    n_total = sum(s[0] for s in summaries)
    grand = seq_sum(sums) / n_total
    ssb = ssw = 0.0
    for n, mean, ss, _ in summaries:
        ssb += (n * (mean - grand)) * (mean - grand)
        ssw += ss
    return ssb, ssw, n_total


def group_anova(groups):
    return anova_sums([seq_sum(g) for g in groups], [summary(g) for g in groups])


def median(values):
    v, n = sorted(values), len(values)
    return v[n // 2] if n % 2 else (v[n // 2 - 1] + v[n // 2]) * 0.5


def levene_parts(groups):
    zs = [[abs(float(v) - median(g)) for v in g] for g in groups]
    return anova_sums([seq_sum(z) for z in zs], [summary(z) for z in zs])


def make_groups(rng, sizes, spread=1.0):
    return [rng.normal(0.1 * i, spread * (1 + i % 3), size=n) for i, n in enumerate(sizes)]


SIZES = [(2, 2), (5, 9), (3, 4, 5), (30, 2, 17, 50, 8)]


@pytest.mark.parametrize("sizes", SIZES)
def test_one_way_anova(rng, sizes):
    groups = make_groups(rng, sizes)
    r = q.f_test_oneway_np(groups)
    assert list(r) == ["statistic", "pvalue", "df_between", "df_within"]
    assert all(type(v) is float for v in r.values())
    ssb, ssw, n = group_anova(groups)
    k = len(groups)
    assert (r["df_between"], r["df_within"]) == (k - 1, n - k)
    assert r["statistic"] == (ssb / (k - 1)) / (ssw / (n - k))
    ref = scipy.stats.f_oneway(*groups)
    assert r["statistic"] == pytest.approx(ref.statistic, rel=1e-10)
    assert r["pvalue"] == pytest.approx(ref.pvalue, abs=1e-12)


@pytest.mark.parametrize("sizes", SIZES + [(1, 3), (4, 1, 1)])
def test_levene_centred_on_medians(rng, sizes):
    groups = make_groups(rng, sizes)
    r = q.levene_test_np(groups)
    assert list(r) == ["statistic", "pvalue", "df_between", "df_within"]
    ssb, ssw, n = levene_parts(groups)
    k = len(groups)
    assert (r["df_between"], r["df_within"]) == (k - 1, n - k)
    assert r["statistic"] == (ssb / (k - 1)) / (ssw / (n - k))
    ref = scipy.stats.levene(*groups, center="median")
    assert r["statistic"] == pytest.approx(ref.statistic, rel=1e-9)
    assert r["pvalue"] == pytest.approx(ref.pvalue, abs=1e-12)


def test_levene_centre_of_an_even_group():
    # [1, 2, 3, 100] is centred on 2.5: deviations 1.5, 0.5, 0.5, 97.5
    r = q.levene_test_np([arr(1, 2, 3, 100), arr(0, 1, 2, 3)])
    assert r["statistic"] == q.f_test_oneway_np([arr(1.5, 0.5, 0.5, 97.5), arr(1.5, 0.5, 0.5, 1.5)])["statistic"]


@pytest.mark.parametrize("sizes", SIZES)
def test_bartlett(rng, sizes):
    groups = make_groups(rng, sizes)
    r = q.bartlett_test_np(groups)
    assert list(r) == ["statistic", "pvalue", "df"]
    k = len(groups)
    s = [summary(g) for g in groups]
    pooled = seq_sum([(n - 1.0) * v for n, _, _, v in s])
    weight = seq_sum([n - 1.0 for n, _, _, _ in s])
    logs = seq_sum([math.log(v) * (n - 1.0) for n, _, _, v in s])
    c = seq_sum([1.0 / (n - 1) for n, _, _, _ in s])
    n_total = sum(sizes)
    t = (math.log(pooled / weight) * (n_total - k) - logs) / (1 + (c - 1 / weight) / (3 * (k - 1)))
    assert r["statistic"] == t and r["df"] == k - 1
    ref = scipy.stats.bartlett(*groups)
    assert r["statistic"] == pytest.approx(ref.statistic, rel=1e-10)
    assert r["pvalue"] == pytest.approx(ref.pvalue, abs=1e-12)


@pytest.mark.parametrize("sizes", SIZES)
def test_anova_effect_sizes(rng, sizes):
    groups = make_groups(rng, sizes, spread=0.3)
    r = q.anova_effect_sizes_np(groups)
    assert list(r) == ["eta_squared", "omega_squared", "ss_between", "ss_within", "ss_total"]
    ssb, ssw, n = group_anova(groups)
    k = len(groups)
    sst = ssb + ssw
    msw = ssw / (n - k)
    assert (r["ss_between"], r["ss_within"], r["ss_total"]) == (ssb, ssw, sst)
    assert r["eta_squared"] == ssb / sst
    assert r["omega_squared"] == max((ssb - msw * (k - 1)) / (sst + msw), 0.0)
    frame = pd.DataFrame({"v": np.concatenate(groups), "g": np.repeat(np.arange(k), sizes)})
    table = sm.stats.anova_lm(ols("v ~ C(g)", frame).fit())
    assert ssb == pytest.approx(table["sum_sq"].iloc[0], rel=1e-9)
    assert ssw == pytest.approx(table["sum_sq"].iloc[1], rel=1e-9)


def test_omega_squared_is_never_negative():
    # Means that hardly differ: the unclipped omega-squared would be negative.
    r = q.anova_effect_sizes_np([arr(1, 5, 9), arr(1.1, 5, 9)])
    assert r["omega_squared"] == 0.0 and r["eta_squared"] > 0.0


@pytest.mark.parametrize("nx, ny", [(2, 2), (10, 3), (50, 80)])
def test_variance_f_test(rng, nx, ny):
    x, y = rng.normal(size=nx), rng.normal(0.0, 1.7, size=ny)
    r = q.f_test_var_np(x, y)
    assert list(r) == ["statistic", "pvalue", "df1", "df2"]
    vx, vy = summary(x)[3], summary(y)[3]
    big, small, df1, df2 = (vx, vy, nx - 1, ny - 1) if vx >= vy else (vy, vx, ny - 1, nx - 1)
    assert (r["statistic"], r["df1"], r["df2"]) == (big / small, df1, df2)
    assert r["pvalue"] == pytest.approx(min(1.0, 2 * scipy.stats.f.sf(big / small, df1, df2)), abs=1e-12)
    swapped = q.f_test_var_np(y, x)
    assert (swapped["statistic"], swapped["pvalue"]) == (r["statistic"], r["pvalue"])
    assert (swapped["df1"], swapped["df2"]) == (r["df1"], r["df2"])  # df follow the larger variance


def test_variance_f_test_equal_variances_take_df1_from_x():
    for x, y, df in [(arr(0, 2), arr(-2, 0, 0, 0, 2), (1.0, 4.0)), (arr(-2, 0, 0, 0, 2), arr(0, 2), (4.0, 1.0))]:
        r = q.f_test_var_np(x, y)
        assert (r["statistic"], r["df1"], r["df2"]) == (1.0, *df)
        assert r["pvalue"] == pytest.approx(min(1.0, 2 * scipy.stats.f.sf(1.0, *df)), abs=1e-12)
    r = q.f_test_var_np(arr(0, 2), arr(1, 2, 3))
    assert (r["statistic"], r["df1"], r["df2"]) == (2.0, 1.0, 2.0)


# ---------------------------------------------------------------- variance interval


@pytest.mark.parametrize("n", [2, 3, 10, 200])
@pytest.mark.parametrize("confidence", [0.5, 0.9, 0.95, 0.999])
def test_variance_interval_to_full_precision(rng, n, confidence):
    # The chi-square quantiles are bisected until the bracket cannot shrink, so even one
    # degree of freedom gives the exact interval.
    x = rng.normal(2.0, 3.0, size=n)
    r = q.var_ci_np(x, confidence)
    assert list(r) == ["variance", "ci_lower", "ci_upper", "df", "std", "std_ci_lower", "std_ci_upper"]
    _, _, ss, v = summary(x)
    df = n - 1
    a = (1 - confidence) * 0.5
    lower, upper = v * df / scipy.stats.chi2.ppf([1 - a, a], df)
    assert (r["variance"], r["df"], r["std"]) == (v, df, math.sqrt(v))
    assert r["ci_lower"] == pytest.approx(lower, rel=1e-12)
    assert r["ci_upper"] == pytest.approx(upper, rel=1e-12)
    assert (r["std_ci_lower"], r["std_ci_upper"]) == (math.sqrt(r["ci_lower"]), math.sqrt(r["ci_upper"]))
    assert r["ci_lower"] < v < r["ci_upper"]


# ---------------------------------------------------------------- degenerate groups


@pytest.mark.parametrize("groups, f, f_p, levene, levene_p", [
    ([(3, 3, 3), (3, 3)], 0.0, 1.0, 0.0, 1.0),
    ([(3, 3, 3), (4, 4), (4, 4, 4, 4)], inf, 0.0, 0.0, 1.0),
])
def test_constant_groups(groups, f, f_p, levene, levene_p):
    gs = [arr(*g) for g in groups]
    r = q.f_test_oneway_np(gs)
    assert (r["statistic"], r["pvalue"]) == (f, f_p)
    r = q.levene_test_np(gs)
    assert (r["statistic"], r["pvalue"]) == (levene, levene_p)
    with pytest.raises(ValueError, match="^all group variances must be positive$"):
        q.bartlett_test_np(gs)


@pytest.mark.parametrize("groups, expected", [
    ([(1, 3), (5, 9)], (inf, 0.0)),             # pairs: no spread around each median, different spreads
    ([(1, 3), (5, 7), (0, 2)], (0.0, 1.0)),     # pairs with equal spreads
    ([(1, 3), (8,)], (inf, 0.0)),
])
def test_levene_without_within_group_spread(groups, expected):
    r = q.levene_test_np([arr(*g) for g in groups])
    assert (r["statistic"], r["pvalue"]) == expected


# ---------------------------------------------------------------- errors and their order

GROUP_NAN = nonfinite_message("group")


@pytest.mark.parametrize("name, groups, message", [
    ("f_test_oneway_np", [(1, 2)], "f_test_oneway requires at least 2 groups"),
    ("levene_test_np", [], "levene_test requires at least 2 groups"),
    ("bartlett_test_np", [(1, nan)], "bartlett_test requires at least 2 groups"),
    ("anova_effect_sizes_np", [(1, 2)], "requires at least 2 groups"),
    ("f_test_oneway_np", [(1, 2), (3,), (nan, 1)], "each group must have at least 2 observations"),
    ("anova_effect_sizes_np", [(1, 2), (1, 2), ()], "each group must have at least 2 observations"),
    ("bartlett_test_np", [(1, 2), (4,)], "each group must have at least 2 observations"),
    ("levene_test_np", [(1,), (), (nan,)], "each group must be non-empty"),
    ("levene_test_np", [(1,), (2,)], "insufficient degrees of freedom"),
    ("levene_test_np", [(1, 2), (2, inf)], GROUP_NAN),
    ("f_test_oneway_np", [(nan, 2), (2,)], GROUP_NAN),
    ("anova_effect_sizes_np", [(1, 2), (2, 3), (-inf, 0)], GROUP_NAN),
    ("bartlett_test_np", [(1, 2), (5, 5), (nan, 0)], "all group variances must be positive"),
    ("bartlett_test_np", [(1, 2), (5, nan), (5, 5)], GROUP_NAN),
])
def test_group_errors_in_order(name, groups, message):
    with pytest.raises(ValueError) as e:
        getattr(q, name)([arr(*g) for g in groups])
    assert str(e.value) == message


@pytest.mark.parametrize("name", ["f_test_oneway_np", "levene_test_np", "bartlett_test_np", "anova_effect_sizes_np"])
def test_group_list_conversion(name):
    f = getattr(q, name)
    # a later group's contiguity is checked after the earlier groups' values
    with pytest.raises(ValueError, match="^group contains NaN"):
        f([arr(1, nan), np.arange(8.0)[::2]])
    with pytest.raises(TypeError, match="^The given array is not contiguous$"):
        f([arr(1, 2), np.arange(8.0)[::2], arr(nan, nan)])
    for bad in ["ab", 3.0, [arr(1, 2), [1.0, 2.0]], [arr(1, 2), np.arange(3)]]:
        with pytest.raises(TypeError, match="^argument 'groups': "):
            f(bad)
    # any sequence of arrays serves, a tuple or a 2-D array's rows
    assert f((arr(1, 2, 4), arr(3, 5, 9))) == f([arr(1, 2, 4), arr(3, 5, 9)])
    assert f(np.array([[1.0, 2, 4], [3, 5, 9]])) == f([arr(1, 2, 4), arr(3, 5, 9)])


@pytest.mark.parametrize("call, message", [
    (lambda: q.f_test_var_np(arr(nan), arr(1, 2)), "f_test_var requires n >= 2 for both samples"),
    (lambda: q.f_test_var_np(arr(1, 2), arr(inf)), "f_test_var requires n >= 2 for both samples"),
    (lambda: q.f_test_var_np(arr(1, nan), arr(inf, 2)), nonfinite_message("x")),
    (lambda: q.f_test_var_np(arr(1, 2), arr(inf, 2)), nonfinite_message("y")),
    (lambda: q.f_test_var_np(arr(1, 2), arr(2, 2)), "variances must be positive"),
    (lambda: q.f_test_var_np(arr(3, 3), arr(1, 2)), "variances must be positive"),
    (lambda: q.var_ci_np(arr(nan), 2.0), "var_ci requires n >= 2"),
    (lambda: q.var_ci_np(arr(1, nan), 1.0), "confidence must be in (0, 1)"),
    (lambda: q.var_ci_np(arr(1, 2), 0.0), "confidence must be in (0, 1)"),
    (lambda: q.var_ci_np(arr(1, 2), -0.5), "confidence must be in (0, 1)"),
    (lambda: q.var_ci_np(arr(1, 2), nan), "confidence must be in (0, 1)"),
    (lambda: q.var_ci_np(arr(1, inf), 0.9), nonfinite_message("x")),
    (lambda: q.var_ci_np(arr(4, 4, 4), 0.9), "sample variance is zero"),
])
def test_two_sample_and_interval_errors(call, message):
    with pytest.raises(ValueError) as e:
        call()
    assert str(e.value) == message
