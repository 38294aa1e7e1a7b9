// Turns, timers, captures, finished pins, places and the end of a match.
#include <gtest/gtest.h>

#include "table.h"

namespace korvani::referee::testing {
namespace {

// The index of a seat's pin in board_index, which holds the pins of all seats in one array.
int Pin(int seat, int pin) {
    return rules::PinId(seat, pin);
}

// Keyed by user so that the checks do not depend on the order of the result list.
std::map<std::string, Json> ResultByUser(const Json& list) {
    std::map<std::string, Json> out;
    for (auto& w : list)
        out[w["UserId"]] = w;
    return out;
}

TEST(RefereeTurns, TurnThatRunsOutGetsExtraTimeThenASkipAndTheSeatGoesAfterTheLimit) {
    Table t("multiplayer_free_Classic_0_2", 2, {}, {6});  // u2 brings a pin out
    auto& away = t.Seat(1, "u1");
    t.Seat(2, "u2");
    away.responsive = false;
    t.dice->fallback_ = [] { return 1; };  // nobody ever leaves the yard
    const auto start = t.room.Now();
    ASSERT_TRUE(t.PlayUntil([&] { return t.room.Count(Ev::EXTRA_TIMER) == 1; }));
    // Extra time may only start once the whole ordinary turn has been used up.
    EXPECT_GE(t.room.Now() - start, std::chrono::seconds(t.config.turn_seconds));
    const Sent* extra = t.room.Last(2, Ev::EXTRA_TIMER);
    EXPECT_EQ(extra->content["UserId"], "u1");
    EXPECT_EQ(extra->content["TotalActiontime"], t.config.extra_seconds);
    ASSERT_TRUE(t.PlayUntil([&] { return t.room.Count(Ev::RESPONSE_TURN_SKIP) == 1; }));
    const Sent* skip = t.room.Last(2, Ev::RESPONSE_TURN_SKIP);
    // The announcement lists the players with their skip counts; after the first skip only the
    // absent one has moved from 0 to 1.
    for (auto& s : skip->content)
        EXPECT_EQ(s["TurnSkip"], s["UserId"] == "u1" ? 1 : 0);
    ASSERT_TRUE(t.PlayUntil([&] { return t.Client(2).over; }));
    // The skip that reaches the limit is announced as well, so the count equals the limit when the
    // seat goes.
    EXPECT_EQ(t.room.Count(Ev::RESPONSE_TURN_SKIP), t.config.skip_limit);
    EXPECT_NE(t.room.Last(1, Ev::LEAVE_PLAYER), nullptr);
    auto result = ResultByUser(t.Client(2).result);
    EXPECT_EQ(result["u2"]["Rank"], 1);
    EXPECT_EQ(result["u2"]["IsWinner"], true);
    // A player who was put out still has an entry in the result, marked as having left.
    EXPECT_EQ(result["u1"]["IsLeftRoom"], true);
}

TEST(RefereeTurns, CaptureIsAnnouncedAfterTheWalkAndGivesAnotherRoll) {
    Table t("multiplayer_free_Classic_0_2", 2, {}, {3});
    t.Seat(1, "u1");
    t.Seat(2, "u2");
    rules::MatchState s = t.referee->state();
    // With the scripted 3 this pin walks from 5 to 8, the cell where the other seat's pin stands.
    s.board_index[Pin(0, 0)] = 5;
    s.board_index[Pin(2, 0)] = 34;  // the same track cell as seat 0's index 8
    // Each seat counts cells from its own start, so different indexes can name one cell. This
    // checks the premise: if the routes changed, the test would stop here instead of failing later
    // for want of a capture.
    ASSERT_EQ(rules::RouteCell(0, 8), rules::RouteCell(2, 34));
    ASSERT_TRUE(t.referee->LoadPosition(s));
    ASSERT_TRUE(t.PlayUntil([&] { return t.room.Count(Ev::RESPONSE_PIN_BITE) == 1; }, 20'000, 10));
    const Sent* move = t.room.Last(2, Ev::RESPONSE_PIN_SELECTED);
    const Sent* bite = t.room.Last(2, Ev::RESPONSE_PIN_BITE);
    EXPECT_EQ(move->content["PosFrom"], 5);
    EXPECT_EQ(move->content["PosTo"], 8);
    EXPECT_EQ(bite->content["BitePinIndex"], 0);
    EXPECT_EQ(bite->content["UserId"], "u2");
    EXPECT_EQ(bite->content["BiteBy_UserId"], "u1");
    // Three cells walked, at action_time * 10 / 12 ms each. Multiplying first keeps the integer
    // division from rounding too early: an action_time of 2 gives 60 / 12 = 5 ms.
    EXPECT_GE(bite->at - move->at, std::chrono::milliseconds(3 * t.config.action_time * 10 / 12))
        << "the capture waits for the walk";
    ASSERT_TRUE(
        t.PlayUntil([&] { return t.room.Last(2, Ev::SET_TURN)->at > bite->at; }, 20'000, 10));
    const Sent* next = t.room.Last(2, Ev::SET_TURN);
    EXPECT_EQ(next->content["UserId"], "u1") << "a capture rolls again";
    EXPECT_EQ(next->content["IsOpponentPinBite"], true);
    EXPECT_GE(next->at - bite->at, std::chrono::milliseconds(34 * t.config.bite_cell_ms));
    EXPECT_EQ(t.referee->state().board_index[Pin(2, 0)], -1);
}

TEST(RefereeTurns, ComputerCaptureArrivesAsBotPinCount) {
    // The 1 is for the human's roll and the 3 for the computer's.
    Table t("multiplayer_free_Classic_0_2", 2, {}, {1, 3});
    auto& human = t.Seat(1, "u1");
    t.room.Advance(t.config.search_seconds * 1000 + 50);  // a computer seat fills position 2
    ASSERT_EQ(t.referee->phase(), Referee::Phase::Playing);
    human.Step();  // rolls its 1: nothing moves
    t.room.Advance(t.config.roll_animation_ms + 10);
    ASSERT_EQ(t.referee->state().turn, 2);
    rules::MatchState s = t.referee->state();
    // The computer's pin goes from 31 by 3 to 34, which is the track cell of seat 0's index 8, as
    // the capture test above checks.
    s.board_index[Pin(0, 0)] = 8;
    s.board_index[Pin(2, 0)] = 31;
    ASSERT_TRUE(t.referee->LoadPosition(s));
    // No client steps from here on: the computer's roll, move and capture must all come from the
    // referee's own timers.
    t.room.Advance(20'000);
    const Sent* roll = t.room.Last(1, Ev::RESPONSE_DICE_NUMBER);
    EXPECT_EQ(roll->content["IsAutoMove"], true) << "computer rolls are moved by the referee";
    const Sent* bite = t.room.Last(1, Ev::BOT_OPPONENT_CONTAINER_PIN_COUNT);
    ASSERT_NE(bite, nullptr);
    EXPECT_EQ(bite->content[0]["UserId"], "u1");
    EXPECT_EQ(bite->content[0]["PinName"], 0);
    // A capture by a computer seat is sent as the list checked above in place of the usual event,
    // never as both.
    EXPECT_EQ(t.room.Count(Ev::RESPONSE_PIN_BITE), 0);
}

TEST(RefereeTurns, UndoTakesTheRollBackOnlyWhileAllowanceLasts) {
    Table t;
    // Set before Create so that the match starts with a single undo.
    t.config.undo_count = 1;
    t.Create({6, 6, 6});
    t.Seat(1, "u1");
    t.Seat(2, "u2");
    t.room.Raise(1, Ev::SEND_DICE_NUMBER, Json{{"UserId", "u1"}});
    t.room.Advance(t.config.roll_animation_ms);
    const rules::MatchState rolled = t.referee->state();
    t.room.Raise(1, Ev::UNDO_DICE_NUMBER, Json{{"UserId", "u1"}});
    // The one undo is spent, and the new turn announcement tells the other player so.
    EXPECT_EQ(t.room.Last(2, Ev::SET_TURN)->content["UndoCount"], 0);
    EXPECT_NE(t.referee->state(), rolled) << "the six is taken back";
    t.room.Raise(1, Ev::SEND_DICE_NUMBER, Json{{"UserId", "u1"}});
    t.room.Advance(t.config.roll_animation_ms);
    // Marks where the log stands, so the check below sees only the answer to the second undo: a
    // lone warning, with no new turn announced.
    const size_t mark = t.room.sent.size();
    t.room.Raise(1, Ev::UNDO_DICE_NUMBER, Json{{"UserId", "u1"}});
    EXPECT_EQ(t.room.Codes(1, mark), std::vector<std::uint8_t>{Code(Ev::WARNING_MESSAGE)});
}

// Seats 0 and 1 are one step from home; the dice bring them in, in that order.
void NearlyDone(rules::MatchState& s, int seat, int last_index) {
    // Three pins are home and the fourth stands at last_index. The seat's bit in `finished` is
    // left alone because the seat still has a pin to bring in.
    for (int p = 0; p < 3; ++p)
        s.board_index[Pin(seat, p)] = rules::kCentreIndex;
    s.board_index[Pin(seat, 3)] = static_cast<std::int8_t>(last_index);
}

TEST(RefereeEnd, ThreeSeatsArePlacedInFinishingOrder) {
    Table t("multiplayer_free_Classic_0_3", 3, {}, {2, 3});
    t.Seat(1, "u1");  // position 0
    t.Seat(2, "u2");  // position 2
    t.Seat(3, "u3");  // position 1
    rules::MatchState s = t.referee->state();
    // 55 + 2 and 54 + 3 both come to 57, so each scripted roll takes a last pin home exactly.
    NearlyDone(s, 0, 55);
    NearlyDone(s, 1, 54);
    ASSERT_TRUE(t.referee->LoadPosition(s));
    ASSERT_TRUE(t.PlayUntil([&] { return t.Client(2).over; }, 60'000));
    // Places announced during play cover only those who finished; the third player gets a place in
    // the final result alone.
    EXPECT_EQ(t.Client(2).ranks, (std::map<std::string, int>{{"u1", 1}, {"u3", 2}}));
    auto result = ResultByUser(t.Client(2).result);
    EXPECT_EQ(result["u1"]["Rank"], 1);
    EXPECT_EQ(result["u3"]["Rank"], 2);
    EXPECT_EQ(result["u2"]["Rank"], 3);
    EXPECT_EQ(result["u1"]["IsWinner"], true);
    EXPECT_EQ(result["u3"]["IsWinner"], false);
    EXPECT_EQ(result["u2"]["Amount"], "0");
    // Only pins that walk home in play are announced, one for each finisher; the ones placed there
    // by LoadPosition are not.
    EXPECT_EQ(t.room.Count(Ev::PIN_WIN_HOME), 2);
    EXPECT_EQ(t.room.CallCount("internal/match/settle"), 1) << "free results are recorded too";
    EXPECT_EQ(t.room.backend.last_body["internal/match/settle"]["BetId"], "");
}

TEST(RefereeEnd, FourSeatPaidMatchPaysPlacesOnceAndRanksTheLeaverLast) {
    Json props = PaidProps();
    Table t("multiplayer_Classic_10_4", 4, props, {2, 3});
    // The prizes must be set before the players sit down, because the stake's answer carries them
    // to the referee.
    t.room.backend.win1 = 30;
    t.room.backend.win2 = 10;
    t.Seat(1, "u1");
    t.Seat(2, "u2");
    t.Seat(3, "u3");
    t.Seat(4, "u4");
    // The stake is answered by a timer after backend_latency_ms, so play cannot begin until the
    // clock has moved.
    t.room.Advance(50);  // the stake
    ASSERT_EQ(t.referee->phase(), Referee::Phase::Playing);
    EXPECT_EQ(t.room.backend.stakes_taken, 1);
    const Sent* prizes = t.room.Last(1, Ev::SET_WIN_AMOUNT_ON_START);
    ASSERT_NE(prizes, nullptr);
    EXPECT_EQ(prizes->content["Winner1st"], 30);
    t.room.Raise(4, Ev::LEAVE_ROOM, Json{{"UserId", "u4"}, {"IsLeave", "True"}});
    EXPECT_NE(t.room.Last(4, Ev::LEAVE_PLAYER), nullptr);
    EXPECT_EQ(t.referee->phase(), Referee::Phase::Playing) << "three players go on";
    // Read after the leave, so the loaded position keeps the fourth player out of the match.
    rules::MatchState s = t.referee->state();
    NearlyDone(s, 0, 55);
    NearlyDone(s, 1, 54);
    ASSERT_TRUE(t.referee->LoadPosition(s));
    ASSERT_TRUE(t.PlayUntil([&] { return t.Client(2).over; }, 60'000));
    auto result = ResultByUser(t.Client(2).result);
    EXPECT_EQ(result["u1"]["Rank"], 1);
    EXPECT_EQ(result["u3"]["Rank"], 2);
    EXPECT_EQ(result["u2"]["Rank"], 3);
    EXPECT_EQ(result["u4"]["Rank"], 4);
    EXPECT_EQ(result["u4"]["IsLeftRoom"], true);
    EXPECT_EQ(result["u1"]["Amount"], "30");
    EXPECT_EQ(result["u3"]["Amount"], "10");
    // Second place counts as a win here because it pays a prize, unlike in the free match above.
    EXPECT_EQ(result["u3"]["IsWinner"], true);
    // The same "10" as the second prize but with another meaning; IsWinner is what tells them
    // apart.
    EXPECT_EQ(result["u2"]["Amount"], "10") << "a loss shows the fee";
    EXPECT_EQ(result["u2"]["IsWinner"], false);
    auto& b = t.room.backend;
    EXPECT_EQ(b.stakes_taken, 1);
    EXPECT_EQ(b.settles_done, 1);
    // The ledger would hide a repeated settle by paying once anyway, so the number of calls is
    // checked as well.
    EXPECT_EQ(t.room.CallCount("internal/match/settle"), 1);
    // Everyone starts at 100 and stakes 10. The winner ends at 90 + 30 = 120, the second at 90 +
    // 10 = 100, the other two at 90: the 40 taken equals the 40 paid.
    EXPECT_EQ(b.Balance("u1"), 120);
    EXPECT_EQ(b.Balance("u3"), 100);
    EXPECT_EQ(b.Balance("u2"), 90);
    EXPECT_EQ(b.Balance("u4"), 90);
}

TEST(RefereeEnd, TeamUpEndsWhenBothPartnersAreHome) {
    Table t("team_up", 4, {}, {2});
    t.room.backend.team_pairs = {{"a1", "a2"}, {"b1", "b2"}};
    // Created after the pairs are set, so the backend can already answer with them.
    t.Create({2});
    auto team = [](const char* name) { return Json{{"team_name", name}}; };
    t.Seat(1, "a1", true, team("Team_1"));
    t.Seat(2, "b1", false, team("Team_2"));
    t.Seat(3, "a2", false, team("Team_1"));
    t.Seat(4, "b2", false, team("Team_2"));
    // Partners sit two positions apart, whatever the order of joining: the third to arrive gets
    // position 2.
    ASSERT_EQ(t.referee->PositionOf("a1"), 0);
    ASSERT_EQ(t.referee->PositionOf("a2"), 2);
    rules::MatchState s = t.referee->state();
    NearlyDone(s, 0, 55);
    for (int p = 0; p < 4; ++p)
        s.board_index[Pin(2, p)] = rules::kCentreIndex;
    // One bit for each seat: 0b0100 is seat 2, whose four pins were just put home. The mask has to
    // agree with the board.
    s.finished = 0b0100;
    ASSERT_TRUE(t.referee->LoadPosition(s));
    for (auto& c : t.clients)
        c->team_up = true;
    ASSERT_TRUE(t.PlayUntil([&] { return t.Client(2).over; }, 60'000));
    auto result = ResultByUser(t.Client(2).result);
    EXPECT_EQ(result["a1"]["Rank"], 1);
    EXPECT_EQ(result["a2"]["Rank"], 1);
    // Partners share a place, and the losing pair is ranked second without having brought its pins
    // home.
    EXPECT_EQ(result["b1"]["Rank"], 2);
    EXPECT_EQ(result["b2"]["Rank"], 2);
    EXPECT_EQ(result["a2"]["IsWinner"], true);
}

}  // namespace
}  // namespace korvani::referee::testing
