// Sample autocorrelation, autocovariance, cross-correlation and four partial
// autocorrelation estimates of one series. All work on the mean-centred series with
// divisor n and report degenerate input as NaN entries (lag 0 stays 1).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace quarnel::tsa {

// min(nlags, n - 1) for n >= 1, without wrapping for nlags near 2**64.
inline std::size_t effective_lags(std::size_t n, std::uint64_t nlags) {
    return nlags < n - 1 ? static_cast<std::size_t>(nlags) : n - 1;
}

// r_0 .. r_L (n >= 1, L <= n - 1); [1, NaN, ...] for a constant or zero-variance series.
std::vector<double> acf_raw(std::span<const double> x, std::size_t lags);
std::vector<double> acovf(std::span<const double> x, std::size_t lags);
// Lags -L .. L; x and y have the same length n >= 1. Positive lags pair x later with y earlier.
std::vector<double> ccf(std::span<const double> x, std::span<const double> y, std::size_t lags);

struct AcfBands {
    std::vector<double> acf, lower, upper;
};
AcfBands acf_with_ci(std::span<const double> x, std::size_t lags, double alpha);

std::vector<double> pacf_levinson(std::span<const double> x, std::size_t lags);
std::vector<double> pacf_yule_walker(std::span<const double> x, std::size_t lags);
std::vector<double> pacf_burg(std::span<const double> x, std::size_t lags);
std::vector<double> pacf_innovations(std::span<const double> x, std::size_t lags);

}  // namespace quarnel::tsa
