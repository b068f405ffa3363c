/*
 * Puts bootstrap draws in a fixed order and reads interval bounds from them, either at floor ranks
 * or by interpolation between neighbours, alongside the normal quantile and distribution
 * approximations. Both bound readers index the span directly, so sort_draws must run first;
 * percentile_ci_from_draws sums the draws before sorting because its estimate depends on
 * generation order. A NaN conf is checked only after the sort, so the draws are reordered even
 * when no bound is produced.
 */
#include "kernels/resample/intervals.hpp"

#include <cmath>
#include <cstdint>
#include <limits>


namespace quarnel::resample {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Saturating double -> int64 (NaN -> 0), then clamped to [0, k - 1].
std::size_t clamp_rank(double r, std::size_t k) {
    if (!(r > 0.0)) return 0;  // NaN, zero and negatives
    // Testing the top before the cast keeps huge or infinite ranks out of the conversion; r = 1e30
    // with k = 10 gives 9.
    if (r >= static_cast<double>(k - 1)) return k - 1;
    return static_cast<std::size_t>(r);
}

}  // namespace

void sort_draws(std::span<double> v) {
    const std::size_t n = v.size();
    if (n < 2) return;
    if (n <= 32) {  // insertion sort: stable, and cheaper than the radix passes here
        for (std::size_t i = 1; i < n; ++i) {
            const double e = v[i];
            // The moving element's key is computed once, and the strict > stops at equal keys,
            // which keeps both zeros and all NaNs in generation order.
            const std::uint64_t k = draw_key(e);
            std::size_t j = i;
            while (j > 0 && draw_key(v[j - 1]) > k) {
                v[j] = v[j - 1];
                --j;
            }
            v[j] = e;
        }
        return;
    }
    // The radix pass takes a second buffer of n doubles as scratch.
    std::vector<double> tmp(n);
    radix_sort(v.data(), tmp.data(), n, draw_key);
}

// Example: p = 0.025 with k = 1000 gives floor(25.0) = 25, and p = 0.975 gives 975; a product at
// or above k saturates at k - 1.
std::size_t floor_rank(double p, std::size_t k) { return clamp_rank(std::floor(p * static_cast<double>(k)), k); }

Interval percentile_ci_from_draws(std::span<double> draws, double conf) {
    const std::size_t b = draws.size();
    // Starting from -0.0 keeps a sum of only -0.0 draws at -0.0, since 0.0 + -0.0 would give +0.0.
    double sum = -0.0;
    for (double d : draws) sum += d;
    const double estimate = sum / static_cast<double>(b);
    sort_draws(draws);
    // conf != conf holds only for NaN.
    if (conf != conf) return {estimate, kNaN, kNaN};
    const double a = (1.0 - conf) * 0.5;
    // Example: conf = 0.95, b = 1000 gives a = 0.025, so the bounds are draws[25] and draws[975].
    return {estimate, draws[floor_rank(a, b)], draws[floor_rank(1.0 - a, b)]};
}

double quantile_from_sorted(std::span<const double> v, double p) {
    const std::size_t k = v.size();
    if (p <= 0.0) return v[0];
    if (p >= 1.0) return v[k - 1];
    // Example: k = 5, p = 0.3 gives pos = 1.2, lo = 1, hi = 2, f = 0.2, and the result 0.2 * v[2]
    // + 0.8 * v[1].
    const double pos = (static_cast<double>(k) - 1.0) * p;
    const double flo = std::floor(pos), fhi = std::ceil(pos);
    auto to_index = [k](double f) -> std::size_t {
        if (!(f > 0.0)) return 0;
        if (f >= static_cast<double>(k - 1)) return k - 1;
        return static_cast<std::size_t>(f);
    };
    const std::size_t lo = to_index(flo), hi = to_index(fhi);
    // Equal indices occur when pos is whole or NaN; a NaN p reaches here with lo = hi = 0 and
    // returns v[0].
    if (lo == hi) return v[lo];
    const double f = pos - static_cast<double>(lo);
    return f * v[hi] + (1.0 - f) * v[lo];
}

Interval quantile_interval(std::span<double> v, double estimate, double conf) {
    sort_draws(v);
    if (conf != conf) return {estimate, kNaN, kNaN};
    const double alpha = (1.0 - conf) * 0.5;
    return {estimate, quantile_from_sorted(v, alpha), quantile_from_sorted(v, 1.0 - alpha)};
}

double norm_ppf_approx(double p) {
    static constexpr double a1 = -39.69683028665376, a2 = 220.9460984245205, a3 = -275.9285104469687,
                            a4 = 138.357751867269, a5 = -30.66479806614716, a6 = 2.506628277459239;
    static constexpr double b1 = -54.47609879822406, b2 = 161.5858368580409, b3 = -155.6989798598866,
                            b4 = 66.80131188771972, b5 = -13.28068155288572;
    static constexpr double c1 = -0.007784894002430293, c2 = -0.3223964580411365, c3 = -2.400758277161838,
                            c4 = -2.549732539343734, c5 = 4.374664141464968, c6 = 2.938163982698783;
    static constexpr double d1 = 0.007784695709041462, d2 = 0.3224671290700398, d3 = 2.445134137142996,
                            d4 = 3.754408661907416;
    // The negated test also sends NaN to NaN.
    if (!(p > 0.0 && p < 1.0)) return kNaN;
    auto pc = [](double q) { return ((((c1 * q + c2) * q + c3) * q + c4) * q + c5) * q + c6; };
    auto pd = [](double q) { return (((d1 * q + d2) * q + d3) * q + d4) * q + 1.0; };
    if (p < 0.02425) {
        const double q = std::sqrt(std::log(p) * -2.0);
        return pc(q) / pd(q);
    }
    // The upper tail mirrors the lower one: the same polynomials evaluated at 1 - p, with the sign
    // flipped.
    if (p > 0.97575) {
        const double q = std::sqrt(std::log(1.0 - p) * -2.0);
        return -pc(q) / pd(q);
    }
    const double q = p - 0.5, r = q * q;
    const double num = ((((a1 * r + a2) * r + a3) * r + a4) * r + a5) * r + a6;
    const double den = ((((b1 * r + b2) * r + b3) * r + b4) * r + b5) * r + 1.0;
    return q * num / den;
}

double norm_cdf_approx(double z) {
    if (z != z) return kNaN;
    const double t = 1.0 / (std::fabs(z) * 0.2316419 + 1.0);
    const double phi = std::exp((-0.5 * z) * z) * 0.3989422804014327;
    const double poly = (((1.330274429 * t - 1.821255978) * t + 1.781477937) * t - 0.356563782) * t + 0.31938153;
    const double tail = poly * (phi * t);
    // The tail is computed from |z|, so symmetry gives the lower half directly and the upper half
    // as its complement.
    return z >= 0.0 ? 1.0 - tail : tail;
}

// Compacts in place: k never passes the read position, so kept values keep their order.
void keep_finite(std::vector<double>& v) {
    std::size_t k = 0;
    for (double d : v)
        if (std::isfinite(d)) v[k++] = d;
    v.resize(k);
}

}  // namespace quarnel::resample
