// Running sums of resamples drawn with replacement, several resamples at a time: each
// resample keeps its own stream and its own in-order sums, and interleaving eight of them
// hides the latency of the generator step and of the additions without changing a bit.
// Up to kColumnsLimit values, the eight streams' words are made ahead by the vector unit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <type_traits>
#include <vector>

#include "kernels/resample/random_stream.hpp"
#include "kernels/resample/stream_lanes.hpp"

namespace quarnel::resample {

inline constexpr std::size_t kColumnsLimit = std::size_t{1} << 15;

namespace detail {
template <int K, bool kSquares, class Source, class Done>
inline void sums_lanes(std::span<const double> x, Source* src, std::size_t first, Done& done) {
    const std::size_t n = x.size();
    const std::uint64_t zone = index_zone(n);
    const double* xs = x.data();
    double s1[K], s2[K];
    for (int l = 0; l < K; ++l) {
        s1[l] = 0.0;
        s2[l] = 0.0;
    }
    for (std::size_t k = 0; k < n; ++k) {
        for (int l = 0; l < K; ++l) {
            const double v = xs[uniform_index_from(src[l], n, zone)];
            s1[l] += v;
            if constexpr (kSquares) s2[l] += v * v;
        }
    }
    for (int l = 0; l < K; ++l) done(first + l, s1[l], s2[l]);
}

// Runs body(sources, first, lanes) over [first, end) in groups of eight resamples whose
// sources are readers of made-ahead columns of `words` words (n <= kColumnsLimit), and
// singly (a plain generator) for the rest.
template <class Body>
inline void by_groups(std::size_t n, std::size_t words, std::uint64_t base, std::size_t first, std::size_t end,
                      Body&& body) {
    std::size_t i = first;
    if (n <= kColumnsLimit && end - first >= kLanes) {
        ResampleColumns cols(words);
        for (; i + kLanes <= end; i += kLanes) {
            cols.start(base, i);
            ResampleColumns::Reader r[kLanes];
            for (std::size_t l = 0; l < kLanes; ++l) r[l] = cols.reader(l);
            body(r, i, std::integral_constant<int, static_cast<int>(kLanes)>{});
        }
    }
    for (; i < end; ++i) {
        ResampleRng g[1] = {seed_stream(resample_seed(base, i))};
        body(g, i, std::integral_constant<int, 1>{});
    }
}

// Eight resamples in two phases: each lane's indices first (a tight loop per stream), then
// the eight in-order sums side by side, so that no addition waits on the generator.
template <bool kSquares, class Done>
inline void sums_by_index(std::span<const double> x, ResampleColumns::Reader* src, std::size_t first,
                          std::vector<std::uint32_t>& idx, Done& done) {
    const std::size_t n = x.size();
    const std::uint64_t zone = index_zone(n);
    for (std::size_t l = 0; l < kLanes; ++l) {
        std::uint32_t* out = idx.data() + l * n;
        ResampleColumns::Reader r = src[l];
        for (std::size_t k = 0; k < n; ++k) out[k] = static_cast<std::uint32_t>(uniform_index_from(r, n, zone));
    }
    const double* xs = x.data();
    double s1[kLanes] = {}, s2[kLanes] = {};
    for (std::size_t k = 0; k < n; ++k) {
        for (std::size_t l = 0; l < kLanes; ++l) {
            const double v = xs[idx[l * n + k]];
            s1[l] += v;
            if constexpr (kSquares) s2[l] += v * v;
        }
    }
    for (std::size_t l = 0; l < kLanes; ++l) done(first + l, s1[l], s2[l]);
}
}  // namespace detail

// done(i, sum, sum of squares) for every resample i in [first, end): its n draws summed in
// draw order from 0.0 (squares only when asked; otherwise 0).
template <class Done>
void for_each_resample_sums(std::span<const double> x, std::uint64_t base, std::size_t first, std::size_t end,
                            bool squares, Done&& done) {
    std::vector<std::uint32_t> idx;
    detail::by_groups(x.size(), words_for(x.size(), x.size()), base, first, end, [&](auto* src, std::size_t i, auto lanes) {
        constexpr int k = decltype(lanes)::value;
        if constexpr (k == static_cast<int>(kLanes)) {
            if (idx.empty()) idx.resize(kLanes * x.size());
            if (squares) detail::sums_by_index<true>(x, src, i, idx, done);
            else detail::sums_by_index<false>(x, src, i, idx, done);
        } else {
            if (squares) detail::sums_lanes<k, true>(x, src, i, done);
            else detail::sums_lanes<k, false>(x, src, i, done);
        }
    });
}

struct PairSums {
    double x = 0.0, y = 0.0, xx = 0.0, yy = 0.0, xy = 0.0;
};

namespace detail {
template <int K, class Source, class Done>
inline void pair_lanes(std::span<const double> x, std::span<const double> y, Source* src, std::size_t first,
                       Done& done) {
    const std::size_t n = x.size();
    const std::uint64_t zone = index_zone(n);
    PairSums s[K];
    for (std::size_t k = 0; k < n; ++k) {
        for (int l = 0; l < K; ++l) {
            const std::uint64_t j = uniform_index_from(src[l], n, zone);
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
    detail::by_groups(x.size(), words_for(x.size(), x.size()), base, first, end, [&](auto* src, std::size_t i, auto lanes) {
        detail::pair_lanes<decltype(lanes)::value>(x, y, src, i, done);
    });
}

}  // namespace quarnel::resample
