// The vocabulary every hypothesis test shares: the finite-input rule, average ranks, the
// median, the sample summary behind the mean-based tests, and Student-t p-values.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

#include "kernels/common/expected.hpp"
#include "kernels/infer/alternative.hpp"

namespace quarnel::infer {

struct Ok {};

// The tests never skip or propagate NaN: a NaN or infinity anywhere in `values` is the
// caller's mistake, reported under the argument's name.
Expected<Ok> reject_nonfinite(std::span<const double> values, std::string_view name);

// Average rank (1-based) of each element, in input order. Ties are runs of equal values
// (==) after a stable sort in total order, so -0.0 and +0.0 tie and each NaN stands alone.
std::vector<double> rankdata_average(std::span<const double> values);

// Median of n >= 1 values on a sorted private copy; even n gives (lower + upper) * 0.5.
double median(std::span<const double> values);

struct SampleMeanVar {
    std::size_t n;
    double mean;  // left-to-right sum / n
    double ss;    // Kahan-compensated sum of squared deviations, in index order
    double var;   // ss / (n - 1); NaN for n < 2
};
SampleMeanVar sample_mean_var(std::span<const double> values);

// p-value of a Student-t statistic; F is the CDF and the upper tail is 1 - F (not a separate
// survival function). Clamped to [0, 1]; NaN passes through. Requires df > 0.
double p_from_t(Alternative alternative, double t, double df);

}  // namespace quarnel::infer
