// Residual diagnostics: portmanteau tests, Durbin-Watson, Breusch-Godfrey, the runs test and
// the first zero crossing of the autocorrelation function. Degenerate input gives NaN or no
// answer, never an error, except an exog whose row count disagrees with the residuals.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "kernels/tsa/series_sums.hpp"

namespace quarnel::tsa {

TestResult ljung_box(std::span<const double> x, std::uint64_t lags);
TestResult box_pierce(std::span<const double> x, std::uint64_t lags);
double durbin_watson(std::span<const double> x);

// Regressors of the fitted model, row-major rows x cols (cols may be 0).
struct ExogMatrix {
    std::span<const double> values;
    std::size_t rows = 0;
    std::size_t cols = 0;
};

// True when the lag count leaves no room for the auxiliary regression (checked before exog).
bool bg_lags_unusable(std::size_t n, std::uint64_t max_lag);
std::string bg_exog_rows_message(std::size_t exog_rows, std::size_t n);
// Requires !bg_lags_unusable and, with exog, exog->rows == resid.size().
TestResult bg_test(std::span<const double> resid, std::uint64_t max_lag, const ExogMatrix* exog);

struct RunsResult {
    std::uint64_t runs;
    double z;
    double pvalue;
};
RunsResult runs_test(std::span<const double> x);

std::optional<std::uint64_t> acf_zero_crossing(std::span<const double> x, std::uint64_t max_lag);

}  // namespace quarnel::tsa
