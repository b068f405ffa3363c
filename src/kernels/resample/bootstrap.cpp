/*
 * Turns a sample into bootstrap replicates of its mean, median or standard deviation, and builds
 * BCa and bootstrap-t intervals, Bayesian-bootstrap draws and resampled correlations. Each
 * function hands index ranges of the B resamples to pooled. Some paths seed each resample with
 * resample_seed(base, i); others pass base and the range to for_each_resample_sums,
 * for_each_resample_pairs or detail::by_groups. resample_draws picks a path per statistic: running
 * sums for the mean and the one-pass or population std, kept indices for the two-pass std, and
 * MedianPlan rank histograms for medians unless the data needs sorting.
 */
#include "kernels/resample/bootstrap.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numeric>
#include <vector>

#include "kernels/resample/random_stream.hpp"
#include "kernels/resample/resample_sums.hpp"

namespace quarnel::resample {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Population standard deviation from the sum and the sum of squares, v = s2/n - m^2: 1, 2, 3 gives
// s1 = 6, s2 = 14 and v = 14/3 - 4 = 0.667. A v rounded below zero gives 0, and a NaN is returned
// as NaN.
double pop_std(double s1, double s2, double n) {
    const double m = s1 / n;
    const double v = s2 / n - m * m;
    if (v > 0.0) return std::sqrt(v);
    return v != v ? v : 0.0;
}

// Sample form (s2 - n m^2) / (n - 1): the same 1, 2, 3 gives (14 - 12) / 2 = 1. NaN is passed
// through, and a non-positive variance from rounding gives 0.
double one_pass_std(double s1, double s2, double n) {
    const double m = s1 / n;
    const double var = (s2 - (n * m) * m) / (n - 1.0);
    if (var != var) return var;
    return var <= 0.0 ? 0.0 : std::sqrt(var);
}

// Median of values already sorted (NaN last).
double middle(const double* v, std::size_t n) { return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) * 0.5; }

// Resample medians by counting: with x sorted once (stable, NaN last), a resample is a
// histogram over the ranks of x, and its order statistics are read by a running count, with
// no sort per resample. Equal ranks hold bit-identical values unless x mixes -0.0 with +0.0
// or holds NaN; then the exact path sorts each resample's values instead.
struct MedianPlan {
    bool counting = false;
    std::vector<std::uint32_t> rank;  // rank of x[i]
    std::vector<double> sorted;

    explicit MedianPlan(std::span<const double> x) {
        const std::size_t n = x.size();
        bool nan = false, neg_zero = false, pos_zero = false;
        for (double v : x) {
            nan |= v != v;
            if (v == 0.0) (std::signbit(v) ? neg_zero : pos_zero) = true;
        }
        // Counting is refused when x holds NaN, holds both signed zeros, or has more values than a
        // 32-bit rank can number. counting then stays false, and resample_draws falls back to the
        // sorting path.
        if (nan || (neg_zero && pos_zero) || n > std::numeric_limits<std::uint32_t>::max()) return;
        counting = true;
        std::vector<std::uint32_t> order(n), tmp(n);
        std::iota(order.begin(), order.end(), 0u);
        // A single value needs no sort, since order is already the identity.
        if (n > 1) radix_sort(order.data(), tmp.data(), n, [&](std::uint32_t i) { return draw_key(x[i]); });
        rank.resize(n);
        sorted.resize(n);
        for (std::size_t r = 0; r < n; ++r) {
            // Ties get distinct ranks, but sorted holds the same value at each of them, so which
            // tied rank a draw lands on does not change the value read.
            rank[order[r]] = static_cast<std::uint32_t>(r);
            sorted[r] = x[order[r]];
        }
    }

    // Value of the k-th smallest drawn element, continuing a scan at (pos, seen).
    double kth(const std::uint32_t* counts, std::size_t k, std::size_t& pos, std::size_t& seen) const {
        while (seen + counts[pos] <= k) seen += counts[pos++];
        return sorted[pos];
    }

    double median(const std::uint32_t* counts, std::size_t n) const {
        std::size_t pos = 0, seen = 0;
        // For even n, the second kth call resumes the scan where the first stopped, which works
        // because k only grows. Example: n = 4 with counts [2, 0, 1, 1]. k = 1 stops at rank 0,
        // and k = 2 skips ranks 0 and 1 and stops at rank 2, so the median is (sorted[0] +
        // sorted[2]) / 2.
        if (n % 2) return kth(counts, n / 2, pos, seen);
        const double lo = kth(counts, n / 2 - 1, pos, seen);
        const double hi = kth(counts, n / 2, pos, seen);
        return (lo + hi) * 0.5;
    }
};

// Resamples that need the drawn values kept in draw order: the exact median path and the
// two-pass standard deviation.
struct ValueWorker {
    std::span<const double> x;
    std::uint64_t zone;
    std::vector<std::uint64_t> idx;
    std::vector<double> scratch;
    // idx and scratch are sized n once per worker and reused for each resample of its range.
    explicit ValueWorker(std::span<const double> xs) : x(xs), zone(index_zone(xs.size())), idx(xs.size()), scratch(xs.size()) {}

    void draw_indices(std::uint64_t seed) {
        ResampleRng g = seed_stream(seed);
        // Each call starts a fresh stream from the seed it is given, so the indices depend only on
        // that seed.
        for (auto& i : idx) i = uniform_index(g, x.size(), zone);
    }
};

double two_pass_std(std::span<const double> x, std::span<const std::uint64_t> idx) {
    const std::size_t n = idx.size();
    // Fewer than two values give NaN instead of a division by zero.
    if (n < 2) return kNaN;
    double s = 0.0;
    // The mean is found first and the squared deviations from it second, instead of using the
    // one-pass sums.
    for (std::uint64_t i : idx) s += x[i];
    const double m = s / static_cast<double>(n);
    double ss = 0.0;
    for (std::uint64_t i : idx) {
        const double d = x[i] - m;
        ss += d * d;
    }
    return std::sqrt(ss / static_cast<double>(n - 1));
}

}  // namespace

std::optional<Stat> match_stat(std::string_view name) {
    if (name == "mean") return Stat::Mean;
    if (name == "median") return Stat::Median;
    if (name == "std") return Stat::Std;
    // Any other spelling, including a different case, yields no statistic.
    return std::nullopt;
}

double median_from_indices(std::span<const double> x, std::span<const std::uint64_t> idx, std::span<double> scratch) {
    const std::size_t m = idx.size();
    // scratch must hold at least idx.size() values; only its first m are written and sorted.
    for (std::size_t k = 0; k < m; ++k) scratch[k] = x[idx[k]];
    sort_draws(scratch.first(m));
    return middle(scratch.data(), m);
}

void resample_draws(std::span<const double> x, Stat stat, StdForm form, std::uint64_t base, std::span<double> draws,
                    const Poll& poll) {
    const std::size_t n = x.size(), b = draws.size();
    const double dn = static_cast<double>(n);
    // The mean and the one-pass and population std need only per-resample sums, and the sum of
    // squares is requested only for the std.
    if (stat == Stat::Mean || (stat == Stat::Std && form != StdForm::TwoPass)) {
        const bool squares = stat == Stat::Std;
        pooled(b, n, poll, [&](std::size_t first, std::size_t end) {
            for_each_resample_sums(x, base, first, end, squares, [&](std::size_t i, double s1, double s2) {
                if (stat == Stat::Mean) draws[i] = s1 / dn;
                else draws[i] = form == StdForm::Population ? pop_std(s1, s2, dn) : one_pass_std(s1, s2, dn);
            });
        });
        return;
    }
    if (stat == Stat::Std) {  // two-pass sample form
        // Two-pass std: each resample's indices are kept so that its values can be read twice.
        pooled(b, 2 * n, poll, [&](std::size_t first, std::size_t end) {
            ValueWorker w(x);
            for (std::size_t i = first; i < end; ++i) {
                w.draw_indices(resample_seed(base, i));
                draws[i] = two_pass_std(x, w.idx);
            }
        });
        return;
    }
    const MedianPlan plan(x);
    // When counting is refused, each resample's values are copied out and sorted.
    if (!plan.counting) {
        pooled(b, 4 * n, poll, [&](std::size_t first, std::size_t end) {
            ValueWorker w(x);
            for (std::size_t i = first; i < end; ++i) {
                w.draw_indices(resample_seed(base, i));
                draws[i] = median_from_indices(x, w.idx, w.scratch);
            }
        });
        return;
    }
    pooled(b, 2 * n, poll, [&](std::size_t first, std::size_t end) {
        std::vector<std::uint32_t> counts(n);
        const std::uint32_t* rank = plan.rank.data();
        const std::uint64_t zone = index_zone(n);
        // Counting median: for each lane's stream, n draws fill a histogram over the ranks of x,
        // which is cleared for every resample. The median is then read from the histogram without
        // sorting.
        detail::by_groups(n, words_for(n, n), base, first, end, [&](auto* src, std::size_t i, auto lanes) {
            for (int l = 0; l < decltype(lanes)::value; ++l) {
                std::memset(counts.data(), 0, n * sizeof(std::uint32_t));
                // Each drawn index is mapped to its rank, so the counts lie in sorted order.
                for (std::size_t k = 0; k < n; ++k) ++counts[rank[uniform_index_from(src[l], n, zone)]];
                draws[i + l] = plan.median(counts.data(), n);
            }
        });
    });
}

double draws_se(std::span<const double> draws) {
    const std::size_t b = draws.size();
    // Starting at -0.0 keeps a sum of all -0.0 draws at -0.0, where +0.0 would turn it positive.
    double sum = -0.0;
    for (double d : draws) sum += d;
    const double mean = sum / static_cast<double>(b);
    double ss = 0.0;
    for (double d : draws) ss += (d - mean) * (d - mean);
    // The denominator is b - 1, or 1 for a single draw, which then gives 0 for a finite draw.
    return std::sqrt(ss / static_cast<double>(b >= 2 ? b - 1 : 1));
}

// The observed statistic uses the same forms as the draws bca_interval requests: sorting for the
// median and the one-pass sample std.
double sample_statistic(std::span<const double> x, Stat stat) {
    const std::size_t n = x.size();
    const double dn = static_cast<double>(n);
    switch (stat) {
        case Stat::Mean: {
            double s = 0.0;
            for (double v : x) s += v;
            return s / dn;
        }
        case Stat::Median: {
            std::vector<double> v(x.begin(), x.end());
            sort_draws(v);
            return middle(v.data(), n);
        }
        case Stat::Std: {
            double s1 = 0.0, s2 = 0.0;
            for (double v : x) {
                s1 += v;
                s2 += v * v;
            }
            return one_pass_std(s1, s2, dn);
        }
    }
    return kNaN;
}

namespace {

// Leave-one-out statistics of the BCa acceleration, without n recomputations.
std::vector<double> jackknife_values(std::span<const double> x, Stat stat) {
    const std::size_t n = x.size();
    // m1 = n - 1 is the size of each leave-one-out sample.
    const double m1 = static_cast<double>(n - 1);
    std::vector<double> j(n);
    if (stat == Stat::Mean) {
        double s = 0.0;
        for (double v : x) s += v;
        // The mean without x_i is (s - x_i) / (n - 1); for 1, 2, 3 this gives 2.5, 2 and 1.5.
        for (std::size_t i = 0; i < n; ++i) j[i] = (s - x[i]) / m1;
    } else if (stat == Stat::Std) {
        double s1 = 0.0, s2 = 0.0;
        for (double v : x) {
            s1 += v;
            s2 += v * v;
        }
        const double m2 = static_cast<double>(n - 2);
        for (std::size_t i = 0; i < n; ++i) {
            const double mi = (s1 - x[i]) / m1;
            // Leave-one-out sample variance from the reduced sums, divided by n - 2. For 1, 2, 3,
            // dropping 1 gives mi = 2.5 and (14 - 1 - 2 * 6.25) / 1 = 0.5. Non-positive results
            // give 0.
            const double vi = (s2 - x[i] * x[i] - (mi * m1) * mi) / m2;
            j[i] = vi <= 0.0 ? 0.0 : std::sqrt(vi);
        }
    } else {
        std::vector<std::size_t> order(n), tmp(n);
        std::iota(order.begin(), order.end(), std::size_t{0});
        radix_sort(order.data(), tmp.data(), n, [&](std::size_t i) { return draw_key(x[i]); });
        std::vector<double> s(n);
        std::vector<std::size_t> rank(n);
        for (std::size_t r = 0; r < n; ++r) {
            s[r] = x[order[r]];
            rank[order[r]] = r;
        }
        const std::size_t h = (n - 1) / 2;
        for (std::size_t i = 0; i < n; ++i) {
            // up(k) maps position k of the shortened sorted list onto s by skipping x_i's own
            // rank. Example: s = {1, 2, 3, 4}, dropping 2 (rank 1). n - 1 = 3 is odd, h = 1 and
            // up(1) = 2, so the median is s[2] = 3.
            auto up = [&](std::size_t k) { return k >= rank[i] ? k + 1 : k; };
            j[i] = (n - 1) % 2 ? s[up(h)] : (s[up(h - 1)] + s[up(h)]) * 0.5;
        }
    }
    return j;
}

}  // namespace

Interval bca_interval(std::span<const double> x, Stat stat, double conf, std::uint64_t base, std::span<double> draws,
                      const Poll& poll) {
    const std::size_t n = x.size(), b = draws.size();
    const double theta = sample_statistic(x, stat);
    resample_draws(x, stat, StdForm::OnePass, base, draws, poll);
    sort_draws(draws);
    // The draws are filled and sorted even for a NaN confidence; in that case only the bounds are
    // NaN.
    if (conf != conf) return {theta, kNaN, kNaN};
    std::size_t below = 0;
    for (double d : draws) below += d < theta;
    // The bias correction z0 is Phi^-1 of the share of draws strictly below theta. The share is
    // clamped to [1e-10, 1 - 1e-10] so the inverse stays finite when all draws or none fall below.
    const double z0 = norm_ppf_approx(std::min(std::max(static_cast<double>(below) / static_cast<double>(b), 1e-10), 0.9999999999));

    const std::vector<double> jk = jackknife_values(x, stat);
    double jsum = -0.0;
    for (double v : jk) jsum += v;
    const double jbar = jsum / static_cast<double>(n);
    double n3 = 0.0, d2 = 0.0;
    for (double v : jk) {
        const double d = jbar - v;
        n3 += d * (d * d);
        d2 += d * d;
    }
    // The acceleration a = sum d^3 / (6 (sum d^2)^1.5) over d = jbar - j_i, set to 0 when every
    // jackknife value is equal.
    const double a = d2 > 0.0 ? n3 / (std::pow(d2, 1.5) * 6.0) : 0.0;

    const double alpha = (1.0 - conf) * 0.5;
    auto adjusted = [&](double z) {
        const double s = z + z0;
        // The adjusted level is Phi(z0 + (z0 + z) / (1 - a (z0 + z))). With z0 = 0 and a = 0 it is
        // Phi(z), so alpha = 0.025 stays 0.025 and the bounds are plain percentiles. NaN is kept
        // as is; other values are clamped to [0, 1].
        const double p = norm_cdf_approx(s / (1.0 - a * s) + z0);
        return p != p ? p : std::clamp(p, 0.0, 1.0);
    };
    const double lo = adjusted(norm_ppf_approx(alpha)), hi = adjusted(norm_ppf_approx(1.0 - alpha));
    return {theta, quantile_from_sorted(draws, lo), quantile_from_sorted(draws, hi)};
}

Interval bootstrap_t_interval(std::span<const double> x, double conf, std::uint64_t base, std::span<double> t,
                              const Poll& poll) {
    const std::size_t n = x.size(), b = t.size();
    const double dn = static_cast<double>(n), m1 = static_cast<double>(n - 1);
    double s = 0.0;
    for (double v : x) s += v;
    const double mean = s / dn;
    double ss = 0.0;
    for (double v : x) ss += (v - mean) * (v - mean);
    const double root_n = std::sqrt(dn);
    pooled(b, 2 * n, poll, [&](std::size_t first, std::size_t end) {
        std::vector<double> vals(n);
        const std::uint64_t zone = index_zone(n);
        detail::by_groups(n, words_for(n, n), base, first, end, [&](auto* src, std::size_t i, auto lanes) {
            for (int l = 0; l < decltype(lanes)::value; ++l) {
                for (auto& v : vals) v = x[uniform_index_from(src[l], n, zone)];
                double sum = 0.0;
                for (double v : vals) sum += v;
                const double m = sum / dn;
                double sq = 0.0;
                for (double v : vals) sq += (v - m) * (v - m);
                const double se = std::sqrt(sq / m1) / root_n;
                // A resample of identical values has se = 0 and gets NaN, which is dropped below.
                t[i + l] = se > 0.0 ? (m - mean) / se : kNaN;
            }
        });
    });
    std::size_t kept = 0;
    // Finite t values are packed to the front in their original order, reusing t as storage.
    for (std::size_t i = 0; i < b; ++i)
        if (std::isfinite(t[i])) t[kept++] = t[i];
    if (kept == 0 || conf != conf) return {mean, kNaN, kNaN};
    const std::span<double> tk = t.first(kept);
    sort_draws(tk);
    const double alpha = (1.0 - conf) * 0.5;
    const double q_upper = quantile_from_sorted(tk, 1.0 - alpha), q_lower = quantile_from_sorted(tk, alpha);
    const double se = std::sqrt(ss / m1) / root_n;
    // The upper t quantile sets the lower bound and the lower quantile the upper bound, both
    // scaled by the full sample's standard error.
    return {mean, mean - se * q_upper, mean - se * q_lower};
}

void bayesian_draws(std::span<const double> x, Stat stat, std::uint64_t base, std::span<double> draws, const Poll& poll) {
    const std::size_t n = x.size(), b = draws.size();
    std::vector<std::size_t> order;
    if (stat == Stat::Median) {  // the weights never change the order of the values
        std::vector<std::size_t> tmp(n);
        order.resize(n);
        std::iota(order.begin(), order.end(), std::size_t{0});
        // x is sorted once by index, and each resample walks this order while accumulating its
        // weights.
        if (n > 1) radix_sort(order.data(), tmp.data(), n, [&](std::size_t i) { return draw_key(x[i]); });
    }
    pooled(b, 4 * n, poll, [&](std::size_t first, std::size_t end) {
        std::vector<double> w(n);
        for (std::size_t i = first; i < end; ++i) {
            SequentialStream g(seed_stream(resample_seed(base, i)));
            double total = 0.0;
            for (auto& e : w) {
                // Exponential weights come from a 53-bit uniform floored at 1e-15, so log never
                // sees 0. Once normalised below, they are flat Dirichlet weights.
                e = -std::log(std::max(static_cast<double>(g.next_u64() >> 11) * 0x1p-53, 1e-15));
                total += e;
            }
            // A total that is not positive, NaN included, gives a NaN draw for this resample.
            if (!(total > 0.0)) {
                draws[i] = kNaN;
                continue;
            }
            const double inv = 1.0 / total;
            for (auto& e : w) e *= inv;
            double r = 0.0;
            if (stat == Stat::Median) {
                double cum = 0.0;
                // The largest value is the fallback in case rounding keeps the cumulative weight
                // below 0.5.
                r = x[order[n - 1]];
                for (std::size_t k = 0; k < n; ++k) {
                    cum += w[order[k]];
                    // Weighted median: the first value in sorted order at which the cumulative
                    // weight reaches 0.5.
                    if (cum >= 0.5) {
                        r = x[order[k]];
                        break;
                    }
                }
            } else {
                double m = 0.0;
                for (std::size_t k = 0; k < n; ++k) m += w[k] * x[k];
                r = m;
                if (stat == Stat::Std) {
                    double v = 0.0;
                    // Weighted population variance around the weighted mean m, with weights that
                    // sum to 1.
                    for (std::size_t k = 0; k < n; ++k) v += (w[k] * (x[k] - m)) * (x[k] - m);
                    r = v <= 0.0 ? 0.0 : std::sqrt(v);
                }
            }
            draws[i] = r;
        }
    });
}

void corr_draws(std::span<const double> x, std::span<const double> y, std::uint64_t base, std::span<double> draws,
                const Poll& poll) {
    const std::size_t n = x.size(), b = draws.size();
    const double dn = static_cast<double>(n);
    pooled(b, 2 * n, poll, [&](std::size_t first, std::size_t end) {
        for_each_resample_pairs(x, y, base, first, end, [&](std::size_t i, const PairSums& s) {
            const double mx = s.x / dn, my = s.y / dn;
            const double vx = s.xx / dn - mx * mx, vy = s.yy / dn - my * my;
            // Pearson correlation from the resample's pair sums with population moments; a zero or
            // negative computed variance in either variable gives NaN.
            draws[i] = (vx <= 0.0 || vy <= 0.0) ? kNaN : (s.xy / dn - mx * my) / std::sqrt(vx * vy);
        });
    });
}

}  // namespace quarnel::resample
