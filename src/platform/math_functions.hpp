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

}  // namespace quarnel::special
