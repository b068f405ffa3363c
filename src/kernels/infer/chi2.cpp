// Chi-square goodness of fit and test of independence.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

#include "kernels/infer/common.hpp"
#include "kernels/infer/contingency.hpp"
#include "kernels/rolling/kahan_sum.hpp"
#include "platform/math_functions.hpp"

namespace quarnel::infer {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// 2^-26, about 1.5e-8: the largest relative gap between the observed and expected totals that
// chi2_gof accepts.
constexpr double kSumTolerance = 0x1p-26;

// Plain decimal, no exponent, the shortest digits that read back to the same double.
std::string plain_decimal(double v) {
    char buf[400];  // the longest fixed form of a double is 309 integer digits plus sign
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    return std::string(buf, r.ptr);
}

// Gathers the statistic, its upper-tail p-value and the degrees of freedom into one result for
// both tests.
Chi2Test finish(double statistic, double df) { return {statistic, chi2_sf(statistic, df), df}; }

}  // namespace

double chi2_sf(double statistic, double df) {
    if (!std::isfinite(statistic) || !(std::isfinite(df) && df > 0.0) || statistic < 0.0) return kNaN;
    const double f = special::chi2_cdf(statistic, df);
    // The ends of F are mapped directly, so F = 1 yields exactly 0 and F = 0 exactly 1 without a
    // subtraction.
    if (f >= 1.0) return 0.0;
    if (f <= 0.0) return 1.0;
    const double p = 1.0 - f;
    return p < 0.0 ? 0.0 : p > 1.0 ? 1.0 : p;
}

Expected<Chi2Test> chi2_gof(std::span<const double> observed, std::optional<std::span<const double>> expected,
                            bool sum_check) {
    // Checks run in a fixed order: non-finite, negative, fewer than two categories, zero total; an
    // empty observed fails the count check and an all-zero one the total check.
    if (auto r = reject_nonfinite(observed, "observed"); !r.ok()) return kernel_error(r.error());
    for (double o : observed)
        if (o < 0.0) return kernel_error("observed must be non-negative counts");
    const std::size_t n = observed.size();
    if (n < 2) return kernel_error("chi2_gof requires at least 2 categories");
    double total_observed = 0.0;
    for (double o : observed) total_observed += o;
    if (!(total_observed > 0.0)) return kernel_error("sum(observed) must be > 0");

    rolling::KahanSum chi2;
    if (!expected) {
        // With no expected counts every category expects total / n: observed {3, 5} gives e = 4,
        // chi2 = 1/4 + 1/4 = 0.5 and df = 1.
        const double e = total_observed / static_cast<double>(n);
        for (double o : observed) {
            const double d = o - e;
            chi2.add(d * d / e);
        }
        return finish(chi2.s, static_cast<double>(n - 1));
    }
    const std::span<const double> exp = *expected;
    if (auto r = reject_nonfinite(exp, "expected"); !r.ok()) return kernel_error(r.error());
    if (exp.size() != n) return kernel_error("expected must have same length as observed");
    for (double e : exp)
        if (!(e > 0.0)) return kernel_error("expected must be strictly positive");
    if (sum_check) {
        double total_expected = 0.0;
        for (double e : exp) total_expected += e;
        if (!(total_expected > 0.0)) return kernel_error("sum(expected) must be > 0");
        // Measured against the smaller total: observed summing to 100 and expected to 101 gives
        // rel = 0.01, far above the tolerance, so the call fails.
        const double rel = std::fabs(total_observed - total_expected) / std::min(total_observed, total_expected);
        if (rel > kSumTolerance)
            return kernel_error(
                "For each axis slice, the sum of the observed frequencies must agree with the sum of the expected "
                "frequencies to a relative tolerance of " +
                plain_decimal(kSumTolerance) + ", but the percent differences are:\n" + plain_decimal(rel));
    }
    for (std::size_t i = 0; i < n; ++i) {
        const double d = observed[i] - exp[i];
        chi2.add(d * d / exp[i]);
    }
    return finish(chi2.s, static_cast<double>(n - 1));
}

Expected<Chi2Test> chi2_independence(const TableView& table) {
    const std::size_t rows = table.rows, cols = table.cols;
    // Shape and layout are checked before any cell is read, so a view that is not row-major is
    // never dereferenced.
    if (rows <= 1 || cols <= 1) return kernel_error("contingency table must be at least 2x2");
    if (!table.row_major) return kernel_error("table must be C-contiguous float64");
    const std::span<const double> cells(table.data, rows * cols);
    if (auto r = reject_nonfinite(cells, "table"); !r.ok()) return kernel_error(r.error());
    for (double v : cells)
        if (v < 0.0) return kernel_error("table must be non-negative counts");

    std::vector<double> row_sum(rows, 0.0), col_sum(cols, 0.0);
    double total = 0.0;
    for (std::size_t i = 0; i < rows; ++i)
        for (std::size_t j = 0; j < cols; ++j) {
            const double v = cells[i * cols + j];
            row_sum[i] += v;
            col_sum[j] += v;
            total += v;
        }
    // An all-zero table stops here, before the expected counts become 0 / 0.
    if (total <= 0.0) return kernel_error("sum(table) must be > 0");

    rolling::KahanSum chi2;
    for (std::size_t i = 0; i < rows; ++i)
        for (std::size_t j = 0; j < cols; ++j) {
            // Expected count under independence: table {{10, 20}, {30, 40}} has row sums 30, 70,
            // column sums 40, 60 and total 100, so e00 = 12, and the four cells add to about 0.794
            // with df = 1.
            const double e = row_sum[i] * col_sum[j] / total;
            if (!(e > 0.0)) continue;  // an empty row or column has nothing to compare
            const double d = cells[i * cols + j] - e;
            chi2.add(d * d / e);
        }
    const double df = static_cast<double>((rows - 1) * (cols - 1));  // below rows * cols: no wrap
    return finish(chi2.s, df);
}

}  // namespace quarnel::infer
