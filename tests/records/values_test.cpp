// The value types and wire helpers that every record and screen relies on.

#include <gtest/gtest.h>

#include "records/account.h"
#include "records/json.h"
#include "records/match_records.h"

namespace korvani::records {
namespace {

// Pins how texts, decimals, dates, flags and amounts turn into wire text and back, so a change in
// parsing or printing shows up as a failed expectation. Most tests feed literal input to a parser
// and compare the printed result, and input that must be refused has to come back without a value.
// The record tests go further and pass whole objects through Write and Read, where a null text and
// an empty one must stay different. The tests share no state and can run in any order.
TEST(TextValue, NullSurvivesAndReadsAsEmpty) {
    Text null_text;
    Text empty("");
    EXPECT_TRUE(null_text.is_null());
    EXPECT_TRUE(null_text.empty());
    EXPECT_TRUE(null_text == "");
    EXPECT_FALSE(empty.is_null());
    EXPECT_FALSE(null_text == empty);  // exact comparison keeps null apart
    Text abc("abc");
    const std::string& as_string = abc;
    EXPECT_EQ(as_string, "abc");
    EXPECT_TRUE(Text("abc") == std::string("abc"));
    EXPECT_TRUE(Text(" \t").IsBlank());
    EXPECT_TRUE(null_text.IsBlank());
    EXPECT_FALSE(Text(" x ").IsBlank());
    EXPECT_EQ(fmt::format("[{}|{}]", Text("Asha"), null_text), "[Asha|]");

    // Only UserId is set here, to an empty text, while Message keeps its default. After the round
    // trip the first must still be empty and the second still null, which fails if the JSON writer
    // or reader merges the two.
    ModelSocialProfile::WarningMessage m;
    m.UserId = "";
    auto back = Read<ModelSocialProfile::WarningMessage>(Write(m));
    ASSERT_TRUE(back.ok());
    EXPECT_FALSE(back->UserId.is_null());
    EXPECT_TRUE(back->Message.is_null());
}

// Order follows the numeric value and not the digits as written: 1.10 is below 1.9 although 10 is
// above 9, and 2.1 equals 2.10. An exponent form equals its plain form, and minus zero equals
// zero.
TEST(DecimalValue, ComparesByValue) {
    struct C {
        const char* a;
        const char* b;
        int order;  // -1, 0, 1
    } cases[] = {
        {"1.10", "1.9", -1},   {"2.0", "2", 0},
        {"2.1", "2.10", 0},    {"10", "9.99", 1},
        {"-1", "0", -1},       {"0.000", "-0", 0},
        {"1e2", "100", 0},     {"2.05", "2.1", -1},
        {"1.5E-1", "0.15", 0}, {"999999999999999999", "1e17", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        auto a = Decimal::Parse(c.a);
        auto b = Decimal::Parse(c.b);
        // Both operands are dereferenced below, so a refused parse has to end the test here.
        ASSERT_TRUE(a && b);
        auto order = *a <=> *b;
        // The comparison yields an ordering type that converts to no integer, so it is folded to
        // -1, 0 or 1 to match the table.
        EXPECT_EQ(order < 0 ? -1 : order > 0 ? 1 : 0, c.order);
    }
}

// Trailing zeros survive printing, so 1.10 stays 1.10 even though it compares equal to 1.1.
// Exponents are expanded, as in 12e1 to 120, surrounding spaces and a plus sign are dropped, and a
// bare .5 gains its leading zero. The twenty-digit number is refused rather than rounded.
TEST(DecimalValue, ParsesAndPrintsExactly) {
    struct C {
        const char* in;
        const char* out;  // nullptr: refused
    } cases[] = {
        {"1.10", "1.10"},  {" 2 ", "2"},       {"-0.5", "-0.5"},
        {"+3.25", "3.25"}, {".5", "0.5"},      {"2.", "2"},
        {"1e-3", "0.001"}, {"12e1", "120"},    {"", nullptr},
        {"abc", nullptr},  {"1.2.3", nullptr}, {"1,5", nullptr},
        {"-", nullptr},    {"1e", nullptr},    {"12345678901234567890", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        auto d = Decimal::Parse(c.in);
        if (!c.out) {
            EXPECT_FALSE(d.has_value());
            continue;
        }
        ASSERT_TRUE(d.has_value());
        EXPECT_EQ(d->ToString(), c.out);
    }
    // A double converts through its short decimal form: 0.1 must print as 0.1 and not as the
    // longer binary value that is really stored.
    EXPECT_EQ(Decimal::FromDouble(1250.5).ToString(), "1250.5");
    EXPECT_EQ(Decimal::FromDouble(0.1).ToString(), "0.1");
    EXPECT_DOUBLE_EQ(Decimal::Parse("2.05")->ToDouble(), 2.05);
}

// Every accepted form prints with a T separator and full seconds. A fraction becomes three digits,
// so .5 prints as .500 and .123456 is cut to .123. A zone suffix is kept as given and none is
// added when it is absent. 29 February passes for 2024 but not for 2023, and hour 24 is refused.
TEST(DateTimeValue, ParsesTheBackendsForms) {
    struct C {
        const char* in;
        const char* out;  // nullptr: refused
    } cases[] = {
        {"2024-03-05T14:07:09", "2024-03-05T14:07:09"},
        {"2024-03-05 14:07:09", "2024-03-05T14:07:09"},
        {"2024/03/05 14:07:09", "2024-03-05T14:07:09"},
        {"2024-03-05T14:07:09.5", "2024-03-05T14:07:09.500"},
        {"2024-03-05T14:07:09.123456Z", "2024-03-05T14:07:09.123Z"},
        {"2024-03-05T14:07:09+05:30", "2024-03-05T14:07:09+05:30"},
        {"2024-03-05T14:07", "2024-03-05T14:07:00"},
        {"2024-03-05", "2024-03-05T00:00:00"},
        {"2024-02-29T00:00:00", "2024-02-29T00:00:00"},
        {"2023-02-29T00:00:00", nullptr},
        {"2024-13-01T00:00:00", nullptr},
        {"2024-03-05T24:00:00", nullptr},
        {"2024-03-05X", nullptr},
        {"05/03/2024", nullptr},
        {"", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        auto t = DateTime::Parse(c.in);
        if (!c.out) {
            EXPECT_FALSE(t.has_value());
            continue;
        }
        ASSERT_TRUE(t.has_value());
        EXPECT_EQ(t->ToString(), c.out);
    }
    auto t = DateTime::Parse("2024-03-05T04:07:09");
    EXPECT_EQ(t->Format("dd/MM/yyyy HH:mm"), "05/03/2024 04:07");
    EXPECT_LT(*DateTime::Parse("2024-03-05T10:00:00"), *DateTime::Parse("2024-03-05T10:00:01"));
    // Equality is by instant, not by the written clock time: 15:30 at +05:30 is 10:00 UTC.
    EXPECT_EQ(*DateTime::Parse("2024-03-05T10:00:00Z"),
              *DateTime::Parse("2024-03-05T15:30:00+05:30"));
    EXPECT_EQ(DateTime().ToString(), "0001-01-01T00:00:00");
}

TEST(WireHelpers, NumbersAndBooleansAsTexts) {
    EXPECT_EQ(BoolText(true), "True");
    EXPECT_EQ(BoolText(false), "False");
    EXPECT_EQ(ParseBoolText("TRUE"), true);
    // The parser returns an optional, and an empty optional does not equal false, so this also
    // proves that the text was recognised.
    EXPECT_EQ(ParseBoolText("False"), false);
    EXPECT_FALSE(ParseBoolText("1").has_value());

    EXPECT_EQ(ParseInt32(" 42 "), 42);
    EXPECT_EQ(ParseInt32("-7"), -7);
    EXPECT_EQ(ParseInt32("+7"), 7);
    EXPECT_FALSE(ParseInt32("4.0").has_value());
    // 3000000000 is above the 32-bit maximum of 2147483647 and must be refused, not wrapped.
    EXPECT_FALSE(ParseInt32("3000000000").has_value());
    EXPECT_FALSE(ParseInt32("").has_value());
    EXPECT_FALSE(ParseInt32("12a").has_value());
    EXPECT_EQ(ParseInt64("9000000000"), 9000000000LL);

    EXPECT_EQ(ParseDouble("1250.5"), 1250.5);
    EXPECT_EQ(ParseDouble("-.5"), -0.5);
    EXPECT_EQ(ParseDouble("2e3"), 2000.0);
    // strtod would take inf, nan and 0x10 and would stop quietly at the x in 1.5x. The whole text
    // has to be a plain decimal number here.
    for (const char* bad : {"abc", "", " ", "1,5", "inf", "nan", "-inf", "1.5x", "0x10"})
        EXPECT_FALSE(ParseDouble(bad).has_value()) << bad;

    EXPECT_EQ(NumberText(50), "50");
    EXPECT_EQ(NumberText(1250.5), "1250.5");
    EXPECT_EQ(NumberText(-0.0), "0");
    EXPECT_EQ(FormatAmount(1250.5), "1250.5");
    EXPECT_EQ(FormatAmount(100), "100");
    // 0.125 is exact in binary, so this is a true tie: half to even would give 0.12, half away
    // from zero gives 0.13.
    EXPECT_EQ(FormatAmount(0.125), "0.13");
    EXPECT_EQ(FormatAmount(12345678.999), "12345679");
    // The value rounds to zero, and the minus sign must go with it.
    EXPECT_EQ(FormatAmount(-0.001), "0");
    EXPECT_EQ(FormatAmount(-2.5), "-2.5");
    EXPECT_EQ(FormatAmount(0.999), "1");
    EXPECT_EQ(FormatAmount(99.995), "100");
    EXPECT_EQ(FormatAmount(0.05), "0.05");
    EXPECT_EQ(FormatAmount(1e20), "100000000000000000000");
    // The double nearest to 1.005 lies slightly below it, so rounding straight to two places would
    // print 1.
    EXPECT_EQ(FormatAmount(1.005), "1.01");  // 15 significant digits, then half away from zero
}

TEST(WireHelpers, DictKeepsOrderAndWritesTexts) {
    Dict d;
    d.Set("UserId", "42").SetNumber("PinName", std::int64_t{2}).SetBool("IsMove", true);
    d.Set("UserId", "43");  // replaces in place
    EXPECT_EQ(Write(d), R"({"UserId":"43","PinName":"2","IsMove":"True"})");
    EXPECT_EQ(d.Get("PinName"), "2");
    EXPECT_TRUE(d.Get("missing").is_null());
    EXPECT_TRUE(d.Remove("PinName"));
    EXPECT_EQ(Write(d), R"({"UserId":"43","IsMove":"True"})");
    // Plain JSON numbers and booleans are accepted on reading and become texts, with the same
    // capitalised False that BoolText writes.
    auto read = Read<Dict>(R"({"a":1.5,"b":false})");
    ASSERT_TRUE(read.ok());
    EXPECT_EQ(read->Get("a"), "1.5");
    EXPECT_EQ(read->Get("b"), "False");
    EXPECT_FALSE(Read<Dict>("[]").ok());
}

TEST(NewProfile, DefaultsOfAGuest) {
    ModelSocialProfile::NewProfileFacts facts;
    facts.register_type = "Guest";
    facts.device_id = "dev-1";
    facts.device_type = "Linux";
    facts.create_date = "2024/03/05 14:07:09";
    auto p = ModelSocialProfile::NewUserProfile(facts);
    EXPECT_EQ(p.userName, "Guest");
    EXPECT_EQ(p.Nickname, "Guest");
    EXPECT_EQ(p.countryId, "0");
    EXPECT_EQ(p.registerType, "Guest");
    EXPECT_EQ(p.msg, "RegistrationOrUpdate");
    EXPECT_TRUE(p.isActive && p.status);
    // empty() is true for a null text as well, so the null check is needed to prove that the
    // password is an empty text.
    EXPECT_FALSE(p.Password.is_null());
    EXPECT_TRUE(p.Password.empty());
    EXPECT_FALSE(p.latitude.is_null());
    // Written for the backend with empty texts, not nulls, where defaults say so.
    std::string json = Write(p);
    EXPECT_NE(json.find(R"("userId":"")"), std::string::npos);
    EXPECT_NE(json.find(R"("deviceId":"dev-1")"), std::string::npos);
    EXPECT_NE(json.find(R"("MobileNo":null)"), std::string::npos);
}

}  // namespace
}  // namespace korvani::records
