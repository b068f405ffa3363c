#include "kernels/tsa/stationarity.hpp"

// See Lanes below: vectors never cross a call boundary here.
#pragma GCC diagnostic ignored "-Wpsabi"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "kernels/common/simd.hpp"
#include "platform/dense_lu.hpp"

namespace quarnel::tsa {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kLevel = 0.05;

// ADF without augmenting lags and with a constant, as the convenience tests run it.
TestResult plain_adf(std::span<const double> x) { return adf_test(x, "c", std::nullopt).value(); }

std::uint64_t saturating_ceil(double v) {
    if (!(v > 0.0)) return 0;
    const double c = std::ceil(v);
    if (c >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(c);
}

double za_pvalue(double stat) {
    if (stat < -5.57) return 0.01;
    if (stat < -5.08) return 0.05;
    if (stat < -4.82) return 0.10;
    return 0.15;
}

}  // namespace

Expected<TestResult> pp_test(std::span<const double> x, std::string_view regression) {
    const Expected<std::string_view> name = normalize_reg(regression);
    if (!name.ok()) return kernel_error(name.error());
    const auto fit = df_ols(x, name.value(), 0);
    if (!fit) return TestResult{kNaN, kNaN};
    const std::vector<double>& e = fit->residuals;
    const std::size_t rows = e.size();
    if (rows <= 1) return TestResult{kNaN, kNaN};
    const double dt = static_cast<double>(rows);
    std::uint64_t trunc = saturating_ceil(12.0 * std::pow(dt / 100.0, 0.25));
    if (trunc == 0) trunc = 1;
    const std::size_t m = static_cast<std::size_t>(std::min<std::uint64_t>(rows - 1, trunc));
    std::vector<double> sums(m + 1);
    lag_products(e, 0.0, 0, sums);
    const double gamma0 = sums[0] / dt;
    const double lambda2 = bartlett_variance(sums, m, dt);
    if (!(fit->sigma > 0.0) || !(gamma0 > 0.0) || !(lambda2 > 0.0)) return TestResult{kNaN, kNaN};
    const double z = fit->t_stat * std::sqrt(gamma0 / lambda2) -
                     fit->se * ((lambda2 - gamma0) * dt) / (fit->sigma * (2.0 * std::sqrt(lambda2)));
    return TestResult{z, adf_pvalue(z, name.value())};
}

namespace {

// Zivot-Andrews candidates are fitted kLanes at a time: the columns that do not depend on the
// break (1, t, y_{t-1}, the lagged differences) have their cross products summed once, and the
// break columns DU and DT of several candidates, and their residual sums of squares, run as
// independent accumulators side by side. Each sum still runs over the rows in ascending order
// with exactly the products of the full design (a zero DU or DT adds an exact zero), so every
// candidate's normal equations are bit for bit those of a fresh fit.
constexpr std::size_t kLanes = 4;
// Lane vectors live only inside the cloned loops; storage is plain doubles (one block of
// kLanes per quantity), moved with unaligned loads and stores, since the baseline target and
// the AVX2 clone disagree on a vector type's alignment and argument passing.
typedef double Lanes __attribute__((vector_size(kLanes * sizeof(double))));
// The helpers that take or return vectors are always inlined into the cloned loops, so no
// vector crosses a call whose ABI the baseline target would decide (the compiler's note about
// that ABI is silenced for this file at the top).

[[gnu::always_inline]] inline Lanes splat(double v) { return Lanes{} + v; }
[[gnu::always_inline]] inline Lanes load(const double* p) {
    Lanes v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
[[gnu::always_inline]] inline void store(double* p, Lanes v) { std::memcpy(p, &v, sizeof v); }

// DU and DT of every lane at time t: 1 and t - TB after the break, exact zeros up to it.
// (A mask, not a vector ?:, which the compiler would split into scalars.)
typedef long long LaneBits __attribute__((vector_size(kLanes * sizeof(double))));
[[gnu::always_inline]] inline void break_columns(Lanes t, Lanes tb, Lanes& du, Lanes& dt) {
    const LaneBits on = t > tb;
    du = reinterpret_cast<Lanes>(on & reinterpret_cast<LaneBits>(splat(1.0)));
    dt = reinterpret_cast<Lanes>(on & reinterpret_cast<LaneBits>(t - tb));
}

struct ZaDesign {
    std::size_t p, rows, nb, k;     // lags, regression rows, break-free columns, all columns
    std::vector<double> base;       // rows x nb, row-major: 1, t, y_{t-1}, dy_{t-1} .. dy_{t-p}
    std::vector<double> resp;       // dy_t
    std::vector<double> const_xtx;  // nb x nb
    std::vector<double> const_xty;  // nb
    std::size_t full_index(std::size_t b) const { return b < 2 ? b : b + 2; }
    std::size_t first_t() const { return p + 1; }
};

// Break sums of kLanes candidates, each a block of kLanes doubles: du[b], dt[b] for every
// break-free column b (DU * x_b, DT * x_b), then DU*DU, DU*DT, DT*DT, DU*dy, DT*dy.
struct LaneSums {
    std::vector<double> du, dt;
    double duu[kLanes], dut[kLanes], dtt[kLanes], r_du[kLanes], r_dt[kLanes];
};

// DU * x_b and DT * x_b for G break-free columns from b0, the 2G sums held in registers over
// one pass of the rows.
template <std::size_t G>
[[gnu::always_inline]] inline void column_group(const ZaDesign& d, Lanes tb, std::size_t from_row, std::size_t b0,
                                                double* sdu, double* sdt) {
    Lanes adu[G] = {}, adt[G] = {};
    const std::size_t nb = d.nb;
    for (std::size_t i = from_row; i < d.rows; ++i) {
        Lanes du, dt;
        break_columns(splat(static_cast<double>(i + d.first_t())), tb, du, dt);
        const double* xb = d.base.data() + i * nb + b0;
        for (std::size_t g = 0; g < G; ++g) {
            const Lanes x = splat(xb[g]);
            adu[g] += du * x;
            adt[g] += dt * x;
        }
    }
    for (std::size_t g = 0; g < G; ++g) {
        store(sdu + (b0 + g) * kLanes, adu[g]);
        store(sdt + (b0 + g) * kLanes, adt[g]);
    }
}

QUARNEL_VECTOR_CLONES
void break_sums(const ZaDesign& d, const double* tb_lanes, std::size_t from_row, LaneSums& s) {
    const std::size_t nb = d.nb;
    const Lanes tb = load(tb_lanes);
    double* sdu = s.du.data();
    double* sdt = s.dt.data();
    std::size_t b0 = 0;
    for (; b0 + 3 <= nb; b0 += 3) column_group<3>(d, tb, from_row, b0, sdu, sdt);
    if (nb - b0 == 2) column_group<2>(d, tb, from_row, b0, sdu, sdt);
    if (nb - b0 == 1) column_group<1>(d, tb, from_row, b0, sdu, sdt);
    Lanes duu{}, dut{}, dtt{}, r_du{}, r_dt{};
    for (std::size_t i = from_row; i < d.rows; ++i) {
        Lanes du, dt;
        break_columns(splat(static_cast<double>(i + d.first_t())), tb, du, dt);
        const Lanes r = splat(d.resp[i]);
        duu += du * du;
        dut += du * dt;
        dtt += dt * dt;
        r_du += du * r;
        r_dt += dt * r;
    }
    store(s.duu, duu), store(s.dut, dut), store(s.dtt, dtt), store(s.r_du, r_du), store(s.r_dt, r_dt);
}

// Residual sums of squares of kLanes fits; beta holds coefficient j of every lane at j * kLanes.
// x_t . beta for every lane in column order: 1, t, DU, DT, y_{t-1}, the lagged differences.
// NB break-free columns; NB = 0 reads the count at run time.
// Coefficients read from their blocks of doubles on each use (any lag count).
struct CoefficientBlocks {
    const double* beta;
    [[gnu::always_inline]] Lanes operator[](std::size_t j) const { return load(beta + j * kLanes); }
};

template <std::size_t NB, class Coef>
[[gnu::always_inline]] inline Lanes lane_fit(const ZaDesign& d, Lanes tb, const Coef& bt, std::size_t i) {
    const std::size_t nb = NB ? NB : d.nb;
    Lanes du, dt;
    break_columns(splat(static_cast<double>(i + d.first_t())), tb, du, dt);
    const double* xb = d.base.data() + i * nb;
    Lanes f{};
    f += splat(xb[0]) * bt[0];
    f += splat(xb[1]) * bt[1];
    f += du * bt[2];
    f += dt * bt[3];
    for (std::size_t b = 2; b < nb; ++b) f += splat(xb[b]) * bt[b + 2];
    return f;
}

// Four rows' fitted values are formed side by side (their dots are independent); the squares
// still enter the sum one row at a time, in row order.
template <std::size_t NB, class Coef>
[[gnu::always_inline]] inline Lanes lane_ssr_rows(const ZaDesign& d, Lanes tb, const Coef& bt) {
    Lanes ssr{};
    std::size_t i = 0;
    for (; i + 4 <= d.rows; i += 4) {
        const Lanes e0 = splat(d.resp[i]) - lane_fit<NB>(d, tb, bt, i);
        const Lanes e1 = splat(d.resp[i + 1]) - lane_fit<NB>(d, tb, bt, i + 1);
        const Lanes e2 = splat(d.resp[i + 2]) - lane_fit<NB>(d, tb, bt, i + 2);
        const Lanes e3 = splat(d.resp[i + 3]) - lane_fit<NB>(d, tb, bt, i + 3);
        ssr += e0 * e0;
        ssr += e1 * e1;
        ssr += e2 * e2;
        ssr += e3 * e3;
    }
    for (; i < d.rows; ++i) {
        const Lanes e = splat(d.resp[i]) - lane_fit<NB>(d, tb, bt, i);
        ssr += e * e;
    }
    return ssr;
}

template <std::size_t NB>
[[gnu::always_inline]] inline Lanes lane_ssr_fixed(const ZaDesign& d, Lanes tb, const double* beta) {
    struct {
        Lanes v[NB + 2];  // the coefficients stay in registers for the usual lag counts
        [[gnu::always_inline]] Lanes operator[](std::size_t j) const { return v[j]; }
    } bt;
    for (std::size_t j = 0; j < NB + 2; ++j) bt.v[j] = load(beta + j * kLanes);
    return lane_ssr_rows<NB>(d, tb, bt);
}

// Residual sums of squares of kLanes fits; beta holds coefficient j of every lane at j * kLanes.
QUARNEL_VECTOR_CLONES
void lane_ssr(const ZaDesign& d, const double* tb_lanes, const double* beta, double* out) {
    const Lanes tb = load(tb_lanes);
    Lanes ssr;
    switch (d.nb) {  // p + 3 break-free columns: the default lag rule gives p <= 12
        case 3: ssr = lane_ssr_fixed<3>(d, tb, beta); break;
        case 4: ssr = lane_ssr_fixed<4>(d, tb, beta); break;
        case 5: ssr = lane_ssr_fixed<5>(d, tb, beta); break;
        case 6: ssr = lane_ssr_fixed<6>(d, tb, beta); break;
        case 7: ssr = lane_ssr_fixed<7>(d, tb, beta); break;
        case 8: ssr = lane_ssr_fixed<8>(d, tb, beta); break;
        case 9: ssr = lane_ssr_fixed<9>(d, tb, beta); break;
        case 10: ssr = lane_ssr_fixed<10>(d, tb, beta); break;
        case 11: ssr = lane_ssr_fixed<11>(d, tb, beta); break;
        case 12: ssr = lane_ssr_fixed<12>(d, tb, beta); break;
        case 13: ssr = lane_ssr_fixed<13>(d, tb, beta); break;
        case 14: ssr = lane_ssr_fixed<14>(d, tb, beta); break;
        case 15: ssr = lane_ssr_fixed<15>(d, tb, beta); break;
        default: ssr = lane_ssr_rows<0>(d, tb, CoefficientBlocks{beta});
    }
    store(out, ssr);
}

}  // namespace

ZivotAndrewsResult zivot_andrews_test(std::span<const double> x, std::optional<std::uint64_t> max_lag) {
    constexpr ZivotAndrewsResult kUnusable{kNaN, 0, kNaN};
    const std::size_t n = x.size();
    if (n < 20) return kUnusable;
    const std::uint64_t p64 =
        max_lag ? *max_lag : std::min<std::uint64_t>(12, std::max<std::uint64_t>(1, saturating_floor(std::sqrt(static_cast<double>(n)))));
    // n <= p + 5 without forming p + 5.
    if (p64 >= n - 5) return kUnusable;
    const std::size_t p = static_cast<std::size_t>(p64);
    const std::size_t u = static_cast<std::size_t>(std::floor(0.15 * static_cast<double>(n)));
    if (n - u <= p + u + 2) return kUnusable;
    const ZivotAndrewsResult kNoFit{kNaN, u, kNaN};

    ZaDesign d;
    d.p = p;
    d.rows = n - p - 1;
    d.k = p + 5;
    d.nb = p + 3;
    if (d.rows <= d.k) return kNoFit;  // T - k <= 0 for every candidate
    const std::size_t nb = d.nb, k = d.k;
    d.base.resize(d.rows * nb);
    d.resp.resize(d.rows);
    for (std::size_t i = 0; i < d.rows; ++i) {
        const std::size_t t = i + p + 1;
        double* row = d.base.data() + i * nb;
        row[0] = 1.0;
        row[1] = static_cast<double>(t);
        row[2] = x[t - 1];
        for (std::size_t j = 1; j <= p; ++j) row[2 + j] = x[t - j] - x[t - j - 1];
        d.resp[i] = x[t] - x[t - 1];
    }
    // A NaN or infinity in the design (the data, or differences that overflow) reaches every
    // candidate's normal equations: nothing can be fitted. Skipping the zero rows of DU and DT
    // below relies on finite products, so this check comes first.
    for (double v : d.base)
        if (!std::isfinite(v)) return kNoFit;
    for (double v : d.resp)
        if (!std::isfinite(v)) return kNoFit;
    d.const_xtx.assign(nb * nb, 0.0);
    d.const_xty.assign(nb, 0.0);
    for (std::size_t i = 0; i < d.rows; ++i) {
        const double* row = d.base.data() + i * nb;
        for (std::size_t a = 0; a < nb; ++a) {
            const double xa = row[a];
            for (std::size_t b = a; b < nb; ++b) d.const_xtx[a * nb + b] += xa * row[b];
            d.const_xty[a] += xa * d.resp[i];
        }
    }

    // A break at or before the first regression row makes DU or DT a combination of the
    // intercept and the trend: singular in exact arithmetic, so those candidates are skipped
    // rather than left to a rounding-sized pivot.
    const std::size_t first_tb = std::max(u, p + 2);
    const std::size_t end_tb = n - u;  // exclusive
    const double dof = static_cast<double>(d.rows - k);

    double best = kInf;
    std::size_t breakpoint = u;
    LaneSums sums;
    std::vector<double> beta(k * kLanes);
    double tb[kLanes], inv44[kLanes], ssr[kLanes];
    bool fitted[kLanes];
    std::vector<double> xtx(k * k), rhs(k);
    for (std::size_t tb0 = first_tb; tb0 < end_tb; tb0 += kLanes) {
        const std::size_t lanes = std::min(kLanes, end_tb - tb0);
        for (std::size_t l = 0; l < kLanes; ++l) tb[l] = static_cast<double>(tb0 + std::min(l, lanes - 1));
        sums.du.assign(nb * kLanes, 0.0);
        sums.dt.assign(nb * kLanes, 0.0);
        // Rows up to the earliest break add exact zeros to every break sum.
        break_sums(d, tb, tb0 + 1 - d.first_t(), sums);
        for (std::size_t l = 0; l < kLanes; ++l) {
            fitted[l] = false;
            for (std::size_t j = 0; j < k; ++j) beta[j * kLanes + l] = 0.0;
            if (l >= lanes) continue;
            for (std::size_t a = 0; a < nb; ++a) {
                const std::size_t fa = d.full_index(a);
                for (std::size_t b = a; b < nb; ++b) {
                    const double v = d.const_xtx[a * nb + b];
                    xtx[fa * k + d.full_index(b)] = v;
                    xtx[d.full_index(b) * k + fa] = v;
                }
                xtx[2 * k + fa] = xtx[fa * k + 2] = sums.du[a * kLanes + l];
                xtx[3 * k + fa] = xtx[fa * k + 3] = sums.dt[a * kLanes + l];
                rhs[fa] = d.const_xty[a];
            }
            xtx[2 * k + 2] = sums.duu[l];
            xtx[2 * k + 3] = xtx[3 * k + 2] = sums.dut[l];
            xtx[3 * k + 3] = sums.dtt[l];
            rhs[2] = sums.r_du[l];
            rhs[3] = sums.r_dt[l];
            const linalg::DenseLu lu(xtx, k);
            if (!lu.ok()) continue;
            lu.solve_in_place(rhs);
            for (std::size_t j = 0; j < k; ++j) beta[j * kLanes + l] = rhs[j];
            inv44[l] = lu.inverse_column(4)[4];
            fitted[l] = true;
        }
        lane_ssr(d, tb, beta.data(), ssr);
        for (std::size_t l = 0; l < lanes; ++l) {
            if (!fitted[l]) continue;
            const double v = ssr[l] / dof * inv44[l];
            if (!(v > 0.0) || !std::isfinite(v)) continue;
            const double stat = beta[4 * kLanes + l] / std::sqrt(v);
            if (best > stat) breakpoint = tb0 + l;
            if (stat < best) best = stat;
        }
    }
    // No candidate gave a statistic: a failure, not an ordinary non-rejection.
    if (best == kInf) return kNoFit;
    return {best, breakpoint, za_pvalue(best)};
}

VarianceRatioResult variance_ratio_test(std::span<const double> x, std::uint64_t q64) {
    constexpr VarianceRatioResult kNone{kNaN, kNaN, kNaN};
    const std::size_t n = x.size();
    // q <= 1 or n < q + 2, without forming q + 2.
    if (q64 <= 1 || n < 2 || q64 > n - 2) return kNone;
    const std::size_t q = static_cast<std::size_t>(q64);
    const double dn = static_cast<double>(n), dq = static_cast<double>(q);
    const double mu = plain_mean(x);
    double ss = 0.0;
    for (double v : x) ss += (v - mu) * (v - mu);
    const double var = ss / (dn - 1.0);
    if (!(var > 0.0) || !std::isfinite(var)) return kNone;
    double s = 0.0;
    for (std::size_t i = 0; i < q; ++i) s += x[i];
    const double qmu = dq * mu;
    double w = (s - qmu) * (s - qmu);
    for (std::size_t i = 0; i + q < n; ++i) {
        s = s + x[i + q] - x[i];
        w += (s - qmu) * (s - qmu);
    }
    const double vr = w / ((1.0 - dq / dn) * (static_cast<double>(n - q + 1) * dq)) / var;
    const double z = (vr - 1.0) / std::sqrt((dq - 1.0) * (2.0 * (2.0 * dq - 1.0)) / (dq * 3.0 * dn));
    return {vr, z, two_sided_normal_p(z)};
}

IntegrationOrder integration_order_test(std::span<const double> x) {
    const std::size_t n = x.size();
    if (n <= 2) return {false, false, kNaN, kNaN};
    const TestResult level = plain_adf(x);
    std::vector<double> d(n - 1);
    for (std::size_t k = 0; k + 1 < n; ++k) d[k] = x[k + 1] - x[k];
    const TestResult diff = plain_adf(d);
    const bool i0 = level.pvalue < kLevel;
    return {i0, !i0 && diff.pvalue < kLevel, level.statistic, diff.statistic};
}

Decision seasonal_diff_test(std::span<const double> x, std::uint64_t period) {
    const std::size_t n = x.size();
    if (period >= n) return {kNaN, kNaN, false};
    const std::size_t s = static_cast<std::size_t>(period);
    std::vector<double> d(n - s);
    for (std::size_t j = 0; j < n - s; ++j) d[j] = x[j + s] - x[j];
    const TestResult r = plain_adf(d);
    return {r.statistic, r.pvalue, r.pvalue < kLevel};
}

std::vector<LagTest> seasonal_unit_root_test(std::span<const double> x, std::uint64_t period) {
    const std::size_t n = x.size();
    std::vector<LagTest> out;
    // n < 2s without forming 2s.
    if (period > n || n - period < period) return out;
    const TestResult level = plain_adf(x);
    out.push_back({1, level.statistic, level.pvalue});
    if (period < n) {
        const Decision d = seasonal_diff_test(x, period);
        out.push_back({period, d.stat, d.pvalue});
    }
    if (2 * period < n) {  // 2s <= n here, so no wrap
        const Decision d = seasonal_diff_test(x, 2 * period);
        out.push_back({2 * period, d.stat, d.pvalue});
    }
    return out;
}

Decision trend_stationarity_test(std::span<const double> x) {
    const TestResult r = kpss_test(x, "ct", std::nullopt).value();
    return {r.statistic, r.pvalue, r.pvalue > kLevel};
}

}  // namespace quarnel::tsa
