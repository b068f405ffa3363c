/*
 * Runs the group tests (one-way ANOVA, a median-centred Levene test, Bartlett) and the ANOVA
 * effect sizes on a GroupList, plus the two-sample variance F test and the chi-square interval for
 * one variance. GroupList::add checks and summarises each group once and stores its GroupStats.
 * ANOVA and the effect sizes share anova_sums over those stored summaries, and Bartlett reads the
 * stored variances. Levene alone goes back to the raw slices to build absolute deviations from
 * each group's median. Upper-tail p-values pass through upper_tail, and var_ci takes its quantiles
 * from chi2_quantile_bisect.
 */
#include "kernels/infer/variance_tests.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/math_functions.hpp"

namespace quarnel::infer {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Upper-tail p-value 1 - F clamped to [0, 1]. A NaN statistic stays NaN (a clamp would
// turn it into a confident 0), and an infinite one lies beyond every finite quantile.
double upper_tail(double statistic, double cdf) {
    if (std::isnan(statistic)) return kNaN;
    if (statistic == kInf) return 0.0;
    const double p = 1.0 - cdf;
    // A NaN distribution value is passed on as it is: std::max(0.0, NaN) yields 0.0, so the clamp
    // below would report it as certain rejection.
    if (std::isnan(p)) return p;
    return std::min(1.0, std::max(0.0, p));
}

// The sum is kept apart from the summary because anova_sums builds the grand mean from the group
// sums, not from n times each group mean.
GroupStats group_stats(std::span<const double> values) {
    double sum = 0.0;
    for (double a : values) sum += a;
    return {sum, sample_mean_var(values)};
}

// Between- and within-group sums of squares of one-way ANOVA: SSB = sum n_g (m_g - M)^2
// with M from the group sums, SSW = sum SSW_g, both in group order.
struct Anova {
    double ssb = 0.0, ssw = 0.0;
    std::size_t n_total = 0;
};
Anova anova_sums(const std::vector<GroupStats>& groups) {
    Anova a;
    double grand = 0.0;
    for (const GroupStats& g : groups) {
        grand += g.sum;
        a.n_total += g.summary.n;
    }
    // Worked example: groups {1, 2} and {3, 5} give grand = 11, n_total = 4 and M = 2.75.
    // Deviations -1.25 and 1.25, each weighted by n = 2, give SSB = 6.25, and SSW = 0.5 + 2 = 2.5.
    const double m = grand / static_cast<double>(a.n_total);
    for (const GroupStats& g : groups) {
        const double dev = g.summary.mean - m;
        a.ssb += (static_cast<double>(g.summary.n) * dev) * dev;
        a.ssw += g.summary.ss;
    }
    return a;
}

}  // namespace

Expected<Ok> require_two_groups(std::size_t k, const char* message) {
    if (k < 2) return kernel_error(message);
    return Ok{};
}

Expected<Ok> GroupList::add(std::span<const double> values) {
    // NonEmpty needs one value. AtLeastTwo and PositiveVariance both need two, and
    // PositiveVariance is also checked for a positive variance once the group is summarised.
    const std::size_t min_n = rule_ == GroupRule::NonEmpty ? 1 : 2;
    if (values.size() < min_n)
        return kernel_error(min_n == 1 ? "each group must be non-empty"
                                       : "each group must have at least 2 observations");
    if (auto r = reject_nonfinite(values, "group"); !r.ok()) return r;
    const GroupStats stats = group_stats(values);
    if (rule_ == GroupRule::PositiveVariance && stats.summary.var <= 0.0)
        return kernel_error("all group variances must be positive");
    // Only the span is stored, not the values, and nothing is stored for a rejected group.
    values_.push_back(values);
    stats_.push_back(stats);
    return Ok{};
}

FTest f_test_oneway(const GroupList& list) {
    const std::size_t k = list.size();
    const Anova a = anova_sums(list.stats());
    // df_b = k - 1 and df_w = n_total - k; the example groups give df 1 and 2, MSB 6.25, MSW 1.25
    // and F = 5.
    const double df_b = static_cast<double>(k - 1), df_w = static_cast<double>(a.n_total - k);
    const double msb = a.ssb / df_b, msw = a.ssw / df_w;
    double f;
    // With zero within-group spread, F is 0 when the group means also agree and +inf when they
    // differ.
    if (msw > 0.0) f = msb / msw;
    else f = msb == 0.0 ? 0.0 : kInf;
    double p;
    // An infinite F has p = 0; anything not finite and non-negative, such as a NaN ratio, gets p =
    // NaN.
    if (std::isinf(f)) p = 0.0;
    else if (std::isfinite(f) && f >= 0.0) p = upper_tail(f, special::f_cdf(f, df_b, df_w));
    else p = kNaN;
    return {f, p, df_b, df_w};
}

Expected<FTest> levene_test(const GroupList& list) {
    const std::size_t k = list.size();
    // Absolute deviations from each group's median, summarised like the raw groups.
    std::vector<GroupStats> z_stats(k);
    std::size_t n_total = 0;
    std::vector<double> z;
    for (std::size_t g = 0; g < k; ++g) {
        const std::span<const double> v = list.values()[g];
        const double med = median(v);
        // z is resized and overwritten for each group, and its summary is taken before the next
        // group overwrites it.
        z.resize(v.size());
        for (std::size_t i = 0; i < v.size(); ++i) z[i] = std::fabs(v[i] - med);
        z_stats[g] = group_stats(z);
        n_total += v.size();
    }
    // When every group has a single value, df_w = 0, so this case is rejected before anything is
    // divided by it.
    if (n_total == k) return kernel_error("insufficient degrees of freedom");
    const Anova a = anova_sums(z_stats);
    const double df_b = static_cast<double>(k - 1), df_w = static_cast<double>(n_total - k);
    const double msb = a.ssb / df_b, msw = a.ssw / df_w;
    // No spread within the groups: equal spreads everywhere are no evidence, unequal ones
    // are conclusive.
    double w;
    if (msw > 0.0) w = msb / msw;
    else w = msb == 0.0 ? 0.0 : msb > 0.0 ? kInf : kNaN;
    // A NaN MSB makes w NaN above, and p then keeps this NaN start.
    double p = kNaN;
    if (w == kInf) p = 0.0;
    else if (std::isfinite(w) && w >= 0.0) p = upper_tail(w, special::f_cdf(w, df_b, df_w));
    return FTest{w, p, df_b, df_w};
}

Expected<Bartlett> bartlett_test(const GroupList& list) {
    const std::size_t k = list.size();
    double pooled = 0.0, weight = 0.0;
    std::size_t n_total = 0;
    for (const GroupStats& g : list.stats()) {
        const SampleMeanVar& s = g.summary;
        const double w = static_cast<double>(s.n) - 1.0;
        pooled += w * s.var;
        weight += w;
        n_total += s.n;
    }
    // weight equals n_total - k, the pooled degrees of freedom.
    const double sp2 = pooled / weight;
    // Checked before the logarithm below. In a list built with GroupRule::PositiveVariance, each
    // group variance is already positive, so the per-group logs are finite.
    if (sp2 <= 0.0) return kernel_error("pooled variance is zero");
    double log_sum = 0.0, c = 0.0;
    for (const GroupStats& g : list.stats()) {
        const SampleMeanVar& s = g.summary;
        log_sum += std::log(s.var) * (static_cast<double>(s.n) - 1.0);
        c += 1.0 / static_cast<double>(s.n - 1);
    }
    const double df = static_cast<double>(k - 1);
    // ((N - k) ln sp2 - sum (n_i - 1) ln s_i^2) is divided by the correction 1 + (sum 1/(n_i - 1)
    // - 1/(N - k)) / (3(k - 1)) and referred to chi-square with k - 1 df.
    const double t = (std::log(sp2) * static_cast<double>(n_total - k) - log_sum) /
                     (1.0 + (c - 1.0 / weight) / (3.0 * df));
    return Bartlett{t, upper_tail(t, special::chi2_cdf(t, df)), df};
}

AnovaEffectSizes anova_effect_sizes(const GroupList& list) {
    const std::size_t k = list.size();
    const Anova a = anova_sums(list.stats());
    const double sst = a.ssb + a.ssw;
    // eta^2 = SSB / SST, taken as 0 when all values are equal; the example groups give 6.25 / 8.75
    // = 0.714.
    const double eta2 = sst > 0.0 ? a.ssb / sst : 0.0;
    // With one value per group, MSW is taken as 0 instead of dividing by zero.
    const double msw = a.n_total == k ? 0.0 : a.ssw / static_cast<double>(a.n_total - k);
    const double d = sst + msw;
    double omega2 = 0.0;
    if (d > 0.0) {
        // omega^2 = (SSB - (k - 1) MSW) / (SST + MSW), floored at 0; the example gives (6.25 -
        // 1.25) / 10 = 0.5.
        const double q = (a.ssb - msw * static_cast<double>(k - 1)) / d;
        if (q > 0.0) omega2 = q;  // a NaN quotient also leaves 0
    }
    return {eta2, omega2, a.ssb, a.ssw, sst};
}

Expected<TwoVarianceF> f_test_var(std::span<const double> x, std::span<const double> y) {
    if (x.size() < 2 || y.size() < 2) return kernel_error("f_test_var requires n >= 2 for both samples");
    if (auto r = reject_nonfinite(x, "x"); !r.ok()) return KernelError{r.error()};
    if (auto r = reject_nonfinite(y, "y"); !r.ok()) return KernelError{r.error()};
    const SampleMeanVar a = sample_mean_var(x), b = sample_mean_var(y);
    const double vx = a.ss / static_cast<double>(a.n - 1), vy = b.ss / static_cast<double>(b.n - 1);
    if (vx <= 0.0 || vy <= 0.0) return kernel_error("variances must be positive");
    double f, df1, df2;
    // The larger variance goes on top so F >= 1, with its degrees of freedom listed first; vx = 4
    // and vy = 1 give F = 4 on (nx - 1, ny - 1).
    if (vx >= vy) {
        f = vx / vy, df1 = static_cast<double>(a.n - 1), df2 = static_cast<double>(b.n - 1);
    } else {
        f = vy / vx, df1 = static_cast<double>(b.n - 1), df2 = static_cast<double>(a.n - 1);
    }
    // The two-sided p doubles the upper tail of the ratio and is clamped to [0, 1].
    double p;
    if (std::isnan(f)) p = kNaN;
    else if (f == kInf) p = 0.0;
    else p = std::min(1.0, std::max(0.0, 2.0 * (1.0 - special::f_cdf(f, df1, df2))));
    return TwoVarianceF{f, p, df1, df2};
}

double chi2_quantile_bisect(double p, double df) {
    if (p == 0.0) return 0.0;
    if (p == 1.0) return kInf;
    // The bracket starts at [-2, 2], and each end is doubled outward until cdf(lo) <= p <=
    // cdf(hi).
    double lo = -2.0, hi = 2.0;
    while (special::chi2_cdf(lo, df) > p) lo = lo + lo;
    while (special::chi2_cdf(hi, df) < p) hi = hi + hi;
    // Each step halves the bracket until its midpoint is one of its ends; the number of
    // doubles between the ends bounds the steps (about 1100 at most).
    for (;;) {
        const double mid = (lo + hi) * 0.5;
        if (!(mid > lo && mid < hi)) break;
        // hi always keeps a point with cdf >= p and lo one with cdf at most p, so the bracket
        // closes on the smallest x whose cdf reaches p.
        if (special::chi2_cdf(mid, df) >= p) hi = mid;
        else lo = mid;
    }
    return (lo + hi) * 0.5;
}

Expected<VarianceInterval> var_ci(std::span<const double> x, double confidence) {
    if (x.size() < 2) return kernel_error("var_ci requires n >= 2");
    // The test is written negated so that a NaN confidence is rejected too.
    if (!(confidence > 0.0 && confidence < 1.0)) return kernel_error("confidence must be in (0, 1)");
    if (auto r = reject_nonfinite(x, "x"); !r.ok()) return KernelError{r.error()};
    const SampleMeanVar s = sample_mean_var(x);
    const double v = s.ss / static_cast<double>(s.n - 1);
    if (v <= 0.0) return kernel_error("sample variance is zero");
    const double df = static_cast<double>(s.n - 1);
    const double a = (1.0 - confidence) * 0.5;
    // a = (1 - confidence) / 2, e.g. 0.025 for 0.95. The upper chi-square quantile gives the lower
    // bound (n - 1) s^2 / q_hi, and the lower quantile gives the upper bound.
    const double q_lo = chi2_quantile_bisect(a, df), q_hi = chi2_quantile_bisect(1.0 - a, df);
    const double scaled = v * df;
    const double lower = scaled / q_hi, upper = scaled / q_lo;
    // The standard deviation and its bounds are the square roots of the variance and its bounds.
    return VarianceInterval{v, lower, upper, df, std::sqrt(v), std::sqrt(lower), std::sqrt(upper)};
}

}  // namespace quarnel::infer
