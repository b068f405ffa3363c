// When a running-sum scheme sums its window afresh.
//
// Every O(1)-per-step rolling scheme keeps sums over its window, adds the entering term and
// removes the leaving one. In exact arithmetic that is the window's sum; in doubles each step
// rounds relative to what the sums held at the time, and the rounding stays after the terms
// that caused it have left. Two events make the sums useless for later windows, and both are
// cured the same way: the scheme *restarts*, i.e. sums its current window afresh in index
// order, exactly as for the first window of a series (shifted schemes take a new shift K = the
// window's first finite value; the sums of raw values need none).
//
//   1. Non-finite terms. A NaN or an infinity (for the engine's shifted sums and the pair
//      sums also a square or product that overflows) makes the sums NaN or infinite. The
//      scheme restarts at the first window after the last such term has left, with the
//      shift it started the series with. Each scheme states what the windows holding such a
//      term give.
//
//   2. Lost precision. Each group of sums measures every window by a *scale* of what it
//      reports and by the *magnitude* the sums carry, and restarts at the first window
//      where (a window just summed with its own first value as the shift cannot trip it)
//
//          armed and load > limit * scale     (load > limit^2 * scale^2 for plain sums)
//
//      - Spread sums (of d = x - K and d^2, and their pair forms: each series of a pair is
//        judged on its own): scale = the computed centred sum of squares S2 - S1^2 / c,
//        clamped to >= 0 (a NaN counts as 0); magnitude = the shifted sum of squares S2;
//        limit = max(2^20, 4 w). The x-sums of the least-squares line take the level limit
//        below: its intercept is the line read at x = 0, which multiplies the slope's
//        relative error by |mean x|.
//      - The sliding mean and M2 of rolling_cv: scale = M2; magnitude = M2 plus the size of
//        the mean's rounding (see cv.cpp); limit = max(2^20, 4 w).
//      - Sums of values (the running means): scale = magnitude = the window's sum of |x|,
//        kept alongside; limit = 2^12.
//      - load: for compensated (Kahan) sums the largest magnitude since the restart (their
//        rounding does not grow with the number of steps); for plain sums the root-sum-square
//        of the magnitudes after each step since the restart (the size of a random walk of
//        roundings), kept relative to a power of two near the magnitude at the restart so
//        that it neither overflows nor underflows.
//      - armed: some magnitude since the restart lay in [2^-900, 2^900]. Sums near underflow
//        have no digits to restore and sums that overflowed cannot be rebuilt finite;
//        neither may restart in a loop.
//      Windows whose spread is undefined (fewer than two values) are not judged.
//
//      A value that dominated the sums and has left (a glitch), a shift far from the
//      window's values (a level far from the first value, a long trend), and a constant
//      stretch after varied data (scale 0 while the load is positive) all trip the rule;
//      after the restart the constant stretch has sums of exactly 0. On i.i.d. and seasonal
//      series with windows of 10 or more the rule does not trip and the results are those of
//      the plain recurrence, bit for bit; plain sums over long random walks trip it now and
//      then, where the shift has drifted far from the level and digits were being lost.
//
// Why the limits: rounding leaves an error of about eps * load in the sums, eps = 2^-53.
// 2^20 * eps ~ 1.2e-10 keeps variances (and hence standard deviations, correlations and
// slopes) within 1e-9 of a fresh two-pass value; 2^12 * eps ~ 4.5e-13 keeps means within
// 1e-12 of the window's spread plus |mean|. Right after a restart the load is at most w times
// the scale (K is one of the window's values), so the 4 w floor stops a fresh window from
// tripping the rule again.
//
// Cost: the check is O(1) per step. A restart costs O(w) and needs the scale to have fallen
// below 1/limit of the load since the last restart, so restarts closer than w steps apart
// need values that were in one window together, each smaller than the one before by a factor
// near sqrt(limit / w): the exponent range of doubles bounds such chains, and the re-summed
// terms stay O(n) for any input. A constant or alternating series never restarts; a glitch
// every w + 1 values restarts once per glitch; repeated values in windows of 2 at most every
// other step.

#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace quarnel::rolling {

inline constexpr double kSpreadLimit = 1048576.0;  // 2^20
inline constexpr double kLevelLimit = 4096.0;      // 2^12

// Spread limit for windows of length w: a fresh window never trips it.
inline double spread_limit(std::size_t w) { return std::max(kSpreadLimit, 4.0 * static_cast<double>(w)); }

// Restarts taken for lost precision on this thread; read by the kernel tests.
inline thread_local std::size_t precision_restarts = 0;

enum class Rounding { Compensated, Plain };

// Magnitudes near underflow have no precision to restore, and sums that overflowed cannot
// be rebuilt finite: neither arms the rule, so neither can make it restart in a loop.
inline constexpr double kJudgedMin = 0x1p-900, kJudgedMax = 0x1p+900;
inline bool judged_magnitude(double m) { return (m >= kJudgedMin) & (m <= kJudgedMax); }

// The arithmetic of the rule, on plain numbers so that vectorised kernels can keep one
// state per column in arrays.
struct PlainLoad {
    // A power of two near 1 / magnitude (exact to apply, keeps the squares in range); the
    // old unit stays when the magnitude is not judged.
    static double unit_for(double m, double old_unit) { return judged_magnitude(m) ? std::ldexp(1.0, -std::ilogb(m)) : old_unit; }
    static double of(double m, double unit) {
        const double u = m * unit;
        return u * u;
    }
    static bool over(double load, double unit, double limit2, double scale) {
        const double s = (scale > 0.0 ? scale : 0.0) * unit;  // NaN too: a positive load then trips
        return load > limit2 * (s * s);
    }
};

// The load of one group of sums since its last restart (see the header comment).
template <Rounding kRounding>
class PrecisionGuard {
public:
    explicit PrecisionGuard(double limit) : limit_(limit), limit2_(limit * limit) {}

    // After the sums were built afresh with this magnitude.
    void reset(double magnitude) {
        armed_ = judged_magnitude(magnitude);
        if constexpr (kRounding == Rounding::Compensated) {
            load_ = magnitude;
        } else {
            unit_ = PlainLoad::unit_for(magnitude, unit_);
            load_ = PlainLoad::of(magnitude, unit_);
        }
    }

    // After an update step left the sums with this magnitude.
    void carry(double magnitude) {
        if (!armed_) [[unlikely]] armed_ = judged_magnitude(magnitude);
        if constexpr (kRounding == Rounding::Compensated) load_ = std::max(load_, magnitude);
        else load_ += PlainLoad::of(magnitude, unit_);
    }

    // Whether a window of this scale can no longer be read from the sums to full precision.
    bool lost(double scale) const {
        if constexpr (kRounding == Rounding::Compensated) return armed_ && load_ > limit_ * (scale > 0.0 ? scale : 0.0);
        else return armed_ && PlainLoad::over(load_, unit_, limit2_, scale);
    }

private:
    double limit_, limit2_;
    double load_ = 0.0;
    double unit_ = 1.0;
    bool armed_ = false;
};

using CompensatedGuard = PrecisionGuard<Rounding::Compensated>;
using PlainGuard = PrecisionGuard<Rounding::Plain>;

}  // namespace quarnel::rolling
