/*
 * Builds the Dickey-Fuller regression by least squares and turns its statistics into two tests.
 * df_ols lays out a row-major design and forms the normal equations with normal_equations. It
 * solves them through a dense LU factorisation, then takes the residuals and the standard error of
 * the lagged-level coefficient. adf_test checks the regression name, calls df_ols and maps the t
 * statistic through the response surface in adf_pvalue. kpss_test demeans or detrends the series
 * and gets lagged-product sums plus the sum of squared partial sums in one shared pass. It then
 * picks a Bartlett bandwidth and interpolates the statistic in a four-point table.
 */
#include "kernels/tsa/dickey_fuller.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "kernels/common/simd.hpp"
#include "platform/dense_lu.hpp"

namespace quarnel::tsa {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// One p-value surface per normalised regression name: tau above tau_max or below tau_min saturates
// the p-value, and tau_star chooses between the quadratic (small) and cubic (large) coefficients.
struct AdfSurface {
    std::string_view name;
    double tau_max, tau_min, tau_star;
    double small[3];
    double large[4];
};

// Rows are matched by normalised name; the first row is also the fallback for a name that matches
// none.
constexpr AdfSurface kAdfSurfaces[] = {
    {"c", 2.74, -18.83, -1.61, {2.1659, 1.4412, 0.038269}, {1.7339, 0.93202, -0.12745, -0.010368}},
    {"nc", 1.51, -19.04, -1.04, {0.6344, 1.2378, 0.032496}, {0.4797, 0.93557, -0.06999, 0.033066}},
    {"ct", 0.7, -16.18, -2.21, {3.2512, 1.6047, 0.049588}, {2.5261, 0.61654, -0.37956, -0.060285}},
};

struct KpssPoint {
    double stat, p;
};
// Statistics ascend while p-values descend, which kpss_pvalue relies on when it looks for the
// bracketing pair.
constexpr KpssPoint kKpssLevel[4] = {{0.347, 0.10}, {0.463, 0.05}, {0.574, 0.025}, {0.739, 0.01}};
constexpr KpssPoint kKpssTrend[4] = {{0.119, 0.10}, {0.146, 0.05}, {0.176, 0.025}, {0.216, 0.01}};

// Any name other than "c" and "ct", including "nc", means no deterministic column.
std::size_t deterministic_terms(std::string_view regression) {
    if (regression == "c") return 1;
    if (regression == "ct") return 2;
    return 0;
}

// Upper triangle of X'X and X'r over the rows of a row-major design, each element the
// in-order sum of its products over ascending rows; the lower triangle is mirrored, since
// x_i*x_j == x_j*x_i.
QUARNEL_VECTOR_CLONES
void normal_equations(const double* __restrict x, const double* __restrict r, std::size_t rows, std::size_t k,
                      double* __restrict xtx, double* __restrict xtr) {
    // Every element is accumulated with +=, so the caller must pass xtx and xtr zeroed.
    for (std::size_t t = 0; t < rows; ++t) {
        const double* __restrict row = x + t * k;
        for (std::size_t i = 0; i < k; ++i) {
            const double xi = row[i];
            double* __restrict a = xtx + i * k;
            for (std::size_t j = i; j < k; ++j) a[j] += xi * row[j];
            xtr[i] += xi * r[t];
        }
    }
    for (std::size_t i = 0; i < k; ++i)
        for (std::size_t j = 0; j < i; ++j) xtx[i * k + j] = xtx[j * k + i];
}

// e = r - X beta (each dot in column order) and the in-order sum of e^2.
QUARNEL_VECTOR_CLONES
double residuals(const double* __restrict x, const double* __restrict r, std::size_t rows, std::size_t k,
                 const double* __restrict beta, double* __restrict e) {
    double ssr = 0.0;
    for (std::size_t t = 0; t < rows; ++t) {
        const double* __restrict row = x + t * k;
        double f = 0.0;
        for (std::size_t j = 0; j < k; ++j) f += row[j] * beta[j];
        e[t] = r[t] - f;
        ssr += e[t] * e[t];
    }
    return ssr;
}

// Linear interpolation between neighbouring points, e.g. level eta = 0.5 lies between 0.463 (0.05)
// and 0.574 (0.025), giving 0.05 - 0.025 * 0.037 / 0.111 = about 0.0417.
double kpss_pvalue(double eta, const KpssPoint (&table)[4]) {
    if (std::isnan(eta)) return 0.01;
    if (eta < table[0].stat) return table[0].p;
    for (int i = 0; i < 3; ++i) {
        const KpssPoint a = table[i], b = table[i + 1];
        if (eta >= a.stat && eta < b.stat) return a.p - (a.p - b.p) * (eta - a.stat) / (b.stat - a.stat);
    }
    // Reached for eta at or above the last tabulated statistic, so p never goes below 0.01.
    return 0.01;
}

}  // namespace

std::uint64_t saturating_floor(double v) {
    // The negated test also sends NaN and zero to 0.
    if (!(v > 0.0)) return 0;
    const double f = std::floor(v);
    // This literal is one past the largest std::uint64_t, so any f at or above it would overflow
    // the cast.
    if (f >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(f);
}

Expected<std::string_view> normalize_reg(std::string_view name) {
    if (name.empty() || name == "c") return std::string_view("c");
    if (name == "ct") return std::string_view("ct");
    if (name == "n" || name == "nc") return std::string_view("nc");
    return kernel_error("regression must be one of 'c', 'ct', 'n' (got '" + std::string(name) + "')");
}

std::optional<DfOlsFit> df_ols(std::span<const double> y, std::string_view regression, std::uint64_t p) {
    const std::size_t n = y.size();
    const std::size_t z = deterministic_terms(regression);
    // p + 2 >= n, without forming p + 2.
    if (n < 2 || p >= n - 2) return std::nullopt;
    const std::size_t lags = static_cast<std::size_t>(p);
    // E.g. n = 10, p = 2, "c": rows = 7 and k = 4, leaving 3 degrees of freedom; k >= rows would
    // leave none.
    const std::size_t rows = n - lags - 1;
    const std::size_t k = lags + z + 1;
    if (k >= rows) return std::nullopt;
    // The lagged level y_{t-1} follows the z deterministic columns, so its column index equals z.
    const std::size_t w = z;

    // Design rows for t = p+1 .. n-1: [1] [t] y_{t-1} dy_{t-1} .. dy_{t-p}; response dy_t.
    std::vector<double> x(rows * k), r(rows);
    for (std::size_t t = lags + 1, i = 0; t < n; ++t, ++i) {
        double* row = x.data() + i * k;
        std::size_t c = 0;
        if (z >= 1) row[c++] = 1.0;
        if (z == 2) row[c++] = static_cast<double>(t);
        row[c++] = y[t - 1];
        for (std::size_t j = 1; j <= lags; ++j) row[c++] = y[t - j] - y[t - j - 1];
        r[i] = y[t] - y[t - 1];
    }
    // beta starts zeroed, receives X'r from normal_equations and is overwritten in place by the
    // solution.
    std::vector<double> xtx(k * k, 0.0), beta(k, 0.0);
    normal_equations(x.data(), r.data(), rows, k, xtx.data(), beta.data());
    const linalg::DenseLu lu(xtx, k);
    // A singular design, for example a constant series whose differences are all zero, stops the
    // fit here.
    if (!lu.ok()) return std::nullopt;
    lu.solve_in_place(beta);

    DfOlsFit fit;
    fit.residuals.resize(rows);
    const double ssr = residuals(x.data(), r.data(), rows, k, beta.data(), fit.residuals.data());
    const double dof = static_cast<double>(rows - k);
    const double sigma2 = ssr / dof;
    // Var(gamma) = sigma2 times the diagonal entry w of (X'X)^-1; the negated test also rejects
    // NaN.
    const double v = lu.inverse_column(w)[w] * sigma2;
    if (!(v > 0.0)) return std::nullopt;
    fit.se = std::sqrt(v);
    fit.gamma = beta[w];
    fit.t_stat = fit.gamma / fit.se;
    fit.nobs = rows;
    fit.k = k;
    fit.sigma = std::sqrt(sigma2);
    return fit;
}

double adf_pvalue(double tau, std::string_view regression) {
    const AdfSurface* s = &kAdfSurfaces[0];
    for (const AdfSurface& row : kAdfSurfaces)
        if (row.name == regression) s = &row;
    // Outside the tabulated tau range the p-value saturates at 1 or 0 instead of evaluating the
    // polynomial.
    if (tau > s->tau_max) return 1.0;
    if (tau < s->tau_min) return 0.0;
    double poly;
    if (tau <= s->tau_star) {
        poly = s->small[0] + s->small[1] * tau + s->small[2] * (tau * tau);
    } else {
        poly = s->large[0] + s->large[1] * tau + s->large[2] * (tau * tau) + s->large[3] * (tau * tau * tau);
    }
    // The polynomial value is read as a standard normal quantile.
    return normal_cdf_erfc(poly);
}

Expected<TestResult> adf_test(std::span<const double> x, std::string_view regression,
                              std::optional<std::uint64_t> max_lag) {
    const Expected<std::string_view> name = normalize_reg(regression);
    // Only a bad regression name is an error; a series too short to fit gives a NaN pair.
    if (!name.ok()) return kernel_error(name.error());
    const auto fit = df_ols(x, name.value(), max_lag.value_or(0));
    if (!fit) return TestResult{kNaN, kNaN};
    return TestResult{fit->t_stat, adf_pvalue(fit->t_stat, name.value())};
}

Expected<bool> kpss_trend(std::string_view regression) {
    if (regression == "ct") return true;
    if (regression == "c") return false;
    return kernel_error("regression must be 'c' or 'ct'");
}

Expected<TestResult> kpss_test(std::span<const double> x, std::string_view regression,
                               std::optional<std::uint64_t> max_lag) {
    const Expected<bool> kind = kpss_trend(regression);
    if (!kind.ok()) return kernel_error(kind.error());
    const bool trend = kind.value();
    const std::size_t n = x.size();
    // A fit needs more than two points; with two, the trend fit would leave nothing.
    if (n <= 2) return TestResult{kNaN, kNaN};
    const double dn = static_cast<double>(n);

    // Residuals in a buffer (a pass over them is then a bare product per lag).
    std::vector<double> e(n);
    if (!trend) {
        const double mean = plain_mean(x);
        for (std::size_t i = 0; i < n; ++i) e[i] = x[i] - mean;
    } else {
        // Closed-form least-squares line of x on t = 1 .. n; det = n*sum t^2 - (sum t)^2 is
        // positive for n >= 2.
        double sx = 0.0, stx = 0.0, stt = 0.0, st = 0.0;
        for (std::size_t i = 0; i < n; ++i) {
            const double t = static_cast<double>(i + 1);
            sx += x[i];
            stx += t * x[i];
            stt += t * t;
            st += t;
        }
        const double det = dn * stt - st * st;
        if (std::fabs(det) < 1e-12) return TestResult{kNaN, kNaN};
        const double a = (stt * sx - st * stx) / det;
        const double b = (dn * stx - st * sx) / det;
        for (std::size_t i = 0; i < n; ++i) e[i] = x[i] - (b * static_cast<double>(i + 1) + a);
    }

    // Bandwidth: the given lag, or the automatic rule on the first m* autocovariances.
    std::size_t bandwidth;
    std::size_t auto_lags = 0;
    if (max_lag) {
        bandwidth = static_cast<std::size_t>(std::min<std::uint64_t>(n - 1, *max_lag));
    } else {
        // The automatic rule first reads a number of lags that grows with n, capped at n - 1.
        auto_lags = static_cast<std::size_t>(std::min<std::uint64_t>(n - 1, saturating_floor(std::pow(dn, 0.2222222222222222))));
        bandwidth = 0;
    }
    // The first pass also sums the squared partial sums of e; the automatic rule may ask for
    // more lags than it read, which a second pass adds.
    std::vector<double> sums((max_lag ? bandwidth : auto_lags) + 1);
    // s2 is the sum of squared partial sums of the residuals, the numerator of eta.
    const double s2 = lag_products_and_partial_squares(e, 0.0, sums);
    if (!max_lag) {
        // Each g2 is twice the lag-j autocovariance; s0 and s1 are its plain and lag-weighted
        // totals.
        double s0 = sums[0] / dn, s1 = 0.0;
        for (std::size_t j = 1; j <= auto_lags; ++j) {
            const double g2 = sums[j] / (0.5 * dn);
            s0 += g2;
            s1 += static_cast<double>(j) * g2;
        }
        // When s0 is not positive and finite, the bandwidth stays 0.
        if (s0 > 0.0 && std::isfinite(s0)) {
            const double ratio = s1 / s0;
            const double ghat = std::pow(ratio * ratio, 0.3333333333333333) * 1.1447;
            const double a = std::pow(dn, 0.3333333333333333) * ghat;
            if (!std::isnan(a) && !std::isinf(a) && !(a < 0.0))
                bandwidth = static_cast<std::size_t>(std::min<std::uint64_t>(n - 1, saturating_floor(a)));
        }
        // The first pass read lags 0 .. auto_lags only; lags auto_lags+1 .. bandwidth come from a
        // second pass that fills the tail of sums, staying within n because bandwidth <= n - 1.
        if (bandwidth > auto_lags) {
            sums.resize(bandwidth + 1);
            lag_products(e, 0.0, auto_lags + 1, std::span<double>(sums).subspan(auto_lags + 1));
        }
    }
    const double lambda = bartlett_variance(sums, bandwidth, dn);  // bandwidth is already min(n - 1, L)
    // The negated test also rejects a NaN long-run variance.
    if (!(lambda > 0.0) || !std::isfinite(lambda)) return TestResult{kNaN, kNaN};

    const double eta = s2 / (dn * dn * lambda);
    return TestResult{eta, kpss_pvalue(eta, trend ? kKpssTrend : kKpssLevel)};
}

}  // namespace quarnel::tsa
