#include "kernels/tsa/series_sums.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "kernels/common/simd.hpp"
#include "platform/math_functions.hpp"

namespace quarnel::tsa {
namespace {

// One pass over the rows that reach every lag of a block of B lags (first .. first + B - 1),
// the B sums held in registers; optionally the running partial sums of d and the sum of
// their squares ride along as two more independent chains. d_t = x_t - shift is formed on the
// fly, the same subtraction a centred copy would hold.
// Four lags per vector: each lane is one lag's own chain, so no sum is reassociated.
typedef double Lanes4 __attribute__((vector_size(32)));

template <std::size_t B, bool Partial, bool Shifted>
QUARNEL_VECTOR_CLONES
void block_rows(const double* __restrict x, double shift, std::size_t rows, std::size_t first,
                double* __restrict out, double* partial_state) {
    static_assert(B % 4 == 0);
    constexpr std::size_t V = B / 4;
    Lanes4 acc[V];
    for (std::size_t v = 0; v < V; ++v) acc[v] = Lanes4{0.0, 0.0, 0.0, 0.0};
    double partial = 0.0, squares = 0.0;
    if constexpr (Partial) { partial = partial_state[0]; squares = partial_state[1]; }
    const Lanes4 sv = {shift, shift, shift, shift};
    for (std::size_t t = 0; t < rows; ++t) {
        const double dt = Shifted ? x[t] - shift : x[t];
        const Lanes4 dv = {dt, dt, dt, dt};
        const double* p = x + t + first;
        for (std::size_t v = 0; v < V; ++v) {
            Lanes4 pv;
            std::memcpy(&pv, p + 4 * v, sizeof pv);
            if constexpr (Shifted) pv -= sv;
            acc[v] += pv * dv;
        }
        if constexpr (Partial) {
            partial += dt;
            squares += partial * partial;
        }
    }
    for (std::size_t v = 0; v < V; ++v) std::memcpy(out + 4 * v, &acc[v], sizeof acc[v]);
    if constexpr (Partial) { partial_state[0] = partial; partial_state[1] = squares; }
}

// Lags first .. first + m - 1 (m <= B) of d; rows past the block's full reach continue each
// sum in the same ascending order.
template <std::size_t B, bool Partial>
void lag_block(std::span<const double> x, double shift, std::size_t first, std::span<double> out,
               double* partial_state) {
    const std::size_t n = x.size(), m = out.size();
    double acc[B];
    const std::size_t reach_all = first + B - 1;  // rows t < n - reach_all see all B lags
    const std::size_t full = n > reach_all ? n - reach_all : 0;
    // Subtracting +0.0 changes no value: such a shift skips the subtraction.
    if (shift == 0.0 && !std::signbit(shift))
        block_rows<B, Partial, false>(x.data(), shift, full, first, acc, partial_state);
    else
        block_rows<B, Partial, true>(x.data(), shift, full, first, acc, partial_state);
    for (std::size_t t = full; t < n; ++t) {
        const double dt = x[t] - shift;
        const std::size_t reach = t + first < n ? n - t - first : 0;
        for (std::size_t j = 0; j < std::min(reach, B); ++j) acc[j] += (x[t + first + j] - shift) * dt;
        if constexpr (Partial) {
            partial_state[0] += dt;
            partial_state[1] += partial_state[0] * partial_state[0];
        }
    }
    for (std::size_t j = 0; j < m; ++j) out[j] = acc[j];
}

template <bool Partial>
void lag_blocks(std::span<const double> x, double shift, std::size_t first, std::span<double> out,
                double* partial_state) {
    const std::size_t m = out.size();
    if (m <= 4) return lag_block<4, Partial>(x, shift, first, out, partial_state);
    if (m <= 8) return lag_block<8, Partial>(x, shift, first, out, partial_state);
    lag_block<16, Partial>(x, shift, first, out.first(std::min<std::size_t>(16, m)), partial_state);
    // Further blocks of 16 lags: separate passes, the partial sums are done.
    for (std::size_t j0 = 16; j0 < m; j0 += 16)
        lag_block<16, false>(x, shift, first + j0, out.subspan(j0, std::min<std::size_t>(16, m - j0)), nullptr);
}

}  // namespace

void lag_products(std::span<const double> x, double shift, std::size_t first, std::span<double> out) {
    if (out.empty()) return;
    lag_blocks<false>(x, shift, first, out, nullptr);
}

double lag_products_and_partial_squares(std::span<const double> x, double shift, std::span<double> out) {
    double state[2] = {0.0, 0.0};
    if (out.empty()) {
        for (double v : x) {
            state[0] += v - shift;
            state[1] += state[0] * state[0];
        }
        return state[1];
    }
    lag_blocks<true>(x, shift, 0, out, state);
    return state[1];
}

double normal_cdf_erfc(double v) {
    const double z = -v / 1.4142135623730951;
    if (std::isnan(z)) return std::numeric_limits<double>::quiet_NaN();
    return 0.5 * special::erfc(z);
}

double two_sided_normal_p(double z) { return 2.0 * (1.0 - normal_cdf_erfc(std::fabs(z))); }

double bartlett_variance(std::span<const double> sums, std::size_t g, double n) {
    double lambda = sums[0] / n;
    const double g1 = static_cast<double>(g + 1);
    for (std::size_t k = 1; k <= g; ++k) lambda += (1.0 - static_cast<double>(k) / g1) * 2.0 * (sums[k] / n);
    return lambda;
}

double plain_sum(std::span<const double> x) {
    double s = 0.0;
    for (double v : x) s += v;
    return s;
}

double plain_mean(std::span<const double> x) { return plain_sum(x) / static_cast<double>(x.size()); }


}  // namespace quarnel::tsa
