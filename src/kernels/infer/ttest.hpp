// t-tests on means, the analytic interval for a mean (difference), and the standardised
// mean differences (Cohen's d, Hedges' g).
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "kernels/common/expected.hpp"
#include "kernels/infer/common.hpp"

namespace quarnel::infer {

// Scientific notation with six decimals and a bare exponent ("1.500000e0", "-2.000000e-7",
// "1.797693e308"); infinities are "inf"/"-inf" and NaN is "NaN". Digits are rounded
// correctly (half to even on the exact binary value), as printf does.
std::string format_sci6(double v);

struct OneSampleT {
    double statistic, pvalue, df, mean;
};
struct TwoSampleT {
    double statistic, pvalue, df, mean_x, mean_y;
};

Expected<OneSampleT> t_test_1samp(std::span<const double> x, double popmean, std::string_view alternative);
Expected<TwoSampleT> t_test_2samp(std::span<const double> x, std::span<const double> y, bool equal_var,
                                  std::string_view alternative);
Expected<OneSampleT> t_test_paired(std::span<const double> x, std::span<const double> y,
                                   std::string_view alternative);

// The interval's samples are checked one at a time (finite values, then n >= 2), because
// the second array is only looked at once the first has passed.
Expected<SampleMeanVar> interval_sample(std::span<const double> values, const char* name);
// Two-sided Student-t interval for mean(x), or mean(x) - mean(y) when y is given.
Expected<std::pair<double, double>> mean_diff_ci(const SampleMeanVar& x, const std::optional<SampleMeanVar>& y,
                                                 double alpha, bool equal_var);

Expected<double> cohens_d_2samp(std::span<const double> x, std::span<const double> y, bool pooled);
Expected<double> hedges_g_2samp(std::span<const double> x, std::span<const double> y, bool pooled);

}  // namespace quarnel::infer
