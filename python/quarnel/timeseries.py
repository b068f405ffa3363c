"""Time-series analysis: autocorrelation, residual diagnostics, spectra and unit-root tests.

Every function reads a 1-D array-like of real numbers (lists, integer or float32 arrays,
strided views, pandas Series) as one series in time order.

Results indexed by lag (:func:`acf`, :func:`acovf`, :func:`ccf`, the ``pacf`` family and
the three arrays of :func:`acf_with_ci`) are NumPy arrays, element k being lag k; for a
pandas Series input they are pandas Series indexed by lag (an index named ``"lag"``: 0 to
L, or -L to L for :func:`ccf`, which gives a Series when either input is one) and carry
the input's name (:func:`ccf`: none). Spectra are
:class:`Spectrum` pairs of NumPy arrays, frequencies in cycles per sample (0 to 0.5).
Tests return named results (:class:`~quarnel.SignificanceResult` where a statistic and a
p-value are all there is).

No function skips NaN: a NaN in the series gives NaN results as each docstring states.
Degenerate series (too short, constant) give NaN results, not errors.
"""
from __future__ import annotations

from typing import Any, List, NamedTuple, Optional

import quarnel_ext as _ext
from numpy.typing import ArrayLike

from ._core import FloatArray, as_matrix, as_vector, pandas_module
from ._results import SignificanceResult

__all__ = [
    "AcfResult", "Spectrum", "RunsTestResult", "VarianceRatioTestResult", "ZivotAndrewsResult",
    "IntegrationOrderResult", "StationarityResult", "SeasonalUnitRootResult",
    "acf", "acovf", "ccf", "acf_with_ci", "pacf", "pacf_yw", "pacf_burg", "pacf_innovations",
    "ljung_box", "box_pierce", "durbin_watson", "bg_test", "runs_test", "acf_zero_crossing",
    "periodogram", "welch_psd", "bartlett_psd", "cumulative_periodogram", "band_power",
    "dominant_frequency", "spectral_centroid", "spectral_entropy", "spectral_flatness",
    "spectral_rolloff", "spectral_peaks",
    "adf_test", "kpss_test", "pp_test", "variance_ratio_test", "zivot_andrews_test",
    "trend_stationarity_test", "integration_order_test", "seasonal_diff_test",
    "seasonal_unit_root_test",
]

# Builds a NamedTuple straight from the kernel's tuple, without argument unpacking.
_new = tuple.__new__


class AcfResult(NamedTuple):
    """Autocorrelations with the lower and upper bounds of their confidence band."""
    acf: Any
    low: Any
    high: Any


class Spectrum(NamedTuple):
    """A spectrum: frequencies (cycles per sample) and the power at each."""
    freqs: FloatArray
    power: FloatArray


class RunsTestResult(NamedTuple):
    """Number of runs about the median, its z statistic and two-sided p-value."""
    n_runs: int
    statistic: float
    pvalue: float


class VarianceRatioTestResult(NamedTuple):
    """Variance ratio, its z statistic and two-sided p-value."""
    vr: float
    statistic: float
    pvalue: float


class ZivotAndrewsResult(NamedTuple):
    """Smallest break-date t statistic, the break it was found at, and its p-value."""
    statistic: float
    breakpoint: int
    pvalue: float


class IntegrationOrderResult(NamedTuple):
    """Decisions I(0) / I(1) at the 5 % level and the two ADF statistics behind them."""
    is_i0: bool
    is_i1: bool
    adf_level: float
    adf_diff1: float


class StationarityResult(NamedTuple):
    """A test statistic, its p-value and the stationarity decision at the 5 % level."""
    statistic: float
    pvalue: float
    is_stationary: bool


class SeasonalUnitRootResult(NamedTuple):
    """ADF statistic and p-value of the series differenced at one lag."""
    lag: int
    statistic: float
    pvalue: float


def _by_lag(values: FloatArray, first_lag: int, name: Any) -> Any:
    # Lag-indexed results of a Series input: labelled by lag, since the input's own index
    # (dates, say) does not apply to lags.
    pd = pandas_module()
    index = pd.RangeIndex(first_lag, first_lag + len(values), name="lag")
    return pd.Series(values, index=index, name=name, copy=False)


# --- autocorrelation -------------------------------------------------------------------

def acf(x: ArrayLike, nlags: int = 40) -> Any:
    """Sample autocorrelation function.

    Parameters
    ----------
    x : array_like
        One-dimensional series of real numbers.
    nlags : int, default 40
        Largest lag; clamped to n - 1, so L = min(nlags, n - 1).

    Returns
    -------
    numpy.ndarray or pandas.Series
        L + 1 values, lag 0 (always 1.0) to L; a Series indexed by lag for a Series input.
        Empty for an empty series. A constant series, or one holding NaN or infinity, gives
        [1.0, NaN, ...].

    Raises
    ------
    TypeError
        If `x` holds complex, object or string values.
    ValueError
        If `x` has more than one dimension.
    OverflowError
        If `nlags` is negative.

    Notes
    -----
    r_k = sum_t (x_t - m)(x_{t+k} - m) / (n * c0), with m the mean and c0 the variance
    with divisor n (the biased estimator at every lag). Direct sums, no FFT.

    Examples
    --------
    >>> import numpy as np
    >>> import quarnel as qn
    >>> x = [1.2, 0.8, 1.9, 2.4, 1.7, 2.9, 3.1, 2.6, 3.8, 4.0]
    >>> np.round(qn.acf(x, nlags=3), 3)
    array([1.   , 0.537, 0.184, 0.252])
    """
    a, index = as_vector(x, "x")
    r: FloatArray = _ext.acf(a, nlags)
    return r if index is None else _by_lag(r, 0, getattr(x, "name", None))


def acovf(x: ArrayLike, nlags: int = 40) -> Any:
    """Sample autocovariance function (divisor n at every lag).

    Parameters
    ----------
    x : array_like
        One-dimensional series of real numbers.
    nlags : int, default 40
        Largest lag; clamped to n - 1.

    Returns
    -------
    numpy.ndarray or pandas.Series
        gamma_0 (the variance with divisor n) to gamma_L; a Series indexed by lag for a
        Series input. Empty for an empty series; zeros for a constant series; all NaN when
        the series holds NaN.

    Raises
    ------
    TypeError
        If `x` holds complex, object or string values.
    ValueError
        If `x` has more than one dimension.
    OverflowError
        If `nlags` is negative.

    Examples
    --------
    >>> import numpy as np
    >>> import quarnel as qn
    >>> x = [1.2, 0.8, 1.9, 2.4, 1.7, 2.9, 3.1, 2.6, 3.8, 4.0]
    >>> np.round(qn.acovf(x, nlags=3), 3)
    array([1.002, 0.538, 0.185, 0.253])
    """
    a, index = as_vector(x, "x")
    r: FloatArray = _ext.acovf(a, nlags)
    return r if index is None else _by_lag(r, 0, getattr(x, "name", None))


def ccf(x: ArrayLike, y: ArrayLike, nlags: int = 40) -> Any:
    """Cross-correlation function of two series at lags -L to L.

    Parameters
    ----------
    x, y : array_like
        One-dimensional series of equal length.
    nlags : int, default 40
        Largest lag; clamped to n - 1.

    Returns
    -------
    numpy.ndarray or pandas.Series
        2L + 1 values, lag -L first. At lag h >= 0 the value pairs x[t + h] with y[t]; at
        h < 0 it pairs x[t] with y[t + |h|]. Sums are divided by n * sd(x) * sd(y)
        (divisor n). A pandas Series indexed by lag (-L to L) when `x` or `y` is a Series.
        Empty when the series are empty or their lengths differ (no error); all NaN when
        either series is constant.

    Raises
    ------
    TypeError
        If `x` or `y` holds complex, object or string values.
    ValueError
        If `x` or `y` has more than one dimension.
    OverflowError
        If `nlags` is negative.

    Examples
    --------
    >>> import numpy as np
    >>> import quarnel as qn
    >>> x = [1.2, 0.8, 1.9, 2.4, 1.7, 2.9, 3.1, 2.6, 3.8, 4.0]
    >>> y = [0.5, 1.1, 0.9, 1.8, 2.2, 1.6, 2.7, 3.0, 2.4, 3.5]
    >>> np.round(qn.ccf(x, y, nlags=2), 3)
    array([0.213, 0.693, 0.775, 0.556, 0.461])
    """
    a, ix = as_vector(x, "x")
    b, iy = as_vector(y, "y")
    r: FloatArray = _ext.ccf(a, b, nlags)
    if ix is None and iy is None:
        return r
    return _by_lag(r, -(len(r) // 2), None)


def acf_with_ci(x: ArrayLike, nlags: int = 40, alpha: float = 0.05) -> AcfResult:
    """Sample autocorrelations with Bartlett confidence bands.

    Parameters
    ----------
    x : array_like
        One-dimensional series of real numbers.
    nlags : int, default 40
        Largest lag; clamped to n - 1.
    alpha : float, default 0.05
        One minus the band's confidence level, in (0, 1).

    Returns
    -------
    AcfResult
        ``acf`` as :func:`acf` gives it, and ``low``, ``high`` = r_k -/+ z * sqrt(w_k / n)
        with w_k = 1 + 2 * (r_1**2 + ... + r_{k-1}**2); lag 0 has the band [1, 1]. Each
        field is a Series indexed by lag for a Series input. Three empty arrays for an
        empty series; NaN bands (lag 0 stays 1.0) for an `alpha` outside (0, 1) or NaN.

    Raises
    ------
    TypeError
        If `x` holds complex, object or string values, or `alpha` is not a number.
    ValueError
        If `x` has more than one dimension.
    OverflowError
        If `nlags` is negative.

    Notes
    -----
    z is the normal quantile at 1 - alpha/2, except that alpha of exactly 0.01, 0.05 and
    0.10 use the rounded table values 2.576, 1.96 and 1.645.

    Examples
    --------
    >>> import numpy as np
    >>> import quarnel as qn
    >>> x = [1.2, 0.8, 1.9, 2.4, 1.7, 2.9, 3.1, 2.6, 3.8, 4.0]
    >>> r = qn.acf_with_ci(x, nlags=2)
    >>> np.round(r.low, 3), np.round(r.high, 3)
    (array([ 1.   , -0.083, -0.594]), array([1.   , 1.156, 0.962]))
    """
    a, index = as_vector(x, "x")
    bands = _ext.acf_with_ci(a, nlags, alpha)
    if index is None:
        return _new(AcfResult, bands)
    r, lo, hi = bands
    name = getattr(x, "name", None)
    return AcfResult(_by_lag(r, 0, name), _by_lag(lo, 0, name), _by_lag(hi, 0, name))


def pacf(x: ArrayLike, nlags: int = 40) -> Any:
    """Partial autocorrelation function by the Durbin-Levinson recursion.

    Parameters
    ----------
    x : array_like
        One-dimensional series of real numbers.
    nlags : int, default 40
        Largest lag; clamped to n - 1.

    Returns
    -------
    numpy.ndarray or pandas.Series
        L + 1 values, lag 0 (1.0) to L; a Series indexed by lag for a Series input. Empty
        for an empty series. Once the prediction-error variance stops being positive and
        finite (a constant series, NaN in the data), that lag and every later one is NaN.

    Raises
    ------
    TypeError
        If `x` holds complex, object or string values.
    ValueError
        If `x` has more than one dimension.
    OverflowError
        If `nlags` is negative.

    Notes
    -----
    The recursion runs on the autocorrelations of :func:`acf` (divisor n), so it agrees
    with :func:`pacf_yw` up to rounding.

    Examples
    --------
    >>> import numpy as np
    >>> import quarnel as qn
    >>> x = [1.2, 0.8, 1.9, 2.4, 1.7, 2.9, 3.1, 2.6, 3.8, 4.0]
    >>> np.round(qn.pacf(x, nlags=3), 3)
    array([ 1.   ,  0.537, -0.145,  0.311])
    """
    a, index = as_vector(x, "x")
    r: FloatArray = _ext.pacf(a, nlags)
    return r if index is None else _by_lag(r, 0, getattr(x, "name", None))


def pacf_yw(x: ArrayLike, nlags: int = 40) -> Any:
    """Partial autocorrelation function by solving the Yule-Walker equations at each order.

    Parameters
    ----------
    x : array_like
        One-dimensional series of real numbers.
    nlags : int, default 40
        Largest lag; clamped to n - 1.

    Returns
    -------
    numpy.ndarray or pandas.Series
        L + 1 values, lag 0 (1.0) to L; a Series indexed by lag for a Series input. A lag
        whose Toeplitz system is singular is NaN; NaN in the data gives NaN lags.

    Raises
    ------
    TypeError
        If `x` holds complex, object or string values.
    ValueError
        If `x` has more than one dimension.
    OverflowError
        If `nlags` is negative.

    Notes
    -----
    One LU solve of a k-by-k system per order k, O(L**4) in all: a cross-check of
    :func:`pacf` rather than a faster method.

    Examples
    --------
    >>> import numpy as np
    >>> import quarnel as qn
    >>> x = [1.2, 0.8, 1.9, 2.4, 1.7, 2.9, 3.1, 2.6, 3.8, 4.0]
    >>> np.round(qn.pacf_yw(x, nlags=3), 3)
    array([ 1.   ,  0.537, -0.145,  0.311])
    """
    a, index = as_vector(x, "x")
    r: FloatArray = _ext.pacf_yw(a, nlags)
    return r if index is None else _by_lag(r, 0, getattr(x, "name", None))


def pacf_burg(x: ArrayLike, nlags: int = 40) -> Any:
    """Partial autocorrelation function by Burg's method (reflection coefficients).

    Parameters
    ----------
    x : array_like
        One-dimensional series of real numbers (the mean is removed first).
    nlags : int, default 40
        Largest lag; clamped to n - 1.

    Returns
    -------
    numpy.ndarray or pandas.Series
        L + 1 values, lag 0 (1.0) to L; a Series indexed by lag for a Series input. A
        constant series gives [1.0, NaN, ...]; a zero or non-finite denominator makes that
        lag and every later one NaN.

    Raises
    ------
    TypeError
        If `x` holds complex, object or string values.
    ValueError
        If `x` has more than one dimension.
    OverflowError
        If `nlags` is negative.

    Examples
    --------
    >>> import numpy as np
    >>> import quarnel as qn
    >>> x = [1.2, 0.8, 1.9, 2.4, 1.7, 2.9, 3.1, 2.6, 3.8, 4.0]
    >>> np.round(qn.pacf_burg(x, nlags=3), 3)
    array([1.   , 0.669, 0.035, 0.339])
    """
    a, index = as_vector(x, "x")
    r: FloatArray = _ext.pacf_burg(a, nlags)
    return r if index is None else _by_lag(r, 0, getattr(x, "name", None))


def pacf_innovations(x: ArrayLike, nlags: int = 40) -> Any:
    """First innovations coefficients theta_{j,1} of the innovations algorithm.

    Despite the name, these are not partial autocorrelations: element j is the first
    coefficient of the order-j innovations (moving-average) representation, which
    describes MA rather than AR structure. Use :func:`pacf` for the partial
    autocorrelations.

    Parameters
    ----------
    x : array_like
        One-dimensional series of real numbers.
    nlags : int, default 40
        Largest lag; clamped to n - 1.

    Returns
    -------
    numpy.ndarray or pandas.Series
        L + 1 values, 1.0 at lag 0; a Series indexed by lag for a Series input. A value
        whose magnitude exceeds 1 is replaced by NaN, and once the innovation variance
        stops being positive and finite the later lags are NaN.

    Raises
    ------
    TypeError
        If `x` holds complex, object or string values.
    ValueError
        If `x` has more than one dimension.
    OverflowError
        If `nlags` is negative.

    Examples
    --------
    >>> import numpy as np
    >>> import quarnel as qn
    >>> x = [1.2, 0.8, 1.9, 2.4, 1.7, 2.9, 3.1, 2.6, 3.8, 4.0]
    >>> np.round(qn.pacf_innovations(x, nlags=3), 3)
    array([1.   , 0.537, 0.614, 0.66 ])
    """
    a, index = as_vector(x, "x")
    r: FloatArray = _ext.pacf_innovations(a, nlags)
    return r if index is None else _by_lag(r, 0, getattr(x, "name", None))


# --- residual diagnostics ---------------------------------------------------------------

def ljung_box(x: ArrayLike, lags: int = 20) -> SignificanceResult:
    """Ljung-Box portmanteau test for autocorrelation up to a lag.

    Parameters
    ----------
    x : array_like
        One-dimensional series (typically residuals).
    lags : int, default 20
        Number of lags h tested; clamped to n - 1.

    Returns
    -------
    SignificanceResult
        ``statistic`` Q = n (n + 2) sum_k r_k**2 / (n - k) over k = 1..h, and ``pvalue``
        from the chi-square law with h degrees of freedom. (NaN, NaN) when lags is 0, the
        series is empty, has one value or is constant; NaN in the data gives NaN.

    Raises
    ------
    TypeError
        If `x` holds complex, object or string values.
    ValueError
        If `x` has more than one dimension.
    OverflowError
        If `lags` is negative.

    Notes
    -----
    The autocorrelations divide by the total sum of squares (divisor n), as :func:`acf`
    does.

    Examples
    --------
    >>> import quarnel as qn
    >>> x = [1.2, 0.8, 1.9, 2.4, 1.7, 2.9, 3.1, 2.6, 3.8, 4.0]
    >>> r = qn.ljung_box(x, lags=3)
    >>> round(r.statistic, 4), round(r.pvalue, 4)
    (5.4367, 0.1425)
    """
    a, _ = as_vector(x, "x")
    return _new(SignificanceResult, _ext.ljung_box(a, lags))


def box_pierce(x: ArrayLike, lags: int = 20) -> SignificanceResult:
    """Box-Pierce portmanteau test for autocorrelation up to a lag.

    Parameters
    ----------
    x : array_like
        One-dimensional series (typically residuals).
    lags : int, default 20
        Number of lags h tested; clamped to n - 1.

    Returns
    -------
    SignificanceResult
        ``statistic`` Q = n * sum_k r_k**2 over k = 1..h, and ``pvalue`` from the
        chi-square law with h degrees of freedom. (NaN, NaN) in the cases of
        :func:`ljung_box`.

    Raises
    ------
    TypeError
        If `x` holds complex, object or string values.
    ValueError
        If `x` has more than one dimension.
    OverflowError
        If `lags` is negative.

    Examples
    --------
    >>> import quarnel as qn
    >>> x = [1.2, 0.8, 1.9, 2.4, 1.7, 2.9, 3.1, 2.6, 3.8, 4.0]
    >>> r = qn.box_pierce(x, lags=3)
    >>> round(r.statistic, 4), round(r.pvalue, 4)
    (3.8537, 0.2777)
    """
    a, _ = as_vector(x, "x")
    return _new(SignificanceResult, _ext.box_pierce(a, lags))


def durbin_watson(x: ArrayLike) -> float:
    """Durbin-Watson statistic of a residual series.

    Parameters
    ----------
    x : array_like
        One-dimensional residual series.

    Returns
    -------
    float
        sum (x_t - x_{t-1})**2 / sum x_t**2 (the raw series, not centred); near 2 for no
        first-order autocorrelation. NaN for fewer than 2 values or an all-zero series.

    Raises
    ------
    TypeError
        If `x` holds complex, object or string values.
    ValueError
        If `x` has more than one dimension.

    Examples
    --------
    >>> import quarnel as qn
    >>> qn.durbin_watson([1.0, -1.0])
    2.0
    """
    a, _ = as_vector(x, "x")
    r: float = _ext.durbin_watson(a)
    return r


def bg_test(resid: ArrayLike, max_lag: int = 5, exog: Optional[ArrayLike] = None
            ) -> SignificanceResult:
    """Breusch-Godfrey LM test for serial correlation in regression residuals.

    Parameters
    ----------
    resid : array_like
        One-dimensional residual series of n values.
    max_lag : int, default 5
        Number of lagged residuals in the auxiliary regression.
    exog : array_like, optional
        Two-dimensional regressors of the fitted model, one row per observation (a
        DataFrame is fine), including their constant column: no intercept is added when
        `exog` is given. Without it, the auxiliary regression has an intercept only.

    Returns
    -------
    SignificanceResult
        ``statistic`` LM = n * R**2 of the auxiliary regression, ``pvalue`` from the
        chi-square law with `max_lag` degrees of freedom. (NaN, NaN) when max_lag is 0,
        max_lag + 1 >= n, the system is singular or the residuals hold NaN; (0.0, 1.0)
        when the residuals have zero total sum of squares.

    Raises
    ------
    ValueError
        If `exog` has a row count other than n ("exog has {rows} rows but resid has {n}
        observations"; checked only once max_lag passes the checks above), if `exog` is
        not two-dimensional, or `resid` has more than one dimension.
    TypeError
        If `resid` or `exog` holds complex, object or string values.
    OverflowError
        If `max_lag` is negative.

    Notes
    -----
    The auxiliary regression runs over the full sample, with pre-sample lags set to 0.

    Examples
    --------
    >>> import quarnel as qn
    >>> x = [1.2, 0.8, 1.9, 2.4, 1.7, 2.9, 3.1, 2.6, 3.8, 4.0]
    >>> r = qn.bg_test(x, max_lag=2)
    >>> round(r.statistic, 4), round(r.pvalue, 4)
    (7.2116, 0.0272)
    """
    a, _ = as_vector(resid, "resid")
    if exog is None:
        return _new(SignificanceResult, _ext.bg_test(a, max_lag, None))
    m, _, _ = as_matrix(exog, "exog")
    return _new(SignificanceResult, _ext.bg_test(a, max_lag, m))


def runs_test(x: ArrayLike) -> RunsTestResult:
    """Wald-Wolfowitz runs test for randomness about the median.

    Parameters
    ----------
    x : array_like
        One-dimensional series of real numbers.

    Returns
    -------
    RunsTestResult
        ``n_runs`` (an int), the number of runs of values above and below the median
        (values equal to the median are skipped and do not break a run); ``statistic``,
        the continuity-corrected z score; ``pvalue``, two-sided normal. (0, NaN, NaN) for
        fewer than 2 values or any NaN; (runs, NaN, NaN) when every value lies on one side.

    Raises
    ------
    TypeError
        If `x` holds complex, object or string values.
    ValueError
        If `x` has more than one dimension.

    Examples
    --------
    >>> import quarnel as qn
    >>> x = [1.2, 0.8, 1.9, 2.4, 1.7, 2.9, 3.1, 2.6, 3.8, 4.0]
    >>> r = qn.runs_test(x)
    >>> r.n_runs, round(r.statistic, 4), round(r.pvalue, 4)
    (2, -2.3479, 0.0189)
    """
    a, _ = as_vector(x, "x")
    return _new(RunsTestResult, _ext.runs_test(a))


def acf_zero_crossing(x: ArrayLike, max_lag: int = 100) -> Optional[int]:
    """First lag at which the autocorrelation function drops to zero or below.

    Parameters
    ----------
    x : array_like
        One-dimensional series of real numbers.
    max_lag : int, default 100
        Largest lag examined; clamped to n - 1.

    Returns
    -------
    int or None
        The first lag k >= 1 with r_{k-1} > 0 and r_k <= 0, or None when there is no such
        lag up to `max_lag`, the series has fewer than 2 values, is constant or holds NaN.

    Raises
    ------
    TypeError
        If `x` holds complex, object or string values.
    ValueError
        If `x` has more than one dimension.
    OverflowError
        If `max_lag` is negative.

    Examples
    --------
    >>> import quarnel as qn
    >>> qn.acf_zero_crossing([1.2, 0.8, 1.9, 2.4, 1.7, 2.9, 3.1, 2.6, 3.8, 4.0])
    4
    """
    a, _ = as_vector(x, "x")
    r: Optional[int] = _ext.acf_zero_crossing(a, max_lag)
    return r


# --- spectral analysis ------------------------------------------------------------------

def periodogram(x: ArrayLike) -> Spectrum:
    """One-sided raw periodogram.

    Parameters
    ----------
    x : array_like
        One-dimensional series; used as it is (no mean removal, detrending or window).

    Returns
    -------
    Spectrum
        ``freqs`` k/n and ``power`` |X_k|**2 / n**2 for k = 0..floor(n/2), the bins
        between 0 and the Nyquist frequency doubled (the Nyquist bin of an even n is not).
        Two empty arrays for an empty series; all power NaN when the series holds NaN.

    Raises
    ------
    TypeError
        If `x` holds complex, object or string values.
    ValueError
        If `x` has more than one dimension.

    Notes
    -----
    Below 64 samples a direct DFT is used, from 64 on an FFT of length n (any length,
    O(n log n)).

    Examples
    --------
    >>> import numpy as np
    >>> import quarnel as qn
    >>> s = qn.periodogram([0.0, 1.0, 0.0, -1.0, 0.0, 1.0, 0.0, -1.0])
    >>> s.freqs
    array([0.   , 0.125, 0.25 , 0.375, 0.5  ])
    >>> np.round(s.power, 6)
    array([0. , 0. , 0.5, 0. , 0. ])
    """
    a, _ = as_vector(x, "x")
    return _new(Spectrum, _ext.periodogram(a))


def welch_psd(x: ArrayLike, nperseg: int = 256, noverlap: Optional[int] = None) -> Spectrum:
    """Welch power spectral density: averaged periodograms of windowed segments.

    Parameters
    ----------
    x : array_like
        One-dimensional series of real numbers.
    nperseg : int, default 256
        Segment length N.
    noverlap : int, optional
        Overlap between segments; default N // 2.

    Returns
    -------
    Spectrum
        ``freqs`` k/N for k = 0..N//2 and ``power``, the one-sided density averaged over
        the (n - noverlap) // (N - noverlap) segments. When the series is shorter than N,
        or noverlap >= N (N = 0 included), the result is :func:`periodogram` of `x`
        instead (no error).

    Raises
    ------
    TypeError
        If `x` holds complex, object or string values.
    ValueError
        If `x` has more than one dimension.
    OverflowError
        If `nperseg` or `noverlap` is negative.

    Notes
    -----
    Each segment has its own mean removed and is multiplied by the periodic Hann window
    (divisor N); the power is scaled by 1 / sum(w**2) and doubled as in
    :func:`periodogram`.

    Examples
    --------
    >>> import numpy as np
    >>> import quarnel as qn
    >>> x = np.sin(np.arange(60) * 0.7) + 0.05 * np.arange(60)
    >>> s = qn.welch_psd(x, nperseg=16)
    >>> float(s.freqs[np.argmax(s.power)])
    0.125
    """
    a, _ = as_vector(x, "x")
    return _new(Spectrum, _ext.welch_psd(a, nperseg, noverlap))


def bartlett_psd(x: ArrayLike, nperseg: int = 256) -> Spectrum:
    """Bartlett power spectral density: Welch's method with non-overlapping segments.

    Parameters
    ----------
    x : array_like
        One-dimensional series of real numbers.
    nperseg : int, default 256
        Segment length N; n // N segments are averaged.

    Returns
    -------
    Spectrum
        As :func:`welch_psd` with ``noverlap=0`` (the same Hann window and per-segment
        mean removal); the periodogram of `x` when N = 0 or the series is shorter than N.

    Raises
    ------
    TypeError
        If `x` holds complex, object or string values.
    ValueError
        If `x` has more than one dimension.
    OverflowError
        If `nperseg` is negative.

    Examples
    --------
    >>> import numpy as np
    >>> import quarnel as qn
    >>> x = np.sin(np.arange(60) * 0.7) + 0.05 * np.arange(60)
    >>> s = qn.bartlett_psd(x, nperseg=16)
    >>> len(s.freqs), float(s.freqs[np.argmax(s.power)])
    (9, 0.125)
    """
    a, _ = as_vector(x, "x")
    return _new(Spectrum, _ext.bartlett_psd(a, nperseg))


def cumulative_periodogram(x: ArrayLike) -> Spectrum:
    """Normalised cumulative periodogram.

    Parameters
    ----------
    x : array_like
        One-dimensional series of real numbers.

    Returns
    -------
    Spectrum
        ``freqs`` as :func:`periodogram`, and ``power`` the running sum of the periodogram
        divided by its total (left unnormalised when the total is not positive). Two empty
        arrays for an empty series.

    Raises
    ------
    TypeError
        If `x` holds complex, object or string values.
    ValueError
        If `x` has more than one dimension.

    Examples
    --------
    >>> import numpy as np
    >>> import quarnel as qn
    >>> s = qn.cumulative_periodogram([0.0, 1.0, 0.0, -1.0, 0.0, 1.0, 0.0, -1.0])
    >>> np.round(s.power, 6)
    array([0., 0., 1., 1., 1.])
    """
    a, _ = as_vector(x, "x")
    return _new(Spectrum, _ext.cumulative_periodogram(a))


def band_power(x: ArrayLike, freq_low: float = 0.0, freq_high: float = 0.5) -> float:
    """Sum of the periodogram over a frequency band.

    Parameters
    ----------
    x : array_like
        One-dimensional series of real numbers.
    freq_low, freq_high : float, default 0.0 and 0.5
        Band edges in cycles per sample, both included; not reordered.

    Returns
    -------
    float
        The plain sum of the :func:`periodogram` bins with freq_low <= f <= freq_high (not
        multiplied by the bin width); 0.0 when no bin lies in the band, NaN for an empty
        series.

    Raises
    ------
    TypeError
        If `x` holds complex, object or string values, or a band edge is not a number.
    ValueError
        If `x` has more than one dimension.

    Examples
    --------
    >>> import quarnel as qn
    >>> round(qn.band_power([0.0, 1.0, 0.0, -1.0, 0.0, 1.0, 0.0, -1.0], 0.2, 0.3), 6)
    0.5
    """
    a, _ = as_vector(x, "x")
    r: float = _ext.band_power(a, freq_low, freq_high)
    return r


def dominant_frequency(x: ArrayLike) -> float:
    """Frequency of the largest periodogram bin, leaving out frequency 0.

    Parameters
    ----------
    x : array_like
        One-dimensional series of real numbers.

    Returns
    -------
    float
        The frequency in cycles per sample; equal maxima resolve to the highest frequency.
        NaN for fewer than 2 values or when the periodogram holds NaN.

    Raises
    ------
    TypeError
        If `x` holds complex, object or string values.
    ValueError
        If `x` has more than one dimension.

    Examples
    --------
    >>> import quarnel as qn
    >>> qn.dominant_frequency([0.0, 1.0, 0.0, -1.0, 0.0, 1.0, 0.0, -1.0])
    0.25
    """
    a, _ = as_vector(x, "x")
    r: float = _ext.dominant_frequency(a)
    return r


def spectral_centroid(x: ArrayLike) -> float:
    """Power-weighted mean frequency of the periodogram.

    Parameters
    ----------
    x : array_like
        One-dimensional series of real numbers.

    Returns
    -------
    float
        sum f_k P_k / sum P_k; NaN for an empty series, a total power of zero or NaN data.

    Raises
    ------
    TypeError
        If `x` holds complex, object or string values.
    ValueError
        If `x` has more than one dimension.

    Examples
    --------
    >>> import quarnel as qn
    >>> round(qn.spectral_centroid([0.0, 1.0, 0.0, -1.0, 0.0, 1.0, 0.0, -1.0]), 6)
    0.25
    """
    a, _ = as_vector(x, "x")
    r: float = _ext.spectral_centroid(a)
    return r


def spectral_entropy(x: ArrayLike) -> float:
    """Shannon entropy, in nats, of the periodogram normalised to sum to 1.

    Parameters
    ----------
    x : array_like
        One-dimensional series of real numbers.

    Returns
    -------
    float
        -sum p_k log p_k over the bins of positive power (not divided by the log of the
        number of bins). NaN for an empty series, a total power of zero, or when the
        periodogram holds NaN.

    Raises
    ------
    TypeError
        If `x` holds complex, object or string values.
    ValueError
        If `x` has more than one dimension.

    Examples
    --------
    >>> import quarnel as qn
    >>> round(qn.spectral_entropy([0.0, 1.0, 0.0, -1.0, 0.0, 1.0, 0.0, -1.0]), 6)
    0.0
    """
    a, _ = as_vector(x, "x")
    r: float = _ext.spectral_entropy(a)
    return r


def spectral_flatness(x: ArrayLike) -> float:
    """Spectral flatness: geometric over arithmetic mean of the periodogram.

    Parameters
    ----------
    x : array_like
        One-dimensional series of real numbers.

    Returns
    -------
    float
        Computed over the bins with power above 1e-10 only; near 1 for white noise, small
        for a peaked spectrum (a pure tone whose other bins are exactly zero keeps a single
        bin and gives 1.0). NaN when no bin is above 1e-10.

    Raises
    ------
    TypeError
        If `x` holds complex, object or string values.
    ValueError
        If `x` has more than one dimension.

    Examples
    --------
    >>> import quarnel as qn
    >>> import numpy as np
    >>> x = np.sin(np.arange(60) * 0.7) + 0.05 * np.arange(60)
    >>> round(qn.spectral_flatness(x), 4)
    0.0492
    """
    a, _ = as_vector(x, "x")
    r: float = _ext.spectral_flatness(a)
    return r


def spectral_rolloff(x: ArrayLike, percentile: float = 0.85) -> float:
    """Lowest frequency below which a given fraction of the periodogram's power lies.

    Parameters
    ----------
    x : array_like
        One-dimensional series of real numbers.
    percentile : float, default 0.85
        The fraction q of the total power, as a number in [0, 1] (not validated).

    Returns
    -------
    float
        The first frequency whose cumulative power reaches q times the total; the last
        frequency when none does (q > 1). NaN for an empty series, a total power of zero,
        or when the periodogram holds NaN.

    Raises
    ------
    TypeError
        If `x` holds complex, object or string values, or `percentile` is not a number.
    ValueError
        If `x` has more than one dimension.

    Examples
    --------
    >>> import quarnel as qn
    >>> qn.spectral_rolloff([0.0, 1.0, 0.0, -1.0, 0.0, 1.0, 0.0, -1.0])
    0.25
    """
    a, _ = as_vector(x, "x")
    r: float = _ext.spectral_rolloff(a, percentile)
    return r


def spectral_peaks(x: ArrayLike, n_peaks: int = 5, min_height: float = 0.0) -> Spectrum:
    """Largest local maxima of the periodogram.

    Parameters
    ----------
    x : array_like
        One-dimensional series of real numbers.
    n_peaks : int, default 5
        Largest number of peaks returned.
    min_height : float, default 0.0
        Smallest power a peak may have.

    Returns
    -------
    Spectrum
        ``freqs`` and ``power`` of at most `n_peaks` peaks, by power descending (ties in
        frequency order). A peak is a bin strictly above both neighbours; the bins at
        frequency 0, 1/n and the last one are never peaks. Two empty arrays when there is
        none.

    Raises
    ------
    TypeError
        If `x` holds complex, object or string values, or `min_height` is not a number.
    ValueError
        If `x` has more than one dimension.
    OverflowError
        If `n_peaks` is negative.

    Examples
    --------
    >>> import numpy as np
    >>> import quarnel as qn
    >>> x = np.sin(np.arange(60) * 0.7) + 0.05 * np.arange(60)
    >>> p = qn.spectral_peaks(x, n_peaks=3)
    >>> np.round(p.freqs, 4), np.round(p.power, 4)
    (array([0.1167]), array([0.3227]))
    """
    a, _ = as_vector(x, "x")
    return _new(Spectrum, _ext.spectral_peaks(a, n_peaks, min_height))


# --- unit-root and stationarity tests ---------------------------------------------------

def adf_test(x: ArrayLike, regression: str = "c", max_lag: Optional[int] = None
             ) -> SignificanceResult:
    """Augmented Dickey-Fuller unit-root test.

    Parameters
    ----------
    x : array_like
        One-dimensional series of real numbers.
    regression : {"c", "ct", "n", "nc", ""}, default "c"
        Deterministic terms: constant ("c", or ""), constant and linear trend ("ct"), or
        none ("n" and "nc" are the same).
    max_lag : int, optional
        Number p of lagged differences in the regression; None (the default) and 0 give
        the plain Dickey-Fuller test. There is no automatic lag selection.

    Returns
    -------
    SignificanceResult
        ``statistic``, the t statistic of the lagged level, and ``pvalue`` from a
        response-surface approximation (1.0 above its upper limit, 0.0 below its lower
        one). (NaN, NaN) when the regression cannot be fitted (too short for p, singular,
        NaN data).

    Raises
    ------
    ValueError
        If `regression` is not one of the names above ("regression must be one of 'c',
        'ct', 'n' (got '...')"), or `x` has more than one dimension.
    TypeError
        If `x` holds complex, object or string values.
    OverflowError
        If `max_lag` is negative.

    Notes
    -----
    The null hypothesis is a unit root: a small p-value speaks for stationarity.

    Examples
    --------
    >>> import numpy as np
    >>> import quarnel as qn
    >>> x = np.sin(np.arange(60) * 0.7) + 0.05 * np.arange(60)
    >>> r = qn.adf_test(x)
    >>> round(r.statistic, 4), round(r.pvalue, 4)
    (-1.8783, 0.3424)
    """
    a, _ = as_vector(x, "x")
    return _new(SignificanceResult, _ext.adf_test(a, regression, max_lag))


def kpss_test(x: ArrayLike, regression: str = "c", max_lag: Optional[int] = None
              ) -> SignificanceResult:
    """KPSS test of level or trend stationarity.

    Parameters
    ----------
    x : array_like
        One-dimensional series of real numbers.
    regression : {"c", "ct"}, default "c"
        Stationarity about a constant ("c") or about a linear trend ("ct").
    max_lag : int, optional
        Bartlett bandwidth of the long-run variance, clamped to n - 1; None chooses it
        automatically from the data (Hobijn, Franses and Ooms).

    Returns
    -------
    SignificanceResult
        ``statistic`` eta and ``pvalue`` interpolated in the four-point critical-value
        table, so always within [0.01, 0.10]. (NaN, NaN) for 2 values or fewer, a constant
        series (zero long-run variance) or NaN data.

    Raises
    ------
    ValueError
        If `regression` is not "c" or "ct" ("regression must be 'c' or 'ct'"), or `x` has
        more than one dimension.
    TypeError
        If `x` holds complex, object or string values.
    OverflowError
        If `max_lag` is negative.

    Notes
    -----
    The null hypothesis is stationarity: a small p-value speaks for a unit root. A
    p-value of 0.10 means "0.10 or more" and 0.01 "0.01 or less".

    Examples
    --------
    >>> import numpy as np
    >>> import quarnel as qn
    >>> x = np.sin(np.arange(60) * 0.7) + 0.05 * np.arange(60)
    >>> r = qn.kpss_test(x, "ct")
    >>> round(r.statistic, 4), round(r.pvalue, 4)
    (0.0243, 0.1)
    """
    a, _ = as_vector(x, "x")
    return _new(SignificanceResult, _ext.kpss_test(a, regression, max_lag))


def pp_test(x: ArrayLike, regression: str = "c") -> SignificanceResult:
    """Phillips-Perron unit-root test.

    Parameters
    ----------
    x : array_like
        One-dimensional series of real numbers.
    regression : {"c", "ct", "n", "nc", ""}, default "c"
        Deterministic terms, as in :func:`adf_test`.

    Returns
    -------
    SignificanceResult
        ``statistic`` Z_t, the Dickey-Fuller t statistic (no lagged differences) corrected
        with a Bartlett long-run variance of the residuals (bandwidth
        ceil(12 (T/100)**0.25)), and ``pvalue`` from the ADF response surface. (NaN, NaN)
        when the regression cannot be fitted or a variance is not positive.

    Raises
    ------
    ValueError
        If `regression` is not one of the names above, or `x` has more than one dimension.
    TypeError
        If `x` holds complex, object or string values.

    Examples
    --------
    >>> import numpy as np
    >>> import quarnel as qn
    >>> x = np.sin(np.arange(60) * 0.7) + 0.05 * np.arange(60)
    >>> r = qn.pp_test(x)
    >>> round(r.statistic, 4), round(r.pvalue, 4)
    (-1.7525, 0.4043)
    """
    a, _ = as_vector(x, "x")
    return _new(SignificanceResult, _ext.pp_test(a, regression))


def variance_ratio_test(x: ArrayLike, lags: int = 2) -> VarianceRatioTestResult:
    """Lo-MacKinlay variance ratio test of the random-walk hypothesis.

    Parameters
    ----------
    x : array_like
        One-dimensional series of one-period increments (returns), not levels: no
        differencing is applied.
    lags : int, default 2
        Aggregation horizon q (at least 2).

    Returns
    -------
    VarianceRatioTestResult
        ``vr``, the variance of overlapping q-period sums over q times the one-period
        variance; ``statistic``, its z score under homoscedastic increments; ``pvalue``,
        two-sided normal. All NaN when q <= 1, n < q + 2 or the series is constant.

    Raises
    ------
    TypeError
        If `x` holds complex, object or string values.
    ValueError
        If `x` has more than one dimension.
    OverflowError
        If `lags` is negative.

    Examples
    --------
    >>> import numpy as np
    >>> import quarnel as qn
    >>> x = np.diff(np.sin(np.arange(60) * 0.7) + 0.05 * np.arange(60))
    >>> r = qn.variance_ratio_test(x)
    >>> round(r.vr, 4), round(r.statistic, 4)
    (1.767, 5.8916)
    """
    a, _ = as_vector(x, "x")
    return _new(VarianceRatioTestResult, _ext.variance_ratio_test(a, lags))


def zivot_andrews_test(x: ArrayLike, max_lag: Optional[int] = None) -> ZivotAndrewsResult:
    """Zivot-Andrews unit-root test allowing one break in level and trend.

    Parameters
    ----------
    x : array_like
        One-dimensional series, at least 20 values.
    max_lag : int, optional
        Number p of lagged differences; None gives min(12, max(1, floor(sqrt(n)))).

    Returns
    -------
    ZivotAndrewsResult
        ``statistic``, the smallest t statistic of the lagged level over the candidate
        breaks; ``breakpoint`` (an int), the break index where it was found (ties keep the
        earlier one); ``pvalue`` from the critical-value table: 0.01, 0.05, 0.10 or 0.15
        (0.15 meaning "0.15 or more"). (NaN, 0, NaN) for fewer than 20 values or too many
        lags for the series; (NaN, u, NaN), u = floor(0.15 n), when no candidate break
        could be fitted.

    Raises
    ------
    TypeError
        If `x` holds complex, object or string values.
    ValueError
        If `x` has more than one dimension.
    OverflowError
        If `max_lag` is negative.

    Notes
    -----
    Candidate breaks run from floor(0.15 n) to n - floor(0.15 n) - 1, skipping breaks at
    or before the first regression row (there the break dummies are exact combinations of
    the intercept and the trend). Each candidate is a full least-squares fit.

    Examples
    --------
    >>> import numpy as np
    >>> import quarnel as qn
    >>> x = np.cumsum(np.sin(np.arange(60) ** 1.5))
    >>> r = qn.zivot_andrews_test(x)
    >>> round(r.statistic, 4), r.breakpoint, r.pvalue
    (-4.9065, 25, 0.1)
    """
    a, _ = as_vector(x, "x")
    return _new(ZivotAndrewsResult, _ext.zivot_andrews_test(a, max_lag))


def trend_stationarity_test(x: ArrayLike) -> StationarityResult:
    """KPSS test of stationarity about a linear trend, with a decision at 5 %.

    Parameters
    ----------
    x : array_like
        One-dimensional series of real numbers.

    Returns
    -------
    StationarityResult
        ``statistic`` and ``pvalue`` of ``kpss_test(x, "ct")`` (automatic bandwidth), and
        ``is_stationary`` = pvalue > 0.05 (False for a NaN p-value). (NaN, NaN, False) for
        2 values or fewer.

    Raises
    ------
    TypeError
        If `x` holds complex, object or string values.
    ValueError
        If `x` has more than one dimension.

    Examples
    --------
    >>> import numpy as np
    >>> import quarnel as qn
    >>> x = np.sin(np.arange(60) * 0.7) + 0.05 * np.arange(60)
    >>> qn.trend_stationarity_test(x).is_stationary
    True
    """
    a, _ = as_vector(x, "x")
    return _new(StationarityResult, _ext.trend_stationarity_test(a))


def integration_order_test(x: ArrayLike) -> IntegrationOrderResult:
    """Whether a series looks I(0) or I(1), by ADF tests on the levels and the differences.

    Parameters
    ----------
    x : array_like
        One-dimensional series of real numbers.

    Returns
    -------
    IntegrationOrderResult
        ``is_i0``: the ADF test (constant, no lags) on the levels rejects a unit root at
        5 %; ``is_i1``: it does not, but the test on the first differences does;
        ``adf_level`` and ``adf_diff1``: the two ADF statistics (not p-values).
        (False, False, NaN, NaN) for 2 values or fewer.

    Raises
    ------
    TypeError
        If `x` holds complex, object or string values.
    ValueError
        If `x` has more than one dimension.

    Examples
    --------
    >>> import numpy as np
    >>> import quarnel as qn
    >>> r = qn.integration_order_test(np.cumsum(np.sin(np.arange(200) ** 1.5)))
    >>> r.is_i0, r.is_i1
    (False, True)
    """
    a, _ = as_vector(x, "x")
    return _new(IntegrationOrderResult, _ext.integration_order_test(a))


def seasonal_diff_test(x: ArrayLike, period: int = 12) -> StationarityResult:
    """ADF test of the seasonally differenced series x[t + period] - x[t].

    Parameters
    ----------
    x : array_like
        One-dimensional series of real numbers.
    period : int, default 12
        Seasonal period s (0 gives an all-zero difference series).

    Returns
    -------
    StationarityResult
        ``statistic`` and ``pvalue`` of the ADF test (constant, no lags) on the n - s
        seasonal differences, and ``is_stationary`` = pvalue < 0.05. (NaN, NaN, False)
        when s >= n.

    Raises
    ------
    TypeError
        If `x` holds complex, object or string values.
    ValueError
        If `x` has more than one dimension.
    OverflowError
        If `period` is negative.

    Examples
    --------
    >>> import numpy as np
    >>> import quarnel as qn
    >>> x = np.sin(np.arange(60) * 0.7) + 0.05 * np.arange(60)
    >>> r = qn.seasonal_diff_test(x, period=12)
    >>> round(r.statistic, 4), round(r.pvalue, 4), r.is_stationary
    (-2.4256, 0.1347, False)
    """
    a, _ = as_vector(x, "x")
    return _new(StationarityResult, _ext.seasonal_diff_test(a, period))


def seasonal_unit_root_test(x: ArrayLike, period: int = 12) -> List[SeasonalUnitRootResult]:
    """ADF tests of the series differenced at lags 1, s and 2s.

    Parameters
    ----------
    x : array_like
        One-dimensional series of real numbers.
    period : int, default 12
        Seasonal period s.

    Returns
    -------
    list of SeasonalUnitRootResult
        Entries (lag, statistic, pvalue): lag 1 is the ADF test of the levels themselves;
        lag s and lag 2s are :func:`seasonal_diff_test` at s and 2s, present when s < n
        and 2s < n. Empty when n < 2s.

    Raises
    ------
    TypeError
        If `x` holds complex, object or string values.
    ValueError
        If `x` has more than one dimension.
    OverflowError
        If `period` is negative.

    Examples
    --------
    >>> import numpy as np
    >>> import quarnel as qn
    >>> x = np.sin(np.arange(60) * 0.7) + 0.05 * np.arange(60)
    >>> [(r.lag, round(r.pvalue, 3)) for r in qn.seasonal_unit_root_test(x)]
    [(1, 0.342), (12, 0.135), (24, 0.238)]
    """
    a, _ = as_vector(x, "x")
    entries: List[Any] = _ext.seasonal_unit_root_test(a, period)
    # The kernel's list is new on every call: name its entries in place, no second list.
    for i, t in enumerate(entries):
        entries[i] = _new(SeasonalUnitRootResult, t)
    return entries
