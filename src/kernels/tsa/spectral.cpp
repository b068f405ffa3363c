/*
 * Estimates one-sided power spectra and summarises them. periodogram_fft and welch_psd each return
 * a Spectrum whose freqs hold k/len cycles per sample for bins 0 .. len/2, with power as the
 * parallel array. double_one_sided doubles the power of every bin that also stands for a mirrored
 * negative frequency. welch_psd falls back to the plain periodogram when no segment can be formed.
 * The summary functions read freqs and power as parallel arrays; spectral_peaks returns the same
 * type holding only peaks, and cumulate rewrites power in place as its normalised running sum.
 */
#include "kernels/tsa/spectral.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/fft.hpp"

namespace quarnel::tsa {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kTwoPi = 6.283185307179586;
// Series at least this long go through the FFT plan; shorter ones use the direct sum.
constexpr std::size_t kFftFrom = 64;

// Bins 1 .. h-1 carry the matching negative frequency too; bin h is the Nyquist bin (single)
// only for an even transform length.
void double_one_sided(std::vector<double>& p, std::size_t len) {
    // E.g. len = 8: h = 4, bins 1..3 doubled and Nyquist bin 4 kept; len = 7: h = 3, and bin 3 is
    // doubled too because it has a mirror partner.
    const std::size_t h = len / 2;
    for (std::size_t k = 1; k < h; ++k) p[k] *= 2.0;
    if (len % 2 == 1 && h >= 1) p[h] *= 2.0;
}

// Frequencies in cycles per sample, k/len, e.g. len = 8 gives 0, 0.125 .. 0.5.
std::vector<double> grid(std::size_t bins, std::size_t len) {
    std::vector<double> f(bins);
    const double d = static_cast<double>(len);
    for (std::size_t k = 0; k < bins; ++k) f[k] = static_cast<double>(k) / d;
    return f;
}

bool any_nan(const std::vector<double>& v) {
    for (double p : v)
        if (std::isnan(p)) return true;
    return false;
}

double total(const std::vector<double>& v) {
    double t = 0.0;
    for (double p : v) t += p;
    return t;
}

}  // namespace

Spectrum periodogram_fft(std::span<const double> x) {
    const std::size_t n = x.size();
    Spectrum s;
    if (n == 0) return s;
    const std::size_t h = n / 2, m = h + 1;
    s.power.resize(m);
    const double nd = static_cast<double>(n);
    const double nn = nd * nd;
    // Both branches give |X_k|^2 / n^2 for bins 0 .. n/2; only the cost of the transform differs.
    if (n >= kFftFrom) {
        fft::RealPlan plan(n);
        std::vector<fft::Complex> half(m);
        plan.forward(x, half);
        for (std::size_t k = 0; k < m; ++k) s.power[k] = (half[k].im * half[k].im + half[k].re * half[k].re) / nn;
    } else {
        // Direct DFT with angle -2*pi*k*t/n, quadratic in n.
        for (std::size_t k = 0; k < m; ++k) {
            const double g = static_cast<double>(k) * -kTwoPi;
            double re = 0.0, im = 0.0;
            for (std::size_t t = 0; t < n; ++t) {
                const double theta = (static_cast<double>(t) * g) / nd;
                re += std::cos(theta) * x[t];
                im += std::sin(theta) * x[t];
            }
            s.power[k] = (im * im + re * re) / (nd * nd);
        }
    }
    double_one_sided(s.power, n);
    s.freqs = grid(m, n);
    return s;
}

Spectrum welch_psd(std::span<const double> x, std::uint64_t nperseg, std::optional<std::uint64_t> noverlap) {
    const std::size_t n = x.size();
    // The default overlap is half a segment; a segment longer than the series, or an overlap
    // leaving no positive step, gives the plain periodogram instead.
    const std::uint64_t o = noverlap ? *noverlap : nperseg / 2;
    if (n < nperseg || o >= nperseg) return periodogram_fft(x);
    const std::size_t len = static_cast<std::size_t>(nperseg), step = len - static_cast<std::size_t>(o);
    // E.g. n = 100, len = 32, o = 16: step 16, (100 - 16) / 16 = 5 segments starting at 0, 16, 32,
    // 48, 64.
    const std::size_t segments = (n - static_cast<std::size_t>(o)) / step;
    const std::size_t h = len / 2, m = h + 1;
    const double nd = static_cast<double>(len);

    std::vector<double> w(len);
    double u = 0.0;
    for (std::size_t i = 0; i < len; ++i) {
        // Periodic Hann window; u, the sum of its squares, scales each segment's power.
        w[i] = (1.0 - std::cos(static_cast<double>(i) * kTwoPi / nd)) * 0.5;
        u += w[i] * w[i];
    }
    const double inv_u = 1.0 / u;

    // Two segments per complex transform: z = a + i b gives A_k = (Z_k + conj Z_{L-k}) / 2 and
    // B_k = (Z_k - conj Z_{L-k}) / 2i, each the transform of one real segment.
    fft::Plan plan(len);
    std::vector<fft::Complex> z(len);
    std::vector<double> psd(m, 0.0);
    // Each segment is demeaned, then windowed. The real call resets the whole of z, so it must
    // come before the imaginary call for the same transform.
    auto prepared = [&](std::size_t seg, bool imag) {
        const double* s = x.data() + seg * step;
        double sum = 0.0;
        for (std::size_t i = 0; i < len; ++i) sum += s[i];
        const double mu = sum / nd;
        if (imag)
            for (std::size_t i = 0; i < len; ++i) z[i].im = (s[i] - mu) * w[i];
        else
            for (std::size_t i = 0; i < len; ++i) z[i] = {(s[i] - mu) * w[i], 0.0};
    };
    std::size_t seg = 0;
    for (; seg + 1 < segments; seg += 2) {
        prepared(seg, false);
        prepared(seg + 1, true);
        plan.forward(z);
        for (std::size_t k = 0; k < m; ++k) {
            // Bin 0 is its own mirror, since index len would be out of range.
            const fft::Complex zk = z[k], zr = z[k == 0 ? 0 : len - k];
            // A = (zk + conj zr)/2, B = (zk - conj zr)/(2i)
            const double are = 0.5 * (zk.re + zr.re), aim = 0.5 * (zk.im - zr.im);
            const double bre = 0.5 * (zk.im + zr.im), bim = -0.5 * (zk.re - zr.re);
            psd[k] += (aim * aim + are * are) * inv_u;
            psd[k] += (bim * bim + bre * bre) * inv_u;
        }
    }
    // An odd segment count leaves one segment, transformed alone with a zero imaginary part.
    if (seg < segments) {
        prepared(seg, false);
        plan.forward(z);
        for (std::size_t k = 0; k < m; ++k) psd[k] += (z[k].im * z[k].im + z[k].re * z[k].re) * inv_u;
    }
    // Averages over segments before doubling, so the scaling matches a single windowed
    // periodogram.
    const double kd = static_cast<double>(segments);
    for (double& p : psd) p /= kd;
    double_one_sided(psd, len);
    return Spectrum{grid(m, len), std::move(psd)};
}

// Bounds are inclusive; an empty spectrum is NaN, while no bin in range gives 0.
double band_power(const Spectrum& s, double freq_low, double freq_high) {
    if (s.power.empty()) return kNaN;
    double t = 0.0;
    for (std::size_t k = 0; k < s.power.size(); ++k)
        if (freq_low <= s.freqs[k] && s.freqs[k] <= freq_high) t += s.power[k];
    return t;
}

// The search starts at bin 1 and so ignores the zero-frequency bin.
double dominant_frequency(const Spectrum& s) {
    const std::size_t m = s.power.size();
    if (m < 2 || any_nan(s.power)) return kNaN;
    std::size_t best = 1;
    // The negated comparison moves to a later bin on equal power, so ties go to the highest
    // frequency.
    for (std::size_t k = 2; k < m; ++k)
        if (!(s.power[best] > s.power[k])) best = k;
    return s.freqs[best];
}

// Power-weighted mean frequency; zero total power gives NaN.
double spectral_centroid(const Spectrum& s) {
    const double t = total(s.power);
    if (s.power.empty() || t <= 0.0) return kNaN;
    double c = 0.0;
    for (std::size_t k = 0; k < s.power.size(); ++k) c += s.freqs[k] * s.power[k];
    return c / t;
}

// Shannon entropy in natural log of the power normalised to sum to 1; zero bins add nothing.
double spectral_entropy(const Spectrum& s) {
    const double t = total(s.power);
    if (s.power.empty() || t <= 0.0 || any_nan(s.power)) return kNaN;
    double h = 0.0;
    for (double v : s.power)
        if (v > 0.0) {
            const double p = v / t;
            h -= std::log(p) * p;
        }
    return h;
}

// Geometric over arithmetic mean of the bins above 1e-10; smaller bins are left out of both means.
double spectral_flatness(const Spectrum& s) {
    double g = 0.0, a = 0.0;
    std::size_t kept = 0;
    for (double v : s.power)
        if (v > 1e-10) {
            g += std::log(v);
            ++kept;
        }
    if (kept == 0) return kNaN;
    for (double v : s.power)
        if (v > 1e-10) a += v;
    const double j = static_cast<double>(kept);
    a /= j;
    if (a <= 0.0) return kNaN;
    return std::exp(g / j) / a;
}

// E.g. power [1, 2, 3, 4] with percentile 0.5: target 5, running sums 1, 3, 6, so bin 2's
// frequency.
double spectral_rolloff(const Spectrum& s, double percentile) {
    const std::size_t m = s.power.size();
    if (m == 0) return kNaN;
    const double t = total(s.power);
    if (t <= 0.0 || any_nan(s.power)) return kNaN;
    const double target = percentile * t;
    double run = 0.0;
    for (std::size_t k = 0; k < m; ++k) {
        run += s.power[k];
        if (target <= run) return s.freqs[k];
    }
    // Reached when rounding or a percentile above 1 keeps the target out of reach.
    return s.freqs[m - 1];
}

Spectrum spectral_peaks(const Spectrum& s, std::uint64_t n_peaks, double min_height) {
    const std::size_t m = s.power.size();
    Spectrum out;
    if (m < 2) return out;
    const std::vector<double>& p = s.power;
    std::vector<std::size_t> bins;
    // Strict local maxima from bin 2 to the second-to-last bin; bins 0 and 1 and the last bin are
    // never peaks.
    for (std::size_t k = 2; k + 1 < m; ++k)
        if (p[k] > p[k - 1] && p[k] >= min_height && p[k] > p[k + 1]) bins.push_back(k);
    // Stable sort by descending power, so equal peaks stay in ascending frequency order.
    std::stable_sort(bins.begin(), bins.end(), [&](std::size_t a, std::size_t b) { return p[a] > p[b]; });
    const std::size_t keep = n_peaks < bins.size() ? static_cast<std::size_t>(n_peaks) : bins.size();
    out.freqs.resize(keep);
    out.power.resize(keep);
    for (std::size_t i = 0; i < keep; ++i) {
        out.freqs[i] = s.freqs[bins[i]];
        out.power[i] = p[bins[i]];
    }
    return out;
}

// Rewrites power as its running sum, scaled so the last entry is 1 when the total is positive.
void cumulate(Spectrum& s) {
    double run = 0.0;
    for (double& v : s.power) {
        run += v;
        v = run;
    }
    if (!s.power.empty() && s.power.back() > 0.0) {
        const double t = s.power.back();
        for (double& v : s.power) v /= t;
    }
}

}  // namespace quarnel::tsa
