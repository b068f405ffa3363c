"""Pictures that say more than the numbers: ACF and PACF with their confidence bands, a
periodogram, a rolling mean with a ±k·std band and the points outside it, and a bootstrap
distribution with its interval.

Needs matplotlib (the optional extra ``plot``: ``pip install 'quarnel_ext[plot]'``), which is
imported only when a figure has to be made. Every number drawn comes from a ``quarnel_ext``
kernel; each function draws into `ax` (a new figure's axes when None) and returns the Axes.
"""
from __future__ import annotations

from typing import TYPE_CHECKING, Any, Dict, Literal, Optional

import numpy as np
from numpy.typing import ArrayLike

import quarnel_ext as _ext

from . import _core

if TYPE_CHECKING:  # matplotlib is optional at run time
    from matplotlib.axes import Axes

__all__ = ["plot_acf", "plot_pacf", "plot_periodogram", "plot_rolling", "plot_bootstrap"]

_BAND: Dict[str, Any] = {"color": "tab:blue", "alpha": 0.2, "linewidth": 0}
_PACF = {"levinson": _ext.pacf, "yw": _ext.pacf_yw, "burg": _ext.pacf_burg}


def _new_axes() -> Axes:
    try:
        import matplotlib.pyplot as plt
    except ImportError as exc:
        raise ImportError(
            "quarnel.plot needs matplotlib, which is not installed: "
            "pip install 'quarnel_ext[plot]' (or pip install matplotlib)") from exc
    ax: Axes = plt.subplots()[1]
    return ax


def _stems(ax: Axes, values: Any, half_width: Any, label: str, band_label: str) -> None:
    """Values per lag as stems from zero, with a band of ±half_width around zero from lag 1."""
    lags = np.arange(len(values))
    ax.axhline(0.0, color="black", linewidth=0.8)
    ax.vlines(lags, 0.0, values, color="tab:blue", linewidth=1.2)
    ax.plot(lags, values, "o", color="tab:blue", markersize=4, label=label)
    if len(values) > 1:
        ax.fill_between(lags[1:], -half_width[1:], half_width[1:], label=band_label, **_BAND)
    ax.set_xlabel("lag")
    ax.legend(loc="upper right", frameon=False)


def plot_acf(x: ArrayLike, nlags: int = 40, alpha: float = 0.05, *, ax: Optional[Axes] = None) -> Axes:
    """Draw the autocorrelation function with its confidence band.

    Parameters
    ----------
    x : array_like
        The series (real numbers; a pandas Series is fine).
    nlags : int, default 40
        Last lag drawn (at most ``len(x) - 1``).
    alpha : float, default 0.05
        The band is the ``1 - alpha`` interval.
    ax : matplotlib Axes, optional
        Where to draw; a new figure's axes when None.

    Returns
    -------
    matplotlib.axes.Axes
        The axes drawn into: stems for the ACF (lag 0 included), the band as a shaded area
        around zero from lag 1.

    Raises
    ------
    ImportError
        If matplotlib is not installed.
    TypeError
        If `x` does not hold real numbers.

    Notes
    -----
    Numbers from ``quarnel_ext.acf_with_ci``: its interval around each ACF value has
    Bartlett's half-width ``z * sqrt((1 + 2 * sum(acf[1:k]**2)) / n)``; as is usual for this
    picture, the band is that half-width drawn around zero, so stems leaving it are
    significant at level `alpha`.

    Examples
    --------
    >>> import matplotlib
    >>> matplotlib.use("Agg")
    >>> import numpy as np
    >>> from quarnel.plot import plot_acf
    >>> ax = plot_acf(np.sin(np.arange(200) / 4.0), nlags=24)
    >>> ax.get_title()
    'Autocorrelation'
    >>> ax.figure.savefig("acf.png")  # doctest: +SKIP
    """
    arr, _ = _core.as_vector(x, "x")
    acf, lower, upper = _ext.acf_with_ci(arr, nlags, alpha)
    ax = _new_axes() if ax is None else ax
    _stems(ax, acf, upper - acf, "ACF", f"{1 - alpha:.0%} band")
    ax.set_title("Autocorrelation")
    return ax


def plot_pacf(x: ArrayLike, nlags: int = 40, alpha: float = 0.05, *,
              method: Literal["levinson", "yw", "burg"] = "levinson", ax: Optional[Axes] = None) -> Axes:
    """Draw the partial autocorrelation function with its white-noise confidence band.

    Parameters
    ----------
    x : array_like
        The series (real numbers; a pandas Series is fine).
    nlags : int, default 40
        Last lag drawn (at most ``len(x) - 1``).
    alpha : float, default 0.05
        The band is the ``1 - alpha`` interval.
    method : {"levinson", "yw", "burg"}, default "levinson"
        The kernel: ``quarnel_ext.pacf`` (Levinson-Durbin), ``pacf_yw`` (Yule-Walker) or
        ``pacf_burg`` (Burg).
    ax : matplotlib Axes, optional
        Where to draw; a new figure's axes when None.

    Returns
    -------
    matplotlib.axes.Axes
        The axes drawn into: stems for the PACF (lag 0 included), the band as a shaded area
        around zero from lag 1.

    Raises
    ------
    ImportError
        If matplotlib is not installed.
    ValueError
        If `method` is not one of the three names.

    Notes
    -----
    The band is ``±z / sqrt(n)``, the large-sample interval of a partial autocorrelation
    of white noise, with ``z = norm_ppf(1 - alpha / 2)`` from ``quarnel_ext.norm_ppf``.

    Examples
    --------
    >>> import matplotlib
    >>> matplotlib.use("Agg")
    >>> import numpy as np
    >>> from quarnel.plot import plot_pacf
    >>> ax = plot_pacf(np.cumsum(np.sin(np.arange(100.0)) + np.cos(np.arange(100.0) / 3)), nlags=10)
    >>> len(ax.lines[1].get_ydata())  # lags 0 to 10
    11
    """
    if method not in _PACF:
        raise ValueError(f"method must be 'levinson', 'yw' or 'burg', not {method!r}")
    arr, _ = _core.as_vector(x, "x")
    values = _PACF[method](arr, nlags)
    z = _ext.norm_ppf(np.array([1.0 - alpha / 2.0]))[0]
    half = np.full(len(values), z / np.sqrt(max(len(arr), 1)))
    ax = _new_axes() if ax is None else ax
    _stems(ax, values, half, "PACF", f"{1 - alpha:.0%} band")
    ax.set_title("Partial autocorrelation")
    return ax


def plot_periodogram(x: ArrayLike, *, method: Literal["periodogram", "welch"] = "periodogram",
                     nperseg: int = 256, log: bool = True, mark_peak: bool = True,
                     ax: Optional[Axes] = None) -> Axes:
    """Draw the power spectrum of a series against frequency (cycles per sample).

    Parameters
    ----------
    x : array_like
        The series (real numbers; a pandas Series is fine).
    method : {"periodogram", "welch"}, default "periodogram"
        The raw periodogram (``quarnel_ext.periodogram``) or Welch's averaged estimate over
        segments of `nperseg` values (``quarnel_ext.welch_psd``).
    nperseg : int, default 256
        Segment length for Welch's method.
    log : bool, default True
        Logarithmic power axis.
    mark_peak : bool, default True
        A dashed vertical line at the dominant frequency (``quarnel_ext.dominant_frequency``,
        the largest raw periodogram ordinate).
    ax : matplotlib Axes, optional
        Where to draw; a new figure's axes when None.

    Returns
    -------
    matplotlib.axes.Axes
        The axes drawn into; the spectrum is its first line.

    Raises
    ------
    ImportError
        If matplotlib is not installed.
    ValueError
        If `method` is neither name.

    Examples
    --------
    >>> import matplotlib
    >>> matplotlib.use("Agg")
    >>> import numpy as np
    >>> from quarnel.plot import plot_periodogram
    >>> ax = plot_periodogram(np.sin(2 * np.pi * np.arange(256) / 16))
    >>> float(ax.lines[1].get_xdata()[0])  # the marked peak: a 16-sample cycle
    0.0625
    """
    arr, _ = _core.as_vector(x, "x")
    if method == "periodogram":
        freqs, power = _ext.periodogram(arr)
    elif method == "welch":
        freqs, power = _ext.welch_psd(arr, nperseg)
    else:
        raise ValueError(f"method must be 'periodogram' or 'welch', not {method!r}")
    ax = _new_axes() if ax is None else ax
    ax.plot(freqs, power, color="tab:blue", linewidth=1.0, label=method)
    if mark_peak and len(arr) > 1:
        peak = _ext.dominant_frequency(arr)
        ax.axvline(peak, color="tab:red", linestyle="--", linewidth=1.0, label=f"dominant {peak:.4g}")
    if log:
        ax.set_yscale("log")
    ax.set_xlabel("frequency (cycles per sample)")
    ax.set_ylabel("power")
    ax.set_title("Periodogram" if method == "periodogram" else "Welch power spectrum")
    ax.legend(loc="upper right", frameon=False)
    return ax


def plot_rolling(x: ArrayLike, window: int, k: float = 2.0, *, ax: Optional[Axes] = None) -> Axes:
    """Draw a series with its rolling mean, a ±k·std band and the points outside the band.

    Parameters
    ----------
    x : array_like
        The series (real numbers). A pandas Series is drawn against its index (dates too).
    window : int
        Window length; the band starts where the first full window ends.
    k : float, default 2.0
        Half-width of the band in rolling standard deviations.
    ax : matplotlib Axes, optional
        Where to draw; a new figure's axes when None.

    Returns
    -------
    matplotlib.axes.Axes
        The axes drawn into, with the series (label "x"), the rolling mean ("rolling mean"),
        the band (a shaded area) and the points outside it ("outside band").

    Raises
    ------
    ImportError
        If matplotlib is not installed.
    ValueError
        If `window` is 0 (the kernel's check).

    Notes
    -----
    Mean and sample standard deviation (divisor ``window - 1``) of the trailing window that
    ends at each point, from ``quarnel_ext.rolling_mean_std_np``; a point is outside when it
    lies beyond ``mean ± k * std`` of the window ending at it. A NaN inside a window makes
    that window's mean and band NaN (a gap in the drawing).

    Examples
    --------
    >>> import matplotlib
    >>> matplotlib.use("Agg")
    >>> import numpy as np
    >>> from quarnel.plot import plot_rolling
    >>> x = np.sin(np.arange(300) / 10.0)
    >>> x[150] = 4.0
    >>> ax = plot_rolling(x, window=30, k=3.0)
    >>> [int(i) for i in ax.collections[-1].get_offsets()[:, 0]]  # the flagged point
    [150]
    """
    arr, index = _core.as_vector(x, "x")
    mean, std = _ext.rolling_mean_std_np(arr, window)
    dates = index is not None and hasattr(index, "to_pydatetime")  # a DatetimeIndex, time zone or not
    where = np.arange(len(arr)) if index is None else index.to_pydatetime() if dates else np.asarray(index)
    at = where[len(arr) - len(mean):]  # each window's last point
    tail = arr[len(arr) - len(mean):]
    low, high = mean - k * std, mean + k * std
    outside = (tail < low) | (tail > high)
    ax = _new_axes() if ax is None else ax
    ax.plot(where, arr, color="0.55", linewidth=0.8, label="x")
    ax.fill_between(at, low, high, label=f"±{k:g}·std band", **_BAND)
    ax.plot(at, mean, color="tab:blue", linewidth=1.5, label="rolling mean")
    ax.scatter(at[outside], tail[outside], color="tab:red", s=18, zorder=3, label="outside band")
    if dates:
        import matplotlib.dates

        mdates: Any = matplotlib.dates  # its locators and formatters carry no annotations
        tz = getattr(index, "tz", None)  # label in the index's own time zone
        locator = mdates.AutoDateLocator(tz=tz)
        ax.xaxis.set_major_locator(locator)
        ax.xaxis.set_major_formatter(mdates.ConciseDateFormatter(locator, tz=tz))
    ax.set_title(f"Rolling mean, window {window}")
    ax.legend(loc="best", fontsize="small")
    return ax


def plot_bootstrap(x: ArrayLike, stat: Literal["mean", "median", "std"] = "mean", n_resamples: int = 1000,
                   conf: float = 0.95, random_state: Optional[int] = None, *, bins: int = 40,
                   ax: Optional[Axes] = None) -> Axes:
    """Draw the bootstrap distribution of a statistic with its percentile interval.

    Parameters
    ----------
    x : array_like
        The sample (real numbers; a pandas Series is fine).
    stat : {"mean", "median", "std"}, default "mean"
        The statistic resampled ("std" is the population form, divisor n).
    n_resamples : int, default 1000
        Number of bootstrap resamples.
    conf : float, default 0.95
        Level of the percentile interval.
    random_state : int, optional
        Seed of the resampling streams (None means 0, so drawings repeat).
    bins : int, default 40
        Histogram bins.
    ax : matplotlib Axes, optional
        Where to draw; a new figure's axes when None.

    Returns
    -------
    matplotlib.axes.Axes
        The axes drawn into: the histogram of the draws, the interval as a shaded span
        between two lines, and the estimate (the mean of the draws) as a solid line.

    Raises
    ------
    ImportError
        If matplotlib is not installed.
    ValueError
        If `stat` is not one of the three names.

    Notes
    -----
    Numbers from ``quarnel_ext.bootstrap_ci_with_draws``: the same draws, estimate and
    interval as ``bootstrap_ci`` with the same arguments.

    Examples
    --------
    >>> import matplotlib
    >>> matplotlib.use("Agg")
    >>> import numpy as np
    >>> from quarnel.plot import plot_bootstrap
    >>> ax = plot_bootstrap(np.arange(50.0), "median", n_resamples=500, random_state=1)
    >>> ax.get_xlabel()
    'median'
    """
    arr, _ = _core.as_vector(x, "x")
    estimate, low, high, draws = _ext.bootstrap_ci_with_draws(arr, stat, n_resamples, conf, random_state)
    ax = _new_axes() if ax is None else ax
    if len(draws):
        ax.hist(draws, bins=bins, color="0.65", edgecolor="white", linewidth=0.5, label="bootstrap draws")
    ax.axvspan(low, high, **_BAND, label=f"{conf:.0%} interval [{low:.4g}, {high:.4g}]")
    for bound in (low, high):
        ax.axvline(bound, color="tab:blue", linestyle="--", linewidth=1.0)
    ax.axvline(estimate, color="tab:red", linewidth=1.5, label=f"estimate {estimate:.4g}")
    ax.set_xlabel(stat)
    ax.set_ylabel("draws")
    ax.set_title(f"Bootstrap distribution of the {stat}, {len(draws)} resamples")
    ax.legend(loc="upper right", frameon=False)
    return ax
