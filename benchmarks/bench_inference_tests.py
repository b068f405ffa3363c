"""t-tests, variance tests, rank and correlation tests against scipy.stats."""
from __future__ import annotations

import numpy as np

from .harness import Case

SECTION = "inference: mean, variance, rank and correlation tests"


def cases(quick):
    import scipy.stats as st

    import quarnel_ext as q

    rng = np.random.default_rng(0)
    x, y = rng.normal(size=20), rng.normal(0.3, 1.0, size=20)
    groups = [x, y, rng.normal(size=20)]
    small = [
        ("t_test_1samp_np", lambda: q.t_test_1samp_np(x, 0.1), "ttest_1samp", lambda: st.ttest_1samp(x, 0.1), 20.0),
        ("t_test_2samp_np", lambda: q.t_test_2samp_np(x, y, True), "ttest_ind", lambda: st.ttest_ind(x, y), 20.0),
        ("mann_whitney_u_np", lambda: q.mann_whitney_u_np(x, y), "mannwhitneyu(asymptotic)",
         lambda: st.mannwhitneyu(x, y, method="asymptotic"), 20.0),
        ("levene_test_np (3 groups)", lambda: q.levene_test_np(groups), "levene(center=median)",
         lambda: st.levene(*groups, center="median"), 20.0),
        ("t_test_paired_np", lambda: q.t_test_paired_np(x, y), "ttest_rel", lambda: st.ttest_rel(x, y), None),
        ("f_test_oneway_np (3 groups)", lambda: q.f_test_oneway_np(groups), "f_oneway",
         lambda: st.f_oneway(*groups), None),
        ("bartlett_test_np (3 groups)", lambda: q.bartlett_test_np(groups), "bartlett",
         lambda: st.bartlett(*groups), None),
        ("pearson_corr_test_np", lambda: q.pearson_corr_test_np(x, y), "pearsonr", lambda: st.pearsonr(x, y), None),
        ("spearman_corr_test_np", lambda: q.spearman_corr_test_np(x, y), "spearmanr",
         lambda: st.spearmanr(x, y), None),
        ("corr_ci_np", lambda: q.corr_ci_np(x, y), "pearsonr().confidence_interval",
         lambda: st.pearsonr(x, y).confidence_interval(), None),
    ]
    for label, ours, peer_label, peer, target in small:
        yield Case(f"{label} n=20", ours, f"scipy.stats.{peer_label}", peer, target=target)

    n = 100_000
    bx, by = rng.normal(size=n), rng.normal(0.01, 1.0, size=n)
    yield Case(f"mann_whitney_u_np n={n:.0e}", lambda: q.mann_whitney_u_np(bx, by),
               "scipy.stats.mannwhitneyu(asymptotic)", lambda: st.mannwhitneyu(bx, by, method="asymptotic"),
               target=1.0)
    yield Case(f"spearman_corr_test_np n={n:.0e}", lambda: q.spearman_corr_test_np(bx, by), "scipy.stats.spearmanr",
               lambda: st.spearmanr(bx, by), target=1.0)
    m = 2_000 if quick else 5_000
    cx, cy = bx[:m].copy(), by[:m].copy()

    def all_pairs():
        s = np.sign(np.subtract.outer(cx, cy))
        return (s > 0).sum(), (s < 0).sum()

    yield Case(f"cliffs_delta_np n={m:.0e}", lambda: q.cliffs_delta_np(cx, cy), "numpy sign(subtract.outer)",
               all_pairs, note="sorted dominance counts: O(n log n) against all pairs")
