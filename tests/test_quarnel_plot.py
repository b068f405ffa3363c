"""quarnel.plot: each picture renders headless to a PNG and draws exactly the kernels' numbers."""
import doctest
import os
import subprocess
import sys

import numpy as np
import pytest

matplotlib = pytest.importorskip("matplotlib")
matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
from matplotlib.collections import PathCollection, PolyCollection  # noqa: E402

import quarnel_ext as ext  # noqa: E402
from quarnel import plot as qp  # noqa: E402

PNG_MAGIC = b"\x89PNG\r\n\x1a\n"


@pytest.fixture(autouse=True)
def close_figures():
    yield
    plt.close("all")


@pytest.fixture
def ar1(rng):
    x = np.zeros(300)
    for i in range(1, len(x)):
        x[i] = 0.6 * x[i - 1] + rng.normal()
    return x


def band_limits(ax):
    """{x: (lowest y, highest y)} of the shaded fill_between band of `ax`."""
    polys = [c for c in ax.collections if isinstance(c, PolyCollection)]
    assert len(polys) == 1
    verts = polys[0].get_paths()[0].vertices
    out = {}
    for x, y in verts:
        lo, hi = out.get(x, (np.inf, -np.inf))
        out[x] = (min(lo, y), max(hi, y))
    return out


def assert_band(ax, xs, low, high):
    limits = band_limits(ax)
    got = np.array([limits[x] for x in xs])
    np.testing.assert_array_equal(got[:, 0], low)
    np.testing.assert_array_equal(got[:, 1], high)


CALLS = {
    "acf": lambda x, ax=None: qp.plot_acf(x, 20, ax=ax),
    "pacf": lambda x, ax=None: qp.plot_pacf(x, 20, ax=ax),
    "periodogram": lambda x, ax=None: qp.plot_periodogram(x, ax=ax),
    "welch": lambda x, ax=None: qp.plot_periodogram(x, method="welch", nperseg=64, ax=ax),
    "rolling": lambda x, ax=None: qp.plot_rolling(x, 25, ax=ax),
    "bootstrap": lambda x, ax=None: qp.plot_bootstrap(x, "median", 300, random_state=3, ax=ax),
}


@pytest.mark.parametrize("kind", CALLS)
def test_renders_png(kind, ar1, tmp_path):
    ax = CALLS[kind](ar1)
    path = tmp_path / f"{kind}.png"
    ax.figure.savefig(path, dpi=60)
    data = path.read_bytes()
    assert data.startswith(PNG_MAGIC) and len(data) > 2000
    assert ax.get_title() and ax.get_legend() is not None


@pytest.mark.parametrize("kind", CALLS)
def test_draws_into_given_axes(kind, ar1):
    fig, (left, right) = plt.subplots(1, 2)
    assert CALLS[kind](ar1, ax=right) is right
    assert right.has_data() and not left.has_data()
    assert len(fig.axes) == 2


@pytest.mark.parametrize("nlags, alpha", [(20, 0.05), (7, 0.01), (500, 0.1)])
def test_acf_stems_and_band_are_the_kernels(ar1, nlags, alpha):
    acf, lower, upper = ext.acf_with_ci(ar1, nlags, alpha)
    ax = qp.plot_acf(ar1, nlags, alpha)
    np.testing.assert_array_equal(ax.lines[1].get_ydata(), acf)  # lines[0] is the zero line
    assert len(acf) == min(nlags, len(ar1) - 1) + 1
    half = upper - acf
    np.testing.assert_allclose(half, acf - lower, rtol=1e-12)
    lags = np.arange(1, len(acf))
    assert_band(ax, lags, -half[1:], half[1:])


@pytest.mark.parametrize("method, kernel", [("levinson", ext.pacf), ("yw", ext.pacf_yw), ("burg", ext.pacf_burg)])
def test_pacf_stems_and_white_noise_band(ar1, method, kernel):
    from scipy.stats import norm

    ax = qp.plot_pacf(ar1, 15, alpha=0.1, method=method)
    np.testing.assert_array_equal(ax.lines[1].get_ydata(), kernel(ar1, 15))
    half = norm.ppf(0.95) / np.sqrt(len(ar1))
    limits = np.array(list(band_limits(ax).values()))
    np.testing.assert_allclose(limits, np.tile([-half, half], (15, 1)), rtol=1e-12)


@pytest.mark.parametrize("method", ["periodogram", "welch"])
def test_periodogram_line_and_peak(method):
    t = np.arange(512)
    x = np.sin(2 * np.pi * t / 32) + 0.1 * np.cos(2 * np.pi * t / 5)
    ax = qp.plot_periodogram(x, method=method, nperseg=128)
    freqs, power = ext.periodogram(x) if method == "periodogram" else ext.welch_psd(x, 128)
    np.testing.assert_array_equal(ax.lines[0].get_xdata(), freqs)
    np.testing.assert_array_equal(ax.lines[0].get_ydata(), power)
    assert ax.lines[1].get_xdata()[0] == ext.dominant_frequency(x) == 1 / 32
    assert ax.get_yscale() == "log"
    ax = qp.plot_periodogram(x, log=False, mark_peak=False)
    assert len(ax.lines) == 1 and ax.get_yscale() == "linear"


def test_rolling_band_and_flags(rng):
    import pandas as pd

    n, w, k = 400, 30, 3.0
    x = np.sin(np.arange(n) / 40.0) + rng.normal(0, 0.05, n)
    spikes = [80, 211, 350]
    x[spikes] += [2.5, -3.0, 2.0]
    ax = qp.plot_rolling(x, w, k)
    mean, std = ext.rolling_mean_std_np(x, w)
    at = np.arange(w - 1, n)
    line = next(li for li in ax.lines if li.get_label() == "rolling mean")
    np.testing.assert_array_equal(line.get_xdata(), at)
    np.testing.assert_array_equal(line.get_ydata(), mean)
    assert_band(ax, at, mean - k * std, mean + k * std)
    flagged = next(c for c in ax.collections if isinstance(c, PathCollection)).get_offsets()
    # the flags of pandas' own rolling moments, the spikes among them
    r = pd.Series(x).rolling(w)
    outside = np.flatnonzero((np.abs(x - r.mean()) > k * r.std()).to_numpy())
    assert set(spikes) <= set(outside)
    np.testing.assert_array_equal(flagged[:, 0], outside)
    np.testing.assert_array_equal(flagged[:, 1], x[outside])


def test_rolling_series_drawn_against_its_dates(rng):
    import pandas as pd

    idx = pd.date_range("2026-03-01", periods=120, freq="h", tz="Europe/Paris")
    s = pd.Series(rng.normal(size=120), index=idx)
    ax = qp.plot_rolling(s, 24)
    line = next(li for li in ax.lines if li.get_label() == "rolling mean")
    assert list(line.get_xdata()) == list(idx[23:].to_pydatetime())
    np.testing.assert_array_equal(line.get_ydata(), ext.rolling_mean_std_np(s.to_numpy(), 24)[0])


def test_rolling_nan_window_leaves_a_gap():
    x = np.arange(50.0)
    x[20] = np.nan
    ax = qp.plot_rolling(x, 5)
    line = next(li for li in ax.lines if li.get_label() == "rolling mean")
    assert np.isnan(line.get_ydata()[16:21]).all() and not np.isnan(line.get_ydata()[21:]).any()


@pytest.mark.parametrize("stat", ["mean", "median", "std"])
def test_bootstrap_histogram_and_interval(rng, stat):
    x = rng.exponential(size=60)
    ax = qp.plot_bootstrap(x, stat, n_resamples=400, conf=0.9, random_state=11, bins=25)
    estimate, low, high = ext.bootstrap_ci(x, stat, 400, 0.9, 11)
    _, _, _, draws = ext.bootstrap_ci_with_draws(x, stat, 400, 0.9, 11)
    heights = [bar.get_height() for bar in ax.containers[0]]
    np.testing.assert_array_equal(heights, np.histogram(draws, bins=25)[0])
    bounds = [li.get_xdata()[0] for li in ax.lines if li.get_linestyle() == "--"]
    assert bounds == [low, high]
    span = next(c for c in ax.patches if "interval" in c.get_label())
    np.testing.assert_allclose(span.get_window_extent().x0, ax.transData.transform((low, 0))[0])
    np.testing.assert_allclose(span.get_window_extent().x1, ax.transData.transform((high, 0))[0])
    est_line = next(li for li in ax.lines if li.get_label().startswith("estimate"))
    assert est_line.get_xdata()[0] == estimate


def test_bootstrap_of_empty_sample_draws_nothing_but_says_so():
    ax = qp.plot_bootstrap(np.array([]), n_resamples=10)
    assert "0 resamples" in ax.get_title()


@pytest.mark.parametrize("call", [
    lambda x: qp.plot_pacf(x, method="ols"),
    lambda x: qp.plot_periodogram(x, method="fft"),
    lambda x: qp.plot_bootstrap(x, "mode"),
])
def test_unknown_method_or_statistic(call, ar1):
    with pytest.raises(ValueError):
        call(ar1)


def test_refuses_complex_input():
    with pytest.raises(TypeError, match="real numbers"):
        qp.plot_acf(np.ones(10, dtype=complex))


def test_missing_matplotlib_says_what_to_install(monkeypatch, ar1):
    monkeypatch.setitem(sys.modules, "matplotlib.pyplot", None)
    with pytest.raises(ImportError, match=r"pip install 'quarnel_ext\[plot\]'"):
        qp.plot_acf(ar1)


def test_import_does_not_load_matplotlib():
    code = "import sys, quarnel.plot; print('matplotlib' in sys.modules)"
    out = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, env=os.environ.copy())
    assert out.returncode == 0, out.stderr
    assert out.stdout.strip() == "False"


def test_docstring_examples_run():
    result = doctest.testmod(qp, optionflags=doctest.NORMALIZE_WHITESPACE)
    assert result.attempted >= 20 and result.failed == 0
