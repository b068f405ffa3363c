// Chi-square goodness of fit and independence, one- and two-sample proportion z-tests, the
// odds ratio of a 2x2 table with its Wald interval, and p-value adjustment.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "kernels/common/expected.hpp"
#include "kernels/infer/alternative.hpp"

namespace quarnel::infer {

struct Chi2Test {
    double statistic, pvalue, df;
};

// Upper tail of the chi-square law: NaN for a non-finite or negative statistic or a df that
// is not a positive finite number; 1 - F otherwise, with F's ends mapped exactly.
double chi2_sf(double statistic, double df);

Expected<Chi2Test> chi2_gof(std::span<const double> observed, std::optional<std::span<const double>> expected,
                            bool sum_check);

// A 2-D table as the caller's array lays it out; only a row-major one is read.
struct TableView {
    std::size_t rows, cols;
    bool row_major;      // row stride `cols` elements, column stride 1
    const double* data;  // rows * cols values when row_major
};
Expected<Chi2Test> chi2_independence(const TableView& table);

struct ProportionTest {
    double statistic, pvalue, proportion;
};
Expected<ProportionTest> proportion_ztest(double count, double nobs, double value, std::string_view alternative);

struct TwoProportionTest {
    double statistic, pvalue, proportion1, proportion2, diff;
};
Expected<TwoProportionTest> two_proportions_ztest(double count1, double nobs1, double count2, double nobs2,
                                                  std::string_view alternative);

struct OddsRatio {
    double odds_ratio, log_odds_ratio, ci_lower, ci_upper, se;
};
Expected<OddsRatio> odds_ratio(const TableView& table, double confidence);

// Adjusted p-values in input order; an empty input gives an empty result unchecked.
Expected<std::vector<double>> p_adjust(std::span<const double> pvalues, std::string_view method);

}  // namespace quarnel::infer
