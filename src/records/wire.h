#pragma once

// Wire conventions shared by the event contents, the backend parameters and the screens:
// booleans travel as the texts "True" and "False", numbers often arrive as texts, amounts are
// shown with at most two decimals. Every parser reports failure instead of guessing.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace korvani::records {

// "True" or "False".
std::string_view BoolText(bool value);
// "True"/"False" in any letter case; anything else is no value.
std::optional<bool> ParseBoolText(std::string_view text);

// Whole numbers in decimal digits with an optional sign; surrounding white space is allowed,
// anything else (fractions, grouping, trailing letters, out of range) is no value.
std::optional<std::int64_t> ParseInt64(std::string_view text);
std::optional<std::int32_t> ParseInt32(std::string_view text);
// A finite number in the invariant form ("1250.5", "-3", "2e3"); white space around it is
// allowed; "abc", "", "1,5", "inf" and "nan" are no value.
std::optional<double> ParseDouble(std::string_view text);

// The shortest text that reads back as the same number: 50 -> "50", 1250.5 -> "1250.5".
std::string NumberText(double value);
// The amount pattern "0.##" of the en-US culture: at most two decimals, no grouping.
std::string FormatAmount(double value);

}  // namespace korvani::records
