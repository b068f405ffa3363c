"""Resampling: the seeded streams, the bootstrap and its intervals, permutation tests, the
jackknife family and the block bootstraps.

Exact oracles come from stream_reference.py, a Python model of the stream (checked here
against the published vectors) and of each function; SciPy and arch check the statistics
where their random streams differ from ours.
"""
import math
import os
import subprocess
import sys
import textwrap

import numpy as np
import pytest
import scipy.stats

import quarnel_ext as q
import stream_reference as ref

nan = math.nan


def same(a, b):
    """Bit-for-bit equality of floats or float sequences (NaN equals NaN)."""
    a, b = np.atleast_1d(np.asarray(a, dtype=float)), np.atleast_1d(np.asarray(b, dtype=float))
    return a.shape == b.shape and all(
        (math.isnan(u) and math.isnan(v)) or (u == v and math.copysign(1, u) == math.copysign(1, v))
        for u, v in zip(a.tolist(), b.tolist()))


# ---------------------------------------------------------------- the stream

def test_stream_reference_reproduces_published_vectors():
    words, state, inc = ref.expand_seed(0)
    assert words == [0xf973f2ec, 0x45cdb581, 0x7346f087, 0xad6cad06, 0xe3a3d0d0, 0x67e71733, 0x72ea9bf2, 0xfe7d8ad7]
    assert state == 0x85ad5b8977eaa32b44921103aebf30c2 and inc == 0xfe7d8ad772ea9bf267e71733e3a3d0d1
    g = ref.Stream(0)
    assert [g.next_u64() for _ in range(3)] == [0x20ae25dad4e2bc53, 0x58f938e12bbf69fb, 0xb5b235d60cf8e231]
    assert ref.Stream(0).unit() == 0.12765728561943035
    g = ref.stream(0, 0)
    assert [g.index(10) for _ in range(10)] == [1, 3, 7, 0, 8, 5, 8, 9, 4, 0]
    g = ref.stream(123456789, 999)
    assert [g.index(1000) for _ in range(10)] == [429, 265, 758, 496, 194, 501, 887, 776, 568, 612]
    e, w = ref.bayesian_weights(4, 0, 0)
    assert e == [2.0584060619571978, 1.0568386003136705, 0.3428417462755362, 3.2460668781360567]
    assert w == [0.3070344566921137, 0.15763938488892237, 0.05113870933658065, 0.48418744908238326]


def test_resample_draws_follow_the_stream():
    # Resample 0 of 0..9 draws 1, 3, 7, 0, 8, 5, 8, 9, 4, 0.
    draws = q.bootstrap_ci_with_draws(np.arange(10.0), "mean", 5)[3]
    assert draws[0] == 4.5
    # A sample of distinct powers of two makes each mean draw spell out its index counts.
    x = 2.0 ** (np.arange(1000) % 50)
    d = q.bootstrap_ci_with_draws(x, "mean", 1000, random_state=123456789)[3]
    g = ref.stream(123456789, 999)
    first = [g.index(1000) for _ in range(1000)]
    assert first[:10] == [429, 265, 758, 496, 194, 501, 887, 776, 568, 612]
    assert d[999] == ref.fsum_order([x[i] for i in first]) / 1000


def test_bayesian_weights_of_resample_zero():
    # One resample: both bounds are its draw, the weighted mean of a unit vector = w_0.
    est, lo, hi = q.bayesian_bootstrap_ci(np.array([1.0, 0.0, 0.0, 0.0]), "mean", 1)
    assert (est, lo, hi) == (0.25, 0.3070344566921137, 0.3070344566921137)


def test_norm_approximations_of_the_model():
    # The model's approximations carry the published values; the BCa comparisons below then
    # pin the module's own.
    assert ref.norm_ppf_approx(0.5) == 0.0
    assert ref.norm_ppf_approx(0.975) == 1.959963986120195
    assert ref.norm_ppf_approx(0.025000000000000022) == -1.959963986120195
    assert ref.norm_ppf_approx(0.01) == -2.326347874388028 and ref.norm_ppf_approx(0.99) == 2.326347874388028
    assert ref.norm_ppf_approx(1e-10) == -6.36134089949508
    assert all(math.isnan(ref.norm_ppf_approx(p)) for p in (0.0, 1.0, -0.5, 1.5, nan))
    assert abs(ref.norm_ppf_approx(0.02425) - ref.norm_ppf_approx(np.nextafter(0.02425, 0))) < 1e-8
    assert ref.norm_cdf_approx(0.0) == 0.5000000005248086
    assert ref.norm_cdf_approx(1.959963984540054) == 0.9750000699909037
    assert ref.norm_cdf_approx(-1.959963984540054) == 0.024999930009096297


# ---------------------------------------------------------------- exact agreement with the model

def _data():
    r = np.random.default_rng(5)
    ties = np.round(r.normal(size=23), 1)
    zeros = np.array([0.0, -0.0, 1.5, -2.0, 0.0, -0.0, 3.0, -0.0, 0.25])
    holes = r.normal(size=17)
    holes[[2, 9]] = np.nan
    return {"normal": r.normal(2.0, 3.0, 31), "even": r.exponential(size=12), "ties": ties,
            "zeros": zeros, "nan": holes, "three": np.array([1.0, 4.0, 2.0])}


DATA = _data()
DATA_IDS = list(DATA)


@pytest.mark.parametrize("name", DATA_IDS)
@pytest.mark.parametrize("stat", ["mean", "median", "std"])
def test_percentile_bootstrap_matches_model(name, stat):
    x = DATA[name]
    expected = ref.draws(x, stat, 40, 7)
    est, lo, hi, d = q.bootstrap_ci_with_draws(x, stat, 40, 0.9, 7)
    assert same(d, expected)
    assert same((est, lo, hi), ref.percentile_ci(expected, 0.9))
    assert same(q.bootstrap_ci(x, stat, 40, 0.9, 7), (est, lo, hi))
    se = q.bootstrap_se(x, stat, 40, 7)
    sd = ref.draws(x, stat, 40, 7, "twopass")
    mean = ref.fsum_order(sd, -0.0) / 40
    assert same(se, math.sqrt(ref.fsum_order([(v - mean) * (v - mean) for v in sd]) / 39))
    assert same(q.bootstrap_var(x, stat, 40, 7), se * se)
    if stat == "mean":
        assert same(q.bootstrap_mean_ci(x, 40, 0.9, 7), (est, lo, hi))
        assert same(q.bootstrap_mean(x, 40, 7), est)


def test_long_samples_take_the_one_stream_at_a_time_path():
    # Above 2**15 values the words are not made ahead; nine resamples cover a group and a rest.
    x = np.random.default_rng(9).normal(size=2**15 + 7)
    for stat in ("mean", "median"):
        assert same(q.bootstrap_ci_with_draws(x, stat, 9, 0.9, 3)[3], ref.draws(x, stat, 9, 3))


@pytest.mark.parametrize("name", DATA_IDS)
@pytest.mark.parametrize("stat", ["mean", "median", "std"])
def test_bca_matches_model(name, stat):
    x = DATA[name]
    assert same(q.bootstrap_bca_ci(x, stat, 60, 0.9, 3), ref.bca(x, stat, 60, 0.9, 3))


@pytest.mark.parametrize("name", DATA_IDS)
def test_bootstrap_t_and_corr_match_model(name):
    x = DATA[name]
    assert same(q.bootstrap_t_ci_mean(x, 50, 0.8, 11), ref.t_interval(x, 50, 0.8, 11))
    y = np.cos(np.arange(len(x)) * 1.3) + 0.1 * np.nan_to_num(x)
    assert same(q.bootstrap_corr(x, y, 50, 0.8, 11), ref.bootstrap_corr(x, y, 50, 0.8, 11))


@pytest.mark.parametrize("name", DATA_IDS)
@pytest.mark.parametrize("stat", ["mean", "median", "std"])
def test_bayesian_bootstrap_matches_model(name, stat):
    x = DATA[name]
    assert same(q.bayesian_bootstrap_ci(x, stat, 30, 0.9, 2), ref.bayesian(x, stat, 30, 0.9, 2))
    long = np.tile(x, 12)  # resamples of several hundred words
    assert same(q.bayesian_bootstrap_ci(long, stat, 3, 0.5, 2), ref.bayesian(long, stat, 3, 0.5, 2))


@pytest.mark.parametrize("alternative", ["two-sided", "less", "greater", "two_sided"])
def test_permutation_tests_match_model(alternative):
    x, y = DATA["normal"][:13], DATA["even"]
    assert same(q.permutation_mean_diff_test(x, y, 60, alternative, 4),
                ref.permutation_mean_diff(x, y, 60, alternative, 4))
    y2 = 0.3 * x + np.sin(np.arange(13.0))
    assert same(q.permutation_corr_test(x, y2, 60, alternative, 4), ref.permutation_corr(x, y2, 60, alternative, 4))


def test_jackknife_after_bootstrap_matches_model():
    x = DATA["normal"][:9]
    assert same(q.jackknife_after_bootstrap_se_mean(x, 7, 5), ref.jab(x, 7, 5))
    x = DATA["normal"][:12]  # long streams: 440 words each
    assert same(q.jackknife_after_bootstrap_se_mean(x, 40, 6), ref.jab(x, 40, 6))
    assert q.jackknife_after_bootstrap_se_mean(x, 1) == 0.0


@pytest.mark.parametrize("scheme", ["moving", "circular", "stationary"])
@pytest.mark.parametrize("name,block_len", [("normal", 4), ("even", 5), ("nan", 3), ("three", 1), ("normal", 40)])
def test_block_bootstraps_match_model(scheme, name, block_len):
    f = getattr(q, f"{scheme}_block_bootstrap_mean_ci" if scheme != "stationary" else "stationary_bootstrap_mean_ci")
    x = DATA[name]
    assert same(f(x, block_len, 45, 0.9, 8), ref.block_ci(x, block_len, 45, 0.9, 8, scheme))


def test_block_bootstrap_worked_examples():
    x = np.arange(10.0)
    assert ref.block_means(x, 3, 3, 0, "moving") == [3.75, 7.625, 3.5]
    assert ref.block_means(x, 3, 3, 0, "circular") == [4.2, 6.1, 3.9]
    assert ref.block_means(x, 3, 2, 0, "stationary") == [4.6, 5.6]
    # conf = 1 reads the extremes of the resample means.
    assert q.moving_block_bootstrap_mean_ci(x, 3, 3, 1.0) == (4.5, 3.5, 7.625)
    assert q.circular_block_bootstrap_mean_ci(x, 3, 3, 1.0) == (4.5, 3.9, 6.1)
    assert q.stationary_bootstrap_mean_ci(x, 3, 2, 1.0) == (4.5, 4.6, 5.6)
    # One block reaching the end (moving), one wrapped block of all values (circular).
    m = ref.block_means(x, 10, 20, 0, "moving")
    assert set(m) <= {x[s:].mean() for s in range(10)}
    assert np.allclose(ref.block_means(x, 25, 5, 0, "circular"), 4.5)


# ---------------------------------------------------------------- worked examples and edges

def test_percentile_ranks():
    x = DATA["normal"]
    for b, conf, lo, hi in [(1000, 0.95, 25, 975), (999, 0.95, 24, 974), (100, 0.99, 0, 99)]:
        est, lower, upper, d = q.bootstrap_ci_with_draws(x, "mean", b, conf)
        s = np.sort(d, kind="stable")
        assert (lower, upper) == (s[lo], s[hi])
        assert est == ref.fsum_order(d.tolist(), -0.0) / b


def test_std_forms_differ_between_ci_and_se():
    # 0 and 2: a resample holding both has population std 1 and sample std sqrt(2).
    x = np.array([0.0, 2.0])
    d = q.bootstrap_ci_with_draws(x, "std", 50)[3]
    assert set(d.tolist()) <= {0.0, 1.0} and 1.0 in d
    assert same(q.bootstrap_se(x, "std", 50), math.sqrt(q.bootstrap_var(x, "std", 50)))


def test_degenerate_sizes():
    e, one = np.array([]), np.array([3.5])
    for f in (q.bootstrap_ci, q.bootstrap_bca_ci, q.bayesian_bootstrap_ci):
        assert same(f(e, "Mean"), (nan,) * 3)          # empty: no error even for an unknown stat
        assert same(f(np.ones(5), "mean", 0), (nan,) * 3)
    assert same(q.bootstrap_ci_with_draws(e)[:3], (nan,) * 3) and q.bootstrap_ci_with_draws(e)[3].shape == (0,)
    assert same(q.bootstrap_mean(e, 10), nan) and same(q.bootstrap_mean(one, 0), nan)
    assert same(q.bootstrap_mean_ci(one, 0), (nan,) * 3)
    assert same(q.bootstrap_se(e), nan) and same(q.bootstrap_se(one, "Mean"), nan)
    for stat in ("mean", "median", "std"):
        expected = 0.0 if stat == "std" else 3.5
        assert q.bootstrap_ci(one, stat, 20) == (expected,) * 3
    assert q.bootstrap_se(np.arange(5.0), "median", 1) == 0.0
    assert same(q.bootstrap_bca_ci(np.ones(2), "nope"), (nan,) * 3)
    assert same(q.bootstrap_t_ci_mean(one), (nan,) * 3)
    assert same(q.bootstrap_t_ci_mean(np.full(6, 2.0)), (2.0, nan, nan))
    assert same(q.bayesian_bootstrap_ci(one, "std"), (nan,) * 3)
    for conf in (0.0, 1.0, -1.0, 2.0):
        assert same(q.bayesian_bootstrap_ci(np.arange(4.0), "mean", 10, conf), (nan,) * 3)
    assert same(q.bootstrap_corr(np.arange(5.0), np.arange(6.0), 10), (nan,) * 3)
    assert same(q.bootstrap_corr(np.arange(5.0), np.ones(5), 10), (nan,) * 3)
    assert same(q.bootstrap_corr(e, e, 10), (nan,) * 3)


def test_bca_constant_sample():
    est, lo, hi = q.bootstrap_bca_ci(np.full(7, 1.25), "mean", 50)
    assert est == 1.25 and lo == pytest.approx(1.25, abs=1e-15) and hi == pytest.approx(1.25, abs=1e-15)


@pytest.mark.parametrize("f", [q.bootstrap_ci, q.bootstrap_ci_with_draws, q.bootstrap_bca_ci, q.bayesian_bootstrap_ci])
def test_unknown_stat_raises(f):
    with pytest.raises(ValueError, match=r"^Unsupported stat\. Use 'mean', 'median', or 'std'\.$"):
        f(np.arange(3.0), "Mean", 5)


def test_permutation_edges():
    x, y = np.arange(6.0), np.arange(4.0) + 0.5
    assert q.permutation_mean_diff_test(x, y) == q.permutation_mean_diff_test(x, y, random_state=0)
    assert same(q.permutation_mean_diff_test(x, y, 0), (nan, nan))
    assert same(q.permutation_mean_diff_test(x, np.array([]), 10), (nan, nan))
    t, p = q.permutation_mean_diff_test(x, y, 99)
    assert round(p * 100, 9) == round(p * 100) and 0.01 <= p <= 1.0
    assert same(q.permutation_corr_test(np.ones(6), np.arange(6.0)), (nan, nan))
    assert same(q.permutation_corr_test(np.arange(5.0), np.arange(6.0)), (nan, nan))
    assert same(q.permutation_corr_test(np.array([1.0]), np.array([2.0])), (nan, nan))


def test_jackknife_family():
    x3 = np.array([1.0, 2.0, 3.0])
    assert q.influence_mean(x3).tolist() == [-1.0, 0.0, 1.0]
    assert q.influence_mean(np.array([4.0])).shape == (0,)
    assert same(q.jackknife_mean(np.array([1.0])), (nan,) * 3)
    j, bias, se = q.jackknife_mean(x3)
    assert j == 2.0 and abs(bias) < 1e-15 and se == 0.5773502691896257
    assert same(q.jackknife_mean_ci(np.array([1.0])), (nan,) * 3)
    x = DATA["normal"][:10]
    loo = np.sort((ref.fsum_order(x.tolist()) - x) / 9)
    est, lo, hi = q.jackknife_mean_ci(x, 0.95)
    assert (lo, hi) == (loo[0], loo[9])
    assert est == pytest.approx(x.mean(), rel=1e-14)
    # delete-d: blocks of 3, 3, 3 and 1 on 10 values.
    s = ref.fsum_order(x.tolist())
    theta = [(s - ref.fsum_order(x[a:a + 3].tolist())) / (10 - len(x[a:a + 3])) for a in (0, 3, 6, 9)]
    tbar = ref.fsum_order(theta) / 4
    jd = (s / 10) * 4 - tbar * 3
    ss = ref.fsum_order([(v - tbar) * (v - tbar) for v in theta])
    assert same(q.delete_d_jackknife_mean(x, 3), (jd, jd - s / 10, math.sqrt(3 / 4 * ss)))
    for d in (0, 9, 10, 2**64 - 1):
        assert same(q.delete_d_jackknife_mean(x, d), (nan,) * 3)
    assert same(q.jackknife_after_bootstrap_se_mean(x[:2]), nan) and same(q.jackknife_after_bootstrap_se_mean(x, 0), nan)


def test_jackknife_against_peers():
    astropy_stats = pytest.importorskip("astropy.stats")
    x = np.random.default_rng(3).normal(1.0, 2.0, 40)
    est, bias, se = q.jackknife_mean(x)
    a_est, a_bias, a_se, _ = astropy_stats.jackknife_stats(x, np.mean)
    assert est == pytest.approx(a_est, rel=1e-13) and se == pytest.approx(a_se, rel=1e-12)
    assert bias == pytest.approx(-a_bias, abs=1e-13)
    np.testing.assert_allclose(q.influence_mean(x), x - x.mean(), atol=1e-13)


def test_repeat_calls_and_default_seed():
    x = DATA["normal"]
    for f, args in [(q.bootstrap_ci, (x, "median", 30)), (q.bootstrap_bca_ci, (x, "std", 30)),
                    (q.bayesian_bootstrap_ci, (x, "mean", 30)), (q.bootstrap_corr, (x, x[::-1].copy(), 30)),
                    (q.stationary_bootstrap_mean_ci, (x, 3, 30))]:
        assert same(f(*args), f(*args)) and same(f(*args), f(*args, random_state=0))


# ---------------------------------------------------------------- mended faults

def test_nan_draws_sort_last():
    # Draws touching the NaN are NaN and go last: the lower bound stays a number.
    x = np.array([1.0, 2.0, np.nan, 4.0, 5.0])
    est, lo, hi, d = q.bootstrap_ci_with_draws(x, "mean", 200, 0.5)
    s = ref.sort_nan_last(d.tolist())
    assert same((lo, hi), (s[50], s[150]))
    assert not math.isnan(lo) and math.isnan(hi) and math.isnan(est)
    assert same(q.moving_block_bootstrap_mean_ci(DATA["nan"], 2, 50, 0.9), ref.block_ci(DATA["nan"], 2, 50, 0.9, 0, "moving"))


@pytest.mark.parametrize("call", [
    lambda c: q.bootstrap_ci(DATA["normal"], "median", 20, c),
    lambda c: q.bootstrap_mean_ci(DATA["normal"], 20, c),
    lambda c: q.bootstrap_ci_with_draws(DATA["normal"], "mean", 20, c)[:3],
    lambda c: q.bootstrap_bca_ci(DATA["normal"], "mean", 20, c),
    lambda c: q.bootstrap_t_ci_mean(DATA["normal"], 20, c),
    lambda c: q.bootstrap_corr(DATA["normal"], DATA["normal"] ** 2, 20, c),
    lambda c: q.jackknife_mean_ci(DATA["normal"], c),
    lambda c: q.moving_block_bootstrap_mean_ci(DATA["normal"], 3, 20, c),
    lambda c: q.circular_block_bootstrap_mean_ci(DATA["normal"], 3, 20, c),
    lambda c: q.stationary_bootstrap_mean_ci(DATA["normal"], 3, 20, c),
])
def test_nan_conf_gives_nan_bounds(call):
    est, lo, hi = call(nan)
    assert math.isnan(lo) and math.isnan(hi)
    assert same(est, call(0.9)[0])


def test_nan_conf_bayesian():
    assert same(q.bayesian_bootstrap_ci(DATA["normal"], "mean", 20, nan), (nan,) * 3)


@pytest.mark.parametrize("f", [q.permutation_mean_diff_test, q.permutation_corr_test])
def test_alternative_is_parsed_first(f):
    x = DATA["normal"][:8]
    for bad in ("Two-sided", "TWO-SIDED", "both", "", "less "):
        with pytest.raises(ValueError, match=r"^alternative must be one of: 'two-sided', 'less', 'greater'$"):
            f(x, x[::-1].copy(), 10, bad)
        with pytest.raises(ValueError):
            f(np.array([]), np.array([]), 0, bad)
    assert same(f(x, x[::-1].copy(), 30, "two_sided"), f(x, x[::-1].copy(), 30, "two-sided"))


def test_nan_mean_difference_is_not_significant():
    x = np.array([1.0, np.nan, 3.0])
    assert same(q.permutation_mean_diff_test(x, np.arange(4.0), 50), (nan, nan))
    # Degenerate inputs answer before any permutation, whatever the count asked for.
    assert same(q.permutation_mean_diff_test(x, np.arange(4.0), 2**64 - 1), (nan, nan))
    assert same(q.permutation_corr_test(np.ones(4), np.arange(4.0), 2**64 - 1), (nan, nan))
    assert same(q.bootstrap_ci(np.array([]), "mean", 2**64 - 1), (nan,) * 3)


def test_huge_block_length():
    x = DATA["normal"]
    big = 2**64 - 1
    # One block per resample: the tail from the start (moving) or all values (circular).
    est, lo, hi = q.moving_block_bootstrap_mean_ci(x, big, 40, 0.9)
    assert same((est, lo, hi), ref.block_ci(x, big, 40, 0.9, 0, "moving"))
    assert same(q.circular_block_bootstrap_mean_ci(x, big, 40, 0.9), ref.block_ci(x, big, 40, 0.9, 0, "circular"))
    assert same(q.stationary_bootstrap_mean_ci(x, big, 5, 0.9), ref.block_ci(x, big, 5, 0.9, 0, "stationary"))


@pytest.mark.parametrize("call", [
    lambda b: q.bootstrap_mean(np.ones(3), b),
    lambda b: q.bootstrap_ci(np.ones(3), "median", b),
    lambda b: q.bootstrap_ci_with_draws(np.ones(3), "mean", b),
    lambda b: q.bootstrap_se(np.ones(3), "std", b),
    lambda b: q.bootstrap_bca_ci(np.ones(3), "mean", b),
    lambda b: q.bootstrap_t_ci_mean(np.ones(3), b),
    lambda b: q.bayesian_bootstrap_ci(np.ones(3), "mean", b),
    lambda b: q.bootstrap_corr(np.ones(3), np.ones(3), b),
    lambda b: q.jackknife_after_bootstrap_se_mean(np.ones(3), b),
    lambda b: q.stationary_bootstrap_mean_ci(np.ones(3), 2, b),
    lambda b: q.permutation_mean_diff_test(np.ones(3), np.arange(2.0), b),
    lambda b: q.permutation_corr_test(np.arange(3.0), np.arange(3.0) ** 2, b),
])
@pytest.mark.parametrize("b", [2**63 - 1, 2**64 - 1])
def test_huge_resample_counts_raise_memory_error(call, b):
    with pytest.raises(MemoryError, match="cannot allocate"):
        call(b)


def test_negative_counts_overflow():
    with pytest.raises(OverflowError):
        q.bootstrap_ci(np.ones(3), "mean", -1)
    with pytest.raises(OverflowError):
        q.permutation_corr_test(np.ones(3), np.ones(3), 10, "less", -2)


def test_inputs_unchanged():
    x = DATA["ties"].copy()
    y = x[::-1].copy().copy()
    before = x.copy()
    q.bootstrap_ci(x, "median", 30)
    q.bootstrap_bca_ci(x, "median", 30)
    q.bayesian_bootstrap_ci(x, "median", 30)
    q.permutation_mean_diff_test(x, y, 30)
    q.permutation_corr_test(x, y, 30)
    q.jackknife_mean_ci(x)
    assert same(x, before)


# ---------------------------------------------------------------- threads

THREAD_DIGEST = """
    import hashlib
    import numpy as np
    import quarnel_ext as q
    r = np.random.default_rng(2)
    x, y = r.normal(size=301), r.normal(size=301)
    out = [q.bootstrap_ci_with_draws(x, s, 3001, 0.9, 5)[3] for s in ("mean", "median", "std")]
    out += [np.array(v) for v in (
        q.bootstrap_se(x, "std", 2000, 1), q.bootstrap_bca_ci(x, "median", 2000, 0.9, 2),
        q.bootstrap_t_ci_mean(x, 2000, 0.9, 3), q.bayesian_bootstrap_ci(x, "median", 999, 0.9, 4),
        q.bootstrap_corr(x, y, 2000, 0.9, 5), q.permutation_mean_diff_test(x, y[:200], 3000, "less", 6),
        q.permutation_corr_test(x, y, 3000, "greater", 7), q.jackknife_after_bootstrap_se_mean(x[:150], 50, 8),
        q.stationary_bootstrap_mean_ci(x, 7, 500, 0.9, 9), q.circular_block_bootstrap_mean_ci(x, 7, 500, 0.9, 9))]
    print(hashlib.sha256(b"".join(np.asarray(v, dtype=float).tobytes() for v in out)).hexdigest())
"""


def _digest(threads, simd=None):
    env = dict(os.environ, QUARNEL_NUM_THREADS=str(threads), OMP_NUM_THREADS="1", OPENBLAS_NUM_THREADS="1")
    env.pop("QUARNEL_SIMD", None)
    if simd:
        env["QUARNEL_SIMD"] = simd
    proc = subprocess.run([sys.executable, "-c", textwrap.dedent(THREAD_DIGEST)], env=env, capture_output=True,
                          text=True, timeout=300)
    assert proc.returncode == 0, proc.stderr
    return proc.stdout.strip()


def test_results_do_not_depend_on_thread_count_or_vector_unit():
    one = _digest(1)
    assert all(_digest(t) == one for t in (2, 3, 4))
    assert _digest(2, "sse2") == one  # the generator's words made without the vector unit


# ---------------------------------------------------------------- statistical agreement with peers

def test_percentile_intervals_agree_with_scipy(rng):
    x = rng.normal(10.0, 2.0, 400)
    for stat, fn in [("mean", np.mean), ("median", np.median), ("std", np.std)]:
        _, lo, hi = q.bootstrap_ci(x, stat, 4000, 0.9, 1)
        res = scipy.stats.bootstrap((x,), fn, n_resamples=4000, confidence_level=0.9, method="percentile",
                                    random_state=1)
        width = res.confidence_interval.high - res.confidence_interval.low
        assert abs(lo - res.confidence_interval.low) < 0.15 * width
        assert abs(hi - res.confidence_interval.high) < 0.15 * width
        if stat != "std":
            assert q.bootstrap_se(x, stat, 4000, 1) == pytest.approx(res.standard_error, rel=0.1)
    assert q.bootstrap_mean(x, 4000) == pytest.approx(x.mean(), abs=4 * x.std() / math.sqrt(400 * 4000))


def test_bca_and_t_agree_with_scipy(rng):
    x = rng.exponential(2.0, 300)
    for stat, fn in [("mean", np.mean), ("median", np.median), ("std", lambda a, axis=-1: np.std(a, ddof=1, axis=axis))]:
        est, lo, hi = q.bootstrap_bca_ci(x, stat, 4000, 0.9, 2)
        res = scipy.stats.bootstrap((x,), fn, n_resamples=4000, confidence_level=0.9, method="BCa", random_state=2)
        width = res.confidence_interval.high - res.confidence_interval.low
        assert est == pytest.approx(fn(x), rel=1e-12)
        assert abs(lo - res.confidence_interval.low) < 0.15 * width
        assert abs(hi - res.confidence_interval.high) < 0.15 * width
    mean, lo, hi = q.bootstrap_t_ci_mean(x, 4000, 0.9, 3)
    res = scipy.stats.bootstrap((x,), np.mean, n_resamples=4000, confidence_level=0.9, method="BCa", random_state=3)
    width = res.confidence_interval.high - res.confidence_interval.low
    assert abs(lo - res.confidence_interval.low) < 0.2 * width and abs(hi - res.confidence_interval.high) < 0.2 * width


def test_bayesian_and_corr_agree_with_numpy_and_scipy(rng):
    x = rng.normal(size=200)
    y = 0.6 * x + rng.normal(size=200)
    w = rng.dirichlet(np.ones(200), 4000) @ x
    _, lo, hi = q.bayesian_bootstrap_ci(x, "mean", 4000, 0.9, 1)
    width = np.quantile(w, 0.95) - np.quantile(w, 0.05)
    assert abs(lo - np.quantile(w, 0.05)) < 0.15 * width and abs(hi - np.quantile(w, 0.95)) < 0.15 * width
    est, lo, hi = q.bootstrap_corr(x, y, 3000, 0.9, 2)
    res = scipy.stats.bootstrap((x, y), lambda a, b: scipy.stats.pearsonr(a, b)[0], paired=True, vectorized=False,
                                n_resamples=1000, confidence_level=0.9, method="percentile", random_state=2)
    width = res.confidence_interval.high - res.confidence_interval.low
    assert est == pytest.approx(np.corrcoef(x, y)[0, 1], abs=0.1 * width)
    assert abs(lo - res.confidence_interval.low) < 0.2 * width and abs(hi - res.confidence_interval.high) < 0.2 * width


@pytest.mark.parametrize("alternative", ["two-sided", "less", "greater"])
def test_permutation_tests_agree_with_scipy(rng, alternative):
    x, y = rng.normal(0.0, 1.0, 60), rng.normal(0.3, 1.0, 50)
    t, p = q.permutation_mean_diff_test(x, y, 4000, alternative, 1)
    assert t == x.mean() - y.mean() or t == pytest.approx(x.mean() - y.mean(), rel=1e-14)
    res = scipy.stats.permutation_test((x, y), lambda a, b, axis: a.mean(axis) - b.mean(axis), vectorized=True,
                                       permutation_type="independent", n_resamples=4000, alternative=alternative,
                                       random_state=1)
    assert p == pytest.approx(res.pvalue, abs=0.03)
    y2 = 0.25 * x + rng.normal(size=60)
    r, p = q.permutation_corr_test(x, y2, 4000, alternative, 2)
    assert r == pytest.approx(np.corrcoef(x, y2)[0, 1], abs=1e-12)
    res = scipy.stats.permutation_test((x, y2), lambda a, b: np.corrcoef(a, b)[0, 1], permutation_type="pairings",
                                       n_resamples=4000, alternative=alternative, random_state=2)
    assert p == pytest.approx(res.pvalue, abs=0.03)


@pytest.mark.parametrize("ours,theirs", [("circular_block_bootstrap_mean_ci", "CircularBlockBootstrap"),
                                         ("stationary_bootstrap_mean_ci", "StationaryBootstrap")])
def test_block_bootstraps_agree_with_arch(rng, ours, theirs):
    arch_bootstrap = pytest.importorskip("arch.bootstrap")
    e = rng.normal(size=600)
    x = np.empty(600)
    x[0] = e[0]
    for t in range(1, 600):
        x[t] = 0.6 * x[t - 1] + e[t]
    est, lo, hi = getattr(q, ours)(x, 15, 3000, 0.9, 1)
    ci = getattr(arch_bootstrap, theirs)(15, x, seed=1).conf_int(np.mean, reps=3000, method="percentile", size=0.9)
    width = ci[1, 0] - ci[0, 0]
    assert est == pytest.approx(x.mean(), rel=1e-13)
    assert abs(lo - ci[0, 0]) < 0.15 * width and abs(hi - ci[1, 0]) < 0.15 * width


# ---------------------------------------------------------------- interface

def test_signatures_and_docstrings():
    first_lines = {
        "bootstrap_mean": ("(x, n_resamples, random_state=None)", "Bootstrap mean (basic version)"),
        "bootstrap_mean_ci": ("(x, n_resamples, conf=0.95, random_state=None)", "Bootstrap mean + CI (percentile CI)"),
        "bootstrap_ci": ('(x, stat="mean", n_resamples=1000, conf=0.95, random_state=None)',
                         "Generic bootstrap CI for simple stats:"),
        "bootstrap_ci_with_draws": ('(x, stat="mean", n_resamples=1000, conf=0.95, random_state=None)',
                                    "Like `bootstrap_ci`, but ALSO returns the bootstrap draws"),
        "bootstrap_se": ('(x, stat="mean", n_resamples=1000, random_state=None)', "Bootstrap standard error of a statistic"),
        "bootstrap_var": ('(x, stat="mean", n_resamples=1000, random_state=None)', "Bootstrap variance of a statistic"),
        "bootstrap_bca_ci": ('(x, stat="mean", n_resamples=1000, conf=0.95, random_state=None)',
                             "BCa (bias-corrected and accelerated) bootstrap CI for simple stats."),
        "bootstrap_t_ci_mean": ("(x, n_resamples=1000, conf=0.95, random_state=None)",
                                "Studentized (bootstrap-t) CI for the mean."),
        "bayesian_bootstrap_ci": ('(x, stat="mean", n_resamples=1000, conf=0.95, random_state=None)',
                                  "Rubin's Bayesian bootstrap CI using Dirichlet(1,...,1) weights.\n"
                                  "We sample weights by: w_i = e_i / sum(e), where e_i ~ Exp(1)."),
        "bootstrap_corr": ("(x, y, n_resamples, conf=0.95, random_state=None)", "Bootstrap correlation with CI (percentile CI)"),
        "permutation_mean_diff_test": ('(x, y, n_permutations=1000, alternative="two-sided", random_state=None)',
                                       "Permutation test for mean difference - OPTIMIZED"),
        "permutation_corr_test": ('(x, y, n_permutations=1000, alternative="two-sided", random_state=None)',
                                  "Permutation test for correlation - OPTIMIZED"),
        "influence_mean": ("(x)", "Influence values for the mean (leave-one-out influence)."),
        "jackknife_mean": ("(x)", "Jackknife mean: returns (jackknife_estimate, bias, standard_error)"),
        "jackknife_mean_ci": ("(x, conf=0.95)", "Jackknife mean with simple percentile CI over leave-one-out estimates"),
        "delete_d_jackknife_mean": ("(x, d)", "Delete-d jackknife for the mean using contiguous blocks of size `d`."),
        "jackknife_after_bootstrap_se_mean": ("(x, n_resamples=200, random_state=None)",
                                              "Jackknife-after-bootstrap (JAB) diagnostic - OPTIMIZED"),
        "moving_block_bootstrap_mean_ci": ("(x, block_len, n_resamples=1000, conf=0.95, random_state=None)",
                                           "Moving block bootstrap CI for the mean of a 1D time series."),
        "circular_block_bootstrap_mean_ci": ("(x, block_len, n_resamples=1000, conf=0.95, random_state=None)",
                                             "Circular block bootstrap CI for the mean of a 1D time series."),
        "stationary_bootstrap_mean_ci": ("(x, block_len, n_resamples=1000, conf=0.95, random_state=None)",
                                         "Stationary bootstrap CI for the mean of a 1D time series"),
    }
    for name, (sig, doc) in first_lines.items():
        f = getattr(q, name)
        assert f.__text_signature__ == sig, name
        assert f.__doc__.startswith(doc), name
    assert "'mean'" in q.bootstrap_ci.__doc__ and "'median'" in q.bootstrap_ci.__doc__
    assert "diff = mean(x) - mean(y)" in q.permutation_mean_diff_test.__doc__
    names = list(first_lines)
    order = [n for n in q.__all__ if n in first_lines]
    assert sorted(order) == sorted(names)
