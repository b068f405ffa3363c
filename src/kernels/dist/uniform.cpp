// Continuous uniform law on the closed interval [a, b]. Per-call constants (1 / (b - a),
// log(b - a)) are formed once; the branches below are selects the compiler vectorises.
#include <cmath>
#include <limits>

#include "kernels/common/simd.hpp"
#include "kernels/dist/distributions.hpp"

namespace quarnel::dist {
namespace {
// Returned by logpdf outside [a, b], by logsf at and past b, and by cumhazard from b on.
constexpr double kInf = std::numeric_limits<double>::infinity();
// pdf and logpdf test v != v first because every comparison with NaN is false, so a NaN element
// would otherwise fall through to the in-support value.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
}  // namespace

Expected<Uniform> uniform_law(double a, double b) {
    if (b <= a) return kernel_error("b must be greater than a");
    return Uniform{a, b};
}

// Finiteness is tested before order, so a = 1, b = inf reports the finiteness message, not the
// ordering one.
Expected<Uniform> uniform_law_finite(double a, double b) {
    if (!std::isfinite(a) || !std::isfinite(b)) return kernel_error("a and b must be finite");
    if (b - a <= 0.0) return kernel_error("b must be greater than a");
    return Uniform{a, b};
}

Expected<Uniform> uniform_law_hazard(double a, double b) {
    // NaN fails both isfinite and a < b, so every rejected pair, a NaN one included, gets this
    // single message.
    if (!(std::isfinite(a) && std::isfinite(b) && a < b))
        return kernel_error("Uniform parameters require finite a,b with b > a");
    return Uniform{a, b};
}

QUARNEL_VECTOR_CLONES
void unif_pdf(const Uniform& law, In x, Out out) {
    const double a = law.a, b = law.b, density = 1.0 / (b - a);
    const double* __restrict in = x.data();
    double* __restrict o = out.data();
    for (std::size_t i = 0; i < x.size(); ++i) {
        const double v = in[i];
        // Both ends belong to the support: with a = 2, b = 6 the values 2 and 6 each get density 1
        // / 4 = 0.25, and 6.5 gets 0.
        o[i] = v != v ? kNaN : (v < a || v > b) ? 0.0 : density;
    }
}

QUARNEL_VECTOR_CLONES
void unif_logpdf(const Uniform& law, In x, Out out) {
    const double a = law.a, b = law.b, log_density = -std::log(b - a);
    const double* __restrict in = x.data();
    double* __restrict o = out.data();
    for (std::size_t i = 0; i < x.size(); ++i) {
        const double v = in[i];
        o[i] = v != v ? kNaN : (v < a || v > b) ? -kInf : log_density;
    }
}

QUARNEL_VECTOR_CLONES
void unif_cdf(const Uniform& law, In x, Out out) {
    const double a = law.a, b = law.b, inv = 1.0 / (b - a);
    const double* __restrict in = x.data();
    double* __restrict o = out.data();
    for (std::size_t i = 0; i < x.size(); ++i) {
        const double v = in[i];
        // NaN fails both tests and carries through inv * (v - a) to NaN; with a = 2, b = 6, v = 3
        // gives 0.25 * 1 = 0.25.
        o[i] = v <= a ? 0.0 : v >= b ? 1.0 : inv * (v - a);
    }
}

QUARNEL_VECTOR_CLONES
void unif_sf(const Uniform& law, In x, Out out) {
    const double a = law.a, b = law.b, inv = 1.0 / (b - a);
    const double* __restrict in = x.data();
    double* __restrict o = out.data();
    for (std::size_t i = 0; i < x.size(); ++i) {
        const double v = in[i];
        // Formed from b - v rather than 1 - cdf, so values near b keep their relative precision; v
        // = 5 on [2, 6] gives 0.25.
        o[i] = v <= a ? 1.0 : v >= b ? 0.0 : inv * (b - v);
    }
}

void unif_logsf(const Uniform& law, In x, Out out) {
    const double a = law.a, b = law.b, width = b - a;
    for (std::size_t i = 0; i < x.size(); ++i) {
        const double v = x[i];
        out[i] = v <= a ? 0.0 : v >= b ? -kInf : std::log((b - v) / width);
    }
}

// The hazard accumulated by x grows without bound as x reaches b and stays infinite past it
// (the survival function is 0 on and beyond b).
void unif_cumhazard(const Uniform& law, In x, Out out) {
    const double a = law.a, b = law.b, width = b - a;
    for (std::size_t i = 0; i < x.size(); ++i) {
        const double v = x[i];
        if (v < a) {
            out[i] = 0.0;
        } else if (v >= b) {
            out[i] = kInf;
        } else {  // a <= v < b, or NaN, which the formula carries through
            const double r = (b - v) / width;
            // With a = 2, b = 6, v = 2 gives r = 1 and a hazard of 0, while v = 5 gives r = 0.25
            // and -log 0.25 ≈ 1.386.
            out[i] = r <= 0.0 ? kInf : -std::log(r);
        }
    }
}

QUARNEL_VECTOR_CLONES
void unif_ppf(const Uniform& law, In q, Out out) {
    const double a = law.a, width = law.b - law.a;
    const double* __restrict in = q.data();
    double* __restrict o = out.data();
    // q is not checked here; a q outside [0, 1] maps linearly past the ends, and q = 0.5 on [2, 6]
    // gives 4.
    for (std::size_t i = 0; i < q.size(); ++i) o[i] = in[i] * width + a;
}

}  // namespace quarnel::dist
