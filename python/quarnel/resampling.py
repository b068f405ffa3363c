"""Bootstrap, jackknife and permutation resampling.

Every function here is reproducible: its result depends only on its arguments. The
``random_state`` argument is an integer seed (0 to 2**64 - 1) or None, and None means the
seed 0, so two calls with the same arguments always agree, whatever the number of worker
threads. The same seed gives the same result as the ``quarnel_ext`` function of the same
name.

Intervals come back as :class:`~quarnel.Interval` (estimate, low, high); note that what
the estimate is differs between functions (each docstring says which). None of these
functions screens its data for NaN or infinity: such values flow through the sums, and
sorts of draws place NaN last. A NaN confidence level gives NaN bounds.
"""
from __future__ import annotations

from typing import Any, NamedTuple, Optional

import quarnel_ext as _ext
from numpy.typing import ArrayLike

from ._core import FloatArray, as_vector, wrap_vector
from ._results import Interval, SignificanceResult

__all__ = [
    "IntervalWithDraws", "JackknifeResult",
    "bootstrap_mean", "bootstrap_mean_ci", "bootstrap_ci", "bootstrap_ci_with_draws",
    "bootstrap_se", "bootstrap_var", "bootstrap_bca_ci", "bootstrap_t_ci_mean",
    "bayesian_bootstrap_ci", "bootstrap_corr", "permutation_mean_diff_test",
    "permutation_corr_test", "influence_mean", "jackknife_mean", "jackknife_mean_ci",
    "delete_d_jackknife_mean", "jackknife_after_bootstrap_se_mean",
    "moving_block_bootstrap_mean_ci", "circular_block_bootstrap_mean_ci",
    "stationary_bootstrap_mean_ci",
]

# Builds a NamedTuple straight from the kernel's tuple: no argument unpacking, which
# keeps the per-call cost of small samples low.
_new = tuple.__new__


class IntervalWithDraws(NamedTuple):
    """A percentile bootstrap interval together with the draws it was read from."""
    estimate: float
    low: float
    high: float
    draws: FloatArray


class JackknifeResult(NamedTuple):
    """A jackknife estimate with its bias and standard error."""
    estimate: float
    bias: float
    standard_error: float


def bootstrap_mean(x: ArrayLike, n_resamples: int, random_state: Optional[int] = None) -> float:
    """Mean of the bootstrap means of `x`.

    Parameters
    ----------
    x : array_like
        One-dimensional sample of real numbers.
    n_resamples : int
        Number of bootstrap resamples B (no default; a non-negative integer).
    random_state : int or None, optional
        Seed, 0 to 2**64 - 1. None is the same as 0.

    Returns
    -------
    float
        The average of the B resample means; NaN when `x` is empty or `n_resamples` is 0.

    Raises
    ------
    TypeError
        If `x` holds complex, object or string values.
    ValueError
        If `x` has more than one dimension.
    OverflowError
        If `n_resamples` or `random_state` is negative.

    Notes
    -----
    Resample i draws its n indices from its own random stream, derived from the seed and
    i, so the result does not depend on how the resamples are spread over threads. The
    average of the draws is summed in resample order.

    Examples
    --------
    >>> import quarnel as qn
    >>> x = [2.1, 3.4, 1.9, 5.6, 4.2, 3.3, 2.8, 4.9]
    >>> round(qn.bootstrap_mean(x, 200, random_state=1), 4)
    3.5181
    """
    a, _ = as_vector(x, "x")
    r: float = _ext.bootstrap_mean(a, n_resamples, random_state)
    return r


def bootstrap_mean_ci(x: ArrayLike, n_resamples: int, conf: float = 0.95,
                      random_state: Optional[int] = None) -> Interval:
    """Percentile bootstrap interval for the mean.

    The same result as ``bootstrap_ci(x, "mean", n_resamples, conf, random_state)``.

    Parameters
    ----------
    x : array_like
        One-dimensional sample of real numbers.
    n_resamples : int
        Number of bootstrap resamples B (no default).
    conf : float, default 0.95
        Confidence level. Values outside [0, 1] are not refused: they clamp the bounds
        to the smallest and largest draw. A NaN level gives NaN bounds.
    random_state : int or None, optional
        Seed, 0 to 2**64 - 1. None is the same as 0.

    Returns
    -------
    Interval
        ``estimate`` is the mean of the B bootstrap means (not the sample mean); ``low``
        and ``high`` are the sorted draws at positions floor(a*B) and floor((1-a)*B),
        a = (1 - conf)/2, clamped to the draws. All NaN when `x` is empty or B is 0.

    Raises
    ------
    TypeError
        If `x` holds complex, object or string values.
    ValueError
        If `x` has more than one dimension.
    OverflowError
        If `n_resamples` or `random_state` is negative.

    Examples
    --------
    >>> import quarnel as qn
    >>> x = [2.1, 3.4, 1.9, 5.6, 4.2, 3.3, 2.8, 4.9]
    >>> r = qn.bootstrap_mean_ci(x, 200, conf=0.9, random_state=1)
    >>> round(r.low, 4), round(r.high, 4)
    (2.8125, 4.2125)
    """
    a, _ = as_vector(x, "x")
    return _new(Interval, _ext.bootstrap_mean_ci(a, n_resamples, conf, random_state))


def bootstrap_ci(x: ArrayLike, stat: str = "mean", n_resamples: int = 1000, conf: float = 0.95,
                 random_state: Optional[int] = None) -> Interval:
    """Percentile bootstrap interval for the mean, median or standard deviation.

    Parameters
    ----------
    x : array_like
        One-dimensional sample of real numbers.
    stat : {"mean", "median", "std"}, default "mean"
        The statistic, matched exactly (case-sensitive). "std" is the population form
        (divisor n) of each resample.
    n_resamples : int, default 1000
        Number of bootstrap resamples B.
    conf : float, default 0.95
        Confidence level; out-of-range values clamp, NaN gives NaN bounds (see
        :func:`bootstrap_mean_ci`).
    random_state : int or None, optional
        Seed, 0 to 2**64 - 1. None is the same as 0.

    Returns
    -------
    Interval
        ``estimate`` is the mean of the B draws (not the statistic of `x`); ``low`` and
        ``high`` are the sorted draws at positions floor(a*B) and floor((1-a)*B),
        a = (1 - conf)/2. All NaN when `x` is empty or B is 0 (`stat` is then not checked).

    Raises
    ------
    ValueError
        If `stat` is not one of the three names (and `x` is not empty, B > 0), or `x` has
        more than one dimension.
    TypeError
        If `x` holds complex, object or string values, or `stat` is not a str.
    OverflowError
        If `n_resamples` or `random_state` is negative.

    Notes
    -----
    The median of a resample of even size is the average of its two middle values.
    Resample i uses its own random stream derived from (seed, i); "mean" and "median"
    draws equal those of :func:`bootstrap_se` and :func:`bootstrap_bca_ci` for the same
    seed.

    Examples
    --------
    >>> import quarnel as qn
    >>> x = [2.1, 3.4, 1.9, 5.6, 4.2, 3.3, 2.8, 4.9]
    >>> r = qn.bootstrap_ci(x, "median", n_resamples=500, conf=0.9, random_state=1)
    >>> round(r.estimate, 4), round(r.low, 4), round(r.high, 4)
    (3.441, 2.45, 4.55)
    """
    a, _ = as_vector(x, "x")
    return _new(Interval, _ext.bootstrap_ci(a, stat, n_resamples, conf, random_state))


def bootstrap_ci_with_draws(x: ArrayLike, stat: str = "mean", n_resamples: int = 1000,
                            conf: float = 0.95, random_state: Optional[int] = None
                            ) -> IntervalWithDraws:
    """Percentile bootstrap interval, with the bootstrap draws themselves.

    Parameters
    ----------
    x : array_like
        One-dimensional sample of real numbers.
    stat : {"mean", "median", "std"}, default "mean"
        As in :func:`bootstrap_ci`.
    n_resamples : int, default 1000
        Number of bootstrap resamples B.
    conf : float, default 0.95
        Confidence level; NaN gives NaN bounds.
    random_state : int or None, optional
        Seed, 0 to 2**64 - 1. None is the same as 0.

    Returns
    -------
    IntervalWithDraws
        ``estimate``, ``low`` and ``high`` exactly as :func:`bootstrap_ci` gives them for
        the same arguments, and ``draws``, a new float64 array of the B statistics in
        generation order (unsorted). For empty `x` or B = 0: three NaN and an empty array.

    Raises
    ------
    ValueError
        If `stat` is not one of the three names (and `x` is not empty, B > 0), or `x` has
        more than one dimension.
    TypeError
        If `x` holds complex, object or string values.
    OverflowError
        If `n_resamples` or `random_state` is negative.

    Examples
    --------
    >>> import numpy as np
    >>> import quarnel as qn
    >>> x = [2.1, 3.4, 1.9, 5.6, 4.2, 3.3, 2.8, 4.9]
    >>> r = qn.bootstrap_ci_with_draws(x, n_resamples=5, random_state=1)
    >>> np.round(r.draws, 4)
    array([4.2625, 3.6125, 3.875 , 4.225 , 3.8625])
    >>> round(r.estimate, 4), round(r.low, 4), round(r.high, 4)
    (3.9675, 3.6125, 4.2625)
    """
    a, _ = as_vector(x, "x")
    return _new(IntervalWithDraws,
                _ext.bootstrap_ci_with_draws(a, stat, n_resamples, conf, random_state))


def bootstrap_se(x: ArrayLike, stat: str = "mean", n_resamples: int = 1000,
                 random_state: Optional[int] = None) -> float:
    """Bootstrap standard error of the mean, median or standard deviation.

    Parameters
    ----------
    x : array_like
        One-dimensional sample of real numbers.
    stat : {"mean", "median", "std"}, default "mean"
        The statistic, matched exactly. Here "std" is the sample form (divisor n - 1) of
        each resample. Any other name gives NaN rather than an error.
    n_resamples : int, default 1000
        Number of bootstrap resamples B.
    random_state : int or None, optional
        Seed, 0 to 2**64 - 1. None is the same as 0.

    Returns
    -------
    float
        Standard deviation (divisor B - 1; 0.0 for B = 1) of the B draws. NaN when `x` is
        empty, B is 0 or `stat` is unknown.

    Raises
    ------
    TypeError
        If `x` holds complex, object or string values.
    ValueError
        If `x` has more than one dimension.
    OverflowError
        If `n_resamples` or `random_state` is negative.

    Examples
    --------
    >>> import quarnel as qn
    >>> x = [2.1, 3.4, 1.9, 5.6, 4.2, 3.3, 2.8, 4.9]
    >>> round(qn.bootstrap_se(x, n_resamples=500, random_state=1), 4)
    0.4291
    """
    a, _ = as_vector(x, "x")
    r: float = _ext.bootstrap_se(a, stat, n_resamples, random_state)
    return r


def bootstrap_var(x: ArrayLike, stat: str = "mean", n_resamples: int = 1000,
                  random_state: Optional[int] = None) -> float:
    """Bootstrap variance of a statistic: the square of :func:`bootstrap_se`.

    Parameters
    ----------
    x : array_like
        One-dimensional sample of real numbers.
    stat : {"mean", "median", "std"}, default "mean"
        As in :func:`bootstrap_se` (unknown names give NaN).
    n_resamples : int, default 1000
        Number of bootstrap resamples B.
    random_state : int or None, optional
        Seed, 0 to 2**64 - 1. None is the same as 0.

    Returns
    -------
    float
        ``bootstrap_se(...) ** 2`` for the same arguments (the square of the rounded
        standard error).

    Raises
    ------
    TypeError
        If `x` holds complex, object or string values.
    ValueError
        If `x` has more than one dimension.
    OverflowError
        If `n_resamples` or `random_state` is negative.

    Examples
    --------
    >>> import quarnel as qn
    >>> x = [2.1, 3.4, 1.9, 5.6, 4.2, 3.3, 2.8, 4.9]
    >>> round(qn.bootstrap_var(x, n_resamples=500, random_state=1), 4)
    0.1842
    """
    a, _ = as_vector(x, "x")
    r: float = _ext.bootstrap_var(a, stat, n_resamples, random_state)
    return r


def bootstrap_bca_ci(x: ArrayLike, stat: str = "mean", n_resamples: int = 1000,
                     conf: float = 0.95, random_state: Optional[int] = None) -> Interval:
    """Bias-corrected and accelerated (BCa) bootstrap interval.

    Parameters
    ----------
    x : array_like
        One-dimensional sample of real numbers.
    stat : {"mean", "median", "std"}, default "mean"
        The statistic, matched exactly. "std" is the sample standard deviation
        (divisor n - 1) of the sample, of each resample and of each leave-one-out sample.
    n_resamples : int, default 1000
        Number of bootstrap resamples B.
    conf : float, default 0.95
        Confidence level; not refused (a level outside (0, 1) makes the bound the
        smallest draw), and NaN gives NaN bounds.
    random_state : int or None, optional
        Seed, 0 to 2**64 - 1. None is the same as 0.

    Returns
    -------
    Interval
        ``estimate`` is the statistic of `x`; ``low`` and ``high`` are interpolated
        quantiles of the sorted draws at the BCa-adjusted levels. All NaN when `x` has
        fewer than 3 values or B is 0 (`stat` is then not checked).

    Raises
    ------
    ValueError
        If `stat` is not one of the three names, or `x` has more than one dimension.
    TypeError
        If `x` holds complex, object or string values.
    OverflowError
        If `n_resamples` or `random_state` is negative.

    Notes
    -----
    The bias correction counts the draws strictly below the estimate; the acceleration
    comes from the exact jackknife of the statistic. Normal quantiles and probabilities
    use closed-form approximations (Acklam's quantile, Abramowitz-Stegun 26.2.17), good to
    about 1e-7. Quantiles interpolate linearly between neighbouring sorted draws.

    Examples
    --------
    >>> import quarnel as qn
    >>> x = [2.1, 3.4, 1.9, 5.6, 4.2, 3.3, 2.8, 4.9]
    >>> r = qn.bootstrap_bca_ci(x, n_resamples=500, random_state=1)
    >>> round(r.estimate, 4), round(r.low, 4), round(r.high, 4)
    (3.525, 2.775, 4.35)
    """
    a, _ = as_vector(x, "x")
    return _new(Interval, _ext.bootstrap_bca_ci(a, stat, n_resamples, conf, random_state))


def bootstrap_t_ci_mean(x: ArrayLike, n_resamples: int = 1000, conf: float = 0.95,
                        random_state: Optional[int] = None) -> Interval:
    """Studentized (bootstrap-t) interval for the mean.

    Parameters
    ----------
    x : array_like
        One-dimensional sample of real numbers.
    n_resamples : int, default 1000
        Number of bootstrap resamples B.
    conf : float, default 0.95
        Confidence level; NaN gives NaN bounds.
    random_state : int or None, optional
        Seed, 0 to 2**64 - 1. None is the same as 0.

    Returns
    -------
    Interval
        ``estimate`` is the sample mean; ``low`` = mean - se * q(1 - a) and ``high`` =
        mean - se * q(a), with q the interpolated quantiles of the finite studentized draws,
        a = (1 - conf)/2 and se the standard error of the mean. All NaN for fewer than 2
        values or B = 0; (mean, NaN, NaN) when no draw is finite (a constant sample).

    Raises
    ------
    TypeError
        If `x` holds complex, object or string values.
    ValueError
        If `x` has more than one dimension.
    OverflowError
        If `n_resamples` or `random_state` is negative.

    Examples
    --------
    >>> import quarnel as qn
    >>> x = [2.1, 3.4, 1.9, 5.6, 4.2, 3.3, 2.8, 4.9]
    >>> r = qn.bootstrap_t_ci_mean(x, n_resamples=500, random_state=1)
    >>> round(r.low, 4), round(r.high, 4)
    (2.6413, 4.7734)
    """
    a, _ = as_vector(x, "x")
    return _new(Interval, _ext.bootstrap_t_ci_mean(a, n_resamples, conf, random_state))


def bayesian_bootstrap_ci(x: ArrayLike, stat: str = "mean", n_resamples: int = 1000,
                          conf: float = 0.95, random_state: Optional[int] = None) -> Interval:
    """Bayesian bootstrap interval with Dirichlet(1, ..., 1) weights.

    Parameters
    ----------
    x : array_like
        One-dimensional sample of real numbers.
    stat : {"mean", "median", "std"}, default "mean"
        The statistic, matched exactly. Each draw is the weighted statistic: weighted
        mean, weighted population standard deviation, or the weighted median (the first
        sorted value whose cumulative weight reaches 0.5).
    n_resamples : int, default 1000
        Number of weight draws B.
    conf : float, default 0.95
        Confidence level, strictly between 0 and 1 (otherwise, NaN included, the result
        is all NaN).
    random_state : int or None, optional
        Seed, 0 to 2**64 - 1. None is the same as 0.

    Returns
    -------
    Interval
        ``estimate`` is the statistic of `x` ("std": sample form, divisor n - 1); ``low``
        and ``high`` are interpolated quantiles of the finite draws. All NaN for empty `x`,
        B = 0, conf outside (0, 1) or NaN, or "std" on one value; (estimate, NaN, NaN) when no
        draw is finite.

    Raises
    ------
    ValueError
        If `stat` is not one of the three names, or `x` has more than one dimension.
    TypeError
        If `x` holds complex, object or string values.
    OverflowError
        If `n_resamples` or `random_state` is negative.

    Notes
    -----
    The weights are normalised Exp(1) variables, e_k = -log(u_k), each multiplied by the
    reciprocal of their sum.

    Examples
    --------
    >>> import quarnel as qn
    >>> x = [2.1, 3.4, 1.9, 5.6, 4.2, 3.3, 2.8, 4.9]
    >>> r = qn.bayesian_bootstrap_ci(x, n_resamples=500, random_state=1)
    >>> round(r.low, 4), round(r.high, 4)
    (2.7435, 4.3711)
    """
    a, _ = as_vector(x, "x")
    return _new(Interval, _ext.bayesian_bootstrap_ci(a, stat, n_resamples, conf, random_state))


def bootstrap_corr(x: ArrayLike, y: ArrayLike, n_resamples: int, conf: float = 0.95,
                   random_state: Optional[int] = None) -> Interval:
    """Percentile bootstrap interval for the Pearson correlation of paired samples.

    Parameters
    ----------
    x, y : array_like
        One-dimensional paired samples; pairs (x[i], y[i]) are resampled together.
    n_resamples : int
        Number of bootstrap resamples B (no default).
    conf : float, default 0.95
        Confidence level; NaN gives NaN bounds.
    random_state : int or None, optional
        Seed, 0 to 2**64 - 1. None is the same as 0.

    Returns
    -------
    Interval
        ``estimate`` is the mean of the finite bootstrap correlations (not the sample
        correlation); ``low`` and ``high`` are the sorted finite draws at floor(a*K) and
        floor((1-a)*K), K their number. All NaN for B = 0, empty or unequal-length
        samples (no error), or when no draw is finite (a constant sample).

    Raises
    ------
    TypeError
        If `x` or `y` holds complex, object or string values.
    ValueError
        If `x` or `y` has more than one dimension.
    OverflowError
        If `n_resamples` or `random_state` is negative.

    Examples
    --------
    >>> import quarnel as qn
    >>> x = [2.1, 3.4, 1.9, 5.6, 4.2, 3.3, 2.8, 4.9]
    >>> y = [1.0, 2.2, 1.1, 3.9, 3.0, 2.0, 2.5, 3.1]
    >>> r = qn.bootstrap_corr(x, y, 500, random_state=1)
    >>> round(r.estimate, 4), round(r.low, 4), round(r.high, 4)
    (0.9437, 0.8068, 0.9972)
    """
    a, _ = as_vector(x, "x")
    b, _ = as_vector(y, "y")
    return _new(Interval, _ext.bootstrap_corr(a, b, n_resamples, conf, random_state))


def permutation_mean_diff_test(x: ArrayLike, y: ArrayLike, n_permutations: int = 1000,
                               alternative: str = "two-sided",
                               random_state: Optional[int] = None) -> SignificanceResult:
    """Permutation test for a difference of means, mean(x) - mean(y).

    Parameters
    ----------
    x, y : array_like
        One-dimensional samples; their lengths may differ.
    n_permutations : int, default 1000
        Number of random relabellings B of the pooled sample.
    alternative : {"two-sided", "greater", "less"}, default "two-sided"
        Direction of the test; "two_sided" is accepted too.
    random_state : int or None, optional
        Seed, 0 to 2**64 - 1. None is the same as 0.

    Returns
    -------
    SignificanceResult
        ``statistic`` is the observed mean difference; ``pvalue`` is (c + 1)/(B + 1), c the
        number of permuted differences at least as extreme (|d'| >= |d| for
        "two-sided"). Both NaN for B = 0 or an empty sample; (NaN, NaN) too when the
        observed difference is NaN (no permutation is run).

    Raises
    ------
    ValueError
        If `alternative` is not one of the names above ("alternative must be one of:
        'two-sided', 'less', 'greater'"), or `x` or `y` has more than one dimension.
    TypeError
        If `x` or `y` holds complex, object or string values.
    OverflowError
        If `n_permutations` or `random_state` is negative.

    Examples
    --------
    >>> import quarnel as qn
    >>> x = [2.1, 3.4, 1.9, 5.6, 4.2, 3.3, 2.8, 4.9]
    >>> y = [1.0, 2.2, 1.1, 3.9, 3.0, 2.0, 2.5, 3.1]
    >>> r = qn.permutation_mean_diff_test(x, y, n_permutations=999, random_state=1)
    >>> round(r.statistic, 4), round(r.pvalue, 4)
    (1.175, 0.061)
    """
    a, _ = as_vector(x, "x")
    b, _ = as_vector(y, "y")
    return _new(SignificanceResult,
                _ext.permutation_mean_diff_test(a, b, n_permutations, alternative, random_state))


def permutation_corr_test(x: ArrayLike, y: ArrayLike, n_permutations: int = 1000,
                          alternative: str = "two-sided",
                          random_state: Optional[int] = None) -> SignificanceResult:
    """Permutation test for the Pearson correlation of paired samples.

    Parameters
    ----------
    x, y : array_like
        One-dimensional samples of equal length; `y` is permuted, `x` is not.
    n_permutations : int, default 1000
        Number of permutations B.
    alternative : {"two-sided", "greater", "less"}, default "two-sided"
        Direction of the test; "two_sided" is accepted too.
    random_state : int or None, optional
        Seed, 0 to 2**64 - 1. None is the same as 0.

    Returns
    -------
    SignificanceResult
        ``statistic`` is the sample correlation r, ``pvalue`` is (c + 1)/(B + 1) over the
        finite permuted correlations. (NaN, NaN) for B = 0, empty or unequal-length
        samples; (r, NaN) when r is not finite (a constant sample).

    Raises
    ------
    ValueError
        If `alternative` is not one of the names above ("alternative must be one of:
        'two-sided', 'less', 'greater'"), or `x` or `y` has more than one dimension.
    TypeError
        If `x` or `y` holds complex, object or string values.
    OverflowError
        If `n_permutations` or `random_state` is negative.

    Examples
    --------
    >>> import quarnel as qn
    >>> x = [2.1, 3.4, 1.9, 5.6, 4.2, 3.3, 2.8, 4.9]
    >>> y = [1.0, 2.2, 1.1, 3.9, 3.0, 2.0, 2.5, 3.1]
    >>> r = qn.permutation_corr_test(x, y, 999, alternative="greater", random_state=1)
    >>> round(r.statistic, 4), round(r.pvalue, 4)
    (0.949, 0.001)
    """
    a, _ = as_vector(x, "x")
    b, _ = as_vector(y, "y")
    return _new(SignificanceResult,
                _ext.permutation_corr_test(a, b, n_permutations, alternative, random_state))


def influence_mean(x: ArrayLike) -> Any:
    """Leave-one-out influence values of the mean.

    Parameters
    ----------
    x : array_like
        One-dimensional sample of real numbers; a pandas Series keeps its index.

    Returns
    -------
    numpy.ndarray or pandas.Series
        (n - 1) * (mean(x) - mean of x without x[i]) for each i; empty when `x` has fewer
        than 2 values.

    Raises
    ------
    TypeError
        If `x` holds complex, object or string values.
    ValueError
        If `x` has more than one dimension.

    Examples
    --------
    >>> import quarnel as qn
    >>> qn.influence_mean([1.0, 2.0, 3.0])
    array([-1.,  0.,  1.])
    """
    a, index = as_vector(x, "x")
    r: FloatArray = _ext.influence_mean(a)
    if index is None:
        return r
    return wrap_vector(r, index if len(r) == len(index) else index[:0], getattr(x, "name", None))


def jackknife_mean(x: ArrayLike) -> JackknifeResult:
    """Jackknife estimate of the mean, with its bias and standard error.

    Parameters
    ----------
    x : array_like
        One-dimensional sample of real numbers.

    Returns
    -------
    JackknifeResult
        ``estimate`` n*mean - (n-1)*(average leave-one-out mean), ``bias`` = estimate -
        mean, and ``standard_error`` sqrt((n-1)/n * sum of squared deviations of the
        leave-one-out means). All NaN for fewer than 2 values.

    Raises
    ------
    TypeError
        If `x` holds complex, object or string values.
    ValueError
        If `x` has more than one dimension.

    Examples
    --------
    >>> import quarnel as qn
    >>> r = qn.jackknife_mean([1.0, 2.0, 3.0])
    >>> round(r.estimate, 4), round(r.standard_error, 4)
    (2.0, 0.5774)
    """
    a, _ = as_vector(x, "x")
    return _new(JackknifeResult, _ext.jackknife_mean(a))


def jackknife_mean_ci(x: ArrayLike, conf: float = 0.95) -> Interval:
    """Jackknife estimate of the mean with a percentile interval of the leave-one-out means.

    Parameters
    ----------
    x : array_like
        One-dimensional sample of real numbers.
    conf : float, default 0.95
        Confidence level; out-of-range values clamp the indices, NaN gives NaN bounds.

    Returns
    -------
    Interval
        ``estimate`` is the jackknife estimate (as in :func:`jackknife_mean`); ``low`` and
        ``high`` are the sorted leave-one-out means at floor(a*n) and floor((1-a)*n),
        a = (1 - conf)/2, clamped to [0, n-1]. All NaN for fewer than 2 values.

    Raises
    ------
    TypeError
        If `x` holds complex, object or string values.
    ValueError
        If `x` has more than one dimension.

    Examples
    --------
    >>> import quarnel as qn
    >>> x = [2.1, 3.4, 1.9, 5.6, 4.2, 3.3, 2.8, 4.9]
    >>> r = qn.jackknife_mean_ci(x)
    >>> round(r.estimate, 4), round(r.low, 4), round(r.high, 4)
    (3.525, 3.2286, 3.7571)
    """
    a, _ = as_vector(x, "x")
    return _new(Interval, _ext.jackknife_mean_ci(a, conf))


def delete_d_jackknife_mean(x: ArrayLike, d: int) -> JackknifeResult:
    """Delete-d (block) jackknife of the mean over contiguous blocks of `d` values.

    Parameters
    ----------
    x : array_like
        One-dimensional series of real numbers.
    d : int
        Block size (required); the last block holds the remainder and may be shorter.

    Returns
    -------
    JackknifeResult
        ``estimate``, ``bias`` and ``standard_error`` computed over the finite
        block-deleted means (see :func:`jackknife_mean` with blocks in place of single
        values). All NaN when d = 0, n <= 2 or d >= n - 1.

    Raises
    ------
    TypeError
        If `x` holds complex, object or string values.
    ValueError
        If `x` has more than one dimension.
    OverflowError
        If `d` is negative.

    Examples
    --------
    >>> import quarnel as qn
    >>> x = [2.1, 3.4, 1.9, 5.6, 4.2, 3.3, 2.8, 4.9]
    >>> round(qn.delete_d_jackknife_mean(x, 2).standard_error, 4)
    0.2594
    """
    a, _ = as_vector(x, "x")
    return _new(JackknifeResult, _ext.delete_d_jackknife_mean(a, d))


def jackknife_after_bootstrap_se_mean(x: ArrayLike, n_resamples: int = 200,
                                      random_state: Optional[int] = None) -> float:
    """Jackknife-after-bootstrap estimate of the variability of the bootstrap SE of the mean.

    Parameters
    ----------
    x : array_like
        One-dimensional sample of real numbers.
    n_resamples : int, default 200
        Bootstrap resamples B per leave-one-out sample. The cost is n * B * (n - 1) draws,
        so keep B modest (100 to 500).
    random_state : int or None, optional
        Seed, 0 to 2**64 - 1. None is the same as 0.

    Returns
    -------
    float
        The jackknife standard error of the n leave-one-out bootstrap standard errors of
        the mean. NaN for B = 0 or fewer than 3 values; 0.0 for B = 1.

    Raises
    ------
    TypeError
        If `x` holds complex, object or string values.
    ValueError
        If `x` has more than one dimension.
    OverflowError
        If `n_resamples` or `random_state` is negative.

    Examples
    --------
    >>> import quarnel as qn
    >>> x = [2.1, 3.4, 1.9, 5.6, 4.2, 3.3, 2.8, 4.9]
    >>> round(qn.jackknife_after_bootstrap_se_mean(x, 100, random_state=1), 4)
    0.1016
    """
    a, _ = as_vector(x, "x")
    r: float = _ext.jackknife_after_bootstrap_se_mean(a, n_resamples, random_state)
    return r


def moving_block_bootstrap_mean_ci(x: ArrayLike, block_len: int, n_resamples: int = 1000,
                                   conf: float = 0.95,
                                   random_state: Optional[int] = None) -> Interval:
    """Moving block bootstrap interval for the mean of a dependent series.

    Parameters
    ----------
    x : array_like
        One-dimensional series of real numbers.
    block_len : int
        Block length L (required). Blocks start uniformly and are cut at the end of the
        series (no wrap-around); up to ceil(n/L) blocks are drawn per resample.
    n_resamples : int, default 1000
        Number of resamples B.
    conf : float, default 0.95
        Confidence level; NaN gives NaN bounds.
    random_state : int or None, optional
        Seed, 0 to 2**64 - 1. None is the same as 0.

    Returns
    -------
    Interval
        ``estimate`` is the sample mean; ``low``, ``high`` the interpolated quantiles of the
        resample means. All NaN when L = 0, B = 0 or `x` is empty.

    Raises
    ------
    TypeError
        If `x` holds complex, object or string values.
    ValueError
        If `x` has more than one dimension.
    OverflowError
        If `block_len`, `n_resamples` or `random_state` is negative.

    Notes
    -----
    A resample stops once it holds at least n values; its last block is not trimmed, so
    it may hold more than n values (or fewer, after ceil(n/L) blocks cut short).
    The B resamples consume one random stream in order (seeded with `random_state`
    itself), on the calling thread. Bounds interpolate linearly between neighbouring
    sorted resample means, at a = (1 - conf)/2 and 1 - a; a `conf` outside (0, 1) gives
    the extreme means and a NaN `conf` NaN bounds.

    Examples
    --------
    >>> import quarnel as qn
    >>> x = [2.1, 3.4, 1.9, 5.6, 4.2, 3.3, 2.8, 4.9]
    >>> r = qn.moving_block_bootstrap_mean_ci(x, 3, n_resamples=500, random_state=1)
    >>> round(r.estimate, 4), round(r.low, 4), round(r.high, 4)
    (3.525, 2.8667, 4.2833)
    """
    a, _ = as_vector(x, "x")
    return _new(Interval, _ext.moving_block_bootstrap_mean_ci(a, block_len, n_resamples, conf,
                                                              random_state))


def circular_block_bootstrap_mean_ci(x: ArrayLike, block_len: int, n_resamples: int = 1000,
                                     conf: float = 0.95,
                                     random_state: Optional[int] = None) -> Interval:
    """Circular block bootstrap interval for the mean of a dependent series.

    Parameters
    ----------
    x : array_like
        One-dimensional series of real numbers.
    block_len : int
        Block length L (required). Blocks wrap around the end of the series and the last
        block is trimmed, so every resample holds exactly n values.
    n_resamples : int, default 1000
        Number of resamples B.
    conf : float, default 0.95
        Confidence level; NaN gives NaN bounds.
    random_state : int or None, optional
        Seed, 0 to 2**64 - 1. None is the same as 0.

    Returns
    -------
    Interval
        ``estimate`` is the sample mean; ``low``, ``high`` the interpolated quantiles of the
        resample means. All NaN when L = 0, B = 0 or `x` is empty.

    Raises
    ------
    TypeError
        If `x` holds complex, object or string values.
    ValueError
        If `x` has more than one dimension.
    OverflowError
        If `block_len`, `n_resamples` or `random_state` is negative.

    Notes
    -----
    The B resamples consume one random stream in order (seeded with `random_state`
    itself), on the calling thread. Bounds interpolate linearly between neighbouring
    sorted resample means, at a = (1 - conf)/2 and 1 - a; a `conf` outside (0, 1) gives
    the extreme means and a NaN `conf` NaN bounds.

    Examples
    --------
    >>> import quarnel as qn
    >>> x = [2.1, 3.4, 1.9, 5.6, 4.2, 3.3, 2.8, 4.9]
    >>> r = qn.circular_block_bootstrap_mean_ci(x, 3, n_resamples=500, random_state=1)
    >>> round(r.low, 4), round(r.high, 4)
    (2.8875, 4.1269)
    """
    a, _ = as_vector(x, "x")
    return _new(Interval, _ext.circular_block_bootstrap_mean_ci(a, block_len, n_resamples, conf,
                                                                random_state))


def stationary_bootstrap_mean_ci(x: ArrayLike, block_len: int, n_resamples: int = 1000,
                                 conf: float = 0.95,
                                 random_state: Optional[int] = None) -> Interval:
    """Stationary bootstrap interval (random block lengths) for the mean of a dependent series.

    Parameters
    ----------
    x : array_like
        One-dimensional series of real numbers.
    block_len : int
        Mean block length L (required): after each value a new block starts at a uniform
        position with probability 1/L, otherwise the next value (wrapping) follows.
    n_resamples : int, default 1000
        Number of resamples B.
    conf : float, default 0.95
        Confidence level; NaN gives NaN bounds.
    random_state : int or None, optional
        Seed, 0 to 2**64 - 1. None is the same as 0.

    Returns
    -------
    Interval
        ``estimate`` is the sample mean; ``low``, ``high`` the interpolated quantiles of the
        resample means (each of exactly n values). All NaN when L = 0, B = 0 or `x` is
        empty.

    Raises
    ------
    TypeError
        If `x` holds complex, object or string values.
    ValueError
        If `x` has more than one dimension.
    OverflowError
        If `block_len`, `n_resamples` or `random_state` is negative.

    Notes
    -----
    The B resamples consume one random stream in order (seeded with `random_state`
    itself), on the calling thread. Bounds interpolate linearly between neighbouring
    sorted resample means, at a = (1 - conf)/2 and 1 - a; a `conf` outside (0, 1) gives
    the extreme means and a NaN `conf` NaN bounds.

    Examples
    --------
    >>> import quarnel as qn
    >>> x = [2.1, 3.4, 1.9, 5.6, 4.2, 3.3, 2.8, 4.9]
    >>> r = qn.stationary_bootstrap_mean_ci(x, 3, n_resamples=500, random_state=1)
    >>> round(r.low, 4), round(r.high, 4)
    (2.9059, 4.1691)
    """
    a, _ = as_vector(x, "x")
    return _new(Interval, _ext.stationary_bootstrap_mean_ci(a, block_len, n_resamples, conf,
                                                            random_state))
