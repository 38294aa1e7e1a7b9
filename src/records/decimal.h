#pragma once

#include <compare>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

namespace korvani::records {

// An exact decimal number (app version numbers, plan prices). It keeps the digits as written,
// "1.10" stays "1.10", but compares by value: 1.10 < 1.9 and 2.0 == 2. Holds at most 18
// significant digits; Parse refuses longer numbers instead of rounding them.
class Decimal {
  public:
    Decimal() = default;
    Decimal(std::int64_t whole) : mantissa_(whole) {}

    // Accepts "[+-]digits[.digits][e[+-]digits]"; surrounding white space is allowed.
    static std::optional<Decimal> Parse(std::string_view text);
    // The shortest decimal text that reads back as the same double ("1250.5", "0.1").
    static Decimal FromDouble(double value);

    double ToDouble() const;
    std::string ToString() const;
    std::int64_t mantissa() const { return mantissa_; }
    int scale() const { return scale_; }

    friend std::strong_ordering operator<=>(const Decimal& a, const Decimal& b);
    friend bool operator==(const Decimal& a, const Decimal& b) { return (a <=> b) == 0; }

  private:
    Decimal(std::int64_t mantissa, int scale) : mantissa_(mantissa), scale_(scale) {}

    std::int64_t mantissa_ = 0;  // value = mantissa_ / 10^scale_
    int scale_ = 0;              // 0 to kScaleMax
};

std::ostream& operator<<(std::ostream& out, const Decimal& value);

}  // namespace korvani::records
