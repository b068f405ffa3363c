"""Normal, exponential and uniform distribution functions, element by element.

Each function evaluates one law's density, log-density, distribution, survival,
log-survival, quantile or cumulative-hazard function at every element of its input in one
pass. The input may be a scalar (the result is a float), any array-like of real numbers
(the result is a float64 array of the same shape), or a pandas Series or DataFrame (the
result keeps its labels). Parameters are checked once per call, never per element:
out-of-support or non-finite elements give 0, +-inf or NaN rather than an error.
"""
from __future__ import annotations

from typing import Any, NamedTuple, Tuple

import numpy as np
from numpy.typing import ArrayLike

import quarnel_ext as _ext

from . import _core
from ._core import FloatArray

__all__ = [
    "norm_pdf", "norm_logpdf", "norm_cdf", "norm_sf", "norm_logsf", "norm_cumhazard", "norm_ppf",
    "exp_pdf", "exp_logpdf", "exp_cdf", "exp_sf", "exp_logsf", "exp_cumhazard", "exp_ppf",
    "unif_pdf", "unif_logpdf", "unif_cdf", "unif_sf", "unif_logsf", "unif_cumhazard", "unif_ppf",
]

_F64 = np.dtype(np.float64)
_SCALAR = object()  # the input was one number: the result goes back as a float


class _Frame(NamedTuple):
    """A DataFrame's labels and shape, to put back on the flat result."""
    index: Any
    columns: Any
    shape: Tuple[int, ...]


class _Shape(NamedTuple):
    """The shape of an N-d input, to put back on the flat result."""
    shape: Tuple[int, ...]


def _flat(x: ArrayLike, name: str) -> Tuple[FloatArray, Any]:
    """The kernel's input (1-D contiguous float64) and what `_restore` needs to undo it.

    The second item is None for a plain 1-D float64 array or array-like (the kernel's result
    goes back as it is), `_SCALAR`, a `_Shape`, a `_Frame`, or a Series' index.
    """
    if type(x) is np.ndarray and x.dtype is _F64 and x.ndim == 1 and x.flags.c_contiguous:
        return x, None
    if type(x) is float:
        return np.array((x,), dtype=np.float64), _SCALAR
    pd = _core.pandas_module()
    if pd is not None and isinstance(x, (pd.Series, pd.Index)):
        return _core.as_vector(x, name)
    if pd is not None and isinstance(x, pd.DataFrame):
        mat, index, columns = _core.as_matrix(x, name)
        return mat.reshape(-1), _Frame(index, columns, mat.shape)
    arr = np.asarray(x)
    if arr.ndim == 0:
        return _core.as_vector(arr, name)[0], _SCALAR
    if arr.ndim > 1:
        return _core.as_vector(arr.reshape(-1), name)[0], _Shape(arr.shape)
    return _core.as_vector(arr, name)


def _restore(out: FloatArray, back: Any) -> Any:
    """`out` in the form of the input that `_flat` recorded."""
    if back is _SCALAR:
        return float(out[0])
    if type(back) is _Shape:
        return out.reshape(back.shape)
    if type(back) is _Frame:
        return _core.wrap_matrix(out.reshape(back.shape), back.index, back.columns)
    return _core.wrap_vector(out, back)


def norm_pdf(x: ArrayLike, mu: float = 0.0, sigma: float = 1.0) -> Any:
    """Normal probability density at each element.

    Parameters
    ----------
    x : array_like or float
        Points at which to evaluate: a scalar, any array-like of real numbers (list, integer,
        bool or float32 array, strided view, N-d array), or a pandas Series or DataFrame.
    mu : float, default 0.0
        Mean.
    sigma : float, default 1.0
        Standard deviation; must be positive.

    Returns
    -------
    ndarray, Series, DataFrame or float
        One float64 value per element, in the shape of the input: a Series or DataFrame
        keeps its labels, and a scalar gives a float.

    Raises
    ------
    ValueError
        "sigma must be positive" if sigma <= 0. A NaN sigma or mu passes this check and gives
        NaN results.
    TypeError
        If the input holds complex, object or string values, or a parameter is not a real
        number.

    Notes
    -----
    With z = (x - mu) / sigma the density is exp(-z*z/2) / (sigma * sqrt(2*pi)); 1 / sigma
    is formed once per call. NaN elements give NaN.

    Examples
    --------
    >>> import quarnel as qn
    >>> qn.norm_pdf([-1.0, 0.0, 2.0]).round(4)
    array([0.242 , 0.3989, 0.054 ])
    >>> round(qn.norm_pdf(3.0, mu=2.0, sigma=0.5), 4)
    0.108
    """
    arr, back = _flat(x, "x")
    out = _ext.norm_pdf(arr, mu, sigma)
    return out if back is None else _restore(out, back)


def norm_logpdf(x: ArrayLike, mu: float = 0.0, sigma: float = 1.0) -> Any:
    """Logarithm of the normal probability density at each element.

    Parameters
    ----------
    x : array_like or float
        Points at which to evaluate: a scalar, any array-like of real numbers (list, integer,
        bool or float32 array, strided view, N-d array), or a pandas Series or DataFrame.
    mu : float, default 0.0
        Mean.
    sigma : float, default 1.0
        Standard deviation; must be positive.

    Returns
    -------
    ndarray, Series, DataFrame or float
        One float64 value per element, in the shape of the input: a Series or DataFrame
        keeps its labels, and a scalar gives a float.

    Raises
    ------
    ValueError
        "sigma must be positive" if sigma <= 0. A NaN sigma or mu passes this check and gives
        NaN results.
    TypeError
        If the input holds complex, object or string values, or a parameter is not a real
        number.

    Notes
    -----
    Computed directly as -log(sqrt(2*pi)) - log(sigma) - z*z/2 with z = (x - mu) / sigma, so
    it stays finite far in the tails where the density itself underflows to 0.

    Examples
    --------
    >>> import quarnel as qn
    >>> qn.norm_logpdf([0.0, 40.0]).round(3)
    array([  -0.919, -800.919])
    """
    arr, back = _flat(x, "x")
    out = _ext.norm_logpdf(arr, mu, sigma)
    return out if back is None else _restore(out, back)


def norm_cdf(x: ArrayLike, mu: float = 0.0, sigma: float = 1.0) -> Any:
    """Normal cumulative distribution function at each element.

    Parameters
    ----------
    x : array_like or float
        Points at which to evaluate: a scalar, any array-like of real numbers (list, integer,
        bool or float32 array, strided view, N-d array), or a pandas Series or DataFrame.
    mu : float, default 0.0
        Mean.
    sigma : float, default 1.0
        Standard deviation; must be positive.

    Returns
    -------
    ndarray, Series, DataFrame or float
        One float64 value per element, in the shape of the input: a Series or DataFrame
        keeps its labels, and a scalar gives a float.

    Raises
    ------
    ValueError
        "sigma must be positive" if sigma <= 0. A NaN sigma or mu passes this check and gives
        NaN results.
    TypeError
        If the input holds complex, object or string values, or a parameter is not a real
        number.

    Notes
    -----
    Computed as erfc(-z / sqrt(2)) / 2 with z = (x - mu) / sigma, which keeps full relative
    precision in the lower tail. +inf gives 1, -inf gives 0, NaN gives NaN.

    Examples
    --------
    >>> import quarnel as qn
    >>> qn.norm_cdf([-1.0, 0.0, 1.96]).round(4)
    array([0.1587, 0.5   , 0.975 ])
    >>> qn.norm_cdf(0.0)
    0.5
    """
    arr, back = _flat(x, "x")
    out = _ext.norm_cdf(arr, mu, sigma)
    return out if back is None else _restore(out, back)


def norm_sf(x: ArrayLike, mu: float = 0.0, sigma: float = 1.0) -> Any:
    """Normal survival function (1 - cdf) at each element.

    Parameters
    ----------
    x : array_like or float
        Points at which to evaluate: a scalar, any array-like of real numbers (list, integer,
        bool or float32 array, strided view, N-d array), or a pandas Series or DataFrame.
    mu : float, default 0.0
        Mean.
    sigma : float, default 1.0
        Standard deviation; must be positive.

    Returns
    -------
    ndarray, Series, DataFrame or float
        One float64 value per element, in the shape of the input: a Series or DataFrame
        keeps its labels, and a scalar gives a float.

    Raises
    ------
    ValueError
        "sigma must be positive" if sigma <= 0. A NaN sigma or mu passes this check and gives
        NaN results.
    TypeError
        If the input holds complex, object or string values, or a parameter is not a real
        number.

    Notes
    -----
    Computed as erfc(z / sqrt(2)) / 2 with z = (x - mu) / sigma, never as 1 - cdf, so the
    upper tail keeps full relative precision: norm_sf(10) is about 7.62e-24, not 0.

    Examples
    --------
    >>> import quarnel as qn
    >>> qn.norm_sf([0.0, 1.96]).round(4)
    array([0.5  , 0.025])
    >>> f'{qn.norm_sf(10.0):.4e}'
    '7.6199e-24'
    """
    arr, back = _flat(x, "x")
    out = _ext.norm_sf(arr, mu, sigma)
    return out if back is None else _restore(out, back)


def norm_logsf(x: ArrayLike, mu: float = 0.0, sigma: float = 1.0) -> Any:
    """Logarithm of the normal survival function at each element.

    Parameters
    ----------
    x : array_like or float
        Points at which to evaluate: a scalar, any array-like of real numbers (list, integer,
        bool or float32 array, strided view, N-d array), or a pandas Series or DataFrame.
    mu : float, default 0.0
        Mean.
    sigma : float, default 1.0
        Standard deviation; must be positive.

    Returns
    -------
    ndarray, Series, DataFrame or float
        One float64 value per element, in the shape of the input: a Series or DataFrame
        keeps its labels, and a scalar gives a float.

    Raises
    ------
    ValueError
        "sigma must be positive" if sigma <= 0. A NaN sigma or mu passes this check and gives
        NaN results.
    TypeError
        If the input holds complex, object or string values, or a parameter is not a real
        number.

    Notes
    -----
    The logarithm of the `norm_sf` value (computed from erfc, not 1 - cdf); -inf only where
    that value underflows to 0, and for x = +inf.

    Examples
    --------
    >>> import quarnel as qn
    >>> qn.norm_logsf([0.0, 10.0]).round(4)
    array([ -0.6931, -53.2313])
    """
    arr, back = _flat(x, "x")
    out = _ext.norm_logsf(arr, mu, sigma)
    return out if back is None else _restore(out, back)


def norm_cumhazard(x: ArrayLike, mu: float = 0.0, sigma: float = 1.0) -> Any:
    """Normal cumulative hazard, -log(sf), at each element.

    Parameters
    ----------
    x : array_like or float
        Points at which to evaluate: a scalar, any array-like of real numbers (list, integer,
        bool or float32 array, strided view, N-d array), or a pandas Series or DataFrame.
    mu : float, default 0.0
        Mean.
    sigma : float, default 1.0
        Standard deviation; must be positive.

    Returns
    -------
    ndarray, Series, DataFrame or float
        One float64 value per element, in the shape of the input: a Series or DataFrame
        keeps its labels, and a scalar gives a float.

    Raises
    ------
    ValueError
        "sigma must be positive" if sigma <= 0. A NaN sigma or mu passes this check and gives
        NaN results.
    TypeError
        If the input holds complex, object or string values, or a parameter is not a real
        number.

    Notes
    -----
    The negated logarithm of the `norm_sf` value (computed from erfc, not 1 - cdf); +inf
    only where that value underflows to 0, and for x = +inf.

    Examples
    --------
    >>> import quarnel as qn
    >>> qn.norm_cumhazard([0.0, 2.0]).round(4)
    array([0.6931, 3.7832])
    """
    arr, back = _flat(x, "x")
    out = _ext.norm_cumhazard(arr, mu, sigma)
    return out if back is None else _restore(out, back)


def norm_ppf(q: ArrayLike, mu: float = 0.0, sigma: float = 1.0) -> Any:
    """Normal quantile function (inverse of the cdf) at each probability.

    Parameters
    ----------
    q : array_like or float
        Probabilities in [0, 1] (NaN allowed): a scalar, any array-like of real numbers, or a
        pandas Series or DataFrame.
    mu : float, default 0.0
        Mean.
    sigma : float, default 1.0
        Standard deviation; must be positive.

    Returns
    -------
    ndarray, Series, DataFrame or float
        One float64 value per element, in the shape of the input: a Series or DataFrame
        keeps its labels, and a scalar gives a float.

    Raises
    ------
    ValueError
        "sigma must be positive" if sigma <= 0; then "q values must be in [0, 1]" if a
        non-NaN element of `q` lies outside [0, 1] (infinities included); then "Invalid
        normal params: Bad distribution parameters" if mu or sigma is NaN (also for an
        empty `q`).
    TypeError
        If the input holds complex, object or string values, or a parameter is not a real
        number.

    Notes
    -----
    Computed as mu - erfcinv(2q) * sigma * sqrt(2), with erfcinv evaluated without
    cancellation on either side of 1. q = 0 gives -inf, q = 1 gives +inf, NaN gives NaN.

    Examples
    --------
    >>> import quarnel as qn
    >>> qn.norm_ppf([0.0, 0.025, 0.5, 1.0]).round(4)
    array([ -inf, -1.96,  0.  ,   inf])
    >>> round(qn.norm_ppf(0.975, mu=10.0, sigma=2.0), 3)
    13.92
    """
    arr, back = _flat(q, "q")
    out = _ext.norm_ppf(arr, mu, sigma)
    return out if back is None else _restore(out, back)


def exp_pdf(x: ArrayLike, lam: float = 1.0) -> Any:
    """Exponential probability density at each element.

    Parameters
    ----------
    x : array_like or float
        Points at which to evaluate: a scalar, any array-like of real numbers (list, integer,
        bool or float32 array, strided view, N-d array), or a pandas Series or DataFrame.
    lam : float, default 1.0
        Rate (the reciprocal of the scale); must be positive.

    Returns
    -------
    ndarray, Series, DataFrame or float
        One float64 value per element, in the shape of the input: a Series or DataFrame
        keeps its labels, and a scalar gives a float.

    Raises
    ------
    ValueError
        "lam must be positive" if lam <= 0. A NaN lam passes this check and gives NaN
        results.
    TypeError
        If the input holds complex, object or string values, or a parameter is not a real
        number.

    Notes
    -----
    lam * exp(-lam * x) for x >= 0 and 0 for x < 0; NaN elements give NaN.

    Examples
    --------
    >>> import quarnel as qn
    >>> qn.exp_pdf([-1.0, 0.0, 1.0], lam=2.0).round(4)
    array([0.    , 2.    , 0.2707])
    """
    arr, back = _flat(x, "x")
    out = _ext.exp_pdf(arr, lam)
    return out if back is None else _restore(out, back)


def exp_logpdf(x: ArrayLike, lam: float = 1.0) -> Any:
    """Logarithm of the exponential probability density at each element.

    Parameters
    ----------
    x : array_like or float
        Points at which to evaluate: a scalar, any array-like of real numbers (list, integer,
        bool or float32 array, strided view, N-d array), or a pandas Series or DataFrame.
    lam : float, default 1.0
        Rate (the reciprocal of the scale); must be positive.

    Returns
    -------
    ndarray, Series, DataFrame or float
        One float64 value per element, in the shape of the input: a Series or DataFrame
        keeps its labels, and a scalar gives a float.

    Raises
    ------
    ValueError
        "lam must be positive" if lam <= 0. A NaN lam passes this check and gives NaN
        results.
    TypeError
        If the input holds complex, object or string values, or a parameter is not a real
        number.

    Notes
    -----
    log(lam) - lam * x for x >= 0 (log(lam) formed once per call) and -inf for x < 0; NaN
    elements give NaN.

    Examples
    --------
    >>> import quarnel as qn
    >>> qn.exp_logpdf([-1.0, 0.0, 1.0], lam=2.0).round(4)
    array([   -inf,  0.6931, -1.3069])
    """
    arr, back = _flat(x, "x")
    out = _ext.exp_logpdf(arr, lam)
    return out if back is None else _restore(out, back)


def exp_cdf(x: ArrayLike, lam: float = 1.0) -> Any:
    """Exponential cumulative distribution function at each element.

    Parameters
    ----------
    x : array_like or float
        Points at which to evaluate: a scalar, any array-like of real numbers (list, integer,
        bool or float32 array, strided view, N-d array), or a pandas Series or DataFrame.
    lam : float, default 1.0
        Rate (the reciprocal of the scale); must be positive.

    Returns
    -------
    ndarray, Series, DataFrame or float
        One float64 value per element, in the shape of the input: a Series or DataFrame
        keeps its labels, and a scalar gives a float.

    Raises
    ------
    ValueError
        "lam must be positive" if lam <= 0. A NaN lam passes this check and gives NaN
        results.
    TypeError
        If the input holds complex, object or string values, or a parameter is not a real
        number.

    Notes
    -----
    -expm1(-lam * x) for x >= 0, which stays accurate for small lam * x, and 0 for x < 0;
    NaN elements give NaN.

    Examples
    --------
    >>> import quarnel as qn
    >>> qn.exp_cdf([-1.0, 0.0, 1.0]).round(4)
    array([0.    , 0.    , 0.6321])
    >>> f'{qn.exp_cdf(1e-12):.6e}'
    '1.000000e-12'
    """
    arr, back = _flat(x, "x")
    out = _ext.exp_cdf(arr, lam)
    return out if back is None else _restore(out, back)


def exp_sf(x: ArrayLike, lam: float = 1.0) -> Any:
    """Exponential survival function (1 - cdf) at each element.

    Parameters
    ----------
    x : array_like or float
        Points at which to evaluate: a scalar, any array-like of real numbers (list, integer,
        bool or float32 array, strided view, N-d array), or a pandas Series or DataFrame.
    lam : float, default 1.0
        Rate (the reciprocal of the scale); must be positive.

    Returns
    -------
    ndarray, Series, DataFrame or float
        One float64 value per element, in the shape of the input: a Series or DataFrame
        keeps its labels, and a scalar gives a float.

    Raises
    ------
    ValueError
        "lam must be positive" if lam <= 0. A NaN lam passes this check and gives NaN
        results.
    TypeError
        If the input holds complex, object or string values, or a parameter is not a real
        number.

    Notes
    -----
    exp(-lam * x) for x >= 0 and 1 for x < 0; NaN elements give NaN.

    Examples
    --------
    >>> import quarnel as qn
    >>> qn.exp_sf([-1.0, 0.0, 1.0]).round(4)
    array([1.    , 1.    , 0.3679])
    """
    arr, back = _flat(x, "x")
    out = _ext.exp_sf(arr, lam)
    return out if back is None else _restore(out, back)


def exp_logsf(x: ArrayLike, lam: float = 1.0) -> Any:
    """Logarithm of the exponential survival function at each element.

    Parameters
    ----------
    x : array_like or float
        Points at which to evaluate: a scalar, any array-like of real numbers (list, integer,
        bool or float32 array, strided view, N-d array), or a pandas Series or DataFrame.
    lam : float, default 1.0
        Rate (the reciprocal of the scale); must be positive.

    Returns
    -------
    ndarray, Series, DataFrame or float
        One float64 value per element, in the shape of the input: a Series or DataFrame
        keeps its labels, and a scalar gives a float.

    Raises
    ------
    ValueError
        "lam must be positive" if lam <= 0. A NaN lam passes this check and gives NaN
        results.
    TypeError
        If the input holds complex, object or string values, or a parameter is not a real
        number.

    Notes
    -----
    -lam * x for x >= 0 and 0 for x < 0; NaN elements give NaN.

    Examples
    --------
    >>> import quarnel as qn
    >>> qn.exp_logsf([-1.0, 0.0, 3.0], lam=0.5)
    array([ 0. , -0. , -1.5])
    """
    arr, back = _flat(x, "x")
    out = _ext.exp_logsf(arr, lam)
    return out if back is None else _restore(out, back)


def exp_cumhazard(x: ArrayLike, lam: float = 1.0) -> Any:
    """Exponential cumulative hazard, -log(sf), at each element.

    Parameters
    ----------
    x : array_like or float
        Points at which to evaluate: a scalar, any array-like of real numbers (list, integer,
        bool or float32 array, strided view, N-d array), or a pandas Series or DataFrame.
    lam : float, default 1.0
        Rate (the reciprocal of the scale); must be positive.

    Returns
    -------
    ndarray, Series, DataFrame or float
        One float64 value per element, in the shape of the input: a Series or DataFrame
        keeps its labels, and a scalar gives a float.

    Raises
    ------
    ValueError
        "lam must be positive" if lam <= 0. A NaN lam passes this check and gives NaN
        results.
    TypeError
        If the input holds complex, object or string values, or a parameter is not a real
        number.

    Notes
    -----
    lam * x for x >= 0 and 0 for x < 0; NaN elements give NaN.

    Examples
    --------
    >>> import quarnel as qn
    >>> qn.exp_cumhazard([-1.0, 0.0, 3.0], lam=0.5)
    array([0. , 0. , 1.5])
    """
    arr, back = _flat(x, "x")
    out = _ext.exp_cumhazard(arr, lam)
    return out if back is None else _restore(out, back)


def exp_ppf(q: ArrayLike, lam: float = 1.0) -> Any:
    """Exponential quantile function (inverse of the cdf) at each probability.

    Parameters
    ----------
    q : array_like or float
        Probabilities in [0, 1] (NaN allowed): a scalar, any array-like of real numbers, or a
        pandas Series or DataFrame.
    lam : float, default 1.0
        Rate (the reciprocal of the scale); must be positive.

    Returns
    -------
    ndarray, Series, DataFrame or float
        One float64 value per element, in the shape of the input: a Series or DataFrame
        keeps its labels, and a scalar gives a float.

    Raises
    ------
    ValueError
        "lam must be positive" if lam <= 0. A NaN lam passes this check and gives NaN
        results.
        "q values must be in [0, 1]" if a non-NaN element of `q` lies outside [0, 1]
        (infinities included).
    TypeError
        If the input holds complex, object or string values, or a parameter is not a real
        number.

    Notes
    -----
    -log1p(-q) / lam, accurate for small q; q = 0 gives 0, q = 1 gives +inf, NaN gives NaN.

    Examples
    --------
    >>> import quarnel as qn
    >>> qn.exp_ppf([0.0, 0.5, 1.0], lam=2.0).round(4)
    array([0.    , 0.3466,    inf])
    """
    arr, back = _flat(q, "q")
    out = _ext.exp_ppf(arr, lam)
    return out if back is None else _restore(out, back)


def unif_pdf(x: ArrayLike, a: float = 0.0, b: float = 1.0) -> Any:
    """Uniform probability density at each element.

    Parameters
    ----------
    x : array_like or float
        Points at which to evaluate: a scalar, any array-like of real numbers (list, integer,
        bool or float32 array, strided view, N-d array), or a pandas Series or DataFrame.
    a, b : float, default 0.0 and 1.0
        Lower and upper end of the support; b must exceed a.

    Returns
    -------
    ndarray, Series, DataFrame or float
        One float64 value per element, in the shape of the input: a Series or DataFrame
        keeps its labels, and a scalar gives a float.

    Raises
    ------
    ValueError
        "b must be greater than a" if b <= a. NaN or infinite bounds pass this check (NaN
        bounds give NaN results).
    TypeError
        If the input holds complex, object or string values, or a parameter is not a real
        number.

    Notes
    -----
    1 / (b - a) on the closed support [a, b] and 0 outside it; NaN elements give NaN.

    Examples
    --------
    >>> import quarnel as qn
    >>> qn.unif_pdf([-1.0, 0.0, 1.0, 1.5], a=0.0, b=2.0)
    array([0. , 0.5, 0.5, 0.5])
    """
    arr, back = _flat(x, "x")
    out = _ext.unif_pdf(arr, a, b)
    return out if back is None else _restore(out, back)


def unif_logpdf(x: ArrayLike, a: float = 0.0, b: float = 1.0) -> Any:
    """Logarithm of the uniform probability density at each element.

    Parameters
    ----------
    x : array_like or float
        Points at which to evaluate: a scalar, any array-like of real numbers (list, integer,
        bool or float32 array, strided view, N-d array), or a pandas Series or DataFrame.
    a, b : float, default 0.0 and 1.0
        Lower and upper end of the support; b must exceed a.

    Returns
    -------
    ndarray, Series, DataFrame or float
        One float64 value per element, in the shape of the input: a Series or DataFrame
        keeps its labels, and a scalar gives a float.

    Raises
    ------
    ValueError
        "b must be greater than a" if b <= a. NaN or infinite bounds pass this check (NaN
        bounds give NaN results).
    TypeError
        If the input holds complex, object or string values, or a parameter is not a real
        number.

    Notes
    -----
    -log(b - a) on the closed support [a, b] and -inf outside it; NaN elements give NaN.

    Examples
    --------
    >>> import quarnel as qn
    >>> qn.unif_logpdf([-1.0, 0.5, 4.0], a=0.0, b=4.0).round(4)
    array([   -inf, -1.3863, -1.3863])
    """
    arr, back = _flat(x, "x")
    out = _ext.unif_logpdf(arr, a, b)
    return out if back is None else _restore(out, back)


def unif_cdf(x: ArrayLike, a: float = 0.0, b: float = 1.0) -> Any:
    """Uniform cumulative distribution function at each element.

    Parameters
    ----------
    x : array_like or float
        Points at which to evaluate: a scalar, any array-like of real numbers (list, integer,
        bool or float32 array, strided view, N-d array), or a pandas Series or DataFrame.
    a, b : float, default 0.0 and 1.0
        Lower and upper end of the support; b must exceed a.

    Returns
    -------
    ndarray, Series, DataFrame or float
        One float64 value per element, in the shape of the input: a Series or DataFrame
        keeps its labels, and a scalar gives a float.

    Raises
    ------
    ValueError
        "b must be greater than a" if b <= a. NaN or infinite bounds pass this check (NaN
        bounds give NaN results).
    TypeError
        If the input holds complex, object or string values, or a parameter is not a real
        number.

    Notes
    -----
    (x - a) / (b - a) inside the support, 0 at and below a, 1 at and above b; NaN elements
    give NaN.

    Examples
    --------
    >>> import quarnel as qn
    >>> qn.unif_cdf([-1.0, 0.5, 1.0, 2.0], a=0.0, b=2.0)
    array([0.  , 0.25, 0.5 , 1.  ])
    """
    arr, back = _flat(x, "x")
    out = _ext.unif_cdf(arr, a, b)
    return out if back is None else _restore(out, back)


def unif_sf(x: ArrayLike, a: float = 0.0, b: float = 1.0) -> Any:
    """Uniform survival function (1 - cdf) at each element.

    Parameters
    ----------
    x : array_like or float
        Points at which to evaluate: a scalar, any array-like of real numbers (list, integer,
        bool or float32 array, strided view, N-d array), or a pandas Series or DataFrame.
    a, b : float, default 0.0 and 1.0
        Lower and upper end of the support; b must exceed a.

    Returns
    -------
    ndarray, Series, DataFrame or float
        One float64 value per element, in the shape of the input: a Series or DataFrame
        keeps its labels, and a scalar gives a float.

    Raises
    ------
    ValueError
        "b must be greater than a" if b <= a. NaN or infinite bounds pass this check (NaN
        bounds give NaN results).
    TypeError
        If the input holds complex, object or string values, or a parameter is not a real
        number.

    Notes
    -----
    (b - x) / (b - a) inside the support, 1 at and below a, 0 at and above b; NaN elements
    give NaN.

    Examples
    --------
    >>> import quarnel as qn
    >>> qn.unif_sf([-1.0, 0.5, 1.0, 2.0], a=0.0, b=2.0)
    array([1.  , 0.75, 0.5 , 0.  ])
    """
    arr, back = _flat(x, "x")
    out = _ext.unif_sf(arr, a, b)
    return out if back is None else _restore(out, back)


def unif_logsf(x: ArrayLike, a: float = 0.0, b: float = 1.0) -> Any:
    """Logarithm of the uniform survival function at each element.

    Parameters
    ----------
    x : array_like or float
        Points at which to evaluate: a scalar, any array-like of real numbers (list, integer,
        bool or float32 array, strided view, N-d array), or a pandas Series or DataFrame.
    a, b : float, default 0.0 and 1.0
        Lower and upper end of the support; b must exceed a.

    Returns
    -------
    ndarray, Series, DataFrame or float
        One float64 value per element, in the shape of the input: a Series or DataFrame
        keeps its labels, and a scalar gives a float.

    Raises
    ------
    ValueError
        "a and b must be finite" if a or b is NaN or infinite; then "b must be greater than a"
        if b <= a.
    TypeError
        If the input holds complex, object or string values, or a parameter is not a real
        number.

    Notes
    -----
    log((b - x) / (b - a)) inside the support, 0 at and below a, -inf at and above b; NaN
    elements give NaN.

    Examples
    --------
    >>> import quarnel as qn
    >>> qn.unif_logsf([0.0, 1.0, 2.0], a=0.0, b=2.0).round(4)
    array([ 0.    , -0.6931,    -inf])
    """
    arr, back = _flat(x, "x")
    out = _ext.unif_logsf(arr, a, b)
    return out if back is None else _restore(out, back)


def unif_cumhazard(x: ArrayLike, a: float = 0.0, b: float = 1.0) -> Any:
    """Uniform cumulative hazard, -log(sf), at each element.

    Parameters
    ----------
    x : array_like or float
        Points at which to evaluate: a scalar, any array-like of real numbers (list, integer,
        bool or float32 array, strided view, N-d array), or a pandas Series or DataFrame.
    a, b : float, default 0.0 and 1.0
        Lower and upper end of the support; b must exceed a.

    Returns
    -------
    ndarray, Series, DataFrame or float
        One float64 value per element, in the shape of the input: a Series or DataFrame
        keeps its labels, and a scalar gives a float.

    Raises
    ------
    ValueError
        "Uniform parameters require finite a,b with b > a" unless a and b are finite and
        a < b.
    TypeError
        If the input holds complex, object or string values, or a parameter is not a real
        number.

    Notes
    -----
    -log((b - x) / (b - a)) for a <= x < b, 0 below a, and +inf at b and beyond (the hazard
    never decreases). NaN elements give NaN.

    Examples
    --------
    >>> import quarnel as qn
    >>> qn.unif_cumhazard([-1.0, 0.5, 0.75, 1.0, 2.0]).round(4)
    array([0.    , 0.6931, 1.3863,    inf,    inf])
    """
    arr, back = _flat(x, "x")
    out = _ext.unif_cumhazard(arr, a, b)
    return out if back is None else _restore(out, back)


def unif_ppf(q: ArrayLike, a: float = 0.0, b: float = 1.0) -> Any:
    """Uniform quantile function (inverse of the cdf) at each probability.

    Parameters
    ----------
    q : array_like or float
        Probabilities in [0, 1] (NaN allowed): a scalar, any array-like of real numbers, or a
        pandas Series or DataFrame.
    a, b : float, default 0.0 and 1.0
        Lower and upper end of the support; b must exceed a.

    Returns
    -------
    ndarray, Series, DataFrame or float
        One float64 value per element, in the shape of the input: a Series or DataFrame
        keeps its labels, and a scalar gives a float.

    Raises
    ------
    ValueError
        "b must be greater than a" if b <= a. NaN or infinite bounds pass this check (NaN
        bounds give NaN results).
        "q values must be in [0, 1]" if a non-NaN element of `q` lies outside [0, 1]
        (infinities included).
    TypeError
        If the input holds complex, object or string values, or a parameter is not a real
        number.

    Notes
    -----
    a + q * (b - a); NaN elements give NaN.

    Examples
    --------
    >>> import quarnel as qn
    >>> qn.unif_ppf([0.0, 0.25, 1.0], a=2.0, b=4.0)
    array([2. , 2.5, 4. ])
    """
    arr, back = _flat(q, "q")
    out = _ext.unif_ppf(arr, a, b)
    return out if back is None else _restore(out, back)
