// Bonferroni, Holm and Benjamini-Hochberg adjustment of p-values.
#include <algorithm>
#include <cctype>
#include <numeric>
#include <string>

#include "kernels/infer/common.hpp"
#include "kernels/infer/contingency.hpp"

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

// Indices in the order of their values; equal values keep ascending index order.
std::vector<std::size_t> order_by_value(std::span<const double> p, bool descending) {
    std::vector<std::size_t> idx(p.size());
    std::iota(idx.begin(), idx.end(), std::size_t{0});
    if (descending)
        std::stable_sort(idx.begin(), idx.end(), [&](std::size_t i, std::size_t j) { return p[i] > p[j]; });
    else
        std::stable_sort(idx.begin(), idx.end(), [&](std::size_t i, std::size_t j) { return p[i] < p[j]; });
    return idx;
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
            for (std::size_t i : order_by_value(pvalues, false)) {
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
            for (std::size_t i : order_by_value(pvalues, true)) {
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
