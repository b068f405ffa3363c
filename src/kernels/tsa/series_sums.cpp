#include "kernels/tsa/series_sums.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "kernels/common/simd.hpp"
#include "platform/math_functions.hpp"

namespace quarnel::tsa {
namespace {

QUARNEL_VECTOR_CLONES
void accumulate_rows(const double* __restrict d, std::size_t rows, std::size_t first, std::size_t m,
                     double* __restrict acc) {
    for (std::size_t t = 0; t < rows; ++t) {
        const double dt = d[t];
        const double* __restrict p = d + t + first;
        for (std::size_t j = 0; j < m; ++j) acc[j] += p[j] * dt;
    }
}

}  // namespace

void lag_products(std::span<const double> d, std::size_t first, std::span<double> out) {
    const std::size_t n = d.size(), m = out.size();
    std::fill(out.begin(), out.end(), 0.0);
    if (m == 0) return;
    const std::size_t last = first + m - 1;  // < n by the caller's contract
    // Rows t < n - last reach every lag; the remaining rows reach fewer, in the same order.
    const std::size_t full = n - last;
    accumulate_rows(d.data(), full, first, m, out.data());
    for (std::size_t t = full; t + first < n; ++t) {
        const double dt = d[t];
        const std::size_t reach = n - t - first;  // lags first .. first + reach - 1
        for (std::size_t j = 0; j < reach; ++j) out[j] += d[t + first + j] * dt;
    }
}

double normal_cdf_erfc(double v) {
    const double z = -v / 1.4142135623730951;
    if (std::isnan(z)) return std::numeric_limits<double>::quiet_NaN();
    return 0.5 * special::erfc(z);
}

double two_sided_normal_p(double z) { return 2.0 * (1.0 - normal_cdf_erfc(std::fabs(z))); }

double plain_sum(std::span<const double> x) {
    double s = 0.0;
    for (double v : x) s += v;
    return s;
}

std::vector<double> centred(std::span<const double> x) {
    const double mean = plain_sum(x) / static_cast<double>(x.size());
    std::vector<double> d(x.size());
    for (std::size_t i = 0; i < x.size(); ++i) d[i] = x[i] - mean;
    return d;
}

}  // namespace quarnel::tsa
