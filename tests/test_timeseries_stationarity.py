import math
import warnings

import numpy as np
import pytest
import statsmodels.api as sm
from statsmodels.tsa.adfvalues import mackinnonp
from statsmodels.tsa.stattools import adfuller, kpss, zivot_andrews

import quarnel_ext as q

nan, inf = math.nan, math.inf
HUGE = 2**64 - 1


def both_nan(pair):
    return all(math.isnan(v) for v in pair)


def sm_kpss(x, regression, nlags):
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        return kpss(x, regression=regression, nlags=nlags)[:2]


def series(rng, kind, n):
    e = rng.normal(size=n)
    if kind == "walk":
        return np.cumsum(e)
    if kind == "trend":
        return 0.05 * np.arange(n) + e
    if kind == "ar":
        x = np.empty(n)
        x[0] = e[0]
        for t in range(1, n):
            x[t] = 0.8 * x[t - 1] + e[t]
        return x
    return e


@pytest.mark.parametrize("name, doc", [
    ("adf_test", "Augmented Dickey-Fuller test."),
    ("kpss_test", "KPSS test for stationarity."),
    ("pp_test", "Phillips\u2013Perron (PP) test (simplified)."),
    ("zivot_andrews_test", "Zivot-Andrews test for unit root with structural break"),
    ("variance_ratio_test", "Variance ratio test for random walk hypothesis"),
    ("integration_order_test", "Difference the series and test stationarity"),
    ("seasonal_diff_test", "Seasonal differencing test"),
    ("seasonal_unit_root_test", "Test if series has unit root at multiple lags (for seasonal unit roots)"),
    ("trend_stationarity_test", "Test for trend stationarity (linear detrending + KPSS)"),
])
def test_docstring_first_lines(name, doc):
    assert getattr(q, name).__doc__.splitlines()[0] == doc


def test_zivot_andrews_docstring_names_the_model():
    assert "Uses Model C (both intercept and trend shift)" in q.zivot_andrews_test.__doc__


# ---- ADF ----

# The response surfaces differ from statsmodels' for 'n' above 1.51 and for 'ct' in (-2.89, -2.21].
def p_comparable(regression, tau):
    return not ((regression in ("n", "nc") and tau > 1.51) or (regression == "ct" and -2.89 < tau <= -2.21))


@pytest.mark.parametrize("regression", ["c", "ct", "n"])
@pytest.mark.parametrize("lag", [0, 1, 5])
@pytest.mark.parametrize("kind", ["walk", "ar", "trend"])
def test_adf_against_statsmodels(rng, regression, lag, kind):
    x = series(rng, kind, 400)
    tau, p = q.adf_test(x, regression, lag)
    ref_tau, ref_p = adfuller(x, maxlag=lag, regression=regression, autolag=None, result_object=False)[:2]
    assert tau == pytest.approx(ref_tau, rel=1e-11, abs=1e-12)
    if p_comparable(regression, tau):
        assert p == pytest.approx(ref_p, abs=1e-12)


@pytest.mark.parametrize("regression", ["c", "ct", "nc"])
def test_adf_pvalue_surface(rng, regression):
    # The response surface over a spread of statistics, against statsmodels' table (shared
    # coefficients wherever p_comparable holds).
    for kind in ("walk", "ar", "noise"):
        for n in (30, 80, 300):
            x = series(rng, kind, n)
            tau, p = q.adf_test(x, regression)
            if p_comparable(regression, tau) and -18 < tau < 0.5:
                assert p == pytest.approx(mackinnonp(tau, regression=regression.replace("nc", "n")), abs=1e-12)


def test_adf_pvalue_clamps(rng):
    growth = 1.05 ** np.arange(60) + 0.01 * rng.normal(size=60)
    tau, p = q.adf_test(growth, "c")
    assert tau > 2.74 and p == 1.0
    tau, p = q.adf_test(rng.normal(size=3000), "c")
    assert tau < -18.83 and p == 0.0


def test_adf_regression_names(rng):
    x = series(rng, "walk", 100)
    assert q.adf_test(x, "n", 2) == q.adf_test(x, "nc", 2)
    assert q.adf_test(x, "", 2) == q.adf_test(x, "c", 2)
    assert q.adf_test(x) == q.adf_test(x, "c", 0) == q.adf_test(x, max_lag=None)
    for f in (q.adf_test, q.pp_test):
        with pytest.raises(ValueError, match=r"^regression must be one of 'c', 'ct', 'n' \(got 'C'\)$"):
            f(x, "C")


@pytest.mark.parametrize("x, regression, lag", [
    ([1.0, 2.0, 4.0], "c", 0),          # T = 2, k = 2
    ([1.0, 2.0, 4.0, 3.0, 5.0], "c", 3),
    ([1.0, 3.0, 2.0, 5.0, 4.0, 7.0, 6.0, 9.0], "ct", HUGE),  # no wrap in p + 2
    ([2.0] * 20, "c", 0),               # constant: singular
    ([1.0, 2.0, nan, 3.0, 2.0, 4.0, 5.0, 3.0], "c", 1),
    ([], "c", None),
])
def test_adf_unusable(x, regression, lag):
    assert both_nan(q.adf_test(np.array(x, dtype=float), regression, lag))


# ---- pure-Python least squares in the library's order of operations, for bit-for-bit checks ----

def lu_factor(a):
    """LU with partial pivoting (first largest magnitude wins); None for an exactly zero pivot."""
    n = len(a)
    m = [row[:] for row in a]
    perm = list(range(n))
    for k in range(n):
        p, best = k, abs(m[k][k])
        for i in range(k + 1, n):
            if abs(m[i][k]) > best:
                p, best = i, abs(m[i][k])
        if m[p][k] == 0.0:
            return None
        m[k], m[p] = m[p], m[k]
        perm[k], perm[p] = perm[p], perm[k]
        for i in range(k + 1, n):
            f = m[i][k] / m[k][k]
            m[i][k] = f
            if f != 0.0:
                for j in range(k + 1, n):
                    m[i][j] -= f * m[k][j]
    return m, perm


def lu_solve(factors, b):
    m, perm = factors
    n = len(b)
    y = []
    for i in range(n):
        s = b[perm[i]]
        for j in range(i):
            s -= m[i][j] * y[j]
        y.append(s)
    x = [0.0] * n
    for i in reversed(range(n)):
        s = y[i]
        for j in range(i + 1, n):
            s -= m[i][j] * x[j]
        x[i] = s / m[i][i]
    return x


def ols_t(rows, resp, w):
    """t statistic of coefficient w from the normal equations, sums in row order; None if unfit."""
    k = len(rows[0])
    xtx = [[0.0] * k for _ in range(k)]
    xty = [0.0] * k
    for row, r in zip(rows, resp):
        for i in range(k):
            for j in range(k):
                xtx[i][j] += row[i] * row[j]
            xty[i] += row[i] * r
    factors = lu_factor(xtx)
    if factors is None:
        return None
    beta = lu_solve(factors, xty)
    ssr = 0.0
    for row, r in zip(rows, resp):
        f = 0.0
        for j in range(k):
            f += row[j] * beta[j]
        ssr += (r - f) * (r - f)
    unit = [0.0] * k
    unit[w] = 1.0
    v = ssr / (len(rows) - k) * lu_solve(factors, unit)[w]
    return beta[w] / math.sqrt(v) if v > 0 and math.isfinite(v) else None


@pytest.mark.parametrize("regression", ["c", "ct", "nc"])
@pytest.mark.parametrize("lag", [0, 2])
def test_adf_bit_for_bit(rng, regression, lag):
    y = series(rng, "walk", 60).tolist()
    det = {"c": lambda t: [1.0], "ct": lambda t: [1.0, float(t)], "nc": lambda t: []}[regression]
    rows = [det(t) + [y[t - 1]] + [y[t - j] - y[t - j - 1] for j in range(1, lag + 1)] for t in range(lag + 1, 60)]
    resp = [y[t] - y[t - 1] for t in range(lag + 1, 60)]
    assert q.adf_test(np.array(y), regression, lag)[0] == ols_t(rows, resp, len(det(0)))


@pytest.mark.parametrize("n, lag", [(30, 1), (45, 2), (41, 0)])
def test_zivot_andrews_bit_for_bit(rng, n, lag):
    # Every candidate refitted from scratch: the shared sums and side-by-side candidates of
    # the library must give exactly the statistic and break of fresh fits.
    y = series(rng, "walk", n).tolist()
    u = int(math.floor(0.15 * n))
    best, where = inf, u
    for tb in range(max(u, lag + 2), n - u):
        ts = range(lag + 1, n)
        rows = [[1.0, float(t), 1.0 if t > tb else 0.0, float(t - tb) if t > tb else 0.0, y[t - 1]]
                + [y[t - j] - y[t - j - 1] for j in range(1, lag + 1)] for t in ts]
        stat = ols_t(rows, [y[t] - y[t - 1] for t in ts], 4)
        if stat is not None and stat < best:
            best, where = stat, tb
    stat, brk, _ = q.zivot_andrews_test(np.array(y), lag)
    assert (stat, brk) == (best, where)


# ---- KPSS ----

@pytest.mark.parametrize("regression", ["c", "ct"])
@pytest.mark.parametrize("lag", [None, 0, 5])
@pytest.mark.parametrize("kind", ["noise", "ar", "walk", "trend"])
def test_kpss_against_statsmodels(rng, regression, lag, kind):
    x = series(rng, kind, 300)
    eta, p = q.kpss_test(x, regression, lag)
    ref_eta, ref_p = sm_kpss(x, regression, "auto" if lag is None else lag)
    assert eta == pytest.approx(ref_eta, rel=1e-12)
    assert p == pytest.approx(ref_p, abs=1e-14)


def test_kpss_interpolates_the_table(rng):
    # Many short noisy series land between the table's points; the peer interpolates the same table.
    inside = 0
    for _ in range(60):
        x = series(rng, "ar", 60)
        eta, p = q.kpss_test(x, "c", 4)
        assert 0.01 <= p <= 0.10
        assert p == pytest.approx(sm_kpss(x, "c", 4)[1], abs=1e-14)
        inside += 0.347 <= eta < 0.739
    assert inside > 5


def test_kpss_edge_cases(rng):
    x = rng.normal(size=50)
    with pytest.raises(ValueError, match=r"^regression must be 'c' or 'ct'$"):
        q.kpss_test(x, "n")
    assert both_nan(q.kpss_test(np.array([1.0, 2.0])))
    assert both_nan(q.kpss_test(np.full(30, 4.0)))            # zero long-run variance
    assert both_nan(q.kpss_test(np.full(30, 4.0), "ct"))
    assert q.kpss_test(x, "c", HUGE) == q.kpss_test(x, "c", 49)
    # max_lag = 0: the long-run variance is the residual variance.
    e = x - x.mean()
    eta = np.sum(np.cumsum(e) ** 2) / (50 * 50 * (np.sum(e * e) / 50))
    assert q.kpss_test(x, "c", 0)[0] == pytest.approx(eta, rel=1e-13)


# ---- Phillips-Perron ----

def pp_reference(x, regression):
    y = np.asarray(x)
    dy, lagged = np.diff(y), y[:-1]
    t = np.arange(1, len(y), dtype=float)
    cols = {"c": [np.ones_like(t)], "ct": [np.ones_like(t), t], "nc": []}[regression] + [lagged]
    fit = sm.OLS(dy, np.column_stack(cols)).fit()
    e, T = fit.resid, len(dy)
    w = len(cols) - 1
    m = min(T - 1, math.ceil(12 * (T / 100) ** 0.25))
    g0 = e @ e / T
    lam = g0 + sum((1 - j / (m + 1)) * 2 * (e[j:] @ e[:-j]) / T for j in range(1, m + 1))
    sigma = math.sqrt(fit.ssr / (T - len(cols)))
    return fit.tvalues[w] * math.sqrt(g0 / lam) - fit.bse[w] * (lam - g0) * T / (sigma * 2 * math.sqrt(lam))


@pytest.mark.parametrize("regression", ["c", "ct", "nc"])
@pytest.mark.parametrize("kind", ["walk", "ar"])
def test_pp_against_reference(rng, regression, kind):
    x = series(rng, kind, 300)
    z, p = q.pp_test(x, regression)
    assert z == pytest.approx(pp_reference(x, regression), rel=1e-9)
    if p_comparable(regression, z) and -18 < z < 0.5:
        assert p == pytest.approx(mackinnonp(z, regression=regression.replace("nc", "n")), abs=1e-12)


def test_pp_against_arch(rng):
    arch = pytest.importorskip("arch.unitroot")
    x = series(rng, "walk", 500)
    m = min(498, math.ceil(12 * (499 / 100) ** 0.25))
    for regression, trend in (("c", "c"), ("ct", "ct"), ("n", "n")):
        ref = arch.PhillipsPerron(x, lags=m, trend=trend, test_type="tau").stat
        assert q.pp_test(x, regression)[0] == pytest.approx(ref, rel=1e-9)


def test_pp_edge_cases(rng):
    x = series(rng, "walk", 80)
    assert q.pp_test(x, "n") == q.pp_test(x, "nc")
    assert both_nan(q.pp_test(np.array([1.0, 2.0, 4.0])))
    assert both_nan(q.pp_test(np.full(40, 1.0)))


# ---- Zivot-Andrews ----

def za_default_lag(n):
    return min(12, max(1, int(math.isqrt(n))))


@pytest.mark.parametrize("n, lag", [(150, None), (300, 2), (500, 1), (400, 14)])
def test_zivot_andrews_against_statsmodels(rng, n, lag):
    x = series(rng, "walk", n)
    x[n // 2:] += 3.0
    p = za_default_lag(n) if lag is None else lag
    stat, brk, pv = q.zivot_andrews_test(x, lag)
    ref = zivot_andrews(x, trim=0.15, maxlag=p, regression="ct", autolag=None)
    assert stat == pytest.approx(ref[0], rel=1e-9)
    assert brk == ref[4]
    assert pv == (0.01 if stat < -5.57 else 0.05 if stat < -5.08 else 0.10 if stat < -4.82 else 0.15)


def za_reference(x, p):
    """Fresh least squares per admissible break (TB > p + 1), NumPy's solver."""
    n = len(x)
    u = int(math.floor(0.15 * n))
    t = np.arange(p + 1, n)
    dy = np.diff(x)
    cols = [np.ones(len(t)), t.astype(float), None, None, x[t - 1]] + [dy[t - 1 - j] for j in range(1, p + 1)]
    best, where = inf, u
    for tb in range(max(u, p + 2), n - u):
        cols[2] = (t > tb).astype(float)
        cols[3] = np.where(t > tb, t - tb, 0).astype(float)
        X = np.column_stack(cols)
        beta, *_ = np.linalg.lstsq(X, dy[t - 1], rcond=None)
        resid = dy[t - 1] - X @ beta
        v = resid @ resid / (len(t) - X.shape[1]) * np.linalg.inv(X.T @ X)[4, 4]
        stat = beta[4] / math.sqrt(v)
        if stat < best:
            best, where = stat, tb
    return best, where


# statsmodels reads maxlag=0 as "use the default", so lag 0 is checked here only.
@pytest.mark.parametrize("n, lag", [(20, None), (24, 1), (40, 3), (61, 0), (150, 0)])
def test_zivot_andrews_short_series_skip_degenerate_breaks(rng, n, lag):
    x = series(rng, "walk", n)
    p = za_default_lag(n) if lag is None else lag
    stat, brk, _ = q.zivot_andrews_test(x, lag)
    ref_stat, ref_brk = za_reference(x, p)
    assert brk == ref_brk and brk >= p + 2
    assert stat == pytest.approx(ref_stat, rel=1e-8)


def test_zivot_andrews_pvalue_follows_the_table(rng):
    seen = set()
    for kind in ("walk", "ar", "noise"):
        for n in (60, 200):
            stat, _, pv = q.zivot_andrews_test(series(rng, kind, n), 1)
            assert pv == (0.01 if stat < -5.57 else 0.05 if stat < -5.08 else 0.10 if stat < -4.82 else 0.15)
            seen.add(pv)
    assert 0.01 in seen and 0.15 in seen


def test_zivot_andrews_unusable(rng):
    x19 = series(rng, "walk", 19)
    stat, brk, pv = q.zivot_andrews_test(x19)
    assert math.isnan(stat) and brk == 0 and math.isnan(pv)
    for lag in (15, HUGE):                       # n <= p + 5, without wrap
        stat, brk, pv = q.zivot_andrews_test(series(rng, "walk", 20), lag)
        assert math.isnan(stat) and brk == 0 and math.isnan(pv)
    # Nothing can be fitted: a failure (NaN, u, NaN), not a non-rejection.
    for x in (np.ones(40), np.where(np.arange(40) == 7, nan, np.arange(40.0) ** 0.5)):
        stat, brk, pv = q.zivot_andrews_test(x, 2)
        assert math.isnan(stat) and brk == 6 and math.isnan(pv)


# ---- variance ratio ----

def vr_reference(x, k):
    x = np.asarray(x)
    n = len(x)
    mu = x.mean()
    var = np.sum((x - mu) ** 2) / (n - 1)
    sums = np.convolve(x, np.ones(k), mode="valid")
    vr = np.sum((sums - k * mu) ** 2) / ((1 - k / n) * (n - k + 1) * k) / var
    z = (vr - 1) / math.sqrt((k - 1) * 2 * (2 * k - 1) / (3 * k * n))
    return vr, z


@pytest.mark.parametrize("k", [2, 5, 20])
@pytest.mark.parametrize("kind", ["noise", "ar"])
def test_variance_ratio(rng, k, kind):
    x = series(rng, kind, 500)
    vr, z, p = q.variance_ratio_test(x, k)
    ref_vr, ref_z = vr_reference(x, k)
    assert vr == pytest.approx(ref_vr, rel=1e-10)
    assert z == pytest.approx(ref_z, rel=1e-9, abs=1e-9)
    assert p == pytest.approx(2 * (1 - 0.5 * math.erfc(-abs(z) / math.sqrt(2))), abs=1e-15)


def test_variance_ratio_against_arch(rng):
    arch = pytest.importorskip("arch.unitroot")
    x = series(rng, "ar", 400)
    ref = arch.VarianceRatio(np.concatenate(([0.0], np.cumsum(x))), lags=4, trend="c", debiased=True,
                             robust=False, overlap=True)
    vr, z, p = q.variance_ratio_test(x, 4)
    assert vr == pytest.approx(ref.vr, rel=1e-9)
    assert z == pytest.approx(ref.stat, rel=1e-8)
    assert p == pytest.approx(ref.pvalue, abs=1e-9)


@pytest.mark.parametrize("x, k", [
    (np.arange(10.0), 1),
    (np.arange(10.0), 0),
    (np.full(30, 2.0), 3),     # constant
    (np.arange(10.0), 9),      # n < q + 2
    (np.arange(10.0), HUGE),
    (np.array([1.0, nan, 2.0, 3.0, 1.0, 2.0]), 2),
])
def test_variance_ratio_unusable(x, k):
    assert all(math.isnan(v) for v in q.variance_ratio_test(x, k))


# ---- convenience tests ----

def sm_adf(x):
    return adfuller(x, maxlag=0, regression="c", autolag=None, result_object=False)[:2]


@pytest.mark.parametrize("kind", ["walk", "noise", "ar"])
def test_integration_order(rng, kind):
    x = series(rng, kind, 200)
    i0, i1, t0, t1 = q.integration_order_test(x)
    (r0, p0), (r1, p1) = sm_adf(x), sm_adf(np.diff(x))
    assert t0 == pytest.approx(r0, rel=1e-11) and t1 == pytest.approx(r1, rel=1e-11)
    assert (i0, i1) == (p0 < 0.05, not p0 < 0.05 and p1 < 0.05)
    assert type(i0) is bool and type(i1) is bool


def test_integration_order_short():
    i0, i1, t0, t1 = q.integration_order_test(np.array([1.0, 2.0]))
    assert (i0, i1) == (False, False) and math.isnan(t0) and math.isnan(t1)


@pytest.mark.parametrize("n, period", [(20, 12), (100, 12), (60, 4), (50, 1)])
def test_seasonal_diff(rng, n, period):
    x = series(rng, "walk", n)
    stat, p, stationary = q.seasonal_diff_test(x, period)
    ref_stat, ref_p = sm_adf(x[period:] - x[:-period])
    assert stat == pytest.approx(ref_stat, rel=1e-11)
    assert p == pytest.approx(ref_p, abs=1e-12)
    assert stationary is (p < 0.05)


@pytest.mark.parametrize("n, period", [(12, 12), (5, HUGE), (30, 0)])
def test_seasonal_diff_unusable(rng, n, period):
    stat, p, stationary = q.seasonal_diff_test(series(rng, "walk", n), period)
    assert math.isnan(stat) and math.isnan(p) and stationary is False


@pytest.mark.parametrize("n, lags", [(23, []), (24, [1, 12]), (25, [1, 12, 24]), (100, [1, 12, 24])])
def test_seasonal_unit_root(rng, n, lags):
    x = series(rng, "walk", n)
    rows = q.seasonal_unit_root_test(x, 12)
    assert isinstance(rows, list) and [r[0] for r in rows] == lags
    for lag, stat, p in rows:
        if n - lag < 3:  # too short for any regression
            assert math.isnan(stat) and math.isnan(p)
            continue
        ref = sm_adf(x) if lag == 1 else sm_adf(x[lag:] - x[:-lag])
        assert stat == pytest.approx(ref[0], rel=1e-11)
        assert p == pytest.approx(ref[1], abs=1e-12)


def test_seasonal_unit_root_huge_period(rng):
    assert q.seasonal_unit_root_test(series(rng, "walk", 30), HUGE) == []
    assert q.seasonal_unit_root_test(series(rng, "walk", 30), 2**63) == []


@pytest.mark.parametrize("kind", ["trend", "walk", "noise"])
def test_trend_stationarity(rng, kind):
    x = series(rng, kind, 250)
    stat, p, stationary = q.trend_stationarity_test(x)
    ref_stat, ref_p = sm_kpss(x, "ct", "auto")
    assert stat == pytest.approx(ref_stat, rel=1e-12)
    assert p == pytest.approx(ref_p, abs=1e-14)
    assert stationary is (p > 0.05)


@pytest.mark.parametrize("x", [[], [1.0], [1.0, 2.0]])
def test_trend_stationarity_short(x):
    stat, p, stationary = q.trend_stationarity_test(np.array(x))
    assert math.isnan(stat) and math.isnan(p) and stationary is False


# ---- shared argument handling ----

@pytest.mark.parametrize("call", [
    lambda x: q.adf_test(x), lambda x: q.kpss_test(x), lambda x: q.pp_test(x),
    lambda x: q.zivot_andrews_test(x), lambda x: q.variance_ratio_test(x),
    lambda x: q.integration_order_test(x), lambda x: q.seasonal_diff_test(x, 4),
    lambda x: q.seasonal_unit_root_test(x, 4), lambda x: q.trend_stationarity_test(x),
])
def test_input_not_modified_and_contiguity(rng, call):
    x = series(rng, "walk", 80)
    before = x.copy()
    call(x)
    assert np.array_equal(x, before)
    with pytest.raises(TypeError, match="The given array is not contiguous"):
        call(x[::2])


def test_regression_name_checked_before_contiguity(rng):
    x = series(rng, "walk", 40)[::2]
    with pytest.raises(ValueError):
        q.adf_test(x, "bad")
    with pytest.raises(ValueError):
        q.kpss_test(x, "bad")


ODD_SERIES = [
    [], [0.0], [1.0, 2.0], [nan] * 30, [inf, -inf] * 15, [1e308, -1e308] * 15, [5e-324] * 30,
    list(np.linspace(-1, 1, 30)), [0.0] * 25 + [1.0] * 5,
]


@pytest.mark.parametrize("values", ODD_SERIES)
@pytest.mark.parametrize("lag", [0, 1, 2, 7, 2**32, HUGE])
def test_odd_input_never_fails(values, lag):
    # Every degenerate series and lag gives a result of the stated shape, never an error.
    x = np.array(values, dtype=float)
    for result in (q.adf_test(x, "ct", lag), q.kpss_test(x, "ct", lag), q.pp_test(x, "ct"),
                   q.variance_ratio_test(x, lag), q.seasonal_diff_test(x, lag),
                   q.ljung_box(x, lag), q.box_pierce(x, lag), q.bg_test(x, lag), q.runs_test(x)):
        assert isinstance(result, tuple) and all(isinstance(v, (float, int, bool)) for v in result)
    stat, brk, pv = q.zivot_andrews_test(x, lag)
    assert isinstance(brk, int) and (math.isnan(pv) or pv in (0.01, 0.05, 0.10, 0.15))
    assert isinstance(q.seasonal_unit_root_test(x, lag), list)
    assert q.acf_zero_crossing(x, lag) is None or q.acf_zero_crossing(x, lag) >= 1
    q.integration_order_test(x), q.trend_stationarity_test(x), q.durbin_watson(x)
