// Statistical special functions. Boost.Math is confined to math_functions.cpp, whose error policy
// returns NaN (or the limit) for domain errors and never throws or widens to long double.
#pragma once

#include <cmath>

namespace quarnel::special {

double erfc(double x);
double erfc_inv(double x);
double lgamma(double x);
double norm_cdf(double x);
double norm_sf(double x);
double norm_ppf(double p);
double student_t_cdf(double t, double df);
double student_t_sf(double t, double df);
double student_t_ppf(double p, double df);
double chi2_cdf(double x, double df);
double chi2_sf(double x, double df);
double f_cdf(double x, double df1, double df2);
double f_sf(double x, double df1, double df2);

// ---- distributions (normal law, elementwise) ----
// The C library's erfc: faster than Boost's in double and at least as close (about 1 ulp).
// Inline, since the element loops call it once per element.
inline double erfc_libm(double x) { return std::erfc(x); }
// erfc^-1(y) from Wichura's rational approximations of the normal quantile (relative error
// about 1e-16), about three times faster than erfc_inv. y <= 0 gives +inf, y >= 2 gives
// -inf, NaN gives NaN.
double erfc_inv_rational(double y);

// The central piece of erfc_inv_rational, inline so that element loops can vectorise it:
// for y with erfc_inv_is_central(y), erfc_inv_central(y) == erfc_inv_rational(y) exactly.
inline bool erfc_inv_is_central(double y) { return std::fabs(y * 0.5 - 0.5) <= 0.425; }
inline double normal_quantile_central(double q) {  // Phi^-1(0.5 + q) for |q| <= 0.425
    const double r = 0.180625 - q * q;
    const double num = (((((((2.5090809287301226727e+3 * r + 3.3430575583588128105e+4) * r +
                             6.7265770927008700853e+4) * r + 4.5921953931549871457e+4) * r +
                           1.3731693765509461125e+4) * r + 1.9715909503065514427e+3) * r +
                         1.3314166789178437745e+2) * r + 3.3871328727963666080e+0);
    const double den = (((((((5.2264952788528545610e+3 * r + 2.8729085735721942674e+4) * r +
                             3.9307895800092710610e+4) * r + 2.1213794301586595867e+4) * r +
                           5.3941960214247511077e+3) * r + 6.8718700749205790830e+2) * r +
                         4.2313330701600911252e+1) * r + 1.0);
    return q * num / den;
}
inline constexpr double kInvSqrt2Erfc = 0.7071067811865476;  // erfc^-1(y) = -Phi^-1(y / 2) / sqrt(2)
inline double erfc_inv_central(double y) { return -normal_quantile_central(y * 0.5 - 0.5) * kInvSqrt2Erfc; }

}  // namespace quarnel::special
