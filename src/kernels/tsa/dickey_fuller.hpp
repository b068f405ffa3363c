// The Dickey-Fuller least-squares regression and the two classical tests built on it: the
// augmented Dickey-Fuller unit-root test and the KPSS stationarity test, with their p-value
// tables. The composite stationarity tests call these with prepared series.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "kernels/common/expected.hpp"
#include "kernels/tsa/series_sums.hpp"

namespace quarnel::tsa {

// "" and "c" -> "c", "ct" -> "ct", "n" and "nc" -> "nc"; anything else is the caller's mistake.
Expected<std::string_view> normalize_reg(std::string_view name);

struct DfOlsFit {
    std::vector<double> residuals;  // one per regression row, in row order
    double t_stat;
    double se;
    double gamma;                   // coefficient of the lagged level
    std::size_t nobs;               // regression rows T
    std::size_t k;                  // regressors p + Z + 1
    double sigma;                   // sqrt(SSR / (T - k))
};

// Regresses dy_t on the deterministic terms of the normalised `regression`, y_{t-1} and
// dy_{t-1} .. dy_{t-p} over t = p+1 .. n-1. Nothing when the regression cannot be fitted.
std::optional<DfOlsFit> df_ols(std::span<const double> y, std::string_view regression, std::uint64_t p);

// Response-surface p-value of a Dickey-Fuller statistic for a normalised regression name.
double adf_pvalue(double tau, std::string_view regression);

// Absent max_lag means the plain Dickey-Fuller regression (p = 0).
Expected<TestResult> adf_test(std::span<const double> x, std::string_view regression,
                              std::optional<std::uint64_t> max_lag);
// KPSS regression names: "ct" (true) detrends, "c" (false) demeans; anything else is an error.
Expected<bool> kpss_trend(std::string_view regression);
// Absent max_lag selects the bandwidth automatically.
Expected<TestResult> kpss_test(std::span<const double> x, std::string_view regression,
                               std::optional<std::uint64_t> max_lag);

// floor(v) as an unsigned count: NaN and negatives give 0, values past the range the largest count.
std::uint64_t saturating_floor(double v);

}  // namespace quarnel::tsa
