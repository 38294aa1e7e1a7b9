#pragma once

#include <compare>
#include <cstddef>
#include <iosfwd>
#include <string>
#include <string_view>
#include <utility>

#include <fmt/core.h>

namespace korvani::records {

// A text member of a record. It reads like a std::string for callers (implicit conversion to
// const std::string&, comparison with strings, empty()) but also remembers whether the value was
// null, because several peers send null on purpose and expect it back (a chat emoji carries a
// null picture, an unset nickname travels as null). A default Text is null. A null Text reads as
// the empty string: empty() is true and it compares equal to "". Two Text values compare equal
// only when both value and null-ness match, so a round trip can be checked exactly.
class Text {
  public:
    Text() = default;
    Text(const char* value) : value_(value ? value : ""), null_(value == nullptr) {}
    Text(std::string value) : value_(std::move(value)), null_(false) {}
    Text(std::string_view value) : value_(value), null_(false) {}

    static Text Null() { return Text(); }

    bool is_null() const { return null_; }
    const std::string& str() const { return value_; }
    operator const std::string&() const { return value_; }
    operator std::string_view() const { return value_; }
    bool empty() const { return value_.empty(); }
    std::size_t size() const { return value_.size(); }
    const char* c_str() const { return value_.c_str(); }

    // Blank means null, empty or white space only (the "empty or blank" checks of the screens).
    bool IsBlank() const;

    friend bool operator==(const Text& a, const Text& b) {
        return a.null_ == b.null_ && a.value_ == b.value_;
    }
    friend bool operator==(const Text& a, const std::string& b) { return a.value_ == b; }
    friend bool operator==(const Text& a, std::string_view b) { return a.value_ == b; }
    friend bool operator==(const Text& a, const char* b) { return a.value_ == (b ? b : ""); }
    friend std::strong_ordering operator<=>(const Text& a, const Text& b) {
        return a.value_ <=> b.value_;
    }

  private:
    std::string value_;
    bool null_ = true;
};

// Prints the value, or "null" for a null text (test diagnostics and logs).
std::ostream& operator<<(std::ostream& out, const Text& text);

}  // namespace korvani::records

// Log lines print a Text as its value (a null text prints as nothing).
template <>
struct fmt::formatter<korvani::records::Text> {
    constexpr auto parse(fmt::format_parse_context& context) { return context.begin(); }
    // Goes through fmt's type-erased path: the string_view formatter's own format() is defined
    // only in fmt/format.h, and an unoptimised build would need it from the shared library.
    template <class Context>
    auto format(const korvani::records::Text& text, Context& context) const {
        return fmt::format_to(context.out(), "{}", std::string_view(text.str()));
    }
};
