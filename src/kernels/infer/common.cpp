/*
 * Shared helpers for the hypothesis tests, each standing alone with no shared state: a
 * finite-value gate that stops at the first NaN or infinity and names the argument, average ranks
 * from a sort of (key, index) pairs, a median on a sorted copy, a two-pass mean with a compensated
 * sum of squares, and Student-t p-values built from the CDF alone.
 */
#include "kernels/infer/common.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>

#include "kernels/common/total_order.hpp"
#include "kernels/order/radix_sort.hpp"
#include "platform/math_functions.hpp"

namespace quarnel::infer {

Expected<Ok> reject_nonfinite(std::span<const double> values, std::string_view name) {
    for (double v : values)
        if (!std::isfinite(v))
            return kernel_error(std::string(name) + " contains NaN or Inf; quarnel v0.3 nan_policy is 'reject'");
    return Ok{};
}

std::vector<double> rankdata_average(std::span<const double> values) {
    const std::size_t n = values.size();
    std::vector<double> ranks(n);
    if (n == 0) return ranks;
    // Sorting (key, index) pairs: a radix sort from a few hundred values on, a comparison
    // sort below. Members of a run share one rank, so the order inside a run is moot.
    struct Keyed {
        std::uint64_t key;
        std::uint64_t index;
    };
    std::unique_ptr<Keyed[]> items(new Keyed[n]);  // every slot is written next
    // Each key is paired with its position, so the rank of a run can be written back in input
    // order after the sort.
    for (std::size_t i = 0; i < n; ++i) items[i] = {sort_key(values[i]), i};
    if (n < 256) {
        std::sort(items.get(), items.get() + n, [](const Keyed& a, const Keyed& b) { return a.key < b.key; });
    } else {
        std::unique_ptr<Keyed[]> scratch(new Keyed[n]);
        radix_sort(items.get(), scratch.get(), n, [](const Keyed& e) { return e.key; });
    }
    for (std::size_t j = 0; j < n;) {
        const double first = from_sort_key(items[j].key);
        std::size_t k = j + 1;
        while (k < n && from_sort_key(items[k].key) == first) ++k;
        // A run occupies the 1-based ranks j + 1 to k, whose mean is (j + 1 + k) / 2: values {5,
        // 3, 5} sort to 3, 5, 5 and get ranks {2.5, 1, 2.5}.
        const double rank = static_cast<double>(j + 1 + k) * 0.5;
        for (std::size_t r = j; r < k; ++r) ranks[items[r].index] = rank;
        j = k;
    }
    return ranks;
}

double median(std::span<const double> values) {
    std::vector<double> v(values.begin(), values.end());
    std::sort(v.begin(), v.end(), [](double a, double b) { return total_order_key(a) < total_order_key(b); });
    const std::size_t n = v.size();
    if (n == 0) return std::numeric_limits<double>::quiet_NaN();
    if (n % 2 == 1) return v[n / 2];
    // {1, 4, 2, 3} sorts to 1, 2, 3, 4 and gives (2 + 3) * 0.5 = 2.5.
    return (v[n / 2 - 1] + v[n / 2]) * 0.5;
}

SampleMeanVar sample_mean_var(std::span<const double> values) {
    const std::size_t n = values.size();
    double sum = 0.0;
    for (double v : values) sum += v;
    // An empty span divides 0 by 0 here and gives a NaN mean.
    const double mean = sum / static_cast<double>(n);
    double s = 0.0, c = 0.0;
    for (double v : values) {
        const double d = v - mean;
        const double y = d * d - c;
        const double t = s + y;
        c = (t - s) - y;
        s = t;
    }
    const double var = n >= 2 ? s / static_cast<double>(n - 1) : std::numeric_limits<double>::quiet_NaN();
    return {n, mean, s, var};
}

double p_from_t(Alternative alternative, double t, double df) {
    const double f = special::student_t_cdf(t, df);
    const double g = 1.0 - f;
    double p = 0.0;
    switch (alternative) {
        // Two-sided doubles the smaller tail: F = 0.02 gives 0.04, and F = 0.99 gives about 0.02.
        case Alternative::TwoSided: p = f < 0.5 ? 2.0 * f : 2.0 * g; break;
        case Alternative::Less: p = f; break;
        case Alternative::Greater: p = g; break;
    }
    // Tested before clamping because std::max(0.0, NaN) returns 0.0, which would turn a NaN
    // p-value into 0.
    if (std::isnan(p)) return p;
    return std::min(1.0, std::max(0.0, p));
}

}  // namespace quarnel::infer
