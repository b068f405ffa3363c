"""Distribution functions and contingency/proportion tests against SciPy and statsmodels."""
import numpy as np
import scipy.special
import scipy.stats
from statsmodels.stats.multitest import multipletests
from statsmodels.stats.proportion import proportions_ztest

import quarnel_ext as q

from .harness import Case

SECTION = "distributions, contingency and proportion tests"


def cases(quick):
    n = 100_000 if quick else 1_000_000
    rng = np.random.default_rng(11)
    x = rng.normal(size=n)
    p = rng.random(n)
    tag = f"n={n:.0e}"
    norm, expon = scipy.stats.norm, scipy.stats.expon

    yield Case(f"norm_cdf {tag}", lambda: q.norm_cdf(x), "scipy.stats.norm.cdf", lambda: norm.cdf(x), target=1.0)
    yield Case(f"norm_cdf {tag}", lambda: q.norm_cdf(x), "scipy.special.ndtr", lambda: scipy.special.ndtr(x),
               target=0.8)
    yield Case(f"norm_ppf {tag}", lambda: q.norm_ppf(p), "scipy.stats.norm.ppf", lambda: norm.ppf(p), target=1.0)
    yield Case(f"norm_ppf {tag}", lambda: q.norm_ppf(p), "scipy.special.ndtri", lambda: scipy.special.ndtri(p),
               target=0.8)
    yield Case(f"norm_logpdf {tag}", lambda: q.norm_logpdf(x), "scipy.stats.norm.logpdf", lambda: norm.logpdf(x),
               target=1.0)
    yield Case(f"exp_cdf {tag}", lambda: q.exp_cdf(x), "scipy.stats.expon.cdf", lambda: expon.cdf(x), target=1.0)
    yield Case(f"norm_sf {tag}", lambda: q.norm_sf(x), "scipy.stats.norm.sf", lambda: norm.sf(x))
    yield Case(f"unif_cdf {tag}", lambda: q.unif_cdf(p), "scipy.stats.uniform.cdf", lambda: scipy.stats.uniform.cdf(p))

    table = np.array([[3.0, 4.0, 2.0], [5.0, 1.0, 5.0]])  # a 2x3 table of n = 20
    yield Case("chi2_independence_np 2x3, n=20", lambda: q.chi2_independence_np(table),
               "scipy.stats.chi2_contingency", lambda: scipy.stats.chi2_contingency(table, correction=False),
               target=20.0)
    obs = np.array([4.0, 6.0, 3.0, 7.0])
    yield Case("chi2_gof_np k=4", lambda: q.chi2_gof_np(obs), "scipy.stats.chisquare",
               lambda: scipy.stats.chisquare(obs))
    yield Case("proportion_ztest_np", lambda: q.proportion_ztest_np(37.0, 80.0, 0.6), "statsmodels proportions_ztest",
               lambda: proportions_ztest(37, 80, 0.6, prop_var=0.6))
    pv = rng.random(n // 10)
    yield Case(f"p_adjust_np bh n={n // 10:.0e}", lambda: q.p_adjust_np(pv, "bh"), "statsmodels multipletests",
               lambda: multipletests(pv, method="fdr_bh"))
