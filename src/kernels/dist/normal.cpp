// Normal law. The survival side evaluates erfc at the positive argument, never 1 - cdf, so
// the upper tail keeps its relative precision until erfc itself underflows.
#include <cmath>
#include <limits>

#include "kernels/common/simd.hpp"
#include "kernels/dist/distributions.hpp"
#include "platform/math_functions.hpp"

namespace quarnel::dist {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kInvSqrt2 = 0.7071067811865476;
constexpr double kSqrt2Pi = 2.5066282746310002;
constexpr double kLogSqrt2Pi = 0.9189385332046727;
constexpr double kSqrt2 = 1.4142135623730951;

// 0.5 * erfc(z * scale) with z = (x - mu) / sigma; scale -1/sqrt(2) gives the cdf, +1/sqrt(2)
// the survival function.
inline double half_erfc(double x, double mu, double sigma, double scale) {
    return 0.5 * special::erfc_libm(((x - mu) / sigma) * scale);
}

}  // namespace

Expected<Normal> normal_law(double mu, double sigma) {
    if (sigma <= 0.0) return kernel_error("sigma must be positive");
    return Normal{mu, sigma};
}

QUARNEL_VECTOR_CLONES
Expected<Ok> check_probabilities(In q) {
    const double* __restrict p = q.data();
    bool bad = false;
    for (std::size_t i = 0; i < q.size(); ++i) bad |= (p[i] < 0.0) | (p[i] > 1.0);  // NaN passes
    if (bad) return kernel_error("q values must be in [0, 1]");
    return Ok{};
}

QUARNEL_VECTOR_CLONES
void norm_pdf(const Normal& law, In x, Out out) {
    const double mu = law.mu, inv = 1.0 / law.sigma, peak = inv / kSqrt2Pi;
    const double* __restrict in = x.data();
    double* __restrict o = out.data();
    for (std::size_t i = 0; i < x.size(); ++i) {
        const double z = (in[i] - mu) * inv;
        o[i] = std::exp((z * -0.5) * z) * peak;
    }
}

QUARNEL_VECTOR_CLONES
void norm_logpdf(const Normal& law, In x, Out out) {
    const double mu = law.mu, inv = 1.0 / law.sigma, base = -kLogSqrt2Pi - std::log(law.sigma);
    const double* __restrict in = x.data();
    double* __restrict o = out.data();
    for (std::size_t i = 0; i < x.size(); ++i) {
        const double z = (in[i] - mu) * inv;
        o[i] = base + (z * -0.5) * z;
    }
}

void norm_cdf(const Normal& law, In x, Out out) {
    for (std::size_t i = 0; i < x.size(); ++i) out[i] = half_erfc(x[i], law.mu, law.sigma, -kInvSqrt2);
}

void norm_sf(const Normal& law, In x, Out out) {
    for (std::size_t i = 0; i < x.size(); ++i) out[i] = half_erfc(x[i], law.mu, law.sigma, kInvSqrt2);
}

void norm_logsf(const Normal& law, In x, Out out) {
    for (std::size_t i = 0; i < x.size(); ++i) {
        const double s = half_erfc(x[i], law.mu, law.sigma, kInvSqrt2);
        out[i] = s <= 0.0 ? -kInf : std::log(s);
    }
}

void norm_cumhazard(const Normal& law, In x, Out out) {
    for (std::size_t i = 0; i < x.size(); ++i) {
        const double s = half_erfc(x[i], law.mu, law.sigma, kInvSqrt2);
        out[i] = s <= 0.0 ? kInf : -std::log(s);
    }
}

Expected<Ok> norm_ppf_check(const Normal& law) {
    if (std::isnan(law.mu) || std::isnan(law.sigma)) return kernel_error("Invalid normal params: Bad distribution parameters");
    return Ok{};
}

// Two passes with one result: the central piece of erfc^-1 (most probabilities) runs as a
// vector loop over every element, then the tails, the ends and NaN are redone one by one.
QUARNEL_VECTOR_CLONES
void norm_ppf(const Normal& law, In q, Out out) {
    const double mu = law.mu, scale = law.sigma * kSqrt2;
    const double* __restrict in = q.data();
    double* __restrict o = out.data();
    const std::size_t n = q.size();
    for (std::size_t i = 0; i < n; ++i) o[i] = mu - special::erfc_inv_central(2.0 * in[i]) * scale;
    for (std::size_t i = 0; i < n; ++i) {
        const double p = in[i];
        if (special::erfc_inv_is_central(2.0 * p)) continue;
        if (p == 0.0) o[i] = -kInf;
        else if (p == 1.0) o[i] = kInf;
        else o[i] = mu - special::erfc_inv_rational(2.0 * p) * scale;
    }
}

}  // namespace quarnel::dist
