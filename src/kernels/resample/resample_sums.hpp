// Running sums of resamples drawn with replacement, several resamples at a time: each
// resample keeps its own stream and its own in-order sums, and interleaving four of them
// hides the latency of the generator step and of the additions without changing a bit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "kernels/resample/random_stream.hpp"

namespace quarnel::resample {

namespace detail {
template <int K, bool kSquares, class Done>
inline void sums_lanes(std::span<const double> x, std::uint64_t base, std::size_t first, Done& done) {
    const std::size_t n = x.size();
    const std::uint64_t zone = index_zone(n);
    const double* xs = x.data();
    ResampleRng g[K];
    double s1[K], s2[K];
    for (int l = 0; l < K; ++l) {
        g[l] = seed_stream(resample_seed(base, first + l));
        s1[l] = 0.0;
        s2[l] = 0.0;
    }
    for (std::size_t k = 0; k < n; ++k) {
        for (int l = 0; l < K; ++l) {
            const double v = xs[uniform_index(g[l], n, zone)];
            s1[l] += v;
            if constexpr (kSquares) s2[l] += v * v;
        }
    }
    for (int l = 0; l < K; ++l) done(first + l, s1[l], s2[l]);
}
}  // namespace detail

// done(i, sum, sum of squares) for every resample i in [first, end): its n draws summed in
// draw order from 0.0 (squares only when asked; otherwise 0).
template <class Done>
void for_each_resample_sums(std::span<const double> x, std::uint64_t base, std::size_t first, std::size_t end,
                            bool squares, Done&& done) {
    constexpr int kLanes = 4;
    std::size_t i = first;
    for (; i + kLanes <= end; i += kLanes) {
        if (squares) detail::sums_lanes<kLanes, true>(x, base, i, done);
        else detail::sums_lanes<kLanes, false>(x, base, i, done);
    }
    for (; i < end; ++i) {
        if (squares) detail::sums_lanes<1, true>(x, base, i, done);
        else detail::sums_lanes<1, false>(x, base, i, done);
    }
}

struct PairSums {
    double x = 0.0, y = 0.0, xx = 0.0, yy = 0.0, xy = 0.0;
};

namespace detail {
template <int K, class Done>
inline void pair_lanes(std::span<const double> x, std::span<const double> y, std::uint64_t base, std::size_t first,
                       Done& done) {
    const std::size_t n = x.size();
    const std::uint64_t zone = index_zone(n);
    ResampleRng g[K];
    PairSums s[K];
    for (int l = 0; l < K; ++l) g[l] = seed_stream(resample_seed(base, first + l));
    for (std::size_t k = 0; k < n; ++k) {
        for (int l = 0; l < K; ++l) {
            const std::uint64_t j = uniform_index(g[l], n, zone);
            const double a = x[j], c = y[j];
            s[l].xy += a * c;
            s[l].xx += a * a;
            s[l].yy += c * c;
            s[l].x += a;
            s[l].y += c;
        }
    }
    for (int l = 0; l < K; ++l) done(first + l, s[l]);
}
}  // namespace detail

// done(i, sums) for every paired resample i in [first, end) of (x, y), x.size() == y.size().
template <class Done>
void for_each_resample_pairs(std::span<const double> x, std::span<const double> y, std::uint64_t base, std::size_t first,
                             std::size_t end, Done&& done) {
    constexpr int kLanes = 4;
    std::size_t i = first;
    for (; i + kLanes <= end; i += kLanes) detail::pair_lanes<kLanes>(x, y, base, i, done);
    for (; i < end; ++i) detail::pair_lanes<1>(x, y, base, i, done);
}

}  // namespace quarnel::resample
