// Money under concurrency and repetition: no account overdraws, every entry balances, and a
// repeated request (the same idempotency key) changes nothing a second time.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "api_harness.h"

namespace korvani::api::test {
namespace {

// Runs stakes, settlements, refunds, gifts, withdrawals and pack payments against a real backend
// and compares balances before and after. Each test runs once per store, SQLite and PostgreSQL, on
// a harness of its own. Calls go in through the HTTP routes, while balances are read straight from
// the backend, so a wrong reply cannot hide a wrong balance. Amounts in Minor are hundredths of a
// gold, hence the factors of 100. A new player starts with 600 gold, 500 in deposit and 100 in
// bonus, and most expected numbers build on that.
class MoneyTest : public ::testing::TestWithParam<Store> {
  protected:
    void SetUp() override {
        h = std::make_unique<Harness>(GetParam());
        // PostgreSQL tests are skipped when there is no cluster to run on. If the cluster is there
        // and the harness still fails, the assertion below reports it as a failure, and SQLite has
        // no way to skip.
        if (!h->ok() && GetParam() == Store::Postgres && PgCluster::Get() == nullptr)
            GTEST_SKIP() << "PostgreSQL tests skipped: " << PgCluster::Why();
        ASSERT_TRUE(h->ok()) << h->error();
    }
    // Takes the client as a parameter so that each thread can use its own connection. The match id
    // is the idempotency key: passing the same one again repeats a stake instead of making a new
    // one.
    json Stake(HttpClient& c, const std::string& match, const std::vector<std::string>& players,
               const std::string& bet = "on-100") {
        json body = {{"MatchId", match},      {"RoomName", "room-" + match}, {"BetId", bet},
                     {"GameMode", "Classic"}, {"MaxPlayer", players.size()}, {"Players", players}};
        return c
            .Request("POST", "/internal/match/stake", body.dump(),
                     {{"X-Korvani-Internal", h->secret}})
            .Json();
    }
    // The sum over all three purses. The user must exist, as the result is dereferenced unchecked.
    Minor Total(const std::string& user) { return h->backend->BalancesOf(user)->Total(); }
    std::unique_ptr<Harness> h;
};

TEST_P(MoneyTest, ConcurrentStakesGiftsAndWithdrawalsNeverOverdraw) {
    SignedIn a = h->NewPlayer("9200000001");
    std::vector<SignedIn> partners;
    for (int i = 0; i < 4; ++i)
        partners.push_back(h->NewPlayer("920000010" + std::to_string(i)));
    std::string error;
    // The grant goes to the winnings purse because withdrawals are paid from there.
    ASSERT_TRUE(h->backend->GrantGold(a.user_id, 1000 * 100, Purse::Winnings, "start", error))
        << error;
    ASSERT_TRUE(h->backend
                    ->Rpc("setupiid",
                          json{{"Method", "setupiid"}, {"Data", {{"UPIId", "aa@bank"}}}}.dump(),
                          Caller{a.user_id, a.device, a.token, ""})
                    .replies.size());
    // The partners get far more than they can lose, so a refused stake can only be due to the
    // shared player's balance.
    for (auto& p : partners)
        ASSERT_TRUE(h->backend->GrantGold(p.user_id, 100000 * 100, Purse::Deposit, "big", error));
    const Minor start = Total(a.user_id);  // 1600

    constexpr int kThreads = 8;
    constexpr int kOpsPerThread = 25;  // 200 operations in all
    std::atomic<int> stakes{0}, gifts{0}, withdrawals{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            HttpClient c(h->port);
            for (int i = 0; i < kOpsPerThread; ++i) {
                // Neighbouring threads start on different operations: thread 0 begins with a
                // stake, thread 1 with a gift, thread 2 with a withdrawal. The kinds therefore
                // compete for the same balance at the same time.
                const int op = (t + i) % 3;
                // Unique per operation, such as "3-7". A reused id would be accepted without
                // moving money, and the sum at the end would no longer add up.
                const std::string id = std::to_string(t) + "-" + std::to_string(i);
                if (op == 0) {
                    json r = Stake(c, "m" + id, {a.user_id, partners[t % 4].user_id});
                    if (r.value("Ok", false)) ++stakes;
                } else {
                    const std::string call = op == 1 ? "sendemoji" : "withdrawalrequest";
                    json data =
                        op == 1
                            ? json{{"FromUserId", a.user_id},
                                   {"ToUserId", partners[0].user_id},
                                   {"Cost", "10"},
                                   {"GiftType", "Emoji"},
                                   {"RoomName", "r"}}
                            : json{{"Amount", "100"}, {"IsPaytmAc", "False"}, {"Method", "UPI"}};
                    json req = {{"Method", call}, {"ActionCode", 0}, {"Data", data}};
                    json r = c.Request("POST", "/rpc/" + call, req.dump(),
                                       {{"X-Korvani-Internal", h->secret},
                                        {"X-Korvani-User", a.user_id},
                                        {"X-Korvani-Token", a.token},
                                        {"X-Korvani-Request", "q" + id}})
                                 .Json();
                    // Counts what the server accepted; refusals are expected and are not failures.
                    if (r["Replies"][0]["Status"].get<bool>()) ++(op == 1 ? gifts : withdrawals);
                }
            }
        });
    }
    for (auto& t : threads)
        t.join();
    const Balances end = *h->backend->BalancesOf(a.user_id);
    EXPECT_GE(end.deposit, 0);
    EXPECT_GE(end.winnings, 0);
    EXPECT_GE(end.bonus, 0);
    // What left the account must equal the accepted operations exactly: 10 stakes, 5 gifts and 4
    // withdrawals would be 1000+50+400=1450 gold. This holds because no match is settled or
    // refunded here, so nothing flows back.
    EXPECT_EQ(start - end.Total(), stakes * 100 * 100 + gifts * 10 * 100 + withdrawals * 100 * 100)
        << stakes << " stakes, " << gifts << " gifts, " << withdrawals << " withdrawals";
    // 1600 cannot cover everything asked for: some requests were refused, none overdrew.
    EXPECT_LT(stakes + gifts + withdrawals, kThreads * kOpsPerThread);
    // Guards against a run in which every stake was refused and the checks above say little. The
    // loop asks for 67 stakes, 67 gifts and 66 withdrawals, 13970 gold against the 1600 there is.
    EXPECT_GT(stakes, 0);
    EXPECT_TRUE(h->LedgerBalanced());
}

TEST_P(MoneyTest, RepeatedKeysPayOnce) {
    SignedIn a = h->NewPlayer("9200000011");
    SignedIn b = h->NewPlayer("9200000012");
    HttpClient& c = *h->client;
    const Minor a0 = Total(a.user_id), b0 = Total(b.user_id);

    // Stake twice under one MatchId: one fee each.
    ASSERT_TRUE(Stake(c, "dup", {a.user_id, b.user_id})["Ok"]);
    // The repeat must answer like the first call, prize included, so that a caller who lost the
    // first reply can carry on. Two fees of 100 make 200, of which the winner gets 180.
    json again = Stake(c, "dup", {a.user_id, b.user_id});
    EXPECT_TRUE(again["Ok"]);
    EXPECT_DOUBLE_EQ(again["Winner1st"].get<double>(), 180);
    EXPECT_EQ(Total(a.user_id), a0 - 100 * 100);
    // Settle twice: one prize; the house keeps the rest; refund after settlement is refused.
    json ranks = {{{"UserId", a.user_id}, {"Rank", 1}, {"IsLeft", false}},
                  {{"UserId", b.user_id}, {"Rank", 2}, {"IsLeft", false}}};
    json s1 =
        h->Internal("match/settle",
                    {{"MatchId", "dup"}, {"Ranks", ranks}, {"BetId", "on-100"}, {"MaxPlayer", 2}});
    json s2 =
        h->Internal("match/settle",
                    {{"MatchId", "dup"}, {"Ranks", ranks}, {"BetId", "on-100"}, {"MaxPlayer", 2}});
    ASSERT_TRUE(s1["Ok"]) << s1.dump();
    // The second settlement reports the same payouts although it pays nothing.
    EXPECT_EQ(s1["Payouts"], s2["Payouts"]);
    // One fee out and one prize in: -100 + 180 = +80. A second payout would show as +260.
    EXPECT_EQ(Total(a.user_id), a0 + 80 * 100);
    // The prize lands in winnings, which was empty before, so the purse holds exactly the 180.
    EXPECT_EQ(h->backend->BalancesOf(a.user_id)->winnings, 180 * 100);
    EXPECT_EQ(Total(b.user_id), b0 - 100 * 100);
    EXPECT_FALSE(h->Internal("match/refund", {{"MatchId", "dup"}})["Ok"]);

    // A refund returns each stake to the purses it came from, once.
    const Balances before = *h->backend->BalancesOf(a.user_id);
    ASSERT_TRUE(Stake(c, "ref", {a.user_id, b.user_id})["Ok"]);
    EXPECT_TRUE(h->Internal("match/refund", {{"MatchId", "ref"}})["Ok"]);
    EXPECT_TRUE(h->Internal("match/refund", {{"MatchId", "ref"}})["Ok"]);
    const Balances after = *h->backend->BalancesOf(a.user_id);
    EXPECT_EQ(after.deposit, before.deposit);
    EXPECT_EQ(after.winnings, before.winnings);
    EXPECT_EQ(after.bonus, before.bonus);
    EXPECT_FALSE(Stake(c, "ref", {a.user_id, b.user_id})["Ok"]);  // a refunded match stays closed

    // The same relay request id pays a gift or a withdrawal once.
    const Minor g0 = Total(a.user_id);
    json gift = {
        {"FromUserId", a.user_id}, {"ToUserId", b.user_id}, {"Cost", "10"}, {"GiftType", "Emoji"}};
    EXPECT_TRUE(h->Rpc("sendemoji", gift, a, "req-1")["Status"]);
    EXPECT_TRUE(h->Rpc("sendemoji", gift, a, "req-1")["Status"]);
    // Two accepted replies, but one price of 10 paid.
    EXPECT_EQ(Total(a.user_id), g0 - 10 * 100);
    ASSERT_TRUE(h->Rpc("setupiid", {{"UPIId", "aa@bank"}}, a)["Status"]);
    json w = {{"Amount", "100"}, {"IsPaytmAc", "False"}, {"Method", "UPI"}};
    EXPECT_TRUE(h->Rpc("withdrawalrequest", w, a, "req-2")["Status"]);
    EXPECT_TRUE(h->Rpc("withdrawalrequest", w, a, "req-2")["Status"]);
    // 180 of prize less one withdrawal of 100. The gift before it must not have touched winnings,
    // or this would be lower.
    EXPECT_EQ(h->backend->BalancesOf(a.user_id)->winnings, 80 * 100);
    EXPECT_EQ(json::parse(h->backend->PendingWithdrawalsJson()).size(), 1u);
    // The room call's own key.
    json ig = {{"FromUserId", a.user_id},
               {"ToUserId", b.user_id},
               {"GiftType", "Chat"},
               {"RoomName", "r"},
               {"IdempotencyKey", "k1"}};
    // Here the key travels in the body, and the request names no cost: the server sets the 5.
    // Equal Gold in both replies shows that the second one took nothing more.
    json g1 = h->Internal("gift", ig);
    json g2 = h->Internal("gift", ig);
    EXPECT_TRUE(g1["Ok"]);
    EXPECT_DOUBLE_EQ(g1["Cost"].get<double>(), 5);
    EXPECT_EQ(g1["Gold"], g2["Gold"]);

    // A payment callback delivered twice credits once; a forged signature credits nothing.
    auto page = h->Get(ShopPath(*h, a, "pack-550") + a.user_id);
    ASSERT_EQ(page.status, 200);
    // The page's "Pay" form: its payment id and signature.
    auto value_after = [&](const std::string& marker, std::size_t from) {
        // Returns the text from behind the marker up to the next double quote, or an empty string
        // if the marker is not found at or after the given position.
        const auto at = page.body.find(marker, from);
        if (at == std::string::npos) return std::string();
        const auto start = at + marker.size();
        return page.body.substr(start, page.body.find('"', start) - start);
    };
    // The "completed" value identifies the right form. The payment id is searched from that form's
    // opening tag, found by looking backwards, and the signature and amount from this point
    // onwards, so they must follow it in the page.
    const auto pay = page.body.find("value=\"completed\"");
    ASSERT_NE(pay, std::string::npos) << page.body;
    const std::string payment_id =
        value_after("name=\"payment_id\" value=\"", page.body.rfind("<form", pay));
    const std::string signature = value_after("name=\"signature\" value=\"", pay);
    ASSERT_FALSE(payment_id.empty());
    ASSERT_FALSE(signature.empty());
    const std::string amount = value_after("name=\"amount\" value=\"", pay);
    ASSERT_EQ(amount, "500");  // the server's price of the pack
    const std::string form = "payment_id=" + payment_id + "&outcome=completed&amount=" + amount +
                             "&signature=" + signature;
    const Minor p0 = Total(a.user_id);
    // The forged callback goes first, while the payment is still open, so its 403 cannot come from
    // the payment being done already.
    EXPECT_EQ(h->PostForm("/pay/callback",
                          "payment_id=" + payment_id + "&outcome=completed&amount=500&signature=00",
                          "application/x-www-form-urlencoded")
                  .status,
              403);
    EXPECT_EQ(h->PostForm("/pay/callback", form, "application/x-www-form-urlencoded").status, 200);
    EXPECT_EQ(h->PostForm("/pay/callback", form, "application/x-www-form-urlencoded").status, 200);
    // One credit of 550 for a price of 500. The starting balance was read before the forged call,
    // so this also proves that it added nothing.
    EXPECT_EQ(Total(a.user_id), p0 + 550 * 100);
    EXPECT_TRUE(h->LedgerBalanced());
}

TEST_P(MoneyTest, StakeIsAllOrNothing) {
    SignedIn a = h->NewPlayer("9200000021");
    SignedIn b = h->NewPlayer("9200000022");
    SignedIn poor = h->NewPlayer("9200000023");
    // 600 of gold, of which only 10 % of a stake may come from the bonus: a 1000 stake is short
    // for everyone without a grant.
    std::string error;
    ASSERT_TRUE(h->backend->GrantGold(a.user_id, 1000 * 100, Purse::Deposit, "a", error));
    ASSERT_TRUE(h->backend->GrantGold(b.user_id, 1000 * 100, Purse::Deposit, "b", error));
    const Minor a0 = Total(a.user_id), b0 = Total(b.user_id), p0 = Total(poor.user_id);
    // Two of the three could pay, yet nobody may be charged. The reply's Short list must name just
    // the one who is short.
    json r = Stake(*h->client, "m-short", {a.user_id, b.user_id, poor.user_id}, "on-1000");
    EXPECT_FALSE(r["Ok"]);
    EXPECT_EQ(r["Short"], json::array({poor.user_id}));
    EXPECT_EQ(Total(a.user_id), a0);
    EXPECT_EQ(Total(b.user_id), b0);
    EXPECT_EQ(Total(poor.user_id), p0);
    // Bad requests change nothing either.
    for (const json& bad :
         {json{{"MatchId", ""}, {"BetId", "on-10"}, {"Players", {a.user_id, b.user_id}}},
          json{{"MatchId", "x1"}, {"BetId", "nope"}, {"Players", {a.user_id, b.user_id}}},
          json{{"MatchId", "x2"}, {"BetId", "on-10"}, {"Players", {a.user_id, a.user_id}}},
          json{{"MatchId", "x3"}, {"BetId", "on-10"}, {"Players", {a.user_id}}},
          json{{"MatchId", "x4"}, {"BetId", "on-10"}, {"Players", {a.user_id, "nobody"}}}}) {
        // In turn: an empty match id, an unknown bet, the same player twice, a single player and a
        // player who does not exist.
        EXPECT_FALSE(h->Internal("match/stake", bad)["Ok"]) << bad.dump();
    }
    EXPECT_EQ(Total(a.user_id), a0);
    // The stake uses the bonus only up to its share: fee 1000 → 100 from bonus, the rest deposit.
    ASSERT_TRUE(Stake(*h->client, "m-ok", {a.user_id, b.user_id}, "on-1000")["Ok"]);
    const Balances bal = *h->backend->BalancesOf(a.user_id);
    EXPECT_EQ(bal.bonus, 0);
    // 500 of welcome deposit plus the granted 1000, less the 900 that the bonus did not cover.
    EXPECT_EQ(bal.deposit, (1500 - 900) * 100);
    EXPECT_TRUE(h->Internal("bet", {{"BetId", "on-1000"}})["Ok"]);
    EXPECT_DOUBLE_EQ(h->Internal("bet", {{"BetId", "on-1000"}})["WinAmt"].get<double>(), 900);
    EXPECT_FALSE(h->Internal("bet", {{"BetId", "zzz"}})["Ok"]);
    // A free match is recorded for the statistics and moves no money.
    json free_settle = h->Internal(
        "match/settle",
        {{"MatchId", "free-1"},
         {"BetId", ""},
         {"MaxPlayer", 2},
         {"Ranks",
          {{{"UserId", poor.user_id}, {"Rank", 1}}, {{"UserId", b.user_id}, {"Rank", 2}}}}});
    EXPECT_TRUE(free_settle["Ok"]);
    // No stake was taken under this match id and the bet is empty, so even first place pays
    // nothing.
    EXPECT_TRUE(free_settle["Payouts"].empty());
    EXPECT_EQ(Total(poor.user_id), p0);
    EXPECT_TRUE(h->LedgerBalanced());
}

// Runs each TEST_P above once per store and puts the store's name into the test's name, which
// makes it possible to filter by store.
INSTANTIATE_TEST_SUITE_P(Stores, MoneyTest, ::testing::Values(Store::Sqlite, Store::Postgres),
                         [](const auto& info) { return StoreName(info.param); });

}  // namespace
}  // namespace korvani::api::test
