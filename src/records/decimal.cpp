/*
 * Keeps a decimal as a whole-number mantissa and a count of fractional digits. Parse builds that
 * pair with a limit check before each multiplication, and FromDouble goes through text and Parse
 * instead of doing arithmetic on the double. Comparison brings both numbers to one scale in 128
 * bits, so the written scale affects the text but not the order.
 */
#include "records/decimal.h"

#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <ostream>

namespace korvani::records {
namespace {

constexpr int kScaleMax = 18;
// Eighteen digits fit in 64 bits, and a mantissa scaled by up to 10^18 for comparison still fits
// in 128.
constexpr std::int64_t kMantissaMax = 999'999'999'999'999'999;  // 18 digits

__int128 Pow10(int n) {
    __int128 r = 1;
    while (n-- > 0)
        r *= 10;
    return r;
}

// The cast matters: isspace is undefined for negative char values.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front())))
        s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back())))
        s.remove_suffix(1);
    return s;
}

}  // namespace

std::optional<Decimal> Decimal::Parse(std::string_view text) {
    text = Trim(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    std::int64_t mantissa = 0;
    int scale = 0;
    int digits = 0;
    bool in_fraction = false;
    // "1.05" shows the folding: the zero waits, then the 5 turns mantissa 1 into 10 and finally
    // 105, with scale 2.
    int pending_zeros = 0;  // fractional zeros not yet folded in (dropped when they end the number)
    std::size_t i = 0;
    for (; i < text.size(); ++i) {
        char c = text[i];
        if (c == '.') {
            if (in_fraction) return std::nullopt;
            in_fraction = true;
            continue;
        }
        if (c < '0' || c > '9') break;
        ++digits;
        if (in_fraction && c == '0') {
            ++pending_zeros;
            continue;
        }
        for (; pending_zeros > 0; --pending_zeros) {
            if (mantissa > kMantissaMax / 10 || scale >= kScaleMax) return std::nullopt;
            mantissa *= 10;
            ++scale;
        }
        // Tests before multiplying, so the 64-bit mantissa cannot overflow.
        if (mantissa > (kMantissaMax - (c - '0')) / 10) return std::nullopt;
        mantissa = mantissa * 10 + (c - '0');
        if (in_fraction) {
            if (++scale > kScaleMax) return std::nullopt;
        }
    }
    // Refuses a sign or a point with no digit, while "5." and ".5" are accepted.
    if (digits == 0) return std::nullopt;
    // Trailing fractional zeros keep the written scale when they fit ("1.10").
    for (; pending_zeros > 0 && scale < kScaleMax && mantissa <= kMantissaMax / 10;
         --pending_zeros) {
        // Zeros that do not fit are dropped, which changes the written form but not the value.
        mantissa *= 10;
        ++scale;
    }
    if (i < text.size()) {
        if (text[i] != 'e' && text[i] != 'E') return std::nullopt;
        int exponent = 0;
        auto rest = text.substr(i + 1);
        // from_chars does not accept a leading plus sign.
        if (!rest.empty() && rest.front() == '+') rest.remove_prefix(1);
        auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), exponent);
        if (ec != std::errc() || end != rest.data() + rest.size()) return std::nullopt;
        if (exponent > kScaleMax + 1 || exponent < -kScaleMax - 1) return std::nullopt;
        // The exponent moves the point: "1.5e3" has mantissa 15 and scale 1, the scale becomes -2,
        // and two multiplications give 1500 at scale 0.
        scale -= exponent;
        for (; scale < 0; ++scale) {
            if (mantissa > kMantissaMax / 10) return std::nullopt;
            mantissa *= 10;
        }
        if (scale > kScaleMax) return std::nullopt;
    }
    return Decimal(negative ? -mantissa : mantissa, scale);
}

Decimal Decimal::FromDouble(double value) {
    // NaN and infinity become zero, as do values whose exponent Parse refuses, such as 1e+20.
    if (!std::isfinite(value)) return Decimal();
    std::array<char, 64> buffer{};
    auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    if (ec != std::errc()) return Decimal();
    auto parsed = Parse(std::string_view(buffer.data(), end - buffer.data()));
    if (parsed) return *parsed;
    // Too many digits for an exact decimal: keep what fits.
    std::array<char, 64> rounded{};
    // Fifteen significant digits shorten a fraction that ran past the scale limit; if Parse still
    // refuses the text, the result is zero.
    auto r = std::to_chars(rounded.data(), rounded.data() + rounded.size(), value,
                           std::chars_format::general, 15);
    return Parse(std::string_view(rounded.data(), r.ptr - rounded.data())).value_or(Decimal());
}

double Decimal::ToDouble() const {
    // from_chars ignores the process locale, unlike strtod.
    auto text = ToString();
    double value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

std::string Decimal::ToString() const {
    bool negative = mantissa_ < 0;
    std::string digits = std::to_string(negative ? -mantissa_ : mantissa_);
    if (scale_ > 0) {
        // Pads so that a digit stands before the point: mantissa 5 at scale 2 becomes "005", then
        // "0.05".
        if (static_cast<int>(digits.size()) <= scale_)
            digits.insert(0, static_cast<std::size_t>(scale_ - digits.size() + 1), '0');
        digits.insert(digits.size() - scale_, 1, '.');
    }
    return negative ? "-" + digits : digits;
}

std::strong_ordering operator<=>(const Decimal& a, const Decimal& b) {
    // Raises the smaller scale to the larger: 1.10 against 1.9 compares 110 with 190.
    int scale = a.scale_ > b.scale_ ? a.scale_ : b.scale_;
    __int128 left = static_cast<__int128>(a.mantissa_) * Pow10(scale - a.scale_);
    __int128 right = static_cast<__int128>(b.mantissa_) * Pow10(scale - b.scale_);
    return left <=> right;
}

std::ostream& operator<<(std::ostream& out, const Decimal& value) {
    return out << value.ToString();
}

}  // namespace korvani::records
