"""Hypothesis tests, effect sizes, confidence intervals and p-value adjustment.

t-tests and mean effect sizes, variance tests and one-way ANOVA, rank and correlation
tests, goodness-of-fit and normality tests, contingency and proportion tests, the odds
ratio, and Bonferroni, Holm and Benjamini-Hochberg adjustment. Names follow SciPy where
SciPy has the same test. Results are small named tuples: attribute access by field name,
and they unpack and index as tuples.

Samples may be any array-like of real numbers or pandas Series. The tests never propagate
NaN: a sample holding NaN or an infinity raises ValueError. With ``nan_policy="omit"`` the
NaN of each sample are dropped before the test (for paired data, every pair with a NaN on
either side), as SciPy does; infinities are still refused.
"""
from __future__ import annotations

from typing import (
    TYPE_CHECKING, Any, Iterable, List, Literal, NamedTuple, Optional, Sequence, Tuple, Type,
    TypeVar,
)

import numpy as np
from numpy.typing import ArrayLike

import quarnel_ext as _ext

from . import _core
from ._core import FloatArray
from ._results import SignificanceResult

__all__ = [
    # tests and effect sizes
    "ttest_1samp", "ttest_ind", "ttest_rel", "mean_diff_ci", "cohens_d", "hedges_g",
    "f_oneway", "levene", "bartlett", "f_test_var", "anova_effect_sizes", "var_ci",
    "mannwhitneyu", "rank_biserial", "cliffs_delta", "pearsonr", "spearmanr", "corr_ci",
    "ks_1samp", "jarque_bera", "anderson_darling", "normality_summary",
    "chisquare", "chi2_contingency", "proportion_ztest", "two_proportions_ztest",
    "odds_ratio", "p_adjust",
    # result types
    "TtestResult", "TtestIndResult", "MeanDiffInterval", "OnewayResult", "ChiSquareResult",
    "VarianceRatioResult", "AnovaEffectSizes", "VarianceInterval", "RankBiserialResult",
    "CliffsDeltaResult", "CorrelationTestResult", "CorrelationInterval", "JarqueBeraResult",
    "AndersonDarlingResult", "NormalitySummary", "ProportionZtestResult",
    "TwoProportionsZtestResult", "OddsRatioResult",
]

Alternative = Literal["two-sided", "less", "greater"]
SampleNanPolicy = Literal["raise", "omit"]

_F64 = np.dtype(np.float64)

_T = TypeVar("_T")

if TYPE_CHECKING:
    def _new(cls: Type[_T], values: Iterable[Any]) -> _T: ...
else:
    # The kernels' dicts come with a fixed key order, so their values fill the result's
    # fields in order; tuple.__new__ skips the per-field argument binding of the
    # NamedTuple constructor, which is most of the cost of building a result.
    _new = tuple.__new__


# ---------------------------------------------------------------------------------------
# Result types (fields are the kernels' dict keys, in the kernels' order)

class TtestResult(NamedTuple):
    """One-sample or paired t-test: statistic, p-value, degrees of freedom and the mean
    (of the sample, or of the differences)."""
    statistic: float
    pvalue: float
    df: float
    mean: float


class TtestIndResult(NamedTuple):
    """Two-sample t-test: statistic, p-value, degrees of freedom, both sample means and
    whether the pooled (equal-variance) form was used."""
    statistic: float
    pvalue: float
    df: float
    mean_x: float
    mean_y: float
    equal_var: bool


class MeanDiffInterval(NamedTuple):
    """Lower and upper bound of a t interval for a mean or a difference of means."""
    low: float
    high: float


class OnewayResult(NamedTuple):
    """F-type test over groups: statistic, p-value and the between- and within-group
    degrees of freedom."""
    statistic: float
    pvalue: float
    df_between: float
    df_within: float


class ChiSquareResult(NamedTuple):
    """Chi-square statistic, p-value and degrees of freedom."""
    statistic: float
    pvalue: float
    df: float


class VarianceRatioResult(NamedTuple):
    """F test of two variances: the ratio (larger over smaller), the two-sided p-value and
    the numerator and denominator degrees of freedom."""
    statistic: float
    pvalue: float
    df1: float
    df2: float


class AnovaEffectSizes(NamedTuple):
    """Eta-squared, omega-squared and the one-way ANOVA sums of squares."""
    eta_squared: float
    omega_squared: float
    ss_between: float
    ss_within: float
    ss_total: float


class VarianceInterval(NamedTuple):
    """Sample variance with its chi-square interval, and the same for the standard
    deviation."""
    variance: float
    ci_lower: float
    ci_upper: float
    df: float
    std: float
    std_ci_lower: float
    std_ci_upper: float


class RankBiserialResult(NamedTuple):
    """Rank-biserial correlation and the Mann-Whitney U of the first sample."""
    rank_biserial: float
    u_statistic: float


class CliffsDeltaResult(NamedTuple):
    """Cliff's delta, the two dominance counts and the magnitude label."""
    delta: float
    dominance_greater: int
    dominance_less: int
    magnitude: str


class CorrelationTestResult(NamedTuple):
    """Correlation coefficient, its t statistic, the two-sided p-value and n - 2."""
    correlation: float
    statistic: float
    pvalue: float
    df: float


class CorrelationInterval(NamedTuple):
    """Correlation coefficient, its Fisher-z interval, the z value and its standard
    error."""
    correlation: float
    ci_lower: float
    ci_upper: float
    z: float
    se: float


class JarqueBeraResult(NamedTuple):
    """Jarque-Bera statistic and p-value with the sample skewness and (Pearson)
    kurtosis."""
    statistic: float
    pvalue: float
    skewness: float
    kurtosis: float


class AndersonDarlingResult(NamedTuple):
    """Small-sample adjusted Anderson-Darling statistic for normality."""
    statistic: float


class NormalitySummary(NamedTuple):
    """Moments, Jarque-Bera and Anderson-Darling results of one sample."""
    skewness: float
    kurtosis: float
    excess_kurtosis: float
    jb_statistic: float
    jb_pvalue: float
    ad_statistic: float
    n: int


class ProportionZtestResult(NamedTuple):
    """One-sample proportion z-test: statistic, p-value and the sample proportion."""
    statistic: float
    pvalue: float
    proportion: float


class TwoProportionsZtestResult(NamedTuple):
    """Two-sample proportion z-test: statistic, p-value, both proportions and their
    difference."""
    statistic: float
    pvalue: float
    proportion1: float
    proportion2: float
    diff: float


class OddsRatioResult(NamedTuple):
    """Odds ratio of a 2x2 table, its logarithm, its Wald interval and the standard error
    of the log odds ratio."""
    odds_ratio: float
    log_odds_ratio: float
    ci_lower: float
    ci_upper: float
    se: float


# ---------------------------------------------------------------------------------------
# Input handling

def _bad_policy(nan_policy: str) -> ValueError:
    return ValueError(f"nan_policy must be 'raise' or 'omit', not {nan_policy!r}")


def _sample(x: ArrayLike, name: str, nan_policy: str) -> FloatArray:
    """One sample as the kernel takes it; with 'omit', without its NaN."""
    if type(x) is np.ndarray and x.dtype is _F64 and x.ndim == 1 and x.flags.c_contiguous:
        arr = x
    else:
        arr = _core.as_vector(x, name)[0]
    if nan_policy == "raise":
        return arr
    if nan_policy == "omit":
        return arr[~np.isnan(arr)]
    raise _bad_policy(nan_policy)


def _pair(x: ArrayLike, y: ArrayLike, nan_policy: str) -> Tuple[FloatArray, FloatArray]:
    """Two paired samples; with 'omit', without the pairs that hold a NaN on either side."""
    a = _sample(x, "x", "raise")
    b = _sample(y, "y", "raise")
    if nan_policy == "raise":
        return a, b
    if nan_policy != "omit":
        raise _bad_policy(nan_policy)
    if a.shape != b.shape:
        return a, b  # the kernel reports the length mismatch
    keep = ~(np.isnan(a) | np.isnan(b))
    return a[keep], b[keep]


def _groups(samples: Sequence[ArrayLike], nan_policy: str) -> Sequence[FloatArray]:
    """The groups as the kernel takes them; with 'omit', each without its NaN."""
    out: List[FloatArray] = []
    for s in samples:
        if type(s) is np.ndarray and s.dtype is _F64 and s.ndim == 1 and s.flags.c_contiguous:
            out.append(s)
        else:  # the argument's name is only formatted when a conversion may need it
            out.append(_core.as_vector(s, f"samples[{len(out)}]")[0])
    if nan_policy == "raise":
        return out
    if nan_policy == "omit":
        return [a[~np.isnan(a)] for a in out]
    raise _bad_policy(nan_policy)


# ---------------------------------------------------------------------------------------
# t-tests and mean effect sizes

def ttest_1samp(x: ArrayLike, popmean: float, alternative: Alternative = "two-sided", *,
                nan_policy: SampleNanPolicy = "raise") -> TtestResult:
    """One-sample Student t-test of the mean of `x` against `popmean`.

    Parameters
    ----------
    x : array_like
        Sample of at least 2 finite values (list, array of any real dtype, pandas Series).
    popmean : float
        Mean under the null hypothesis. It is not checked: NaN or an infinity flows into
        the statistic.
    alternative : {"two-sided", "less", "greater"}, default "two-sided"
        Alternative hypothesis on the mean of `x` ("two_sided" is accepted too).
    nan_policy : {"raise", "omit"}, default "raise"
        "omit" drops the NaN of `x` before the test.

    Returns
    -------
    TtestResult
        ``(statistic, pvalue, df, mean)``: t, its p-value, n - 1 (a float) and the sample
        mean.

    Raises
    ------
    ValueError
        If `x` holds NaN (with nan_policy="raise") or an infinity ("x contains NaN or
        Inf; ..."), has fewer than 2 values ("t_test_1samp requires n >= 2"), its
        variance overflows ("variance is not finite: ..."), or `alternative` or
        `nan_policy` is not one of the accepted strings.
    TypeError
        If `x` holds complex, object or string values.

    Notes
    -----
    The mean is a plain left-to-right sum divided by n; the squared deviations are summed
    with Kahan compensation and divided by n - 1. With zero variance t is 0 when the mean
    equals `popmean` exactly and +-inf otherwise; an infinite t gives the limiting
    p-value (0 two-sided; for "greater" 0 at +inf and 1 at -inf; "less" the reverse), a
    NaN t a NaN p-value. The upper tail is computed as 1 - cdf, so very small p-values
    are accurate in absolute, not relative, terms.

    Examples
    --------
    >>> import quarnel as qn
    >>> r = qn.ttest_1samp([5.1, 4.9, 5.6, 5.8, 6.0, 5.3, 5.7, 6.2], 5.0)
    >>> round(r.statistic, 4), round(r.pvalue, 4), r.df
    (3.6431, 0.0083, 7.0)
    """
    a = _sample(x, "x", nan_policy)
    return _new(TtestResult, _ext.t_test_1samp_np(a, popmean, alternative).values())


def ttest_ind(x: ArrayLike, y: ArrayLike, equal_var: bool = True,
              alternative: Alternative = "two-sided", *,
              nan_policy: SampleNanPolicy = "raise") -> TtestIndResult:
    """Two-sample t-test of the difference of two independent means.

    Parameters
    ----------
    x, y : array_like
        Samples of at least 2 finite values each.
    equal_var : bool, default True
        True for Student's pooled-variance test, False for Welch's test.
    alternative : {"two-sided", "less", "greater"}, default "two-sided"
        Alternative hypothesis on mean(x) - mean(y) ("two_sided" is accepted too).
    nan_policy : {"raise", "omit"}, default "raise"
        "omit" drops the NaN of each sample before the test.

    Returns
    -------
    TtestIndResult
        ``(statistic, pvalue, df, mean_x, mean_y, equal_var)``.

    Raises
    ------
    ValueError
        If a sample holds NaN (with nan_policy="raise") or an infinity, `x` before `y`
        ("x contains NaN or Inf; ..."), either has fewer than 2 values ("t_test_2samp
        requires n >= 2 for both samples"), a variance overflows ("variance is not
        finite: ..."), or `alternative` or `nan_policy` is not an accepted string.
    TypeError
        If a sample holds complex, object or string values.

    Notes
    -----
    Means, Kahan-compensated sums of squares and n - 1 divisors as in `ttest_1samp`. The
    Welch degrees of freedom (Welch-Satterthwaite) are kept within [1, nx + ny - 2]. With
    a zero standard error t is 0 when the means differ by less than 1e-15 and +-inf
    otherwise, and the p-value is the Student-t limit for that t.

    Examples
    --------
    >>> import quarnel as qn
    >>> x = [5.1, 4.9, 5.6, 5.8, 6.0, 5.3, 5.7, 6.2]
    >>> y = [4.8, 5.0, 4.6, 5.2, 4.9, 5.1, 4.7, 5.3]
    >>> r = qn.ttest_ind(x, y, equal_var=False)
    >>> round(r.statistic, 4), round(r.pvalue, 4), round(r.df, 2)
    (3.4716, 0.0053, 10.86)
    """
    a = _sample(x, "x", nan_policy)
    b = _sample(y, "y", nan_policy)
    return _new(TtestIndResult, _ext.t_test_2samp_np(a, b, equal_var, alternative).values())


def ttest_rel(x: ArrayLike, y: ArrayLike, alternative: Alternative = "two-sided", *,
              nan_policy: SampleNanPolicy = "raise") -> TtestResult:
    """Paired t-test: a one-sample t-test of the differences x - y against 0.

    Parameters
    ----------
    x, y : array_like
        Paired samples of the same length, at least 2.
    alternative : {"two-sided", "less", "greater"}, default "two-sided"
        Alternative hypothesis on the mean difference ("two_sided" is accepted too).
    nan_policy : {"raise", "omit"}, default "raise"
        "omit" drops every pair with a NaN on either side before the test.

    Returns
    -------
    TtestResult
        ``(statistic, pvalue, df, mean)`` with `mean` the mean of the differences.

    Raises
    ------
    ValueError
        If the lengths differ ("x and y must have the same length"), fewer than 2 pairs
        remain ("t_test_paired requires n >= 2"), a sample holds NaN (with
        nan_policy="raise") or an infinity ("x contains NaN or Inf; ..."), or
        `alternative` or `nan_policy` is not an accepted string.
    TypeError
        If a sample holds complex, object or string values.

    Notes
    -----
    The differences are formed element by element and treated as in `ttest_1samp`
    (zero variance: t = 0 for a zero mean difference, else +-inf with the limiting
    p-value).

    Examples
    --------
    >>> import quarnel as qn
    >>> before = [72.0, 75.0, 70.0, 80.0, 68.0, 74.0]
    >>> after = [70.0, 74.0, 69.0, 76.0, 67.0, 71.0]
    >>> r = qn.ttest_rel(before, after)
    >>> round(r.statistic, 4), round(r.pvalue, 4), r.mean
    (3.873, 0.0117, 2.0)
    """
    a, b = _pair(x, y, nan_policy)
    return _new(TtestResult, _ext.t_test_paired_np(a, b, alternative).values())


def mean_diff_ci(x: ArrayLike, y: Optional[ArrayLike] = None, alpha: float = 0.05,
                 equal_var: bool = True, *,
                 nan_policy: SampleNanPolicy = "raise") -> MeanDiffInterval:
    """Two-sided Student-t confidence interval for mean(x), or for mean(x) - mean(y).

    Parameters
    ----------
    x : array_like
        Sample of at least 2 finite values.
    y : array_like, optional
        Second independent sample (at least 2 values); without it the interval is for
        mean(x).
    alpha : float, default 0.05
        One minus the confidence level; must lie in [0, 1].
    equal_var : bool, default True
        With `y`: pooled standard error and nx + ny - 2 degrees of freedom if True, Welch
        standard error and degrees of freedom if False. Ignored without `y`.
    nan_policy : {"raise", "omit"}, default "raise"
        "omit" drops the NaN of each sample first.

    Returns
    -------
    MeanDiffInterval
        ``(low, high)``, the centre minus and plus the t quantile at 1 - alpha/2 times
        the standard error.

    Raises
    ------
    ValueError
        If a sample holds NaN (with nan_policy="raise") or an infinity, has fewer than 2
        values ("x must have n>=2", "y must have n>=2"), `alpha` is outside [0, 1] or NaN
        ("alpha must be in [0, 1]"), or `nan_policy` is not an accepted string.
    TypeError
        If a sample holds complex, object or string values.

    Notes
    -----
    Variances use n - 1 and Kahan-compensated sums of squares; alpha = 0 gives an
    infinite half-width when the standard error is positive.

    Examples
    --------
    >>> import quarnel as qn
    >>> lo, hi = qn.mean_diff_ci([5.1, 4.9, 5.6, 5.8, 6.0, 5.3, 5.7, 6.2])
    >>> round(lo, 4), round(hi, 4)
    (5.2018, 5.9482)
    """
    a = _sample(x, "x", nan_policy)
    if y is None:
        return _new(MeanDiffInterval, _ext.mean_diff_ci_np(a, None, alpha, equal_var))
    b = _sample(y, "y", nan_policy)
    return _new(MeanDiffInterval, _ext.mean_diff_ci_np(a, b, alpha, equal_var))


def cohens_d(x: ArrayLike, y: ArrayLike, pooled: bool = True, *,
             nan_policy: SampleNanPolicy = "raise") -> float:
    """Cohen's d: the difference of two means in units of a standard deviation.

    Parameters
    ----------
    x, y : array_like
        Samples of at least 2 finite values each.
    pooled : bool, default True
        True: the pooled variance ((nx - 1) vx + (ny - 1) vy) / (nx + ny - 2). False: the
        plain average (vx + vy) / 2.
    nan_policy : {"raise", "omit"}, default "raise"
        "omit" drops the NaN of each sample first.

    Returns
    -------
    float
        (mean(x) - mean(y)) / sqrt(s2).

    Raises
    ------
    ValueError
        If a sample holds NaN (with nan_policy="raise") or an infinity, either has fewer
        than 2 values ("cohens_d requires n>=2 for both samples"), or `nan_policy` is not
        an accepted string.
    TypeError
        If a sample holds complex, object or string values.

    Notes
    -----
    Variances divide by n - 1. With zero spread the result is 0.0 for equal means and
    +-inf with the sign of the difference otherwise.

    Examples
    --------
    >>> import quarnel as qn
    >>> round(qn.cohens_d([5.1, 4.9, 5.6, 5.8, 6.0, 5.3], [4.8, 5.0, 4.6, 5.2, 4.9, 5.1]), 4)
    1.5381
    """
    d: float = _ext.cohens_d_2samp_np(_sample(x, "x", nan_policy), _sample(y, "y", nan_policy),
                                      pooled)
    return d


def hedges_g(x: ArrayLike, y: ArrayLike, pooled: bool = True, *,
             nan_policy: SampleNanPolicy = "raise") -> float:
    """Hedges' g: Cohen's d with the small-sample bias correction.

    Parameters
    ----------
    x, y : array_like
        Samples of at least 2 finite values each.
    pooled : bool, default True
        Variance used by the underlying Cohen's d (see `cohens_d`).
    nan_policy : {"raise", "omit"}, default "raise"
        "omit" drops the NaN of each sample first.

    Returns
    -------
    float
        J * d with J = 1 - 3 / (4 (nx + ny - 2) - 1).

    Raises
    ------
    ValueError
        If a sample holds NaN (with nan_policy="raise") or an infinity, either has fewer
        than 2 values ("hedges_g requires n>=2 for both samples"), or `nan_policy` is not
        an accepted string.
    TypeError
        If a sample holds complex, object or string values.

    Examples
    --------
    >>> import quarnel as qn
    >>> round(qn.hedges_g([5.1, 4.9, 5.6, 5.8, 6.0, 5.3], [4.8, 5.0, 4.6, 5.2, 4.9, 5.1]), 4)
    1.4198
    """
    g: float = _ext.hedges_g_2samp_np2(_sample(x, "x", nan_policy), _sample(y, "y", nan_policy),
                                       pooled)
    return g


# ---------------------------------------------------------------------------------------
# Variance tests and ANOVA

def f_oneway(*samples: ArrayLike, nan_policy: SampleNanPolicy = "raise") -> OnewayResult:
    """One-way analysis of variance: do the groups share one mean?

    Parameters
    ----------
    *samples : array_like
        Two or more groups, each of at least 2 finite values.
    nan_policy : {"raise", "omit"}, default "raise"
        "omit" drops the NaN of each group first.

    Returns
    -------
    OnewayResult
        ``(statistic, pvalue, df_between, df_within)``: F, its upper-tail p-value, k - 1
        and N - k.

    Raises
    ------
    ValueError
        If fewer than 2 groups are given ("f_test_oneway requires at least 2 groups"), a
        group has fewer than 2 values ("each group must have at least 2 observations") or
        holds NaN (with nan_policy="raise") or an infinity ("group contains NaN or Inf;
        ..."), or `nan_policy` is not an accepted string.
    TypeError
        If a group holds complex, object or string values.

    Notes
    -----
    Group means are plain sums over n; within-group sums of squares are Kahan-compensated.
    With no within-group spread F is 0 when the group means agree and +inf (p = 0)
    otherwise.

    Examples
    --------
    >>> import quarnel as qn
    >>> r = qn.f_oneway([4.2, 4.8, 5.1, 4.6], [5.9, 6.1, 5.4, 6.3], [5.0, 5.2, 4.9, 5.6])
    >>> round(r.statistic, 3), round(r.pvalue, 5), r.df_between, r.df_within
    (12.258, 0.00269, 2.0, 9.0)
    """
    return _new(OnewayResult, _ext.f_test_oneway_np(_groups(samples, nan_policy)).values())


def levene(*samples: ArrayLike, nan_policy: SampleNanPolicy = "raise") -> OnewayResult:
    """Levene's test for equal variances, centred on the group medians.

    Parameters
    ----------
    *samples : array_like
        Two or more non-empty groups of finite values, more values in all than groups.
    nan_policy : {"raise", "omit"}, default "raise"
        "omit" drops the NaN of each group first.

    Returns
    -------
    OnewayResult
        ``(statistic, pvalue, df_between, df_within)``: W, its upper-tail F p-value,
        k - 1 and N - k.

    Raises
    ------
    ValueError
        If fewer than 2 groups are given ("levene_test requires at least 2 groups"), a
        group is empty ("each group must be non-empty") or holds NaN (with
        nan_policy="raise") or an infinity ("group contains NaN or Inf; ..."), every group
        has one value ("insufficient degrees of freedom"), or `nan_policy` is not an
        accepted string.
    TypeError
        If a group holds complex, object or string values.

    Notes
    -----
    A one-way ANOVA on the absolute deviations from each group's median (the median
    centring that SciPy uses by default). With no spread in the deviations W is 0
    (p = 1) when their group means agree and +inf (p = 0) otherwise.

    Examples
    --------
    >>> import quarnel as qn
    >>> r = qn.levene([4.2, 4.8, 5.1, 4.6], [5.9, 6.1, 5.4, 6.3], [5.0, 5.2, 4.9, 5.6])
    >>> round(r.statistic, 4), round(r.pvalue, 4)
    (0.0745, 0.9287)
    """
    return _new(OnewayResult, _ext.levene_test_np(_groups(samples, nan_policy)).values())


def bartlett(*samples: ArrayLike, nan_policy: SampleNanPolicy = "raise") -> ChiSquareResult:
    """Bartlett's test for equal variances across groups (assumes normal data).

    Parameters
    ----------
    *samples : array_like
        Two or more groups, each of at least 2 finite values with a positive variance.
    nan_policy : {"raise", "omit"}, default "raise"
        "omit" drops the NaN of each group first.

    Returns
    -------
    ChiSquareResult
        ``(statistic, pvalue, df)``: T, its chi-square upper-tail p-value and k - 1.

    Raises
    ------
    ValueError
        If fewer than 2 groups are given ("bartlett_test requires at least 2 groups"), a
        group has fewer than 2 values ("each group must have at least 2 observations"),
        holds NaN (with nan_policy="raise") or an infinity ("group contains NaN or Inf;
        ..."), or has zero variance ("all group variances must be positive"), or
        `nan_policy` is not an accepted string.
    TypeError
        If a group holds complex, object or string values.

    Examples
    --------
    >>> import quarnel as qn
    >>> r = qn.bartlett([4.2, 4.8, 5.1, 4.6], [5.9, 6.1, 5.4, 6.3], [5.0, 5.2, 4.9, 5.6])
    >>> round(r.statistic, 4), round(r.pvalue, 4), r.df
    (0.1471, 0.9291, 2.0)
    """
    return _new(ChiSquareResult, _ext.bartlett_test_np(_groups(samples, nan_policy)).values())


def f_test_var(x: ArrayLike, y: ArrayLike, *,
               nan_policy: SampleNanPolicy = "raise") -> VarianceRatioResult:
    """Two-sided F test for equal variances of two samples.

    Parameters
    ----------
    x, y : array_like
        Samples of at least 2 finite values each, with positive variances.
    nan_policy : {"raise", "omit"}, default "raise"
        "omit" drops the NaN of each sample first.

    Returns
    -------
    VarianceRatioResult
        ``(statistic, pvalue, df1, df2)``: the larger sample variance over the smaller
        (so never below 1), the two-sided p-value 2 (1 - F_cdf), and the degrees of
        freedom of the numerator and the denominator.

    Raises
    ------
    ValueError
        If either sample has fewer than 2 values ("f_test_var requires n >= 2 for both
        samples"), holds NaN (with nan_policy="raise") or an infinity ("x contains NaN or
        Inf; ..."), or has zero variance ("variances must be positive"), or `nan_policy`
        is not an accepted string.
    TypeError
        If a sample holds complex, object or string values.

    Notes
    -----
    Swapping `x` and `y` swaps df1 and df2 and keeps the statistic and p-value; with equal
    variances df1 comes from `x`.

    Examples
    --------
    >>> import quarnel as qn
    >>> r = qn.f_test_var([5.1, 4.9, 5.6, 5.8, 6.0, 5.3], [4.8, 5.0, 4.6, 5.2, 4.9, 5.1])
    >>> round(r.statistic, 4), round(r.pvalue, 4), r.df1, r.df2
    (3.8357, 0.1664, 5.0, 5.0)
    """
    a = _sample(x, "x", nan_policy)
    b = _sample(y, "y", nan_policy)
    return _new(VarianceRatioResult, _ext.f_test_var_np(a, b).values())


def anova_effect_sizes(*samples: ArrayLike,
                       nan_policy: SampleNanPolicy = "raise") -> AnovaEffectSizes:
    """Eta-squared and omega-squared of a one-way ANOVA, with its sums of squares.

    Parameters
    ----------
    *samples : array_like
        Two or more groups, each of at least 2 finite values.
    nan_policy : {"raise", "omit"}, default "raise"
        "omit" drops the NaN of each group first.

    Returns
    -------
    AnovaEffectSizes
        ``(eta_squared, omega_squared, ss_between, ss_within, ss_total)``.

    Raises
    ------
    ValueError
        If fewer than 2 groups are given ("requires at least 2 groups"), a group has fewer
        than 2 values ("each group must have at least 2 observations") or holds NaN (with
        nan_policy="raise") or an infinity ("group contains NaN or Inf; ..."), or
        `nan_policy` is not an accepted string.
    TypeError
        If a group holds complex, object or string values.

    Notes
    -----
    ss_total is ss_between + ss_within. eta_squared = ss_between / ss_total (0 when
    ss_total is 0); omega_squared = (ss_between - (k - 1) MSW) / (ss_total + MSW), never
    below 0.

    Examples
    --------
    >>> import quarnel as qn
    >>> r = qn.anova_effect_sizes([4.2, 4.8, 5.1, 4.6], [5.9, 6.1, 5.4, 6.3], [5.0, 5.2, 4.9, 5.6])
    >>> round(r.eta_squared, 4), round(r.omega_squared, 4)
    (0.7315, 0.6523)
    """
    return _new(AnovaEffectSizes,
                _ext.anova_effect_sizes_np(_groups(samples, nan_policy)).values())


def var_ci(x: ArrayLike, confidence: float = 0.95, *,
           nan_policy: SampleNanPolicy = "raise") -> VarianceInterval:
    """Chi-square confidence interval for the variance (and standard deviation) of normal
    data.

    Parameters
    ----------
    x : array_like
        Sample of at least 2 finite values with a positive variance.
    confidence : float, default 0.95
        Confidence level, strictly between 0 and 1.
    nan_policy : {"raise", "omit"}, default "raise"
        "omit" drops the NaN of `x` first.

    Returns
    -------
    VarianceInterval
        ``(variance, ci_lower, ci_upper, df, std, std_ci_lower, std_ci_upper)``: the
        sample variance (divisor n - 1), its interval (n - 1) v / chi2 quantiles, n - 1,
        and the square roots of the three.

    Raises
    ------
    ValueError
        If `x` has fewer than 2 values ("var_ci requires n >= 2"), `confidence` is not in
        (0, 1) or is NaN ("confidence must be in (0, 1)"), `x` holds NaN (with
        nan_policy="raise") or an infinity ("x contains NaN or Inf; ..."), its variance is
        zero ("sample variance is zero"), or `nan_policy` is not an accepted string.
    TypeError
        If `x` holds complex, object or string values.

    Notes
    -----
    The chi-square quantiles come from bisection on the chi-square cdf, carried on until
    the bracket stops shrinking, so they are exact to double precision.

    Examples
    --------
    >>> import quarnel as qn
    >>> r = qn.var_ci([5.1, 4.9, 5.6, 5.8, 6.0, 5.3, 5.7, 6.2])
    >>> round(r.variance, 4), round(r.ci_lower, 4), round(r.ci_upper, 4)
    (0.1993, 0.0871, 0.8255)
    """
    a = _sample(x, "x", nan_policy)
    return _new(VarianceInterval, _ext.var_ci_np(a, confidence).values())


# ---------------------------------------------------------------------------------------
# Rank and correlation tests

def mannwhitneyu(x: ArrayLike, y: ArrayLike, alternative: Alternative = "two-sided", *,
                 nan_policy: SampleNanPolicy = "raise") -> SignificanceResult:
    """Mann-Whitney U test: do values of `x` tend to differ from values of `y`?

    Parameters
    ----------
    x, y : array_like
        Independent non-empty samples of finite values.
    alternative : {"two-sided", "less", "greater"}, default "two-sided"
        "less": values of `x` tend to be smaller than those of `y`; "greater": larger
        ("two_sided" is accepted too).
    nan_policy : {"raise", "omit"}, default "raise"
        "omit" drops the NaN of each sample first.

    Returns
    -------
    SignificanceResult
        ``(statistic, pvalue)``. The statistic is min(U1, U2) for "two-sided" and U1, the
        U of `x`, for "less" and "greater".

    Raises
    ------
    ValueError
        If a sample is empty ("x and y must be non-empty") or holds NaN (with
        nan_policy="raise") or an infinity ("x contains NaN or Inf; ..."), or
        `alternative` or `nan_policy` is not an accepted string.
    TypeError
        If a sample holds complex, object or string values.

    Notes
    -----
    Every sample size uses the normal approximation with the tie correction of the
    variance and a continuity correction of 0.5; there is no exact small-sample
    distribution. Ties get average ranks. The p-value is that of SciPy's
    ``method="asymptotic"``, but the two-sided statistic is the smaller of U1 and U2
    where SciPy reports U1.

    Examples
    --------
    >>> import quarnel as qn
    >>> x = [5.1, 4.9, 5.6, 5.8, 6.0, 5.3, 5.7, 6.2]
    >>> y = [4.8, 5.0, 4.6, 5.2, 4.9, 5.1, 4.7, 5.3]
    >>> r = qn.mannwhitneyu(x, y)
    >>> r.statistic, round(r.pvalue, 4)
    (7.5, 0.0115)
    """
    a = _sample(x, "x", nan_policy)
    b = _sample(y, "y", nan_policy)
    return _new(SignificanceResult, _ext.mann_whitney_u_np(a, b, alternative).values())


def rank_biserial(x: ArrayLike, y: ArrayLike, *,
                  nan_policy: SampleNanPolicy = "raise") -> RankBiserialResult:
    """Rank-biserial correlation of two samples, from the Mann-Whitney U of `x`.

    Parameters
    ----------
    x, y : array_like
        Independent non-empty samples of finite values.
    nan_policy : {"raise", "omit"}, default "raise"
        "omit" drops the NaN of each sample first.

    Returns
    -------
    RankBiserialResult
        ``(rank_biserial, u_statistic)``: r = 1 - 2 U1 / (nx ny) in [-1, 1], positive when
        `y` tends to exceed `x`, and U1.

    Raises
    ------
    ValueError
        If a sample is empty ("x and y must be non-empty") or holds NaN (with
        nan_policy="raise") or an infinity ("x contains NaN or Inf; ..."), or
        `nan_policy` is not an accepted string.
    TypeError
        If a sample holds complex, object or string values.

    Examples
    --------
    >>> import quarnel as qn
    >>> qn.rank_biserial([1.0, 2.0], [3.0, 4.0])
    RankBiserialResult(rank_biserial=1.0, u_statistic=0.0)
    """
    a = _sample(x, "x", nan_policy)
    b = _sample(y, "y", nan_policy)
    return _new(RankBiserialResult, _ext.rank_biserial_np(a, b).values())


def cliffs_delta(x: ArrayLike, y: ArrayLike, *,
                 nan_policy: SampleNanPolicy = "raise") -> CliffsDeltaResult:
    """Cliff's delta: how often values of `x` exceed values of `y`, minus the reverse.

    Parameters
    ----------
    x, y : array_like
        Independent non-empty samples of finite values.
    nan_policy : {"raise", "omit"}, default "raise"
        "omit" drops the NaN of each sample first.

    Returns
    -------
    CliffsDeltaResult
        ``(delta, dominance_greater, dominance_less, magnitude)``: (G - L) / (nx ny) with
        G and L the counts (ints) of pairs with x > y and x < y (ties count in neither),
        and the label "negligible" (|delta| < 0.147), "small" (< 0.33), "medium"
        (< 0.474) or "large".

    Raises
    ------
    ValueError
        If a sample is empty ("x and y must be non-empty") or holds NaN (with
        nan_policy="raise") or an infinity ("x contains NaN or Inf; ..."), or
        `nan_policy` is not an accepted string.
    TypeError
        If a sample holds complex, object or string values.

    Notes
    -----
    All nx * ny pairs are compared, so the cost grows as their product.

    Examples
    --------
    >>> import quarnel as qn
    >>> qn.cliffs_delta([1.0, 2.0], [3.0, 4.0])
    CliffsDeltaResult(delta=-1.0, dominance_greater=0, dominance_less=4, magnitude='large')
    """
    a = _sample(x, "x", nan_policy)
    b = _sample(y, "y", nan_policy)
    return _new(CliffsDeltaResult, _ext.cliffs_delta_np(a, b).values())


def pearsonr(x: ArrayLike, y: ArrayLike, *,
             nan_policy: SampleNanPolicy = "raise") -> CorrelationTestResult:
    """Pearson correlation of paired samples with a t test of zero correlation.

    Parameters
    ----------
    x, y : array_like
        Paired samples of the same length, at least 3, neither constant.
    nan_policy : {"raise", "omit"}, default "raise"
        "omit" drops every pair with a NaN on either side first.

    Returns
    -------
    CorrelationTestResult
        ``(correlation, statistic, pvalue, df)``: r, t = r sqrt(df / (1 - r^2)), its
        two-sided Student-t p-value and df = n - 2. The correlation comes first, as in
        SciPy's result.

    Raises
    ------
    ValueError
        If the lengths differ ("x and y must have same length"), fewer than 3 pairs remain
        ("pearson_corr_test requires n >= 3"), a sample holds NaN (with
        nan_policy="raise") or an infinity ("x contains NaN or Inf; ..."), either sample
        is constant ("zero variance in x or y"), or `nan_policy` is not an accepted
        string.
    TypeError
        If a sample holds complex, object or string values.

    Notes
    -----
    Deviation sums are plain (uncompensated) sums about the means. |r| = 1 gives an
    infinite statistic and p = 0.

    Examples
    --------
    >>> import quarnel as qn
    >>> r = qn.pearsonr([1.0, 2.0, 3.0, 4.0, 5.0], [2.1, 3.9, 6.2, 7.8, 9.9])
    >>> round(r.correlation, 4), round(r.pvalue, 6), r.df
    (0.9989, 4.3e-05, 3.0)
    """
    a, b = _pair(x, y, nan_policy)
    return _new(CorrelationTestResult, _ext.pearson_corr_test_np(a, b).values())


def spearmanr(x: ArrayLike, y: ArrayLike, *,
              nan_policy: SampleNanPolicy = "raise") -> CorrelationTestResult:
    """Spearman rank correlation of paired samples with a t test of zero correlation.

    Parameters
    ----------
    x, y : array_like
        Paired samples of the same length, at least 3, neither made of one repeated
        value.
    nan_policy : {"raise", "omit"}, default "raise"
        "omit" drops every pair with a NaN on either side first.

    Returns
    -------
    CorrelationTestResult
        ``(correlation, statistic, pvalue, df)``: the Pearson correlation of the average
        ranks, its t statistic, two-sided Student-t p-value and n - 2.

    Raises
    ------
    ValueError
        If the lengths differ ("x and y must have same length"), fewer than 3 pairs remain
        ("spearman_corr_test requires n >= 3"), a sample holds NaN (with
        nan_policy="raise") or an infinity ("x contains NaN or Inf; ..."), the ranks of a
        sample do not vary ("zero variance in ranks"), or `nan_policy` is not an accepted
        string.
    TypeError
        If a sample holds complex, object or string values.

    Notes
    -----
    Ties get average ranks. The p-value uses the t approximation at every sample size.

    Examples
    --------
    >>> import quarnel as qn
    >>> r = qn.spearmanr([1.0, 2.0, 3.0, 4.0, 5.0], [5.0, 6.0, 7.0, 8.0, 7.0])
    >>> round(r.correlation, 4), round(r.pvalue, 4)
    (0.8208, 0.0886)
    """
    a, b = _pair(x, y, nan_policy)
    return _new(CorrelationTestResult, _ext.spearman_corr_test_np(a, b).values())


def corr_ci(x: ArrayLike, y: ArrayLike, method: str = "pearson", confidence: float = 0.95, *,
            nan_policy: SampleNanPolicy = "raise") -> CorrelationInterval:
    """Fisher-z confidence interval for a Pearson or Spearman correlation.

    Parameters
    ----------
    x, y : array_like
        Paired samples of the same length, at least 4, neither constant.
    method : {"pearson", "spearman"}, default "pearson"
        Correlation to use, in any letter case; "spearman" correlates average ranks.
    confidence : float, default 0.95
        Confidence level, strictly between 0 and 1.
    nan_policy : {"raise", "omit"}, default "raise"
        "omit" drops every pair with a NaN on either side first.

    Returns
    -------
    CorrelationInterval
        ``(correlation, ci_lower, ci_upper, z, se)``: r, tanh(z -+ q se) with q the
        normal quantile at (1 + confidence) / 2, z = atanh(r) and se = 1 / sqrt(n - 3).

    Raises
    ------
    ValueError
        If the lengths differ ("x and y must have the same length"), fewer than 4 pairs
        remain ("corr_ci requires n >= 4 (n-3 > 0 for Fisher z)"), `confidence` is not in
        (0, 1) ("confidence must be in (0, 1)"), a sample holds NaN (with
        nan_policy="raise") or an infinity ("x contains NaN or Inf; ..."), `method` is
        unknown ("method must be 'pearson' or 'spearman'"), a sample is constant ("zero
        variance in x or y"), or `nan_policy` is not an accepted string.
    TypeError
        If a sample holds complex, object or string values.

    Notes
    -----
    r is clamped to +-0.9999999 before the transform, so a perfect correlation gives a
    finite z; the reported correlation is not clamped.

    Examples
    --------
    >>> import quarnel as qn
    >>> r = qn.corr_ci([1.0, 2.0, 3.0, 4.0, 5.0, 6.0], [2.0, 1.0, 4.0, 3.0, 6.0, 5.0])
    >>> round(r.correlation, 4), round(r.ci_lower, 4), round(r.ci_upper, 4)
    (0.8286, 0.0519, 0.9807)
    """
    a, b = _pair(x, y, nan_policy)
    return _new(CorrelationInterval, _ext.corr_ci_np(a, b, method, confidence).values())


# ---------------------------------------------------------------------------------------
# Goodness of fit and normality

def ks_1samp(x: ArrayLike, cdf: str, params: Sequence[float] = (0.0, 1.0),
             alternative: Alternative = "two-sided", *,
             nan_policy: SampleNanPolicy = "raise") -> SignificanceResult:
    """One-sample Kolmogorov-Smirnov test against a normal, uniform or exponential law.

    Parameters
    ----------
    x : array_like
        Non-empty sample of finite values.
    cdf : {"norm", "uniform", "expon"}
        The law ("normal" and "exponential" are accepted too; names are case-sensitive).
    params : sequence of two floats, default (0.0, 1.0)
        ``[loc, scale]``, finite, scale > 0: mean and standard deviation for "norm",
        the support [loc, loc + scale] for "uniform", location and scale (1 / rate) for
        "expon".
    alternative : {"two-sided", "less", "greater"}, default "two-sided"
        "greater" uses D+ = max(i/n - F), "less" D- = max(F - (i-1)/n), "two-sided" the
        larger of the two ("two_sided" is accepted too).
    nan_policy : {"raise", "omit"}, default "raise"
        "omit" drops the NaN of `x` first.

    Returns
    -------
    SignificanceResult
        ``(statistic, pvalue)``.

    Raises
    ------
    ValueError
        If `x` is empty ("x must have at least 1 element") or holds NaN (with
        nan_policy="raise") or an infinity ("x contains NaN or Inf; ..."), `alternative`
        is unknown, `cdf` is unknown ("cdf must be one of: 'norm', 'uniform', 'expon'"),
        `params` does not hold exactly 2 values ("cdf='norm' expects params=[loc,
        scale]", with the law's own name), holds a non-finite value ("params must be
        finite") or a scale <= 0 ("scale must be > 0"), or `nan_policy` is not an
        accepted string.
    TypeError
        If `x` holds complex, object or string values, or `params` is not a sequence of
        numbers.

    Notes
    -----
    The p-values are exact: Smirnov's finite sum for the one-sided tests, and for the
    two-sided test the matrix-power method of Marsaglia, Tsang and Wang up to 10000
    values (0.0 outright when n d^2 > 21.2, where the exact value rounds to 0), the
    asymptotic Kolmogorov series above.

    Examples
    --------
    >>> import quarnel as qn
    >>> r = qn.ks_1samp([-1.2, -0.4, 0.1, 0.3, 0.9, 1.6], "norm")
    >>> round(r.statistic, 4), round(r.pvalue, 4)
    (0.2065, 0.9166)
    """
    a = _sample(x, "x", nan_policy)
    return _new(SignificanceResult, _ext.ks_1samp_np(a, cdf, params, alternative).values())


def jarque_bera(x: ArrayLike, *, nan_policy: SampleNanPolicy = "raise") -> JarqueBeraResult:
    """Jarque-Bera test of normality from the sample skewness and kurtosis.

    Parameters
    ----------
    x : array_like
        Sample of at least 4 finite values, not all equal.
    nan_policy : {"raise", "omit"}, default "raise"
        "omit" drops the NaN of `x` first.

    Returns
    -------
    JarqueBeraResult
        ``(statistic, pvalue, skewness, kurtosis)``: JB = n/6 (S^2 + (K - 3)^2 / 4), its
        chi-square (2 degrees of freedom) upper-tail p-value, S and the Pearson (not
        excess) kurtosis K.

    Raises
    ------
    ValueError
        If `x` has fewer than 4 values ("jarque_bera requires n >= 4"), holds NaN (with
        nan_policy="raise") or an infinity ("x contains NaN or Inf; ..."), has zero
        variance ("variance is zero"), or `nan_policy` is not an accepted string.
    TypeError
        If `x` holds complex, object or string values.

    Notes
    -----
    The moments are the biased ones (divisor n), summed left to right without
    compensation.

    Examples
    --------
    >>> import quarnel as qn
    >>> r = qn.jarque_bera([1.0, 2.0, 3.0, 4.0])
    >>> r.skewness, round(r.kurtosis, 2), round(r.statistic, 4)
    (0.0, 1.64, 0.3083)
    """
    a = _sample(x, "x", nan_policy)
    return _new(JarqueBeraResult, _ext.jarque_bera_np(a).values())


def anderson_darling(x: ArrayLike, *,
                     nan_policy: SampleNanPolicy = "raise") -> AndersonDarlingResult:
    """Anderson-Darling statistic for normality, with mean and variance estimated.

    Parameters
    ----------
    x : array_like
        Sample of at least 2 finite values, not all equal.
    nan_policy : {"raise", "omit"}, default "raise"
        "omit" drops the NaN of `x` first.

    Returns
    -------
    AndersonDarlingResult
        ``(statistic,)``: A^2 (1 + 4/n - 25/n^2). No p-value is given.

    Raises
    ------
    ValueError
        If `x` has fewer than 2 values ("anderson_darling requires n >= 2"), holds NaN
        (with nan_policy="raise") or an infinity ("x contains NaN or Inf; ..."), has zero
        variance ("variance is zero"), or `nan_policy` is not an accepted string.
    TypeError
        If `x` holds complex, object or string values.

    Notes
    -----
    The values are standardised with the sample mean and the n - 1 standard deviation;
    normal tail probabilities are kept at or above 1e-300 before taking logs. The small-
    sample factor 1 + 4/n - 25/n^2 is already applied, unlike SciPy's ``anderson``
    statistic, which leaves it to the critical values.

    Examples
    --------
    >>> import quarnel as qn
    >>> r = qn.anderson_darling([-1.2, -0.4, 0.1, 0.3, 0.9, 1.6])
    >>> round(r.statistic, 4)
    0.1278
    """
    a = _sample(x, "x", nan_policy)
    return _new(AndersonDarlingResult, _ext.anderson_darling_np(a).values())


def normality_summary(x: ArrayLike, *,
                      nan_policy: SampleNanPolicy = "raise") -> NormalitySummary:
    """Skewness, kurtosis, Jarque-Bera and Anderson-Darling of one sample in one call.

    Parameters
    ----------
    x : array_like
        Sample of at least 4 finite values, not all equal.
    nan_policy : {"raise", "omit"}, default "raise"
        "omit" drops the NaN of `x` first.

    Returns
    -------
    NormalitySummary
        ``(skewness, kurtosis, excess_kurtosis, jb_statistic, jb_pvalue, ad_statistic,
        n)`` with `n` an int. The moments and Jarque-Bera values equal `jarque_bera`'s.

    Raises
    ------
    ValueError
        If `x` has fewer than 4 values ("normality_summary requires n >= 4"), holds NaN
        (with nan_policy="raise") or an infinity ("x contains NaN or Inf; ..."), has zero
        variance ("variance is zero"), or `nan_policy` is not an accepted string.
    TypeError
        If `x` holds complex, object or string values.

    Notes
    -----
    The Anderson-Darling part standardises with sqrt(m2 n / (n - 1)) from the biased
    second moment, so it can differ from `anderson_darling` in the last digits.

    Examples
    --------
    >>> import quarnel as qn
    >>> s = qn.normality_summary([-1.2, -0.4, 0.1, 0.3, 0.9, 1.6])
    >>> s.n, round(s.jb_pvalue, 4), round(s.ad_statistic, 4)
    (6, 0.9049, 0.1278)
    """
    a = _sample(x, "x", nan_policy)
    return _new(NormalitySummary, _ext.normality_summary_np(a).values())


# ---------------------------------------------------------------------------------------
# Contingency, proportions, odds ratio, multiple testing

def chisquare(observed: ArrayLike, expected: Optional[ArrayLike] = None, *,
              sum_check: bool = True) -> ChiSquareResult:
    """Chi-square goodness-of-fit test of observed counts against expected counts.

    Parameters
    ----------
    observed : array_like
        At least 2 finite, non-negative counts with a positive sum.
    expected : array_like, optional
        Expected counts, finite and positive, as many as `observed`. Default: the total
        spread evenly over the categories.
    sum_check : bool, default True
        Require the two totals to agree to a relative 2**-26. The expected counts are
        used as given, never rescaled.

    Returns
    -------
    ChiSquareResult
        ``(statistic, pvalue, df)``: sum (o - e)^2 / e, its chi-square upper-tail p-value
        and n - 1 (a float).

    Raises
    ------
    ValueError
        In this order: `observed` holds NaN or an infinity ("observed contains NaN or
        Inf; ..."), a negative count ("observed must be non-negative counts"), fewer than
        2 categories ("chi2_gof requires at least 2 categories"), or sums to 0
        ("sum(observed) must be > 0"); `expected` holds NaN or an infinity, has another
        length ("expected must have same length as observed") or a value <= 0 ("expected
        must be strictly positive"); with `sum_check`, the totals disagree ("For each
        axis slice, the sum of the observed frequencies must agree ...").
    TypeError
        If a count array holds complex, object or string values.

    Notes
    -----
    The statistic is summed in index order with Kahan compensation.

    Examples
    --------
    >>> import quarnel as qn
    >>> r = qn.chisquare([18.0, 22.0, 30.0, 30.0])
    >>> round(r.statistic, 2), round(r.pvalue, 4), r.df
    (4.32, 0.2289, 3.0)
    """
    obs = _core.as_vector(observed, "observed")[0]
    if expected is None:
        return _new(ChiSquareResult, _ext.chi2_gof_np(obs, None, sum_check=sum_check).values())
    exp = _core.as_vector(expected, "expected")[0]
    return _new(ChiSquareResult, _ext.chi2_gof_np(obs, exp, sum_check=sum_check).values())


def chi2_contingency(table: ArrayLike) -> ChiSquareResult:
    """Chi-square test of independence of the rows and columns of a contingency table.

    Parameters
    ----------
    table : array_like or DataFrame
        Two-dimensional table of at least 2 x 2 finite, non-negative counts with a
        positive total.

    Returns
    -------
    ChiSquareResult
        ``(statistic, pvalue, df)``: Pearson's statistic, its chi-square upper-tail
        p-value and (r - 1)(c - 1).

    Raises
    ------
    ValueError
        If `table` is not two-dimensional, is smaller than 2 x 2 ("contingency table must
        be at least 2x2"), holds NaN or an infinity ("table contains NaN or Inf; ..."), a
        negative count ("table must be non-negative counts"), or sums to 0 ("sum(table)
        must be > 0").
    TypeError
        If `table` holds complex, object or string values.

    Notes
    -----
    Expected counts are row total x column total / total; cells whose expected count is
    0 (an empty row or column) are skipped. There is no continuity correction, not even
    for 2 x 2 tables (SciPy applies Yates' correction there by default).

    Examples
    --------
    >>> import quarnel as qn
    >>> r = qn.chi2_contingency([[12.0, 5.0], [7.0, 14.0]])
    >>> round(r.statistic, 4), round(r.pvalue, 4), r.df
    (5.2157, 0.0224, 1.0)
    """
    mat = _core.as_matrix(table, "table")[0]
    return _new(ChiSquareResult, _ext.chi2_independence_np(mat).values())


def proportion_ztest(count: float, nobs: float, value: float = 0.5,
                     alternative: Alternative = "two-sided") -> ProportionZtestResult:
    """One-sample z-test of a proportion against `value`.

    Parameters
    ----------
    count : float
        Number of successes, in [0, nobs].
    nobs : float
        Number of trials, positive and finite.
    value : float, default 0.5
        Proportion under the null hypothesis, strictly between 0 and 1.
    alternative : {"two-sided", "less", "greater"}, default "two-sided"
        Alternative hypothesis on the true proportion ("two_sided" is accepted too).

    Returns
    -------
    ProportionZtestResult
        ``(statistic, pvalue, proportion)``: z, its normal p-value and count / nobs.

    Raises
    ------
    ValueError
        In this order: "nobs must be a positive finite number", "count must be in [0,
        nobs]", "value must be in (0, 1)" (also for NaN), an unknown `alternative`.
    TypeError
        If an argument is not a real number.

    Notes
    -----
    The standard error comes from the null proportion, sqrt(value (1 - value) / nobs),
    with no continuity correction.

    Examples
    --------
    >>> import quarnel as qn
    >>> r = qn.proportion_ztest(62, 100)
    >>> round(r.statistic, 2), round(r.pvalue, 4), r.proportion
    (2.4, 0.0164, 0.62)
    """
    return _new(ProportionZtestResult,
                _ext.proportion_ztest_np(count, nobs, value, alternative).values())


def two_proportions_ztest(count1: float, nobs1: float, count2: float, nobs2: float,
                          alternative: Alternative = "two-sided") -> TwoProportionsZtestResult:
    """Two-sample z-test of the difference of two proportions (pooled standard error).

    Parameters
    ----------
    count1, nobs1 : float
        Successes and trials of the first sample (0 <= count1 <= nobs1, nobs1 > 0, both
        finite).
    count2, nobs2 : float
        The same for the second sample.
    alternative : {"two-sided", "less", "greater"}, default "two-sided"
        Alternative hypothesis on p1 - p2 ("two_sided" is accepted too).

    Returns
    -------
    TwoProportionsZtestResult
        ``(statistic, pvalue, proportion1, proportion2, diff)`` with diff = p1 - p2.

    Raises
    ------
    ValueError
        In this order: "nobs must be positive finite numbers", "count1 must be in [0,
        nobs1]", "count2 must be in [0, nobs2]", an unknown `alternative`.
    TypeError
        If an argument is not a real number.

    Notes
    -----
    The standard error uses the pooled proportion (count1 + count2) / (nobs1 + nobs2);
    when that is 0 or 1 the result is statistic 0 and p-value 1.

    Examples
    --------
    >>> import quarnel as qn
    >>> r = qn.two_proportions_ztest(45, 100, 30, 100)
    >>> round(r.statistic, 4), round(r.pvalue, 4), round(r.diff, 2)
    (2.1909, 0.0285, 0.15)
    """
    return _new(TwoProportionsZtestResult,
                _ext.two_proportions_ztest_np(count1, nobs1, count2, nobs2,
                                              alternative).values())


def odds_ratio(table: ArrayLike, confidence: float = 0.95) -> OddsRatioResult:
    """Sample odds ratio of a 2 x 2 table with a Wald confidence interval.

    Parameters
    ----------
    table : array_like or DataFrame
        2 x 2 table [[a, b], [c, d]] of finite, non-negative counts.
    confidence : float, default 0.95
        Confidence level, strictly between 0 and 1.

    Returns
    -------
    OddsRatioResult
        ``(odds_ratio, log_odds_ratio, ci_lower, ci_upper, se)``: ad / bc, its logarithm,
        exp(log OR -+ z se) with z the normal quantile at (1 + confidence) / 2, and
        se = sqrt(1/a + 1/b + 1/c + 1/d).

    Raises
    ------
    ValueError
        If `table` is not two-dimensional or not 2 x 2 ("table must be a 2x2 array"),
        `confidence` is not in (0, 1) or is NaN ("confidence must be in (0, 1)"), or the
        table holds NaN or an infinity ("table contains NaN or Inf; ...") or a negative
        entry ("table entries must be non-negative").
    TypeError
        If `table` holds complex, object or string values.

    Notes
    -----
    If any cell is 0, 0.5 is added to all four (Haldane-Anscombe). This is the plain
    sample odds ratio, not SciPy's default conditional maximum-likelihood estimate.

    Examples
    --------
    >>> import quarnel as qn
    >>> r = qn.odds_ratio([[12.0, 5.0], [7.0, 14.0]])
    >>> round(r.odds_ratio, 4), round(r.ci_lower, 4), round(r.ci_upper, 4)
    (4.8, 1.2044, 19.1292)
    """
    mat = _core.as_matrix(table, "table")[0]
    return _new(OddsRatioResult, _ext.odds_ratio_np(mat, confidence).values())


def p_adjust(pvalues: ArrayLike, method: str = "bh") -> Any:
    """Adjust p-values for multiple testing (Bonferroni, Holm or Benjamini-Hochberg).

    Parameters
    ----------
    pvalues : array_like or Series
        P-values in [0, 1], finite.
    method : {"bh", "holm", "bonferroni"}, default "bh"
        Any letter case; "fdr_bh" and "benjamini-hochberg" also name Benjamini-Hochberg.

    Returns
    -------
    ndarray or Series
        The adjusted p-values in input order (a Series keeps its index).

    Raises
    ------
    ValueError
        If a value is NaN or infinite ("pvalues contains NaN or Inf; ..."), outside
        [0, 1] ("p-values must be in [0, 1]"), or `method` is unknown ("method must be
        one of: 'bonferroni', 'holm', 'bh'"). An empty input returns an empty array
        without any check.
    TypeError
        If `pvalues` holds complex, object or string values.

    Notes
    -----
    Bonferroni: min(n p, 1). Holm: step-down, k p over ascending p with k = n, n - 1, ...,
    kept non-decreasing. Benjamini-Hochberg: step-up, n p / rank over descending p, kept
    non-increasing. All capped at 1; ties keep their input order.

    Examples
    --------
    >>> import quarnel as qn
    >>> qn.p_adjust([0.01, 0.04, 0.03], method="holm")
    array([0.03, 0.06, 0.06])
    """
    arr, index = _core.as_vector(pvalues, "pvalues")
    return _core.wrap_vector(_ext.p_adjust_np(arr, method), index)
