#pragma once

// The declarative description of records and enumerations. A record is a plain struct that lists
// its members once with KORVANI_RECORD; the generic reader and writer (records/json.h) walk that
// list, so no record has a hand-written reader or writer.
//
//   struct TurnModel {
//     Text UserId;
//     int Pos = 0;
//     KORVANI_RECORD(TurnModel, UserId, Pos)
//   };
//
// The JSON names are the member names, letter for letter, in the listed order. An enumeration is
// described at namespace korvani::records scope:
//
//   KORVANI_ENUM(ModelSocialProfile::LoginType, Login, Signup, Facebook, Google)

#include <array>
#include <cstdint>
#include <string_view>
#include <tuple>

#include "records/datetime.h"
#include "records/decimal.h"
#include "records/nested.h"
#include "records/text.h"

namespace korvani::records {

template <class Owner, class Member>
struct Field {
    std::string_view name;
    Member Owner::*member;
};

template <class E>
struct EnumMember {
    std::string_view name;
    E value;
};

// Specialised by KORVANI_ENUM with `static constexpr std::array members`.
template <class E>
struct EnumTraits;

template <class T>
concept Record = requires {
    T::Fields();
};

template <class E>
concept DescribedEnum = requires {
    EnumTraits<E>::members;
};

// Name of an enumeration value, or an empty view when the value is not a member.
template <DescribedEnum E>
constexpr std::string_view EnumName(E value) {
    for (const auto& m : EnumTraits<E>::members)
        if (m.value == value) return m.name;
    return {};
}

}  // namespace korvani::records

// Preprocessor iteration over up to 256 arguments (C++20 __VA_OPT__).
#define KORVANI_PP_PARENS ()
#define KORVANI_PP_EXPAND(...) \
    KORVANI_PP_EXPAND4(KORVANI_PP_EXPAND4(KORVANI_PP_EXPAND4(KORVANI_PP_EXPAND4(__VA_ARGS__))))
#define KORVANI_PP_EXPAND4(...) \
    KORVANI_PP_EXPAND3(KORVANI_PP_EXPAND3(KORVANI_PP_EXPAND3(KORVANI_PP_EXPAND3(__VA_ARGS__))))
#define KORVANI_PP_EXPAND3(...) \
    KORVANI_PP_EXPAND2(KORVANI_PP_EXPAND2(KORVANI_PP_EXPAND2(KORVANI_PP_EXPAND2(__VA_ARGS__))))
#define KORVANI_PP_EXPAND2(...) \
    KORVANI_PP_EXPAND1(KORVANI_PP_EXPAND1(KORVANI_PP_EXPAND1(KORVANI_PP_EXPAND1(__VA_ARGS__))))
#define KORVANI_PP_EXPAND1(...) __VA_ARGS__
#define KORVANI_PP_FOR_EACH(macro, ctx, ...) \
    __VA_OPT__(KORVANI_PP_EXPAND(KORVANI_PP_FOR_EACH_HELPER(macro, ctx, __VA_ARGS__)))
#define KORVANI_PP_FOR_EACH_HELPER(macro, ctx, a1, ...) \
    macro(ctx, a1)                                      \
        __VA_OPT__(, KORVANI_PP_FOR_EACH_AGAIN KORVANI_PP_PARENS(macro, ctx, __VA_ARGS__))
#define KORVANI_PP_FOR_EACH_AGAIN() KORVANI_PP_FOR_EACH_HELPER

#define KORVANI_RECORD_FIELD(Type, member)                    \
    ::korvani::records::Field<Type, decltype(Type::member)> { \
#member, &Type::member                                \
    }

// Inside a record's body: its name for error texts, its member list and member-wise equality.
#define KORVANI_RECORD(Type, ...)                                                             \
    static constexpr std::string_view RecordName() {                                          \
        return #Type;                                                                         \
    }                                                                                         \
    static constexpr auto Fields() {                                                          \
        return std::make_tuple(KORVANI_PP_FOR_EACH(KORVANI_RECORD_FIELD, Type, __VA_ARGS__)); \
    }                                                                                         \
    friend bool operator==(const Type&, const Type&) = default;

#define KORVANI_ENUM_MEMBER(Type, member)  \
    ::korvani::records::EnumMember<Type> { \
#member, Type::member              \
    }

// At namespace korvani::records scope, after the enumeration.
#define KORVANI_ENUM(Type, ...)                                           \
    template <>                                                           \
    struct EnumTraits<Type> {                                             \
        static constexpr std::array members{                              \
            KORVANI_PP_FOR_EACH(KORVANI_ENUM_MEMBER, Type, __VA_ARGS__)}; \
    };
