"""Transforms of a series, outlier flags, a Gaussian kernel density estimate and axis means.

Element-wise transforms return an array of the input's length, or a pandas Series on the
input's index (and with its name) when a Series is passed. Transforms that also report
summary values return small named results.
"""
from __future__ import annotations

from typing import Any, NamedTuple, Optional, Tuple

import numpy as np
import quarnel_ext as _ext
from numpy.typing import ArrayLike

from . import _core
from ._core import FloatArray, Labels, NanPolicy

__all__ = [
    "zscore", "robust_scale", "minmax_scale", "winsorize", "winsorize_clip", "diff",
    "pct_change", "cumsum", "cummean", "ewma", "ecdf", "quantile_bins", "sign_mask",
    "demean_with_signs", "pad_nan", "iqr_outliers", "zscore_outliers", "kde_gaussian",
    "mean_axis", "mean_over_last_axis",
    "RobustScaleResult", "MinMaxScaleResult", "ECDFResult", "DemeanSignsResult",
    "KDEResult",
]

_F64 = np.dtype(np.float64)


class RobustScaleResult(NamedTuple):
    """Robustly scaled values with the median and raw MAD used for them."""
    scaled: Any
    median: float
    mad: float


class MinMaxScaleResult(NamedTuple):
    """Values mapped onto [0, 1] with the minimum and maximum used for them."""
    scaled: Any
    min: float
    max: float


class ECDFResult(NamedTuple):
    """Sorted values and the empirical distribution function at each of them."""
    values: FloatArray
    probabilities: FloatArray


class DemeanSignsResult(NamedTuple):
    """Deviations from the mean and their signs (-1, 0 or 1)."""
    demeaned: Any
    signs: Any


class KDEResult(NamedTuple):
    """Evaluation grid and the estimated density on it."""
    grid: FloatArray
    density: FloatArray


def _like(values: Any, x: Any, index: Labels) -> Any:
    # Put a Series input's index and name back on an element-wise result.
    return _core.wrap_vector(values, index, getattr(x, "name", None))


# --- scaling -------------------------------------------------------------------------

def zscore(x: ArrayLike, nan_policy: NanPolicy = "propagate") -> Any:
    """Standard scores (x - mean) / std, with the sample standard deviation (n - 1).

    Parameters
    ----------
    x : array_like
        One-dimensional sample of real numbers (a Series keeps its index).
    nan_policy : {'propagate', 'omit', 'raise'}, optional
        'propagate' (default): a NaN or infinity anywhere makes every score NaN.
        'omit': mean and standard deviation come from the values that are not NaN, and
        NaN inputs get NaN scores (infinities are not left out). 'raise': a NaN raises
        ValueError.

    Returns
    -------
    numpy.ndarray or pandas.Series
        The scores, same length as `x`. All NaN when the standard deviation is not a
        positive finite number (fewer than two values, constant data).

    Raises
    ------
    TypeError
        If `x` holds complex, object or string data.
    ValueError
        If `x` has more than one dimension, `nan_policy` is unknown, or `x` holds NaN
        with ``nan_policy='raise'``.

    Notes
    -----
    The divisor n - 1 matches ``scipy.stats.zscore(x, ddof=1)``, not SciPy's default.

    Examples
    --------
    >>> import numpy as np
    >>> import quarnel as qn
    >>> np.round(qn.zscore([1, 2, 3]), 3)
    array([-1.,  0.,  1.])
    >>> np.round(qn.zscore([1, np.nan, 3], nan_policy="omit"), 4)
    array([-0.7071,     nan,  0.7071])
    """
    a, index = _core.as_vector(x, "x")
    skip = nan_policy != "propagate" and _core.skips_nan(nan_policy, (a, "x"))
    z = _ext.zscore_skipna_np(a) if skip else _ext.zscore_np(a)
    return z if index is None else _like(z, x, index)


def robust_scale(x: ArrayLike, scale_factor: float) -> RobustScaleResult:
    """Centre on the median and divide by a multiple of the MAD.

    Parameters
    ----------
    x : array_like
        One-dimensional sample of real numbers (a Series keeps its index).
    scale_factor : float
        Multiplier of the raw MAD; 1.4826 makes the scale estimate a normal standard
        deviation.

    Returns
    -------
    RobustScaleResult
        ``(scaled, median, mad)``: ``scaled = (x - median) / (scale_factor * mad)`` and
        the raw MAD (without the factor). A MAD of zero is replaced by 1e-12 (the factor
        is then not applied), so ties at the median give very large scores rather than
        NaN. A NaN anywhere gives NaN everywhere; an empty sample gives an empty array
        with NaN median and MAD.

    Raises
    ------
    TypeError
        If `x` holds complex, object or string data.
    ValueError
        If `x` has more than one dimension.

    Examples
    --------
    >>> import numpy as np
    >>> import quarnel as qn
    >>> r = qn.robust_scale([2, 4, 4, 4, 5, 5, 7, 9], 1.0)
    >>> r.scaled, r.median, r.mad
    (array([-5., -1., -1., -1.,  1.,  1.,  5.,  9.]), 4.5, 0.5)
    """
    a, index = _core.as_vector(x, "x")
    out, med, mad_ = _ext.robust_scale_np(a, scale_factor)
    return RobustScaleResult(out if index is None else _like(out, x, index), med, mad_)


def minmax_scale(x: ArrayLike) -> MinMaxScaleResult:
    """Map the values linearly onto [0, 1].

    Parameters
    ----------
    x : array_like
        One-dimensional sample of real numbers (a Series keeps its index).

    Returns
    -------
    MinMaxScaleResult
        ``(scaled, min, max)`` with ``scaled = (x - min) / (max - min)``; all zeros when
        min equals max. NaN values after the first are passed over when finding the
        bounds and stay NaN; a NaN first value makes both bounds and every scaled value
        NaN. An empty sample gives an empty array with NaN bounds.

    Raises
    ------
    TypeError
        If `x` holds complex, object or string data.
    ValueError
        If `x` has more than one dimension.

    Examples
    --------
    >>> import quarnel as qn
    >>> qn.minmax_scale([2, 3, 4])
    MinMaxScaleResult(scaled=array([0. , 0.5, 1. ]), min=2.0, max=4.0)
    """
    a, index = _core.as_vector(x, "x")
    out, lo, hi = _ext.minmax_scale_np(a)
    return MinMaxScaleResult(out if index is None else _like(out, x, index), lo, hi)


def winsorize(x: ArrayLike, lower_q: float, upper_q: float) -> Any:
    """Clip the values to two of their own quantiles.

    Parameters
    ----------
    x : array_like
        One-dimensional sample of real numbers (a Series keeps its index).
    lower_q, upper_q : float
        Quantiles as fractions, ``0 <= lower_q < upper_q <= 1``; the limits are the
        linearly interpolated percentiles at ``100 * lower_q`` and ``100 * upper_q``.

    Returns
    -------
    numpy.ndarray or pandas.Series
        The clipped values, same length as `x`. If `x` holds a NaN the limits are NaN and
        the values come back unchanged.

    Raises
    ------
    TypeError
        If `x` holds complex, object or string data.
    ValueError
        If the quantiles do not satisfy ``0 <= lower_q < upper_q <= 1`` (NaN fails), or
        `x` has more than one dimension.

    Examples
    --------
    >>> import numpy as np
    >>> import quarnel as qn
    >>> np.round(qn.winsorize([1, 2, 3, 4, 100], 0.1, 0.9), 3)
    array([ 1.4,  2. ,  3. ,  4. , 61.6])
    """
    a, index = _core.as_vector(x, "x")
    out = _ext.winsorize_np(a, lower_q, upper_q)
    return out if index is None else _like(out, x, index)


def winsorize_clip(x: ArrayLike, lower: float, upper: float) -> Any:
    """Clip the values to fixed bounds.

    Parameters
    ----------
    x : array_like
        One-dimensional sample of real numbers (a Series keeps its index).
    lower, upper : float
        The bounds; given the wrong way round they are swapped.

    Returns
    -------
    numpy.ndarray or pandas.Series
        The clipped values, same length as `x`; NaN values stay NaN.

    Raises
    ------
    TypeError
        If `x` holds complex, object or string data.
    ValueError
        If `x` has more than one dimension.

    Notes
    -----
    When a bound is NaN the swap test fails both ways: the lower bound becomes `upper`
    and the upper bound `lower`, and no comparison with the NaN one clips.

    Examples
    --------
    >>> import quarnel as qn
    >>> qn.winsorize_clip([1, 5, 10], 8, 2)
    array([2., 5., 8.])
    """
    a, index = _core.as_vector(x, "x")
    out = _ext.winsorize_clip_np(a, lower, upper)
    return out if index is None else _like(out, x, index)


# --- differences and running statistics ----------------------------------------------

def diff(x: ArrayLike, periods: int = 1) -> Any:
    """Difference with the value `periods` places earlier, keeping the input's length.

    Parameters
    ----------
    x : array_like
        One-dimensional sample of real numbers (a Series keeps its index).
    periods : int, optional
        Lag; a negative lag differences with a later value (``x[i] - x[i + m]``).

    Returns
    -------
    numpy.ndarray or pandas.Series
        ``x[i] - x[i - periods]``, same length as `x`, with NaN in the `periods`
        positions that have no partner (at the start for positive, at the end for
        negative lags), as pandas' ``Series.diff``. ``periods=0`` gives zeros without
        reading the values (even NaN give 0); ``|periods| >= len(x)`` gives all NaN.

    Raises
    ------
    TypeError
        If `x` holds complex, object or string data.
    ValueError
        If `x` has more than one dimension.

    Examples
    --------
    >>> import quarnel as qn
    >>> qn.diff([1, 4, 9])
    array([nan,  3.,  5.])
    >>> qn.diff([1, 4, 9], -1)
    array([-3., -5., nan])
    """
    a, index = _core.as_vector(x, "x")
    out = _ext.diff_np(a, periods)
    return out if index is None else _like(out, x, index)


def pct_change(x: ArrayLike, periods: int = 1) -> Any:
    """Relative change from the value `periods` places earlier, keeping the input's length.

    Parameters
    ----------
    x : array_like
        One-dimensional sample of real numbers (a Series keeps its index).
    periods : int, optional
        Lag; a negative lag compares with a later value.

    Returns
    -------
    numpy.ndarray or pandas.Series
        ``(x[i] - b) / b`` with ``b = x[i - periods]``, same length as `x`; NaN where
        there is no partner, where the base b is zero, and everywhere for
        ``periods=0`` or ``|periods| >= len(x)``. NaN values are not filled first.

    Raises
    ------
    TypeError
        If `x` holds complex, object or string data.
    ValueError
        If `x` has more than one dimension.

    Examples
    --------
    >>> import quarnel as qn
    >>> qn.pct_change([2, 3, 6])
    array([nan, 0.5, 1. ])
    >>> qn.pct_change([0, 5, 10])
    array([nan, nan,  1.])
    """
    a, index = _core.as_vector(x, "x")
    out = _ext.pct_change_np(a, periods)
    return out if index is None else _like(out, x, index)


def cumsum(x: ArrayLike) -> Any:
    """Running sum.

    Parameters
    ----------
    x : array_like
        One-dimensional sample of real numbers (a Series keeps its index).

    Returns
    -------
    numpy.ndarray or pandas.Series
        ``x[0] + ... + x[i]`` at each i; a NaN makes every later value NaN.

    Raises
    ------
    TypeError
        If `x` holds complex, object or string data.
    ValueError
        If `x` has more than one dimension.

    Examples
    --------
    >>> import quarnel as qn
    >>> qn.cumsum([1, 2, 3, 4])
    array([ 1.,  3.,  6., 10.])
    """
    a, index = _core.as_vector(x, "x")
    out = _ext.cumsum_np(a)
    return out if index is None else _like(out, x, index)


def cummean(x: ArrayLike) -> Any:
    """Running mean: the running sum divided by the number of values so far.

    Parameters
    ----------
    x : array_like
        One-dimensional sample of real numbers (a Series keeps its index).

    Returns
    -------
    numpy.ndarray or pandas.Series
        ``(x[0] + ... + x[i]) / (i + 1)`` at each i; a NaN makes every later value NaN.

    Raises
    ------
    TypeError
        If `x` holds complex, object or string data.
    ValueError
        If `x` has more than one dimension.

    Examples
    --------
    >>> import quarnel as qn
    >>> qn.cummean([1, 2, 3, 4])
    array([1. , 1.5, 2. , 2.5])
    """
    a, index = _core.as_vector(x, "x")
    out = _ext.cummean_np(a)
    return out if index is None else _like(out, x, index)


def ewma(x: ArrayLike, alpha: float) -> Any:
    """Exponentially weighted moving average, started at the first value.

    Parameters
    ----------
    x : array_like
        One-dimensional sample of real numbers (a Series keeps its index).
    alpha : float
        Smoothing factor, ``0 < alpha <= 1``; 1 returns the input.

    Returns
    -------
    numpy.ndarray or pandas.Series
        ``out[0] = x[0]``, ``out[i] = (1 - alpha) * out[i - 1] + alpha * x[i]``, the
        recursion of pandas' ``ewm(alpha=alpha, adjust=False).mean()`` without its NaN
        handling: a NaN makes every later value NaN.

    Raises
    ------
    TypeError
        If `x` holds complex, object or string data.
    ValueError
        If `alpha` is not a positive finite number at most 1, or `x` has more than one
        dimension.

    Examples
    --------
    >>> import quarnel as qn
    >>> qn.ewma([1, 3, 5], 0.5)
    array([1. , 2. , 3.5])
    """
    a, index = _core.as_vector(x, "x")
    out = _ext.ewma_np(a, alpha)
    return out if index is None else _like(out, x, index)


# --- ranks and signs -----------------------------------------------------------------

def ecdf(x: ArrayLike) -> ECDFResult:
    """Empirical distribution function at each sorted value.

    Parameters
    ----------
    x : array_like
        One-dimensional sample of real numbers.

    Returns
    -------
    ECDFResult
        ``(values, probabilities)``: the values sorted ascending and ``(i + 1) / n`` for
        the i-th of them. Ties are not merged (each copy gets its own step). NaN values
        are sorted to the end (a NaN with the sign bit set to the front). Both are plain
        arrays even for a Series input, since sorting breaks the link to its index.

    Raises
    ------
    TypeError
        If `x` holds complex, object or string data.
    ValueError
        If `x` has more than one dimension.

    Examples
    --------
    >>> import numpy as np
    >>> import quarnel as qn
    >>> v, p = qn.ecdf([3, 1, 3])
    >>> v, np.round(p, 3)
    (array([1., 3., 3.]), array([0.333, 0.667, 1.   ]))
    """
    a, _ = _core.as_vector(x, "x")
    v, p = _ext.ecdf_np(a)
    return ECDFResult(v, p)


def quantile_bins(x: ArrayLike, n_bins: int) -> Any:
    """Assign each value to one of `n_bins` equal-count bins by rank.

    Parameters
    ----------
    x : array_like
        One-dimensional sample of real numbers (a Series keeps its index).
    n_bins : int
        Number of bins, at least 1.

    Returns
    -------
    numpy.ndarray or pandas.Series
        int64 bin numbers 0 ... n_bins - 1, same length as `x`. Bin b holds the sorted
        positions from floor(n b / n_bins) up to floor(n (b + 1) / n_bins); equal values
        are ranked in input order, so ties can fall into different bins. With more bins
        than values some bin numbers do not occur.

    Raises
    ------
    TypeError
        If `x` holds complex, object or string data.
    ValueError
        If `n_bins` is 0, or `x` has more than one dimension.
    OverflowError
        If `n_bins` is negative.

    Examples
    --------
    >>> import quarnel as qn
    >>> qn.quantile_bins([10, 40, 20, 30], 2)
    array([0, 1, 0, 1])
    """
    a, index = _core.as_vector(x, "x")
    out = _ext.quantile_bins_np(a, n_bins)
    return out if index is None else _like(out, x, index)


def sign_mask(x: ArrayLike) -> Any:
    """Signs of the values as int8: 1, -1, or 0 for zero and NaN.

    Parameters
    ----------
    x : array_like
        One-dimensional sample of real numbers (a Series keeps its index).

    Returns
    -------
    numpy.ndarray or pandas.Series
        int8 signs, same length as `x`. Unlike ``numpy.sign``, NaN gives 0.

    Raises
    ------
    TypeError
        If `x` holds complex, object or string data.
    ValueError
        If `x` has more than one dimension.

    Examples
    --------
    >>> import numpy as np
    >>> import quarnel as qn
    >>> qn.sign_mask([-1.5, 0, 2, np.nan])
    array([-1,  0,  1,  0], dtype=int8)
    """
    a, index = _core.as_vector(x, "x")
    out = _ext.sign_mask_np(a)
    return out if index is None else _like(out, x, index)


def demean_with_signs(x: ArrayLike) -> DemeanSignsResult:
    """Deviations from the mean and their int8 signs.

    Parameters
    ----------
    x : array_like
        One-dimensional sample of real numbers (a Series keeps its index on both
        results).

    Returns
    -------
    DemeanSignsResult
        ``(demeaned, signs)``: ``x - mean(x)`` and its signs as :func:`sign_mask` gives
        them (a NaN in `x` makes every deviation NaN and every sign 0).

    Raises
    ------
    TypeError
        If `x` holds complex, object or string data.
    ValueError
        If `x` has more than one dimension.

    Examples
    --------
    >>> import quarnel as qn
    >>> qn.demean_with_signs([1, 2, 6])
    DemeanSignsResult(demeaned=array([-2., -1.,  3.]), signs=array([-1, -1,  1], dtype=int8))
    """
    a, index = _core.as_vector(x, "x")
    d, s = _ext.demean_with_signs_np(a)
    if index is None:
        return DemeanSignsResult(d, s)
    return DemeanSignsResult(_like(d, x, index), _like(s, x, index))


def pad_nan(n: int) -> FloatArray:
    """An array of `n` NaN values.

    Parameters
    ----------
    n : int
        Length, non-negative.

    Returns
    -------
    numpy.ndarray
        float64 array of `n` NaN.

    Raises
    ------
    OverflowError
        If `n` is negative.
    MemoryError
        If the array cannot be allocated.

    Examples
    --------
    >>> import quarnel as qn
    >>> qn.pad_nan(3)
    array([nan, nan, nan])
    """
    out: FloatArray = _ext.pad_nan_np(n)
    return out


# --- outlier flags -------------------------------------------------------------------

def iqr_outliers(x: ArrayLike, k: float = 1.5) -> Any:
    """Flag values outside Tukey's fences q1 - k * iqr and q3 + k * iqr.

    Parameters
    ----------
    x : array_like
        One-dimensional sample of real numbers (a Series keeps its index).
    k : float, optional
        Fence distance in interquartile ranges.

    Returns
    -------
    numpy.ndarray or pandas.Series
        bool flags, same length as `x`, True strictly beyond a fence. Quartiles are
        linearly interpolated. If `x` is empty or holds a NaN nothing is flagged.

    Raises
    ------
    TypeError
        If `x` holds complex, object or string data.
    ValueError
        If `x` has more than one dimension.

    Examples
    --------
    >>> import quarnel as qn
    >>> qn.iqr_outliers([1, 2, 3, 4, 100])
    array([False, False, False, False,  True])
    """
    a, index = _core.as_vector(x, "x")
    out = _ext.iqr_outliers_np(a, k)
    return out if index is None else _like(out, x, index)


def zscore_outliers(x: ArrayLike, threshold: float = 3.0) -> Any:
    """Flag values whose standard score exceeds a threshold in absolute value.

    Parameters
    ----------
    x : array_like
        One-dimensional sample of real numbers (a Series keeps its index).
    threshold : float, optional
        Flag where ``|x - mean| / std > threshold`` (strictly), with the sample
        standard deviation (divisor n - 1).

    Returns
    -------
    numpy.ndarray or pandas.Series
        bool flags, same length as `x`. Nothing is flagged for a single value,
        constant data or a NaN in `x`.

    Raises
    ------
    TypeError
        If `x` holds complex, object or string data.
    ValueError
        If `x` has more than one dimension.

    Examples
    --------
    >>> import quarnel as qn
    >>> qn.zscore_outliers([1, 2, 3, 4, 100], threshold=1.5)
    array([False, False, False, False,  True])
    """
    a, index = _core.as_vector(x, "x")
    out = _ext.zscore_outliers_np(a, threshold)
    return out if index is None else _like(out, x, index)


# --- density -------------------------------------------------------------------------

def kde_gaussian(x: ArrayLike, points: int = 200,
                 bandwidth: Optional[float] = None) -> KDEResult:
    """Gaussian kernel density estimate on an evenly spaced grid.

    Parameters
    ----------
    x : array_like
        One-dimensional sample of finite real numbers.
    points : int, optional
        Number of grid points, at least 1.
    bandwidth : float, optional
        Kernel standard deviation h, a positive finite number. None uses Scott's rule
        ``h = n**(-1/5) * std(x)`` (sample standard deviation, divisor n - 1).

    Returns
    -------
    KDEResult
        ``(grid, density)``, each of length `points`. The grid runs from
        ``min(x) - 3h`` to ``max(x) + 3h``; a single point sits at the middle of that
        range.

    Raises
    ------
    TypeError
        If `x` holds complex, object or string data.
    ValueError
        If `points` is 0, `x` is empty, holds NaN or infinity, or has more than one
        dimension, `bandwidth` is not a positive finite number, or `bandwidth` is None
        and the data are a single value or constant.
    OverflowError
        If `points` is negative.

    Notes
    -----
    ``density[j] = sum_i exp(-u**2 / 2) / (n h sqrt(2 pi))`` with
    ``u = (grid[j] - x[i]) / h``; the cost is ``points * n`` exponentials. With Scott's
    rule this matches ``scipy.stats.gaussian_kde(x, bw_method="scott")``.

    Examples
    --------
    >>> import numpy as np
    >>> import quarnel as qn
    >>> grid, dens = qn.kde_gaussian([0, 1, 2, 4], points=5)
    >>> np.round(grid, 3)
    array([-3.883, -0.941,  2.   ,  4.941,  7.883])
    >>> np.round(dens, 4)
    array([0.0009, 0.09  , 0.1809, 0.0658, 0.0009])
    """
    a, _ = _core.as_vector(x, "x")
    g, d = _ext.kde_gaussian_np(a, points, bandwidth)
    return KDEResult(g, d)


# --- axis means ----------------------------------------------------------------------

def _real_nd(x: ArrayLike, name: str) -> FloatArray:
    # Any number of dimensions and any layout: the axis kernels read strides themselves.
    arr = np.asarray(x)
    if arr.dtype.kind not in "biuf":
        raise TypeError(f"{name} must hold real numbers, not values of dtype {arr.dtype}")
    return arr.astype(np.float64, copy=False)


def _frame_or_array(x: ArrayLike) -> Tuple[FloatArray, Labels, Labels]:
    # A DataFrame keeps its labels; a 1-D input must be contiguous for the kernels.
    if type(x) is np.ndarray and x.dtype is _F64 and (x.ndim != 1 or x.flags.c_contiguous):
        return x, None, None
    pd = _core.pandas_module()
    if pd is not None and isinstance(x, pd.DataFrame):
        for col, dt in x.dtypes.items():
            if dt.kind not in "biuf":
                raise TypeError(f"x must hold real numbers; column {col!r} has dtype {dt}")
        # a one-block frame comes back as a column-major view, which the kernels read as is
        arr: FloatArray = x.to_numpy(dtype=np.float64, na_value=np.nan)
        return arr, x.index, x.columns
    if pd is not None and isinstance(x, pd.Series):
        return _core.as_vector(x, "x")[0], None, None
    arr = _real_nd(x, "x")
    if arr.ndim == 1:
        return np.ascontiguousarray(arr), None, None
    return arr, None, None


def mean_axis(x: ArrayLike, axis: int = 0, nan_policy: NanPolicy = "propagate") -> Any:
    """Means along one axis of a 1-D or 2-D array, or of a DataFrame.

    Parameters
    ----------
    x : array_like or pandas.DataFrame
        One- or two-dimensional real data, any memory layout.
    axis : int, optional
        0 for the mean of each column (the only axis of 1-D data), 1 for the mean of
        each row; -1 and -2 count from the end as in NumPy.
    nan_policy : {'propagate', 'omit', 'raise'}, optional
        'propagate' (default): a NaN gives NaN for its line. 'omit': NaN values are
        left out (a line with none left gives NaN). 'raise': a NaN raises ValueError.

    Returns
    -------
    numpy.ndarray or pandas.Series
        One mean per column (axis 0) or per row (axis 1); for 1-D data a 1-element
        array. A DataFrame gives a Series labelled by its columns (axis 0) or its index
        (axis 1). Empty lines give NaN.

    Raises
    ------
    TypeError
        If `x` holds complex, object or string data.
    ValueError
        If `x` is not one- or two-dimensional, `axis` does not exist for it,
        `nan_policy` is unknown, or `x` holds NaN with ``nan_policy='raise'``.

    Notes
    -----
    Each mean is a plain sum in index order divided by the count.

    Examples
    --------
    >>> import numpy as np
    >>> import quarnel as qn
    >>> m = np.arange(6).reshape(2, 3)
    >>> qn.mean_axis(m, 0)
    array([1.5, 2.5, 3.5])
    >>> qn.mean_axis(m, axis=1)
    array([1., 4.])
    >>> qn.mean_axis([1, np.nan, 3], nan_policy="omit")
    array([2.])
    """
    arr, index, columns = _frame_or_array(x)
    nd = arr.ndim
    if nd != 1 and nd != 2:
        raise ValueError(f"x must be one- or two-dimensional, got an array of shape {arr.shape}")
    if not -nd <= axis < nd:
        raise ValueError(f"axis {axis} is out of bounds for {nd}-dimensional input")
    if axis < 0:
        axis += nd
    skipna = nan_policy != "propagate" and _core.skips_nan(nan_policy, (arr, "x"))
    out = _ext.mean_axis_np(arr, axis, skipna)
    labels = columns if axis == 0 else index
    return out if labels is None else _core.wrap_vector(out, labels)


def mean_over_last_axis(x: ArrayLike) -> Any:
    """Means along the last axis of an array of any shape and layout.

    Parameters
    ----------
    x : array_like or pandas.DataFrame
        Real data with any number of dimensions; transposed, Fortran-ordered, reversed
        and strided views are read in place.

    Returns
    -------
    numpy.ndarray or pandas.Series
        A flat array with one mean per combination of the leading indices, in row-major
        order (the last leading index varies fastest): ``prod(shape[:-1])`` values, one
        value for 0-d or 1-D input, NaN where the last axis has length 0. A DataFrame
        gives the mean of each row as a Series on its index.

    Raises
    ------
    TypeError
        If `x` holds complex, object or string data.

    Notes
    -----
    Each mean is a plain sum in index order divided by the length of the last axis, so
    every layout gives the same bits as a C-ordered copy.

    Examples
    --------
    >>> import numpy as np
    >>> import quarnel as qn
    >>> qn.mean_over_last_axis(np.arange(24).reshape(2, 3, 4))
    array([ 1.5,  5.5,  9.5, 13.5, 17.5, 21.5])
    """
    arr, index, _ = _frame_or_array(x)
    out = _ext.mean_over_last_axis_dyn_np(arr)
    return out if index is None else _core.wrap_vector(out, index)
