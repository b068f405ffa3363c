/*
 * Implements two-sample rank statistics and correlation tests on finite doubles. Samples become
 * total-order uint64 keys through sort_key. They are sorted with std::sort below kSmall keys and
 * radix_sort above, and read back with from_sort_key. Mann-Whitney U and Cliff's delta walk the
 * two sorted samples together without building a pooled array, while rank_biserial pools the raw
 * values and the Spearman paths rank each sample with rankdata_average. The correlation functions
 * share correlation_sums for centred sums. The test entry points check sizes and finiteness first
 * and return a KernelError on bad input.
 */
#include "kernels/infer/rank_tests.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include "kernels/order/radix_sort.hpp"
#include "platform/math_functions.hpp"

namespace quarnel::infer {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr std::size_t kSmall = 256;  // below this a comparison sort beats the radix passes

// Clamps a probability into [0, 1] but lets NaN through unchanged.
double clamp01(double p) { return std::isnan(p) ? p : std::min(1.0, std::max(0.0, p)); }

Expected<Ok> check_two_samples(std::span<const double> x, std::span<const double> y) {
    if (x.empty() || y.empty()) return kernel_error("x and y must be non-empty");
    if (auto r = reject_nonfinite(x, "x"); !r.ok()) return r;
    return reject_nonfinite(y, "y");
}

// Total-order sort keys of the values, ascending.
std::unique_ptr<std::uint64_t[]> sorted_keys(std::span<const double> v) {
    const std::size_t n = v.size();
    // The returned unique_ptr owns the keys; the scratch buffer lives only for the radix pass.
    std::unique_ptr<std::uint64_t[]> keys(new std::uint64_t[n]);
    for (std::size_t i = 0; i < n; ++i) keys[i] = sort_key(v[i]);
    if (n < kSmall) {
        std::sort(keys.get(), keys.get() + n);
    } else {
        std::unique_ptr<std::uint64_t[]> scratch(new std::uint64_t[n]);
        radix_sort(keys.get(), scratch.get(), n, [](std::uint64_t k) { return k; });
    }
    return keys;
}

// Number of leading keys of k[from..n) whose value equals v (==, so -0.0 and +0.0 agree).
std::size_t run_length(const std::uint64_t* k, std::size_t from, std::size_t n, double v) {
    // Returns 0 when from == n or k[from] differs from v; the merge uses this to give the sample
    // without the value an empty run.
    std::size_t e = from;
    while (e < n && from_sort_key(k[e]) == v) ++e;
    return e - from;
}

struct Sums {
    double saa, sbb, sab;
};
// Centred sums of squares and products, plain and in index order.
Sums correlation_sums(std::span<const double> a, std::span<const double> b) {
    const std::size_t n = a.size();
    double sa = 0.0, sb = 0.0;
    for (double v : a) sa += v;
    for (double v : b) sb += v;
    const double ma = sa / static_cast<double>(n), mb = sb / static_cast<double>(n);
    Sums s{0.0, 0.0, 0.0};
    // Means come first and deviations second, which avoids the cancellation of subtracting sums of
    // raw squares.
    for (std::size_t i = 0; i < n; ++i) {
        const double da = a[i] - ma, db = b[i] - mb;
        s.saa += da * da;
        s.sbb += db * db;
        s.sab += da * db;
    }
    return s;
}

}  // namespace

Expected<MannWhitney> mann_whitney_u(std::span<const double> x, std::span<const double> y,
                                     std::string_view alternative) {
    if (auto r = check_two_samples(x, y); !r.ok()) return KernelError{r.error()};
    const auto alt = parse_alternative(alternative);
    if (!alt.ok()) return KernelError{alt.error()};
    const std::size_t nx = x.size(), ny = y.size(), n = nx + ny;
    // The pooled sort, x before y among equal keys, is the merge of the two sorted samples;
    // a run of equal values is the run of each sample that equals the run's first value.
    const auto kx = sorted_keys(x), ky = sorted_keys(y);
    double r1 = 0.0, ties = 0.0;
    std::size_t i = 0, j = 0, pos = 0;
    while (pos < n) {
        // x is taken when its key is not larger, so first is the smallest remaining value; both
        // run lengths then count every element equal to it in each sample.
        const bool take_x = i < nx && (j == ny || kx[i] <= ky[j]);
        const double first = from_sort_key(take_x ? kx[i] : ky[j]);
        const std::size_t cx = run_length(kx.get(), i, nx, first), cy = run_length(ky.get(), j, ny, first);
        const std::size_t t = cx + cy, end = pos + t;
        // The run fills positions pos+1 .. end, and each gets their mean; for pos=2, t=3 the ranks
        // 3, 4, 5 all become (3 + 5) / 2 = 4.
        const double rank = static_cast<double>((pos + 1) + end) * 0.5;
        for (std::size_t c = 0; c < cx; ++c) r1 += rank;
        if (t >= 2) {
            const double td = static_cast<double>(t);
            // Tie correction term t^3 - t per run; a run of 3 adds 24, and single values add
            // nothing.
            ties += td * td * td - td;
        }
        i += cx, j += cy, pos = end;
    }
    const double dx = static_cast<double>(nx), dy = static_cast<double>(ny), dn = static_cast<double>(n);
    // U1 is the x rank sum minus its minimum nx(nx+1)/2; x ranked 1 and 2 gives r1 = 3 and U1 = 0.
    const double u1 = r1 - (dx + 1.0) * dx * 0.5;
    const double u2 = dx * dy - u1;
    const double mu = 0.5 * (dy * dx);
    const double pairs = (dn - 1.0) * dn;
    const double c = std::isfinite(ties) && pairs > 0.0 ? ties / pairs : 0.0;
    // Variance of U under the null, nx*ny/12 * ((n + 1) - sum(t^3 - t) / (n(n - 1))); without ties
    // it is nx*ny*(n+1)/12.
    const double var = (dy * dx / 12.0) * ((dn + 1.0) - c);
    const double sigma = std::sqrt(var);
    const double m = u1 - mu;
    double p, u, z;
    switch (alt.value()) {
        case Alternative::TwoSided: {
            const double sign = m > 0.0 ? 1.0 : m < 0.0 ? -1.0 : 0.0;
            // Continuity correction moves |m| half a unit toward zero; zero variance, as when all
            // values tie, gives z = 0 and p = 1.
            z = var <= 0.0 ? 0.0 : std::fabs(m - 0.5 * sign) / sigma;
            p = 2.0 * special::norm_sf(z);
            // The two-sided statistic is the smaller of U1 and U2, while the one-sided branches
            // report U1.
            u = std::min(u1, u2);
            break;
        }
        case Alternative::Less: {
            z = var <= 0.0 ? 0.0 : (m + 0.5) / sigma;
            // p = Phi(z), written as 0.5 * erfc(-z/sqrt(2)) with the infinite and NaN arguments
            // handled explicitly.
            const double w = -z / 1.4142135623730951;
            if (std::isnan(w)) p = kNaN;
            else if (w == kInf) p = 0.0;
            else if (w == -kInf) p = 1.0;
            else p = 0.5 * special::erfc(w);
            u = u1;
            break;
        }
        default:
            z = var <= 0.0 ? 0.0 : (m - 0.5) / sigma;
            p = special::norm_sf(z);
            u = u1;
    }
    return MannWhitney{u, clamp01(p)};
}

Expected<RankBiserial> rank_biserial(std::span<const double> x, std::span<const double> y) {
    if (auto r = check_two_samples(x, y); !r.ok()) return KernelError{r.error()};
    std::vector<double> pooled;
    pooled.reserve(x.size() + y.size());
    pooled.insert(pooled.end(), x.begin(), x.end());
    pooled.insert(pooled.end(), y.begin(), y.end());
    // x went into the pooled vector first, so the first x.size() average ranks belong to x.
    const std::vector<double> ranks = rankdata_average(pooled);
    double r1 = 0.0;
    for (std::size_t i = 0; i < x.size(); ++i) r1 += ranks[i];
    const double dx = static_cast<double>(x.size()), dy = static_cast<double>(y.size());
    const double u1 = r1 - (dx + 1.0) * dx * 0.5;
    // r = 1 - 2*U1/(nx*ny); with nx=ny=2 and x ranked 1 and 2, U1 = 0 and r = 1.
    return RankBiserial{1.0 - (2.0 * u1) / (dy * dx), u1};
}

Expected<CliffsDelta> cliffs_delta(std::span<const double> x, std::span<const double> y) {
    if (auto r = check_two_samples(x, y); !r.ok()) return KernelError{r.error()};
    // Dominance counts over all pairs, from the two sorted samples: for each x in ascending
    // order, the y below it and the y above it are a growing prefix and a shrinking suffix.
    const std::size_t nx = x.size(), ny = y.size();
    const auto kx = sorted_keys(x), ky = sorted_keys(y);
    std::uint64_t greater = 0, less = 0;
    std::size_t below = 0, not_above = 0;
    for (std::size_t i = 0; i < nx; ++i) {
        const double v = from_sort_key(kx[i]);
        while (below < ny && from_sort_key(ky[below]) < v) ++below;
        // Keeps not_above from starting behind below before it advances past values equal to v.
        if (not_above < below) not_above = below;
        while (not_above < ny && from_sort_key(ky[not_above]) <= v) ++not_above;
        // Example: x={2}, y={1,2,3} gives below=1, not_above=2, so greater=1, less=1 and delta=0.
        greater += below;
        less += ny - not_above;
    }
    // The 128-bit product keeps nx*ny from wrapping before it is converted to double.
    const double pairs = static_cast<double>(static_cast<unsigned __int128>(nx) * ny);
    const double delta = (static_cast<double>(greater) - static_cast<double>(less)) / pairs;
    const double a = std::fabs(delta);
    // The magnitude label compares |delta| with fixed cut points; 0.2 falls in "small".
    const char* label = a < 0.147 ? "negligible" : a < 0.33 ? "small" : a < 0.474 ? "medium" : "large";
    return CliffsDelta{delta, greater, less, label};
}

Expected<double> pearson_r(std::span<const double> a, std::span<const double> b) {
    const Sums s = correlation_sums(a, b);
    // An exactly zero sum of squares in either input would divide by zero, so it is reported as an
    // error.
    if (s.saa == 0.0 || s.sbb == 0.0) return kernel_error("zero variance in x or y");
    return s.sab / std::sqrt(s.saa * s.sbb);
}

Expected<CorrelationTest> correlation_test(std::span<const double> x, std::span<const double> y,
                                           CorrelationKind kind) {
    const bool spearman = kind == CorrelationKind::Spearman;
    if (x.size() != y.size()) return kernel_error("x and y must have same length");
    if (x.size() <= 2)
        return kernel_error(spearman ? "spearman_corr_test requires n >= 3" : "pearson_corr_test requires n >= 3");
    if (auto r = reject_nonfinite(x, "x"); !r.ok()) return KernelError{r.error()};
    if (auto r = reject_nonfinite(y, "y"); !r.ok()) return KernelError{r.error()};
    Sums s;
    // Spearman's r is Pearson's r on average ranks, so ties share a rank.
    if (spearman) s = correlation_sums(rankdata_average(x), rankdata_average(y));
    else s = correlation_sums(x, y);
    if (s.saa == 0.0 || s.sbb == 0.0)
        return kernel_error(spearman ? "zero variance in ranks" : "zero variance in x or y");
    const double r = s.sab / std::sqrt(s.saa * s.sbb);
    const double df = static_cast<double>(x.size() - 2);
    double t, p;
    // At |r| >= 1 the t formula divides by zero, so t is taken as signed infinity and p as 0.
    if (std::fabs(r) >= 1.0) {
        t = r > 0.0 ? kInf : -kInf;
        p = 0.0;
    } else {
        // t = r * sqrt(df / (1 - r^2)); n=12, r=0.6 gives df=10 and t = 0.6 * 3.95, about 2.37.
        t = std::sqrt(df / (1.0 - r * r)) * r;
        const double f = special::student_t_cdf(t, df);
        // Two-sided p is twice the smaller tail of the t CDF.
        p = clamp01(2.0 * (f < 0.5 ? f : 1.0 - f));
    }
    return CorrelationTest{r, t, p, df};
}

Expected<CorrelationInterval> corr_ci(std::span<const double> x, std::span<const double> y, std::string_view method,
                                      double confidence) {
    if (x.size() != y.size()) return kernel_error("x and y must have the same length");
    if (x.size() <= 3) return kernel_error("corr_ci requires n >= 4 (n-3 > 0 for Fisher z)");
    // NaN is outside (0, 1) as well: it would give a meaningless interval.
    if (!(confidence > 0.0 && confidence < 1.0)) return kernel_error("confidence must be in (0, 1)");
    if (auto r = reject_nonfinite(x, "x"); !r.ok()) return KernelError{r.error()};
    if (auto r = reject_nonfinite(y, "y"); !r.ok()) return KernelError{r.error()};
    // Lower-casing ASCII letters decides the match exactly as full Unicode lower-casing
    // would: no other character lower-cases to one of the letters of the two names.
    std::string name(method);
    for (char& ch : name)
        if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    Expected<double> r = 0.0;
    if (name == "spearman") r = pearson_r(rankdata_average(x), rankdata_average(y));
    else if (name == "pearson") r = pearson_r(x, y);
    else return kernel_error("method must be 'pearson' or 'spearman'");
    if (!r.ok()) return KernelError{r.error()};
    // Clamping keeps 1 - rc nonzero, so the transform stays finite for r = +-1.
    const double rc = std::min(0.9999999, std::max(-0.9999999, r.value()));
    // 0.5 * log1p(2r/(1-r)) equals atanh(r); for r=0.5 it is 0.5 * ln 3, about 0.549.
    const double z = 0.5 * std::log1p(2.0 * rc / (1.0 - rc));
    // Fisher-z standard error 1/sqrt(n - 3); n=28 gives 0.2.
    const double se = 1.0 / std::sqrt(static_cast<double>(x.size()) - 3.0);
    const double q = special::norm_ppf(1.0 - (1.0 - confidence) * 0.5);
    // The bounds are set symmetrically on the z scale and mapped back with tanh, so they stay
    // inside (-1, 1) but are not symmetric around r.
    return CorrelationInterval{r.value(), std::tanh(z - q * se), std::tanh(q * se + z), z, se};
}

}  // namespace quarnel::infer
