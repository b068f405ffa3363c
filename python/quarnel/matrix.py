"""Covariance and correlation of pairs and of the columns of a matrix, Gram matrices,
column distances and small matrix utilities.

Matrices hold observations in rows and variables in columns. A DataFrame in gives a
DataFrame out, labelled by its columns on both axes (``xxt_matrix``: by its index).
Matrix arguments may be float64 or float32 arrays of any layout: the kernels copy them
into row-major float64 themselves, so they are passed on without a copy of our own.
"""
from __future__ import annotations

from typing import Any, Tuple

import numpy as np
import quarnel_ext as _ext
from numpy.typing import ArrayLike

from . import _core
from ._core import FloatArray, Labels, NanPolicy

__all__ = [
    "cov", "corr",
    "cov_matrix", "cov_matrix_bias", "cov_matrix_centered", "corr_matrix", "corr_distance",
    "xtx_matrix", "xxt_matrix", "pairwise_cosine_cols", "pairwise_euclidean_cols",
    "diag", "trace", "is_symmetric",
]

_F64 = np.dtype(np.float64)
_F32 = np.dtype(np.float32)


def _matrix_arg(x: ArrayLike, name: str) -> Tuple[Any, Labels, Labels]:
    """A 2-D float64 or float32 array of `x` in whatever layout it has, with a DataFrame's
    index and columns. The kernels copy into row-major float64 themselves, so an array
    they take is not copied here; other dtypes are converted once."""
    if type(x) is np.ndarray and x.ndim == 2 and (x.dtype is _F64 or x.dtype is _F32):
        return x, None, None
    pd = _core.pandas_module()
    if pd is not None and isinstance(x, pd.DataFrame):
        for col, dt in x.dtypes.items():
            if dt.kind not in "biuf":
                raise TypeError(f"{name} must hold real numbers; column {col!r} has dtype {dt}")
        # to_numpy hands back a column-major view of a one-block frame: fine as it is
        return x.to_numpy(dtype=np.float64, na_value=np.nan), x.index, x.columns
    arr = np.asarray(x)
    if arr.ndim == 2 and (arr.dtype == _F64 or arr.dtype == _F32) and arr.dtype.isnative:
        return arr, None, None
    return _core.as_matrix(arr, name)


def _pair(x: ArrayLike, y: ArrayLike, nan_policy: str) -> Tuple[FloatArray, FloatArray, bool]:
    """Both vectors, and whether the NaN-skipping kernel is wanted."""
    a, _ = _core.as_vector(x, "x")
    b, _ = _core.as_vector(y, "y")
    if nan_policy == "propagate":
        return a, b, False
    return a, b, _core.skips_nan(nan_policy, (a, "x"), (b, "y"))


def cov(x: ArrayLike, y: ArrayLike, nan_policy: NanPolicy = "propagate") -> float:
    """Sample covariance of two equally long series.

    Parameters
    ----------
    x, y : array_like
        One-dimensional samples, paired by position (pandas indexes are not aligned).
    nan_policy : {'propagate', 'omit', 'raise'}, optional
        'propagate': a pair holding NaN makes the result NaN. 'omit': pairs where either
        value is NaN are dropped (infinities are kept). 'raise': NaN raises ValueError.

    Returns
    -------
    float
        The covariance with divisor m - 1 over the m pairs used; NaN when fewer than two
        pairs are used.

    Raises
    ------
    ValueError
        If the lengths differ ("x and y must have the same length", or "length mismatch"
        with nan_policy='omit'), if `nan_policy` is unknown, or with nan_policy='raise'
        if x or y holds NaN.
    TypeError
        If x or y holds complex, object or string data.

    Notes
    -----
    Sums are taken of values shifted by each series' first finite value, in index order,
    which keeps the subtraction of the product of sums from losing digits on data far
    from zero.

    Examples
    --------
    >>> import quarnel as qn
    >>> qn.cov([1, 2, 3], [1, 2, 3.5])
    1.25
    >>> qn.cov([1, float("nan"), 3, 4], [2, 5, float("nan"), 8], nan_policy="omit")
    9.0
    """
    a, b, omit = _pair(x, y, nan_policy)
    out: float = _ext.cov_nan_np(a, b) if omit else _ext.cov_np(a, b)
    return out


def corr(x: ArrayLike, y: ArrayLike, nan_policy: NanPolicy = "propagate") -> float:
    """Pearson correlation of two equally long series.

    Parameters
    ----------
    x, y : array_like
        One-dimensional samples, paired by position (pandas indexes are not aligned).
    nan_policy : {'propagate', 'omit', 'raise'}, optional
        'propagate': a pair holding NaN makes the result NaN. 'omit': pairs where either
        value is NaN are dropped (infinities are kept). 'raise': NaN raises ValueError.

    Returns
    -------
    float
        The correlation, clamped to [-1, 1]. NaN when fewer than two pairs are used, when
        either variance is zero or not finite, or when the covariance is not finite.

    Raises
    ------
    ValueError
        If the lengths differ ("x and y must have the same length", or "length mismatch"
        with nan_policy='omit'), if `nan_policy` is unknown, or with nan_policy='raise'
        if x or y holds NaN.
    TypeError
        If x or y holds complex, object or string data.

    Notes
    -----
    Shifted sums as in `cov`; the clamp turns a computed 1.0000000000000002 into 1.0.

    Examples
    --------
    >>> import quarnel as qn
    >>> round(qn.corr([1, 2, 3], [1, 2, 3.5]), 4)
    0.9934
    >>> qn.corr([1, 2, 3], [5, 5, 5])
    nan
    """
    a, b, omit = _pair(x, y, nan_policy)
    out: float = _ext.corr_nan_np(a, b) if omit else _ext.corr_np(a, b)
    return out


def cov_matrix(x: ArrayLike, nan_policy: NanPolicy = "propagate") -> Any:
    """Sample covariance matrix of the columns of `x` (divisor n - 1).

    Parameters
    ----------
    x : array_like, shape (n, p)
        Observations in rows, variables in columns; float64 or float32 in any layout, or a
        DataFrame.
    nan_policy : {'propagate', 'omit', 'raise'}, optional
        'propagate': a NaN in a column makes that column's whole row and column of the
        result NaN. 'omit': each pair of columns uses the rows where both values are
        finite (NaN and infinities are dropped pairwise), with divisor m - 1 over those m
        rows. 'raise': NaN raises ValueError.

    Returns
    -------
    ndarray or DataFrame, shape (p, p)
        Exactly symmetric. With n < 2 rows: all NaN ('propagate', 'raise') or all zeros
        ('omit'); an entry of 'omit' with fewer than two usable rows is NaN. A DataFrame
        in gives a DataFrame labelled by its columns on both axes.

    Raises
    ------
    ValueError
        If x is not two-dimensional, if `nan_policy` is unknown, or with
        nan_policy='raise' if x holds NaN.
    TypeError
        If x holds complex, object or string data.

    Notes
    -----
    'propagate' centres each column on its mean (the column sum times 1/n) and sums the
    products in row order; 'omit' sums values shifted by each column's first finite
    value. Results do not depend on the number of threads.

    Examples
    --------
    >>> import numpy as np
    >>> import quarnel as qn
    >>> x = np.array([[1, 2, 0], [2, 4, 1], [3, 7, 0], [4, 8, 1]])
    >>> print(np.round(qn.cov_matrix(x), 4))
    [[1.6667 3.5    0.3333]
     [3.5    7.5833 0.5   ]
     [0.3333 0.5    0.3333]]
    """
    a, _, columns = _matrix_arg(x, "x")
    skip = nan_policy != "propagate" and _core.skips_nan(nan_policy, (a, "x"))
    out = _ext.cov_matrix_skipna_np(a) if skip else _ext.cov_matrix_np(a)
    return _core.wrap_matrix(out, columns, columns)


def cov_matrix_bias(x: ArrayLike) -> Any:
    """Covariance matrix of the columns of `x` with divisor n (the biased estimate).

    Parameters
    ----------
    x : array_like, shape (n, p)
        Observations in rows, variables in columns; float64 or float32 in any layout, or a
        DataFrame.

    Returns
    -------
    ndarray or DataFrame, shape (p, p)
        Exactly symmetric; all zeros when n = 0, and zeros for a single finite row. A NaN
        in a column makes its row and column NaN.

    Raises
    ------
    ValueError
        If x is not two-dimensional.
    TypeError
        If x holds complex, object or string data.

    Examples
    --------
    >>> import numpy as np
    >>> import quarnel as qn
    >>> print(qn.cov_matrix_bias(np.array([[1.0, 2.0], [3.0, 6.0]])))
    [[1. 2.]
     [2. 4.]]
    """
    a, _, columns = _matrix_arg(x, "x")
    return _core.wrap_matrix(_ext.cov_matrix_bias_np(a), columns, columns)


def cov_matrix_centered(x_centered: ArrayLike) -> Any:
    """Covariance matrix XᵀX / (n - 1) of columns that are already centred.

    No means are subtracted: pass data whose columns you have centred yourself (or use
    `cov_matrix`).

    Parameters
    ----------
    x_centered : array_like, shape (n, p)
        Centred observations in rows; float64 or float32 in any layout, or a DataFrame.

    Returns
    -------
    ndarray or DataFrame, shape (p, p)
        Exactly symmetric; all zeros when n < 2.

    Raises
    ------
    ValueError
        If x_centered is not two-dimensional.
    TypeError
        If x_centered holds complex, object or string data.

    Examples
    --------
    >>> import numpy as np
    >>> import quarnel as qn
    >>> print(qn.cov_matrix_centered(np.array([[-1.0, 2.0], [0.0, 0.0], [1.0, -2.0]])))
    [[ 1. -2.]
     [-2.  4.]]
    """
    a, _, columns = _matrix_arg(x_centered, "x_centered")
    return _core.wrap_matrix(_ext.cov_matrix_centered_np(a), columns, columns)


def corr_matrix(x: ArrayLike, nan_policy: NanPolicy = "propagate") -> Any:
    """Pearson correlation matrix of the columns of `x`.

    Parameters
    ----------
    x : array_like, shape (n, p)
        Observations in rows, variables in columns; float64 or float32 in any layout, or a
        DataFrame.
    nan_policy : {'propagate', 'omit', 'raise'}, optional
        'propagate': a NaN in a column makes its row and column NaN. 'omit': the
        correlations are read from the pairwise-complete covariance matrix (each pair of
        columns uses the rows where both values are finite; NaN and infinities are
        dropped): entry (i, j) is that covariance divided by the standard deviations of
        all finite values of column i and of column j, so where values are missing it
        may differ from the correlation of the common rows alone. 'raise': NaN raises
        ValueError.

    Returns
    -------
    ndarray or DataFrame, shape (p, p)
        Exactly symmetric, entries clamped to [-1, 1], a diagonal of exactly 1.0. A
        constant column has NaN in its whole row and column, diagonal included. With
        n < 2 rows the result is all zeros (not NaN).

    Raises
    ------
    ValueError
        If x is not two-dimensional, if `nan_policy` is unknown, or with
        nan_policy='raise' if x holds NaN.
    TypeError
        If x holds complex, object or string data.

    Examples
    --------
    >>> import numpy as np
    >>> import quarnel as qn
    >>> x = np.array([[1, 2, 0], [2, 4, 1], [3, 7, 0], [4, 8, 1]])
    >>> print(np.round(qn.corr_matrix(x), 4))
    [[1.     0.9845 0.4472]
     [0.9845 1.     0.3145]
     [0.4472 0.3145 1.    ]]
    """
    a, _, columns = _matrix_arg(x, "x")
    skip = nan_policy != "propagate" and _core.skips_nan(nan_policy, (a, "x"))
    out = _ext.corr_matrix_skipna_np(a) if skip else _ext.corr_matrix_np(a)
    return _core.wrap_matrix(out, columns, columns)


def corr_distance(x: ArrayLike) -> Any:
    """Correlation distance 1 - r between the columns of `x`.

    Parameters
    ----------
    x : array_like, shape (n, p)
        Observations in rows, variables in columns; float64 or float32 in any layout, or a
        DataFrame.

    Returns
    -------
    ndarray or DataFrame, shape (p, p)
        1 - `corr_matrix` (x), NaN where the correlation is NaN; all zeros when n < 2.

    Raises
    ------
    ValueError
        If x is not two-dimensional.
    TypeError
        If x holds complex, object or string data.

    Examples
    --------
    >>> import numpy as np
    >>> import quarnel as qn
    >>> x = np.array([[1.0, 3.0], [2.0, 2.0], [3.0, 1.0]])
    >>> print(qn.corr_distance(x))
    [[0. 2.]
     [2. 0.]]
    """
    a, _, columns = _matrix_arg(x, "x")
    return _core.wrap_matrix(_ext.corr_distance_np(a), columns, columns)


def xtx_matrix(x: ArrayLike) -> Any:
    """Gram matrix XᵀX of the columns of `x` (no centring, no division).

    Parameters
    ----------
    x : array_like, shape (n, p)
        Float64 or float32 in any layout, or a DataFrame.

    Returns
    -------
    ndarray or DataFrame, shape (p, p)
        Exactly symmetric; all zeros when n = 0. Labelled by the columns of a DataFrame.

    Raises
    ------
    ValueError
        If x is not two-dimensional.
    TypeError
        If x holds complex, object or string data.

    Examples
    --------
    >>> import numpy as np
    >>> import quarnel as qn
    >>> print(qn.xtx_matrix(np.array([[1.0, 2.0], [3.0, 4.0]])))
    [[10. 14.]
     [14. 20.]]
    """
    a, _, columns = _matrix_arg(x, "x")
    return _core.wrap_matrix(_ext.xtx_matrix_np(a), columns, columns)


def xxt_matrix(x: ArrayLike) -> Any:
    """Gram matrix XXᵀ of the rows of `x`.

    Parameters
    ----------
    x : array_like, shape (n, p)
        Float64 or float32 in any layout, or a DataFrame.

    Returns
    -------
    ndarray or DataFrame, shape (n, n)
        Exactly symmetric; all zeros when p = 0. Labelled by the index of a DataFrame on
        both axes.

    Raises
    ------
    ValueError
        If x is not two-dimensional.
    TypeError
        If x holds complex, object or string data.

    Examples
    --------
    >>> import numpy as np
    >>> import quarnel as qn
    >>> print(qn.xxt_matrix(np.array([[1.0, 2.0], [3.0, 4.0]])))
    [[ 5. 11.]
     [11. 25.]]
    """
    a, index, _ = _matrix_arg(x, "x")
    return _core.wrap_matrix(_ext.xxt_matrix_np(a), index, index)


def pairwise_cosine_cols(x: ArrayLike) -> Any:
    """Cosine distances 1 - cos(angle) between the columns of `x`.

    Parameters
    ----------
    x : array_like, shape (n, p)
        Float64 or float32 in any layout, or a DataFrame.

    Returns
    -------
    ndarray or DataFrame, shape (p, p)
        Exactly symmetric, zeros on the diagonal. An all-zero column has NaN in its row
        and column, its diagonal entry included; a column holding NaN gives NaN off the
        diagonal and 0 on it.

    Raises
    ------
    ValueError
        If x is not two-dimensional.
    TypeError
        If x holds complex, object or string data.

    Examples
    --------
    >>> import numpy as np
    >>> import quarnel as qn
    >>> print(np.round(qn.pairwise_cosine_cols(np.array([[1.0, 0.0, 2.0], [0.0, 1.0, 0.0]])), 4))
    [[0. 1. 0.]
     [1. 0. 1.]
     [0. 1. 0.]]
    """
    a, _, columns = _matrix_arg(x, "x")
    return _core.wrap_matrix(_ext.pairwise_cosine_cols_np(a), columns, columns)


def pairwise_euclidean_cols(x: ArrayLike) -> Any:
    """Euclidean distances between the columns of `x`.

    Parameters
    ----------
    x : array_like, shape (n, p)
        Float64 or float32 in any layout, or a DataFrame.

    Returns
    -------
    ndarray or DataFrame, shape (p, p)
        Exactly symmetric with a zero diagonal; all zeros when n = 0.

    Raises
    ------
    ValueError
        If x is not two-dimensional.
    TypeError
        If x holds complex, object or string data.

    Examples
    --------
    >>> import numpy as np
    >>> import quarnel as qn
    >>> print(qn.pairwise_euclidean_cols(np.array([[0.0, 3.0], [0.0, 4.0]])))
    [[0. 5.]
     [5. 0.]]
    """
    a, _, columns = _matrix_arg(x, "x")
    return _core.wrap_matrix(_ext.pairwise_euclidean_cols_np(a), columns, columns)


def diag(a: ArrayLike) -> Any:
    """Diagonal of a square matrix.

    Parameters
    ----------
    a : array_like, shape (p, p)
        Float64 or float32 in any layout, or a DataFrame.

    Returns
    -------
    ndarray or Series, shape (p,)
        A new array; a DataFrame in gives a Series labelled by its columns.

    Raises
    ------
    ValueError
        "diag_np expects a square 2D array" if `a` is not square, or if it is not
        two-dimensional.
    TypeError
        If a holds complex, object or string data.

    Examples
    --------
    >>> import numpy as np
    >>> import quarnel as qn
    >>> print(qn.diag(np.array([[1.0, 2.0], [3.0, 4.0]])))
    [1. 4.]
    """
    m, _, columns = _matrix_arg(a, "a")
    return _core.wrap_vector(_ext.diag_np(m), columns)


def trace(a: ArrayLike) -> float:
    """Sum of the diagonal of a square matrix.

    Parameters
    ----------
    a : array_like, shape (p, p)
        Float64 or float32 in any layout, or a DataFrame.

    Returns
    -------
    float
        The diagonal summed in index order; 0.0 for a 0 x 0 matrix.

    Raises
    ------
    ValueError
        "trace_np expects a square 2D array" if `a` is not square, or if it is not
        two-dimensional.
    TypeError
        If a holds complex, object or string data.

    Examples
    --------
    >>> import numpy as np
    >>> import quarnel as qn
    >>> qn.trace(np.array([[1.0, 2.0], [3.0, 4.0]]))
    5.0
    """
    m, _, _ = _matrix_arg(a, "a")
    out: float = _ext.trace_np(m)
    return out


def is_symmetric(a: ArrayLike, tol: float = 0.0) -> bool:
    """Whether a matrix is square and equal to its transpose within `tol`.

    Parameters
    ----------
    a : array_like, shape (n, p)
        Float64 or float32 in any layout, or a DataFrame.
    tol : float, optional
        Largest allowed absolute difference |a[i, k] - a[k, i]|; a difference equal to
        `tol` passes. Default 0.0 (exact symmetry).

    Returns
    -------
    bool
        False for a non-square matrix. A pair whose difference is NaN never fails the
        test, so NaN entries (or a NaN `tol`) do not make a matrix asymmetric.

    Raises
    ------
    ValueError
        If `a` is not two-dimensional.
    TypeError
        If `tol` is not a number, or `a` holds complex, object or string data.

    Examples
    --------
    >>> import numpy as np
    >>> import quarnel as qn
    >>> qn.is_symmetric(np.array([[1.0, 2.0], [2.0 + 1e-12, 1.0]]))
    False
    >>> qn.is_symmetric(np.array([[1.0, 2.0], [2.0 + 1e-12, 1.0]]), tol=1e-9)
    True
    """
    m, _, _ = _matrix_arg(a, "a")
    out: bool = _ext.is_symmetric_np(m, tol)
    return out
