// Normality tests from the sample moments (Jarque-Bera) and from the empirical
// distribution of the standardised sample (Anderson-Darling).
#include <algorithm>
#include <cmath>
#include <vector>

#include "kernels/infer/common.hpp"
#include "kernels/infer/gof.hpp"
#include "kernels/moments/moments.hpp"
#include "kernels/order/order.hpp"
#include "platform/math_functions.hpp"

namespace quarnel::infer {
namespace {

constexpr const char* kVarianceZero = "variance is zero";
// Log of the smallest probability either log helper returns, so a tail that underflows to zero
// adds a large finite term to the Anderson-Darling sum instead of minus infinity.
constexpr double kLnFloor = -690.7755278982137;  // ln(1e-300)
constexpr double kSqrt2 = 1.4142135623730951;

// A NaN (from moments that overflowed) stays NaN rather than passing as 0.
double clamp_unit(double p) { return std::isnan(p) ? p : std::min(1.0, std::max(0.0, p)); }

// Mean and second central moment divide by n, skewness is m3 / m2^1.5 and kurtosis is m4 / m2^2
// without subtracting 3, so a normal sample gives about 0 and 3.
struct Moments {
    double mean, m2, skewness, kurtosis;
};

// Plain in-order sums of the powers of the deviations; the caller has checked finiteness.
Expected<Moments> central_moments(std::span<const double> x) {
    const double n = static_cast<double>(x.size());
    const double mean = sum_in_order(x) / n;
    double s2 = 0.0, s3 = 0.0, s4 = 0.0;
    for (double v : x) {
        const double d = v - mean;
        const double d2 = d * d;
        s2 += d2;
        s3 += d2 * d;
        s4 += d2 * d2;
    }
    const double m2 = s2 / n;
    // A constant sample has m2 == 0, and skewness and kurtosis would divide by zero, so it is
    // reported as an error rather than returned as NaN.
    if (m2 <= 0.0) return kernel_error(kVarianceZero);
    return Moments{mean, m2, (s3 / n) / std::pow(m2, 1.5), (s4 / n) / (m2 * m2)};
}

JarqueBera jb_from(const Moments& mo, std::size_t count) {
    const double excess = mo.kurtosis - 3.0;
    // JB = n/6 * (S^2 + (K-3)^2/4); for n=60, S=0.5, K=4 it is (0.25 + 0.25) * 10 = 5, and the
    // chi-square(2) tail gives p = exp(-2.5), about 0.082.
    const double jb = (excess * excess * 0.25 + mo.skewness * mo.skewness) * (static_cast<double>(count) / 6.0);
    return {jb, clamp_unit(1.0 - special::chi2_cdf(jb, 2.0)), mo.skewness, mo.kurtosis};
}

// ln Phi(a) floored at ln(1e-300).
double log_cdf(double a) {
    // With w = -a/sqrt(2), 0.5 * erfc(w) is Phi(a), and erfc keeps accuracy far in the left tail
    // where Phi is tiny; a = -inf hits the floor, and a = +inf gives ln 1 = 0.
    const double w = (0.0 - a) / kSqrt2;
    if (w == INFINITY) return kLnFloor;
    if (w == -INFINITY) return 0.0;
    return std::log(std::min(std::max(0.5 * special::erfc(w), 1e-300), 1.0));
}

// ln(1 - Phi(b)) as one minus the CDF, floored at ln(1e-300).
double log_sf(double b) {
    const double w = (0.0 - b) / kSqrt2;
    double p;
    if (std::isnan(w)) p = w;
    else if (w == INFINITY) p = 0.0;
    else if (w == -INFINITY) p = 1.0;
    else p = 0.5 * special::erfc(w);
    // The survival value is taken as 1 minus the CDF, so for large b it rounds to exactly 0 and
    // the floor takes over instead of the log returning minus infinity.
    return std::log(std::min(std::max(1.0 - p, 1e-300), 1.0));
}

// Standardising is monotone, so the sorted sample standardised is the sorted z.
double ad_statistic(std::span<const double> x, double mean, double sd) {
    std::vector<double> z = sorted_copy(x);
    for (double& v : z) v = (v - mean) / sd;
    const std::size_t n = z.size();
    double total = 0.0;
    for (std::size_t i = 1; i <= n; ++i)
        total += (log_cdf(z[i - 1]) + log_sf(z[n - i])) * static_cast<double>((i + i) - 1);
    const double nd = static_cast<double>(n);
    const double a2 = -nd - total / nd;
    // Small-sample factor 1 + 4/n - 25/n^2 on A^2; for n = 10 it is 1 + 0.4 - 0.25 = 1.15.
    return (-25.0 / (nd * nd) + (4.0 / nd + 1.0)) * a2;
}

}  // namespace

Expected<JarqueBera> jarque_bera(std::span<const double> x) {
    if (x.size() <= 3) return kernel_error("jarque_bera requires n >= 4");
    if (auto r = reject_nonfinite(x, "x"); !r.ok()) return kernel_error(r.error());
    auto mo = central_moments(x);
    if (!mo.ok()) return kernel_error(mo.error());
    return jb_from(mo.value(), x.size());
}

Expected<double> anderson_darling(std::span<const double> x) {
    if (x.size() < 2) return kernel_error("anderson_darling requires n >= 2");
    if (auto r = reject_nonfinite(x, "x"); !r.ok()) return kernel_error(r.error());
    // Standardises with the n-1 sample variance, the same scale that normality_summary rebuilds
    // from m2.
    const double v = var_two_pass(x);
    if (v <= 0.0) return kernel_error(kVarianceZero);
    return ad_statistic(x, mean(x), std::sqrt(v));
}

Expected<NormalitySummary> normality_summary(std::span<const double> x) {
    if (x.size() <= 3) return kernel_error("normality_summary requires n >= 4");
    if (auto r = reject_nonfinite(x, "x"); !r.ok()) return kernel_error(r.error());
    auto mo = central_moments(x);
    if (!mo.ok()) return kernel_error(mo.error());
    const Moments& m = mo.value();
    const double n = static_cast<double>(x.size());
    // m2 divides by n; multiplying by n/(n-1) turns it into the sample variance, so the AD value
    // here matches anderson_darling on the same data.
    const double sd = std::sqrt(m.m2 * n / (n - 1.0));
    return NormalitySummary{jb_from(m, x.size()), ad_statistic(x, m.mean, sd)};
}

}  // namespace quarnel::infer
