"""Bootstrap intervals, permutation tests and block bootstraps against SciPy and arch
(n = 1,000; B = 10,000, or 2,000 for the block bootstraps; same data in one run)."""
from __future__ import annotations

import numpy as np

import quarnel_ext as q

from .harness import Case

SECTION = "Resampling"


def _corr(a, b, axis=-1):
    a = a - a.mean(axis=axis, keepdims=True)
    b = b - b.mean(axis=axis, keepdims=True)
    return (a * b).sum(axis=axis) / np.sqrt((a * a).sum(axis=axis) * (b * b).sum(axis=axis))


def cases(quick: bool):
    import scipy.stats

    rng = np.random.default_rng(0)
    n, b = 1000, 10_000
    x, y = rng.normal(size=n), rng.normal(size=n)

    def scipy_boot(fn, method):
        return lambda: scipy.stats.bootstrap((x,), fn, n_resamples=b, vectorized=True, method=method, random_state=1)

    yield Case(f"bootstrap_ci mean n={n} B={b}", lambda: q.bootstrap_ci(x, "mean", b, 0.95, 1),
               "scipy.stats.bootstrap percentile", scipy_boot(np.mean, "percentile"), target=20.0)
    yield Case(f"bootstrap_ci median n={n} B={b}", lambda: q.bootstrap_ci(x, "median", b, 0.95, 1),
               "scipy.stats.bootstrap percentile", scipy_boot(np.median, "percentile"), target=20.0)
    yield Case(f"bootstrap_bca_ci mean n={n} B={b}", lambda: q.bootstrap_bca_ci(x, "mean", b, 0.95, 1),
               "scipy.stats.bootstrap BCa", scipy_boot(np.mean, "BCa"), target=20.0)
    yield Case(f"permutation_mean_diff_test n={n}+{n} B={b}", lambda: q.permutation_mean_diff_test(x, y, b),
               "scipy.stats.permutation_test", lambda: scipy.stats.permutation_test(
                   (x, y), lambda a, c, axis: a.mean(axis=axis) - c.mean(axis=axis), vectorized=True,
                   n_resamples=b, permutation_type="independent", random_state=1), target=20.0)
    yield Case(f"permutation_corr_test n={n} B={b}", lambda: q.permutation_corr_test(x, y, b),
               "scipy.stats.permutation_test", lambda: scipy.stats.permutation_test(
                   (x, y), _corr, vectorized=True, n_resamples=b, permutation_type="pairings", random_state=1),
               target=20.0)

    try:
        import arch.bootstrap as ab
    except ImportError:
        return
    bb, block = 2000, 20
    for ours, theirs in [(q.circular_block_bootstrap_mean_ci, ab.CircularBlockBootstrap),
                         (q.stationary_bootstrap_mean_ci, ab.StationaryBootstrap),
                         (q.moving_block_bootstrap_mean_ci, ab.MovingBlockBootstrap)]:
        yield Case(f"{ours.__name__} L={block} B={bb}", lambda f=ours: f(x, block, bb, 0.95, 1),
                   f"arch {theirs.__name__}", lambda c=theirs: c(block, x, seed=1).conf_int(
                       np.mean, reps=bb, method="percentile"), target=50.0)
