"""Autocorrelation against statsmodels; periodogram and Welch against scipy.signal."""
from __future__ import annotations

import numpy as np

import quarnel_ext as q

from .harness import Case

SECTION = "time series: autocorrelation and spectra"


def cases(quick):
    import scipy.signal
    from statsmodels.tsa import stattools as tsa

    rng = np.random.default_rng(11)
    x = rng.standard_normal(100_000)
    yield Case("acf n=1e5 nlags=40", lambda: q.acf(x, 40), "statsmodels acf(fft=True)",
               lambda: tsa.acf(x, nlags=40, fft=True), target=1.0)
    small = x[:10_000].copy()
    yield Case("pacf n=1e4 nlags=40", lambda: q.pacf(small, 40), "statsmodels pacf(method='yw')",
               lambda: tsa.pacf(small, nlags=40, method="yw"), target=1.0)
    yield Case("pacf_burg n=1e4 nlags=40", lambda: q.pacf_burg(small, 40), "statsmodels pacf_burg",
               lambda: tsa.pacf_burg(small, nlags=40))
    yield Case("ccf n=1e5 nlags=40", lambda: q.ccf(x, x[::-1].copy(), 40), "statsmodels ccf(fft=True) x2",
               lambda: (tsa.ccf(x, x[::-1], adjusted=False), tsa.ccf(x[::-1], x, adjusted=False)),
               note="peer returns every lag; ours 81")

    prime = rng.standard_normal(1_000_003)
    yield Case("periodogram n=1,000,003 (prime)", lambda: q.periodogram(prime), "scipy.signal.periodogram",
               lambda: scipy.signal.periodogram(prime, detrend=False), target=1.0)
    even = prime[:1_000_000].copy()
    yield Case("periodogram n=1e6", lambda: q.periodogram(even), "scipy.signal.periodogram",
               lambda: scipy.signal.periodogram(even, detrend=False))
    yield Case("welch_psd n=1e6 nperseg=256", lambda: q.welch_psd(even, 256), "scipy.signal.welch",
               lambda: scipy.signal.welch(even, nperseg=256), target=1.0)
    yield Case("bartlett_psd n=1e6 nperseg=1000", lambda: q.bartlett_psd(even, 1000), "scipy.signal.welch(noverlap=0)",
               lambda: scipy.signal.welch(even, nperseg=1000, noverlap=0))
    short = x[:50].copy()
    yield Case("periodogram n=50 (direct DFT)", lambda: q.periodogram(short), "scipy.signal.periodogram",
               lambda: scipy.signal.periodogram(short, detrend=False))
