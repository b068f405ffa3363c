// Block bootstraps of the mean of a dependent series: one stream, seeded with the base seed
// itself, consumed by resample 0, then 1, ... on the calling thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "kernels/resample/intervals.hpp"
#include "kernels/resample/pooled.hpp"

namespace quarnel::resample {

enum class BlockScheme { Moving, Circular, Stationary };

// Number of blocks ceil(n / L) of a resample, for any L >= 1.
inline std::uint64_t block_count(std::uint64_t n, std::uint64_t block_len) {
    return n / block_len + (n % block_len != 0);
}

// (mean of x, lower, upper); n >= 1, block_len >= 1, means.size() = B >= 1 (scratch for the
// resample means). `poll` runs now and then between resamples.
Interval block_bootstrap_mean_ci(std::span<const double> x, std::uint64_t block_len, double conf, std::uint64_t base,
                                 BlockScheme scheme, std::span<double> means, const Poll& poll);

}  // namespace quarnel::resample
