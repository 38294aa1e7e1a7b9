// Team-up codes: a pair's code is bound to a fee list entry and a mode, two pairs of the same
// entry and mode share a room, a code seats exactly one partner, the referee learns a room's
// pairs from the backend, and the winning team's prize is paid once, shared by the partners.
#include <gtest/gtest.h>

#include "api_harness.h"

namespace korvani::api::test {
namespace {

// Each test gets its own Harness in SetUp, so rooms, codes, balances and the clock do not carry
// over from one test to the next. The helpers send the same web calls a client would and return
// the whole reply, leaving the checks to the test.
class TeamUpTest : public ::testing::TestWithParam<Store> {
  protected:
    // Only a missing PostgreSQL cluster skips the test. If the cluster is there but the harness
    // did not come up, or the SQLite harness failed, the assertion below fails it instead.
    void SetUp() override {
        h = std::make_unique<Harness>(GetParam());
        if (!h->ok() && GetParam() == Store::Postgres && PgCluster::Get() == nullptr)
            GTEST_SKIP() << "PostgreSQL tests skipped: " << PgCluster::Why();
        ASSERT_TRUE(h->ok()) << h->error();
    }
    json Create(const SignedIn& who, const std::string& bet, const std::string& mode = "Classic") {
        return h->Rpc("team-up-room",
                      {{"lobby", "team_up"},
                       {"gameVariation", mode},
                       {"bet", bet},
                       {"playerAction", "play"},
                       {"userId", who.user_id}},
                      who);
    }
    // The bet sent here is fixed at 50 although the joined rooms are made for 100, so a reply
    // naming 100 can only have taken the fee from the code.
    json Join(const SignedIn& who, const std::string& code) {
        return h->Rpc("team-up-room",
                      {{"bet", "50"}, {"playerAction", "join"}, {"shareCode", code}}, who);
    }
    Minor Total(const SignedIn& who) { return h->backend->BalancesOf(who.user_id)->Total(); }
    std::unique_ptr<Harness> h;
};

TEST_P(TeamUpTest, TwoPairsShareARoomAndTheRefereeLearnsThePairs) {
    SignedIn a1 = h->NewPlayer("9200000001"), a2 = h->NewPlayer("9200000002");
    SignedIn b1 = h->NewPlayer("9200000003"), b2 = h->NewPlayer("9200000004");
    SignedIn c1 = h->NewPlayer("9200000005");

    json a = Create(a1, "100");
    ASSERT_TRUE(a["Status"]) << a.dump();
    const std::string code_a = a["Data"]["ShareCode"];
    EXPECT_EQ(code_a.size(), 10u);
    EXPECT_NE(code_a[0], '0');
    // The second pair asks one second later on the harness's clock, so sharing the room does not
    // depend on both requests coming at the same instant.
    h->clock.AdvanceMs(1000);
    json b = Create(b1, "100");
    ASSERT_TRUE(b["Status"]);
    EXPECT_EQ(b["Data"]["RoomName"], a["Data"]["RoomName"]) << "the second pair joins the first";
    // A third pair, another fee or another mode: rooms of their own.
    EXPECT_NE(Create(c1, "100")["Data"]["RoomName"], a["Data"]["RoomName"]);
    EXPECT_NE(Create(c1, "50")["Data"]["RoomName"], a["Data"]["RoomName"]);
    EXPECT_NE(Create(c1, "100", "Master")["Data"]["RoomName"], a["Data"]["RoomName"]);

    // The rows run in order against the same backend state. The refusals of a1 and of the unknown
    // code come before a2 is seated, and c1 is refused only because a2 already holds the partner's
    // seat by then.
    struct Case {
        const SignedIn* who;
        std::string code;
        bool ok;
        std::string message;
    } cases[] = {
        {&a1, code_a, false, "This is your own code: share it with your partner"},
        {&a2, "1234567890", false, "Invalid code"},
        {&a2, code_a, true, "Joined"},
        {&a2, code_a, true, "Joined"},  // the partner again (a second phone, a retry)
        {&c1, code_a, false, "This code has already been used"},
        {&b2, b["Data"]["ShareCode"], true, "Joined"},
    };
    for (const auto& c : cases) {
        json r = Join(*c.who, c.code);
        EXPECT_EQ(r["Status"], c.ok) << c.code << " " << r.dump();
        EXPECT_EQ(r["Message"], c.message) << c.code;
        if (c.ok) {
            EXPECT_EQ(r["Data"]["Bet"], "100") << "the code decides the fee";
        }
    }

    json terms = h->Internal("teamup", {{"RoomName", a["Data"]["RoomName"]}});
    ASSERT_TRUE(terms["Ok"]) << terms.dump();
    EXPECT_EQ(terms["BetId"], "pr-100") << "the code is bound to the fee list's entry";
    EXPECT_EQ(terms["GameMode"], "Classic");
    // Arrays compare in order, so this also fixes the sequence: the first pair made comes first,
    // and within a pair the creator stands before the partner who joined.
    EXPECT_EQ(terms["Pairs"],
              json::parse(json::array({{{"ShareCode", code_a}, {"Users", {a1.user_id, a2.user_id}}},
                                       {{"ShareCode", b["Data"]["ShareCode"]},
                                        {"Users", {b1.user_id, b2.user_id}}}})
                              .dump()));
    // An unknown room must be refused, not answered with an empty list of pairs.
    EXPECT_FALSE(h->Internal("teamup", {{"RoomName", "team_up_nothing"}})["Ok"]);
}

TEST_P(TeamUpTest, TheWinningTeamSharesOnePrize) {
    SignedIn p[4] = {h->NewPlayer("9200000011"), h->NewPlayer("9200000012"),
                     h->NewPlayer("9200000013"), h->NewPlayer("9200000014")};
    Minor before[4];
    // The totals are taken before the stake, so the checks at the end compare changes and do not
    // depend on what a new player starts with.
    for (int i = 0; i < 4; ++i)
        before[i] = Total(p[i]);
    json players = json::array();
    for (auto& s : p)
        players.push_back(s.user_id);
    // The stake has to succeed before the settlement, which names the same MatchId and fee entry;
    // the four fees leave the players here.
    json stake = h->Internal("match/stake", {{"MatchId", "team-1"},
                                             {"RoomName", "team_up_x"},
                                             {"BetId", "pr-100"},
                                             {"GameMode", "Classic"},
                                             {"MaxPlayer", 4},
                                             {"Players", players}});
    ASSERT_TRUE(stake["Ok"]) << stake.dump();
    // Partners at p and p + 2 share their place.
    json ranks = json::array();
    // Indexes 0 and 2 get rank 1, indexes 1 and 3 get rank 2.
    for (int i = 0; i < 4; ++i)
        ranks.push_back(
            {{"UserId", p[i].user_id}, {"Rank", i % 2 == 0 ? 1 : 2}, {"IsLeft", false}});
    json settle = h->Internal("match/settle", {{"MatchId", "team-1"},
                                               {"BetId", "pr-100"},
                                               {"MaxPlayer", 4},
                                               {"GameMode", "Classic"},
                                               {"Ranks", ranks}});
    ASSERT_TRUE(settle["Ok"]) << settle.dump();
    // Four fees of 100 in the pot; the first place's prize is 90 a seat (360), half to each.
    const Minor fee = 100 * 100, half = 180 * 100;
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(Total(p[i]) - before[i], i % 2 == 0 ? half - fee : -fee) << i;
    EXPECT_TRUE(h->LedgerBalanced());
}

// Runs each test once per store and puts the store's name in the test name, so a failure shows
// which one broke.
INSTANTIATE_TEST_SUITE_P(Stores, TeamUpTest, ::testing::Values(Store::Sqlite, Store::Postgres),
                         [](const auto& info) { return StoreName(info.param); });

}  // namespace
}  // namespace korvani::api::test
