/*
 * Reads, writes and orders calendar stamps. Parse walks the text once with a shared position that
 * small helpers advance, and checks the ranges only after the whole text has been read. Comparison
 * turns both stamps into milliseconds on one time line, while the two writers print the fields as
 * they stand, without converting the zone.
 */
#include "records/datetime.h"

#include <cctype>
#include <cstdio>
#include <ostream>

namespace korvani::records {
namespace {

// Reads exactly `count` digits at `pos`.
bool Digits(std::string_view s, std::size_t& pos, int count, int& out) {
    // Checks the length before reading, and leaves pos and out alone on failure.
    if (pos + count > s.size()) return false;
    int value = 0;
    for (int i = 0; i < count; ++i) {
        char c = s[pos + i];
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    pos += count;
    out = value;
    return true;
}

// Consumes one character if it is among any_of; at the end of the text it fails without moving.
bool Expect(std::string_view s, std::size_t& pos, std::string_view any_of) {
    if (pos >= s.size() || any_of.find(s[pos]) == std::string_view::npos) return false;
    ++pos;
    return true;
}

// The month must be 1 to 12, because it indexes the table.
int DaysInMonth(int year, int month) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[month - 1];
}

// Days since 0001-01-01 (proleptic Gregorian), for ordering stamps of different zones.
long long DayNumber(int y, int m, int d) {
    // The year is counted from March, so a leap day falls at the end and January and February
    // belong to the year before. Needs a year of at least 1.
    y -= m <= 2;
    long long era = y / 400;
    long long yoe = y - era * 400;
    // With March as month 0, 153 days per five months gives the month starts: 1 May is (153 * 2 +
    // 2) / 5 = 61, the days of March and April.
    long long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 146097 is the number of days in 400 Gregorian years.
    return era * 146097 + doe;
}

long long Milliseconds(const DateTime& t) {
    // Subtracting the offset gives UTC: 14:07 at +05:30 counts as 08:37. A stamp without a zone is
    // ordered as if it were UTC.
    long long minutes = DayNumber(t.year, t.month, t.day) * 1440 + t.hour * 60 + t.minute -
                        t.zone_minutes.value_or(0);
    return (minutes * 60 + t.second) * 1000 + t.millisecond;
}

}  // namespace

std::optional<DateTime> DateTime::Parse(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front())))
        s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back())))
        s.remove_suffix(1);
    DateTime t;
    std::size_t pos = 0;
    if (!Digits(s, pos, 4, t.year)) return std::nullopt;
    // The first separator is remembered, so the second must be the same: "2024-03/05" is refused.
    char separator = pos < s.size() ? s[pos] : '\0';
    if (separator != '-' && separator != '/') return std::nullopt;
    ++pos;
    if (!Digits(s, pos, 2, t.month) || !Expect(s, pos, std::string_view(&separator, 1)) ||
        !Digits(s, pos, 2, t.day))
        return std::nullopt;
    // A date alone is accepted and leaves the time at midnight. Once anything follows the date,
    // hours and minutes are required; seconds are optional.
    if (pos < s.size()) {
        if (!Expect(s, pos, "T ") || !Digits(s, pos, 2, t.hour) || !Expect(s, pos, ":") ||
            !Digits(s, pos, 2, t.minute))
            return std::nullopt;
        if (pos < s.size() && s[pos] == ':') {
            ++pos;
            if (!Digits(s, pos, 2, t.second)) return std::nullopt;
            if (pos < s.size() && s[pos] == '.') {
                ++pos;
                int digits = 0;
                int fraction = 0;
                while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') {
                    // Digits past the third are read but dropped, so .1239 gives 123 without
                    // rounding.
                    if (digits < 3) fraction = fraction * 10 + (s[pos] - '0');
                    ++digits;
                    ++pos;
                }
                if (digits == 0) return std::nullopt;
                // Pads short fractions to milliseconds: .5 becomes 500.
                for (int i = digits; i < 3; ++i)
                    fraction *= 10;
                t.millisecond = fraction;
            }
        }
        if (pos < s.size()) {
            if (s[pos] == 'Z') {
                ++pos;
                t.zone_minutes = 0;
            } else if (s[pos] == '+' || s[pos] == '-') {
                int sign = s[pos] == '-' ? -1 : 1;
                ++pos;
                int hours = 0;
                int minutes = 0;
                if (!Digits(s, pos, 2, hours)) return std::nullopt;
                // The colon is optional but the minutes are not: "+0530" and "+05:30" both give
                // 330, while "+05" is refused.
                if (pos < s.size() && s[pos] == ':') ++pos;
                if (!Digits(s, pos, 2, minutes) || hours > 14 || minutes > 59) return std::nullopt;
                t.zone_minutes = sign * (hours * 60 + minutes);
            }
            if (pos != s.size()) return std::nullopt;
        }
    }
    // The month is tested before DaysInMonth is called, which keeps its table index in range. Hour
    // 24 and second 60 are refused.
    if (t.year < 1 || t.month < 1 || t.month > 12 || t.day < 1 ||
        t.day > DaysInMonth(t.year, t.month) || t.hour > 23 || t.minute > 59 || t.second > 59)
        return std::nullopt;
    return t;
}

std::string DateTime::ToString() const {
    char buffer[48];
    int n = std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d", year, month, day,
                          hour, minute, second);
    std::string out(buffer, static_cast<std::size_t>(n));
    if (millisecond != 0) {
        std::snprintf(buffer, sizeof buffer, ".%03d", millisecond);
        out += buffer;
    }
    if (zone_minutes) {
        if (*zone_minutes == 0) {
            out += 'Z';
        } else {
            // The sign is printed separately, so hours and minutes are taken from the absolute
            // value: -210 gives "-03:30".
            int z = *zone_minutes < 0 ? -*zone_minutes : *zone_minutes;
            std::snprintf(buffer, sizeof buffer, "%c%02d:%02d", *zone_minutes < 0 ? '-' : '+',
                          z / 60, z % 60);
            out += buffer;
        }
    }
    return out;
}

// Tokens are case-sensitive: MM is the month and mm the minute. There is no escape for literal
// text, and a partial token such as "yy" is copied unchanged.
std::string DateTime::Format(std::string_view pattern) const {
    std::string out;
    char buffer[8];
    auto put = [&](int value, int width) {
        std::snprintf(buffer, sizeof buffer, "%0*d", width, value);
        out += buffer;
    };
    for (std::size_t i = 0; i < pattern.size();) {
        auto rest = pattern.substr(i);
        if (rest.starts_with("yyyy"))
            put(year, 4), i += 4;
        else if (rest.starts_with("MM"))
            put(month, 2), i += 2;
        else if (rest.starts_with("dd"))
            put(day, 2), i += 2;
        else if (rest.starts_with("HH"))
            put(hour, 2), i += 2;
        else if (rest.starts_with("mm"))
            put(minute, 2), i += 2;
        else if (rest.starts_with("ss"))
            put(second, 2), i += 2;
        else
            out += pattern[i++];
    }
    return out;
}

// Equality in the header rests on this too, so 17:30+05:30 equals 12:00Z on the same date although
// their fields differ.
std::strong_ordering operator<=>(const DateTime& a, const DateTime& b) {
    return Milliseconds(a) <=> Milliseconds(b);
}

std::ostream& operator<<(std::ostream& out, const DateTime& value) {
    return out << value.ToString();
}

}  // namespace korvani::records
