/*
 * Runs permutation tests of a mean difference and of a correlation, and computes jackknife
 * estimates of the mean. Each test first computes the observed statistic; permuted_stats then
 * spreads the permutations over pooled slices, each slot written from a fresh copy of the pristine
 * data shuffled with the stream seeded for that slot's index. count_extreme and
 * permutation_p_value turn the permuted values into a p-value. The jackknife functions derive each
 * leave-out mean from the total sum by subtraction rather than summing every subsample again.
 */
#include "kernels/resample/permutation.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "kernels/resample/random_stream.hpp"
#include "kernels/resample/resample_sums.hpp"

namespace quarnel::resample {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A permuted statistic counts when it is at least as extreme as the observed one; a NaN on
// either side never counts.
bool extreme(infer::Alternative alternative, double permuted, double observed) {
    // Comparisons with NaN are false, so a NaN on either side never counts; two-sided compares
    // magnitudes, so observed -0.4 and permuted 0.5 count.
    switch (alternative) {
        case infer::Alternative::TwoSided: return std::fabs(permuted) >= std::fabs(observed);
        case infer::Alternative::Greater: return permuted >= observed;
        case infer::Alternative::Less: return permuted <= observed;
    }
    // Reached only for a value outside the three enumerators.
    return false;
}

double sum_of(const double* v, std::size_t n) {
    double s = 0.0;
    for (std::size_t i = 0; i < n; ++i) s += v[i];
    return s;
}

// Two in-order sums in one loop, so that their addition chains overlap.
void sums_of_two(const double* a, std::size_t na, const double* b, std::size_t nb, double& sa, double& sb) {
    double s = 0.0, t = 0.0;
    const std::size_t common = std::min(na, nb);
    for (std::size_t i = 0; i < common; ++i) {
        s += a[i];
        t += b[i];
    }
    for (std::size_t i = common; i < na; ++i) s += a[i];
    for (std::size_t i = common; i < nb; ++i) t += b[i];
    sa = s;
    sb = t;
}

// Each task restores its buffer from the pristine copy, shuffles it with its own stream and
// writes stat(buffer) to the permutation's slot.
template <class Stat>
void permuted_stats(const std::vector<double>& pristine, std::uint64_t base, std::span<double> out, const Poll& poll,
                    Stat&& stat) {
    const std::size_t len = pristine.size();
    const std::size_t words = len <= kColumnsLimit ? words_for_shuffle(len) : 0;
    pooled(out.size(), 2 * len, poll, [&](std::size_t first, std::size_t end) {
        // One buffer per slice, not per permutation, so allocation happens once per task.
        std::vector<double> buf(len);
        detail::by_groups(len, words, base, first, end, [&](auto* src, std::size_t i, auto lanes) {
            for (int l = 0; l < decltype(lanes)::value; ++l) {
                // Restoring before each shuffle makes every permutation depend only on its own
                // stream, not on the previous shuffle's result.
                std::memcpy(buf.data(), pristine.data(), len * sizeof(double));
                shuffle_from(src[l], buf.data(), len);
                out[i + l] = stat(buf.data());
            }
        });
    });
}

}  // namespace

std::uint64_t count_extreme(std::span<const double> permuted, double observed, infer::Alternative alternative) {
    std::uint64_t c = 0;
    // The bool adds 0 or 1.
    for (double v : permuted) c += extreme(alternative, v, observed);
    return c;
}

double permutation_p_value(std::uint64_t count, std::uint64_t b) {
    // Example: 4 extreme out of 999 gives 5 / 1000 = 0.005; the added ones keep the p-value at or
    // above 1 / (B + 1).
    return (static_cast<double>(count) + 1.0) / (static_cast<double>(b) + 1.0);
}

MeanDiffObserved observe_mean_diff(std::span<const double> x, std::span<const double> y) {
    // Plain left-to-right sums from 0.0, the same order sums_of_two uses, so a permutation
    // reproducing the original split gives exactly the observed value under the >= tests.
    return {sum_of(x.data(), x.size()) / static_cast<double>(x.size()) -
            sum_of(y.data(), y.size()) / static_cast<double>(y.size())};
}

void permute_mean_diff(std::span<const double> x, std::span<const double> y, std::uint64_t base,
                       std::span<double> permuted, const Poll& poll) {
    const std::size_t nx = x.size(), ny = y.size();
    const double dx = static_cast<double>(nx), dy = static_cast<double>(ny);
    // x comes first, so after shuffling the first nx values form the x group and the rest the y
    // group.
    std::vector<double> pooled_data(x.begin(), x.end());
    pooled_data.insert(pooled_data.end(), y.begin(), y.end());
    permuted_stats(pooled_data, base, permuted, poll, [&](const double* v) {
        double sx, sy;
        sums_of_two(v, nx, v + nx, ny, sx, sy);
        return sx / dx - sy / dy;
    });
}

CorrObserved observe_corr(std::span<const double> x, std::span<const double> y) {
    const std::size_t n = x.size();
    const double dn = static_cast<double>(n);
    double sx = 0.0, sy = 0.0, sxx = 0.0, syy = 0.0, sxy = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        sx += x[i];
        sy += y[i];
        sxx += x[i] * x[i];
        syy += y[i] * y[i];
        sxy += x[i] * y[i];
    }
    const double mx = sx / dn, my = sy / dn;
    const double vx = sxx / dn - mx * mx, vy = syy / dn - my * my;
    // Population variances from one pass can round to zero or below; either variance not positive
    // gives NaN.
    const double r = (vx <= 0.0 || vy <= 0.0) ? kNaN : (sxy / dn - my * mx) / std::sqrt(vy * vx);
    // mean_x and var_x are returned so permute_corr can reuse them, since x is never shuffled.
    return {r, mx, vx};
}

void permute_corr(std::span<const double> x, std::span<const double> y, const CorrObserved& obs, std::uint64_t base,
                  std::span<double> permuted, const Poll& poll) {
    const std::size_t n = x.size();
    const double dn = static_cast<double>(n), mx = obs.mean_x, vx = obs.var_x;
    // Only y is shuffled against the fixed x, so obs supplies x's moments for every permutation.
    const std::vector<double> pristine(y.begin(), y.end());
    const double* xs = x.data();
    permuted_stats(pristine, base, permuted, poll, [&](const double* v) {
        double s = 0.0, ss = 0.0, sp = 0.0;
        for (std::size_t i = 0; i < n; ++i) {
            s += v[i];
            ss += v[i] * v[i];
            sp += xs[i] * v[i];
        }
        const double m = s / dn;
        const double var = ss / dn - m * m;
        if (vx <= 0.0 || var <= 0.0) return kNaN;
        const double rp = (sp / dn - m * mx) / std::sqrt(vx * var);
        // Non-finite correlations become NaN, which count_extreme never counts.
        return std::isfinite(rp) ? rp : kNaN;
    });
}

std::vector<double> influence_mean(std::span<const double> x) {
    const std::size_t n = x.size();
    if (n < 2) return {};
    const double s = sum_of(x.data(), n);
    const double theta = s / static_cast<double>(n), m1 = static_cast<double>(n - 1);
    std::vector<double> out(n);
    // Scaling theta minus the leave-out mean by n - 1 equals x[i] - theta: for {1, 2, 3}, the
    // first leave-out mean is 2.5 and (2 - 2.5) * 2 = -1.
    for (std::size_t i = 0; i < n; ++i) out[i] = (theta - (s - x[i]) / m1) * m1;
    return out;
}

JackknifeResult jackknife_mean(std::span<const double> x) {
    const std::size_t n = x.size();
    if (n < 2) return {kNaN, kNaN, kNaN};
    const double dn = static_cast<double>(n), m1 = static_cast<double>(n - 1);
    const double s = sum_of(x.data(), n), theta = s / dn;
    double lsum = 0.0;
    for (double v : x) lsum += (s - v) / m1;
    const double lbar = lsum / dn;
    double ss = 0.0;
    for (double v : x) {
        const double d = (s - v) / m1 - lbar;
        ss += d * d;
    }
    // Jackknife estimate n * theta - (n - 1) * mean of leave-out means; bias is its distance from
    // theta, and se scales their spread by (n - 1) / n.
    const double j = theta * dn - lbar * m1;
    return {j, j - theta, std::sqrt(m1 / dn * ss)};
}

Interval jackknife_mean_ci(std::span<const double> x, double conf) {
    const std::size_t n = x.size();
    if (n < 2) return {kNaN, kNaN, kNaN};
    const double dn = static_cast<double>(n), m1 = static_cast<double>(n - 1);
    const double s = sum_of(x.data(), n), theta = s / dn;
    std::vector<double> loo(n);
    double lsum = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        loo[i] = (s - x[i]) / m1;
        lsum += loo[i];
    }
    const double j = theta * dn - m1 * (lsum / dn);
    // Example: n = 20, conf = 0.9 gives a = 0.05, so the bounds are loo[1] and loo[19].
    sort_draws(loo);
    if (conf != conf) return {j, kNaN, kNaN};
    const double a = (1.0 - conf) * 0.5;
    return {j, loo[floor_rank(a, n)], loo[floor_rank(1.0 - a, n)]};
}

JackknifeResult delete_d_jackknife_mean(std::span<const double> x, std::uint64_t d) {
    const std::size_t n = x.size();
    if (d == 0 || n <= 2 || d >= n - 1) return {kNaN, kNaN, kNaN};
    const double s = sum_of(x.data(), n);
    std::vector<double> theta;
    theta.reserve(n / d + 1);
    // Contiguous blocks of d; the last may be shorter: n = 10, d = 3 gives blocks of sizes 3, 3, 3
    // and 1.
    for (std::size_t start = 0; start < n; start += d) {
        const std::size_t size = std::min<std::size_t>(d, n - start);
        const double t = (s - sum_of(x.data() + start, size)) / static_cast<double>(n - size);
        // Non-finite block estimates are dropped, so t can be smaller than the block count and the
        // formulas below use t.
        if (std::isfinite(t)) theta.push_back(t);
    }
    const std::size_t t = theta.size();
    if (t == 0) return {kNaN, kNaN, kNaN};
    const double dt = static_cast<double>(t);
    double tsum = 0.0;
    for (double v : theta) tsum += v;
    const double tbar = tsum / dt;
    double ss = 0.0;
    for (double v : theta) ss += (v - tbar) * (v - tbar);
    const double mean = s / static_cast<double>(n);
    const double j = mean * dt - tbar * (dt - 1.0);
    return {j, j - mean, std::sqrt((dt - 1.0) / dt * ss)};
}

double jackknife_after_bootstrap_se_mean(std::span<const double> x, std::uint64_t b, std::uint64_t base, const Poll& poll) {
    const std::size_t n = x.size(), m = n - 1;
    const double dm = static_cast<double>(m), db = static_cast<double>(b);
    std::vector<double> se(n);
    // One task costs B * (n - 1) draws; the slices are cut by that.
    const std::size_t cost = b > std::numeric_limits<std::size_t>::max() / m ? std::numeric_limits<std::size_t>::max() : b * m;
    pooled(n, cost, poll, [&](std::size_t first, std::size_t end) {
        std::vector<double> sub(m), means(b);
        const std::uint64_t zone = index_zone(m);
        for (std::size_t i = first; i < end; ++i) {
            // The two copies build x without x[i]: the prefix before i, then the suffix after it.
            std::memcpy(sub.data(), x.data(), i * sizeof(double));
            std::memcpy(sub.data() + i, x.data() + i + 1, (m - i) * sizeof(double));
            // Seeding from the deleted index makes each deletion's resamples depend only on base
            // and i, not on which task runs it.
            SequentialStream g(seed_stream(resample_seed(base, i)));
            double total = 0.0;
            for (auto& mean : means) {
                double s = 0.0;
                for (std::size_t k = 0; k < m; ++k) s += sub[uniform_index_from(g, m, zone)];
                mean = s / dm;
                total += mean;
            }
            const double mbar = total / db;
            double ss = 0.0;
            for (double v : means) ss += (v - mbar) * (v - mbar);
            // Divisor B - 1, or 1 when B = 1, matching draws_se.
            se[i] = std::sqrt(ss / (b >= 2 ? db - 1.0 : 1.0));
        }
    });
    double total = 0.0;
    for (double v : se) total += v;
    const double sbar = total / static_cast<double>(n);
    double ss = 0.0;
    for (double v : se) ss += (v - sbar) * (v - sbar);
    // Jackknife standard error of the n per-deletion standard errors, scaled by (n - 1) / n.
    return std::sqrt(static_cast<double>(n - 1) / static_cast<double>(n) * ss);
}

}  // namespace quarnel::resample
