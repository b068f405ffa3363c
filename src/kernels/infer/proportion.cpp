// One- and two-sample z-tests for proportions (normal approximation, no continuity correction).
#include <cmath>

#include "kernels/infer/contingency.hpp"
#include "platform/math_functions.hpp"

namespace quarnel::infer {
namespace {

// Maps a standard-normal z to a p-value: two-sided doubles the upper tail of |z|, Less takes the
// lower tail, and every other alternative takes the upper tail.
double normal_pvalue(Alternative alternative, double z) {
    double p;
    switch (alternative) {
        case Alternative::TwoSided: p = 2.0 * special::norm_sf(std::fabs(z)); break;
        case Alternative::Less: p = special::norm_cdf(z); break;
        default: p = special::norm_sf(z); break;
    }
    return p < 0.0 ? 0.0 : p > 1.0 ? 1.0 : p;  // NaN passes through
}

bool positive_finite(double v) { return std::isfinite(v) && v > 0.0; }
// Counts may be fractional; only 0 <= count <= nobs is enforced, and nobs itself is checked by
// positive_finite first.
bool count_within(double count, double nobs) { return std::isfinite(count) && count >= 0.0 && count <= nobs; }

}  // namespace

Expected<ProportionTest> proportion_ztest(double count, double nobs, double value, std::string_view alternative) {
    if (!positive_finite(nobs)) return kernel_error("nobs must be a positive finite number");
    if (!count_within(count, nobs)) return kernel_error("count must be in [0, nobs]");
    // Written so that a NaN value is rejected too: it would only make every result NaN.
    if (!(value > 0.0 && value < 1.0)) return kernel_error("value must be in (0, 1)");
    auto alt = parse_alternative(alternative);
    if (!alt.ok()) return kernel_error(alt.error());
    // The null variance uses the hypothesised value, not phat; with value in (0, 1) and nobs
    // finite it reaches zero only by underflow.
    const double v = (1.0 - value) * value / nobs;
    if (v == 0.0) return kernel_error("standard error is zero (degenerate case)");
    const double phat = count / nobs;
    // Example: count=30, nobs=100, value=0.5 gives v = 0.0025, a standard error of 0.05 and z =
    // (0.3 - 0.5) / 0.05 = -4.
    const double z = (phat - value) / std::sqrt(v);
    return ProportionTest{z, normal_pvalue(alt.value(), z), phat};
}

Expected<TwoProportionTest> two_proportions_ztest(double count1, double nobs1, double count2, double nobs2,
                                                  std::string_view alternative) {
    if (!positive_finite(nobs1) || !positive_finite(nobs2)) return kernel_error("nobs must be positive finite numbers");
    if (!count_within(count1, nobs1)) return kernel_error("count1 must be in [0, nobs1]");
    if (!count_within(count2, nobs2)) return kernel_error("count2 must be in [0, nobs2]");
    auto alt = parse_alternative(alternative);
    if (!alt.ok()) return kernel_error(alt.error());
    const double p1 = count1 / nobs1, p2 = count2 / nobs2;
    // Under the null both samples share one proportion, estimated from the combined counts.
    const double pooled = (count1 + count2) / (nobs1 + nobs2);
    // No successes or no failures at all: the samples cannot differ, and there is no spread.
    if (pooled <= 0.0 || pooled >= 1.0) return TwoProportionTest{0.0, 1.0, p1, p2, p1 - p2};
    // Example: 40/100 against 30/100 gives pooled = 0.35, v = 0.02 * 0.65 * 0.35 = 0.00455, and z
    // = 0.1 / 0.0675, about 1.48.
    const double v = (1.0 / nobs2 + 1.0 / nobs1) * (1.0 - pooled) * pooled;
    if (v == 0.0) return kernel_error("standard error is zero");
    const double z = (p1 - p2) / std::sqrt(v);
    return TwoProportionTest{z, normal_pvalue(alt.value(), z), p1, p2, p1 - p2};
}

}  // namespace quarnel::infer
