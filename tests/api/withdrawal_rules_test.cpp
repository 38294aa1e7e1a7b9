// Withdrawals as the backend decides them, whatever the client checked: only winnings, at least
// the minimum, the fee rounded to hundredths half away from zero, the amount reserved when asked
// for, and one request waiting for the operator at a time ("withdrawalrequest" and the profile
// screen's "goldwithdrawalrequest" alike).
#include <gtest/gtest.h>

#include "api_harness.h"

namespace korvani::api::test {
namespace {

class WithdrawalRulesTest : public ::testing::TestWithParam<Store> {
  protected:
    void SetUp() override {
        h = std::make_unique<Harness>(GetParam());
        if (!h->ok() && GetParam() == Store::Postgres && PgCluster::Get() == nullptr)
            GTEST_SKIP() << "PostgreSQL tests skipped: " << PgCluster::Why();
        ASSERT_TRUE(h->ok()) << h->error();
    }
    SignedIn PlayerWithWinnings(const std::string& mobile, Minor winnings) {
        SignedIn p = h->NewPlayer(mobile);
        std::string error;
        EXPECT_TRUE(h->backend->GrantGold(p.user_id, winnings, Purse::Winnings, "w", error))
            << error;
        EXPECT_TRUE(h->Rpc("setupiid", {{"UPIId", "player@okbank"}}, p)["Status"]);
        return p;
    }
    json Withdraw(const SignedIn& p, const std::string& amount, const std::string& request) {
        return h->Rpc("withdrawalrequest",
                      {{"Amount", amount}, {"IsPaytmAc", "False"}, {"Method", "UPI"}}, p, request);
    }
    std::unique_ptr<Harness> h;
};

// The fee the operator keeps is the one the wallet showed: amount × percent / 100, rounded half
// away from zero to hundredths (it used to be cut off, so 2.005 became 2 instead of 2.01).
TEST_P(WithdrawalRulesTest, FeeIsRoundedAsTheWalletShowsIt) {
    const struct {
        const char* fee_percent;
        const char* amount;
        const char* fee;
    } cases[] = {
        {"2", "100", "2"},           {"2", "100.25", "2.01"},    {"2", "100.24", "2"},
        {"2.5", "100.1", "2.5"},     {"2.5", "100.3", "2.51"},   {"0", "150.55", "0"},
        {"12.5", "100.04", "12.51"}, {"12.5", "100.03", "12.5"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.fee_percent) + "% of " + c.amount);
        h->backend->SetSetting("withdrawal_fee_percent", c.fee_percent);
        h->clock.AdvanceMs(60 * 1000);  // past the settings cache
        SignedIn p = PlayerWithWinnings("93100000" + std::to_string(10 + n), 500 * 100);
        json r = Withdraw(p, c.amount, "fee-" + std::to_string(n++));
        ASSERT_TRUE(r["Status"]) << r.dump();
        json pending = json::parse(h->backend->PendingWithdrawalsJson());
        bool found = false;
        for (const auto& w : pending)
            if (w["UserId"] == p.user_id) {
                found = true;
                EXPECT_EQ(w["Amount"], c.amount);
                EXPECT_EQ(w["Fee"], c.fee);
            }
        EXPECT_TRUE(found);
    }
}

// What a player may ask for: the refusals reserve nothing; a request reserves its whole amount
// from the winnings at once; while it waits a second one is refused; once the operator decided,
// the next goes through.
TEST_P(WithdrawalRulesTest, OnlyWinningsAboveTheMinimumAndOneRequestAtATime) {
    SignedIn p = PlayerWithWinnings("9310000101", 150 * 100);
    const Minor deposit = h->backend->BalancesOf(p.user_id)->deposit;
    ASSERT_GT(deposit, 150 * 100);  // the starting deposit could pay, but may not be withdrawn
    const struct {
        const char* what;
        std::string call;
        json data;
        bool status;
        std::string message;
        Minor winnings_after;
    } cases[] = {
        {"below the minimum",
         "withdrawalrequest",
         {{"Amount", "99.99"}, {"IsPaytmAc", "False"}, {"Method", "UPI"}},
         false,
         "Require minimum amount!",
         150 * 100},
        {"more than the winnings",
         "withdrawalrequest",
         {{"Amount", "151"}, {"IsPaytmAc", "False"}, {"Method", "UPI"}},
         false,
         "Insufficient balance to withdrawal!",
         150 * 100},
        {"three decimals",
         "withdrawalrequest",
         {{"Amount", "100.005"}, {"IsPaytmAc", "False"}, {"Method", "UPI"}},
         false,
         "two decimals",
         150 * 100},
        {"the profile screen, below the minimum",
         "goldwithdrawalrequest",
         {{"gold", "50"}, {"msg", "a@b.com"}, {"paymentMethod", "upi"}},
         false,
         "Require minimum amount!",
         150 * 100},
        {"within the winnings",
         "withdrawalrequest",
         {{"Amount", "100"}, {"IsPaytmAc", "False"}, {"Method", "UPI"}},
         true,
         "",
         50 * 100},
        {"a second one while the first waits",
         "withdrawalrequest",
         {{"Amount", "100"}, {"IsPaytmAc", "False"}, {"Method", "UPI"}},
         false,
         "still waiting for approval",
         50 * 100},
        {"the profile screen while the first waits",
         "goldwithdrawalrequest",
         {{"gold", "100"}, {"msg", "a@b.com"}, {"paymentMethod", "UPI"}},
         false,
         "still waiting for approval",
         50 * 100},
    };
    int n = 0;
    for (const auto& c : cases) {
        json r = h->Rpc(c.call, c.data, p, "rule-" + std::to_string(n++));
        EXPECT_EQ(r["Status"], c.status) << c.what << ": " << r.dump();
        if (!c.message.empty()) {
            EXPECT_NE(r["Message"].get<std::string>().find(c.message), std::string::npos)
                << c.what << ": " << r["Message"];
        }
        EXPECT_EQ(h->backend->BalancesOf(p.user_id)->winnings, c.winnings_after) << c.what;
        EXPECT_EQ(h->backend->BalancesOf(p.user_id)->deposit, deposit) << c.what;
        // The profile screen stores the gold a reply names: a refusal names none.
        if (c.call == "goldwithdrawalrequest" && !c.status) {
            EXPECT_TRUE(r["Data"].value("gold", json()).is_null()) << c.what << ": " << r.dump();
        }
    }
    json pending = json::parse(h->backend->PendingWithdrawalsJson());
    ASSERT_EQ(pending.size(), 1u);
    std::string error;
    ASSERT_TRUE(h->backend->DecideWithdrawal(pending[0]["Id"], false, error)) << error;
    EXPECT_EQ(h->backend->BalancesOf(p.user_id)->winnings, 150 * 100);
    EXPECT_TRUE(Withdraw(p, "150", "after-reject")["Status"]);
    EXPECT_EQ(h->backend->BalancesOf(p.user_id)->winnings, 0);
    EXPECT_TRUE(h->LedgerBalanced());
}

INSTANTIATE_TEST_SUITE_P(Stores, WithdrawalRulesTest,
                         ::testing::Values(Store::Sqlite, Store::Postgres),
                         [](const auto& info) { return StoreName(info.param); });

}  // namespace
}  // namespace korvani::api::test
