"""Goodness-of-fit and normality tests against scipy.stats."""
from __future__ import annotations

import warnings

import numpy as np

from .harness import Case

SECTION = "inference: goodness of fit and normality"


def cases(quick):
    import scipy.stats

    import quarnel_ext as q

    warnings.simplefilter("ignore", FutureWarning)  # scipy.stats.anderson's method notice
    norm_cdf = scipy.stats.norm.cdf
    rng = np.random.default_rng(0)

    small = rng.normal(size=20)
    yield Case("ks_1samp_np n=20 two-sided exact", lambda: q.ks_1samp_np(small, "norm", [0.0, 1.0]),
               "scipy.stats.ks_1samp(exact)", lambda: scipy.stats.ks_1samp(small, norm_cdf, method="exact"),
               target=20.0)
    yield Case("ks_1samp_np n=20 greater", lambda: q.ks_1samp_np(small, "norm", [0.0, 1.0], "greater"),
               "scipy.stats.ks_1samp(exact)",
               lambda: scipy.stats.ks_1samp(small, norm_cdf, alternative="greater", method="exact"), target=20.0)
    yield Case("jarque_bera_np n=20", lambda: q.jarque_bera_np(small), "scipy.stats.jarque_bera",
               lambda: scipy.stats.jarque_bera(small), target=20.0)
    yield Case("anderson_darling_np n=20", lambda: q.anderson_darling_np(small), "scipy.stats.anderson",
               lambda: scipy.stats.anderson(small, "norm"))

    mid = rng.normal(size=1000)
    yield Case("ks_1samp_np n=1e3 two-sided exact", lambda: q.ks_1samp_np(mid, "norm", [0.0, 1.0]),
               "scipy.stats.ks_1samp(exact)", lambda: scipy.stats.ks_1samp(mid, norm_cdf, method="exact"),
               note="exact matrix power; the peer approximates its law at this n")
    yield Case("normality_summary_np n=1e3", lambda: q.normality_summary_np(mid),
               "scipy skew+kurtosis+jb+anderson",
               lambda: (scipy.stats.skew(mid), scipy.stats.kurtosis(mid, fisher=False),
                        scipy.stats.jarque_bera(mid), scipy.stats.anderson(mid, "norm")))

    big = rng.normal(size=100_000)
    yield Case("ks_1samp_np n=1e5 two-sided", lambda: q.ks_1samp_np(big, "norm", [0.0, 1.0]),
               "scipy.stats.ks_1samp(asymp)", lambda: scipy.stats.ks_1samp(big, norm_cdf, method="asymp"),
               target=1.0)
    yield Case("jarque_bera_np n=1e5", lambda: q.jarque_bera_np(big), "scipy.stats.jarque_bera",
               lambda: scipy.stats.jarque_bera(big))
    if not quick:
        # Near the largest exact case: n = 1e4 with n d^2 just under 21.2 (m = 921).
        far = (np.arange(10_000) + 0.5) / 10_000 + 0.046
        yield Case("ks_1samp_np n=1e4 far exact (m=921)", lambda: q.ks_1samp_np(far, "uniform", [0.0, 1.0]),
                   "scipy.stats.ks_1samp(exact)",
                   lambda: scipy.stats.ks_1samp(far, scipy.stats.uniform.cdf, method="exact"),
                   note="worst case of the exact branch")
