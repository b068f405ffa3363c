/*
 * Computes rolling means and sample standard deviations in one pass. The engine sums the first
 * window afresh, then for each later window adds the entering value to compensated sums, removes
 * the leaving one, and emits the mean and standard deviation from those sums. The template flags
 * keep only the sums that a requested output needs. Each group of sums tracks the first window
 * that holds no poisoning term and rebuilds itself there; between such events, a CompensatedGuard
 * per group rebuilds the sums when it judges their precision lost. Variance and z-score are
 * derived from the engine's standard deviations afterwards.
 */
#include "kernels/rolling/running_mean_std.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "kernels/common/total_order.hpp"
#include "kernels/rolling/kahan_sum.hpp"
#include "kernels/rolling/restart.hpp"

namespace quarnel::rolling {
namespace {

constexpr double kNan = std::numeric_limits<double>::quiet_NaN();

template <bool kMean, bool kStd>
class RunningMeanStd {
public:
    RunningMeanStd(const double* x, std::size_t w, double* means, double* stds)
        : x_(x), w_(w), wd_(static_cast<double>(w)), wm1_(static_cast<double>(w - 1)), means_(means),
          stds_(stds), level_(kLevelLimit), spread_(spread_limit(w)) {}

    void run(std::size_t windows) {
        if constexpr (kMean) start_mean(0);
        if constexpr (kStd) start_std(0);
        emit(0);
        for (std::size_t j = 1; j < windows; ++j) {
            const double a = x_[j + w_ - 1];
            const double b = x_[j - 1];
            if constexpr (kMean) {
                // An entering non-finite value at index j + w - 1 poisons every window up to j + w
                // - 1. For example, w = 4 and a NaN entering at j = 5 (index 8) give a clean-from
                // of 9, the first window that starts past it.
                if (!is_finite_bits(a)) mean_clean_from_ = j + w_;
                if (j == mean_clean_from_) {  // the last non-finite value just left
                    start_mean(j);
                } else {
                    s_.add(a);
                    s_.add(-b);
                    abs_ += std::fabs(a) - std::fabs(b);
                    // Poisoned sums are neither fed to the guard nor judged by it, since they are
                    // rebuilt at the clean-from window anyway.
                    if (j > mean_clean_from_) {
                        level_.carry(abs_);
                        if (level_.lost(abs_)) [[unlikely]] restart_mean(j);
                    }
                }
            }
            if constexpr (kStd) {
                const double da = a - k_, db = b - k_;
                // The square is tested rather than da alone, so a finite value whose deviation
                // squares to infinity also poisons the shifted sums until it leaves.
                if (!is_finite_bits(da * da)) std_clean_from_ = j + w_;
                if (j == std_clean_from_) {
                    start_std(j);
                } else {
                    s1_.add(da);
                    s1_.add(-db);
                    s2_.add(da * da);
                    s2_.add(-(db * db));
                    // Kept up to date on every step, poisoned or not, because emit reads it for
                    // every window.
                    centred_ = s2_.s - s1_.s * s1_.s / wd_;
                    // A window of one value has no spread to judge, and its standard deviation is
                    // NaN anyway.
                    if (j > std_clean_from_ && w_ > 1) {
                        spread_.carry(s2_.s);
                        if (spread_.lost(centred_)) [[unlikely]] restart_std(j);
                    }
                }
            }
            emit(j);
        }
    }

private:
    // Window j summed from scratch, in index order, as for the first window of a series;
    // the shifted sums take K = x[j].
    void start_mean(std::size_t j) {
        s_ = KahanSum{};
        abs_ = 0.0;
        for (std::size_t i = j; i < j + w_; ++i) {
            const double v = x_[i];
            // A non-finite value at index i keeps every window up to i from being clean, so
            // clean-from becomes i + 1.
            if (!is_finite_bits(v)) mean_clean_from_ = i + 1;
            s_.add(v);
            abs_ += std::fabs(v);
        }
        level_.reset(abs_);
    }
    void start_std(std::size_t j) {
        s1_ = s2_ = KahanSum{};
        // A non-finite first value would make every deviation non-finite, so K falls back to 0.
        k_ = is_finite_bits(x_[j]) ? x_[j] : 0.0;
        for (std::size_t i = j; i < j + w_; ++i) {
            const double d = x_[i] - k_;
            if (!is_finite_bits(d * d)) std_clean_from_ = i + 1;
            s1_.add(d);
            s2_.add(d * d);
        }
        spread_.reset(s2_.s);
        centred_ = s2_.s - s1_.s * s1_.s / wd_;
    }
    // Only precision restarts are counted; rebuilds at clean-from windows call start_mean
    // directly.
    void restart_mean(std::size_t j) {
        ++precision_restarts;
        start_mean(j);
    }
    void restart_std(std::size_t j) {
        ++precision_restarts;
        start_std(j);
    }

    void emit(std::size_t j) {
        if constexpr (kMean) means_[j] = s_.s / wd_;
        if constexpr (kStd) {
            if (w_ == 1) {
                stds_[j] = kNan;
            } else {
                const double var = centred_ / wm1_;
                // Negative rounding residues of the centred sum clamp to 0, while a NaN variance
                // is passed through explicitly as NaN.
                stds_[j] = std::isnan(var) ? kNan : std::sqrt(std::max(var, 0.0));
            }
        }
    }

    const double* x_;
    std::size_t w_;
    double wd_, wm1_;
    double* means_;
    double* stds_;
    KahanSum s_, s1_, s2_;
    double abs_ = 0.0;  // sum of |x| over the window: the scale of the means
    double k_ = 0.0;
    double centred_ = 0.0;  // S2 - S1^2 / w of the current window
    CompensatedGuard level_, spread_;
    // First window index holding no term that poisoned the sums so far (a non-finite value;
    // for the shifted sums also a square that overflows).
    std::size_t mean_clean_from_ = 0, std_clean_from_ = 0;
};

template <bool kMean, bool kStd>
void run_engine(std::span<const double> x, std::size_t w, double* means, double* stds) {
    const std::size_t windows = full_windows(x.size(), w);
    // With no full window, nothing is written.
    if (windows == 0) return;
    RunningMeanStd<kMean, kStd>(x.data(), w, means, stds).run(windows);
}

}  // namespace

void rolling_mean_std_vec(std::span<const double> x, std::size_t w, std::span<double> means,
                          std::span<double> stds) {
    // An empty span means that output is not wanted; with both spans empty, nothing is computed.
    const bool want_mean = !means.empty(), want_std = !stds.empty();
    if (want_mean && want_std) run_engine<true, true>(x, w, means.data(), stds.data());
    else if (want_mean) run_engine<true, false>(x, w, means.data(), nullptr);
    else if (want_std) run_engine<false, true>(x, w, nullptr, stds.data());
}

void rolling_var_vec(std::span<const double> x, std::size_t w, std::span<double> out) {
    rolling_mean_std_vec(x, w, {}, out);
    for (double& v : out) v = v * v;
}

void rolling_zscore_vec(std::span<const double> x, std::size_t w, std::span<double> out) {
    std::vector<double> means(out.size());
    rolling_mean_std_vec(x, w, means, out);  // the stds land in `out`, then become scores
    for (std::size_t j = 0; j < out.size(); ++j) {
        const double s = out[j];
        if (!is_finite_bits(s)) out[j] = kNan;
        else if (s > 0.0) out[j] = (x[j] - means[j]) / s;
        else out[j] = 0.0;
    }
}

}  // namespace quarnel::rolling
