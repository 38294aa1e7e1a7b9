// Stakes, prizes and refunds against the scripted backend's ledger.
#include <gtest/gtest.h>

#include "table.h"

namespace korvani::referee::testing {
namespace {

// Plays paid two-seat matches against the scripted backend and checks its ledger beside the calls
// the referee made to it. Seating the second player fills the table and starts the stake, and
// advancing the room's clock lets backend answers and retries arrive. Each player begins with 100
// and the fee is 10, so 90 means charged once and 100 means never charged or fully refunded. The
// tests then follow the stake to its possible ends: a settled prize, a refund, or a start that is
// called off.
struct Paid : Table {
    Paid() : Table("multiplayer_Classic_10_2", 2, PaidProps()) {}
};

TEST(RefereeMoney, LostStakeAnswerIsRetriedWithTheSameMatchAndChargedOnce) {
    Paid t;
    // One backend answer is lost, so the referee cannot tell whether its stake went through and
    // has to send it again.
    t.room.backend.drop_next = 1;
    t.Seat(1, "u1");
    t.Seat(2, "u2");
    // The second call goes out only after the retry delay; the extra 100 ms leaves time for its
    // answer.
    t.room.Advance(t.config.backend_retry_ms + 100);
    ASSERT_EQ(t.referee->phase(), Referee::Phase::Playing);
    std::vector<Json> stakes;
    for (auto& [path, body] : t.room.calls)
        if (path == "internal/match/stake") stakes.push_back(body);
    ASSERT_EQ(stakes.size(), 2u);
    // The repeated MatchId ties the retry to the first call: two calls arrive but one stake is
    // taken, so each balance falls from 100 to 90 and not to 80.
    EXPECT_EQ(stakes[0]["MatchId"], stakes[1]["MatchId"]);
    EXPECT_EQ(stakes[0]["BetId"], "fee-10") << "the fee comes from the bet, by id";
    EXPECT_EQ(t.room.backend.stakes_taken, 1);
    EXPECT_EQ(t.room.backend.Balance("u1"), 90);
    EXPECT_EQ(t.room.backend.Balance("u2"), 90);
}

TEST(RefereeMoney, WholePaidMatchPaysThePrizeOnce) {
    Paid t;
    t.Seat(1, "u1");
    t.Seat(2, "u2");
    std::uint64_t seed = 7;
    // A seeded generator makes the whole match the same on every run. The unsigned arithmetic
    // wraps on overflow by definition, the shift drops the low bits, which are the weakest in this
    // kind of generator, and % 6 + 1 maps the rest to 1..6.
    t.dice->fallback_ = [&] {
        seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<int>((seed >> 33) % 6) + 1;
    };
    ASSERT_TRUE(t.PlayUntil([&] { return t.Client(1).over && t.Client(2).over; }));
    auto& b = t.room.backend;
    EXPECT_EQ(b.stakes_taken, 1);
    EXPECT_EQ(b.settles_done, 1);
    EXPECT_EQ(t.room.CallCount("internal/match/settle"), 1);
    EXPECT_EQ(t.room.CallCount("internal/match/refund"), 0);
    // Two fees leave the 200 and one prize comes back. The sum alone does not show who was paid,
    // so the winner's own balance is checked further down.
    const double total = b.Balance("u1") + b.Balance("u2");
    EXPECT_EQ(total, 200 - 2 * b.fee + b.win1) << "the house keeps its commission";
    std::string winner;
    for (auto& w : t.Client(1).result)
        if (w["IsWinner"] == true) winner = w["UserId"];
    ASSERT_FALSE(winner.empty());
    EXPECT_EQ(b.Balance(winner), 100 - b.fee + b.win1);
}

TEST(RefereeMoney, MatchAbortedBeforeItsFirstMoveIsRefunded) {
    Paid t;
    t.Seat(1, "u1");
    t.Seat(2, "u2");
    t.room.Advance(50);
    // Without this check the balances of 100 below would also hold if nobody had ever been
    // charged.
    ASSERT_EQ(t.room.backend.stakes_taken, 1);
    t.room.Raise(2, Ev::LEAVE_ROOM, Json{{"UserId", "u2"}, {"IsLeave", true}});
    t.room.Advance(50);
    EXPECT_EQ(t.referee->phase(), Referee::Phase::Aborted);
    EXPECT_EQ(t.room.backend.refunds_done, 1);
    EXPECT_EQ(t.room.backend.Balance("u1"), 100);
    EXPECT_EQ(t.room.backend.Balance("u2"), 100);
    EXPECT_NE(t.room.Last(1, Ev::NO_PLAYER_FOUND), nullptr);
    EXPECT_EQ(t.room.CallCount("internal/match/settle"), 0);
}

TEST(RefereeMoney, PlayerShortOfFundsStopsTheStartAndNobodyIsCharged) {
    Paid t;
    t.room.backend.short_users = {"u2"};
    t.Seat(1, "u1");
    t.Seat(2, "u2");
    t.room.Advance(50);
    EXPECT_EQ(t.referee->phase(), Referee::Phase::Aborted);
    EXPECT_EQ(t.room.backend.stakes_taken, 0);
    EXPECT_EQ(t.room.Last(2, Ev::NO_PLAYER_FOUND)->content["Msg"],
              "Insufficient chips to play game!\n Please check your balance");
    // The other player must not be told that its own balance is short, so the two texts have to
    // differ.
    EXPECT_NE(t.room.Last(1, Ev::NO_PLAYER_FOUND)->content["Msg"],
              t.room.Last(2, Ev::NO_PLAYER_FOUND)->content["Msg"]);
    EXPECT_EQ(t.room.Count(Ev::GAME_RUNNING), 0);
}

TEST(RefereeMoney, RoomClosingMidMatchReturnsEveryStake) {
    Paid t;
    t.Seat(1, "u1");
    t.Seat(2, "u2");
    // Constant sixes bring a pin out soon. A pin still in the yard has a negative board index, so
    // the first index of 0 or more shows that a move was made.
    t.dice->fallback_ = [] { return 6; };
    const auto pin_out = [&] {
        for (auto index : t.referee->state().board_index)
            if (index >= 0) return true;
        return false;
    };
    ASSERT_TRUE(t.PlayUntil(pin_out, 60'000));
    ASSERT_EQ(t.referee->phase(), Referee::Phase::Playing);
    ASSERT_EQ(t.room.backend.Balance("u1"), 90);

    // Unlike the abort before the first move, this match is under way, yet closing the room still
    // gives both stakes back and settles nothing.
    t.referee->OnClosing();
    t.room.Advance(50);
    EXPECT_EQ(t.room.backend.refunds_done, 1);
    EXPECT_EQ(t.room.backend.Balance("u1"), 100);
    EXPECT_EQ(t.room.backend.Balance("u2"), 100);
    EXPECT_EQ(t.room.CallCount("internal/match/settle"), 0);
}

TEST(RefereeMoney, UnreachableBackendAtTheStartRefundsAndEnds) {
    Paid t;
    t.Seat(1, "u1");
    // The order matters: the backend goes down before the second player fills the table, so the
    // stake that follows gets no answer.
    t.room.backend.down = true;
    t.Seat(2, "u2");
    t.room.Advance(60'000);
    EXPECT_EQ(t.referee->phase(), Referee::Phase::Aborted);
    EXPECT_NE(t.room.Last(1, Ev::SHOW_WAITING_TIMER), nullptr) << "a slow start shows the wait";
    // A refund is asked for although no stake was confirmed, because an unanswered stake may still
    // have been taken. The count is a lower bound since the refund meets the same dead backend.
    EXPECT_GE(t.room.CallCount("internal/match/refund"), 1);
    EXPECT_NE(t.room.Last(2, Ev::NO_PLAYER_FOUND), nullptr);
}

TEST(RefereeMoney, FeeWrittenInTheRoomPropertiesIsIgnored) {
    Json props = PaidProps();
    // RoomProperties is JSON text inside a JSON value, so it is parsed, changed and written back
    // as text.
    Json rp = Json::parse(props["RoomProperties"].get<std::string>());
    rp["BetAmount"] = "0";
    props["RoomProperties"] = rp.dump();
    Table t("multiplayer_Classic_10_2", 2, props);
    // A BetAmount of "0" neither turns the match into a free one nor lowers the charge, which is
    // still 10.
    EXPECT_EQ(t.referee->money(), Referee::Money::Paid);
    t.Seat(1, "u1");
    t.Seat(2, "u2");
    t.room.Advance(50);
    EXPECT_EQ(t.room.backend.Balance("u1"), 90);
}

}  // namespace
}  // namespace korvani::referee::testing
