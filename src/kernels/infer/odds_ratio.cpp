// Odds ratio of a 2x2 table with a Wald interval on the log scale.
#include <cmath>
#include <span>

#include "kernels/infer/common.hpp"
#include "kernels/infer/contingency.hpp"
#include "platform/math_functions.hpp"

namespace quarnel::infer {

Expected<OddsRatio> odds_ratio(const TableView& table, double confidence) {
    if (table.rows != 2 || table.cols != 2) return kernel_error("table must be a 2x2 array");
    if (!(confidence > 0.0 && confidence < 1.0)) return kernel_error("confidence must be in (0, 1)");
    if (!table.row_major) return kernel_error("table must be C-contiguous");
    const std::span<const double> cells(table.data, 4);
    // NaN would slip past the sign test and infinities give no odds: both are the caller's mistake.
    if (auto r = reject_nonfinite(cells, "table"); !r.ok()) return kernel_error(r.error());
    for (double v : cells)
        if (v < 0.0) return kernel_error("table entries must be non-negative");

    double a = cells[0], b = cells[1], c = cells[2], d = cells[3];
    // One empty cell makes the ratio 0 or infinite: shift every cell by a half (Haldane).
    if (a == 0.0 || b == 0.0 || c == 0.0 || d == 0.0) {
        a += 0.5;
        b += 0.5;
        c += 0.5;
        d += 0.5;
    }
    const double ratio = (a * d) / (b * c);
    const double log_ratio = std::log(ratio);
    const double se = std::sqrt(1.0 / d + (1.0 / c + (1.0 / b + 1.0 / a)));
    const double z = special::norm_ppf(1.0 - (1.0 - confidence) * 0.5);
    const double h = z * se;
    return OddsRatio{ratio, log_ratio, std::exp(log_ratio - h), std::exp(h + log_ratio), se};
}

}  // namespace quarnel::infer
