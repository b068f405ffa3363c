// What every resampling interval is read from: draws sorted ascending with NaN last, the
// floor-index and interpolated quantile rules, and the normal approximations of the BCa
// interval (self-contained on purpose: they fix the interval's digits).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "kernels/order/radix_sort.hpp"

namespace quarnel::resample {

// Sort key of the draws: one key for every NaN (the largest) and one for both zeros, so that
// a stable sort on it keeps ties in generation order exactly as a stable `<` sort would.
inline std::uint64_t draw_key(double v) {
    if (v != v) return ~std::uint64_t{0};
    return sort_key(v == 0.0 ? 0.0 : v);
}

// Stable ascending sort by the key (isnan(v), v): NaN last, -0.0 and +0.0 tie and keep their
// order, as do the NaNs. For NaN-free values it is the stable sort by `<`.
void sort_draws(std::span<double> v);

// The three numbers of a percentile interval.
struct Interval {
    double estimate, lower, upper;
};

// Rank floor(p * K) saturated to [0, K - 1] (NaN p gives 0); K >= 1.
std::size_t floor_rank(double p, std::size_t k);

// Mean of the draws in generation order (sum from -0.0), then the floor ranks of
// (1 - conf) / 2 and its complement on the sorted draws. Sorts `draws` in place; B >= 1.
// A NaN conf leaves both bounds NaN.
Interval percentile_ci_from_draws(std::span<double> draws, double conf);

// Linear interpolation between neighbouring order statistics on the scale K - 1;
// p <= 0 and p >= 1 give the extremes, a NaN p gives v[0]. K >= 1.
double quantile_from_sorted(std::span<const double> v, double p);

// Sorts `v` (NaN last) and reads the two-sided interpolated interval at level conf.
// A NaN conf gives NaN bounds.
Interval quantile_interval(std::span<double> v, double estimate, double conf);

// Rational approximation of the standard normal quantile; NaN outside (0, 1).
double norm_ppf_approx(double p);
// Five-term polynomial approximation of the standard normal distribution function.
double norm_cdf_approx(double z);

// Keeps the finite values in order (the rest are dropped).
void keep_finite(std::vector<double>& v);

}  // namespace quarnel::resample
