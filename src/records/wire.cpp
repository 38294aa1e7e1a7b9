/*
 * Converts booleans, numbers and amounts between text and C++ values. The parsers trim white space
 * first, then accept the text only if all of it was understood, reporting failure as an empty
 * optional. The number writers give "0" for a value that is not finite. FormatAmount rounds on
 * decimal digits held as characters, not by binary arithmetic.
 */
#include "records/wire.h"

#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace korvani::records {
namespace {

std::string_view Trim(std::string_view s) {
    // The cast matters: isspace is undefined for a negative char, which bytes above 127 can be.
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front())))
        s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back())))
        s.remove_suffix(1);
    return s;
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
    // Equal lengths keep b[i] in range below.
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

}  // namespace

std::string_view BoolText(bool value) {
    return value ? "True" : "False";
}

std::optional<bool> ParseBoolText(std::string_view text) {
    text = Trim(text);
    if (EqualsIgnoreCase(text, "true")) return true;
    if (EqualsIgnoreCase(text, "false")) return false;
    return std::nullopt;
}

std::optional<std::int64_t> ParseInt64(std::string_view text) {
    text = Trim(text);
    // from_chars takes a leading minus but no plus.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::int64_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first character it cannot use, so "12a" yields 12 with end on the
    // "a"; comparing end rejects that. Overflow shows up in ec.
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::optional<std::int32_t> ParseInt32(std::string_view text) {
    auto value = ParseInt64(text);
    // The range is tested while still 64 bits wide, so 2147483648 is refused instead of wrapping
    // in the cast.
    if (!value || *value < std::numeric_limits<std::int32_t>::min() ||
        *value > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return static_cast<std::int32_t>(*value);
}

std::optional<double> ParseDouble(std::string_view text) {
    text = Trim(text);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    // from_chars would also take "inf" and "nan"; amounts are always finite digits.
    char first = text.front() == '-' && text.size() > 1 ? text[1] : text.front();
    // ".5" and "-.5" pass; a lone "-" fails because first is then the sign itself.
    if (!(std::isdigit(static_cast<unsigned char>(first)) || first == '.')) return std::nullopt;
    double value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::string NumberText(double value) {
    if (!std::isfinite(value)) return "0";
    if (value == 0) return "0";  // also turns -0 into "0"
    std::array<char, 64> buffer{};
    // Without a precision, to_chars picks the shortest form that reads back exactly, which may
    // have an exponent: 100000 gives "1e+05".
    auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    if (ec != std::errc()) return "0";
    return std::string(buffer.data(), end);
}

std::string FormatAmount(double value) {
    // Like the en-US "0.##" pattern: the number to 15 significant digits, then rounded half away
    // from zero to two decimals (0.125 gives "0.13"), trailing zeros dropped.
    if (!std::isfinite(value)) return "0";
    // to_chars ignores the process locale, unlike printf.
    char buffer[64];
    // Precision 14 means one digit before the point and 14 after, 15 in all. This turns 1.005,
    // stored slightly below that, into 1.00500000000000, so it rounds to "1.01".
    auto written =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific, 14);
    std::string_view text(buffer, static_cast<std::size_t>(written.ptr - buffer));
    bool negative = text.front() == '-';
    if (negative) text.remove_prefix(1);
    auto e = text.find('e');
    std::string digits;  // significant digits without the point
    for (char c : text.substr(0, e))
        if (c != '.') digits += c;
    int exponent = std::atoi(std::string(text.substr(e + 1)).c_str());
    // Place the point: integer part has exponent+1 digits.
    int integer_digits = exponent + 1;
    // Below 1, zeros go in front: 0.05 has exponent -2, so two zeros make "005...", read as 0.05.
    if (integer_digits <= 0) {
        digits.insert(0, static_cast<std::size_t>(1 - integer_digits), '0');
        integer_digits = 1;
    }
    // Guarantees that the third decimal, read below, exists even for large numbers.
    if (static_cast<int>(digits.size()) < integer_digits + 3)
        digits.append(static_cast<std::size_t>(integer_digits + 3 - digits.size()), '0');
    std::string kept = digits.substr(0, static_cast<std::size_t>(integer_digits + 2));
    // The sign is already off, so rounding up moves away from zero.
    bool round_up = digits[static_cast<std::size_t>(integer_digits + 2)] >= '5';
    if (round_up) {
        int i = static_cast<int>(kept.size()) - 1;
        for (; i >= 0; --i) {
            if (kept[i] == '9') {
                kept[i] = '0';
            } else {
                ++kept[i];
                break;
            }
        }
        // The carry ran past the first digit: 9.995 keeps "999", becomes "000", then "1000" with
        // two integer digits, giving "10".
        if (i < 0) {
            kept.insert(0, 1, '1');
            ++integer_digits;
        }
    }
    std::string whole = kept.substr(0, static_cast<std::size_t>(integer_digits));
    std::string fraction = kept.substr(static_cast<std::size_t>(integer_digits));
    while (whole.size() > 1 && whole.front() == '0')
        whole.erase(0, 1);
    while (!fraction.empty() && fraction.back() == '0')
        fraction.pop_back();
    std::string out = fraction.empty() ? whole : whole + "." + fraction;
    // Avoids "-0" for tiny negatives such as -0.001.
    if (negative && out != "0") out.insert(0, 1, '-');
    return out;
}

}  // namespace korvani::records
