// Eight generators stepped side by side, for the loops whose cost is the generator itself.
// fill() advances every lane `steps` times and writes each lane's outputs, exactly the words
// next_u64 would return, into its own column; the vector unit runs eight lanes per
// instruction where the machine has one (QUARNEL_SIMD=avx2 or sse2 keeps the scalar loop).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "kernels/resample/random_stream.hpp"

namespace quarnel::resample {

inline constexpr std::size_t kLanes = 8;

struct StreamLanes {
    std::uint64_t s_lo[kLanes], s_hi[kLanes], i_lo[kLanes], i_hi[kLanes];
    u128 mult = kStreamMultiplier;

    void set(std::size_t l, const ResampleRng& g) {
        s_lo[l] = static_cast<std::uint64_t>(g.state);
        s_hi[l] = static_cast<std::uint64_t>(g.state >> 64);
        i_lo[l] = static_cast<std::uint64_t>(g.inc);
        i_hi[l] = static_cast<std::uint64_t>(g.inc >> 64);
    }
    ResampleRng get(std::size_t l) const {
        return {(u128{s_hi[l]} << 64) | s_lo[l], (u128{i_hi[l]} << 64) | i_lo[l]};
    }
    // out[k * kLanes + l] = output k of lane l, k < steps.
    void fill(std::size_t steps, std::uint64_t* out);
};

// One stream read in order. Its first words come straight from the generator (short uses
// pay nothing more); after that they are made eight at a time: lane l holds the state that
// produces word l of each group of eight, and every lane jumps eight states per fill step.
class SequentialStream {
public:
    explicit SequentialStream(const ResampleRng& g) : g_(g) {}
    std::uint64_t next_u64() {
        if (pos_ < buf_.size()) return buf_[pos_++];
        if (direct_ > 0) {
            --direct_;
            return resample::next_u64(g_);
        }
        return refill();
    }

private:
    std::uint64_t refill();
    ResampleRng g_;
    StreamLanes lanes_;
    std::vector<std::uint64_t> buf_;
    std::size_t pos_ = 0;
    std::size_t direct_ = 256;
};

// Outputs of eight per-resample streams made ahead: column l holds the first words of the
// stream of resample first + l; a resample that needs more continues from the lane's state.
class ResampleColumns {
public:
    // Room for `per_lane` words per stream.
    explicit ResampleColumns(std::size_t per_lane) : per_lane_(per_lane), buf_(per_lane * kLanes) {}
    void start(std::uint64_t base, std::size_t first) {
        for (std::size_t l = 0; l < kLanes; ++l) lanes_.set(l, seed_stream(resample_seed(base, first + l)));
        lanes_.fill(per_lane_, buf_.data());
    }
    // Reader of one lane's words, in order.
    struct Reader {
        const std::uint64_t* p;
        const std::uint64_t* end;
        ResampleRng tail;  // state after the last word of the column
        std::uint64_t next_u64() {
            if (p != end) {
                const std::uint64_t v = *p;
                p += kLanes;
                return v;
            }
            return resample::next_u64(tail);
        }
    };
    Reader reader(std::size_t l) const {
        return {buf_.data() + l, buf_.data() + l + per_lane_ * kLanes, lanes_.get(l)};
    }
    std::size_t per_lane() const { return per_lane_; }

private:
    std::size_t per_lane_;
    std::vector<std::uint64_t> buf_;
    StreamLanes lanes_;
};

// Two words at a time where the column allows: the first accepted one decides, without a
// branch on each word's test. It pays where rejections are frequent and unpredictable (the
// shrinking ranges of a shuffle); for one fixed range the plain rule is cheaper.
inline std::uint64_t uniform_index_paired(ResampleColumns::Reader& r, std::uint64_t n, std::uint64_t zone) {
    if (r.end - r.p >= static_cast<std::ptrdiff_t>(2 * kLanes)) {
        const u128 m0 = u128{r.p[0]} * n, m1 = u128{r.p[kLanes]} * n;
        const bool ok0 = static_cast<std::uint64_t>(m0) <= zone, ok1 = static_cast<std::uint64_t>(m1) <= zone;
        if (ok0 || ok1) {
            r.p += ok0 ? kLanes : 2 * kLanes;
            return ok0 ? static_cast<std::uint64_t>(m0 >> 64) : static_cast<std::uint64_t>(m1 >> 64);
        }
        r.p += 2 * kLanes;
    }
    for (;;) {
        const u128 m = u128{r.next_u64()} * n;
        if (static_cast<std::uint64_t>(m) <= zone) return static_cast<std::uint64_t>(m >> 64);
    }
}

inline std::uint64_t shuffle_index(ResampleColumns::Reader& r, std::uint64_t n, std::uint64_t zone) {
    return uniform_index_paired(r, n, zone);
}

// Words a stream usually needs for `draws` uniform_index draws over n, with room for the
// rejections; anything beyond is drawn one by one.
inline std::size_t words_for(std::size_t draws, std::uint64_t n) {
    // Acceptance probability (zone + 1) / 2^64 is at least one half.
    const double accept = (static_cast<double>(index_zone(n)) + 1.0) * 0x1p-64;
    return static_cast<std::size_t>(static_cast<double>(draws) / accept * 1.02) + 16;
}

// The same for a shuffle of len values (one draw over k for every k = len .. 2).
inline std::size_t words_for_shuffle(std::size_t len) {
    double words = 0.0;
    for (std::size_t k = len; k > 1; --k) words += 0x1p64 / (static_cast<double>(index_zone(k)) + 1.0);
    return static_cast<std::size_t>(words * 1.02) + 16;
}

}  // namespace quarnel::resample
