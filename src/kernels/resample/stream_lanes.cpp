#include "kernels/resample/stream_lanes.hpp"

#include <immintrin.h>

#include <cstdlib>
#include <string_view>

namespace quarnel::resample {
namespace {

void fill_scalar(StreamLanes& s, std::size_t steps, std::uint64_t* out) {
    ResampleRng g[kLanes];
    for (std::size_t l = 0; l < kLanes; ++l) g[l] = s.get(l);
    const u128 mult = s.mult;
    for (std::size_t k = 0; k < steps; ++k) {
        for (std::size_t l = 0; l < kLanes; ++l) {
            g[l].state = g[l].state * mult + g[l].inc;
            const auto hi = static_cast<std::uint64_t>(g[l].state >> 64), lo = static_cast<std::uint64_t>(g[l].state);
            out[k * kLanes + l] = std::rotr(hi ^ lo, static_cast<int>(g[l].state >> 122));
        }
    }
    for (std::size_t l = 0; l < kLanes; ++l) s.set(l, g[l]);
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"  // the intrinsics' own placeholder operands
#pragma GCC push_options
#pragma GCC target("avx512f")
// 128-bit state * multiplier + increment, modulo 2^128, on eight lanes with 32-bit partial
// products (the only 64-bit lane multiply of the base AVX-512 set).
void fill_avx512(StreamLanes& s, std::size_t steps, std::uint64_t* out) {
    const auto ml = static_cast<std::uint64_t>(s.mult), mh = static_cast<std::uint64_t>(s.mult >> 64);
    const __m512i ml0 = _mm512_set1_epi64(static_cast<long long>(ml & 0xffffffffULL));
    const __m512i ml1 = _mm512_set1_epi64(static_cast<long long>(ml >> 32));
    const __m512i mh0 = _mm512_set1_epi64(static_cast<long long>(mh & 0xffffffffULL));
    const __m512i mh1 = _mm512_set1_epi64(static_cast<long long>(mh >> 32));
    const __m512i low32 = _mm512_set1_epi64(0xffffffffLL);
    const __m512i one = _mm512_set1_epi64(1);
    __m512i lo = _mm512_loadu_si512(s.s_lo), hi = _mm512_loadu_si512(s.s_hi);
    const __m512i ilo = _mm512_loadu_si512(s.i_lo), ihi = _mm512_loadu_si512(s.i_hi);
    for (std::size_t k = 0; k < steps; ++k) {
        const __m512i lo1 = _mm512_srli_epi64(lo, 32), hi1 = _mm512_srli_epi64(hi, 32);
        // lo * ml as a full 128-bit product.
        const __m512i p00 = _mm512_mul_epu32(lo, ml0), p01 = _mm512_mul_epu32(lo, ml1);
        const __m512i p10 = _mm512_mul_epu32(lo1, ml0), p11 = _mm512_mul_epu32(lo1, ml1);
        const __m512i mid = _mm512_add_epi64(_mm512_add_epi64(_mm512_srli_epi64(p00, 32), _mm512_and_si512(p01, low32)),
                                             _mm512_and_si512(p10, low32));
        const __m512i plo = _mm512_or_si512(_mm512_slli_epi64(mid, 32), _mm512_and_si512(p00, low32));
        __m512i phi = _mm512_add_epi64(_mm512_add_epi64(p11, _mm512_srli_epi64(p01, 32)),
                                       _mm512_add_epi64(_mm512_srli_epi64(p10, 32), _mm512_srli_epi64(mid, 32)));
        // Low words of lo * mh and hi * ml.
        const __m512i c1 = _mm512_add_epi64(_mm512_add_epi64(_mm512_mul_epu32(lo, mh1), _mm512_mul_epu32(lo1, mh0)),
                                            _mm512_add_epi64(_mm512_mul_epu32(hi, ml1), _mm512_mul_epu32(hi1, ml0)));
        phi = _mm512_add_epi64(phi, _mm512_add_epi64(_mm512_mul_epu32(lo, mh0), _mm512_mul_epu32(hi, ml0)));
        phi = _mm512_add_epi64(phi, _mm512_slli_epi64(c1, 32));
        // + increment, carrying out of the low word.
        lo = _mm512_add_epi64(plo, ilo);
        const __mmask8 carry = _mm512_cmplt_epu64_mask(lo, plo);
        hi = _mm512_mask_add_epi64(_mm512_add_epi64(phi, ihi), carry, _mm512_add_epi64(phi, ihi), one);
        const __m512i word = _mm512_rorv_epi64(_mm512_xor_si512(hi, lo), _mm512_srli_epi64(hi, 58));
        _mm512_storeu_si512(out + k * kLanes, word);
    }
    _mm512_storeu_si512(s.s_lo, lo);
    _mm512_storeu_si512(s.s_hi, hi);
}
#pragma GCC pop_options
#pragma GCC diagnostic pop

using Fill = void (*)(StreamLanes&, std::size_t, std::uint64_t*);

Fill pick_fill() {
    __builtin_cpu_init();
    if (!__builtin_cpu_supports("avx512f")) return &fill_scalar;
    if (const char* env = std::getenv("QUARNEL_SIMD")) {
        const std::string_view want(env);
        if (want == "sse2" || want == "avx2") return &fill_scalar;
    }
    return &fill_avx512;
}

}  // namespace

void StreamLanes::fill(std::size_t steps, std::uint64_t* out) {
    static const Fill impl = pick_fill();
    impl(*this, steps, out);
}

namespace {
// mult^k and the increment of k steps: state_{t+k} = mult^k * state_t + inc_k.
void jump(u128 mult, u128 inc, std::size_t k, u128& mult_k, u128& inc_k) {
    mult_k = 1;
    inc_k = 0;
    for (std::size_t i = 0; i < k; ++i) {
        inc_k = inc_k * mult + inc;
        mult_k *= mult;
    }
}
constexpr std::size_t kSequentialSteps = 64;
}  // namespace

std::uint64_t SequentialStream::refill() {
    if (buf_.empty()) {
        // Word t from here on is the output of state t + 1 (state 0 = g_). Lane l starts at
        // state l + 1 and jumps eight states per fill step, so fill step k writes words
        // 8k + 8 .. 8k + 15 in order; words 0 .. 7 come from the starting states themselves.
        buf_.resize(kSequentialSteps * kLanes);
        u128 m8, c8;
        jump(kStreamMultiplier, g_.inc, kLanes, m8, c8);
        lanes_.mult = m8;
        u128 state = g_.state;
        for (std::size_t l = 0; l < kLanes; ++l) {
            state = state * kStreamMultiplier + g_.inc;
            lanes_.set(l, ResampleRng{state, c8});
            const auto hi = static_cast<std::uint64_t>(state >> 64), lo = static_cast<std::uint64_t>(state);
            buf_[buf_.size() - kLanes + l] = std::rotr(hi ^ lo, static_cast<int>(state >> 122));
        }
        pos_ = buf_.size() - kLanes;
        return buf_[pos_++];
    }
    lanes_.fill(kSequentialSteps, buf_.data());
    pos_ = 0;
    return buf_[pos_++];
}

}  // namespace quarnel::resample
