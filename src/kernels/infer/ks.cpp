// One-sample Kolmogorov-Smirnov test and its exact finite-sample p-values.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "kernels/infer/alternative.hpp"
#include "kernels/infer/common.hpp"
#include "kernels/infer/gof.hpp"
#include "kernels/order/order.hpp"
#include "kernels/rolling/kahan_sum.hpp"
#include "platform/math_functions.hpp"

namespace quarnel::infer {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A NaN p comes out as 0, since std::max(0.0, NaN) returns 0.0.
double clamp_unit(double p) { return std::min(1.0, std::max(0.0, p)); }

using rolling::kahan_add;
using Kahan = rolling::KahanSum;

// Square-and-multiply from the lowest exponent bit.
double pow_binary(double base, std::size_t e) {
    double r = 1.0;
    while (e != 0) {
        if (e & 1) r *= base;
        e >>= 1;
        // The last squaring is skipped, so base is never squared past the highest bit: e = 5
        // multiplies base by base^4 to give base^5, and e = 0 returns 1.
        if (e != 0) base *= base;
    }
    return r;
}

enum class Law { Normal, Uniform, Exponential };

std::optional<Law> match_law(std::string_view s) {
    if (s == "norm" || s == "normal") return Law::Normal;
    if (s == "uniform") return Law::Uniform;
    if (s == "expon" || s == "exponential") return Law::Exponential;
    return std::nullopt;
}

const char* count_message(Law law) {
    switch (law) {
        case Law::Normal: return "cdf='norm' expects params=[loc, scale]";
        case Law::Uniform: return "cdf='uniform' expects params=[loc, scale]";
        case Law::Exponential: return "cdf='expon' expects params=[loc, scale]";
    }
    return "";
}

// D+ and D- of sorted values against a law; F is evaluated once per value.
template <class Cdf>
std::pair<double, double> ks_deviations(std::span<const double> sorted, Cdf cdf) {
    const double n = static_cast<double>(sorted.size());
    double d_plus = 0.0, d_minus = 0.0;
    for (std::size_t i = 1; i <= sorted.size(); ++i) {
        const double f = cdf(sorted[i - 1]);
        const double fi = static_cast<double>(i);
        // Both maxima start at 0, so D+ and D- are never negative; F values 0.3 and 0.9 with n = 2
        // give D+ = max(0.2, 0.1) = 0.2 and D- = max(0.3, 0.4) = 0.4.
        d_plus = std::max(d_plus, fi / n - f);
        d_minus = std::max(d_minus, f - (fi - 1.0) / n);
    }
    return {d_plus, d_minus};
}

// Kolmogorov's limiting series with Stephens' finite-n scaling of the statistic.
double ks_two_sided_asymptotic(std::size_t n, double d) {
    const double rn = std::sqrt(static_cast<double>(n));
    // lambda = d * (sqrt n + 0.12 + 0.11 / sqrt n); the series 2 * sum of (-1)^(g-1) exp(-2 g^2
    // lambda^2) stops once a term drops below 1e-20, or after 100000 terms.
    const double lambda = d * ((0.12 + rn) + 0.11 / rn);
    const double l2 = lambda * lambda;
    Kahan s;
    for (std::uint32_t g = 1; g <= 100000; ++g) {
        const double gd = static_cast<double>(g);
        const double u = std::exp(((gd * gd) * -2.0) * l2);
        s.add(g % 2 == 1 ? u : -u);
        if (u < 1e-20) break;
    }
    return clamp_unit(2.0 * s.s);
}

// Beyond this n * d^2 the two-sided tail is below 2 exp(-2 n d^2) < 2^-60 (Massart's bound
// on D_n), so 1 - F rounds to 0; the matrix power there would need up to m = 2 * 10000 + 1.
constexpr double kTwoSidedZeroBeyond = 21.2;

// The Kahan product works on matrices whose rows are padded with zero columns to a
// multiple of the vector width; a zero column of B stays zero in C, and a zero entry
// of A is skipped, so the padding changes no value.
constexpr std::size_t kLanes = 8;
using Lanes = double __attribute__((vector_size(kLanes * sizeof(double))));

// Rounds m up to a multiple of 8: m = 11 gives a row stride of 16.
std::size_t padded_width(std::size_t m) { return (m + kLanes - 1) / kLanes * kLanes; }

// R rows by V vectors of C, summed over every k in order with their compensations held in
// registers; each lane is its own element, so the order of one element's terms is the
// plain k order whatever the tile shape or the vector width of the target.
template <std::size_t R, std::size_t V>
[[gnu::always_inline]] inline void kahan_tile(const double* a, const double* b, double* c, std::size_t w,
                                              std::size_t m, std::size_t i0, std::size_t j0) {
    Lanes sum[R][V], comp[R][V];
    for (std::size_t r = 0; r < R; ++r)
        for (std::size_t v = 0; v < V; ++v) sum[r][v] = comp[r][v] = Lanes{};
    for (std::size_t kk = 0; kk < m; ++kk) {
        Lanes bv[V];
        // One row of B at this k is loaded as V unaligned 8-wide vectors and reused for all R rows
        // of A.
        for (std::size_t v = 0; v < V; ++v) __builtin_memcpy(&bv[v], b + kk * w + j0 + v * kLanes, sizeof(Lanes));
        for (std::size_t r = 0; r < R; ++r) {
            const double ar = a[(i0 + r) * w + kk];
            if (ar == 0.0) continue;
            for (std::size_t v = 0; v < V; ++v) kahan_add(sum[r][v], comp[r][v], bv[v] * ar);
        }
    }
    for (std::size_t r = 0; r < R; ++r)
        for (std::size_t v = 0; v < V; ++v)
            __builtin_memcpy(c + (i0 + r) * w + j0 + v * kLanes, &sum[r][v], sizeof(Lanes));
}

template <std::size_t R>
[[gnu::always_inline]] inline void kahan_rows(const double* a, const double* b, double* c, std::size_t w,
                                              std::size_t m, std::size_t i0) {
    std::size_t j0 = 0;
    // Whole tiles of 32 columns first, then one tile of 1 to 3 vectors; w is a multiple of 8, so
    // nothing is left over, and w = 48 runs one 4-vector tile and one 2-vector tile.
    for (; j0 + 4 * kLanes <= w; j0 += 4 * kLanes) kahan_tile<R, 4>(a, b, c, w, m, i0, j0);
    switch ((w - j0) / kLanes) {
        case 3: kahan_tile<R, 3>(a, b, c, w, m, i0, j0); break;
        case 2: kahan_tile<R, 2>(a, b, c, w, m, i0, j0); break;
        case 1: kahan_tile<R, 1>(a, b, c, w, m, i0, j0); break;
        default: break;
    }
}

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
// With GCC on x86-64 the function is built for each listed target and the version for the running
// CPU is chosen at load time.
__attribute__((target_clones("avx512f", "avx2", "default")))
#endif
void kahan_product(const double* a, const double* b, double* c, std::size_t w, std::size_t m) {
    std::size_t i0 = 0;
    // Rows go two at a time so each loaded B vector feeds two rows of sums; an odd m leaves one
    // row for the single-row kernel.
    for (; i0 + 2 <= m; i0 += 2) kahan_rows<2>(a, b, c, w, m, i0);
    if (i0 < m) kahan_rows<1>(a, b, c, w, m, i0);
}

}  // namespace

double mat_mul_scaled(std::span<const double> a, std::span<const double> b, std::span<double> c, std::size_t m) {
    const std::size_t w = padded_width(m);
    kahan_product(a.data(), b.data(), c.data(), w, m);
    double t = 0.0;
    for (std::size_t i = 0; i < m; ++i)
        for (std::size_t j = 0; j < m; ++j) t = std::max(t, std::abs(c[i * w + j]));
    double s = 0.0;
    // An out-of-range product is divided so its largest magnitude becomes 1e100 or 1e-100: t =
    // 1e120 gives s = 1e20 and returns log s ≈ 46.05; a zero or in-range t leaves c untouched and
    // returns 0.
    if (t > 1e100) s = t / 1e100;
    else if (t > 0.0 && t < 1e-100) s = t / 1e-100;
    else return 0.0;
    for (std::size_t i = 0; i < m * w; ++i) c[i] /= s;
    return std::log(s);
}

double ks_pvalue_one_sided_exact(std::size_t n, double d) {
    if (!std::isfinite(d)) return kNaN;
    if (d <= 0.0) return 1.0;
    if (d >= 1.0) return 0.0;
    const double nd = static_cast<double>(n);
    // P = d * sum over j = 0 .. floor(n (1 - d)) of C(n, j) (d + j/n)^(j-1) (1 - d - j/n)^(n-j),
    // each term formed in logs, with lgamma giving the binomial coefficient, so large n does not
    // overflow.
    const double lg_n = special::lgamma(nd + 1.0);
    const double span_j = std::floor((1.0 - d) * nd);
    const std::size_t jmax = span_j > 0.0 ? static_cast<std::size_t>(span_j) : 0;
    const double one_minus_d = 1.0 - d;
    Kahan s;
    for (std::size_t j = 0; j <= jmax; ++j) {
        const double jd = static_cast<double>(j);
        const double u = jd / nd;
        const double rest = one_minus_d - u;
        double term = 0.0;
        // When rest is 0 and j < n the term stays 0.0; when n - j is 0 that factor would be 1 and
        // is left out of the log sum.
        if (rest > 0.0) {
            term = std::exp(lg_n - special::lgamma(jd + 1.0) - special::lgamma(static_cast<double>(n - j) + 1.0) +
                            std::log(d + u) * (jd - 1.0) + std::log(rest) * static_cast<double>(n - j));
        } else if (rest == 0.0 && j == n) {
            term = std::exp(lg_n - special::lgamma(jd + 1.0) - special::lgamma(static_cast<double>(n - j) + 1.0) +
                            std::log(d + u) * (jd - 1.0));
        }
        s.add(term);
    }
    // n = 1, d = 0.5: jmax = 0 and the j = 0 term is (1 / 0.5) * 0.5 = 1, giving 0.5.
    return clamp_unit(d * s.s);
}

double ks_pvalue_two_sided_finite(std::size_t n, double d) {
    if (!std::isfinite(d)) return kNaN;
    if (d <= 0.0) return 1.0;
    if (d >= 1.0) return 0.0;
    if (n > 10000) return ks_two_sided_asymptotic(n, d);

    const double nd = d * static_cast<double>(n);
    if (nd * d > kTwoSidedZeroBeyond) return 0.0;
    // k = floor(n d), order m = 2k + 1 and h = k + 1 - n d in (0, 1]: n = 10, d = 0.25 gives k =
    // 2, m = 5, h = 0.5.
    const std::size_t k = static_cast<std::size_t>(std::floor(nd));
    const std::size_t m = 2 * k + 1;
    const double h = static_cast<double>(k + 1) - nd;

    std::vector<double> f(m + 1);
    f[0] = 1.0;
    for (std::size_t i = 1; i <= m; ++i) f[i] = f[i - 1] / static_cast<double>(i);

    const std::size_t w = padded_width(m);
    const std::size_t cells = m * w;
    std::vector<double> q(cells, 0.0);
    for (std::size_t i = 0; i < m; ++i)
        for (std::size_t j = 0; j <= std::min(i + 1, m - 1); ++j) q[i * w + j] = f[i - j + 1];
    double v = h;
    for (std::size_t i = 0; i < m; ++i) {
        // The first column loses h^(i+1) / (i+1)!, with v stepping through h, h^2, and so on; the
        // last row loses h^(m-j) / (m-j)! below, so the corner (m-1, 0) is reduced twice.
        q[i * w] -= v * f[i + 1];
        v = h * v;
    }
    for (std::size_t j = 0; j < m; ++j) q[(m - 1) * w + j] -= pow_binary(h, m - j) * f[m - j];
    // The corner gets (2h - 1)^m / m! back only when h > 0.5.
    if (2.0 * h - 1.0 > 0.0) q[(m - 1) * w] += pow_binary(2.0 * h - 1.0, m) * f[m];

    std::vector<double> p(cells, 0.0), out(cells);
    // P starts as the identity and gathers Q^n over the bits of n; sp and sq are the logs of the
    // scale factors taken out of P and Q, so the true P is p * exp(sp).
    for (std::size_t i = 0; i < m; ++i) p[i * w + i] = 1.0;
    double sp = 0.0, sq = 0.0;
    for (std::size_t b = n;;) {
        if (b & 1) {
            sp = sp + sq + mat_mul_scaled(p, q, out, m);
            std::swap(p, out);
        }
        b >>= 1;
        if (b == 0) break;
        const double e = mat_mul_scaled(q, q, out, m);
        sq = 2.0 * sq + e;
        std::swap(q, out);
    }
    // The middle diagonal entry of Q^n; a non-positive value maps to a p-value of 1.
    const double e_kk = p[k * w + k];
    if (e_kk <= 0.0) return 1.0;
    // CDF = n! / n^n * (Q^n)_kk, assembled in logs as log n! + log e_kk + sp - n log n.
    const double cdf = std::exp(special::lgamma(static_cast<double>(n) + 1.0) + (std::log(e_kk) + sp) -
                                std::log(static_cast<double>(n)) * static_cast<double>(n));
    return clamp_unit(1.0 - std::min(cdf, 1.0));
}

Expected<KsResult> ks_1samp(std::span<const double> x, std::string_view cdf, std::span<const double> params,
                            std::string_view alternative) {
    if (x.empty()) return kernel_error("x must have at least 1 element");
    if (auto r = reject_nonfinite(x, "x"); !r.ok()) return kernel_error(r.error());
    const auto alt = parse_alternative(alternative);
    if (!alt.ok()) return kernel_error(alt.error());
    const auto law = match_law(cdf);
    if (!law) return kernel_error("cdf must be one of: 'norm', 'uniform', 'expon'");
    if (params.size() != 2) return kernel_error(count_message(*law));
    const double loc = params[0], scale = params[1];
    if (!std::isfinite(loc) || !std::isfinite(scale)) return kernel_error("params must be finite");
    if (!(scale > 0.0)) return kernel_error("scale must be > 0");

    // ks_deviations reads this copy as ascending order statistics.
    const std::vector<double> sorted = sorted_copy(x);
    std::pair<double, double> dev;
    switch (*law) {
        case Law::Normal:
            dev = ks_deviations(sorted, [loc, scale](double v) {
                // 0.5 * erfc(-z / sqrt 2) is the standard normal CDF at z = (v - loc) / scale.
                return 0.5 * special::erfc(((v - loc) / scale) * -0.7071067811865476);
            });
            break;
        case Law::Uniform: {
            const double up = loc + scale;
            if (loc > up) return kernel_error("invalid parameters for uniform");
            dev = ks_deviations(sorted, [loc, up](double v) {
                if (v <= loc) return 0.0;
                if (v >= up) return 1.0;
                return (v - loc) / (up - loc);
            });
            break;
        }
        case Law::Exponential: {
            const double rate = 1.0 / scale;
            if (!(rate > 0.0)) return kernel_error("invalid parameters for exponential");
            dev = ks_deviations(sorted, [loc, rate](double v) {
                // Values at or below loc have CDF 0; above it, 1 - exp(-(v - loc) / scale).
                const double t = v - loc;
                return t <= 0.0 ? 0.0 : 1.0 - std::exp(t * -rate);
            });
            break;
        }
    }
    const auto [d_plus, d_minus] = dev;
    const std::size_t n = x.size();
    switch (alt.value()) {
        // greater is scored by D+ and less by D-, both under the same one-sided exact law.
        case Alternative::Greater: return KsResult{d_plus, ks_pvalue_one_sided_exact(n, d_plus)};
        case Alternative::Less: return KsResult{d_minus, ks_pvalue_one_sided_exact(n, d_minus)};
        case Alternative::TwoSided: break;
    }
    const double d = std::max(d_plus, d_minus);
    return KsResult{d, ks_pvalue_two_sided_finite(n, d)};
}

}  // namespace quarnel::infer
