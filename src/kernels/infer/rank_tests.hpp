// Rank tests and effect sizes for two samples (Mann-Whitney U, rank-biserial correlation,
// Cliff's delta), and the tests and Fisher-z interval of a Pearson or Spearman correlation.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "kernels/common/expected.hpp"
#include "kernels/infer/common.hpp"

namespace quarnel::infer {

struct MannWhitney {
    double statistic, pvalue;
};
struct RankBiserial {
    double rank_biserial, u_statistic;
};
struct CliffsDelta {
    double delta;
    std::uint64_t dominance_greater, dominance_less;
    const char* magnitude;
};
struct CorrelationTest {
    double correlation, statistic, pvalue, df;
};
struct CorrelationInterval {
    double correlation, ci_lower, ci_upper, z, se;
};

enum class CorrelationKind { Pearson, Spearman };

Expected<MannWhitney> mann_whitney_u(std::span<const double> x, std::span<const double> y,
                                     std::string_view alternative);
Expected<RankBiserial> rank_biserial(std::span<const double> x, std::span<const double> y);
Expected<CliffsDelta> cliffs_delta(std::span<const double> x, std::span<const double> y);
Expected<CorrelationTest> correlation_test(std::span<const double> x, std::span<const double> y,
                                           CorrelationKind kind);
Expected<CorrelationInterval> corr_ci(std::span<const double> x, std::span<const double> y, std::string_view method,
                                      double confidence);

// Pearson's r of two equal-length sequences; "zero variance in x or y" when either is
// constant.
Expected<double> pearson_r(std::span<const double> a, std::span<const double> b);

}  // namespace quarnel::infer
