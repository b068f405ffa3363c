// Exponential law with rate lam. Negative x is outside the support; a NaN element fails the
// test x < 0 and flows through the formula of the support to NaN.
#include <cmath>
#include <limits>

#include "kernels/common/simd.hpp"
#include "kernels/dist/distributions.hpp"

namespace quarnel::dist {
namespace {
constexpr double kInf = std::numeric_limits<double>::infinity();
}

Expected<Exponential> exponential_law(double lam) {
    if (lam <= 0.0) return kernel_error("lam must be positive");
    return Exponential{lam};
}

void exp_pdf(const Exponential& law, In x, Out out) {
    const double lam = law.lam;
    for (std::size_t i = 0; i < x.size(); ++i) out[i] = x[i] < 0.0 ? 0.0 : std::exp(x[i] * -lam) * lam;
}

QUARNEL_VECTOR_CLONES
void exp_logpdf(const Exponential& law, In x, Out out) {
    const double lam = law.lam, log_lam = std::log(lam);
    const double* __restrict in = x.data();
    double* __restrict o = out.data();
    for (std::size_t i = 0; i < x.size(); ++i) o[i] = in[i] < 0.0 ? -kInf : log_lam - in[i] * lam;
}

void exp_cdf(const Exponential& law, In x, Out out) {
    const double lam = law.lam;
    for (std::size_t i = 0; i < x.size(); ++i) out[i] = x[i] < 0.0 ? 0.0 : -std::expm1(x[i] * -lam);
}

void exp_sf(const Exponential& law, In x, Out out) {
    const double lam = law.lam;
    for (std::size_t i = 0; i < x.size(); ++i) out[i] = x[i] < 0.0 ? 1.0 : std::exp(x[i] * -lam);
}

QUARNEL_VECTOR_CLONES
void exp_logsf(const Exponential& law, In x, Out out) {
    const double lam = law.lam;
    const double* __restrict in = x.data();
    double* __restrict o = out.data();
    for (std::size_t i = 0; i < x.size(); ++i) o[i] = in[i] < 0.0 ? 0.0 : in[i] * -lam;
}

QUARNEL_VECTOR_CLONES
void exp_cumhazard(const Exponential& law, In x, Out out) {
    const double lam = law.lam;
    const double* __restrict in = x.data();
    double* __restrict o = out.data();
    for (std::size_t i = 0; i < x.size(); ++i) o[i] = in[i] < 0.0 ? 0.0 : in[i] * lam;
}

void exp_ppf(const Exponential& law, In q, Out out) {
    const double lam = law.lam;
    // q = 1 is set apart so that an infinite rate still gives +inf there, not inf / inf.
    for (std::size_t i = 0; i < q.size(); ++i) out[i] = q[i] == 1.0 ? kInf : -std::log1p(-q[i]) / lam;
}

}  // namespace quarnel::dist
