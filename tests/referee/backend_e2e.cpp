// A paid match refereed against the real backend over loopback HTTP (SQLite): the stakes are
// taken once, the prize is paid once and the ledger balances.
#include <gtest/gtest.h>

#include "api_harness.h"
#include "table.h"

namespace korvani::referee::testing {
namespace {

namespace api = korvani::api;

// Plays one whole two-player paid match with the referee's money calls answered by a real backend,
// then compares the players' balances before and after. The order matters: gold is granted before
// the opening balances are read, and the backend is connected before the room is created again and
// the players sit down. The settle request is then sent a second time before the closing balances
// are read, so a double payment would show in them.
TEST(RefereeWithBackend, PaidClassicMatchTakesStakesOnceAndPaysThePrizeOnce) {
    api::test::Harness h(api::test::Store::Sqlite);
    ASSERT_TRUE(h.ok()) << h.error();
    api::test::SignedIn a = h.NewPlayer("9300000001");
    api::test::SignedIn b = h.NewPlayer("9300000002");
    std::string error;
    for (auto* p : {&a, &b})
        ASSERT_TRUE(
            h.backend->GrantGold(p->user_id, 100 * 100, api::Purse::Deposit, "start", error))
            << error;
    auto total = [&](const std::string& user) { return h.backend->BalancesOf(user)->Total(); };
    const auto a0 = total(a.user_id), b0 = total(b.user_id);

    Json rp{{"LobbyName", "multiplayer_Classic_10_2"},
            {"BetId", "on-10"},
            {"BetType", "Online"},
            {"GameMode", "Classic"},
            {"BetAmount", "10"},
            {"MaxPlayer", 2},
            {"GameRoom", "r"}};
    // The properties go in as JSON text inside the outer JSON, hence the dump.
    Table t("multiplayer_Classic_10_2", 2, Json{{"RoomProperties", rp.dump()}});
    t.room.remote = [&](const std::string& path, const Json& body) -> std::optional<Json> {
        const std::string prefix = "internal/";
        Json answer = h.Internal(path.substr(prefix.size()), body);
        if (answer.is_discarded()) return std::nullopt;
        return answer;
    };
    t.Create({});  // again, now with the real backend behind the room
    std::uint64_t seed = 17;
    // A fixed seed gives the same sequence of rolls on every run. The multiplication wraps modulo
    // 2^64, and the roll uses the high bits because the low bits of such a generator repeat
    // quickly.
    t.dice->fallback_ = [&] {
        seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<int>((seed >> 33) % 6) + 1;
    };
    ASSERT_EQ(t.referee->money(), Referee::Money::Paid);
    t.Seat(1, a.user_id);
    t.Seat(2, b.user_id);
    ASSERT_TRUE(t.PlayUntil([&] { return t.Client(1).over && t.Client(2).over; }));
    EXPECT_EQ(t.room.CallCount("internal/match/stake"), 1);
    EXPECT_EQ(t.room.CallCount("internal/match/settle"), 1);
    // A repeated settle (a retry of a lost answer) pays nothing more.
    Json settle;
    for (auto& [path, body] : t.room.calls)
        if (path == "internal/match/settle") settle = body;
    EXPECT_TRUE(h.Internal("match/settle", settle)["Ok"]);
    std::string winner;
    for (auto& w : t.Client(1).result)
        if (w["IsWinner"] == true) winner = w["UserId"];
    ASSERT_FALSE(winner.empty());
    const auto a1 = total(a.user_id), b1 = total(b.user_id);
    // Balances are in hundredths: the winner ends 1800 - 1000 = 800 up, the loser 1000 down.
    const auto fee = 10 * 100, prize = 18 * 100;
    EXPECT_EQ(winner == a.user_id ? a1 - a0 : b1 - b0, prize - fee);
    EXPECT_EQ(winner == a.user_id ? b1 - b0 : a1 - a0, -fee);
    EXPECT_TRUE(h.LedgerBalanced());
}

}  // namespace
}  // namespace korvani::referee::testing
