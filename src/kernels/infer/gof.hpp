// Tests that compare a sample with a law: the one-sample Kolmogorov-Smirnov test with its
// exact finite-sample p-values, Jarque-Bera from the sample moments, and the
// Anderson-Darling normality statistic.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

#include "kernels/common/expected.hpp"

namespace quarnel::infer {

struct KsResult {
    double statistic;
    double pvalue;
};

// Checks in the order callers see them: empty x, non-finite x, alternative, law name,
// parameter count, finite parameters, scale.
Expected<KsResult> ks_1samp(std::span<const double> x, std::string_view cdf, std::span<const double> params,
                            std::string_view alternative);

// P(D+_n >= d) by Smirnov's finite sum (the same law serves D-).
double ks_pvalue_one_sided_exact(std::size_t n, double d);

// P(D_n >= d): the exact matrix-power value for n <= 10000, Kolmogorov's series beyond.
double ks_pvalue_two_sided_finite(std::size_t n, double d);

// The product of two m x m matrices with a Kahan-compensated sum per element, rescaled
// when its largest magnitude leaves [1e-100, 1e100]: the true product is
// c * exp(returned log factor). Rows are stored with a stride of m rounded up to a
// multiple of 8, the padding columns zero; `c` is overwritten and must not alias a or b.
double mat_mul_scaled(std::span<const double> a, std::span<const double> b, std::span<double> c, std::size_t m);

struct JarqueBera {
    double statistic;
    double pvalue;
    double skewness;
    double kurtosis;  // Pearson's m4 / m2^2, not the excess
};
Expected<JarqueBera> jarque_bera(std::span<const double> x);

// Small-sample adjusted Anderson-Darling statistic against the normal law fitted by the
// mean and the n - 1 standard deviation.
Expected<double> anderson_darling(std::span<const double> x);

struct NormalitySummary {
    JarqueBera jb;
    double ad_statistic;
};
Expected<NormalitySummary> normality_summary(std::span<const double> x);

}  // namespace quarnel::infer
