/*
 * Converts between JSON values and the record field types, and between JSON values and whole
 * texts. Each reader returns an empty string on success or an error message, and the helpers in
 * json_detail put the member path in front of that message as it travels outward. The scalar
 * readers take null as the type's default value and accept several spellings, such as numbers
 * inside strings. Writers need no error path. Dict is an insertion-ordered list of unique keys
 * with text values.
 */
#include "records/json.h"

#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>

namespace korvani::records {
namespace json_detail {

// Keeps error messages short: long strings are cut after 32 bytes, and objects and lists are
// named, not printed. Other values appear as their JSON text.
std::string Describe(const Json& value) {
    constexpr std::size_t kExcerptBytesMax = 32;
    if (value.is_string()) {
        const auto& s = value.get_ref<const std::string&>();
        if (s.size() <= kExcerptBytesMax) return "\"" + s + "\"";
        return "\"" + s.substr(0, kExcerptBytesMax) + "...\"";
    }
    if (value.is_object()) return "an object";
    if (value.is_array()) return "a list";
    return DumpJson(value);
}

std::string TypeError(std::string_view expected, const Json& got) {
    return "expected " + std::string(expected) + ", got " + Describe(got);
}

// Builds the path from the inside out. An error at index 2 becomes "[2]: expected a text", and the
// member around it makes that ".pins[2]: expected a text". The first character tells whether a
// path is already there, so a plain message must not begin with a dot or a square bracket.
std::string Prefix(std::string segment, const std::string& error) {
    if (!error.empty() && (error.front() == '.' || error.front() == '[')) return segment + error;
    return segment + ": " + error;
}

std::string MemberError(std::string_view member, const std::string& error) {
    std::string segment(".");
    segment += member;
    return Prefix(std::move(segment), error);
}

std::string IndexError(std::size_t index, const std::string& error) {
    std::string segment("[");
    segment += std::to_string(index);
    segment += ']';
    return Prefix(std::move(segment), error);
}

// Leaves out unchanged on error. Null gives 0 without a range check, so the range a caller passes
// should include 0.
std::string ReadInteger(const Json& in, std::int64_t min, std::int64_t max, std::int64_t& out) {
    std::int64_t value = 0;
    switch (in.type()) {
        case Json::value_t::null:
            out = 0;
            return {};
        case Json::value_t::number_integer:
            value = in.get<std::int64_t>();
            break;
        case Json::value_t::number_unsigned: {
            auto u = in.get<std::uint64_t>();
            // Compared as unsigned before the cast, since a value above the signed maximum would
            // otherwise turn negative.
            if (u > static_cast<std::uint64_t>(max)) return "number out of range: " + Describe(in);
            value = static_cast<std::int64_t>(u);
            break;
        }
        case Json::value_t::number_float: {
            double d = in.get<double>();
            // A float with no fractional part counts as whole: 3.0 is read as 3 and 3.5 is
            // refused. Infinity needs its own test because trunc returns it unchanged.
            if (!std::isfinite(d) || std::trunc(d) != d) return TypeError("a whole number", in);
            if (d < static_cast<double>(min) || d > static_cast<double>(max))
                return "number out of range: " + Describe(in);
            value = static_cast<std::int64_t>(d);
            break;
        }
        case Json::value_t::string: {
            auto parsed = ParseInt64(in.get_ref<const std::string&>());
            if (!parsed) return TypeError("a whole number", in);
            value = *parsed;
            break;
        }
        default:
            return TypeError("a whole number", in);
    }
    // Applies the caller's range to values that came from integers and strings, which so far are
    // only known to fit 64 bits.
    if (value < min || value > max) return "number out of range: " + Describe(in);
    out = value;
    return {};
}

// The length test comes first, so one index is valid for both texts. The casts keep tolower away
// from negative values, for which it is undefined.
bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// The value must already be a JSON object, and the caller must make sure the name is new; a
// repeated name would be written twice.
void AppendMember(Json& object, std::string_view name, Json value) {
    // Member names of one record are distinct, so the duplicate search of emplace is skipped.
    auto& members = object.get_ref<Json::object_t&>();
    members.Container::emplace_back(std::string(name), std::move(value));
}

// The cursor belongs to the caller and holds the index after the last hit. With members a, b, c
// and requests a, c, b, it goes from 0 to 1, then 3, then 2: the first request hits at once and
// the others fall back to the full scan. A missing name returns null and leaves the cursor alone,
// so an absent member does not spoil the next guess.
const Json* FindMember(const Json::object_t& object, std::string_view name, std::size_t& cursor) {
    // Peers usually send members in our order, so the next member is tried first.
    if (cursor < object.size()) {
        const auto& candidate = object.begin()[static_cast<std::ptrdiff_t>(cursor)];
        if (candidate.first == name) {
            ++cursor;
            return &candidate.second;
        }
    }
    std::size_t index = 0;
    for (const auto& member : object) {
        if (member.first == name) {
            cursor = index + 1;
            return &member.second;
        }
        ++index;
    }
    return nullptr;
}

}  // namespace json_detail

using json_detail::Describe;
using json_detail::TypeError;

// ---- Dict ----

Dict::Dict(std::initializer_list<std::pair<std::string, Text>> items) {
    // Going through Set keeps keys unique: a repeated key stays at its first position with its
    // last value.
    for (const auto& [key, value] : items)
        Set(key, value);
}

// Replaces in place, so an existing key keeps its position and only new keys go to the end.
// Returns the dictionary so that calls can be chained.
Dict& Dict::Set(std::string_view key, Text value) {
    for (auto& item : items_)
        if (item.first == key) {
            item.second = std::move(value);
            return *this;
        }
    items_.emplace_back(std::string(key), std::move(value));
    return *this;
}

Dict& Dict::SetBool(std::string_view key, bool value) {
    return Set(key, Text(std::string(BoolText(value))));
}

// Numbers are stored as their text, so 5 is later written to JSON as the string "5".
Dict& Dict::SetNumber(std::string_view key, std::int64_t value) {
    return Set(key, Text(std::to_string(value)));
}

Dict& Dict::SetNumber(std::string_view key, double value) {
    return Set(key, Text(NumberText(value)));
}

// The pointer leads into the dictionary's own storage; do not keep it across Set or Remove.
const Text* Dict::Find(std::string_view key) const {
    for (const auto& item : items_)
        if (item.first == key) return &item.second;
    return nullptr;
}

// Returns a copy. A missing key gives the same default Text that a JSON null is read as; use Find
// to tell the two apart.
Text Dict::Get(std::string_view key) const {
    const Text* value = Find(key);
    return value ? *value : Text();
}

bool Dict::Remove(std::string_view key) {
    for (auto it = items_.begin(); it != items_.end(); ++it)
        if (it->first == key) {
            // Erasing invalidates the iterator, so the function returns at once; keys are unique
            // and no second match can follow.
            items_.erase(it);
            return true;
        }
    return false;
}

// ---- Readers ----

std::string ReadJsonValue(const Json& in, Text& out) {
    // Scalars of other types are accepted as text: the number 5 reads as "5". Only structured
    // values are refused, and out then keeps its old value.
    switch (in.type()) {
        case Json::value_t::null:
            out = Text();
            return {};
        case Json::value_t::string:
            out = Text(in.get_ref<const std::string&>());
            return {};
        case Json::value_t::boolean:
            out = Text(std::string(BoolText(in.get<bool>())));
            return {};
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned:
        case Json::value_t::number_float:
            out = Text(DumpJson(in));
            return {};
        default:
            return TypeError("a text", in);
    }
}

std::string ReadJsonValue(const Json& in, bool& out) {
    if (in.is_null()) {
        out = false;
        return {};
    }
    if (in.is_boolean()) {
        out = in.get<bool>();
        return {};
    }
    if (in.is_string()) {
        // A string that ParseBoolText does not recognise falls through to the type error below.
        // Numbers are refused as well, including 0 and 1.
        if (auto parsed = ParseBoolText(in.get_ref<const std::string&>())) {
            out = *parsed;
            return {};
        }
    }
    return TypeError("true or false", in);
}

namespace {

// Takes the allowed range from the target type, so the narrowing cast cannot lose anything: for
// uint8_t, 255 is read while 256 and -1 are reported as out of range.
template <class T>
std::string ReadIntegral(const Json& in, T& out) {
    std::int64_t value = 0;
    auto error = json_detail::ReadInteger(in, std::numeric_limits<T>::min(),
                                          std::numeric_limits<T>::max(), value);
    if (error.empty()) out = static_cast<T>(value);
    return error;
}

// Shared by the double and float readers. Null reads as 0, and quoted numbers are accepted where
// ParseDouble accepts them.
std::string ReadNumber(const Json& in, double& out) {
    switch (in.type()) {
        case Json::value_t::null:
            out = 0;
            return {};
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned:
        case Json::value_t::number_float:
            out = in.get<double>();
            return {};
        case Json::value_t::string:
            if (auto parsed = ParseDouble(in.get_ref<const std::string&>())) {
                out = *parsed;
                return {};
            }
            return TypeError("a number", in);
        default:
            return TypeError("a number", in);
    }
}

}  // namespace

std::string ReadJsonValue(const Json& in, std::int16_t& out) {
    return ReadIntegral(in, out);
}
std::string ReadJsonValue(const Json& in, std::int32_t& out) {
    return ReadIntegral(in, out);
}
std::string ReadJsonValue(const Json& in, std::int64_t& out) {
    return ReadIntegral(in, out);
}
std::string ReadJsonValue(const Json& in, std::uint8_t& out) {
    return ReadIntegral(in, out);
}

std::string ReadJsonValue(const Json& in, double& out) {
    return ReadNumber(in, out);
}

// Reads through a double so the range can be tested first; converting a double beyond the float
// range is undefined.
std::string ReadJsonValue(const Json& in, float& out) {
    double value = 0;
    auto error = ReadNumber(in, value);
    if (!error.empty()) return error;
    if (std::fabs(value) > std::numeric_limits<float>::max())
        return "number out of range: " + Describe(in);
    out = static_cast<float>(value);
    return {};
}

std::string ReadJsonValue(const Json& in, Decimal& out) {
    switch (in.type()) {
        case Json::value_t::null:
            out = Decimal();
            return {};
        // A signed integer is taken over directly, without the 18-digit limit that the text route
        // below applies.
        case Json::value_t::number_integer:
            out = Decimal(in.get<std::int64_t>());
            return {};
        case Json::value_t::number_unsigned:
        case Json::value_t::number_float:
            // The parsed double's shortest text is the decimal the peer wrote (up to 15 digits).
            if (auto parsed = Decimal::Parse(DumpJson(in))) {
                out = *parsed;
                return {};
            }
            return "number out of range: " + Describe(in);
        // A string keeps the written form: "1.10" stays 1.10, whereas the JSON number 1.10 has
        // already become a double and reads as 1.1.
        case Json::value_t::string:
            if (auto parsed = Decimal::Parse(in.get_ref<const std::string&>())) {
                out = *parsed;
                return {};
            }
            return TypeError("a decimal number", in);
        default:
            return TypeError("a decimal number", in);
    }
}

// Null gives the default stamp, 0001-01-01T00:00:00, but a string must parse completely; an empty
// one is an error, not a missing date.
std::string ReadJsonValue(const Json& in, DateTime& out) {
    if (in.is_null()) {
        out = DateTime();
        return {};
    }
    if (in.is_string()) {
        if (auto parsed = DateTime::Parse(in.get_ref<const std::string&>())) {
            out = *parsed;
            return {};
        }
    }
    return TypeError("a date and time", in);
}

std::string ReadJsonValue(const Json& in, Json& out) {
    out = in;
    return {};
}

std::string ReadJsonValue(const Json& in, Dict& out) {
    // Cleared before any check, so unlike the scalar readers this one does not preserve the old
    // content on error.
    out = Dict();
    if (in.is_null()) return {};
    if (!in.is_object()) return TypeError("an object", in);
    for (const auto& [key, value] : in.items()) {
        Text text;
        // Flattens one level only: a member holding [1,2] is stored as the text "[1,2]".
        if (value.is_object() || value.is_array())
            text = Text(DumpJson(value));  // nested content travels as its JSON text
        else if (auto error = ReadJsonValue(value, text); !error.empty())
            return json_detail::Prefix("." + key, error);
        out.Set(key, std::move(text));
    }
    return {};
}

// ---- Writers ----

Json WriteJsonValue(const Text& value) {
    // Null stays null, so it remains distinct from an empty string on the wire.
    if (value.is_null()) return Json(nullptr);
    return Json(value.str());
}
Json WriteJsonValue(bool value) {
    return Json(value);
}
// The integer writers widen to int64_t, so each width, the unsigned byte included, is stored as
// the same signed JSON kind.
Json WriteJsonValue(std::int16_t value) {
    return Json(static_cast<std::int64_t>(value));
}
Json WriteJsonValue(std::int32_t value) {
    return Json(static_cast<std::int64_t>(value));
}
Json WriteJsonValue(std::int64_t value) {
    return Json(value);
}
Json WriteJsonValue(std::uint8_t value) {
    return Json(static_cast<std::int64_t>(value));
}

Json WriteJsonValue(float value) {
    // Through the float's own shortest text, so 0.1f is written 0.1 and not 0.10000000149.
    if (!std::isfinite(value)) return Json(nullptr);
    std::array<char, 32> buffer{};
    auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    // The plain widening is the fallback if the text conversion fails; otherwise the parsed text
    // replaces it.
    double d = static_cast<double>(value);
    if (ec == std::errc()) std::from_chars(buffer.data(), end, d);
    return Json(d);
}

// No test for NaN or infinity is needed here, as nlohmann's dump writes both as null.
Json WriteJsonValue(double value) {
    return Json(value);
}

Json WriteJsonValue(const Decimal& value) {
    // Whole numbers go out as exact integers. Others pass through a double, so 1.10 is written as
    // 1.1 and very long fractions may be rounded.
    if (value.scale() == 0) return Json(value.mantissa());
    return Json(value.ToDouble());
}

// Written in the ISO form that DateTime::Parse reads back, with the zone only when one is known.
Json WriteJsonValue(const DateTime& value) {
    return Json(value.ToString());
}
Json WriteJsonValue(const Json& value) {
    return value;
}

// Dict keeps its keys unique, which is what AppendMember requires. Values go out as strings or
// null, and nested JSON held as text is written as a string, not expanded again.
Json WriteJsonValue(const Dict& value) {
    Json out = Json::object();
    for (const auto& [key, text] : value)
        json_detail::AppendMember(out, key, WriteJsonValue(text));
    return out;
}

// ---- Whole texts ----

Result<Json> ParseJson(std::string_view text) {
    // nlohmann's parser recurses per nesting level: bound the depth first.
    int depth = 0;
    // Brackets inside strings must not count: {"a":"[["} has depth 1.
    bool in_string = false;
    // Set after a backslash so the next character is skipped; without it, an escaped quote would
    // seem to end the string.
    bool escaped = false;
    for (char c : text) {
        if (in_string) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                in_string = false;
            continue;
        }
        if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            if (++depth > kJsonDepthMax) return Result<Json>::Fail("JSON nested too deeply");
        } else if (c == ']' || c == '}') {
            // A surplus closing bracket can take the count below zero; the parser then reports the
            // text as malformed at that bracket.
            --depth;
        }
    }
    // The parser signals errors by throwing; they are turned into a failed Result, so callers need
    // only check that.
    try {
        return Result<Json>::Ok(Json::parse(text.begin(), text.end()));
    } catch (const Json::exception& e) {
        return Result<Json>::Fail(std::string("malformed JSON: ") + e.what());
    }
}

std::string DumpJson(const Json& value) {
    // Writes one line without indentation and leaves UTF-8 unescaped. The replace handler
    // substitutes invalid bytes with U+FFFD, where the default handler would throw, which matters
    // because error messages are built through this function too.
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace korvani::records
