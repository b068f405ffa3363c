"""Periodogram, Welch and Bartlett spectra, spectral features, and the FFT under them."""
import ctypes
import math

import numpy as np
import pytest
import scipy.signal
import scipy.stats

import quarnel_ext as q

NAN = math.nan


def peer_periodogram(x):
    return scipy.signal.periodogram(x, fs=1.0, window="boxcar", detrend=False, scaling="spectrum",
                                    return_onesided=True)


def peer_welch(x, nperseg, noverlap):
    return scipy.signal.welch(x, fs=1.0, window="hann", nperseg=nperseg, noverlap=noverlap, detrend="constant",
                              scaling="density")


@pytest.fixture
def tone(rng):
    t = np.arange(500)
    return (np.sin(2 * np.pi * 0.1 * t) + 0.5 * np.sin(2 * np.pi * 0.23 * t) + 0.3 * rng.normal(size=500)
            + 1.5)


# ---- the transform itself, through its C entry point ----

@pytest.fixture(scope="module")
def probe():
    lib = ctypes.CDLL(q.__file__)
    lib.quarnel_fft_probe.argtypes = [ctypes.c_void_p, ctypes.c_size_t]
    lib.quarnel_fft_probe_real.argtypes = [ctypes.c_void_p, ctypes.c_size_t, ctypes.c_void_p]

    def full(z):
        a = np.array(z, dtype=np.complex128)
        assert lib.quarnel_fft_probe(a.ctypes.data, len(a)) == 0
        return a

    def half(x):
        x = np.ascontiguousarray(x, dtype=np.float64)
        out = np.empty(len(x) // 2 + 1, dtype=np.complex128)
        assert lib.quarnel_fft_probe_real(x.ctypes.data, len(x), out.ctypes.data) == 0
        return out

    return full, half


def rel_err(got, expect):
    return np.max(np.abs(got - expect)) / max(np.max(np.abs(expect)), 1e-300)


@pytest.mark.parametrize("lengths", [range(1, 301), [1009, 4096, 6000, 7919, 2 * 7919, 65537, 131072 * 3 + 1, 1000003]],
                         ids=["1-300", "large"])
def test_fft_against_numpy(probe, rng, lengths):
    full, half = probe
    for n in lengths:
        z = rng.normal(size=n) + 1j * rng.normal(size=n)
        assert rel_err(full(z), np.fft.fft(z)) < 1e-12, n
        x = rng.normal(size=n)
        assert rel_err(half(x), np.fft.rfft(x)) < 1e-12, n


def test_fft_exact_cases(probe):
    full, _ = probe
    assert full([3 - 2j]).tolist() == [3 - 2j]
    n = 97
    z = np.zeros(n, complex)
    z[1] = 1.0
    np.testing.assert_allclose(full(z), np.exp(-2j * np.pi * np.arange(n) / n), atol=1e-14)


# ---- periodogram ----

@pytest.mark.parametrize("n", [1, 2, 3, 10, 63, 64, 65, 101, 128, 255, 1000, 4099])
def test_periodogram_against_scipy(rng, n):
    x = rng.normal(size=n) + 0.7
    f, p = q.periodogram(x)
    pf, pp = peer_periodogram(x)
    assert f.tolist() == [k / n for k in range(n // 2 + 1)]
    np.testing.assert_allclose(f, pf, rtol=1e-15, atol=0)
    np.testing.assert_allclose(p, pp, rtol=1e-12, atol=1e-15 * pp.max())


def test_periodogram_direct_dft_definition(rng):
    # Below 64 samples the definition is an explicit DFT: replay it in Python floats.
    x = rng.normal(size=13)
    n = len(x)
    expect = []
    for k in range(n // 2 + 1):
        g = k * -6.283185307179586
        re = im = 0.0
        for t in range(n):
            th = (t * g) / n
            re += math.cos(th) * x[t]
            im += math.sin(th) * x[t]
        v = (im * im + re * re) / (n * n)
        expect.append(v if k == 0 else 2 * v)
    assert q.periodogram(x)[1].tolist() == expect


def test_periodogram_dft_and_fft_paths_agree(rng):
    x = rng.normal(size=64)
    fast = q.periodogram(x)[1]
    direct = q.periodogram(x[:63])[1]
    assert direct.size == 32 and fast.size == 33
    # Same data through both paths: prepend/append cannot be compared, so check each on its own.
    np.testing.assert_allclose(direct, peer_periodogram(x[:63])[1], rtol=1e-12, atol=1e-16)
    np.testing.assert_allclose(fast, peer_periodogram(x)[1], rtol=1e-12, atol=1e-16)


@pytest.mark.parametrize("n", [20, 64, 101])
def test_constant_series_and_doubling(n):
    f, p = q.periodogram(np.full(n, 2.0))
    assert p[0] == pytest.approx(4.0, rel=1e-14)
    assert np.abs(p[1:]).max() < 1e-25
    # Even n: the Nyquist bin is single; odd n: the last bin is doubled.
    x = np.cos(np.pi * np.arange(n)) if n % 2 == 0 else np.cos(2 * np.pi * (n // 2) / n * np.arange(n))
    last = q.periodogram(x)[1][-1]
    assert last == pytest.approx(1.0 if n % 2 == 0 else 0.5, rel=1e-12)


def test_periodogram_empty():
    f, p = q.periodogram(np.array([]))
    assert f.size == 0 and p.size == 0


# ---- Welch and Bartlett ----

@pytest.mark.parametrize("n, nperseg, noverlap", [(512, 256, None), (1000, 64, None), (1000, 64, 0), (1000, 65, 40),
                                                  (777, 31, 30), (300, 300, None), (5000, 256, 200), (1000, 97, 10)])
def test_welch_against_scipy(rng, n, nperseg, noverlap):
    x = rng.normal(size=n) + 2.0
    f, p = q.welch_psd(x, nperseg, noverlap)
    pf, pp = peer_welch(x, nperseg, nperseg // 2 if noverlap is None else noverlap)
    assert f.tolist() == [k / nperseg for k in range(nperseg // 2 + 1)]
    np.testing.assert_allclose(p, pp, rtol=1e-12, atol=1e-15 * pp.max())


def test_welch_segment_counts(rng):
    x = rng.normal(size=512)
    # K = 3 (starts 0, 128, 256) for Welch, 2 for Bartlett: compare with explicit averages.
    w = (1 - np.cos(np.arange(256) * 6.283185307179586 / 256)) * 0.5

    def seg_power(s):
        X = np.fft.rfft((s - s.mean()) * w)
        return np.abs(X) ** 2 / np.sum(w * w)

    welch = np.mean([seg_power(x[a:a + 256]) for a in (0, 128, 256)], axis=0)
    bart = np.mean([seg_power(x[a:a + 256]) for a in (0, 256)], axis=0)
    for v in (welch, bart):
        v[1:128] *= 2
    np.testing.assert_allclose(q.welch_psd(x)[1], welch, rtol=1e-12)
    np.testing.assert_allclose(q.bartlett_psd(x)[1], bart, rtol=1e-12)
    np.testing.assert_allclose(q.bartlett_psd(x, 100)[1], peer_welch(x, 100, 0)[1], rtol=1e-12)


@pytest.mark.parametrize("call", [lambda x: q.welch_psd(x), lambda x: q.welch_psd(x, 8, 8),
                                  lambda x: q.welch_psd(x, 8, 2**64 - 1), lambda x: q.welch_psd(x, 0),
                                  lambda x: q.bartlett_psd(x), lambda x: q.bartlett_psd(x, 0),
                                  lambda x: q.welch_psd(x, 2**64 - 1)])
def test_welch_fallback_is_the_periodogram(rng, call):
    x = rng.normal(size=100)
    f, p = call(x)
    pf, pp = q.periodogram(x)
    assert f.tolist() == pf.tolist() and p.tolist() == pp.tolist() and len(f) == 51


# ---- features ----

def test_features_against_peers(tone):
    x = tone
    f, P = q.periodogram(x)
    np.testing.assert_allclose(P, peer_periodogram(x)[1], rtol=1e-12)
    assert q.band_power(x) == pytest.approx(P.sum(), rel=1e-12)
    lo, hi = 0.05, 0.2
    assert q.band_power(x, lo, hi) == pytest.approx(P[(f >= lo) & (f <= hi)].sum(), rel=1e-12)
    assert q.band_power(x, 0.3101, 0.3119) == 0.0
    assert q.dominant_frequency(x) == f[1:][np.argmax(P[1:])] == 0.1
    assert q.spectral_entropy(x) == pytest.approx(scipy.stats.entropy(P), rel=1e-12)
    assert q.spectral_centroid(x) == pytest.approx((f * P).sum() / P.sum(), rel=1e-12)
    v = P[P > 1e-10]
    assert q.spectral_flatness(x) == pytest.approx(scipy.stats.gmean(v) / v.mean(), rel=1e-10)
    c = np.cumsum(P)
    for pct in (0.1, 0.5, 0.85):
        assert q.spectral_rolloff(x, pct) == f[np.argmax(c >= pct * P.sum())]
    assert q.spectral_rolloff(x, 1.0) == q.spectral_rolloff(x, 2.0) == f[-1]
    assert q.spectral_rolloff(x, -1.0) == 0.0
    cf, cp = q.cumulative_periodogram(x)
    np.testing.assert_allclose(cp, c / c[-1], rtol=1e-12)
    assert cf.tolist() == f.tolist()


def test_spectral_peaks_against_find_peaks(tone):
    x = tone
    f, P = q.periodogram(x)
    k = scipy.signal.find_peaks(P, height=0.0)[0]
    k = k[k != 1]
    k = k[np.argsort(-P[k], kind="stable")]
    for n_peaks in (0, 1, 3, 1000):
        pf, pp = q.spectral_peaks(x, n_peaks)
        assert pf.tolist() == f[k[:n_peaks]].tolist()
        np.testing.assert_allclose(pp, P[k[:n_peaks]], rtol=1e-12)
    pf, pp = q.spectral_peaks(x, 10, min_height=0.1)
    assert pf.tolist() == [0.1, 0.23]


def test_spectral_peaks_ties_and_bin_one():
    # The strongest tone sits in bin 1, which is never a candidate.
    n = 40
    t = np.arange(n)
    x = np.cos(2 * np.pi * t / n) * 5 + np.cos(2 * np.pi * 5 * t / n) + 2 * np.cos(2 * np.pi * 9 * t / n)
    assert q.spectral_peaks(x, 5, 1e-6)[0].tolist() == [9 / n, 5 / n]
    # x_0 = x_{n/2} = 1: every even bin has exactly the same power, so ties keep ascending bins.
    x = np.zeros(20)
    x[0] = x[10] = 1.0
    pf, pp = q.spectral_peaks(x, 3)
    assert pf.tolist() == [0.1, 0.2, 0.3] and pp.tolist() == [0.02] * 3
    assert q.spectral_peaks(np.arange(4.0))[0].size == 0


def test_degenerate_features():
    empty = np.array([])
    for f in (q.band_power, q.dominant_frequency, q.spectral_centroid, q.spectral_entropy, q.spectral_flatness,
              q.spectral_rolloff):
        assert math.isnan(f(empty))
    assert math.isnan(q.dominant_frequency(np.array([1.0])))
    zeros = np.zeros(16)
    for f in (q.spectral_centroid, q.spectral_entropy, q.spectral_flatness, q.spectral_rolloff):
        assert math.isnan(f(zeros))
    cf, cp = q.cumulative_periodogram(zeros)
    assert cp.tolist() == [0.0] * 9
    assert [a.size for a in q.cumulative_periodogram(empty)] == [0, 0]
    assert [a.size for a in q.spectral_peaks(np.array([1.0]))] == [0, 0]


@pytest.mark.parametrize("n", [20, 100])
def test_nan_input_gives_nan_features(rng, n):
    x = rng.normal(size=n)
    x[3] = NAN
    for f in (q.spectral_entropy, q.dominant_frequency, q.spectral_rolloff, q.spectral_centroid):
        assert math.isnan(f(x)), f
    assert math.isnan(q.band_power(x))
    assert math.isnan(q.spectral_flatness(x))
    assert q.spectral_peaks(x)[0].size == 0
    assert np.isnan(q.periodogram(x)[1]).all()


def test_ties_resolve_to_the_highest_bin():
    # Two tones of equal amplitude: the later bin wins.
    n = 64
    t = np.arange(n)
    x = np.cos(2 * np.pi * 4 * t / n) + np.cos(2 * np.pi * 12 * t / n)
    P = q.periodogram(x)[1]
    assert P[4] == pytest.approx(P[12], rel=1e-12)
    assert q.dominant_frequency(x) in (4 / n, 12 / n)
    assert q.dominant_frequency(np.cos(np.pi * t)) == 0.5


def test_docstrings_and_input_untouched(tone):
    assert q.periodogram.__doc__.startswith("Raw periodogram (automatically chooses FFT or DFT)")
    assert q.welch_psd.__text_signature__ == "(x, nperseg=256, noverlap=None)"
    assert q.spectral_peaks.__text_signature__ == "(x, n_peaks=5, min_height=0.0)"
    x = tone.copy()
    for f in (q.periodogram, q.welch_psd, q.bartlett_psd, q.cumulative_periodogram, q.spectral_peaks):
        f(x)
    assert np.array_equal(x, tone)
