"""quarnel.inference: each test returns exactly the kernel's values as a named tuple, takes
array-likes and pandas objects, and drops NaN only when asked to."""
import inspect
import math
import typing

import numpy as np
import pandas as pd
import pytest

import quarnel as qn
import quarnel_ext as q
from quarnel import inference
from quarnel._results import SignificanceResult

nan, inf = math.nan, math.inf

# quarnel name -> the kernel function behind it
API = {
    "ttest_1samp": "t_test_1samp_np", "ttest_ind": "t_test_2samp_np", "ttest_rel": "t_test_paired_np",
    "mean_diff_ci": "mean_diff_ci_np", "cohens_d": "cohens_d_2samp_np", "hedges_g": "hedges_g_2samp_np2",
    "f_oneway": "f_test_oneway_np", "levene": "levene_test_np", "bartlett": "bartlett_test_np",
    "f_test_var": "f_test_var_np", "anova_effect_sizes": "anova_effect_sizes_np", "var_ci": "var_ci_np",
    "mannwhitneyu": "mann_whitney_u_np", "rank_biserial": "rank_biserial_np",
    "cliffs_delta": "cliffs_delta_np", "pearsonr": "pearson_corr_test_np",
    "spearmanr": "spearman_corr_test_np", "corr_ci": "corr_ci_np", "ks_1samp": "ks_1samp_np",
    "jarque_bera": "jarque_bera_np", "anderson_darling": "anderson_darling_np",
    "normality_summary": "normality_summary_np", "chisquare": "chi2_gof_np",
    "chi2_contingency": "chi2_independence_np", "proportion_ztest": "proportion_ztest_np",
    "two_proportions_ztest": "two_proportions_ztest_np", "odds_ratio": "odds_ratio_np",
    "p_adjust": "p_adjust_np",
}

# Sample-taking tests: (wrapper call, kernel call, how the samples relate). Both sides get the
# same samples positionally; the other arguments are fixed, mostly away from the defaults.
SAMPLE_TESTS = {
    "ttest_1samp": (lambda x, **k: qn.ttest_1samp(x, 0.3, "greater", **k),
                    lambda x: q.t_test_1samp_np(x, 0.3, "greater"), "one"),
    "ttest_ind": (lambda x, y, **k: qn.ttest_ind(x, y, False, "less", **k),
                  lambda x, y: q.t_test_2samp_np(x, y, False, "less"), "two"),
    "ttest_ind defaults": (lambda x, y, **k: qn.ttest_ind(x, y, **k),
                           lambda x, y: q.t_test_2samp_np(x, y, True), "two"),
    "ttest_rel": (lambda x, y, **k: qn.ttest_rel(x, y, "two_sided", **k),
                  lambda x, y: q.t_test_paired_np(x, y, "two_sided"), "paired"),
    "mean_diff_ci of x": (lambda x, **k: qn.mean_diff_ci(x, alpha=0.1, **k),
                          lambda x: q.mean_diff_ci_np(x, None, 0.1), "one"),
    "mean_diff_ci of x - y": (lambda x, y, **k: qn.mean_diff_ci(x, y, 0.1, False, **k),
                              lambda x, y: q.mean_diff_ci_np(x, y, 0.1, False), "two"),
    "cohens_d": (lambda x, y, **k: qn.cohens_d(x, y, False, **k),
                 lambda x, y: q.cohens_d_2samp_np(x, y, False), "two"),
    "hedges_g": (lambda x, y, **k: qn.hedges_g(x, y, **k),
                 lambda x, y: q.hedges_g_2samp_np2(x, y, True), "two"),
    "f_oneway": (lambda *g, **k: qn.f_oneway(*g, **k), lambda *g: q.f_test_oneway_np(g), "groups"),
    "levene": (lambda *g, **k: qn.levene(*g, **k), lambda *g: q.levene_test_np(list(g)), "groups"),
    "bartlett": (lambda *g, **k: qn.bartlett(*g, **k), lambda *g: q.bartlett_test_np(g), "groups"),
    "anova_effect_sizes": (lambda *g, **k: qn.anova_effect_sizes(*g, **k),
                           lambda *g: q.anova_effect_sizes_np(g), "groups"),
    "f_test_var": (lambda x, y, **k: qn.f_test_var(x, y, **k), lambda x, y: q.f_test_var_np(x, y), "two"),
    "var_ci": (lambda x, **k: qn.var_ci(x, 0.8, **k), lambda x: q.var_ci_np(x, 0.8), "one"),
    "mannwhitneyu": (lambda x, y, **k: qn.mannwhitneyu(x, y, "greater", **k),
                     lambda x, y: q.mann_whitney_u_np(x, y, "greater"), "two"),
    "rank_biserial": (lambda x, y, **k: qn.rank_biserial(x, y, **k),
                      lambda x, y: q.rank_biserial_np(x, y), "two"),
    "cliffs_delta": (lambda x, y, **k: qn.cliffs_delta(x, y, **k),
                     lambda x, y: q.cliffs_delta_np(x, y), "two"),
    "pearsonr": (lambda x, y, **k: qn.pearsonr(x, y, **k), lambda x, y: q.pearson_corr_test_np(x, y), "paired"),
    "spearmanr": (lambda x, y, **k: qn.spearmanr(x, y, **k), lambda x, y: q.spearman_corr_test_np(x, y), "paired"),
    "corr_ci": (lambda x, y, **k: qn.corr_ci(x, y, "Spearman", 0.9, **k),
                lambda x, y: q.corr_ci_np(x, y, "Spearman", 0.9), "paired"),
    "ks_1samp": (lambda x, **k: qn.ks_1samp(x, "expon", [-30.0, 20.0], "less", **k),
                 lambda x: q.ks_1samp_np(x, "expon", [-30.0, 20.0], "less"), "one"),
    "ks_1samp defaults": (lambda x, **k: qn.ks_1samp(x, "norm", **k),
                          lambda x: q.ks_1samp_np(x, "norm", (0.0, 1.0)), "one"),
    "jarque_bera": (lambda x, **k: qn.jarque_bera(x, **k), lambda x: q.jarque_bera_np(x), "one"),
    "anderson_darling": (lambda x, **k: qn.anderson_darling(x, **k), lambda x: q.anderson_darling_np(x), "one"),
    "normality_summary": (lambda x, **k: qn.normality_summary(x, **k), lambda x: q.normality_summary_np(x), "one"),
}
SIZES = {"one": (11,), "two": (11, 8), "paired": (11, 11), "groups": (7, 9, 6)}

RESULT_TYPES = {
    "ttest_1samp": inference.TtestResult, "ttest_ind": inference.TtestIndResult,
    "ttest_rel": inference.TtestResult, "mean_diff_ci": inference.MeanDiffInterval,
    "cohens_d": float, "hedges_g": float, "f_oneway": inference.OnewayResult,
    "levene": inference.OnewayResult, "bartlett": inference.ChiSquareResult,
    "anova_effect_sizes": inference.AnovaEffectSizes, "f_test_var": inference.VarianceRatioResult,
    "var_ci": inference.VarianceInterval, "mannwhitneyu": SignificanceResult,
    "rank_biserial": inference.RankBiserialResult, "cliffs_delta": inference.CliffsDeltaResult,
    "pearsonr": inference.CorrelationTestResult, "spearmanr": inference.CorrelationTestResult,
    "corr_ci": inference.CorrelationInterval, "ks_1samp": SignificanceResult,
    "jarque_bera": inference.JarqueBeraResult, "anderson_darling": inference.AndersonDarlingResult,
    "normality_summary": inference.NormalitySummary,
}


def samples(rng, relation, integers=False):
    draw = (lambda n: rng.integers(0, 40, n).astype(np.float64)) if integers else (lambda n: rng.normal(size=n))
    out = [draw(n) for n in SIZES[relation]]
    if relation == "paired":
        out[1] = out[1] + 0.5 * out[0]  # correlated, so the correlation tests say something
    return out


def assert_same(result, raw):
    """`result` holds exactly the kernel's values, of the same Python types, bit for bit."""
    if isinstance(raw, dict):
        assert isinstance(result, tuple) and result._fields == tuple(raw)
        got, want = list(result), list(raw.values())
    elif isinstance(raw, tuple):
        assert isinstance(result, tuple)
        got, want = list(result), list(raw)
    else:
        got, want = [result], [raw]
    assert repr(got) == repr(want)  # repr tells -0.0, NaN, ints and bools apart


def run(name, data, **kw):
    wrap, raw, _ = SAMPLE_TESTS[name]
    return wrap(*data, **kw), raw(*[np.ascontiguousarray(s, dtype=np.float64) for s in data])


def test_every_inference_kernel_has_one_wrapper():
    family = {"t_test_", "chi2_", "mean_diff_ci", "cohens_d", "hedges_g", "mann_whitney", "ks_1samp",
              "f_test_", "levene", "jarque", "anderson", "pearson_corr", "spearman_corr", "bartlett_test",
              "p_adjust", "proportion", "two_proportions", "corr_ci", "var_ci", "odds_ratio",
              "rank_biserial", "cliffs", "anova_effect", "normality_summary"}
    kernels = {n for n in q.__all__ if any(n.startswith(p) for p in family)}
    assert kernels == set(API.values()) and len(kernels) == 28
    assert set(API) <= set(inference.__all__)
    assert all(getattr(qn, n) is getattr(inference, n) for n in inference.__all__)


@pytest.mark.parametrize("name", sorted(API))
def test_defaults_mirror_the_kernel(name):
    # Where a wrapper parameter shares the kernel's name and the kernel has a default, the
    # defaults agree; the wrapper may add defaults the kernel lacks (equal_var, pooled, params).
    wrapper = inspect.signature(getattr(qn, name)).parameters
    for pname, kp in inspect.signature(getattr(q, API[name])).parameters.items():
        if pname == "groups":
            continue
        assert pname in wrapper
        if kp.default is not inspect.Parameter.empty:
            assert wrapper[pname].default == kp.default


@pytest.mark.parametrize("name", sorted(SAMPLE_TESTS))
def test_float64_samples_give_the_kernel_result(name, rng):
    result, raw = run(name, samples(rng, SAMPLE_TESTS[name][2]))
    assert_same(result, raw)
    want = RESULT_TYPES[name.split()[0]]
    assert type(result) is want
    if want is not float:  # the field hints tell the truth
        for field, hint in typing.get_type_hints(want).items():
            assert type(getattr(result, field)) is hint


ARRAY_LIKES = {
    "list": lambda a: a.tolist(),
    "int64": lambda a: a.astype(np.int64),
    "float32": lambda a: a.astype(np.float32),
    "strided": lambda a: np.repeat(a, 3)[::3],
    "negative stride": lambda a: a[::-1].copy()[::-1],
    "Series": lambda a: pd.Series(a, index=np.arange(len(a))[::-1] * 10),
}


@pytest.mark.parametrize("kind", sorted(ARRAY_LIKES))
@pytest.mark.parametrize("name", sorted(SAMPLE_TESTS))
def test_array_likes_give_their_float64_conversion(name, kind, rng):
    data = [ARRAY_LIKES[kind](s) for s in samples(rng, SAMPLE_TESTS[name][2], integers=True)]
    assert_same(*run(name, data))


def with_nan(data, relation):
    """NaN in each sample at different places, and the samples the test should then see."""
    holes = [[1, 6], [0, 4], [3]]
    spoiled = []
    for s, h in zip(data, holes):
        s = s.copy()
        s[h] = nan
        spoiled.append(s)
    if relation == "paired":
        keep = ~(np.isnan(spoiled[0]) | np.isnan(spoiled[1]))
        return spoiled, [s[keep] for s in spoiled]
    return spoiled, [s[~np.isnan(s)] for s in spoiled]


@pytest.mark.parametrize("name", sorted(SAMPLE_TESTS))
def test_nan_policy(name, rng):
    wrap, raw, relation = SAMPLE_TESTS[name]
    spoiled, cleaned = with_nan(samples(rng, relation), relation)
    assert_same(wrap(*spoiled, nan_policy="omit"), raw(*cleaned))
    # Series (NaN from pandas' missing values too) and plain lists go the same way
    assert_same(wrap(*[pd.Series(s, dtype="Float64") for s in spoiled], nan_policy="omit"), raw(*cleaned))
    assert_same(wrap(*[s.tolist() for s in spoiled], nan_policy="omit"), raw(*cleaned))
    for policy in ({}, {"nan_policy": "raise"}):
        with pytest.raises(ValueError, match="contains NaN or Inf"):
            wrap(*spoiled, **policy)
    # 'omit' leaves infinities to the kernel, which refuses them
    spoiled[0][2] = inf
    with pytest.raises(ValueError, match="contains NaN or Inf"):
        wrap(*spoiled, nan_policy="omit")
    with pytest.raises(ValueError, match="nan_policy must be 'raise' or 'omit'"):
        wrap(*cleaned, nan_policy="propagate")


def test_omit_on_paired_samples_of_different_lengths_leaves_the_length_error_to_the_kernel():
    with pytest.raises(ValueError, match="x and y must have the same length"):
        qn.ttest_rel([1.0, 2.0, nan], [1.0, 2.5], nan_policy="omit")
    with pytest.raises(ValueError, match="x and y must have same length"):
        qn.pearsonr([1.0, 2.0, 3.0], [1.0, 2.5, nan, 4.0], nan_policy="omit")


def test_omit_can_leave_too_few_values():
    with pytest.raises(ValueError, match="t_test_1samp requires n >= 2"):
        qn.ttest_1samp([1.0, nan, nan], 0.0, nan_policy="omit")


@pytest.mark.parametrize("bad", [np.array([1 + 1j, 2.0, 3.0]), ["a", "b", "c"],
                                 np.array([1.0, None, 2.0], dtype=object), pd.Series(["a", "b", "c"])])
@pytest.mark.parametrize("name", sorted(SAMPLE_TESTS))
def test_non_real_samples_are_refused(name, bad, rng):
    data = samples(rng, SAMPLE_TESTS[name][2])
    wrap = SAMPLE_TESTS[name][0]
    with pytest.raises(TypeError, match="real numbers"):
        wrap(bad, *data[1:])
    with pytest.raises(TypeError, match="real numbers"):
        wrap(*data[:-1], bad) if len(data) > 1 else wrap(bad, nan_policy="omit")


def test_group_conversion_errors_name_the_group(rng):
    with pytest.raises(TypeError, match=r"samples\[1\]"):
        qn.f_oneway(rng.normal(size=4), ["a", "b"])
    with pytest.raises(ValueError, match=r"samples\[0\] must be one-dimensional"):
        qn.levene(np.ones((2, 2)), [1.0, 2.0])


@pytest.mark.parametrize("call, message", [
    (lambda: qn.f_oneway([1.0, 2.0, 3.0]), "f_test_oneway requires at least 2 groups"),
    (lambda: qn.levene(), "levene_test requires at least 2 groups"),
    (lambda: qn.bartlett([1.0, 2.0], [1.0, 1.0]), "all group variances must be positive"),
    (lambda: qn.ttest_1samp([1.0, 2.0], 0.0, "Less"), "alternative must be one of"),  # type: ignore[arg-type]
    (lambda: qn.mean_diff_ci([1.0, 2.0, 4.0], alpha=1.5), r"alpha must be in \[0, 1\]"),
    (lambda: qn.ks_1samp([0.5], "norm", [0.0]), r"cdf='norm' expects params=\[loc, scale\]"),
    (lambda: qn.corr_ci([1.0, 2, 3, 4], [2.0, 1, 4, 3], "kendall"), "method must be 'pearson' or 'spearman'"),
])
def test_kernel_errors_pass_through(call, message):
    with pytest.raises(ValueError, match=message):
        call()


def test_results_are_frozen_named_tuples(rng):
    x, y = rng.normal(size=5), rng.normal(size=6)
    r = qn.ttest_ind(x, y)
    statistic, pvalue, df, *_ = r
    assert (statistic, pvalue, df) == (r.statistic, r.pvalue, r.df) == r[:3]
    assert r._asdict() == q.t_test_2samp_np(x, y, True)
    with pytest.raises(AttributeError):
        r.pvalue = 0.5  # type: ignore[misc]


# ---- counts, tables, proportions, p-values

COUNTS = np.array([18.0, 22.0, 30.0, 30.0])
EXPECTED = np.array([25.0, 25.0, 25.0, 25.0])


@pytest.mark.parametrize("convert", [lambda a: a, lambda a: a.tolist(), lambda a: a.astype(np.int64),
                                     lambda a: np.repeat(a, 2)[::2], lambda a: pd.Series(a, index=list("abcd"))])
def test_chisquare_equals_kernel(convert):
    assert_same(qn.chisquare(convert(COUNTS)), q.chi2_gof_np(COUNTS))
    assert_same(qn.chisquare(convert(COUNTS), convert(EXPECTED)), q.chi2_gof_np(COUNTS, EXPECTED))
    off = EXPECTED + [1.0, 0.0, 0.0, 0.0]  # totals 101 and 100
    assert_same(qn.chisquare(convert(COUNTS), convert(off), sum_check=False),
                q.chi2_gof_np(COUNTS, off, sum_check=False))
    with pytest.raises(ValueError, match="the sum of the observed frequencies must agree"):
        qn.chisquare(convert(COUNTS), convert(off))
    assert type(qn.chisquare(COUNTS)) is inference.ChiSquareResult


TABLE = np.array([[12.0, 5.0, 9.0], [7.0, 14.0, 3.0]])
TABLE_FORMS = {
    "array": lambda t: t,
    "list": lambda t: t.tolist(),
    "int64": lambda t: t.astype(np.int64),
    "float32": lambda t: t.astype(np.float32),
    "Fortran order": lambda t: np.asfortranarray(t),
    "transposed twice": lambda t: t.T.copy().T,
    "DataFrame": lambda t: pd.DataFrame(t, index=["a", "b"], columns=[f"c{j}" for j in range(t.shape[1])]),
}


@pytest.mark.parametrize("form", sorted(TABLE_FORMS))
def test_tables_in_any_layout(form):
    convert = TABLE_FORMS[form]
    assert_same(qn.chi2_contingency(convert(TABLE)), q.chi2_independence_np(TABLE))
    t2 = np.ascontiguousarray(TABLE[:, :2])
    assert_same(qn.odds_ratio(convert(t2), 0.9), q.odds_ratio_np(t2, 0.9))
    assert_same(qn.odds_ratio(convert(t2)), q.odds_ratio_np(t2))
    assert type(qn.odds_ratio(convert(t2))) is inference.OddsRatioResult


@pytest.mark.parametrize("table, error, message", [
    ([1.0, 2.0, 3.0, 4.0], ValueError, "two-dimensional"),
    ([[1.0, 2.0, 3.0]], ValueError, "contingency table must be at least 2x2"),
    ([["a", "b"], ["c", "d"]], TypeError, "real numbers"),
    (np.array([[1j, 1], [1, 1]]), TypeError, "real numbers"),
    (pd.DataFrame({"n": [1, 2], "s": ["a", "b"]}), TypeError, "column 's'"),
])
def test_bad_tables(table, error, message):
    with pytest.raises(error, match=message):
        qn.chi2_contingency(table)


def test_odds_ratio_table_must_be_2x2():
    with pytest.raises(ValueError, match="table must be a 2x2 array"):
        qn.odds_ratio(TABLE)


@pytest.mark.parametrize("method", ["bh", "BH", "fdr_bh", "holm", "bonferroni"])
def test_p_adjust_equals_kernel(method, rng):
    p = rng.random(25)
    p[[3, 9]] = p[4]  # ties
    got = qn.p_adjust(p, method)
    assert got.tobytes() == q.p_adjust_np(p, method).tobytes()
    assert qn.p_adjust(p.tolist(), method=method).tobytes() == got.tobytes()
    s = pd.Series(p, index=[f"h{i}" for i in range(25)])
    out = qn.p_adjust(s, method)
    assert isinstance(out, pd.Series) and out.index.equals(s.index)
    assert out.to_numpy().tobytes() == got.tobytes()


def test_p_adjust_default_and_edges():
    p = np.array([0.01, 0.04, 0.03])
    assert qn.p_adjust(p).tobytes() == q.p_adjust_np(p).tobytes()
    assert qn.p_adjust([], method="nonsense").shape == (0,)
    with pytest.raises(ValueError, match="pvalues contains NaN or Inf"):
        qn.p_adjust([0.1, nan])
    with pytest.raises(TypeError, match="real numbers"):
        qn.p_adjust(["0.1"])


@pytest.mark.parametrize("args", [(62, 100), (62, 100, 0.7), (62.0, 100.0, 0.7, "less"), (0, 10, 0.2, "greater")])
def test_proportion_ztest_equals_kernel(args):
    r = qn.proportion_ztest(*args)
    assert type(r) is inference.ProportionZtestResult
    assert_same(r, q.proportion_ztest_np(*args))


@pytest.mark.parametrize("args", [(45, 100, 30, 100), (45, 100, 30, 80, "greater"), (0, 10, 0, 10, "less")])
def test_two_proportions_ztest_equals_kernel(args):
    r = qn.two_proportions_ztest(*args)
    assert type(r) is inference.TwoProportionsZtestResult
    assert_same(r, q.two_proportions_ztest_np(*args))


def test_proportion_errors_pass_through():
    with pytest.raises(ValueError, match=r"count must be in \[0, nobs\]"):
        qn.proportion_ztest(101, 100)
    with pytest.raises(ValueError, match="nobs must be positive finite numbers"):
        qn.two_proportions_ztest(1, 0, 1, 10)
