/*
 * Turns amounts between text, doubles and integer hundredths. ParseAmount and FromDouble answer
 * nullopt for input they refuse, and FormatAmount writes the shortest form. A value survives the
 * round trip but its spelling may not: "12.50" parses to 1250 and comes back as "12.5".
 */
#include "api/money.h"

#include <cmath>

namespace korvani::api {

std::optional<Minor> ParseAmount(std::string_view text) {
    // Sixteen digits at most keep units below 10^16, so the loop cannot overflow 64 bits before
    // the range check runs.
    if (text.empty() || text.size() > 16) return std::nullopt;
    Minor units = 0;
    std::size_t i = 0;
    std::size_t int_digits = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, ++int_digits)
        units = units * 10 + (text[i] - '0');
    if (int_digits == 0) return std::nullopt;
    Minor cents = 0;
    if (i < text.size()) {
        if (text[i] != '.') return std::nullopt;
        ++i;
        std::size_t decimals = 0;
        for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, ++decimals) {
            if (decimals == 2) return std::nullopt;
            cents = cents * 10 + (text[i] - '0');
        }
        if (decimals == 0 || i != text.size()) return std::nullopt;
        if (decimals == 1) cents *= 10;
    }
    if (units > kAmountMaxMinor / kMinorPerUnit) return std::nullopt;
    const Minor total = units * kMinorPerUnit + cents;
    if (total > kAmountMaxMinor) return std::nullopt;
    return total;
}

std::string FormatAmount(Minor minor) {
    std::string sign = minor < 0 ? "-" : "";
    const Minor abs = minor < 0 ? -minor : minor;
    std::string text = sign + std::to_string(abs / kMinorPerUnit);
    const Minor cents = abs % kMinorPerUnit;
    if (cents == 0) return text;
    text += '.';
    text += static_cast<char>('0' + cents / 10);
    if (cents % 10 != 0) text += static_cast<char>('0' + cents % 10);
    return text;
}

std::optional<Minor> FromDouble(double value) {
    if (!std::isfinite(value) || value < 0) return std::nullopt;
    const double scaled = value * kMinorPerUnit;
    const double rounded = std::round(scaled);
    // Allows for binary fractions: 0.29 * 100 comes out just under 29 and is taken as 29, while
    // 0.295 is refused.
    if (std::fabs(scaled - rounded) > 1e-6 || rounded > static_cast<double>(kAmountMaxMinor))
        return std::nullopt;
    return static_cast<Minor>(rounded);
}

}  // namespace korvani::api
