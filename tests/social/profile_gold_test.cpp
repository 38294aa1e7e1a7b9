// The profile's gold forms case by case: which message the withdrawal form shows first, the
// e-mail pattern, the plan price rounded halves to even, and the challenge fee texts.
#include <gtest/gtest.h>

#include "records/decimal.h"
#include "social/challenge_fee_dialog.h"
#include "social/profile_gold.h"

namespace korvani::social {
namespace {

TEST(WithdrawalForm, ShowsTheFirstFailingCheckInOrder) {
    const struct {
        const char* amount;
        double gold;
        const char* email;
        int method;
        const char* message;  // empty: the form is sent
    } cases[] = {
        // Everything wrong: the amount is asked for first.
        {"", 0, "", 0, kEnterGoldAmount},
        {"   ", 500, "ab@mail.com", 2, kEnterGoldAmount},
        // A typed amount: above the gold held, or no positive number.
        {"501", 500, "", 0, kInvalidGoldAmount},
        {"500.01", 500, "ab@mail.com", 2, kInvalidGoldAmount},
        {"0", 500, "ab@mail.com", 2, kInvalidGoldAmount},
        {"-5", 500, "ab@mail.com", 2, kInvalidGoldAmount},
        {"ten", 500, "ab@mail.com", 2, kInvalidGoldAmount},
        // The amount fits: then the e-mail, then the method.
        {"500", 500, "", 0, kEnterValidEmail},
        {"100", 500, "not-an-email", 0, kEnterValidEmail},
        {"100", 500, "ab@mail.com", 0, kSelectPaymentMethod},
        {"100", 500, "ab@mail.com", 4, kSelectPaymentMethod},
        {"100", 500, "ab@mail.com", 1, ""},
        {" 100.5 ", 500, "asha.k@mail.example.org", 3, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.amount) + " / " + c.email + " / " + std::to_string(c.method));
        const auto error = WithdrawalFormError(c.amount, c.gold, c.email, c.method);
        if (*c.message == '\0')
            EXPECT_EQ(error, std::nullopt);
        else
            EXPECT_EQ(error, std::optional<std::string>(c.message));
    }
}

TEST(WithdrawalForm, EmailPattern) {
    const struct {
        std::string text;
        bool valid;
    } cases[] = {
        {"ab@mail.com", true},
        {"a@b.com", false},  // a domain label of one letter
        {"first.last@mail.example.co", true},
        {"x_y-z@domain.info", true},
        {"ab@192.168.1.20", true},
        {"ab@255.249.199.09", true},
        {"ab@256.1.1.1", false},
        {"ab@1.2.3", false},
        {"7@mail.com", false},  // a one-character name that is no letter
        {"k@mail.com", true},
        {"a.b@mail.com", true},
        {"a..b@mail.com", false},                      // an empty part
        {"ab@9mail.com", false},                       // a label starting with a digit
        {"a@b.c", false},                              // a top level of one letter
        {"a@b.abcde", false},                          // of five
        {"a@@b.com", false},                           // two at signs
        {"a b@c.com", false},                          // white space
        {"@b.com", false},                             // no name
        {"a@", false},                                 // no domain
        {"", false},                                   // a missing text never matches
        {std::string(250, 'a') + "@mail.com", false},  // longer than an address may be
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsWithdrawalEmail(c.text), c.valid) << c.text;
}

TEST(GoldPlans, PriceIsRoundedHalvesToEven) {
    const struct {
        const char* price;
        long long whole;
    } cases[] = {
        {"0.5", 0},  {"1.5", 2},   {"2.5", 2},   {"3.5", 4},         {"0.99", 1},
        {"4.99", 5}, {"2.49", 2},  {"2.51", 3},  {"2.500", 2},       {"10", 10},
        {"0.25", 0}, {"-2.5", -2}, {"-3.5", -4}, {"12.5000001", 13},
    };
    for (const auto& c : cases) {
        const auto price = records::Decimal::Parse(c.price);
        ASSERT_TRUE(price) << c.price;
        EXPECT_EQ(RoundHalfEven(*price), c.whole) << c.price;
    }
    EXPECT_EQ(PlanButtonText(*records::Decimal::Parse("4.99")), "Buy\n5 USD");
    EXPECT_EQ(PlanButtonText(*records::Decimal::Parse("2.5")), "Buy\n2 USD");
}

TEST(ChallengeFee, EntryAndPrizeOfBothSeats) {
    EXPECT_EQ(FeeDialogController::EntryText(50), "Entry     :    50Coins");
    EXPECT_EQ(FeeDialogController::WinText(45), "Win       :    90Coins");
    EXPECT_EQ(FeeDialogController::WinText(22.5), "Win       :    45Coins");
}

}  // namespace
}  // namespace korvani::social
