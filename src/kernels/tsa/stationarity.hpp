// Composite stationarity tests built on the Dickey-Fuller machinery: Phillips-Perron,
// Zivot-Andrews with one structural break, the variance ratio, and convenience tests that run
// ADF or KPSS on transformed copies of the series with a decision at the 5 % level.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "kernels/common/expected.hpp"
#include "kernels/tsa/dickey_fuller.hpp"

namespace quarnel::tsa {

Expected<TestResult> pp_test(std::span<const double> x, std::string_view regression);

struct ZivotAndrewsResult {
    double stat;
    std::uint64_t breakpoint;
    double pvalue;
};
ZivotAndrewsResult zivot_andrews_test(std::span<const double> x, std::optional<std::uint64_t> max_lag);

struct VarianceRatioResult {
    double vr, z, pvalue;
};
VarianceRatioResult variance_ratio_test(std::span<const double> x, std::uint64_t q);

struct IntegrationOrder {
    bool is_i0, is_i1;
    double adf_level, adf_diff1;
};
IntegrationOrder integration_order_test(std::span<const double> x);

struct Decision {
    double stat, pvalue;
    bool is_stationary;
};
Decision seasonal_diff_test(std::span<const double> x, std::uint64_t period);

struct LagTest {
    std::uint64_t lag;
    double stat, pvalue;
};
std::vector<LagTest> seasonal_unit_root_test(std::span<const double> x, std::uint64_t period);

Decision trend_stationarity_test(std::span<const double> x);

}  // namespace quarnel::tsa
