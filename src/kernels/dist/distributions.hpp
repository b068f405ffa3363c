// Elementwise normal, exponential and uniform laws: density, log-density, distribution,
// survival, log-survival, quantile and cumulative hazard. A law's parameters are checked
// once, when it is built; the element loops never fail and write one output per input.
#pragma once

#include <span>

#include "kernels/common/expected.hpp"

namespace quarnel::dist {

using In = std::span<const double>;
using Out = std::span<double>;  // same length as the input

struct Ok {};

// A NaN parameter passes these checks (every comparison with it is false) and makes the
// results NaN; infinite ones pass too.
struct Normal {
    double mu, sigma;
};
Expected<Normal> normal_law(double mu, double sigma);  // sigma <= 0 rejected

struct Exponential {
    double lam;
};
Expected<Exponential> exponential_law(double lam);  // lam <= 0 rejected

struct Uniform {
    double a, b;
};
Expected<Uniform> uniform_law(double a, double b);         // b <= a rejected
Expected<Uniform> uniform_law_finite(double a, double b);  // non-finite a or b, then b - a <= 0
Expected<Uniform> uniform_law_hazard(double a, double b);  // finite a < b, one message

// Every non-NaN probability must lie in [0, 1].
Expected<Ok> check_probabilities(In q);

void norm_pdf(const Normal& law, In x, Out out);
void norm_logpdf(const Normal& law, In x, Out out);
void norm_cdf(const Normal& law, In x, Out out);
void norm_sf(const Normal& law, In x, Out out);
void norm_logsf(const Normal& law, In x, Out out);
void norm_cumhazard(const Normal& law, In x, Out out);
// After check_probabilities; rejects a NaN mu or sigma.
Expected<Ok> norm_ppf_check(const Normal& law);
void norm_ppf(const Normal& law, In q, Out out);

void exp_pdf(const Exponential& law, In x, Out out);
void exp_logpdf(const Exponential& law, In x, Out out);
void exp_cdf(const Exponential& law, In x, Out out);
void exp_sf(const Exponential& law, In x, Out out);
void exp_logsf(const Exponential& law, In x, Out out);
void exp_cumhazard(const Exponential& law, In x, Out out);
void exp_ppf(const Exponential& law, In q, Out out);

void unif_pdf(const Uniform& law, In x, Out out);
void unif_logpdf(const Uniform& law, In x, Out out);
void unif_cdf(const Uniform& law, In x, Out out);
void unif_sf(const Uniform& law, In x, Out out);
void unif_logsf(const Uniform& law, In x, Out out);
void unif_cumhazard(const Uniform& law, In x, Out out);
void unif_ppf(const Uniform& law, In q, Out out);

}  // namespace quarnel::dist
