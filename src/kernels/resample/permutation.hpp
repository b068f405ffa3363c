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

// The permutation tests in two steps: the observed statistic (and what the permutations
// need of it), then the permuted statistics, one per permutation i drawn with stream i and
// written to permuted[i] (NaN where undefined), and the count of the extreme ones in index
// order. A p-value of c extreme permutations out of B is (c + 1) / (B + 1).

struct MeanDiffObserved {
    double t;  // mean(x) - mean(y), left-to-right sums
};
MeanDiffObserved observe_mean_diff(std::span<const double> x, std::span<const double> y);
// x, y not empty.
void permute_mean_diff(std::span<const double> x, std::span<const double> y, std::uint64_t base,
                       std::span<double> permuted, const Poll& poll);

struct CorrObserved {
    double r, mean_x, var_x;  // population moments of one pass
};
CorrObserved observe_corr(std::span<const double> x, std::span<const double> y);
// x.size() == y.size() >= 1; y is permuted against x.
void permute_corr(std::span<const double> x, std::span<const double> y, const CorrObserved& obs, std::uint64_t base,
                  std::span<double> permuted, const Poll& poll);

// Permuted statistics at least as extreme as `observed` (a NaN never counts).
std::uint64_t count_extreme(std::span<const double> permuted, double observed, infer::Alternative alternative);
double permutation_p_value(std::uint64_t count, std::uint64_t b);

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
