"""Statistics over sliding windows of a series, of two paired series, and of the columns
of a matrix.

Every result is aligned to its input: it has the input's length, and position t holds
the statistic of the trailing window that ends at t, NaN where that window is not yet
complete (as pandas' ``rolling`` gives). A Series in gives a Series out on the same index;
a DataFrame (or 2-D array) into `rolling_mean`, `rolling_std`, `rolling_mean_std` or
`rolling_multi` is taken column by column and gives a DataFrame (or 2-D array).
"""
from __future__ import annotations

from typing import Any, Callable, Dict, NamedTuple, Optional, Sequence, Tuple, Union

import numpy as np
import quarnel_ext as _ext
from numpy.typing import ArrayLike

from . import _core
from ._core import FloatArray, Labels, NanPolicy

__all__ = [
    "rolling_mean", "rolling_std", "rolling_var", "rolling_mean_std", "rolling_zscore",
    "rolling_multi",
    "rolling_cov", "rolling_corr", "rolling_beta", "rolling_linreg", "rolling_correlation",
    "rolling_autocorr", "rolling_autocorr_multi",
    "rolling_median", "rolling_min", "rolling_max", "rolling_range", "rolling_cv",
    "rolling_count_above", "rolling_pct_above",
    "RollingMeanStdResult", "RollingLinregResult",
]

_F64 = np.dtype(np.float64)


class RollingMeanStdResult(NamedTuple):
    """Rolling means and standard deviations, each aligned to the input."""
    mean: Any
    std: Any


class RollingLinregResult(NamedTuple):
    """Rolling least-squares slopes and intercepts, each aligned to the input."""
    slope: Any
    intercept: Any


# --- data handling ----------------------------------------------------------------------

def _pad_rows(values: FloatArray, rows: int, cols: int) -> FloatArray:
    """Column-wise results aligned to `rows` input rows. The fused engine gives shape
    (0, 0) when no window is complete, whatever the number of columns."""
    if values.shape[0] == 0:
        values = np.empty((0, cols))
    return _core.pad_leading(values, rows)


def _wrap(values: FloatArray, index: Labels, x: Any) -> Any:
    """`values` as a Series on `index` carrying the input Series' name, when there is one."""
    if index is None:
        return values
    return _core.wrap_vector(values, index, getattr(x, "name", None))


def _vector_or_matrix(x: ArrayLike, name: str) -> Tuple[FloatArray, Labels, Labels]:
    """`x` as a 1-D or a row-major 2-D float64 array, with its pandas labels."""
    if type(x) is np.ndarray and x.dtype is _F64 and x.ndim == 1 and x.flags.c_contiguous:
        return x, None, None  # the common case, nothing to do
    if type(x) is not np.ndarray:
        pd = _core.pandas_module()
        if pd is not None and isinstance(x, pd.DataFrame):
            return _core.as_matrix(x, name)
        if pd is not None and isinstance(x, (pd.Series, pd.Index)):
            a, index = _core.as_vector(x, name)
            return a, index, None
        x = np.asarray(x)
    ndim = x.ndim
    if ndim == 2:
        return _core.as_matrix(x, name)
    if ndim > 2:
        raise ValueError(f"{name} must be one- or two-dimensional, got {ndim} dimensions")
    a, index = _core.as_vector(x, name)
    return a, index, None


def _pair(x: ArrayLike, y: ArrayLike) -> Tuple[FloatArray, FloatArray, Labels, Any]:
    """Both series, and the index (and Series) that labels the result: x's, else y's."""
    a, ix = _core.as_vector(x, "x")
    b, iy = _core.as_vector(y, "y")
    if ix is None and iy is not None:
        return a, b, iy, y
    return a, b, ix, x


def _by_column(kernel: Callable[[FloatArray, int], FloatArray], a: FloatArray,
               window: int) -> FloatArray:
    """A length-preserving 1-D kernel run on each column of `a` in turn."""
    if a.shape[1] == 0:
        kernel(np.empty(0), window)  # still reports a bad window
        return np.empty(a.shape)
    columns = np.ascontiguousarray(a.T)
    out = np.empty(a.shape)
    for j in range(a.shape[1]):
        out[:, j] = kernel(columns[j], window)
    return out


# --- mean, standard deviation and z-score -----------------------------------------------

def rolling_mean(x: ArrayLike, window: int, nan_policy: NanPolicy = "propagate") -> Any:
    """Mean of each trailing window of `window` values.

    Parameters
    ----------
    x : array_like
        A series, or a 2-D array / DataFrame whose columns are rolled separately.
    window : int
        Window length, at least 1.
    nan_policy : {'propagate', 'omit', 'raise'}, optional
        'propagate': a window holding NaN gives NaN (and one holding an infinity NaN or
        an infinite mean); windows after the value has left are computed normally.
        'omit': NaN values are skipped, each position averaging the non-NaN values of its
        window; the first ``window - 1`` positions use the windows truncated at the start
        of the series (as pandas' ``rolling(window, min_periods=1)``), so they are filled
        too; a window with no value left gives NaN; infinities are ordinary values.
        'raise': NaN raises ValueError.

    Returns
    -------
    ndarray, Series or DataFrame
        The input's shape: position t holds the mean of the window ending at t, NaN for
        t < window - 1 (except with 'omit'). A Series in gives a Series on its index.

    Raises
    ------
    ValueError
        "window must be >= 1" for window = 0; if x has more than two dimensions; if
        `nan_policy` is unknown, or with nan_policy='raise' if x holds NaN.
    TypeError
        If x holds complex, object or string data; OverflowError for a negative window.

    Notes
    -----
    The window sums are running sums: the entering value is added and the leaving one
    subtracted (with compensated, Kahan, summation for a series under 'propagate'; plain
    sums with 'omit' and for the columns of a 2-D input). A window is summed afresh, in
    index order, after the last NaN or infinity has left it, and wherever the running
    sums could no longer give its mean to full precision (a large value has left the
    window, or the values have moved far from where the sums started). So a window
    that no longer holds a large value has a mean within about 1e-12 of its spread
    plus |mean| of one summed from its own values, and on ordinary data the results are
    the plain running recurrence, bit for bit. The kernels differ, so a column of a 2-D
    input may differ in its last bits from the same column rolled alone.

    Examples
    --------
    >>> import numpy as np
    >>> import quarnel as qn
    >>> print(qn.rolling_mean(np.array([1.0, 2.0, 3.0, 4.0, 5.0]), 3))
    [nan nan  2.  3.  4.]
    >>> print(qn.rolling_mean([1.0, np.nan, 3.0, 5.0], 2, nan_policy="omit"))
    [1. 1. 3. 4.]
    """
    a, index, columns = _vector_or_matrix(x, "x")
    omit = nan_policy != "propagate" and _core.skips_nan(nan_policy, (a, "x"))
    if a.ndim == 1:
        if omit:
            return _wrap(_ext.rolling_mean_nan_np(a, window), index, x)
        return _wrap(_core.pad_leading(_ext.rolling_mean_np(a, window), a.shape[0]), index, x)
    if omit:
        out = _by_column(_ext.rolling_mean_nan_np, a, window)
    else:
        out = _core.pad_leading(_ext.rolling_mean_axis0_np(a, window), a.shape[0])
    return _core.wrap_matrix(out, index, columns)


def rolling_std(x: ArrayLike, window: int, nan_policy: NanPolicy = "propagate") -> Any:
    """Sample standard deviation (divisor window - 1) of each trailing window.

    Parameters
    ----------
    x : array_like
        A series, or a 2-D array / DataFrame whose columns are rolled separately.
    window : int
        Window length, at least 1; window = 1 gives NaN everywhere.
    nan_policy : {'propagate', 'omit', 'raise'}, optional
        'propagate': a window holding NaN or an infinity gives NaN; windows after it has
        left are computed normally. 'omit': NaN values are skipped, each position using
        the non-NaN values of its window (NaN where fewer than two remain); the first
        ``window - 1`` positions use the windows truncated at the start of the series (as
        pandas' ``rolling(window, min_periods=1)``); an infinity is an ordinary value and
        gives NaN while it is in the window. 'raise': NaN raises ValueError.

    Returns
    -------
    ndarray, Series or DataFrame
        The input's shape: position t holds the standard deviation of the window ending
        at t, NaN for t < window - 1 (except with 'omit'). A constant window gives
        exactly 0.

    Raises
    ------
    ValueError
        "window must be >= 1" for window = 0; if x has more than two dimensions; if
        `nan_policy` is unknown, or with nan_policy='raise' if x holds NaN.
    TypeError
        If x holds complex, object or string data; OverflowError for a negative window.

    Notes
    -----
    Running sums of the deviations d = x - K from a shift K, and of d², updated by adding
    the entering value and subtracting the leaving one (compensated, Kahan, sums for a
    series under 'propagate'; plain sums otherwise); the variance is
    (S2 - S1²/w) / (w - 1), with a negative rounding residue read as 0. A window is
    summed afresh, in index order, after the last NaN or infinity has left it, and, with
    a new K (its first finite value), wherever the running sums could no longer give its
    variance to full precision (a large value has left the window, or the values have
    moved far from K). So a window that no longer holds a large value has a standard
    deviation within about 1e-9 relative of a two-pass one, a constant stretch gives
    exactly 0, and on ordinary data the results are the plain running recurrence, bit
    for bit.

    Examples
    --------
    >>> import numpy as np
    >>> import quarnel as qn
    >>> print(np.round(qn.rolling_std(np.array([1.0, 2.0, 4.0, 8.0]), 3), 4))
    [   nan    nan 1.5275 3.0551]
    """
    a, index, columns = _vector_or_matrix(x, "x")
    omit = nan_policy != "propagate" and _core.skips_nan(nan_policy, (a, "x"))
    if a.ndim == 1:
        if omit:
            return _wrap(_ext.rolling_std_nan_np(a, window), index, x)
        return _wrap(_core.pad_leading(_ext.rolling_std_np(a, window), a.shape[0]), index, x)
    if omit:
        out = _by_column(_ext.rolling_std_nan_np, a, window)
    else:
        out = _core.pad_leading(_ext.rolling_std_axis0_np(a, window), a.shape[0])
    return _core.wrap_matrix(out, index, columns)


def rolling_var(x: ArrayLike, window: int) -> Any:
    """Sample variance (divisor window - 1) of each trailing window of a series.

    Parameters
    ----------
    x : array_like
        One-dimensional series.
    window : int
        Window length, at least 1; window = 1 gives NaN everywhere.

    Returns
    -------
    ndarray or Series
        Length of x: position t holds the square of `rolling_std` (x, window) at t, NaN
        for t < window - 1 and for windows holding NaN or an infinity.

    Raises
    ------
    ValueError
        "window must be >= 1" for window = 0; if x is not one-dimensional.
    TypeError
        If x holds complex, object or string data; OverflowError for a negative window.

    Notes
    -----
    The square of the standard deviation of `rolling_std`, with its running sums and
    the same re-summing of a window after a NaN, an infinity or a large value has left
    it, or where the series has moved far from the sums' shift.

    Examples
    --------
    >>> import numpy as np
    >>> import quarnel as qn
    >>> print(np.round(qn.rolling_var(np.array([1.0, 2.0, 4.0, 8.0]), 3), 4))
    [   nan    nan 2.3333 9.3333]
    """
    a, index = _core.as_vector(x, "x")
    return _wrap(_core.pad_leading(_ext.rolling_var_np(a, window), a.shape[0]), index, x)


def rolling_mean_std(x: ArrayLike, window: int) -> RollingMeanStdResult:
    """Rolling mean and sample standard deviation together, in one pass.

    Parameters
    ----------
    x : array_like
        A series, or a 2-D array / DataFrame whose columns are rolled separately.
    window : int
        Window length, at least 1; window = 1 gives NaN standard deviations.

    Returns
    -------
    RollingMeanStdResult
        ``(mean, std)``, each shaped like x (Series or DataFrame for pandas input), NaN
        for t < window - 1; the values are those of `rolling_mean` and `rolling_std` with
        nan_policy='propagate' (for a 2-D input the mean is the column's shift plus the
        mean of its shifted values).

    Raises
    ------
    ValueError
        "window must be >= 1" for window = 0; if x has more than two dimensions.
    TypeError
        If x holds complex, object or string data; OverflowError for a negative window.

    Notes
    -----
    Running sums with re-summing of a window after a NaN, an infinity or a large value
    has left it, or where the series has moved far from the sums' shift, as described
    in `rolling_std`.

    Examples
    --------
    >>> import numpy as np
    >>> import quarnel as qn
    >>> m, s = qn.rolling_mean_std(np.array([1.0, 2.0, 3.0, 5.0]), 2)
    >>> print(m, np.round(s, 4))
    [nan 1.5 2.5 4. ] [   nan 0.7071 0.7071 1.4142]
    """
    a, index, columns = _vector_or_matrix(x, "x")
    n = a.shape[0]
    if a.ndim == 1:
        means, stds = _ext.rolling_mean_std_np(a, window)
        return RollingMeanStdResult(_wrap(_core.pad_leading(means, n), index, x),
                                    _wrap(_core.pad_leading(stds, n), index, x))
    means, stds = _ext.rolling_mean_std_axis0_np(a, window)
    return RollingMeanStdResult(
        _core.wrap_matrix(_core.pad_leading(means, n), index, columns),
        _core.wrap_matrix(_core.pad_leading(stds, n), index, columns))


def rolling_zscore(x: ArrayLike, window: int, nan_policy: NanPolicy = "propagate") -> Any:
    """Z-score of a value against the mean and standard deviation of a trailing window.

    The two policies score different values of the window (see nan_policy).

    Parameters
    ----------
    x : array_like
        One-dimensional series.
    window : int
        Window length, at least 1.
    nan_policy : {'propagate', 'omit', 'raise'}, optional
        'propagate' (and 'raise', after checking for NaN): position t holds the z-score
        of the *oldest* value of the window ending at t, x[t - window + 1], against that
        window's mean and sample standard deviation; 0.0 when the standard deviation is
        0, NaN for t < window - 1, for window = 1 and for windows holding NaN or an
        infinity. 'omit': position t holds the z-score of x[t] itself against the
        non-NaN values of the window ending at t (truncated at the start of the series);
        NaN where x[t] is NaN, where fewer than two values remain, or where the
        standard deviation is 0 or infinite.

    Returns
    -------
    ndarray or Series
        Length of x; a Series in gives a Series on its index.

    Raises
    ------
    ValueError
        "window must be >= 1" for window = 0; if x is not one-dimensional; if
        `nan_policy` is unknown, or with nan_policy='raise' if x holds NaN.
    TypeError
        If x holds complex, object or string data; OverflowError for a negative window.

    Notes
    -----
    Mean and standard deviation come from the running sums of `rolling_std` (for each
    policy its own), with the same re-summing of a window after a NaN, an infinity or a
    large value has left it, or where the series has moved far from the sums' shift.

    Examples
    --------
    >>> import numpy as np
    >>> import quarnel as qn
    >>> x = np.array([1.0, 2.0, 3.0, 10.0])
    >>> print(np.round(qn.rolling_zscore(x, 3), 4))  # scores 1.0, then 2.0
    [    nan     nan -1.     -0.6882]
    >>> print(np.round(qn.rolling_zscore(x, 3, nan_policy="omit"), 4))  # scores x[t]
    [   nan 0.7071 1.     1.1471]
    """
    a, index = _core.as_vector(x, "x")
    if nan_policy != "propagate" and _core.skips_nan(nan_policy, (a, "x")):
        return _wrap(_ext.rolling_zscore_nan_np(a, window), index, x)
    return _wrap(_core.pad_leading(_ext.rolling_zscore_np(a, window), a.shape[0]), index, x)


# --- fused engine ---------------------------------------------------------------------

def rolling_multi(x: ArrayLike, window: int, min_periods: Optional[int] = None,
                  alignment: str = "trailing", nan_policy: NanPolicy = "propagate",
                  stats: Union[str, Sequence[str], None] = None) -> Any:
    """Several rolling statistics in one scan of each window.

    Parameters
    ----------
    x : array_like
        A series, or a 2-D array / DataFrame whose columns are rolled separately.
    window : int
        Window length, at least 1.
    min_periods : int, optional
        Least number of non-NaN values a window needs (1 to window); None means all of
        them. Applies with nan_policy='omit' and with centered alignment.
    alignment : {'trailing', 'centered'}, optional
        'trailing': position t describes the window ending at t (NaN before the first
        complete one). 'centered': position t describes x[t - h : t + h + 1] with
        h = window // 2, truncated at both ends of the series, so an even window spans
        window + 1 values. Case-insensitive.
    nan_policy : {'propagate', 'omit', 'raise'}, optional
        'propagate': under trailing alignment a window holding NaN gives NaN for every
        statistic, count included; under centered alignment the count is still given
        and the others are NaN. 'omit': NaN values are skipped, and a window with fewer
        than `min_periods` values (all of them when None) gives NaN (std and var also
        need two values); the count is always given. 'raise': NaN raises ValueError.
        Infinities are ordinary values (a window holding one has NaN std and var).
    stats : str or sequence of str, optional
        Any of 'mean', 'std', 'var', 'count', 'min', 'max' (case-insensitive), in the
        order wanted. Default ('mean',).

    Returns
    -------
    dict or DataFrame
        For array input a dict with one array per name of `stats`, keyed by the name as
        given, each shaped like x. A Series in gives a DataFrame with one column per name;
        a DataFrame in gives a DataFrame whose columns are (name, column) pairs, so
        ``result['mean']`` is the frame of means in both cases.

    Raises
    ------
    ValueError
        "window must be >= 1"; "min_periods must be >= 1 (or None)"; "min_periods (m)
        cannot exceed window (w)"; an unknown alignment or statistic ("Unknown stat:
        ..."); "No valid statistics specified" for an empty `stats`; an unknown
        `nan_policy`, or NaN in x with nan_policy='raise'; if x has more than two
        dimensions.
    TypeError
        If x holds complex, object or string data, or `stats` holds a non-string.

    Notes
    -----
    Each window is evaluated from its own values (compensated sums of the values shifted
    by the window's first value; variance divisor count - 1), so a NaN or an infinity
    affects only the windows that hold it. The cost is O(window) per position.

    Examples
    --------
    >>> import numpy as np
    >>> import quarnel as qn
    >>> r = qn.rolling_multi(np.array([1.0, np.nan, 3.0, 4.0, 5.0]), 3,
    ...                      stats=["mean", "count"])
    >>> print(r["mean"], r["count"])
    [nan nan nan nan  4.] [nan nan nan nan  3.]
    >>> r = qn.rolling_multi(np.array([1.0, np.nan, 3.0, 4.0, 5.0]), 3, min_periods=2,
    ...                      nan_policy="omit", stats=["mean", "count"])
    >>> print(r["mean"], r["count"])
    [nan nan 2.  3.5 4. ] [nan nan  2.  2.  3.]
    """
    a, index, columns = _vector_or_matrix(x, "x")
    if nan_policy == "propagate":
        policy = "propagate"
    else:
        policy = "ignore" if _core.skips_nan(nan_policy, (a, "x")) else "propagate"
    names: Tuple[str, ...] = ("mean",) if stats is None else (
        (stats,) if isinstance(stats, str) else tuple(stats))
    n = a.shape[0]
    if a.ndim == 1:
        arrays = _ext.rolling_multi_np(a, window, min_periods, alignment, policy, names)
        result: Dict[str, FloatArray] = {name: _core.pad_leading(v, n) for name, v in zip(names, arrays)}
    else:
        arrays = _ext.rolling_multi_axis0_np(a, window, min_periods, alignment, policy, names)
        cols = a.shape[1]
        result = {name: _pad_rows(v, n, cols) for name, v in zip(names, arrays)}
    if index is None:
        return result
    pd = _core.pandas_module()
    if columns is None:
        return pd.DataFrame(result, index=index, copy=False)
    return pd.concat({name: pd.DataFrame(v, index=index, columns=columns, copy=False)
                      for name, v in result.items()}, axis=1)


# --- pairs ------------------------------------------------------------------------------

def rolling_cov(x: ArrayLike, y: ArrayLike, window: int,
                nan_policy: NanPolicy = "propagate") -> Any:
    """Sample covariance (divisor window - 1) of two series over trailing windows.

    Parameters
    ----------
    x, y : array_like
        One-dimensional series of equal length, paired by position (pandas indexes are
        not aligned; the result takes x's index, or y's when only y is a Series).
    window : int
        Window length, at least 1; window = 1 gives NaN everywhere.
    nan_policy : {'propagate', 'omit', 'raise'}, optional
        'propagate': a window holding NaN or an infinity gives NaN. 'omit': a window with
        a pair holding NaN gives NaN, the others their covariance (a window is not
        computed from part of its pairs; infinities form ordinary pairs). With either
        policy the windows after such a value has left are computed normally. 'raise':
        NaN raises ValueError.

    Returns
    -------
    ndarray or Series
        Length of x: position t holds the covariance of the window ending at t, NaN for
        t < window - 1.

    Raises
    ------
    ValueError
        If the lengths differ ("x and y must have the same length", or "length mismatch"
        with nan_policy='omit'); "window must be >= 1"; if x or y is not
        one-dimensional; an unknown `nan_policy`, or NaN with nan_policy='raise'.
    TypeError
        If x or y holds complex, object or string data; OverflowError for a negative
        window.

    Notes
    -----
    Plain running sums of the shifted values dx = x - Kx, dy = y - Ky and of dx·dy, the
    entering pair added and the leaving one subtracted. A window is summed afresh, in
    index order, after the last NaN or infinity has left it, and, with new shifts (its
    first finite values), wherever the running sums could no longer give its covariance
    to full precision (a large value has left the window, or the series have moved far
    from the shifts). So a window that no longer holds a large value is as accurate as
    one computed from its own pairs (covariances within about 1e-12 of the spread,
    correlations and slopes within 1e-9 relative), and on ordinary data the results
    are the plain running recurrence, bit for bit.

    Examples
    --------
    >>> import numpy as np
    >>> import quarnel as qn
    >>> x = np.array([1.0, 2.0, np.nan, 4.0, 5.0, 6.0])
    >>> print(qn.rolling_cov(x, 2 * x, 2))
    [nan  1. nan nan  1.  1.]
    """
    a, b, index, labelled = _pair(x, y)
    if nan_policy != "propagate" and _core.skips_nan(nan_policy, (a, "x"), (b, "y")):
        out = _ext.rolling_cov_nan_np(a, b, window)
    else:
        out = _ext.rolling_cov_np(a, b, window)
    return _wrap(_core.pad_leading(out, a.shape[0]), index, labelled)


def rolling_corr(x: ArrayLike, y: ArrayLike, window: int,
                 nan_policy: NanPolicy = "propagate") -> Any:
    """Pearson correlation of two series over trailing windows.

    Parameters
    ----------
    x, y : array_like
        One-dimensional series of equal length, paired by position (the result takes x's
        index, or y's when only y is a Series).
    window : int
        Window length, at least 1; window = 1 gives NaN everywhere.
    nan_policy : {'propagate', 'omit', 'raise'}, optional
        'propagate': a window holding NaN or an infinity gives NaN. 'omit': a window with
        a pair holding NaN gives NaN, the others their correlation (infinities form
        ordinary pairs). With either policy the windows after such a value has left are
        computed normally. 'raise': NaN raises ValueError.

    Returns
    -------
    ndarray or Series
        Length of x: position t holds the correlation of the window ending at t, clamped
        to [-1, 1]; NaN for t < window - 1 and where either window has zero variance.

    Raises
    ------
    ValueError
        If the lengths differ ("x and y must have the same length", or "length mismatch"
        with nan_policy='omit'); "window must be >= 1"; if x or y is not
        one-dimensional; an unknown `nan_policy`, or NaN with nan_policy='raise'.
    TypeError
        If x or y holds complex, object or string data; OverflowError for a negative
        window.

    Notes
    -----
    Plain running sums of the shifted values, their squares and products, re-summed
    afresh for a window after the last NaN or infinity has left it and wherever they
    could no longer give its correlation to full precision, as described in
    `rolling_cov`. `rolling_correlation` instead recomputes every window from its values.

    Examples
    --------
    >>> import numpy as np
    >>> import quarnel as qn
    >>> x = np.array([1.0, 2.0, 3.0, 4.0])
    >>> print(qn.rolling_corr(x, np.array([2.0, 4.0, 5.0, 1.0]), 3))
    [        nan         nan  0.98198051 -0.72057669]
    """
    a, b, index, labelled = _pair(x, y)
    if nan_policy != "propagate" and _core.skips_nan(nan_policy, (a, "x"), (b, "y")):
        out = _ext.rolling_corr_nan_np(a, b, window)
    else:
        out = _ext.rolling_corr_np(a, b, window)
    return _wrap(_core.pad_leading(out, a.shape[0]), index, labelled)


def rolling_beta(x: ArrayLike, y: ArrayLike, window: int) -> Any:
    """Slope cov(x, y) / var(x) of y on x over trailing windows, skipping NaN pairs.

    Parameters
    ----------
    x, y : array_like
        One-dimensional series of equal length, paired by position (the result takes x's
        index, or y's when only y is a Series).
    window : int
        Window length, at least 1.

    Returns
    -------
    ndarray or Series
        Length of x: position t holds the slope over the pairs of the window ending at t
        where neither value is NaN; NaN for t < window - 1, where fewer than two such
        pairs remain, and where the variance of x over them is zero or not finite.

    Raises
    ------
    ValueError
        "length mismatch" if the lengths differ; "window must be >= 1"; if x or y is not
        one-dimensional.
    TypeError
        If x or y holds complex, object or string data; OverflowError for a negative
        window.

    Notes
    -----
    Plain running sums over the valid pairs (shifted by each series' first finite
    value), the entering pair added and the leaving one subtracted; a window is
    re-summed afresh after the last NaN or infinity has left it and wherever the sums
    could no longer give its slope to full precision, as described in `rolling_cov`.

    Examples
    --------
    >>> import numpy as np
    >>> import quarnel as qn
    >>> x = np.array([1.0, 2.0, np.nan, 4.0, 5.0, 6.0])
    >>> print(qn.rolling_beta(x, 2 * x, 2))
    [nan  2. nan nan  2.  2.]
    """
    a, b, index, labelled = _pair(x, y)
    return _wrap(_core.pad_leading(_ext.rolling_beta_skipna(a, b, window), a.shape[0]), index, labelled)


def rolling_linreg(x: ArrayLike, y: ArrayLike, window: int) -> RollingLinregResult:
    """Least-squares line of y on x over trailing windows, skipping NaN pairs.

    Parameters
    ----------
    x, y : array_like
        One-dimensional series of equal length, paired by position (the result takes x's
        index, or y's when only y is a Series).
    window : int
        Window length, at least 1.

    Returns
    -------
    RollingLinregResult
        ``(slope, intercept)``, each of the length of x: position t describes the pairs
        of the window ending at t where neither value is NaN (intercept = mean(y) -
        slope·mean(x) over them). Both are NaN for t < window - 1, where fewer than two
        pairs remain, and where the variance of x over them is zero or not finite.

    Raises
    ------
    ValueError
        "length mismatch" if the lengths differ; "window must be >= 1"; if x or y is not
        one-dimensional.
    TypeError
        If x or y holds complex, object or string data; OverflowError for a negative
        window.

    Notes
    -----
    The running sums of `rolling_beta`, with the same re-summing of a window after the
    last NaN or infinity has left it and wherever the sums could no longer give its line
    to full precision (the x-sums are held to a tighter bound, since the intercept is
    read at x = 0).

    Examples
    --------
    >>> import numpy as np
    >>> import quarnel as qn
    >>> x = np.array([0.0, 1.0, 2.0, 4.0])
    >>> fit = qn.rolling_linreg(x, 3 * x + 1, 3)
    >>> print(np.round(fit.slope, 6), np.round(fit.intercept, 6))
    [nan nan  3.  3.] [nan nan  1.  1.]
    """
    a, b, index, labelled = _pair(x, y)
    slopes, intercepts = _ext.rolling_linreg_skipna(a, b, window)
    n = a.shape[0]
    return RollingLinregResult(_wrap(_core.pad_leading(slopes, n), index, labelled),
                               _wrap(_core.pad_leading(intercepts, n), index, labelled))


def rolling_correlation(x: ArrayLike, y: ArrayLike, window: int = 50) -> Any:
    """Pearson correlation of two series over trailing windows, each window computed
    from its own values.

    Parameters
    ----------
    x, y : array_like
        One-dimensional series of equal length, paired by position (the result takes x's
        index, or y's when only y is a Series).
    window : int, optional
        Window length, at least 1. Default 50.

    Returns
    -------
    ndarray or Series
        Length of x: position t holds the correlation of the window ending at t
        (not clamped to [-1, 1]); NaN for t < window - 1, where either window is
        constant, and for windows holding NaN.

    Raises
    ------
    ValueError
        "x and y must have same length" if the lengths differ; "window must be >= 1";
        if x or y is not one-dimensional.
    TypeError
        If x or y holds complex, object or string data; OverflowError for a negative
        window.

    Notes
    -----
    Two passes per window (means, then centred sums in index order), O(window) per
    position; unlike `rolling_corr`, no state passes from one window to the next.

    Examples
    --------
    >>> import numpy as np
    >>> import quarnel as qn
    >>> x = np.array([1.0, 2.0, 3.0, 4.0])
    >>> print(qn.rolling_correlation(x, np.array([2.0, 4.0, 5.0, 1.0]), 3))
    [        nan         nan  0.98198051 -0.72057669]
    """
    a, b, index, labelled = _pair(x, y)
    return _wrap(_core.pad_leading(_ext.rolling_correlation(a, b, window), a.shape[0]), index, labelled)


# --- autocorrelation --------------------------------------------------------------------

def rolling_autocorr(x: ArrayLike, lag: int = 1, window: int = 50) -> Any:
    """Lag-`lag` autocorrelation of each trailing window.

    Parameters
    ----------
    x : array_like
        One-dimensional series.
    lag : int, optional
        The lag, 0 <= lag < window. Default 1.
    window : int, optional
        Window length, at least 1. Default 50.

    Returns
    -------
    ndarray or Series
        Length of x: position t holds Σ (x[s+k] - m)(x[s+k+lag] - m) / Σ (x[s+k] - m)² over
        the window x[s : t + 1] (s = t - window + 1) with m its mean: the biased
        estimate, normalised by the window's own sum of squares. NaN for
        t < window - 1, for constant windows and for windows holding NaN; lag 0 gives 1.

    Raises
    ------
    ValueError
        "window must be >= 1"; "lag must be smaller than window"; if x is not
        one-dimensional.
    TypeError
        If x holds complex, object or string data; OverflowError for a negative lag or
        window.

    Examples
    --------
    >>> import numpy as np
    >>> import quarnel as qn
    >>> x = np.array([1.0, 3.0, 2.0, 4.0, 3.0, 5.0])
    >>> print(np.round(qn.rolling_autocorr(x, lag=1, window=4), 4))
    [  nan   nan   nan -0.35 -0.5  -0.35]
    """
    a, index = _core.as_vector(x, "x")
    return _wrap(_core.pad_leading(_ext.rolling_autocorr(a, lag, window), a.shape[0]), index, x)


def rolling_autocorr_multi(x: ArrayLike, lags: Sequence[int], window: int = 50) -> Any:
    """Rolling autocorrelation at several lags at once.

    Parameters
    ----------
    x : array_like
        One-dimensional series.
    lags : sequence of int
        Lags, each smaller than `window`; they may repeat and need not be sorted.
    window : int, optional
        Window length, at least 1. Default 50.

    Returns
    -------
    ndarray or DataFrame, shape (len(x), len(lags))
        Column k is `rolling_autocorr` (x, lags[k], window); a row is NaN for
        t < window - 1 and where the window is constant. A Series in gives a DataFrame on
        its index with the lags as column labels.

    Raises
    ------
    ValueError
        "window must be >= 1"; "all lags must be smaller than window, got lag=L" naming
        the first such lag; if x is not one-dimensional.
    TypeError
        If x holds complex, object or string data, or `lags` is a string or holds
        non-integers; OverflowError for a negative lag or window.

    Examples
    --------
    >>> import numpy as np
    >>> import quarnel as qn
    >>> x = np.array([1.0, 3.0, 2.0, 4.0, 3.0, 5.0])
    >>> print(np.round(qn.rolling_autocorr_multi(x, [1, 2], window=4), 4))
    [[  nan   nan]
     [  nan   nan]
     [  nan   nan]
     [-0.35  0.3 ]
     [-0.5   0.  ]
     [-0.35  0.3 ]]
    """
    a, index = _core.as_vector(x, "x")
    out = _core.pad_leading(_ext.rolling_autocorr_multi(a, lags, window), a.shape[0])
    if index is None:
        return out
    return _core.wrap_matrix(out, index, list(lags))


# --- order statistics and counts --------------------------------------------------------

def rolling_median(x: ArrayLike, window: int) -> Any:
    """Median of each trailing window.

    Parameters
    ----------
    x : array_like
        One-dimensional series.
    window : int
        Window length. window = 0 gives NaN everywhere (no error).

    Returns
    -------
    ndarray or Series
        Length of x: position t holds the median of the window ending at t (the mean of
        the two middle values for an even window), NaN for t < window - 1 and for
        windows holding NaN.

    Raises
    ------
    ValueError
        If x is not one-dimensional.
    TypeError
        If x holds complex, object or string data; OverflowError for a negative window.

    Notes
    -----
    Each window is selected afresh, O(window) per position.

    Examples
    --------
    >>> import quarnel as qn
    >>> print(qn.rolling_median([5.0, 1.0, 3.0, 2.0], 3))
    [nan nan  3.  2.]
    """
    a, index = _core.as_vector(x, "x")
    return _wrap(_ext.rolling_median(a, window), index, x)


def rolling_min(x: ArrayLike, window: int = 20) -> Any:
    """Minimum of each trailing window.

    Parameters
    ----------
    x : array_like
        One-dimensional series.
    window : int, optional
        Window length, at least 1. Default 20.

    Returns
    -------
    ndarray or Series
        Length of x: the window minima, NaN for t < window - 1 and for windows holding
        NaN.

    Raises
    ------
    ValueError
        "window must be >= 1"; if x is not one-dimensional.
    TypeError
        If x holds complex, object or string data; OverflowError for a negative window.

    Notes
    -----
    A monotonic deque of candidate positions: O(1) amortised per value.

    Examples
    --------
    >>> import quarnel as qn
    >>> print(qn.rolling_min([3.0, 1.0, 2.0, 5.0, 4.0], 2))
    [nan  1.  1.  2.  4.]
    """
    a, index = _core.as_vector(x, "x")
    return _wrap(_core.pad_leading(_ext.rolling_min(a, window), a.shape[0]), index, x)


def rolling_max(x: ArrayLike, window: int = 20) -> Any:
    """Maximum of each trailing window.

    Parameters
    ----------
    x : array_like
        One-dimensional series.
    window : int, optional
        Window length, at least 1. Default 20.

    Returns
    -------
    ndarray or Series
        Length of x: the window maxima, NaN for t < window - 1 and for windows holding
        NaN.

    Raises
    ------
    ValueError
        "window must be >= 1"; if x is not one-dimensional.
    TypeError
        If x holds complex, object or string data; OverflowError for a negative window.

    Notes
    -----
    A monotonic deque of candidate positions: O(1) amortised per value.

    Examples
    --------
    >>> import quarnel as qn
    >>> print(qn.rolling_max([3.0, 1.0, 2.0, 5.0, 4.0], 2))
    [nan  3.  2.  5.  5.]
    """
    a, index = _core.as_vector(x, "x")
    return _wrap(_core.pad_leading(_ext.rolling_max(a, window), a.shape[0]), index, x)


def rolling_range(x: ArrayLike, window: int = 20) -> Any:
    """Range (maximum - minimum) of each trailing window.

    Parameters
    ----------
    x : array_like
        One-dimensional series.
    window : int, optional
        Window length, at least 1. Default 20.

    Returns
    -------
    ndarray or Series
        Length of x: the window ranges, NaN for t < window - 1 and for windows holding
        NaN.

    Raises
    ------
    ValueError
        "window must be >= 1"; if x is not one-dimensional.
    TypeError
        If x holds complex, object or string data; OverflowError for a negative window.

    Notes
    -----
    Two monotonic deques side by side: O(1) amortised per value.

    Examples
    --------
    >>> import quarnel as qn
    >>> print(qn.rolling_range([3.0, 1.0, 2.0, 5.0, 4.0], 2))
    [nan  2.  1.  3.  1.]
    """
    a, index = _core.as_vector(x, "x")
    return _wrap(_core.pad_leading(_ext.rolling_range(a, window), a.shape[0]), index, x)


def rolling_cv(x: ArrayLike, window: int = 20) -> Any:
    """Coefficient of variation, sample standard deviation / |mean|, of each trailing
    window.

    Parameters
    ----------
    x : array_like
        One-dimensional series.
    window : int, optional
        Window length, at least 1; window = 1 gives NaN everywhere. Default 20.

    Returns
    -------
    ndarray or Series
        Length of x: position t holds std / |mean| of the window ending at t (a fraction,
        not a percentage); NaN for t < window - 1, where |mean| <= 1e-10, and for
        windows holding NaN or an infinity.

    Raises
    ------
    ValueError
        "window must be >= 1"; if x is not one-dimensional.
    TypeError
        If x holds complex, object or string data; OverflowError for a negative window.

    Notes
    -----
    A sliding Welford update of the mean and the sum of squared deviations, the entering
    value added and the leaving one removed. A window is summed afresh, in index order,
    after the last NaN or infinity has left it, and wherever the running state could no
    longer give its standard deviation to full precision (a large value has left the
    window, or the values have moved far from where the sums started). So a window that
    no longer holds a large value is within about 1e-9 relative of a two-pass value,
    and on ordinary data the results are the plain sliding update, bit for bit.

    Examples
    --------
    >>> import numpy as np
    >>> import quarnel as qn
    >>> print(np.round(qn.rolling_cv([2.0, 4.0, 4.0, 4.0], 2), 4))
    [   nan 0.4714 0.     0.    ]
    """
    a, index = _core.as_vector(x, "x")
    return _wrap(_core.pad_leading(_ext.rolling_cv(a, window), a.shape[0]), index, x)


def rolling_count_above(x: ArrayLike, threshold: float = 0.0, window: int = 20) -> Any:
    """Number of values strictly greater than `threshold` in each trailing window.

    Parameters
    ----------
    x : array_like
        One-dimensional series.
    threshold : float, optional
        A value counts when it is strictly greater; NaN never counts. Default 0.0.
    window : int, optional
        Window length, at least 1. Default 20.

    Returns
    -------
    ndarray or Series
        Length of x: the counts as floats, NaN for t < window - 1.

    Raises
    ------
    ValueError
        "window must be >= 1"; if x is not one-dimensional.
    TypeError
        If x holds complex, object or string data; OverflowError for a negative window.

    Examples
    --------
    >>> import quarnel as qn
    >>> print(qn.rolling_count_above([0.0, 1.0, 0.0, 2.0], threshold=0.0, window=2))
    [nan  1.  1.  1.]
    """
    a, index = _core.as_vector(x, "x")
    return _wrap(_core.pad_leading(_ext.rolling_count_above(a, threshold, window), a.shape[0]), index, x)


def rolling_pct_above(x: ArrayLike, threshold: float = 0.0, window: int = 20) -> Any:
    """Fraction of the values of each trailing window strictly greater than `threshold`.

    Parameters
    ----------
    x : array_like
        One-dimensional series.
    threshold : float, optional
        A value counts when it is strictly greater; NaN never counts. Default 0.0.
    window : int, optional
        Window length, at least 1. Default 20.

    Returns
    -------
    ndarray or Series
        Length of x: `rolling_count_above` divided by `window`, a fraction in [0, 1] (not
        a percentage; NaN values count in the window length); NaN for t < window - 1.

    Raises
    ------
    ValueError
        "window must be >= 1"; if x is not one-dimensional.
    TypeError
        If x holds complex, object or string data; OverflowError for a negative window.

    Examples
    --------
    >>> import quarnel as qn
    >>> print(qn.rolling_pct_above([0.0, 1.0, 0.0, 2.0], threshold=0.0, window=2))
    [nan 0.5 0.5 0.5]
    """
    a, index = _core.as_vector(x, "x")
    return _wrap(_core.pad_leading(_ext.rolling_pct_above(a, threshold, window), a.shape[0]), index, x)
