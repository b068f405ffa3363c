#include "kernels/rolling/cv.hpp"

#include <algorithm>
#include <cmath>

#include "kernels/common/total_order.hpp"
#include "kernels/rolling/restart.hpp"
#include "kernels/rolling/trailing_windows.hpp"

namespace quarnel::rolling {

namespace {

// Sliding Welford over d = x - k: the mean of d and M2. The series' own recurrence is the
// one with k = 0; a restart for lost precision shifts by the window's first value.
// The size of its rounding, what the restart rule carries, is M2 plus the rounding of the
// mean: |mean| * sum |d - mean| (times sqrt(w): a fresh pass carries that error into every
// later term) for a fresh window, and 16 |mean| |d_in - d_out| per step (the roundings of
// the mean add up coherently along a trend rather than as a random walk).
struct Welford {
    double k = 0.0, mean = 0.0, m2 = 0.0;

    // Window x[j .. j + w - 1] from scratch; returns the size of its rounding.
    double fresh(const double* x, std::size_t w) {
        mean = 0.0;
        m2 = 0.0;
        double spread = 0.0;
        for (std::size_t i = 0; i < w; ++i) {
            const double v = x[i] - k;
            const double mean_new = (v - mean) / static_cast<double>(i + 1) + mean;
            m2 = (v - mean_new) * (v - mean) + m2;
            spread += std::fabs(v - mean_new);
            mean = mean_new;
        }
        return m2 + std::fabs(mean) * spread * std::sqrt(static_cast<double>(w));
    }

    // a enters, b leaves; returns the size of the step's rounding.
    double slide(double a, double b, double wd) {
        const double da = a - k, db = b - k;
        const double mean_new = (da - db) / wd + mean;
        m2 = m2 + (((da - mean_new) + db) - mean) * (da - db);
        mean = mean_new;
        return m2 + 16.0 * (std::fabs(mean) * std::fabs(da - db));
    }
};

}  // namespace

void rolling_cv(std::span<const double> x, std::size_t w, std::span<double> out) {
    if (out.empty()) return;
    if (w == 1) { std::fill(out.begin(), out.end(), kNaN); return; }
    const double wd = static_cast<double>(w);
    std::size_t clean_from = 0;  // windows starting before this hold a non-finite value
    for (std::size_t i = 0; i + 1 < w; ++i)
        if (!is_finite_bits(x[i])) clean_from = i + 1;
    Welford run;
    PlainGuard guard(spread_limit(w));
    bool live = false;
    for (std::size_t j = 0; j < out.size(); ++j) {
        const std::size_t in = j + w - 1;
        const double a = x[in];
        if (!is_finite_bits(a)) clean_from = in + 1;
        if (j < clean_from) {
            live = false;
            out[j] = kNaN;
            continue;
        }
        if (live) {
            guard.carry(run.slide(a, x[j - 1], wd));
        } else {
            run.k = 0.0;
            guard.reset(run.fresh(x.data() + j, w));
            live = true;
        }
        if (guard.lost(run.m2)) {
            ++precision_restarts;
            run.k = x[j];
            guard.reset(run.fresh(x.data() + j, w));
        }
        // Rounding can leave M2 slightly negative for a constant window after varied data.
        const double am = std::fabs(run.k + run.mean);
        out[j] = am > 1e-10 ? std::sqrt(std::max(run.m2, 0.0) / (wd - 1.0)) / am : kNaN;
    }
}

}  // namespace quarnel::rolling
