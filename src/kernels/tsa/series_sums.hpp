// What the residual and unit-root tests share: sums of lagged products (the building block
// of every portmanteau statistic, long-run variance and autocorrelation), the centred series,
// the (statistic, p-value) pair and the two-sided normal p-value.
#pragma once

#include <cstddef>
#include <span>

namespace quarnel::tsa {

struct TestResult {
    double statistic;
    double pvalue;
};

// 2 * (1 - Phi(|z|)) with Phi(|z|) = 0.5 * erfc(-|z| / sqrt 2); NaN stays NaN.
double two_sided_normal_p(double z);

// Phi(v) = 0.5 * erfc(-v / sqrt 2): NaN gives NaN, +inf 1, -inf 0.
double normal_cdf_erfc(double v);

// With d_t = x_t - shift: out[j] = sum_{t=0}^{n-1-k} d[t+k] * d[t] for k = first + j, each sum
// accumulated in ascending t. Requires first + out.size() <= x.size(). The lags run as
// independent accumulators side by side, so each sum keeps its own order while the loop
// vectorises across lags. A shift of 0 reads x itself; the mean reads the centred series.
void lag_products(std::span<const double> x, double shift, std::size_t first, std::span<double> out);

// lag_products(x, shift, 0, out), and in the same pass the sum of squares of the running
// partial sums d_0 + .. + d_j (j ascending), returned.
double lag_products_and_partial_squares(std::span<const double> x, double shift, std::span<double> out);

// Bartlett long-run variance from lagged-product sums (sums[0..g]) of a series of length n:
// sums[0]/n + sum_{k=1}^{g} (1 - k/(g+1)) * 2 * (sums[k]/n), accumulated in ascending k.
double bartlett_variance(std::span<const double> sums, std::size_t g, double n);

// Left-to-right sum, and that sum divided by n.
double plain_sum(std::span<const double> x);
double plain_mean(std::span<const double> x);


}  // namespace quarnel::tsa
