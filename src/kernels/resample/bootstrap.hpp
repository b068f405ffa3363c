// The nonparametric bootstrap and its intervals: resample statistics on per-resample
// streams, percentile, BCa, studentized and Bayesian intervals, and the paired correlation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "kernels/common/expected.hpp"
#include "kernels/resample/intervals.hpp"
#include "kernels/resample/pooled.hpp"

namespace quarnel::resample {

enum class Stat { Mean, Median, Std };

inline constexpr const char* kUnsupportedStat = "Unsupported stat. Use 'mean', 'median', or 'std'.";

// Exact, case-sensitive.
std::optional<Stat> match_stat(std::string_view name);

// The three standard deviations of the family: divisor n from running sums (the percentile
// bootstrap), divisor n - 1 from two passes (the standard error), divisor n - 1 from running
// sums (BCa and the sample statistic).
enum class StdForm { Population, TwoPass, OnePass };

// draws[i] = statistic of resample i, drawn with seed_stream(resample_seed(base, i)); x not
// empty. "std" uses `form`.
void resample_draws(std::span<const double> x, Stat stat, StdForm form, std::uint64_t base, std::span<double> draws,
                    const Poll& poll);

// Median of the values x[idx[k]] (stable sort with NaN last); scratch holds idx.size() doubles.
double median_from_indices(std::span<const double> x, std::span<const std::uint64_t> idx, std::span<double> scratch);

// Standard deviation of the draws (divisor B - 1, or 1 when B = 1).
double draws_se(std::span<const double> draws);

// The statistic of the sample itself, as BCa and the Bayesian bootstrap define it.
double sample_statistic(std::span<const double> x, Stat stat);

// BCa interval; x.size() >= 3, draws.size() >= 1 (filled here, then sorted).
Interval bca_interval(std::span<const double> x, Stat stat, double conf, std::uint64_t base, std::span<double> draws,
                      const Poll& poll);

// Studentized interval of the mean; n >= 2, t.size() = B >= 1 (scratch for the statistics).
Interval bootstrap_t_interval(std::span<const double> x, double conf, std::uint64_t base, std::span<double> t,
                              const Poll& poll);

// Bayesian bootstrap draws (Dirichlet weights from normalised exponentials); x not empty.
void bayesian_draws(std::span<const double> x, Stat stat, std::uint64_t base, std::span<double> draws, const Poll& poll);

// Correlations of paired resamples; x.size() == y.size() >= 1.
void corr_draws(std::span<const double> x, std::span<const double> y, std::uint64_t base, std::span<double> draws,
                const Poll& poll);

}  // namespace quarnel::resample
