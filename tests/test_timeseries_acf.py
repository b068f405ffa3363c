"""Autocorrelation, autocovariance, cross-correlation and partial autocorrelation."""
import math

import numpy as np
import pytest
import scipy.stats
from statsmodels.tsa import stattools as tsa

import quarnel_ext as q

NAN = math.nan
LAG_FUNCS = [q.acf, q.acovf, q.pacf, q.pacf_yw, q.pacf_burg, q.pacf_innovations]


@pytest.fixture
def ar_series(rng):
    # AR(2) so that the partial autocorrelations are far from zero at lags 1 and 2.
    e = rng.normal(size=600)
    x = np.zeros_like(e)
    for t in range(2, len(e)):
        x[t] = 0.6 * x[t - 1] - 0.3 * x[t - 2] + e[t]
    return x + 3.0


def assert_nan_tail(a, first):
    assert np.isnan(a[first:]).all() and not np.isnan(a[:first]).any()


@pytest.mark.parametrize("nlags", [0, 1, 7, 40])
def test_against_statsmodels(ar_series, nlags):
    x = ar_series
    L = nlags
    np.testing.assert_allclose(q.acf(x, nlags), tsa.acf(x, nlags=L, fft=False, adjusted=False), rtol=0, atol=1e-14)
    np.testing.assert_allclose(q.acovf(x, nlags), tsa.acovf(x, adjusted=False, demean=True, fft=False, nlag=L),
                               rtol=1e-13)
    if L == 0:
        for f in (q.pacf, q.pacf_yw, q.pacf_burg, q.pacf_innovations):
            assert f(x, 0).tolist() == [1.0]
        return
    np.testing.assert_allclose(q.pacf(x, nlags), tsa.pacf(x, nlags=L, method="ldb"), atol=1e-13)
    np.testing.assert_allclose(q.pacf_yw(x, nlags), tsa.pacf(x, nlags=L, method="ywm"), atol=1e-13)
    np.testing.assert_allclose(q.pacf_burg(x, nlags), tsa.pacf_burg(x, nlags=L, demean=True)[0], atol=1e-13)
    th = tsa.innovations_algo(tsa.acf(x, nlags=L, fft=False), nobs=L + 1)[0]
    expect = np.concatenate([[1.0], th[1:, 0]])
    expect[np.abs(expect) > 1] = NAN
    np.testing.assert_allclose(q.pacf_innovations(x, nlags), expect, atol=1e-13)


def test_acf_sums_are_in_index_order(rng):
    # Every lag sum is defined as an ascending-t accumulation: check bit for bit with Python floats.
    x = rng.normal(size=37) * 1e3 + 1e6
    n = len(x)
    mean = 0.0
    for v in x:
        mean += v
    mean /= n
    c = [v - mean for v in x]
    ss = 0.0
    for v in c:
        ss += v * v
    c0 = ss / n
    expect = [1.0]
    for k in range(1, 20):
        s = 0.0
        for t in range(n - k):
            s += c[t] * c[t + k]
        expect.append(s / (c0 * n))
    assert q.acf(x, 19).tolist() == expect


def test_ccf_against_numpy(rng):
    x, y = rng.normal(size=300), rng.normal(size=300) + 0.5 * rng.normal(size=300)
    y[3:] += 0.8 * x[:-3]  # y follows x by three steps: the peak sits at lag -3
    n, L = len(x), 25
    full = np.correlate(x - x.mean(), y - y.mean(), "full")[n - 1 - L: n + L] / (n * x.std() * y.std())
    got = q.ccf(x, y, L)
    np.testing.assert_allclose(got, full, atol=1e-14)
    assert np.argmax(got) - L == -3
    peer = np.concatenate([tsa.ccf(y, x, adjusted=False, fft=False)[1:L + 1][::-1],
                           tsa.ccf(x, y, adjusted=False, fft=False)[:L + 1]])
    np.testing.assert_allclose(got, peer, atol=1e-14)


@pytest.mark.parametrize("f", LAG_FUNCS)
def test_empty_and_single(f):
    assert f(np.array([]), 5).size == 0
    assert f(np.array([2.5]), 5).tolist() == ([0.0] if f is q.acovf else [1.0])


def test_small_edge_cases():
    one = q.ccf(np.array([1.0]), np.array([2.0]), 3)
    assert one.size == 1 and np.isnan(one[0])
    assert q.ccf(np.arange(5.0), np.arange(6.0)).size == 0
    assert q.ccf(np.array([]), np.array([])).size == 0
    assert [a.tolist() for a in q.acf_with_ci(np.array([4.0]))] == [[1.0], [1.0], [1.0]]
    assert [a.size for a in q.acf_with_ci(np.array([]))] == [0, 0, 0]
    x = np.arange(10.0)
    for f in LAG_FUNCS:
        assert f(x, 100).size == 10
    assert q.ccf(x, x[::-1].copy(), 100).size == 19
    assert q.acovf(x, 0).tolist() == [np.var(x)]
    alt = np.tile([1.0, -1.0], 8)
    assert q.acf(alt, 3)[1] == -(len(alt) - 1) / len(alt)


@pytest.mark.parametrize("x", [np.full(12, 3.25), np.r_[1.0, np.full(11, NAN)], np.r_[np.inf, np.ones(11)]])
def test_degenerate_series(x):
    for f in (q.acf, q.pacf, q.pacf_yw, q.pacf_burg, q.pacf_innovations):
        r = f(x, 6)
        assert r[0] == 1.0
        assert_nan_tail(r, 1)
    r, lo, hi = q.acf_with_ci(x, 6)
    assert r[0] == lo[0] == hi[0] == 1.0 and np.isnan(lo[1:]).all() and np.isnan(hi[1:]).all()
    if np.isfinite(x).all():
        assert q.acovf(x, 6).tolist() == [0.0] * 7
        assert np.isnan(q.ccf(x, np.arange(12.0), 4)).all() and q.ccf(x, np.arange(12.0), 4).size == 9
    else:
        assert np.isnan(q.acovf(x, 6)).all()


def test_burg_stops_after_a_perfect_fit():
    # Alternating signs: the order-1 reflection is exactly -1, the errors vanish, and every
    # later order has a zero denominator. The ACF-based estimates stay finite.
    x = np.array([1.0, -1.0] * 3)
    assert q.pacf_burg(x, 5)[1] == -1.0
    assert_nan_tail(q.pacf_burg(x, 5), 2)
    r = q.pacf(x, 5)
    assert r[1] == q.acf(x, 1)[1] == -5 / 6 and np.isfinite(r).all()


def test_pacf_variants_agree_where_variances_stay_positive(ar_series):
    a = q.pacf(ar_series, 15)
    np.testing.assert_allclose(q.pacf_yw(ar_series, 15), a, atol=1e-12)
    assert abs(a[1]) > 0.3 and abs(a[2]) > 0.2 and np.abs(a[3:]).max() < 0.15


def test_huge_nlags_do_not_wrap(ar_series):
    for f in LAG_FUNCS[:3]:
        assert f(ar_series[:30], 2**64 - 1).size == 30
    assert q.ccf(ar_series[:30], ar_series[:30], 2**64 - 1).size == 59
    assert q.acf_with_ci(ar_series[:30], 2**64 - 1)[0].size == 30
    with pytest.raises(OverflowError):
        q.acf(ar_series, -1)


@pytest.mark.filterwarnings("ignore::FutureWarning")
@pytest.mark.parametrize("alpha, z", [(0.01, 2.576), (0.05, 1.96), (0.1, 1.645),
                                      (0.2, scipy.stats.norm.ppf(0.9)), (0.5, scipy.stats.norm.ppf(0.75)),
                                      (1e-30, scipy.stats.norm.isf(5e-31))])
def test_acf_with_ci_band(ar_series, alpha, z):
    x = ar_series
    n = len(x)
    r, lo, hi = q.acf_with_ci(x, 10, alpha)
    assert r.tolist() == q.acf(x, 10).tolist()
    assert lo[0] == hi[0] == 1.0
    half = math.sqrt(1.0 / n) * z
    assert lo[1] == pytest.approx(r[1] - half, rel=1e-13) and hi[1] == pytest.approx(r[1] + half, rel=1e-13)
    w = 1 + 2 * np.cumsum(r[1:] ** 2)
    np.testing.assert_allclose(hi[2:] - r[2:], np.sqrt(w[:-1] / n) * z, rtol=1e-12)
    np.testing.assert_allclose(r - lo, hi - r, rtol=1e-12, atol=1e-15)
    if alpha not in (0.01, 0.05, 0.1, 1e-30):
        _, ci = tsa.acf(x, nlags=10, alpha=alpha, fft=False)
        sm_half = ci[1, 1] - r[1]
        assert sm_half == pytest.approx(half, rel=1e-12)


@pytest.mark.parametrize("alpha", [NAN, 0.0, 1.0, -0.2, 1.5, math.inf])
def test_acf_with_ci_bad_alpha_gives_nan_bands(ar_series, alpha):
    r, lo, hi = q.acf_with_ci(ar_series, 5, alpha)
    assert lo[0] == hi[0] == 1.0 and np.isnan(lo[1:]).all() and np.isnan(hi[1:]).all()
    assert np.isfinite(r).all()


def test_docstrings_and_signatures():
    assert q.acf.__doc__.startswith("Autocorrelation function up to `nlags`.")
    assert q.pacf_innovations.__doc__.splitlines()[0] == "Innovations algorithm for PACF (alternative to Levinson-Durbin)"
    assert "theta_{j,1}" in q.pacf_innovations.__doc__ and "not the partial" in q.pacf_innovations.__doc__
    assert q.acf_with_ci.__text_signature__ == "(x, nlags=40, alpha=0.05)"
    assert q.ccf.__text_signature__ == "(x, y, nlags=40)"


def test_input_is_not_modified(ar_series):
    x = ar_series.copy()
    for f in LAG_FUNCS:
        f(x, 10)
    q.ccf(x, x, 10)
    q.acf_with_ci(x, 10, 0.2)
    assert np.array_equal(x, ar_series)


def test_innovations_recursion_replayed(ar_series):
    # The recursion in Python floats, in the defined order of every sum.
    L = 15
    r = q.acf(ar_series, L).tolist()
    v = [1.0] * (L + 1)
    rows = {}
    expect = [1.0]
    for j in range(1, L + 1):
        row = [0.0] * j
        for i in range(j):
            s = 0.0
            for l in range(i):
                s += rows[i][l] * row[l] * v[l]
            row[i] = (r[j - i] - s) / v[i]
        acc = 0.0
        for l in range(j):
            acc += row[l] * row[l] * v[l]
        v[j] = r[0] - acc
        rows[j] = row
        expect.append(NAN if abs(row[j - 1]) > 1 else row[j - 1])
    got = q.pacf_innovations(ar_series, L).tolist()
    assert got == expect or all(math.isnan(a) and math.isnan(b) or a == b for a, b in zip(got, expect))
