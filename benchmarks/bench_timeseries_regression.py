"""Residual diagnostics and unit-root tests against statsmodels."""
from __future__ import annotations

import warnings

import numpy as np

from .harness import Case

SECTION = "time series: residual diagnostics and unit-root tests"


def cases(quick):
    from statsmodels.stats.diagnostic import acorr_ljungbox
    from statsmodels.tsa.stattools import adfuller, kpss, zivot_andrews

    import quarnel_ext as q

    # The peers warn on every call (a statistic outside kpss' table, future result types);
    # silence those messages for the whole run rather than wrapping the timed calls.
    warnings.filterwarnings("ignore", message=r".*(look-up table|plain tuple).*")
    rng = np.random.default_rng(0)
    # The peer's autocorrelations are a full correlation, quadratic in n: the smoke run keeps n small.
    n = 20_000 if quick else 100_000
    noise = rng.normal(size=n)
    yield Case(f"ljung_box n={n:.0e} lags=20", lambda: q.ljung_box(noise, 20), "statsmodels.acorr_ljungbox",
               lambda: acorr_ljungbox(noise, lags=[20]), target=1.0)

    walk = np.cumsum(rng.normal(size=10_000))
    yield Case("adf_test n=1e4 lag=12", lambda: q.adf_test(walk, "c", 12), "statsmodels.adfuller(autolag=None)",
               lambda: adfuller(walk, maxlag=12, regression="c", autolag=None), target=10.0)
    level = rng.normal(size=10_000)
    yield Case("kpss_test n=1e4 lag=12", lambda: q.kpss_test(level, "c", 12), "statsmodels.kpss(nlags=12)",
               lambda: kpss(level, regression="c", nlags=12), target=10.0,
               note="two dependent in-order passes over n (the mean, then lagged products beside partial sums) bound it")

    short_walk = np.cumsum(rng.normal(size=2_000))
    yield Case("zivot_andrews_test n=2000 lag=4", lambda: q.zivot_andrews_test(short_walk, 4),
               "statsmodels.zivot_andrews(autolag=None)",
               lambda: zivot_andrews(short_walk, maxlag=4, regression="ct", autolag=None), target=10.0)
