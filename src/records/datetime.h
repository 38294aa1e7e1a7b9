#pragma once

#include <compare>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

namespace korvani::records {

// A calendar date and time as the backend sends it ("2024-03-05T14:07:09", optionally with
// fractional seconds and a zone such as "Z" or "+05:30"; "2024-03-05 14:07:09" and
// "2024/03/05 14:07:09" are read too). The default value is 0001-01-01T00:00:00, which is what a
// missing or null member reads as. Comparison orders by the written fields (a zone, when given,
// is applied first, so two stamps of different zones compare by instant).
struct DateTime {
    int year = 1;
    int month = 1;
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;
    std::optional<int> zone_minutes;  // offset from UTC when the text carried one

    static std::optional<DateTime> Parse(std::string_view text);
    // ISO form "yyyy-MM-ddTHH:mm:ss", with ".fff" when milliseconds are set and the zone when
    // known.
    std::string ToString() const;
    // Formats with the tokens yyyy, MM, dd, HH, mm, ss (other characters are copied), for example
    // "dd/MM/yyyy HH:mm".
    std::string Format(std::string_view pattern) const;

    friend std::strong_ordering operator<=>(const DateTime& a, const DateTime& b);
    friend bool operator==(const DateTime& a, const DateTime& b) { return (a <=> b) == 0; }
};

std::ostream& operator<<(std::ostream& out, const DateTime& value);

}  // namespace korvani::records
