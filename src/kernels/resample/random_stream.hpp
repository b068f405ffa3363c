// The random stream of every resampling function: a 128-bit permuted congruential generator
// (XSL-RR output, 64-bit words) seeded from one 64-bit value through a 32-bit PCG expansion.
// Resample (or permutation, or deleted observation) i of a call always draws from
// seed_stream(resample_seed(base, i)), so results depend only on the seed and the index,
// never on which thread ran the resample. The block bootstraps use seed_stream(base) itself.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <utility>

namespace quarnel::resample {

using u128 = unsigned __int128;

inline constexpr std::uint64_t kSeedMultiplier = 0x5851f42d4c957f2dULL;
inline constexpr std::uint64_t kSeedIncrement = 0xa17654e46fbe17f3ULL;
inline constexpr u128 kStreamMultiplier = (u128{0x2360ed051fc65da4ULL} << 64) | u128{0x4385df649fccf645ULL};
inline constexpr std::uint64_t kStreamSeedMultiplier = 0x9E3779B97F4A7C15ULL;

struct ResampleRng {
    u128 state;
    u128 inc;  // always odd
    std::uint64_t next_u64();  // the same as next_u64(*this), for code written over any word source
};

inline std::uint64_t resample_seed(std::uint64_t base, std::uint64_t i) { return base * kStreamSeedMultiplier + i; }

inline ResampleRng seed_stream(std::uint64_t s) {
    std::uint64_t w[4] = {0, 0, 0, 0};
    std::uint64_t t = s;
    for (int k = 0; k < 8; ++k) {
        t = t * kSeedMultiplier + kSeedIncrement;
        const auto word = static_cast<std::uint32_t>(((t >> 18) ^ t) >> 27);
        const std::uint32_t o = std::rotr(word, static_cast<int>(t >> 59));
        w[k / 2] |= static_cast<std::uint64_t>(o) << (32 * (k % 2));
    }
    ResampleRng g{(u128{w[1]} << 64) | w[0], ((u128{w[3]} << 64) | w[2]) | 1u};
    g.state += g.inc;
    g.state = g.state * kStreamMultiplier + g.inc;
    return g;
}

inline std::uint64_t next_u64(ResampleRng& g) {
    g.state = g.state * kStreamMultiplier + g.inc;
    const auto hi = static_cast<std::uint64_t>(g.state >> 64);
    const auto lo = static_cast<std::uint64_t>(g.state);
    return std::rotr(hi ^ lo, static_cast<int>(g.state >> 122));
}

inline std::uint64_t ResampleRng::next_u64() { return resample::next_u64(*this); }

// The acceptance bound of uniform_index: outputs whose low product word lies above it are
// drawn again, which makes every result in [0, n) equally likely.
inline std::uint64_t index_zone(std::uint64_t n) { return (n << std::countl_zero(n)) - 1; }

// Unbiased integer in [0, n), n >= 1, from any source of the stream's words (a generator,
// or words made ahead). Rejected words are consumed.
template <class Source>
inline std::uint64_t uniform_index_from(Source& src, std::uint64_t n, std::uint64_t zone) {
    for (;;) {
        const u128 m = u128{src.next_u64()} * n;
        if (static_cast<std::uint64_t>(m) <= zone) return static_cast<std::uint64_t>(m >> 64);
    }
}
inline std::uint64_t uniform_index(ResampleRng& g, std::uint64_t n, std::uint64_t zone) {
    return uniform_index_from(g, n, zone);
}
inline std::uint64_t uniform_index(ResampleRng& g, std::uint64_t n) { return uniform_index(g, n, index_zone(n)); }

// 53 random bits in [0, 1); exactly 0 is possible.
inline double uniform_unit(ResampleRng& g) { return static_cast<double>(next_u64(g) >> 11) * 0x1p-53; }

// The draw of a shuffle step; sources with a cheaper way for changing ranges overload it.
template <class Source>
inline std::uint64_t shuffle_index(Source& src, std::uint64_t n, std::uint64_t zone) {
    return uniform_index_from(src, n, zone);
}

// Fisher-Yates from the end; a buffer of 0 or 1 values draws nothing.
template <class Source, class T>
void shuffle_from(Source& src, T* buf, std::size_t len) {
    for (std::size_t k = len; k > 1; --k) {
        const std::size_t j = shuffle_index(src, k, index_zone(k));
        std::swap(buf[k - 1], buf[j]);
    }
}
template <class T>
void shuffle_in_place(ResampleRng& g, T* buf, std::size_t len) { shuffle_from(g, buf, len); }

}  // namespace quarnel::resample
