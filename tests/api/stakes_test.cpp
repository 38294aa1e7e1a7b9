// Stakes whose relay is gone: a relay names itself on the internal hop and renews a lease; the
// stakes of a match whose relay stopped renewing come back to the players once the lease has run
// out, exactly once even when the match's settlement races the refund, and the operator's audit
// reports a stake that is held longer than any match lasts.
#include <gtest/gtest.h>
#include <soci/soci.h>
#include <sys/wait.h>

#include <array>
#include <atomic>
#include <barrier>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "api_harness.h"

namespace korvani::api::test {
namespace {

constexpr std::int64_t kLeaseMs = 20 * 1000;  // BackendConfig's default
constexpr Minor kFee = 100 * 100;             // "on-100"
constexpr Minor kPrize = 180 * 100;           // 90 per seat of two

class StakesTest : public ::testing::TestWithParam<Store> {
  protected:
    void SetUp() override {
        h = std::make_unique<Harness>(GetParam());
        if (!h->ok() && GetParam() == Store::Postgres && PgCluster::Get() == nullptr)
            GTEST_SKIP() << "PostgreSQL tests skipped: " << PgCluster::Why();
        ASSERT_TRUE(h->ok()) << h->error();
    }
    // An internal call as the relay process `relay` makes it.
    json AsRelay(const std::string& relay, const std::string& name, const json& body) {
        return h->client
            ->Request("POST", "/internal/" + name, body.dump(),
                      {{"X-Korvani-Internal", h->secret}, {"X-Korvani-Relay", relay}})
            .Json();
    }
    json Stake(const std::string& relay, const std::string& match,
               const std::vector<std::string>& players) {
        return AsRelay(relay, "match/stake",
                       {{"MatchId", match},
                        {"RoomName", "room-" + match},
                        {"BetId", "on-100"},
                        {"GameMode", "Classic"},
                        {"MaxPlayer", players.size()},
                        {"Players", players}});
    }
    json Settle(const std::string& match, const std::string& winner, const std::string& loser) {
        return h->Internal("match/settle",
                           {{"MatchId", match},
                            {"BetId", "on-100"},
                            {"MaxPlayer", 2},
                            {"Ranks",
                             {{{"UserId", winner}, {"Rank", 1}, {"IsLeft", false}},
                              {{"UserId", loser}, {"Rank", 2}, {"IsLeft", false}}}}});
    }
    void EnterRoom(const std::string& user, const std::string& room) {
        ASSERT_TRUE(h->Internal("currentroom", {{"UserId", user},
                                                {"Room", room},
                                                {"Lobby", "lobby"},
                                                {"MaxPlayer", 2},
                                                {"GameMode", "Classic"},
                                                {"Boot", "100"}})["Ok"]);
    }
    std::string CurrentRoom(const std::string& user) {
        std::string room;
        h->db->Read([&](soci::session& sql) {
            sql << "SELECT room FROM current_rooms WHERE user_id = :u", soci::use(user),
                soci::into(room);
        });
        return room;
    }
    std::string State(const std::string& match) {
        std::string state;
        h->db->Read([&](soci::session& sql) {
            sql << "SELECT state FROM matches WHERE match_id = :m", soci::use(match),
                soci::into(state);
        });
        return state;
    }
    Minor Escrow() {
        long long balance = 0;
        h->db->Read([&](soci::session& sql) {
            sql << "SELECT balance FROM ledger_accounts WHERE account_id = 'house:escrow'",
                soci::into(balance);
        });
        return balance;
    }
    Minor Total(const std::string& user) { return h->backend->BalancesOf(user)->Total(); }
    // Waits on the wall clock for the backend's own sweeper (it looks every second).
    bool WaitFor(const std::function<bool()>& done) {
        for (int i = 0; i < 500 && !done(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return done();
    }
    std::unique_ptr<Harness> h;
};

TEST_P(StakesTest, TheStakesOfAMatchWhoseRelayStoppedRenewingComeBack) {
    SignedIn a = h->NewPlayer("9300000001"), b = h->NewPlayer("9300000002");
    SignedIn c = h->NewPlayer("9300000003"), d = h->NewPlayer("9300000004");
    const Minor start = Total(a.user_id);
    ASSERT_TRUE(AsRelay("relay-gone", "relay/lease", json::object())["Ok"]);
    json lease = AsRelay("relay-live", "relay/lease", json::object());
    ASSERT_TRUE(lease["Ok"]) << lease.dump();
    EXPECT_EQ(lease["LeaseMs"], kLeaseMs);
    // A lease is for a relay that names itself.
    EXPECT_FALSE(h->Internal("relay/lease", json::object())["Ok"]);

    ASSERT_TRUE(Stake("relay-gone", "m-gone", {a.user_id, b.user_id})["Ok"]);
    ASSERT_TRUE(Stake("relay-live", "m-live", {c.user_id, d.user_id})["Ok"]);
    for (const auto* who : {&a, &b})
        EnterRoom(who->user_id, "room-m-gone");
    EnterRoom(c.user_id, "room-m-live");
    EXPECT_EQ(Total(a.user_id), start - kFee);

    // The live relay renews; the other one is gone. Nothing is refunded before the lease ends.
    h->clock.AdvanceMs(kLeaseMs / 2);
    ASSERT_TRUE(AsRelay("relay-live", "relay/lease", json::object())["Ok"]);
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    EXPECT_EQ(State("m-gone"), "staked");
    h->clock.AdvanceMs(kLeaseMs / 2 + 1);

    ASSERT_TRUE(WaitFor([&] { return State("m-gone") == "refunded"; })) << State("m-gone");
    for (const auto* who : {&a, &b}) {
        EXPECT_EQ(Total(who->user_id), start) << who->mobile;
        EXPECT_EQ(CurrentRoom(who->user_id), "") << who->mobile;
    }
    // The gone relay's match cannot be paid any more; the live one's is played out.
    EXPECT_EQ(Settle("m-gone", a.user_id, b.user_id)["Message"], "Match was refunded");
    EXPECT_EQ(State("m-live"), "staked");
    EXPECT_EQ(CurrentRoom(c.user_id), "room-m-live");
    ASSERT_TRUE(Settle("m-live", c.user_id, d.user_id)["Ok"]);
    EXPECT_EQ(Total(c.user_id), start - kFee + kPrize);
    EXPECT_EQ(Escrow(), 0);
    EXPECT_TRUE(h->LedgerBalanced());
    EXPECT_TRUE(h->backend->StuckStakes(h->clock.NowMs()).empty());
}

TEST_P(StakesTest, ASettlementRacingTheRefundMovesTheMoneyOnce) {
    constexpr int kMatches = 24;
    SignedIn a = h->NewPlayer("9300000011"), b = h->NewPlayer("9300000012");
    std::string error;
    for (const auto* who : {&a, &b})
        ASSERT_TRUE(h->backend->GrantGold(who->user_id, kMatches * kFee, Purse::Deposit,
                                          "race-" + who->mobile, error))
            << error;
    const Minor start = Total(a.user_id) + Total(b.user_id);
    for (int i = 0; i < kMatches; ++i)
        ASSERT_TRUE(Stake("relay-race", "race-" + std::to_string(i), {a.user_id, b.user_id})["Ok"]);
    h->clock.AdvanceMs(kLeaseMs + 1);

    // Each settlement arrives together with a refund of the same match, while the sweeper
    // refunds them too.
    std::barrier together(2);
    std::vector<bool> settled(kMatches, false);
    auto call = [&](HttpClient& client, const std::string& name, const json& body) {
        return client
            .Request("POST", "/internal/" + name, body.dump(), {{"X-Korvani-Internal", h->secret}})
            .Json();
    };
    std::thread settler([&] {
        HttpClient client(h->port);
        for (int i = 0; i < kMatches; ++i) {
            json body = {{"MatchId", "race-" + std::to_string(i)},
                         {"BetId", "on-100"},
                         {"MaxPlayer", 2},
                         {"Ranks",
                          {{{"UserId", a.user_id}, {"Rank", 1}, {"IsLeft", false}},
                           {{"UserId", b.user_id}, {"Rank", 2}, {"IsLeft", false}}}}};
            together.arrive_and_wait();
            settled[i] = call(client, "match/settle", body).value("Ok", false);
        }
    });
    std::thread refunder([&] {
        HttpClient client(h->port);
        for (int i = 0; i < kMatches; ++i) {
            together.arrive_and_wait();
            call(client, "match/refund", {{"MatchId", "race-" + std::to_string(i)}});
        }
    });
    settler.join();
    refunder.join();
    int settled_count = 0;
    for (int i = 0; i < kMatches; ++i) {
        // Whoever won, the match says so, and a settlement that was answered Ok paid.
        EXPECT_EQ(State("race-" + std::to_string(i)), settled[i] ? "settled" : "refunded") << i;
        settled_count += settled[i];
    }
    // Every settled match kept its commission; every refunded one returned both stakes.
    EXPECT_EQ(Total(a.user_id) + Total(b.user_id), start - settled_count * (2 * kFee - kPrize));
    EXPECT_EQ(Escrow(), 0);
    EXPECT_TRUE(h->LedgerBalanced());
}

INSTANTIATE_TEST_SUITE_P(Stores, StakesTest, ::testing::Values(Store::Sqlite, Store::Postgres),
                         [](const auto& info) { return StoreName(info.param); });

// korvani-admin's audit, run the way the operator runs it; answers its exit status and output.
std::pair<int, std::string> Audit(const std::string& data_dir) {
    const std::string command =
        std::string(KORVANI_ADMIN_BINARY) + " --data-dir " + data_dir + " audit 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return {-1, ""};
    std::string output;
    std::array<char, 512> chunk{};
    while (fgets(chunk.data(), chunk.size(), pipe))
        output += chunk.data();
    const int status = pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

TEST(StakesAudit, ReportsAStakeHeldLongerThanAMatchLasts) {
    Harness h(Store::Sqlite);
    ASSERT_TRUE(h.ok()) << h.error();
    SignedIn a = h.NewPlayer("9300000021"), b = h.NewPlayer("9300000022");
    auto as_relay = [&](const std::string& name, const json& body) {
        return h.client
            ->Request("POST", "/internal/" + name, body.dump(),
                      {{"X-Korvani-Internal", h.secret}, {"X-Korvani-Relay", "relay-1"}})
            .Json();
    };
    auto stake = [&](const std::string& match) {
        return as_relay("match/stake", {{"MatchId", match},
                                        {"RoomName", "room-" + match},
                                        {"BetId", "on-100"},
                                        {"GameMode", "Classic"},
                                        {"MaxPlayer", 2},
                                        {"Players", {a.user_id, b.user_id}}});
    };
    const std::int64_t wall_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::system_clock::now().time_since_epoch())
                                     .count();
    constexpr std::int64_t kHourMs = 3600 * 1000;
    EXPECT_EQ(Audit(h.dir).first, 0);
    const Minor a_start = h.backend->BalancesOf(a.user_id)->Total();

    // Staked seven hours ago on a relay that is still alive (it renews its lease), so nothing
    // refunds it by itself: the room lost the match without its refund reaching the backend.
    h.clock.AdvanceMs(wall_ms - 7 * kHourMs - h.clock.NowMs());
    ASSERT_TRUE(stake("m-stuck")["Ok"]);
    h.clock.AdvanceMs(7 * kHourMs);
    ASSERT_TRUE(as_relay("relay/lease", json::object())["Ok"]);
    ASSERT_TRUE(stake("m-running")["Ok"]);

    const auto [status, output] = Audit(h.dir);
    EXPECT_EQ(status, 2) << output;
    EXPECT_NE(output.find("match m-stuck room room-m-stuck relay relay-1 held 420 min"),
              std::string::npos)
        << output;
    EXPECT_NE(output.find("200 in escrow"), std::string::npos) << output;
    EXPECT_EQ(output.find("m-running"), std::string::npos) << output;

    // The operator returns it with the match's own refund.
    const std::string refund =
        std::string(KORVANI_ADMIN_BINARY) + " --data-dir " + h.dir + " refund m-stuck > /dev/null";
    ASSERT_EQ(std::system(refund.c_str()), 0);
    EXPECT_EQ(h.backend->BalancesOf(a.user_id)->Total(), a_start - kFee) << "m-running holds one";
    const auto [after, after_output] = Audit(h.dir);
    EXPECT_EQ(after, 0) << after_output;
}

}  // namespace
}  // namespace korvani::api::test
