// The one translation unit that includes Boost.Math.
#include "platform/math_functions.hpp"

#include <cmath>
#include <limits>

#include <boost/math/distributions/chi_squared.hpp>
#include <boost/math/distributions/fisher_f.hpp>
#include <boost/math/distributions/normal.hpp>
#include <boost/math/distributions/students_t.hpp>
#include <boost/math/special_functions/erf.hpp>
#include <boost/math/special_functions/gamma.hpp>

namespace quarnel::special {
namespace {

using namespace boost::math::policies;
// Domain and pole errors give NaN, overflow gives infinity, nothing throws, and double
// arithmetic is never promoted to long double.
using Policy = policy<domain_error<ignore_error>, pole_error<ignore_error>, overflow_error<ignore_error>,
                      underflow_error<ignore_error>, denorm_error<ignore_error>, evaluation_error<ignore_error>,
                      rounding_error<ignore_error>, indeterminate_result_error<ignore_error>,
                      promote_float<false>, promote_double<false>>;

// Returned for every rejected input, so callers test results with std::isnan rather than catching
// an error.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Guard for the lower-tail wrappers: every distribution parameter must be strictly positive and x
// must not be NaN before Boost sees them; !(p > 0) also rejects a NaN parameter, so df = 0, -1 or
// NaN all give NaN.
template <class Dist, class... P>
double cdf_or_nan(double x, P... params) {
    for (double p : {params...})
        if (!(p > 0)) return kNaN;
    if (std::isnan(x)) return kNaN;
    return boost::math::cdf(Dist(params...), x);
}

// Same guards as cdf_or_nan, but the upper tail comes from Boost's complement, so a tail near zero
// is computed directly instead of as 1 - cdf, which would round to 0 once cdf reaches 1.
template <class Dist, class... P>
double sf_or_nan(double x, P... params) {
    for (double p : {params...})
        if (!(p > 0)) return kNaN;
    if (std::isnan(x)) return kNaN;
    return boost::math::cdf(boost::math::complement(Dist(params...), x));
}

}  // namespace

// Each wrapper passes Policy, so a domain error or pole gives NaN or infinity instead of throwing.
double erfc(double x) { return boost::math::erfc(x, Policy()); }
double erfc_inv(double x) { return boost::math::erfc_inv(x, Policy()); }
double lgamma(double x) { return boost::math::lgamma(x, Policy()); }

// Phi(x) = erfc(-x / sqrt 2) / 2, so x = 0 gives 0.5 * erfc(0) = 0.5; norm_sf flips the sign so a
// small upper tail keeps its relative accuracy.
double norm_cdf(double x) { return std::isnan(x) ? kNaN : 0.5 * erfc(-x / std::sqrt(2.0)); }
double norm_sf(double x) { return std::isnan(x) ? kNaN : 0.5 * erfc(x / std::sqrt(2.0)); }
// Phi^-1(p) = -sqrt 2 * erfc^-1(2p), so p = 0.5 gives erfc_inv(1) = 0; NaN and p outside [0, 1]
// are rejected before the doubling.
double norm_ppf(double p) {
    if (std::isnan(p) || p < 0 || p > 1) return kNaN;
    return -std::sqrt(2.0) * erfc_inv(2.0 * p);
}

double student_t_cdf(double t, double df) {
    return cdf_or_nan<boost::math::students_t_distribution<double, Policy>>(t, df);
}
double student_t_sf(double t, double df) {
    return sf_or_nan<boost::math::students_t_distribution<double, Policy>>(t, df);
}
// The negated range test also rejects NaN in p or df.
double student_t_ppf(double p, double df) {
    if (!(df > 0) || !(p >= 0 && p <= 1)) return kNaN;
    return boost::math::quantile(boost::math::students_t_distribution<double, Policy>(df), p);
}
// Chi-squared and F have support x >= 0, so negative x gives CDF 0 here and survival 1 in the _sf
// wrappers; NaN x is not negative and reaches the NaN guard.
double chi2_cdf(double x, double df) {
    if (x < 0) return 0.0;
    return cdf_or_nan<boost::math::chi_squared_distribution<double, Policy>>(x, df);
}
double chi2_sf(double x, double df) {
    if (x < 0) return 1.0;
    return sf_or_nan<boost::math::chi_squared_distribution<double, Policy>>(x, df);
}
double f_cdf(double x, double df1, double df2) {
    if (x < 0) return 0.0;
    return cdf_or_nan<boost::math::fisher_f_distribution<double, Policy>>(x, df1, df2);
}
double f_sf(double x, double df1, double df2) {
    if (x < 0) return 1.0;
    return sf_or_nan<boost::math::fisher_f_distribution<double, Policy>>(x, df1, df2);
}

}  // namespace quarnel::special

// ---- distributions (normal law, elementwise) ----
namespace quarnel::special {

namespace {

// Wichura's PPND16: the standard normal quantile for 0 < p < 1. The tail branch takes
// log(min(p, 1 - p)) from the caller, who forms it without cancellation or halving loss.
double normal_quantile_as241(double p, double log_tail) {
    // q is the distance from the median; |q| <= 0.425 (0.075 <= p <= 0.925) uses the shared
    // central rational function.
    const double q = p - 0.5;
    if (std::fabs(q) <= 0.425) return normal_quantile_central(q);
    // In the tails log_tail < 0, so r is positive and grows as the tail probability shrinks.
    double r = std::sqrt(-log_tail);
    double value;
    // r <= 5 means a tail probability of at least exp(-25); smaller tails use the second rational
    // function, each shifted by its own offset.
    if (r <= 5.0) {
        r -= 1.6;
        value = (((((((7.74545014278341407640e-4 * r + 2.27238449892691845833e-2) * r +
                      2.41780725177450611770e-1) * r + 1.27045825245236838258e+0) * r +
                    3.64784832476320460504e+0) * r + 5.76949722146069140550e+0) * r +
                  4.63033784615654529590e+0) * r + 1.42343711074968357734e+0) /
                (((((((1.05075007164441684324e-9 * r + 5.47593808499534494600e-4) * r +
                      1.51986665636164571966e-2) * r + 1.48103976427480074590e-1) * r +
                    6.89767334985100004550e-1) * r + 1.67638483018380384940e+0) * r +
                  2.05319162663775882187e+0) * r + 1.0);
    } else {
        r -= 5.0;
        value = (((((((2.01033439929228813265e-7 * r + 2.71155556874348757815e-5) * r +
                      1.24266094738807843860e-3) * r + 2.65321895265761230930e-2) * r +
                    2.96560571828504891230e-1) * r + 1.78482653991729133580e+0) * r +
                  5.46378491116411436990e+0) * r + 6.65790464350110377720e+0) /
                (((((((2.04426310338993978564e-15 * r + 1.42151175831644588870e-7) * r +
                      1.84631831751005468180e-5) * r + 7.86869131145613259100e-4) * r +
                    1.48753612908506148525e-2) * r + 1.36929880922735805310e-1) * r +
                  5.99832206555887937690e-1) * r + 1.0);
    }
    // Both rational functions give the magnitude; a lower-tail p (q < 0) takes the negative
    // quantile.
    return q < 0 ? -value : value;
}

}  // namespace

// erfc^-1(y) = -Phi^-1(y / 2) / sqrt(2). Halving is exact except for subnormal y, whose
// tail log is then taken from y itself; for y > 1 the tail probability 1 - y / 2 is exact,
// so neither tail loses digits to cancellation.
double erfc_inv_rational(double y) {
    if (std::isnan(y)) return kNaN;
    if (y <= 0.0) return std::numeric_limits<double>::infinity();
    if (y >= 2.0) return -std::numeric_limits<double>::infinity();
    const double p = y * 0.5;
    double log_tail = 0.0;
    // Same test as erfc_inv_is_central, so log_tail is formed only when the tail branch reads it;
    // in the central branch it stays 0 and is ignored.
    if (std::fabs(p - 0.5) > 0.425) {
        // E.g. y = 1.9 gives p = 0.95 and the tail 1 - p = 0.05 computed exactly.
        if (y >= 1.0) log_tail = std::log(1.0 - p);
        else if (y >= 0x1p-1021) log_tail = std::log(p);
        else log_tail = std::log(y) - 0.6931471805599453;
    }
    // Example: y = 1 gives p = 0.5 and q = 0 in the central branch, so the result is 0.
    return -normal_quantile_as241(p, log_tail) * kInvSqrt2Erfc;
}

}  // namespace quarnel::special
