"""Descriptive and robust statistics of one sample: moments, order statistics, robust
location and scale, and the configurable robust fit and score.

Every function reads a 1-D array-like of real numbers (lists, integer or float32 arrays,
strided views, pandas Series) and returns a Python float, a small named result, or, for
``robust_score``, an array (a Series for a Series input).
"""
from __future__ import annotations

from typing import Any, Callable, NamedTuple, Optional

import quarnel_ext as _ext
from numpy.typing import ArrayLike

from . import _core
from ._core import NanPolicy

__all__ = [
    "mean", "var", "std", "skew", "kurtosis", "welford", "median", "mad", "mad_std",
    "quartiles", "iqr", "percentile",
    "trimmed_mean", "trimmed_std", "winsorized_mean", "iqr_robust", "qn_scale",
    "biweight_midvariance", "huber_location",
    "robust_fit", "robust_score",
    "Quartiles", "WelfordResult", "RobustFit",
]


class Quartiles(NamedTuple):
    """The lower and upper quartiles and their difference."""
    q1: float
    q3: float
    iqr: float


class WelfordResult(NamedTuple):
    """Mean, sample variance and number of values of a one-pass summary."""
    mean: float
    variance: float
    nobs: int


class RobustFit(NamedTuple):
    """A robust location and the robust scale that goes with it."""
    location: float
    scale: float


def _twin(plain: Callable[..., Any], skipping: Callable[..., Any], a: _core.FloatArray,
          nan_policy: str) -> Any:
    # One kernel per NaN policy: the plain one propagates, its twin skips.
    if nan_policy == "propagate":
        return plain(a)
    return skipping(a) if _core.skips_nan(nan_policy, (a, "x")) else plain(a)


# --- moments -------------------------------------------------------------------------

def mean(x: ArrayLike, nan_policy: NanPolicy = "propagate") -> float:
    """Arithmetic mean.

    Parameters
    ----------
    x : array_like
        One-dimensional sample of real numbers.
    nan_policy : {'propagate', 'omit', 'raise'}, optional
        'propagate' (default): a NaN in `x` gives NaN. 'omit': NaN values are left out
        (infinities stay). 'raise': a NaN raises ValueError.

    Returns
    -------
    float
        The mean; NaN for an empty sample, or when 'omit' leaves no value.

    Raises
    ------
    TypeError
        If `x` holds complex, object or string data.
    ValueError
        If `x` has more than one dimension, `nan_policy` is unknown, or `x` holds NaN
        with ``nan_policy='raise'``.

    Notes
    -----
    The sum is one plain double accumulator fed in index order, divided by the count.

    Examples
    --------
    >>> import quarnel as qn
    >>> qn.mean([2, 4, 4, 4, 5, 5, 7, 9])
    5.0
    >>> qn.mean([1, float("nan"), 3], nan_policy="omit")
    2.0
    """
    a, _ = _core.as_vector(x, "x")
    r: float = _twin(_ext.mean_np, _ext.mean_skipna_np, a, nan_policy)
    return r


def var(x: ArrayLike, nan_policy: NanPolicy = "propagate") -> float:
    """Sample variance, with divisor n - 1.

    Parameters
    ----------
    x : array_like
        One-dimensional sample of real numbers.
    nan_policy : {'propagate', 'omit', 'raise'}, optional
        'propagate' (default): a NaN in `x` gives NaN. 'omit': NaN values are left out
        (infinities stay). 'raise': a NaN raises ValueError.

    Returns
    -------
    float
        The variance; NaN for fewer than two (remaining) values.

    Raises
    ------
    TypeError
        If `x` holds complex, object or string data.
    ValueError
        If `x` has more than one dimension, `nan_policy` is unknown, or `x` holds NaN
        with ``nan_policy='raise'``.

    Notes
    -----
    Two passes: the mean first, then the sum of squared deviations from it, both plain
    sums in index order, divided by n - 1 (NumPy's ``ddof=1``; NumPy's default is 0).

    Examples
    --------
    >>> import quarnel as qn
    >>> qn.var([1, 2, 3, 4])
    1.6666666666666667
    >>> qn.var([1, 2, float("nan"), 3, 4], nan_policy="omit")
    1.6666666666666667
    """
    a, _ = _core.as_vector(x, "x")
    r: float = _twin(_ext.var_np, _ext.var_skipna_np, a, nan_policy)
    return r


def std(x: ArrayLike, nan_policy: NanPolicy = "propagate") -> float:
    """Sample standard deviation: the square root of :func:`var` (divisor n - 1).

    Parameters
    ----------
    x : array_like
        One-dimensional sample of real numbers.
    nan_policy : {'propagate', 'omit', 'raise'}, optional
        'propagate' (default): a NaN in `x` gives NaN. 'omit': NaN values are left out
        (infinities stay). 'raise': a NaN raises ValueError.

    Returns
    -------
    float
        The standard deviation; NaN for fewer than two (remaining) values.

    Raises
    ------
    TypeError
        If `x` holds complex, object or string data.
    ValueError
        If `x` has more than one dimension, `nan_policy` is unknown, or `x` holds NaN
        with ``nan_policy='raise'``.

    Notes
    -----
    The two-pass variance of :func:`var`, then its square root.

    Examples
    --------
    >>> import quarnel as qn
    >>> round(qn.std([2, 4, 4, 4, 5, 5, 7, 9]), 6)
    2.13809
    """
    a, _ = _core.as_vector(x, "x")
    r: float = _twin(_ext.std_np, _ext.std_skipna_np, a, nan_policy)
    return r


def skew(x: ArrayLike) -> float:
    """Skewness from population moments (biased, as SciPy's ``skew`` by default).

    Parameters
    ----------
    x : array_like
        One-dimensional sample of real numbers.

    Returns
    -------
    float
        m3 / m2**1.5 with central moments divided by n; NaN for fewer than three values,
        constant data, or any NaN or infinity.

    Raises
    ------
    TypeError
        If `x` holds complex, object or string data.
    ValueError
        If `x` has more than one dimension.

    Examples
    --------
    >>> import quarnel as qn
    >>> qn.skew([2, 4, 4, 4, 5, 5, 7, 9])
    0.65625
    """
    a, _ = _core.as_vector(x, "x")
    r: float = _ext.skew_np(a)
    return r


def kurtosis(x: ArrayLike) -> float:
    """Excess kurtosis from population moments (Fisher's definition, biased).

    Parameters
    ----------
    x : array_like
        One-dimensional sample of real numbers.

    Returns
    -------
    float
        m4 / m2**2 - 3 with central moments divided by n; NaN for fewer than four
        values, constant data, or any NaN or infinity.

    Raises
    ------
    TypeError
        If `x` holds complex, object or string data.
    ValueError
        If `x` has more than one dimension.

    Examples
    --------
    >>> import quarnel as qn
    >>> qn.kurtosis([2, 4, 4, 4, 5, 5, 7, 9])
    -0.21875
    """
    a, _ = _core.as_vector(x, "x")
    r: float = _ext.kurtosis_np(a)
    return r


def welford(x: ArrayLike) -> WelfordResult:
    """Mean, sample variance and count in one streaming pass, skipping NaN.

    Parameters
    ----------
    x : array_like
        One-dimensional sample of real numbers. NaN values are always skipped
        (infinities are kept).

    Returns
    -------
    WelfordResult
        ``(mean, variance, nobs)``: the variance has divisor nobs - 1, `nobs` counts
        the values that are not NaN. One remaining
        value gives ``(value, nan, 1)``; none gives ``(nan, nan, 0)``.

    Raises
    ------
    TypeError
        If `x` holds complex, object or string data.
    ValueError
        If `x` has more than one dimension.

    Notes
    -----
    Welford's update in index order, so the result can differ from the two-pass
    :func:`var` in the last bits.

    Examples
    --------
    >>> import quarnel as qn
    >>> r = qn.welford([2, 4, float("nan"), 4, 4, 5, 5, 7, 9])
    >>> r.mean, round(r.variance, 6), r.nobs
    (5.0, 4.571429, 8)
    """
    a, _ = _core.as_vector(x, "x")
    m, v, n = _ext.welford_np(a)
    return WelfordResult(m, v, n)


# --- order statistics ----------------------------------------------------------------

def median(x: ArrayLike, nan_policy: NanPolicy = "propagate") -> float:
    """Median.

    Parameters
    ----------
    x : array_like
        One-dimensional sample of real numbers.
    nan_policy : {'propagate', 'omit', 'raise'}, optional
        'propagate' (default): a NaN in `x` gives NaN. 'omit': only the finite values
        are used (NaN and both infinities are left out). 'raise': a NaN raises
        ValueError.

    Returns
    -------
    float
        The middle value, or the mean of the two middle values for an even count; NaN
        for an empty sample or when 'omit' leaves no value.

    Raises
    ------
    TypeError
        If `x` holds complex, object or string data.
    ValueError
        If `x` has more than one dimension, `nan_policy` is unknown, or `x` holds NaN
        with ``nan_policy='raise'``.

    Notes
    -----
    Found by selection (linear time) on a private copy; the input is not reordered.

    Examples
    --------
    >>> import quarnel as qn
    >>> qn.median([3, 1, 2, 4])
    2.5
    >>> qn.median([1, float("nan"), float("inf"), 3], nan_policy="omit")
    2.0
    """
    a, _ = _core.as_vector(x, "x")
    r: float = _twin(_ext.median_np, _ext.median_skipna_np, a, nan_policy)
    return r


def mad(x: ArrayLike, nan_policy: NanPolicy = "propagate") -> float:
    """Median absolute deviation from the median, without a scale factor.

    Parameters
    ----------
    x : array_like
        One-dimensional sample of real numbers.
    nan_policy : {'propagate', 'omit', 'raise'}, optional
        'propagate' (default): a NaN in `x` gives NaN. 'omit': only the finite values
        are used (NaN and both infinities are left out). 'raise': a NaN raises
        ValueError.

    Returns
    -------
    float
        median(|x - median(x)|); NaN for an empty sample or when 'omit' leaves no value.

    Raises
    ------
    TypeError
        If `x` holds complex, object or string data.
    ValueError
        If `x` has more than one dimension, `nan_policy` is unknown, or `x` holds NaN
        with ``nan_policy='raise'``.

    See Also
    --------
    mad_std : the MAD scaled to estimate a normal standard deviation.

    Examples
    --------
    >>> import quarnel as qn
    >>> qn.mad([1, 2, 3, 4, 100])
    1.0
    """
    a, _ = _core.as_vector(x, "x")
    r: float = _twin(_ext.mad_np, _ext.mad_skipna_np, a, nan_policy)
    return r


def mad_std(x: ArrayLike) -> float:
    """Median absolute deviation scaled to estimate the standard deviation of normal data.

    Parameters
    ----------
    x : array_like
        One-dimensional sample of real numbers.

    Returns
    -------
    float
        :func:`mad` times 1.482602218505602 (one over the standard normal quantile at
        0.75); NaN for an empty sample or any NaN.

    Raises
    ------
    TypeError
        If `x` holds complex, object or string data.
    ValueError
        If `x` has more than one dimension.

    Examples
    --------
    >>> import quarnel as qn
    >>> qn.mad_std([1, 2, 3, 4, 100])
    1.482602218505602
    """
    a, _ = _core.as_vector(x, "x")
    r: float = _ext.mad_std_np(a)
    return r


def quartiles(x: ArrayLike) -> Quartiles:
    """Lower and upper quartiles and the interquartile range.

    Parameters
    ----------
    x : array_like
        One-dimensional sample of real numbers.

    Returns
    -------
    Quartiles
        ``(q1, q3, iqr)`` with ``iqr = q3 - q1``. An empty sample or any NaN gives three
        NaN; a single value x gives ``(x, x, 0.0)``.

    Raises
    ------
    TypeError
        If `x` holds complex, object or string data.
    ValueError
        If `x` has more than one dimension.

    Notes
    -----
    The 25th and 75th percentiles by linear interpolation between the sorted values
    (NumPy's default 'linear' method), from one sorted copy.

    Examples
    --------
    >>> import quarnel as qn
    >>> qn.quartiles([1, 2, 3, 4])
    Quartiles(q1=1.75, q3=3.25, iqr=1.5)
    """
    a, _ = _core.as_vector(x, "x")
    q1, q3, w = _ext.iqr_np(a)
    return Quartiles(q1, q3, w)


def iqr(x: ArrayLike, nan_policy: NanPolicy = "propagate") -> float:
    """Interquartile range, q3 - q1.

    Parameters
    ----------
    x : array_like
        One-dimensional sample of real numbers.
    nan_policy : {'propagate', 'omit', 'raise'}, optional
        'propagate' (default): a NaN in `x` gives NaN. 'omit': only the finite values
        are used (NaN and both infinities are left out). 'raise': a NaN raises
        ValueError.

    Returns
    -------
    float
        The width between the linearly interpolated quartiles; NaN for an empty sample.
        A single value gives 0.0, except under 'omit', where fewer than two finite
        values give NaN.

    Raises
    ------
    TypeError
        If `x` holds complex, object or string data.
    ValueError
        If `x` has more than one dimension, `nan_policy` is unknown, or `x` holds NaN
        with ``nan_policy='raise'``.

    See Also
    --------
    quartiles : both quartiles with the range.
    iqr_robust : the same width, NaN below two values.

    Examples
    --------
    >>> import quarnel as qn
    >>> qn.iqr([1, 2, 3, 4])
    1.5
    >>> qn.iqr([1, 2, float("nan"), 3, 4], nan_policy="omit")
    1.5
    """
    a, _ = _core.as_vector(x, "x")
    r: float = _twin(_ext.iqr_width_np, _ext.iqr_skipna_np, a, nan_policy)
    return r


def percentile(x: ArrayLike, q: float) -> float:
    """The q-th percentile, interpolated linearly between order statistics.

    Parameters
    ----------
    x : array_like
        One-dimensional sample of real numbers.
    q : float
        Percentage in [0, 100].

    Returns
    -------
    float
        NumPy's default ('linear') percentile; NaN for an empty sample or any NaN.

    Raises
    ------
    TypeError
        If `x` holds complex, object or string data.
    ValueError
        If `x` has more than one dimension, or `q` is outside [0, 100] or NaN.

    Notes
    -----
    With pos = (n - 1) q / 100, the values of rank floor(pos) and ceil(pos) are found by
    selection on a private copy and mixed by the fractional part of pos.

    Examples
    --------
    >>> import quarnel as qn
    >>> round(qn.percentile([1, 2, 3, 4, 100], 90), 6)
    61.6
    """
    a, _ = _core.as_vector(x, "x")
    r: float = _ext.percentile_np(a, q)
    return r


# --- robust estimators ---------------------------------------------------------------

def trimmed_mean(x: ArrayLike, proportion_to_cut: float,
                 nan_policy: NanPolicy = "propagate") -> float:
    """Mean after cutting a proportion of the values from each end.

    Parameters
    ----------
    x : array_like
        One-dimensional sample of real numbers.
    proportion_to_cut : float
        Fraction in [0, 0.5) cut from each end: floor(proportion_to_cut * n) values.
    nan_policy : {'propagate', 'omit', 'raise'}, optional
        'propagate' (default): a NaN in `x` gives NaN. 'omit': only the finite values
        are used (NaN and both infinities are left out). 'raise': a NaN raises
        ValueError.

    Returns
    -------
    float
        The mean of the kept values; NaN for an empty sample or when 'omit' leaves no
        value.

    Raises
    ------
    TypeError
        If `x` holds complex, object or string data.
    ValueError
        If `proportion_to_cut` is not a finite number in [0, 0.5), `x` has more than one
        dimension, `nan_policy` is unknown, or `x` holds NaN with
        ``nan_policy='raise'``.

    Notes
    -----
    The kept values are summed in ascending order, so even with no cut the result can
    differ in the last bits from :func:`mean`, which sums in input order.

    Examples
    --------
    >>> import quarnel as qn
    >>> qn.trimmed_mean([1, 2, 3, 4, 100], 0.2)
    3.0
    """
    a, _ = _core.as_vector(x, "x")
    skip = nan_policy != "propagate" and _core.skips_nan(nan_policy, (a, "x"))
    r: float = (_ext.trimmed_mean_skipna_np if skip else _ext.trimmed_mean_np)(a, proportion_to_cut)
    return r


def trimmed_std(x: ArrayLike, proportion_to_cut: float) -> float:
    """Standard deviation (divisor m - 1) of the m values left after trimming each end.

    Parameters
    ----------
    x : array_like
        One-dimensional sample of real numbers.
    proportion_to_cut : float
        Fraction cut from each end: floor(proportion_to_cut * n) values.

    Returns
    -------
    float
        The trimmed standard deviation; NaN for fewer than two kept values, any NaN in
        `x`, or a proportion that is not a finite number in [0, 0.5) (no error is
        raised for it).

    Raises
    ------
    TypeError
        If `x` holds complex, object or string data.
    ValueError
        If `x` has more than one dimension.

    Notes
    -----
    Two passes over the kept values in ascending order.

    Examples
    --------
    >>> import quarnel as qn
    >>> qn.trimmed_std([1, 2, 3, 4, 100], 0.2)
    1.0
    """
    a, _ = _core.as_vector(x, "x")
    r: float = _ext.trimmed_std_np(a, proportion_to_cut)
    return r


def winsorized_mean(x: ArrayLike, lower_percentile: float, upper_percentile: float) -> float:
    """Mean after clipping the values to two of their percentiles.

    Parameters
    ----------
    x : array_like
        One-dimensional sample of real numbers.
    lower_percentile, upper_percentile : float
        Percentages (0 to 100) whose linearly interpolated percentiles are the clipping
        limits. A lower percentile below 0 acts as 0.

    Returns
    -------
    float
        The mean of the clipped values; NaN for an empty sample, any NaN in `x`, or
        ``lower_percentile >= upper_percentile`` (no error is raised for it).

    Raises
    ------
    TypeError
        If `x` holds complex, object or string data.
    ValueError
        If `x` has more than one dimension.

    Notes
    -----
    The clipped values are summed in ascending order.

    Examples
    --------
    >>> import quarnel as qn
    >>> round(qn.winsorized_mean([1, 2, 3, 4, 100], 10, 90), 6)
    14.4
    """
    a, _ = _core.as_vector(x, "x")
    r: float = _ext.winsorized_mean_np(a, lower_percentile, upper_percentile)
    return r


def iqr_robust(x: ArrayLike) -> float:
    """Interquartile range that needs at least two values.

    Parameters
    ----------
    x : array_like
        One-dimensional sample of real numbers.

    Returns
    -------
    float
        q3 - q1 from linearly interpolated quartiles, as :func:`iqr`; NaN for fewer than
        two values or any NaN (where :func:`iqr` gives 0.0 for one value).

    Raises
    ------
    TypeError
        If `x` holds complex, object or string data.
    ValueError
        If `x` has more than one dimension.

    Examples
    --------
    >>> import quarnel as qn
    >>> qn.iqr_robust([1, 2, 3, 4])
    1.5
    >>> qn.iqr_robust([7])
    nan
    """
    a, _ = _core.as_vector(x, "x")
    r: float = _ext.iqr_robust_np(a)
    return r


def qn_scale(x: ArrayLike) -> float:
    """Rousseeuw and Croux's Qn scale estimator.

    Parameters
    ----------
    x : array_like
        One-dimensional sample of real numbers.

    Returns
    -------
    float
        2.2219 times the order statistic of rank floor(m / 4) (counting from 0) of the
        m = n(n - 1)/2 absolute pairwise differences; for two values, 0.8224 times
        their distance; NaN for fewer than two values or any NaN.

    Raises
    ------
    TypeError
        If `x` holds complex, object or string data.
    ValueError
        If `x` has more than one dimension.

    Notes
    -----
    No small-sample correction is applied. All pairwise differences are held in memory
    (n(n - 1)/2 doubles), so memory grows with the square of n.

    Examples
    --------
    >>> import quarnel as qn
    >>> qn.qn_scale([1, 2, 4])
    2.2219
    """
    a, _ = _core.as_vector(x, "x")
    r: float = _ext.qn_scale_np(a)
    return r


def biweight_midvariance(x: ArrayLike, c: Optional[float] = None) -> float:
    """Tukey's biweight midvariance.

    Parameters
    ----------
    x : array_like
        One-dimensional sample of real numbers.
    c : float, optional
        Tuning constant in units of the (raw) MAD; None means 9.0.

    Returns
    -------
    float
        n * sum(w**4 d**2) / (sum(w (1 - 5 u**2)))**2 over the values with |u| < 1, where
        d = x - median, u = d / (c MAD) and w = 1 - u**2; n counts all values. NaN for
        fewer than two values, a MAD that is zero or not finite (more than half the
        values equal, or any NaN), or a zero denominator.

    Raises
    ------
    TypeError
        If `x` holds complex, object or string data.
    ValueError
        If `x` has more than one dimension.

    Examples
    --------
    >>> import quarnel as qn
    >>> round(qn.biweight_midvariance([2, 4, 4, 4, 5, 5, 7, 9]), 6)
    2.147042
    """
    a, _ = _core.as_vector(x, "x")
    r: float = _ext.biweight_midvariance_np(a, c)
    return r


def huber_location(x: ArrayLike, k: Optional[float] = None,
                   max_iter: Optional[int] = None) -> float:
    """Huber M-estimate of location with a fixed MAD scale.

    Parameters
    ----------
    x : array_like
        One-dimensional sample of real numbers.
    k : float, optional
        Huber threshold in units of the scale; None means 1.345.
    max_iter : int, optional
        Largest number of updates (non-negative); None means 30. With 0 the median is
        returned.

    Returns
    -------
    float
        The location; the median when the MAD is zero or not finite (so constant data
        give the constant and any NaN gives NaN); NaN for an empty sample.

    Raises
    ------
    TypeError
        If `x` holds complex, object or string data.
    ValueError
        If `x` has more than one dimension.
    OverflowError
        If `max_iter` is negative.

    Notes
    -----
    Starts from the median with scale s = 1.4826 * MAD, held fixed. Each update adds
    s * sum(psi(u)) / sum(weight) with u = (x - mu) / s, psi(u) = u and weight 1 for
    |u| <= k, psi(u) = k * sign(u) and weight k / |u| beyond. It stops once an update is
    smaller than 1e-6 * s, or after `max_iter` updates.

    Examples
    --------
    >>> import quarnel as qn
    >>> round(qn.huber_location([2, 4, 4, 4, 5, 5, 7, 9]), 6)
    4.59941
    >>> qn.huber_location([1, 2, 3, 4, 100], max_iter=0)
    3.0
    """
    a, _ = _core.as_vector(x, "x")
    r: float = _ext.huber_location_np(a, k, max_iter)
    return r


# --- configurable robust model -------------------------------------------------------


def robust_fit(x: ArrayLike, location: str = "median", scale: str = "mad",
               c: float = 1.345, trim: float = 0.1, max_iter: int = 50, tol: float = 1e-6,
               mad_consistent: bool = True) -> RobustFit:
    """Robust location and scale of a sample.

    Parameters
    ----------
    x : array_like
        One-dimensional sample of real numbers.
    location : {'median', 'trimmed_mean', 'huber'}, optional
        Location estimator (names are case-sensitive). 'trimmed_mean' cuts `trim`
        from each end; 'huber' iterates from the median with the chosen `scale`.
    scale : {'mad', 'iqr', 'qn'}, optional
        Scale estimator: the MAD (times 1.482602218505602 when `mad_consistent`), the
        interquartile range (NaN below two values) or the Qn scale.
    c : float, optional
        Huber threshold in units of the scale (only for 'huber').
    trim : float, optional
        Proportion cut from each end (only for 'trimmed_mean'); a value outside
        [0, 0.5) gives a NaN location.
    max_iter : int, optional
        Largest number of Huber updates (non-negative); 0 returns the median.
    tol : float, optional
        The Huber iteration stops once an update is smaller than ``tol * scale``.
    mad_consistent : bool, optional
        Scale the MAD to estimate a normal standard deviation.

    Returns
    -------
    RobustFit
        ``(location, scale)``; ``(nan, nan)`` for an empty sample or any NaN in `x`.

    Raises
    ------
    TypeError
        If `x` holds complex, object or string data.
    ValueError
        If `x` has more than one dimension, or `location` or `scale` is not one of the
        names above.

    Notes
    -----
    The scale is computed once from the data and, for 'huber', held fixed during the
    iteration. ``quarnel.RobustStats`` holds the same configuration parsed once, for
    fitting many samples.

    Examples
    --------
    >>> import quarnel as qn
    >>> qn.robust_fit([1, 2, 3, 4, 100])
    RobustFit(location=3.0, scale=1.482602218505602)
    >>> qn.robust_fit([1, 2, 3, 4, 100], scale="iqr", mad_consistent=False)
    RobustFit(location=3.0, scale=2.0)
    """
    a, _ = _core.as_vector(x, "x")
    loc, sc = _ext.robust_fit(a, location, scale, c, trim, max_iter, tol, mad_consistent)
    return RobustFit(loc, sc)


def robust_score(x: ArrayLike, location: str = "median", scale: str = "mad",
                 c: float = 1.345, trim: float = 0.1, max_iter: int = 50, tol: float = 1e-6,
                 mad_consistent: bool = True) -> Any:
    """Robust z-scores: (x - location) / scale.

    Parameters
    ----------
    x : array_like
        One-dimensional sample of real numbers.
    location : {'median', 'trimmed_mean', 'huber'}, optional
        Location estimator (names are case-sensitive). 'trimmed_mean' cuts `trim`
        from each end; 'huber' iterates from the median with the chosen `scale`.
    scale : {'mad', 'iqr', 'qn'}, optional
        Scale estimator: the MAD (times 1.482602218505602 when `mad_consistent`), the
        interquartile range (NaN below two values) or the Qn scale.
    c : float, optional
        Huber threshold in units of the scale (only for 'huber').
    trim : float, optional
        Proportion cut from each end (only for 'trimmed_mean'); a value outside
        [0, 0.5) gives a NaN location.
    max_iter : int, optional
        Largest number of Huber updates (non-negative); 0 returns the median.
    tol : float, optional
        The Huber iteration stops once an update is smaller than ``tol * scale``.
    mad_consistent : bool, optional
        Scale the MAD to estimate a normal standard deviation.

    Returns
    -------
    numpy.ndarray or pandas.Series
        The scores, a Series on the input's index for a Series input. When the scale
        is zero or not finite (constant data, any NaN) every score is NaN. An empty
        sample gives an array holding one NaN (not a Series, whose index would not fit).

    Raises
    ------
    TypeError
        If `x` holds complex, object or string data.
    ValueError
        If `x` has more than one dimension, or `location` or `scale` is not one of the
        names above.

    Notes
    -----
    Location and scale as :func:`robust_fit` gives them.

    Examples
    --------
    >>> import numpy as np
    >>> import quarnel as qn
    >>> np.round(qn.robust_score([1, 2, 3, 4, 100]), 3)
    array([-1.349, -0.674,  0.   ,  0.674, 65.426])
    """
    a, index = _core.as_vector(x, "x")
    z = _ext.robust_score(a, location, scale, c, trim, max_iter, tol, mad_consistent)
    if index is None or len(z) != len(index):
        return z
    return _core.wrap_vector(z, index, getattr(x, "name", None))

