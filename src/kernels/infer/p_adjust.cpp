// Bonferroni, Holm and Benjamini-Hochberg adjustment of p-values.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cctype>
#include <string>

#include "kernels/infer/common.hpp"
#include "kernels/infer/contingency.hpp"
#include "kernels/order/radix_sort.hpp"

namespace quarnel::infer {
namespace {

enum class Method { Bonferroni, Holm, BenjaminiHochberg };

std::optional<Method> match_method(std::string_view given) {
    std::string s(given);
    for (char& ch : s) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    if (s == "bonferroni") return Method::Bonferroni;
    if (s == "holm") return Method::Holm;
    if (s == "bh" || s == "fdr_bh" || s == "benjamini-hochberg") return Method::BenjaminiHochberg;
    return std::nullopt;
}

struct Keyed {
    std::uint64_t key;
    std::uint64_t index;
};

// Indices in the order of their values; equal values keep ascending index order. The values
// are in [0, 1], where the bit pattern orders like the value once -0.0 is made +0.0, so a
// stable radix sort on it (or on its complement, for descending order) serves above a few
// dozen values.
std::vector<Keyed> order_by_value(std::span<const double> p, bool descending) {
    const std::size_t n = p.size();
    std::vector<Keyed> v(n);
    for (std::size_t i = 0; i < n; ++i) {
        const auto bits = std::bit_cast<std::uint64_t>(p[i] + 0.0);
        v[i] = {descending ? ~bits : bits, i};
    }
    if (n < 64) {
        std::stable_sort(v.begin(), v.end(), [](const Keyed& a, const Keyed& b) { return a.key < b.key; });
    } else {
        std::vector<Keyed> scratch(n);
        radix_sort(v.data(), scratch.data(), n, [](const Keyed& e) { return e.key; });
    }
    return v;
}

}  // namespace

Expected<std::vector<double>> p_adjust(std::span<const double> pvalues, std::string_view method) {
    const std::size_t n = pvalues.size();
    if (n == 0) return std::vector<double>{};
    if (auto r = reject_nonfinite(pvalues, "pvalues"); !r.ok()) return kernel_error(r.error());
    for (double p : pvalues)
        if (p < 0.0 || p > 1.0) return kernel_error("p-values must be in [0, 1]");
    const std::optional<Method> m = match_method(method);
    if (!m) return kernel_error("method must be one of: 'bonferroni', 'holm', 'bh'");

    const double count = static_cast<double>(n);
    std::vector<double> adjusted(n);
    switch (*m) {
        case Method::Bonferroni:
            for (std::size_t i = 0; i < n; ++i) adjusted[i] = std::min(pvalues[i] * count, 1.0);
            break;
        case Method::Holm: {
            // Step-down: the k-th smallest is scaled by n - k + 1, kept non-decreasing.
            double running_max = 0.0;
            double k = count;
            for (const Keyed& e : order_by_value(pvalues, false)) {
                const std::size_t i = e.index;
                running_max = std::max(running_max, std::min(k * pvalues[i], 1.0));
                adjusted[i] = running_max;
                k -= 1.0;
            }
            break;
        }
        case Method::BenjaminiHochberg: {
            // Step-up from the largest: rank m scales by n / m, kept non-increasing.
            double running_min = 1.0;
            double rank = count;
            for (const Keyed& e : order_by_value(pvalues, true)) {
                const std::size_t i = e.index;
                running_min = std::min(running_min, std::min(pvalues[i] * count / rank, 1.0));
                adjusted[i] = running_min;
                rank -= 1.0;
            }
            break;
        }
    }
    return adjusted;
}

}  // namespace quarnel::infer
