#pragma once

// Generic JSON reading and writing of every described record (records/record.h), of lists,
// enumerations, the value types and text dictionaries.
//
//   Result<TurnModel> turn = Read<TurnModel>(text);     // never throws
//   if (!turn) spdlog::warn("SET_TURN dropped: {}", turn.error());
//   std::string out = Write(*turn);                      // members in the listed order
//
// Reading rules: a missing member, or a member sent as null, reads as its default (null text, 0,
// false, empty list, empty nested record); unknown members are ignored; enumerations are read
// from the member name or the number; a number member also accepts a numeric text ("12",
// "1250.5") and refuses any other text with an error; a text member also accepts a number or a
// boolean and keeps its text. Any other type mismatch is an error naming the member path
// ("OpponetData.PinIndexes[1].PinName: expected a whole number, got \"x\""), and the record is
// not read at all. At the top level a record, list or dictionary must not be null.

#include <cstdint>
#include <initializer_list>
#include <limits>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "records/record.h"
#include "records/result.h"
#include "records/wire.h"

namespace korvani::records {

using Json = nlohmann::ordered_json;
// A member of type any: whatever JSON arrived, written back unchanged.
using Any = Json;

// Deeper input is refused before parsing, so a hostile message cannot exhaust the stack.
inline constexpr int kJsonDepthMax = 64;

// A text-to-text dictionary (backend parameters, several event contents). Keys are unique and
// keep the order in which they were first set, which is the order they are written in.
class Dict {
  public:
    Dict() = default;
    Dict(std::initializer_list<std::pair<std::string, Text>> items);

    Dict& Set(std::string_view key, Text value);
    Dict& SetBool(std::string_view key, bool value);  // "True" / "False"
    Dict& SetNumber(std::string_view key, std::int64_t value);
    Dict& SetNumber(std::string_view key, double value);

    // The value under key, or nullptr when absent.
    const Text* Find(std::string_view key) const;
    // The value under key; a null text when absent.
    Text Get(std::string_view key) const;
    bool Has(std::string_view key) const { return Find(key) != nullptr; }
    bool Remove(std::string_view key);

    std::size_t size() const { return items_.size(); }
    bool empty() const { return items_.empty(); }
    auto begin() const { return items_.begin(); }
    auto end() const { return items_.end(); }

    friend bool operator==(const Dict&, const Dict&) = default;

  private:
    std::vector<std::pair<std::string, Text>> items_;
};

// ---- Element readers: an empty return means success, otherwise the error text. ----
std::string ReadJsonValue(const Json& in, Text& out);
std::string ReadJsonValue(const Json& in, bool& out);
std::string ReadJsonValue(const Json& in, std::int16_t& out);
std::string ReadJsonValue(const Json& in, std::int32_t& out);
std::string ReadJsonValue(const Json& in, std::int64_t& out);
std::string ReadJsonValue(const Json& in, std::uint8_t& out);
std::string ReadJsonValue(const Json& in, float& out);
std::string ReadJsonValue(const Json& in, double& out);
std::string ReadJsonValue(const Json& in, Decimal& out);
std::string ReadJsonValue(const Json& in, DateTime& out);
std::string ReadJsonValue(const Json& in, Json& out);
std::string ReadJsonValue(const Json& in, Dict& out);
template <DescribedEnum E>
std::string ReadJsonValue(const Json& in, E& out);
template <class T>
std::string ReadJsonValue(const Json& in, std::vector<T>& out);
template <class T>
std::string ReadJsonValue(const Json& in, Nested<T>& out);
template <Record T>
std::string ReadJsonValue(const Json& in, T& out);

// ---- Element writers. ----
Json WriteJsonValue(const Text& value);
Json WriteJsonValue(bool value);
Json WriteJsonValue(std::int16_t value);
Json WriteJsonValue(std::int32_t value);
Json WriteJsonValue(std::int64_t value);
Json WriteJsonValue(std::uint8_t value);
Json WriteJsonValue(float value);
Json WriteJsonValue(double value);
Json WriteJsonValue(const Decimal& value);
Json WriteJsonValue(const DateTime& value);
Json WriteJsonValue(const Json& value);
Json WriteJsonValue(const Dict& value);
template <DescribedEnum E>
Json WriteJsonValue(E value);
template <class T>
Json WriteJsonValue(const std::vector<T>& value);
template <class T>
Json WriteJsonValue(const Nested<T>& value);
template <Record T>
Json WriteJsonValue(const T& value);

namespace json_detail {
std::string Describe(const Json& value);  // short description of a wrong value for errors
std::string TypeError(std::string_view expected, const Json& got);
// Reads a number or numeric text into an integer of the given range.
std::string ReadInteger(const Json& in, std::int64_t min, std::int64_t max, std::int64_t& out);
// Parses a member name against an enumeration's names (exact, then ignoring case).
bool EqualsIgnoreCase(std::string_view a, std::string_view b);
// Error texts are "message" or "PATH: message" with PATH starting with '.' or '['.
std::string Prefix(std::string segment, const std::string& error);
std::string MemberError(std::string_view member, const std::string& error);  // ".member..."
std::string IndexError(std::size_t index, const std::string& error);         // "[index]..."
template <class T>
struct IsVector : std::false_type {};
template <class T>
struct IsVector<std::vector<T>> : std::true_type {};
void AppendMember(Json& object, std::string_view name, Json value);
const Json* FindMember(const Json::object_t& object, std::string_view name, std::size_t& cursor);
}  // namespace json_detail

template <DescribedEnum E>
std::string ReadJsonValue(const Json& in, E& out) {
    if (in.is_null()) {
        out = E{};
        return {};
    }
    if (in.is_string()) {
        const auto& name = in.get_ref<const std::string&>();
        for (const auto& m : EnumTraits<E>::members)
            if (m.name == name) {
                out = m.value;
                return {};
            }
        for (const auto& m : EnumTraits<E>::members)
            if (json_detail::EqualsIgnoreCase(m.name, name)) {
                out = m.value;
                return {};
            }
        if (!ParseInt64(name)) return "not a member name: " + json_detail::Describe(in);
    }
    using U = std::underlying_type_t<E>;
    std::int64_t number = 0;
    if (auto error = json_detail::ReadInteger(in, std::numeric_limits<U>::min(),
                                              std::numeric_limits<U>::max(), number);
        !error.empty())
        return error;
    out = static_cast<E>(static_cast<U>(number));
    return {};
}

template <class T>
std::string ReadJsonValue(const Json& in, std::vector<T>& out) {
    out.clear();
    if (in.is_null()) return {};
    if (!in.is_array()) return json_detail::TypeError("a list", in);
    out.resize(in.size());
    for (std::size_t i = 0; i < in.size(); ++i) {
        if (auto error = ReadJsonValue(in[i], out[i]); !error.empty()) {
            out.clear();
            return json_detail::IndexError(i, error);
        }
    }
    return {};
}

template <class T>
std::string ReadJsonValue(const Json& in, Nested<T>& out) {
    if (in.is_null()) {
        out.reset();
        return {};
    }
    T value{};
    if (auto error = ReadJsonValue(in, value); !error.empty()) return error;
    out = Nested<T>(std::move(value));
    return {};
}

template <Record T>
std::string ReadJsonValue(const Json& in, T& out) {
    if (in.is_null()) return {};
    if (!in.is_object()) return json_detail::TypeError("an object", in);
    const auto& object = in.get_ref<const Json::object_t&>();
    std::string error;
    std::size_t cursor = 0;
    std::apply(
        [&](const auto&... field) {
            // Stops at the first member that fails.
            (([&] {
                 const Json* member = json_detail::FindMember(object, field.name, cursor);
                 if (!member) return true;
                 auto member_error = ReadJsonValue(*member, out.*(field.member));
                 if (member_error.empty()) return true;
                 error = json_detail::MemberError(field.name, member_error);
                 return false;
             }()) &&
             ...);
        },
        T::Fields());
    return error;
}

template <DescribedEnum E>
Json WriteJsonValue(E value) {
    auto name = EnumName(value);
    if (!name.empty()) return Json(std::string(name));
    return Json(static_cast<std::int64_t>(static_cast<std::underlying_type_t<E>>(value)));
}

template <class T>
Json WriteJsonValue(const std::vector<T>& value) {
    Json out = Json::array();
    auto& array = out.get_ref<Json::array_t&>();
    array.reserve(value.size());
    for (const auto& item : value)
        array.push_back(WriteJsonValue(item));
    return out;
}

template <class T>
Json WriteJsonValue(const Nested<T>& value) {
    if (!value) return Json(nullptr);
    return WriteJsonValue(*value);
}

template <Record T>
Json WriteJsonValue(const T& value) {
    Json out = Json::object();
    std::apply(
        [&](const auto&... field) {
            (json_detail::AppendMember(out, field.name, WriteJsonValue(value.*(field.member))),
             ...);
        },
        T::Fields());
    return out;
}

// ---- Whole texts. ----

// Parses JSON text; malformed text, or nesting deeper than kJsonDepthMax, is an error.
Result<Json> ParseJson(std::string_view text);
// Compact JSON text; invalid UTF-8 inside texts is replaced, never thrown.
std::string DumpJson(const Json& value);

template <class T>
Result<T> FromJson(const Json& json) {
    constexpr bool kMustNotBeNull =
        Record<T> || std::is_same_v<T, Dict> || json_detail::IsVector<T>::value;
    if constexpr (kMustNotBeNull) {
        if (json.is_null()) return Result<T>::Fail("expected a value, got null");
    }
    T value{};
    if (auto error = ReadJsonValue(json, value); !error.empty()) {
        if constexpr (Record<T>)
            return Result<T>::Fail(json_detail::Prefix(std::string(T::RecordName()), error));
        return Result<T>::Fail(error.front() == '.' ? error.substr(1) : error);
    }
    return Result<T>::Ok(std::move(value));
}

template <class T>
Result<T> Read(std::string_view text) {
    auto json = ParseJson(text);
    if (!json) return Result<T>::Fail(json.error());
    return FromJson<T>(*json);
}

template <class T>
Json ToJson(const T& value) {
    return WriteJsonValue(value);
}

template <class T>
std::string Write(const T& value) {
    return DumpJson(WriteJsonValue(value));
}

}  // namespace korvani::records
