#pragma once
// Amounts of gold as integer minor units (hundredths). Every balance, fee and prize is kept this
// way; doubles appear only at the JSON edge, where the client's records want them.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace korvani::api {

using Minor = std::int64_t;

inline constexpr Minor kMinorPerUnit = 100;
// Far above any purse the game knows; keeps every sum of a few amounts inside 64 bits.
inline constexpr Minor kAmountMaxMinor = Minor{1'000'000'000} * kMinorPerUnit;

// Reads "12", "12.5", "12.50"; refuses signs, exponents, more than two decimals, blanks and
// anything above kAmountMaxMinor. Zero is accepted here; callers that need > 0 check it.
std::optional<Minor> ParseAmount(std::string_view text);
// "12.5", "12", "0.05": at most two decimals, no trailing zeros, like the client shows amounts.
std::string FormatAmount(Minor minor);
inline double ToDouble(Minor minor) {
    return static_cast<double>(minor) / kMinorPerUnit;
}
// Converts a double from a seed file or a client record; refuses more than two decimals.
std::optional<Minor> FromDouble(double value);

}  // namespace korvani::api
