/*
 * Computes sample autocorrelation, autocovariance and cross-correlation of centred series,
 * confidence bands for the autocorrelations, and partial autocorrelations by four methods. Every
 * lagged product sum goes through lag_sums, which feeds several lags from one pass over the data
 * while keeping each lag's own ascending summation order. The Levinson, Yule-Walker and
 * innovations methods start from acf_raw's autocorrelations, while Burg works on the centred data
 * directly. Where the Levinson, Burg or innovations recursion meets a zero, negative or non-finite
 * quantity, it stops and fills the remaining lags with NaN.
 */
#include "kernels/tsa/acf_pacf.hpp"

#include <cmath>
#include <limits>
#include <new>

#include "platform/dense_lu.hpp"
#include "platform/math_functions.hpp"

namespace quarnel::tsa {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

bool positive_finite(double v) { return v > 0.0 && std::isfinite(v); }

double mean_of(std::span<const double> x) {
    double s = 0.0;
    for (double v : x) s += v;
    return s / static_cast<double>(x.size());
}

std::vector<double> centred(std::span<const double> x) {
    const double mean = mean_of(x);
    std::vector<double> out(x.size());
    for (std::size_t t = 0; t < x.size(); ++t) out[t] = x[t] - mean;
    return out;
}

double sum_squares(const std::vector<double>& c) {
    double s = 0.0;
    for (double v : c) s += v * v;
    return s;
}

// The test !(v == x[0]) also counts a NaN as unequal, so a series holding a NaN is never treated
// as constant.
bool all_equal_first(std::span<const double> x) {
    for (double v : x)
        if (!(v == x[0])) return false;
    return true;
}

// out[k - first] = sum_{t=0}^{n-k-1} a_t * b_{t+k} for k = first .. last, each sum in ascending
// t. Lags run in blocks of B: every lag keeps its own accumulator (so its order is the
// defined one) while one pass over t feeds B of them.
template <int B>
void lag_block(const double* a, const double* b, std::size_t n, std::size_t k, double* out) {
    double s[B] = {};
    // For example, n = 10, k = 1 and B = 8 give common = 2, so t = 0 and 1 feed all eight lags;
    // the tails then run lag 1 up to t = 8 and lag 8 not at all.
    const std::size_t common = n - (k + B - 1);  // t < common is in range for all B lags
    for (std::size_t t = 0; t < common; ++t) {
        const double at = a[t];
        for (int i = 0; i < B; ++i) s[i] += at * b[t + k + i];
    }
    for (int i = 0; i < B; ++i) {
        const std::size_t end = n - (k + i);
        for (std::size_t t = common; t < end; ++t) s[i] += a[t] * b[t + k + i];
        out[i] = s[i];
    }
}

void lag_sums(const double* a, const double* b, std::size_t n, std::size_t first, std::size_t last, double* out) {
    std::size_t k = first;
    // For example, lags 1 .. 13 run as one block of 8 (lags 1-8), one block of 4 (lags 9-12), then
    // lag 13 alone.
    for (; k + 7 <= last; k += 8) lag_block<8>(a, b, n, k, out + (k - first));
    for (; k + 3 <= last; k += 4) lag_block<4>(a, b, n, k, out + (k - first));
    for (; k <= last; ++k) lag_block<1>(a, b, n, k, out + (k - first));
}

std::vector<double> unit_then_nan(std::size_t lags) {
    std::vector<double> out(lags + 1, kNaN);
    out[0] = 1.0;
    return out;
}

}  // namespace

std::vector<double> acf_raw(std::span<const double> x, std::size_t lags) {
    const std::size_t n = x.size();
    const std::vector<double> c = centred(x);
    const double ss = sum_squares(c);
    // A constant series has no variance to normalise by, so lag 0 is 1 and every other lag is NaN.
    if (all_equal_first(x)) return unit_then_nan(lags);
    const double c0 = ss / static_cast<double>(n);
    if (c0 <= 0.0) return unit_then_nan(lags);
    std::vector<double> r(lags + 1);
    r[0] = 1.0;
    if (lags == 0) return r;
    lag_sums(c.data(), c.data(), n, 1, lags, r.data() + 1);
    // n * c0 is the centred sum of squares, so r[k] is the lag-k product sum divided by that sum.
    const double denom = c0 * static_cast<double>(n);
    for (std::size_t k = 1; k <= lags; ++k) r[k] /= denom;
    return r;
}

std::vector<double> acovf(std::span<const double> x, std::size_t lags) {
    const std::size_t n = x.size();
    const std::vector<double> c = centred(x);
    std::vector<double> g(lags + 1);
    lag_sums(c.data(), c.data(), n, 0, lags, g.data());
    // Every lag is divided by n, not by the number of products n - k.
    for (double& v : g) v /= static_cast<double>(n);
    return g;
}

std::vector<double> ccf(std::span<const double> x, std::span<const double> y, std::size_t lags) {
    const std::size_t n = x.size();
    const std::vector<double> cx = centred(x), cy = centred(y);
    const double nn = static_cast<double>(n);
    const double vx = sum_squares(cx) / nn, vy = sum_squares(cy) / nn;
    // Lag h sits at out[lags + h] for h = -lags .. lags; a series of zero variance leaves all of
    // them NaN.
    std::vector<double> out(2 * lags + 1, kNaN);
    if (vx == 0.0 || vy == 0.0) return out;
    // n times both standard deviations is the normaliser shared by all lags.
    const double d = std::sqrt(vx) * nn * std::sqrt(vy);
    // Non-negative lags: sum x_{t+h} y_t = sum y_t x_{t+h}; negative: sum x_t y_{t+|h|}.
    std::vector<double> pos(lags + 1), neg(lags + 1);
    lag_sums(cy.data(), cx.data(), n, 0, lags, pos.data());
    // Lag 0 is already in pos, so the negative side starts at lag 1.
    if (lags > 0) lag_sums(cx.data(), cy.data(), n, 1, lags, neg.data() + 1);
    for (std::size_t h = 1; h <= lags; ++h) out[lags - h] = neg[h] / d;
    for (std::size_t h = 0; h <= lags; ++h) out[lags + h] = pos[h] / d;
    return out;
}

AcfBands acf_with_ci(std::span<const double> x, std::size_t lags, double alpha) {
    AcfBands b;
    b.acf = acf_raw(x, lags);
    // The three customary levels keep their rounded table values; any other level in (0, 1)
    // gets its own quantile, written as -Phi^-1(alpha/2) so that a tiny alpha keeps its digits.
    double z;
    // The comparisons are exact, so only an alpha equal to one of these doubles takes a table
    // value. An alpha outside (0, 1) makes z NaN, and with it every band above lag 0.
    if (alpha == 0.01) z = 2.576;
    else if (alpha == 0.05) z = 1.96;
    else if (alpha == 0.10) z = 1.645;
    else if (alpha > 0.0 && alpha < 1.0) z = -special::norm_ppf(alpha / 2.0);
    else z = kNaN;
    b.lower.assign(lags + 1, 0.0);
    b.upper.assign(lags + 1, 0.0);
    b.lower[0] = b.upper[0] = 1.0;
    const double n = static_cast<double>(x.size());
    double w = 1.0;
    for (std::size_t k = 1; k <= lags; ++k) {
        // w = 1 + 2 (r_1^2 + ... + r_{k-1}^2). For example, r_1 = 0.5, n = 100 and z = 1.96 give w
        // = 1.5 at k = 2 and a half-width of about 0.24.
        if (k >= 2) w += 2.0 * b.acf[k - 1] * b.acf[k - 1];
        const double half = std::sqrt(w / n) * z;
        b.lower[k] = b.acf[k] - half;
        b.upper[k] = half + b.acf[k];
    }
    return b;
}

std::vector<double> pacf_levinson(std::span<const double> x, std::size_t lags) {
    if (lags == 0) return {1.0};
    const std::vector<double> r = acf_raw(x, lags);
    std::vector<double> out(lags + 1, 0.0);
    out[0] = 1.0;
    auto fill_nan = [&](std::size_t from) {
        for (std::size_t k = from; k <= lags; ++k) out[k] = kNaN;
        return out;
    };
    // r[1] is NaN for a constant series, and then every higher lag is NaN too.
    if (std::isnan(r[1])) return fill_nan(1);
    std::vector<double> phi{r[1]}, next;
    phi.reserve(lags);
    out[1] = r[1];
    // d is the prediction-error variance relative to r[0], and each order multiplies it by 1 -
    // f^2; for example, r[1] = 0.5 gives d = 0.75.
    double d = 1.0 - r[1] * r[1];
    if (!positive_finite(d)) return fill_nan(2);
    for (std::size_t m = 2; m <= lags; ++m) {
        double s = 0.0;
        for (std::size_t j = 0; j + 1 < m; ++j) s += phi[j] * r[m - 1 - j];
        const double f = (r[m] - s) / d;
        if (!std::isfinite(f)) return fill_nan(m);
        next.resize(m);
        // Both terms read the old phi, which is why the update goes into a separate vector that is
        // swapped in afterwards.
        for (std::size_t j = 0; j + 1 < m; ++j) next[j] = phi[j] - phi[m - 2 - j] * f;
        next[m - 1] = f;
        phi.swap(next);
        out[m] = f;
        d = d * (1.0 - f * f);
        if (!positive_finite(d)) return fill_nan(m + 1);
    }
    return out;
}

std::vector<double> pacf_yule_walker(std::span<const double> x, std::size_t lags) {
    if (lags == 0) return {1.0};
    const std::vector<double> r = acf_raw(x, lags);
    std::vector<double> out(lags + 1);
    out[0] = 1.0;
    // Lags above 2^31 are refused with bad_alloc before any k x k matrix is sized.
    if (lags > (std::size_t{1} << 31)) throw std::bad_alloc();  // a lags x lags matrix
    std::vector<double> a, b;
    for (std::size_t k = 1; k <= lags; ++k) {
        a.resize(k * k);
        for (std::size_t i = 0; i < k; ++i)
            for (std::size_t j = 0; j < k; ++j) a[i * k + j] = r[i > j ? i - j : j - i];
        b.assign(r.begin() + 1, r.begin() + 1 + static_cast<std::ptrdiff_t>(k));
        out[k] = linalg::lu_solve(a, k, b) ? b[k - 1] : kNaN;
    }
    return out;
}

std::vector<double> pacf_burg(std::span<const double> x, std::size_t lags) {
    if (lags == 0) return {1.0};
    if (all_equal_first(x)) return unit_then_nan(lags);
    const std::size_t n = x.size();
    // f and b hold the forward and backward prediction errors; at order 0 both are the centred
    // series.
    std::vector<double> f = centred(x), b = f;
    std::vector<double> out(lags + 1, 0.0);
    out[0] = 1.0;
    for (std::size_t m = 1; m <= lags; ++m) {
        double num = 0.0, den = 0.0;
        for (std::size_t t = m; t < n; ++t) {
            num += f[t] * b[t - 1];
            den += b[t - 1] * b[t - 1] + f[t] * f[t];
        }
        num = 2.0 * num;
        // A den of 0 (all errors zero) or a non-finite den ends the recursion, and this lag and
        // all higher ones are NaN.
        if (den == 0.0 || !std::isfinite(den)) {
            for (std::size_t k = m; k <= lags; ++k) out[k] = kNaN;
            return out;
        }
        const double k_m = num / den;
        out[m] = k_m;
        // Descending t reads b[t-1] before it is overwritten for this order.
        for (std::size_t t = n; t-- > m;) {
            const double ft = f[t], bt1 = b[t - 1];
            f[t] = ft - k_m * bt1;
            b[t] = bt1 - k_m * ft;
        }
    }
    return out;
}

std::vector<double> pacf_innovations(std::span<const double> x, std::size_t lags) {
    if (lags == 0) return {1.0};
    const std::vector<double> r = acf_raw(x, lags);
    std::vector<double> out(lags + 1, 0.0);
    out[0] = 1.0;
    std::vector<double> v(lags + 1, 1.0);
    if (lags > (std::size_t{1} << 31)) throw std::bad_alloc();  // lags^2 / 2 coefficients
    // theta_{i, i-l} is kept by l: column l holds rows i = l+1 .. L back to back, so that once
    // theta_{j, j-l} is known its term can be added to every pending sum s_i (i > l) in one
    // contiguous pass. Each s_i still receives its terms in ascending l, as defined.
    const std::size_t L = lags;
    std::vector<std::size_t> col(L + 1);
    // Column l holds L - l entries. For example, L = 3 gives offsets 0, 3, 5 and 6 and L (L + 1) /
    // 2 = 6 slots, with the last column empty.
    for (std::size_t l = 0, at = 0; l <= L; ++l) {
        col[l] = at;
        at += L - l;
    }
    std::vector<double> theta(L * (L + 1) / 2, 0.0);
    auto at = [&](std::size_t l, std::size_t i) -> double& { return theta[col[l] + (i - l - 1)]; };
    std::vector<double> tj(L), s(L);
    for (std::size_t j = 1; j <= L; ++j) {
        for (std::size_t i = 0; i < j; ++i) s[i] = 0.0;
        for (std::size_t l = 0; l < j; ++l) {
            // This is theta_{j, j-l}: r[j - l] minus the terms already gathered into s[l] from
            // lower columns, divided by v[l].
            const double c = (r[j - l] - s[l]) / v[l];
            tj[l] = c;
            const double vl = v[l];
            if (l + 1 < j) {
                const double* t = &at(l, l + 1);
                double* si = s.data() + l + 1;
                const std::size_t count = j - l - 1;
                for (std::size_t i = 0; i < count; ++i) si[i] += t[i] * c * vl;
            }
        }
        double vj = 0.0;
        for (std::size_t l = 0; l < j; ++l) vj += tj[l] * tj[l] * v[l];
        v[j] = r[0] - vj;
        // Row L is never read by a later j, so it is not stored.
        if (j < L)
            for (std::size_t l = 0; l < j; ++l) at(l, j) = tj[l];
        const double first = tj[j - 1];
        // out[j] is theta_{j,1}. A value beyond [-1, 1] becomes NaN, and a non-positive or
        // non-finite v[j] ends the loop with NaN for the higher lags.
        out[j] = std::fabs(first) > 1.0 ? kNaN : first;
        if (!positive_finite(v[j])) {
            for (std::size_t k = j + 1; k <= lags; ++k) out[k] = kNaN;
            return out;
        }
    }
    return out;
}

}  // namespace quarnel::tsa
