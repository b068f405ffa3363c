"""Running-sum rolling functions after large finite values: every window that no longer holds
the large value is as good as a fresh computation of that window; ordinary series keep the
bits of the plain recurrence; restarts cost O(n) in all."""
import functools
import math
import os
import pathlib
import shutil
import subprocess
import sys
import sysconfig
from fractions import Fraction

import numpy as np
import pytest
from test_rolling_basic import ref_axis0_column, ref_engine, ref_trailing_nan
from test_rolling_order import ref_cv
from test_rolling_pairs import REFS, same

import quarnel_ext as q

nan = math.nan
N = 300


def make(kind, seed):
    """The kinds of series that spoiled the sums for good before windows were re-summed."""
    z = np.random.default_rng(seed).standard_normal(N)
    x = z.copy()
    if kind == "three 1e12 first":
        x[:3] = 1e12
    elif kind == "1e12 middle":
        x[150] = 1e12
    elif kind == "1e8 middle":
        x[150] = 1e8
    elif kind == "-1e15 middle":
        x[150] = -1e15
    elif kind == "1e15 first":
        x[0] = 1e15
    elif kind == "level 1e9, first 0":
        x = 1e9 + z
        x[0] = 0.0
    elif kind == "3e10 then constant":
        x[100], x[101:] = 3e10, 2.5
    elif kind == "trend, tiny noise":
        x = 1e4 + 0.5 * np.arange(N) + 1e-6 * z
    elif kind == "walk at 1e6":
        x = 1e6 + np.cumsum(z)
    return x


KINDS = ["three 1e12 first", "1e12 middle", "1e8 middle", "-1e15 middle", "1e15 first", "level 1e9, first 0",
         "3e10 then constant", "trend, tiny noise", "walk at 1e6"]


@functools.lru_cache(maxsize=None)
def case(kind, w, with_nan):
    """x, y (y = x / 2 of an independent series of the same kind, plus noise), the windows
    to check (sampled, not holding a large or a missing value) and their exact statistics."""
    x = make(kind, 1)
    y = 0.5 * make(kind, 2) + np.random.default_rng(3).standard_normal(N) + 3.0
    if with_nan:
        x[[40, 41, 220]] = nan
        y[[41, 120]] = nan
    big = np.zeros(N, bool)
    if kind == "level 1e9, first 0":
        big[0] = True
    elif kind not in ("trend, tiny noise", "walk at 1e6"):
        big = (np.abs(x) > 1e6) | (np.abs(y) > 1e6)
    stats = {}
    for j in range(0, N - w + 1, 5):
        if big[j:j + w].any():
            continue
        xs, ys = x[j:j + w], y[j:j + w]
        ok = ~(np.isnan(xs) | np.isnan(ys))
        stats[j] = dict(x=exact(xs[~np.isnan(xs)]), pair=exact_pair(xs[ok], ys[ok]), all_pairs=ok.all())
    return x, y, stats


def exact(v):
    """(mean, sample variance, sample std) of the values, the first two exact."""
    f = [Fraction(a) for a in v]
    n = len(f)
    if n < 2:
        return None
    m = sum(f) / n
    var = sum((a - m) ** 2 for a in f) / (n - 1)
    return m, var, math.sqrt(var)


def exact_pair(xs, ys):
    """(cov, corr, slope, intercept, scales) of the pairs, exact up to the final roots."""
    n = len(xs)
    if n < 2:
        return None
    fx, fy = [Fraction(a) for a in xs], [Fraction(a) for a in ys]
    mx, my = sum(fx) / n, sum(fy) / n
    sxx = sum((a - mx) ** 2 for a in fx)
    syy = sum((b - my) ** 2 for b in fy)
    sxy = sum((a - mx) * (b - my) for a, b in zip(fx, fy))
    sdx, sdy = math.sqrt(sxx / (n - 1)), math.sqrt(syy / (n - 1))
    corr = float(sxy) / math.sqrt(float(sxx) * float(syy)) if sxx and syy else nan
    slope = sxy / sxx if sxx else None
    icpt = my - slope * mx if sxx else None
    return dict(cov=sxy / (n - 1), corr=corr, slope=slope, icpt=icpt, sdx=sdx, sdy=sdy, mx=float(mx), my=float(my))


def check_mean(got, ex, what):
    m, _, sd = ex
    assert abs(got - float(m)) <= 1e-12 * (sd + abs(float(m))), what


def check_spread(got, ex, what, square=False):
    _, var, sd = ex
    want = float(var) if square else sd
    if var == 0:
        assert got == 0.0, what  # a constant stretch after a glitch gives exactly 0
    else:
        assert abs(got - want) <= 1e-9 * want, what


def check_pair(kind, got, ex, what):
    scale_x, scale_y = ex["sdx"] + abs(ex["mx"]), ex["sdy"] + abs(ex["my"])
    if kind == "cov":
        cov = float(ex["cov"])
        if ex["cov"] == 0:
            assert got == 0.0, what
        else:
            assert abs(got - cov) <= 1e-12 * scale_x * scale_y, what
    elif kind == "corr":
        if math.isnan(ex["corr"]):
            assert math.isnan(got), what
        else:
            assert abs(got - ex["corr"]) <= 1e-9, what
    elif kind == "slope":
        if ex["slope"] is None:
            assert math.isnan(got), what
        else:
            b = float(ex["slope"])
            assert abs(got - b) <= 1e-9 * max(abs(b), ex["sdy"] / ex["sdx"]), what
    else:
        if ex["icpt"] is None:
            assert math.isnan(got), what
        else:
            b = abs(float(ex["slope"]))
            assert abs(got - float(ex["icpt"])) <= 1e-12 * (scale_y + b * scale_x), what


def zscore_ok(got, value, ex, what):
    m, var, sd = ex
    if var == 0:
        return
    z = float((Fraction(value) - m) / Fraction(sd))
    # The score inherits the mean's absolute error, divided by the spread.
    assert abs(got - z) <= 1e-9 * abs(z) + 1e-12 * (sd + abs(float(m))) / sd + 1e-9, what


# Each entry: function name -> how its output at window j is checked.
SINGLE = ["rolling_mean_np", "rolling_std_np", "rolling_var_np", "rolling_mean_std_np", "rolling_zscore_np",
          "rolling_mean_nan_np", "rolling_std_nan_np", "rolling_zscore_nan_np", "rolling_mean_axis0_np",
          "rolling_std_axis0_np", "rolling_mean_std_axis0_np", "rolling_cv"]
PAIRED = ["rolling_cov_np", "rolling_corr_np", "rolling_cov_nan_np", "rolling_corr_nan_np", "rolling_cov_skipna",
          "rolling_corr_skipna", "rolling_beta_skipna", "rolling_linreg_skipna"]
SKIPS_NAN = {"rolling_mean_nan_np", "rolling_std_nan_np", "rolling_zscore_nan_np", "rolling_cov_nan_np",
             "rolling_corr_nan_np", "rolling_cov_skipna", "rolling_corr_skipna", "rolling_beta_skipna",
             "rolling_linreg_skipna"}


@pytest.mark.parametrize("name", SINGLE + PAIRED)
@pytest.mark.parametrize("w", [3, 50])
@pytest.mark.parametrize("kind", KINDS)
def test_windows_after_large_values_are_exact(kind, w, name):
    with_nan = name in SKIPS_NAN
    x, y, stats = case(kind, w, with_nan)
    f = getattr(q, name)
    if name in PAIRED:
        got = f(x, y, w)
    elif "axis0" in name:
        got = f(np.ascontiguousarray(np.stack([x, y], axis=1)), w)
    else:
        got = f(x, w)
    trailing = name.endswith("_nan_np")
    for j, st in stats.items():
        what = f"{name} window {j}"
        at = j + w - 1 if trailing else j
        ex = st["x"]
        if name in SINGLE and ex is None:
            continue  # fewer than two values: nothing a restart could change
        if name in ("rolling_mean_np", "rolling_mean_nan_np"):
            check_mean(got[at], ex, what)
        elif name in ("rolling_std_np", "rolling_std_nan_np"):
            check_spread(got[at], ex, what)
        elif name == "rolling_var_np":
            check_spread(got[at], ex, what, square=True)
        elif name == "rolling_mean_std_np":
            check_mean(got[0][at], ex, what)
            check_spread(got[1][at], ex, what)
        elif name == "rolling_zscore_np":
            zscore_ok(got[at], x[j], ex, what)
        elif name == "rolling_zscore_nan_np":
            if not math.isnan(x[at]):
                zscore_ok(got[at], x[at], ex, what)
        elif name == "rolling_mean_axis0_np":
            check_mean(got[j, 0], ex, what)
        elif name == "rolling_std_axis0_np":
            check_spread(got[j, 0], ex, what)
        elif name == "rolling_mean_std_axis0_np":
            check_mean(got[0][j, 0], ex, what)
            check_spread(got[1][j, 0], ex, what)
        elif name == "rolling_cv":
            m, var, sd = ex
            if abs(float(m)) > 1e-2 * sd:
                cv = sd / abs(float(m))
                assert abs(got[j] - cv) <= 1e-9 * cv, what
        else:
            pair = st["pair"]
            if pair is None:
                parts = got if isinstance(got, tuple) else (got,)
                assert all(math.isnan(p[j]) for p in parts), what
                continue
            whole = name in ("rolling_cov_np", "rolling_corr_np") or st["all_pairs"]
            if name in ("rolling_cov_nan_np", "rolling_cov_skipna", "rolling_corr_nan_np",
                        "rolling_corr_skipna") and not whole:
                assert math.isnan(got[j]), what
            elif "cov" in name:
                check_pair("cov", got[j], pair, what)
            elif "corr" in name:
                check_pair("corr", got[j], pair, what)
            elif name == "rolling_beta_skipna":
                check_pair("slope", got[j], pair, what)
            else:
                check_pair("slope", got[0][j], pair, what)
                check_pair("icpt", got[1][j], pair, what)


@pytest.mark.parametrize("w", [4, 50])
def test_constant_stretch_after_a_glitch_is_exactly_zero(w):
    x = np.r_[np.random.default_rng(4).standard_normal(60), 3e10, np.full(120, 7.25)]
    y = np.r_[np.random.default_rng(5).standard_normal(61), np.full(120, -1.5)]
    tail = slice(61 - 120 - 1 + w, None)  # windows holding only the constant stretch
    assert (q.rolling_std_np(x, w)[tail] == 0).all() and (q.rolling_var_np(x, w)[tail] == 0).all()
    assert (q.rolling_mean_np(x, w)[tail] == 7.25).all()
    assert (q.rolling_std_nan_np(x, w)[61 + w - 1:] == 0).all()
    assert (q.rolling_std_axis0_np(x[:, None].copy(), w)[tail] == 0).all()
    assert (q.rolling_cv(x, w)[tail] == 0).all()
    for f in (q.rolling_cov_np, q.rolling_cov_nan_np):
        assert (f(x, y, w)[tail] == 0).all()
    assert np.isnan(q.rolling_corr_np(x, y, w)[tail]).all()


# ---------------------------------------------------------------- ordinary series: the plain recurrence

def ordinary(kind, n=3000):
    rng = np.random.default_rng(11)
    if kind == "iid":
        return rng.normal(20.0, 3.0, n)
    if kind == "walk":
        return np.cumsum(rng.standard_normal(n))
    return 10 + 3 * np.sin(np.arange(n) * 2 * np.pi / 24) + 0.5 * rng.standard_normal(n)


def restarts(guards):
    return sum(g.restarts for g in guards)


@pytest.mark.parametrize("w", [10, 50])
@pytest.mark.parametrize("kind", ["iid", "walk", "seasonal"])
def test_ordinary_series_never_restart(kind, w):
    """The references state the restart rule; on these series it never trips, so the
    results are the plain recurrence of each scheme, bit for bit."""
    x = ordinary(kind)
    y = 0.5 * x + np.random.default_rng(12).standard_normal(len(x))
    xn, yn = x.copy(), y.copy()
    xn[::37] = nan
    yn[5::41] = nan
    g = []
    means, stds = ref_engine(x, w, g)
    assert same(q.rolling_mean_np(x, w), means) and same(q.rolling_std_np(x, w), stds)
    for stat, name in [("mean", "rolling_mean_nan_np"), ("std", "rolling_std_nan_np"), ("z", "rolling_zscore_nan_np")]:
        assert same(getattr(q, name)(xn, w), ref_trailing_nan(xn, w, stat, g))
    raw, shifted, sd = ref_axis0_column(x, w, g)
    m2 = np.ascontiguousarray(x[:, None])
    assert same(q.rolling_mean_axis0_np(m2, w)[:, 0], raw) and same(q.rolling_std_axis0_np(m2, w)[:, 0], sd)
    assert same(q.rolling_cv(x, w), ref_cv(list(x), w, g))
    for f in (q.rolling_cov_np, q.rolling_corr_np):
        assert same(f(x, y, w), REFS[f](list(x), list(y), w, guards=g))
    for f in (q.rolling_cov_nan_np, q.rolling_corr_nan_np, q.rolling_beta_skipna):
        assert same(f(xn, yn, w), REFS[f](list(xn), list(yn), w, guards=g))
    assert restarts(g) == 0
    # The line's intercept is read at x = 0, far from a wandering walk: its x-sums are held
    # to the tighter level limit, so it may restart where the others need not.
    line = []
    sl, ic = REFS[q.rolling_linreg_skipna](list(xn), list(yn), w, guards=line)
    got = q.rolling_linreg_skipna(xn, yn, w)
    assert same(got[0], sl) and same(got[1], ic)
    assert restarts(line) == 0 or kind == "walk"


@pytest.mark.parametrize("w", [2, 3, 9])
def test_restarts_follow_the_stated_rule(rng, w):
    """Data that trips the rule often (scales from 1e-3 to 1e3, repeated values, glitches):
    every function equals its reference, which restarts exactly where the rule says."""
    x = rng.normal(3.0, 2.0, 400) * 10.0 ** rng.integers(-3, 4, 400)
    x[rng.choice(400, 40)] = 1e12
    x[200:230] = x[199]
    y = 0.3 * x + rng.standard_normal(400)
    g = []
    means, stds = ref_engine(x, w, g)
    m, s = q.rolling_mean_std_np(x, w)
    assert same(m, means) and same(s, stds)
    for stat, name in [("mean", "rolling_mean_nan_np"), ("std", "rolling_std_nan_np")]:
        assert same(getattr(q, name)(x, w), ref_trailing_nan(x, w, stat, g))
    raw, shifted, sd = ref_axis0_column(x, w, g)
    mm, ss = q.rolling_mean_std_axis0_np(np.ascontiguousarray(x[:, None]), w)
    assert same(q.rolling_mean_axis0_np(np.ascontiguousarray(x[:, None]), w)[:, 0], raw)
    assert same(mm[:, 0], shifted) and same(ss[:, 0], sd)
    assert same(q.rolling_cv(x, w), ref_cv(list(x), w, g))
    for f in (q.rolling_cov_np, q.rolling_corr_np, q.rolling_cov_nan_np, q.rolling_beta_skipna):
        assert same(f(x, y, w), REFS[f](list(x), list(y), w, guards=g))
    assert restarts(g) > 0


# ---------------------------------------------------------------- cost: restarts are O(n) in all

ROOT = pathlib.Path(__file__).resolve().parent.parent
KERNELS = ["running_mean_std", "nan_trailing", "axis0", "cv", "pair_sums"]
JOBS = ["mean", "std", "mean_std", "mean_nan", "std_nan", "zscore_nan", "axis0_mean", "axis0_mean_std", "cv", "cov",
        "corr", "cov_valid", "corr_valid", "beta", "linreg"]


@pytest.fixture(scope="module")
def restart_counter(tmp_path_factory):
    """tests/native/restart_counts.cpp built against the kernel sources: it reports how
    many windows each kernel summed afresh for lost precision."""
    cxx = os.environ.get("CXX") or sysconfig.get_config_var("CXX") or "c++"
    cxx = shutil.which(cxx.split()[0]) or shutil.which("c++") or shutil.which("g++")
    if not cxx or not (ROOT / "src" / "kernels" / "rolling").is_dir():
        pytest.skip("needs a C++20 compiler and the source tree")
    exe = tmp_path_factory.mktemp("native") / "restart_counts"
    sources = [str(ROOT / "src" / "kernels" / "rolling" / f"{k}.cpp") for k in KERNELS]
    build = subprocess.run([cxx, "-std=c++20", "-O1", "-ffp-contract=off", f"-I{ROOT / 'src'}",
                            str(ROOT / "tests" / "native" / "restart_counts.cpp"), *sources, "-o", str(exe)],
                           capture_output=True, text=True)
    if build.returncode != 0:
        pytest.skip(f"the restart counter did not build: {build.stderr[-500:]}")

    def count(x, y, w):
        xp, yp = exe.parent / "x.bin", exe.parent / "y.bin"
        np.asarray(x, np.float64).tofile(xp)
        np.asarray(y, np.float64).tofile(yp)
        out = subprocess.run([str(exe), str(xp), str(yp), *[f"{j}:{w}" for j in JOBS]], capture_output=True,
                             text=True, check=True).stdout.split()
        return dict(zip(JOBS, map(int, out)))

    return count


def adversarial(kind, n, w, rng):
    if kind == "constant":
        return np.full(n, 0.1)
    if kind == "alternating":
        return np.where(np.arange(n) % 2 == 1, 1e12, -3.0)
    if kind == "repeated pairs":
        return np.repeat(rng.standard_normal(n // 2 + 1), 2)[:n]
    if kind == "glitch every w + 1":
        x = rng.standard_normal(n)
        x[::w + 1] = 1e12
        return x
    # Each value a hundredth of the one before, restarting every 60 values: a leaving
    # value dominates nearly every window, the most restarts the exponent range allows.
    return 10.0 ** (-2.0 * (np.arange(n) % 60)) * (1 + 0.1 * rng.standard_normal(n))


@pytest.mark.parametrize("w", [2, 3, 10, 100])
@pytest.mark.parametrize("kind", ["constant", "alternating", "repeated pairs", "glitch every w + 1", "geometric"])
def test_restart_work_is_linear(restart_counter, kind, w, rng):
    n = 6000
    x = adversarial(kind, n, w, rng)
    counts = restart_counter(x, 2.0 * x + 1.0, w)
    # Re-summed terms: restarts * w. At most one restart per w steps per group of sums
    # (mean_std has two), except on geometric chains, where the exponent range bounds it.
    bound = 10 * n if kind == "geometric" else 2 * n
    for job, c in counts.items():
        assert c * w <= bound, (job, c)
    if kind in ("constant", "alternating"):
        assert not any(counts.values()), counts
    if kind == "glitch every w + 1":
        assert counts["std"] == counts["mean"] == n // (w + 1)  # once after each glitch


@pytest.mark.parametrize("kind", ["iid", "seasonal"])
def test_ordinary_long_series_never_restart(restart_counter, kind):
    x = ordinary(kind, 200_000)
    y = 0.5 * x + np.random.default_rng(1).standard_normal(len(x))
    for w in (10, 100):
        counts = restart_counter(x, y, w)
        assert counts.pop("linreg") < len(x) / 5000  # see test_ordinary_series_never_restart
        assert not any(counts.values()), counts
