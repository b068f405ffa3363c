// Permutation tests of a mean difference and of a correlation, and the jackknife family.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "kernels/infer/alternative.hpp"
#include "kernels/resample/intervals.hpp"
#include "kernels/resample/pooled.hpp"

namespace quarnel::resample {

struct PermutationResult {
    double statistic, p_value;
};

// (mean(x) - mean(y), p); (NaN, NaN) for B = 0 or an empty sample; (T, NaN) when T is NaN.
PermutationResult permutation_mean_diff(std::span<const double> x, std::span<const double> y, std::uint64_t b,
                                        infer::Alternative alternative, std::uint64_t base, const Poll& poll);

// (r, p) permuting y against x; (NaN, NaN) for B = 0, n = 0 or unequal lengths; (r, NaN)
// when r is not finite.
PermutationResult permutation_corr(std::span<const double> x, std::span<const double> y, std::uint64_t b,
                                   infer::Alternative alternative, std::uint64_t base, const Poll& poll);

// Leave-one-out influence values of the mean; empty for n < 2.
std::vector<double> influence_mean(std::span<const double> x);

struct JackknifeResult {
    double estimate, bias, se;
};
JackknifeResult jackknife_mean(std::span<const double> x);
// (J, lower, upper) from the sorted leave-one-out means.
Interval jackknife_mean_ci(std::span<const double> x, double conf);
JackknifeResult delete_d_jackknife_mean(std::span<const double> x, std::uint64_t d);

// Spread of the bootstrap standard error of the mean over the deleted observations;
// B >= 1, n >= 3. Each task keeps B doubles.
double jackknife_after_bootstrap_se_mean(std::span<const double> x, std::uint64_t b, std::uint64_t base, const Poll& poll);

}  // namespace quarnel::resample
