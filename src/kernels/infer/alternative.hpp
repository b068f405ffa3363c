// The direction of a test, shared by every test that takes `alternative`.
#pragma once

#include <optional>
#include <string_view>

#include "kernels/common/expected.hpp"

namespace quarnel::infer {

enum class Alternative { TwoSided, Less, Greater };

inline constexpr const char* kAlternativeMessage = "alternative must be one of: 'two-sided', 'less', 'greater'";

// Whole-string, case-sensitive match; "two_sided" is accepted as a spelling of "two-sided".
inline std::optional<Alternative> match_alternative(std::string_view s) {
    if (s == "two-sided" || s == "two_sided") return Alternative::TwoSided;
    if (s == "less") return Alternative::Less;
    if (s == "greater") return Alternative::Greater;
    return std::nullopt;
}

inline Expected<Alternative> parse_alternative(std::string_view s) {
    if (auto a = match_alternative(s)) return *a;
    return kernel_error(kAlternativeMessage);
}

}  // namespace quarnel::infer
