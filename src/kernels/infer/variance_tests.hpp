// Tests across groups (one-way ANOVA, Levene, Bartlett, ANOVA effect sizes), the two-sample
// F test for variances and the chi-square interval for one variance.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "kernels/common/expected.hpp"
#include "kernels/infer/common.hpp"

namespace quarnel::infer {

// A group's left-to-right sum next to its summary: the grand mean adds the group sums.
struct GroupStats {
    double sum;
    SampleMeanVar summary;
};

// What a group must satisfy when it is read.
enum class GroupRule {
    AtLeastTwo,          // n >= 2 (ANOVA, effect sizes)
    NonEmpty,            // n >= 1 (Levene)
    PositiveVariance,    // n >= 2 and a positive variance (Bartlett)
};

// The groups of one call, read in order: each is checked (size, finite values, and for
// Bartlett its variance) and summarised as it arrives, so the first bad group decides the
// error. The slices must stay valid until the test has run.
class GroupList {
public:
    explicit GroupList(GroupRule rule, std::size_t expected = 0) : rule_(rule) {
        values_.reserve(expected);
        stats_.reserve(expected);
    }
    Expected<Ok> add(std::span<const double> values);

    std::size_t size() const { return values_.size(); }
    const std::vector<std::span<const double>>& values() const { return values_; }
    const std::vector<GroupStats>& stats() const { return stats_; }

private:
    GroupRule rule_;
    std::vector<std::span<const double>> values_;
    std::vector<GroupStats> stats_;
};

// Fewer than two groups: the function's own message.
Expected<Ok> require_two_groups(std::size_t k, const char* message);

struct FTest {
    double statistic, pvalue, df_between, df_within;
};
struct Bartlett {
    double statistic, pvalue, df;
};
struct TwoVarianceF {
    double statistic, pvalue, df1, df2;
};
struct AnovaEffectSizes {
    double eta_squared, omega_squared, ss_between, ss_within, ss_total;
};
struct VarianceInterval {
    double variance, ci_lower, ci_upper, df, std, std_ci_lower, std_ci_upper;
};

FTest f_test_oneway(const GroupList& groups);
Expected<FTest> levene_test(const GroupList& groups);
Expected<Bartlett> bartlett_test(const GroupList& groups);
AnovaEffectSizes anova_effect_sizes(const GroupList& groups);
Expected<TwoVarianceF> f_test_var(std::span<const double> x, std::span<const double> y);
Expected<VarianceInterval> var_ci(std::span<const double> x, double confidence);

// Chi-square quantile by bisection on the distribution function, carried on until the
// bracket can shrink no further: 0 for p = 0, +inf for p = 1.
double chi2_quantile_bisect(double p, double df);

}  // namespace quarnel::infer
