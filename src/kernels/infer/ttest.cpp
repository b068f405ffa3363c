/*
 * Computes one-sample, two-sample (pooled or Welch) and paired t-tests, mean confidence intervals
 * and Cohen's d / Hedges' g. The entry points reject non-finite or too-small samples and reduce
 * the data with sample_mean_var to mean, var, ss and n. The difference and its squared standard
 * error go to t_statistic, and the t value and degrees of freedom go to p_from_t. welch_df is
 * shared by the Welch test and mean_diff_ci, and cohens_d by both effect sizes. format_sci6
 * renders the numbers embedded in variance error messages.
 */
#include "kernels/infer/ttest.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "platform/math_functions.hpp"

namespace quarnel::infer {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

bool finite_nonnegative(double v) { return std::isfinite(v) && v >= 0.0; }

// t from a difference and its squared standard error. A zero standard error makes the
// statistic 0 for no difference and infinite otherwise; `tolerance` is what counts as no
// difference (exactly zero for one sample, below 1e-15 between two).
double t_statistic(double d, double se2, double tolerance) {
    // A NaN se2 still divides, so NaN propagates; only an exact zero reaches the branches below.
    if (se2 != 0.0 || std::isnan(se2)) return d / std::sqrt(se2);
    if (std::isnan(d)) return d;
    if (tolerance == 0.0 ? d == 0.0 : std::fabs(d) < tolerance) return 0.0;
    return d > 0.0 ? kInf : -kInf;
}

// Welch-Satterthwaite degrees of freedom, kept within [1, nx + ny - 2]; a zero or
// non-finite denominator falls back to nx + ny - 2.
double welch_df(double var_x, double var_y, std::size_t nx, std::size_t ny, double se2) {
    const double dx = static_cast<double>(nx), dy = static_cast<double>(ny);
    const double upper = static_cast<double>(nx + ny - 2);
    // Welch-Satterthwaite denominator, (var_x/nx)^2/(nx-1) + (var_y/ny)^2/(ny-1), written as var^2
    // / ((n-1) n^2).
    const double den = var_x * var_x / ((dx - 1.0) * (dx * dx)) + var_y * var_y / ((dy - 1.0) * (dy * dy));
    if (den == 0.0 || !std::isfinite(den)) return upper;
    // Example: var_x=4, var_y=1, nx=ny=5 give se2=1.0, den=0.16+0.01=0.17 and q=5.88, below the
    // cap of 8.
    double q = se2 * se2 / den;
    if (std::isnan(q) || q < 1.0) q = 1.0;
    return std::min(q, upper);
}

Expected<Ok> reject_both(std::span<const double> x, std::span<const double> y) {
    if (auto r = reject_nonfinite(x, "x"); !r.ok()) return r;
    return reject_nonfinite(y, "y");
}

// Cohen's d on two checked summaries. Two constant samples have no spread: equal means
// are no effect, different means an unbounded one.
double cohens_d(const SampleMeanVar& x, const SampleMeanVar& y, bool pooled) {
    // Pooled weights each variance by n - 1; otherwise the two variances are simply averaged.
    const double s2 = pooled ? (x.var * static_cast<double>(x.n - 1) + y.var * static_cast<double>(y.n - 1)) /
                                   static_cast<double>(x.n + y.n - 2)
                             : (x.var + y.var) * 0.5;
    const double diff = x.mean - y.mean;
    // Equal means with zero spread would be 0/0; different means with zero spread divide to signed
    // infinity.
    if (s2 == 0.0 && diff == 0.0) return 0.0;
    return diff / std::sqrt(s2);
}

}  // namespace

std::string format_sci6(double v) {
    if (std::isnan(v)) return "NaN";
    if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
    char buf[64];
    // Example: 12345678 prints as 1.234568e+07 and leaves as 1.234568e7; 0.00012 becomes
    // 1.200000e-4.
    std::snprintf(buf, sizeof buf, "%.6e", v);
    // printf writes the exponent as e+07 / e-07; keep its sign only when negative and drop
    // the leading zeros.
    std::string s(buf);
    const std::size_t e = s.find('e');
    // strtol reads the signed exponent, which drops the '+' and any leading zeros when it is
    // written back.
    const long exponent = std::strtol(buf + e + 1, nullptr, 10);
    s.resize(e + 1);
    s += std::to_string(exponent);
    return s;
}

Expected<OneSampleT> t_test_1samp(std::span<const double> x, double popmean, std::string_view alternative) {
    if (auto r = reject_nonfinite(x, "x"); !r.ok()) return KernelError{r.error()};
    if (x.size() < 2) return kernel_error("t_test_1samp requires n >= 2");
    const SampleMeanVar s = sample_mean_var(x);
    if (!finite_nonnegative(s.var))
        return kernel_error("variance is not finite: var=" + format_sci6(s.var) + ", mean=" + format_sci6(s.mean) +
                            ", n=" + std::to_string(s.n));
    // Tolerance 0 means any nonzero difference from popmean with zero variance gives an infinite
    // t.
    const double t = t_statistic(s.mean - popmean, s.var / static_cast<double>(s.n), 0.0);
    const auto alt = parse_alternative(alternative);
    if (!alt.ok()) return KernelError{alt.error()};
    const double df = static_cast<double>(s.n - 1);
    return OneSampleT{t, p_from_t(alt.value(), t, df), df, s.mean};
}

Expected<TwoSampleT> t_test_2samp(std::span<const double> x, std::span<const double> y, bool equal_var,
                                  std::string_view alternative) {
    if (auto r = reject_both(x, y); !r.ok()) return KernelError{r.error()};
    if (x.size() < 2 || y.size() < 2) return kernel_error("t_test_2samp requires n >= 2 for both samples");
    const SampleMeanVar a = sample_mean_var(x), b = sample_mean_var(y);
    if (!finite_nonnegative(a.var) || !finite_nonnegative(b.var))
        return kernel_error("variance is not finite: v1=" + format_sci6(a.var) + ", v2=" + format_sci6(b.var));
    const auto alt = parse_alternative(alternative);
    if (!alt.ok()) return KernelError{alt.error()};
    const double nx = static_cast<double>(a.n), ny = static_cast<double>(b.n);
    const double d = a.mean - b.mean;
    double se2, df;
    if (equal_var) {
        const double sp2 = ((nx - 1.0) * a.var + (ny - 1.0) * b.var) / static_cast<double>(a.n + b.n - 2);
        se2 = (1.0 / nx + 1.0 / ny) * sp2;
        df = static_cast<double>(a.n + b.n - 2);
    } else {
        se2 = a.var / nx + b.var / ny;
        df = welch_df(a.var, b.var, a.n, b.n, se2);
    }
    // The 1e-15 tolerance treats a rounding-level difference between two constant samples as no
    // difference.
    const double t = t_statistic(d, se2, 1e-15);
    return TwoSampleT{t, p_from_t(alt.value(), t, df), df, a.mean, b.mean};
}

Expected<OneSampleT> t_test_paired(std::span<const double> x, std::span<const double> y,
                                   std::string_view alternative) {
    if (x.size() != y.size()) return kernel_error("x and y must have the same length");
    if (x.size() < 2) return kernel_error("t_test_paired requires n >= 2");
    if (auto r = reject_both(x, y); !r.ok()) return KernelError{r.error()};
    std::vector<double> diff(x.size());
    for (std::size_t i = 0; i < x.size(); ++i) diff[i] = x[i] - y[i];
    const SampleMeanVar s = sample_mean_var(diff);
    const auto alt = parse_alternative(alternative);
    if (!alt.ok()) return KernelError{alt.error()};
    const double n = static_cast<double>(s.n);
    // The variance of the differences is rebuilt from ss / (n - 1), and the squared standard error
    // divides it by n.
    const double t = t_statistic(s.mean, (s.ss / (n - 1.0)) / n, 0.0);
    const double df = static_cast<double>(s.n - 1);
    return OneSampleT{t, p_from_t(alt.value(), t, df), df, s.mean};
}

Expected<SampleMeanVar> interval_sample(std::span<const double> values, const char* name) {
    if (auto r = reject_nonfinite(values, name); !r.ok()) return KernelError{r.error()};
    // At least two values are needed, since the interval divides ss by n - 1.
    if (values.size() < 2) return kernel_error(std::string(name) + " must have n>=2");
    return sample_mean_var(values);
}

Expected<std::pair<double, double>> mean_diff_ci(const SampleMeanVar& x, const std::optional<SampleMeanVar>& y,
                                                 double alpha, bool equal_var) {
    // h is the one-tail level, so alpha=0.05 uses the 0.975 quantile of t.
    const double h = alpha / 2.0;
    double se, df, centre;
    const double nx = static_cast<double>(x.n);
    const double var_x = x.ss / (nx - 1.0);
    if (y) {
        const double ny = static_cast<double>(y->n);
        const double var_y = y->ss / (ny - 1.0);
        if (equal_var) {
            const double dof = static_cast<double>(x.n + y->n - 2);
            // Pooled variance recovered from the two (n - 1)-weighted variances, then scaled by
            // 1/nx + 1/ny.
            se = std::sqrt((1.0 / nx + 1.0 / ny) * (var_x * (nx - 1.0) + var_y * (ny - 1.0)) / dof);
            df = dof;
        } else {
            const double se2 = var_x / nx + var_y / ny;
            se = std::sqrt(se2);
            df = welch_df(var_x, var_y, x.n, y->n, se2);
        }
        centre = x.mean - y->mean;
    } else {
        se = std::sqrt(var_x / nx);
        df = nx - 1.0;
        centre = x.mean;
    }
    // alpha outside [0, 1] would ask for a level beyond the median or past certainty: the
    // interval would come out inverted or undefined.
    if (!(alpha >= 0.0 && alpha <= 1.0)) return kernel_error("alpha must be in [0, 1]");
    const double q = special::student_t_ppf(1.0 - h, df);
    const double half = se * (q + 0.0);
    return std::pair{centre - half, centre + half};
}

Expected<double> cohens_d_2samp(std::span<const double> x, std::span<const double> y, bool pooled) {
    if (auto r = reject_both(x, y); !r.ok()) return KernelError{r.error()};
    if (x.size() < 2 || y.size() < 2) return kernel_error("cohens_d requires n>=2 for both samples");
    return cohens_d(sample_mean_var(x), sample_mean_var(y), pooled);
}

Expected<double> hedges_g_2samp(std::span<const double> x, std::span<const double> y, bool pooled) {
    if (auto r = reject_both(x, y); !r.ok()) return KernelError{r.error()};
    if (x.size() < 2 || y.size() < 2) return kernel_error("hedges_g requires n>=2 for both samples");
    const double d = cohens_d(sample_mean_var(x), sample_mean_var(y), pooled);
    // Small-sample factor J = 1 - 3/(4(nx + ny - 2) - 1); nx=ny=10 gives 1 - 3/71, about 0.958.
    const double j = 1.0 - 3.0 / (4.0 * static_cast<double>(x.size() + y.size() - 2) - 1.0);
    return j * d;
}

}  // namespace quarnel::infer
