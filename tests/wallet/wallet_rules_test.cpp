// The wallet's and the shop's rules, case by case: the amount rounding and format, the
// withdrawal panel's texts in both wordings, the UPI id check, the order and pictures of the
// packs and the payment page's address.
#include <gtest/gtest.h>

#include "wallet/wallet_format.h"

namespace korvani::wallet {
namespace {

// Checks the plain functions behind the wallet and shop screens with tables of inputs and expected
// results, without a scene or a backend. Typed amounts are rounded and formatted first, and the
// withdrawal texts then build on the same rounding for the fee. The remaining tests cover UPI ids,
// pack order with its pictures, and the shop's texts and payment address.
TEST(WalletRulesTest, AmountsAreRoundedToTwoDecimalsHalfAwayFromZero) {
    // 2.005 has no exact binary form and is stored slightly below itself, so rounding the raw
    // double could give 2; the typed decimal has to decide. 0.125 is an exact tie, which rounding
    // to even would turn into 0.12. Trailing zeros are dropped, and 0.004 becomes a plain 0.
    const struct {
        const char* typed;
        const char* shown;
    } cases[] = {
        {"99.999", "100"}, {"100", "100"},      {"0.125", "0.13"},
        {"2.005", "2.01"}, {"150.5", "150.5"},  {"150.50", "150.5"},
        {"1e3", "1000"},   {"-2.005", "-2.01"}, {"12345678.9", "12345678.9"},
        {"0.004", "0"},
    };
    for (const auto& c : cases) {
        const auto rounded = RoundedAmount(c.typed);
        // A fatal check, because the result is dereferenced on the next line.
        ASSERT_TRUE(rounded) << c.typed;
        EXPECT_EQ(AmountText(*rounded), c.shown) << c.typed;
    }
    // The whole text must be a number: a leading number as in "12a" isn't enough, and a comma is
    // no decimal point.
    for (const char* bad : {"", "abc", "1,5", "12a"})
        EXPECT_FALSE(RoundedAmount(bad)) << bad;
}

TEST(WalletRulesTest, WithdrawalTextsFollowTheFeeAndTheWording) {
    // The wording asked for counts only when the rounded fee is zero; any other fee gives coin
    // texts. For 100.25 at 2% the fee is 2.005, rounded to 2.01, leaving 98.24. For 0.2 it is
    // 0.004, rounded to 0, so the rupee wording stays and the line still names 2%.
    const struct {
        const char* what;
        double amount;
        float fee;
        Wording wording;
        WithdrawalTexts texts;
    } cases[] = {
        {"fee 2% on 100, coin wording even with payments on",
         100,
         2,
         Wording::Rupees,
         {"Withdrawal Coins - coins98", "Withdrawal Fee 2% - coins 2", "Total - coins 100"}},
        {"fee 2% on 100, coin wording",
         100,
         2,
         Wording::Coins,
         {"Withdrawal Coins - coins98", "Withdrawal Fee 2% - coins 2", "Total - coins 100"}},
        {"fee 0% with payments on: rupees",
         150,
         0,
         Wording::Rupees,
         {"Withdrawal Amount - \u20B9150", "Withdrawal Fee (0%) - \u20B9 0", "Total - \u20B9 150"}},
        {"fee 0% with payments off: coins",
         150,
         0,
         Wording::Coins,
         {"Withdrawal Coins - coins150", "Withdrawal Fee (0%) - coins 0", "Total - coins 150"}},
        {"a fee that rounds half away",
         100.25,
         2,
         Wording::Rupees,
         {"Withdrawal Coins - coins98.24", "Withdrawal Fee 2% - coins 2.01",
          "Total - coins 100.25"}},
        {"a fractional percentage",
         200,
         2.5f,
         Wording::Coins,
         {"Withdrawal Coins - coins195", "Withdrawal Fee 2.5% - coins 5", "Total - coins 200"}},
        {"a fee that rounds to nothing keeps the wording",
         0.2,
         2,
         Wording::Rupees,
         {"Withdrawal Amount - \u20B90.2", "Withdrawal Fee (2%) - \u20B9 0", "Total - \u20B9 0.2"}},
    };
    for (const auto& c : cases) {
        const WithdrawalTexts t = AmountWithdrawalTexts(c.amount, c.fee, c.wording);
        EXPECT_EQ(t.amount, c.texts.amount) << c.what;
        EXPECT_EQ(t.fee, c.texts.fee) << c.what;
        EXPECT_EQ(t.total, c.texts.total) << c.what;
    }
    // Before anything is typed.
    EXPECT_EQ(InitialWithdrawalTexts(0).fee, "Withdrawal Fee (0%) - coins 0");
    // A fee above zero shows no amount until something is typed, while a zero fee can already say
    // 0.
    EXPECT_EQ(InitialWithdrawalTexts(2).fee, "Withdrawal Fee (2%) ");
    EXPECT_EQ(InitialWithdrawalTexts(2).amount, "Withdrawal Coins - coins 0");
    EXPECT_EQ(InitialWithdrawalTexts(2).total, "Total - coins 0");
    EXPECT_EQ(MinimumText(100), "*Minimum amount 100 required!");
    // Only the exact lower-case "false" selects coins; an empty value or "False" counts as
    // payments on.
    EXPECT_EQ(WordingFromSwitch("false"), Wording::Coins);
    for (const char* other : {"true", "", "False"})
        EXPECT_EQ(WordingFromSwitch(other), Wording::Rupees) << other;
}

TEST(WalletRulesTest, UpiIdNeedsTwoCharactersAnAtSignAndAHandle) {
    // The last at sign splits the id, so "as@ha@okaxis" passes with "as@ha" in front. That front
    // part takes a space but no line break, and can't start with a dot. The handle is stricter: a
    // dot or a space in it fails.
    const struct {
        const char* id;
        bool valid;
    } cases[] = {
        {"asha@okaxis", true},   {"as@ybl", true},
        {"a.sha-1@upi", true},   {"a@okaxis", false},
        {"@okaxis", false},      {"asha@", false},
        {"asha", false},         {"asha@ok.axis", false},
        {".asha@okaxis", false}, {"as@ha@okaxis", true},
        {"as ha@okaxis", true},  {"as\nha@okaxis", false},
        {"asha@ok axis", false}, {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsValidUpiId(c.id), c.valid) << c.id;
}

TEST(WalletRulesTest, PacksAreShownCheapestFirstWithPicturesUpToSeven) {
    auto pack = [](const char* id, int coins, int cost) {
        records::ModelJson::ShopDataModel p;
        p.Id = records::Text(id);
        p.Coins = coins;
        p.Cost = cost;
        return p;
    };
    // Given as b, a, c, so an order left untouched would fail. Pictures are numbered from 1 by
    // place after sorting, not by place in the input.
    const auto three = ShopOrder({pack("b", 550, 500), pack("a", 100, 100), pack("c", 1200, 1000)});
    ASSERT_EQ(three.size(), 3u);
    const char* ids[] = {"a", "b", "c"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(three[i].pack.Id.str(), ids[i]);
        EXPECT_EQ(three[i].imageid, i + 1);
    }
    std::vector<records::ModelJson::ShopDataModel> nine;
    // Built dearest first, the exact reverse of the order expected.
    for (int i = 9; i >= 1; --i)
        nine.push_back(pack(std::to_string(i).c_str(), i * 100, i * 100));
    const auto sorted = ShopOrder(nine);
    // Places past the seventh reuse picture 7, so a longer list never asks for an eighth.
    const int expected_icons[] = {1, 2, 3, 4, 5, 6, 7, 7, 7};
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(sorted[i].pack.Cost, (i + 1) * 100);
        EXPECT_EQ(sorted[i].imageid, expected_icons[i]) << i;
    }
    EXPECT_EQ(ShopItemPicture(7), "ShopItem/7");
    EXPECT_EQ(ShopCoinsText(550), "550\nCoins");
    EXPECT_EQ(ShopCostText(500), "Coins :.500");
    // The user id is simply appended, so the address must already end in "userid=".
    EXPECT_EQ(PaymentPageAddress("http://127.0.0.1:8080/pay/shop?item=p&ticket=t&userid=", "42"),
              "http://127.0.0.1:8080/pay/shop?item=p&ticket=t&userid=42");
}

}  // namespace
}  // namespace korvani::wallet
