#include "kernels/tsa/diagnostics.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <vector>

#include "kernels/infer/common.hpp"
#include "platform/dense_lu.hpp"
#include "platform/math_functions.hpp"

namespace quarnel::tsa {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr TestResult kNoTest{kNaN, kNaN};

// Lagged-product sums S_0 = SS, S_1 .. S_h of the centred series, or nothing when the
// portmanteau tests have no lag to use (lags = 0, n < 2 or a constant series).
std::optional<std::vector<double>> portmanteau_sums(std::span<const double> x, std::uint64_t lags) {
    const std::size_t n = x.size();
    if (lags == 0 || n == 0) return std::nullopt;
    const std::size_t h = static_cast<std::size_t>(std::min<std::uint64_t>(n - 1, lags));
    std::vector<double> s(h + 1);
    lag_products(x, plain_mean(x), 0, s);
    if (s[0] <= 0.0) return std::nullopt;  // a NaN SS goes on and yields NaN
    if (h == 0) return std::nullopt;
    return s;
}

double chi2_upper(double q, double df) { return 1.0 - special::chi2_cdf(q, df); }

}  // namespace

TestResult ljung_box(std::span<const double> x, std::uint64_t lags) {
    const auto s = portmanteau_sums(x, lags);
    if (!s) return kNoTest;
    const std::size_t n = x.size(), h = s->size() - 1;
    const double ss = (*s)[0];
    double a = 0.0;
    for (std::size_t k = 1; k <= h; ++k) {
        const double r = (*s)[k] / ss;
        a += r * r / static_cast<double>(n - k);
    }
    const double dn = static_cast<double>(n);
    const double q = (dn + 2.0) * dn * a;
    return {q, chi2_upper(q, static_cast<double>(h))};
}

TestResult box_pierce(std::span<const double> x, std::uint64_t lags) {
    const auto s = portmanteau_sums(x, lags);
    if (!s) return kNoTest;
    const std::size_t n = x.size(), h = s->size() - 1;
    const double ss = (*s)[0];
    double b = 0.0;
    for (std::size_t k = 1; k <= h; ++k) {
        const double r = (*s)[k] / ss;
        b += r * r;
    }
    const double q = b * static_cast<double>(n);
    return {q, chi2_upper(q, static_cast<double>(h))};
}

double durbin_watson(std::span<const double> x) {
    const std::size_t n = x.size();
    if (n < 2) return kNaN;
    double num = 0.0, den = 0.0;
    for (std::size_t t = 1; t < n; ++t) {
        const double d = x[t] - x[t - 1];
        num += d * d;
    }
    for (double v : x) den += v * v;
    if (den <= 0.0) return kNaN;
    return num / den;
}

bool bg_lags_unusable(std::size_t n, std::uint64_t max_lag) {
    // max_lag + 1 >= n without forming max_lag + 1.
    return max_lag == 0 || n <= 1 || max_lag >= n - 1;
}

std::string bg_exog_rows_message(std::size_t exog_rows, std::size_t n) {
    return "exog has " + std::to_string(exog_rows) + " rows but resid has " + std::to_string(n) + " observations";
}

TestResult bg_test(std::span<const double> resid, std::uint64_t max_lag, const ExogMatrix* exog) {
    const std::size_t n = resid.size();
    const std::size_t lags = static_cast<std::size_t>(max_lag);  // < n - 1
    const std::size_t q = exog ? exog->cols : 1;
    const std::size_t h = q + lags;
    // The normal matrix is h x h. Refuse sizes whose square cannot be held (or would take
    // the machine's memory) rather than letting the allocation overcommit and fail later.
    constexpr std::size_t kMaxNormalElements = std::size_t{1} << 27;  // 1 GiB of doubles
    if (h > kMaxNormalElements / h) throw std::bad_alloc();

    std::vector<double> xtx(h * h, 0.0), xte(h, 0.0), row(h);
    auto fill_row = [&](std::size_t t) {
        if (exog) {
            for (std::size_t c = 0; c < q; ++c) row[c] = exog->values[t * q + c];
        } else {
            row[0] = 1.0;
        }
        for (std::size_t l = 1; l <= lags; ++l) row[q + l - 1] = t >= l ? resid[t - l] : 0.0;
    };
    for (std::size_t t = 0; t < n; ++t) {
        fill_row(t);
        const double e = resid[t];
        for (std::size_t i = 0; i < h; ++i) {
            const double xi = row[i];
            double* a = xtx.data() + i * h;
            for (std::size_t j = i; j < h; ++j) a[j] += xi * row[j];
            xte[i] += xi * e;
        }
    }
    for (std::size_t i = 0; i < h; ++i)
        for (std::size_t j = 0; j < i; ++j) xtx[i * h + j] = xtx[j * h + i];
    if (!linalg::lu_solve(xtx, h, xte)) return kNoTest;
    const std::vector<double>& beta = xte;

    double ssr = 0.0;
    for (std::size_t t = 0; t < n; ++t) {
        fill_row(t);
        double fit = 0.0;
        for (std::size_t j = 0; j < h; ++j) fit += row[j] * beta[j];
        const double r = resid[t] - fit;
        ssr += r * r;
    }
    const double mean = plain_mean(resid);
    double tss = 0.0;
    for (double v : resid) tss += (v - mean) * (v - mean);
    // NaN residuals say nothing about serial correlation; only an exactly flat series is
    // reported as showing none.
    if (std::isnan(tss)) return kNoTest;
    const double lm = tss > 0.0 ? (1.0 - ssr / tss) * static_cast<double>(n) : 0.0;
    return {lm, chi2_upper(lm, static_cast<double>(max_lag))};
}

RunsResult runs_test(std::span<const double> x) {
    const std::size_t n = x.size();
    if (n < 2) return {0, kNaN, kNaN};
    // A NaN would shift the median and then drop out of the runs: no valid test remains.
    for (double v : x)
        if (std::isnan(v)) return {0, kNaN, kNaN};
    const double med = infer::median(x);
    std::uint64_t above = 0, below = 0, runs = 1;
    int kept = 0;  // sign of the last classified element; 0 before the first
    for (double v : x) {
        const int sign = v > med ? 1 : (v < med ? -1 : 0);
        if (sign == 0) continue;
        if (sign > 0) ++above; else ++below;
        if (kept != 0 && sign != kept) ++runs;
        kept = sign;
    }
    if (above == 0 || below == 0) return {runs, kNaN, kNaN};
    const double na = static_cast<double>(above), nb = static_cast<double>(below);
    const double big_n = na + nb;
    const double e = 2.0 * na * nb;
    const double mu = e / big_n + 1.0;
    const double v = (e - big_n) * e / ((big_n - 1.0) * (big_n * big_n));
    if (!(v > 0.0)) return {runs, kNaN, kNaN};
    const double r = static_cast<double>(runs);
    const double c = r > mu ? -0.5 : 0.5;
    const double z = (r - mu + c) / std::sqrt(v);
    return {runs, z, two_sided_normal_p(z)};
}

std::optional<std::uint64_t> acf_zero_crossing(std::span<const double> x, std::uint64_t max_lag) {
    const std::size_t n = x.size();
    if (n < 2) return std::nullopt;
    const double mean = plain_mean(x);
    double ss = 0.0;
    for (double v : x) ss += (v - mean) * (v - mean);
    const double dn = static_cast<double>(n);
    const double c0 = ss / dn;
    if (!(c0 > 0.0)) return std::nullopt;  // also NaN: every autocorrelation would be NaN
    const std::size_t last = static_cast<std::size_t>(std::min<std::uint64_t>(n - 1, max_lag));
    const double scale = c0 * dn;
    // Lags in blocks: the crossing is usually early, and a block shares one pass over the data.
    constexpr std::size_t kBlock = 16;
    std::vector<double> s(kBlock);
    double prev = 1.0;
    for (std::size_t k0 = 1; k0 <= last; k0 += kBlock) {
        const std::size_t m = std::min(kBlock, last - k0 + 1);
        lag_products(x, mean, k0, std::span<double>(s.data(), m));
        for (std::size_t j = 0; j < m; ++j) {
            const double rho = s[j] / scale;
            if (prev > 0.0 && rho <= 0.0) return k0 + j;
            prev = rho;
        }
    }
    return std::nullopt;
}

}  // namespace quarnel::tsa
