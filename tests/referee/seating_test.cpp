// Seats, positions, the search and the start of a match.
#include <gtest/gtest.h>

#include "table.h"

namespace korvani::referee::testing {
namespace {

// Returns the "Pos" of each entry in the order the message lists them, so comparing the result
// checks the order of the players as well as their places.
std::vector<int> Positions(const Sent& s) {
    std::vector<int> out;
    for (auto& p : s.content)
        out.push_back(p["Pos"]);
    return out;
}

TEST(RefereeSeating, EveryClientSeesItselfInSeatZeroAndGetsItsPositionFirst) {
    Table t("multiplayer_free_Classic_0_4", 4);
    t.Seat(1, "u1");
    t.Seat(2, "u2");
    t.Seat(3, "u3");
    t.Seat(4, "u4");
    // Seats are handed out across the board first: the second to join gets position 2, opposite
    // the first, and the third and fourth get 1 and 3. A mapping of actor number minus one would
    // fail here for actors 2 and 3.
    const std::map<ActorNr, int> expected = {{1, 0}, {2, 2}, {3, 1}, {4, 3}};
    for (auto [actor, pos] : expected) {
        const Sent* s = t.room.Last(actor, Ev::SET_POSITION);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->to, std::vector<ActorNr>{actor}) << "SET_POSITION goes to its actor only";
        // The list starts with the receiver and goes round the board, wrapping at four. Actor 2
        // sits at 2, so it must read 2, 3, 0, 1; this is what puts each client in its own seat
        // zero.
        EXPECT_EQ(Positions(*s),
                  (std::vector<int>{pos, (pos + 1) % 4, (pos + 2) % 4, (pos + 3) % 4}));
        EXPECT_FALSE(t.Client(actor).data_before_position);
        EXPECT_EQ(t.referee->PositionOf("u" + std::to_string(actor)), pos);
    }
    // The clients have to answer what reached them and the clock has to move before the phase is
    // read; Settle does both for 200 ms of the room's time.
    t.Settle();
    EXPECT_EQ(t.referee->phase(), Referee::Phase::Playing);
    EXPECT_FALSE(t.room.open);
    for (auto [actor, pos] : expected)
        EXPECT_TRUE(t.Client(actor).running);
    EXPECT_EQ(t.room.Count(Ev::SET_WIN_AMOUNT_ON_START), 0) << "a free game has no prizes";
}

TEST(RefereeSeating, MemberWithoutInitGetsNoSeatData) {
    Table t;
    // Join alone makes a member of actor 9 but sends no SEND_GAME_INIT, which Seat does as its
    // second step. The seating of u1 that follows would show up in this inbox if the referee sent
    // seat data to every member.
    t.room.Join(9, "late");
    t.Seat(1, "u1");
    EXPECT_TRUE(t.room.Inbox(9).empty()) << "nothing before its own SET_POSITION";
    const Sent* timer = t.room.Last(1, Ev::SET_GAME_MODE_AND_TIMER);
    ASSERT_NE(timer, nullptr);
    EXPECT_EQ(timer->content["TotalSecond"], t.config.search_seconds);
    EXPECT_EQ(timer->content["IsPrivate"], false);
}

TEST(RefereeSeating, PaidRoomWithoutOpponentEndsWithNoPlayerFoundAndChargesNothing) {
    Table t("multiplayer_Classic_10_2", 2, PaidProps());
    // The constructor has already moved the clock 10 ms for the bet lookup, so the table is known
    // to be paid before anybody sits down.
    EXPECT_EQ(t.referee->money(), Referee::Money::Paid);
    t.Seat(1, "u1");
    // The config holds seconds and Advance takes milliseconds; the extra 100 carries the clock
    // past the deadline instead of stopping on it.
    t.room.Advance(t.config.search_seconds * 1000 + 100);
    t.Settle();
    EXPECT_TRUE(t.Client(1).aborted);
    // The balance alone could not tell a table that never charged from one that charged and then
    // refunded. Counting the stake calls rules the second one out.
    EXPECT_EQ(t.room.CallCount("internal/match/stake"), 0);
    EXPECT_EQ(t.room.backend.Balance("u1"), 100);
    EXPECT_EQ(t.room.Count(Ev::GAME_RUNNING), 0);
}

TEST(RefereeSeating, FreeRoomFillsWithComputerSeatsWhenTheSearchEnds) {
    Table t("multiplayer_free_Classic_0_4", 4);
    t.Seat(1, "u1");
    t.room.Advance(t.config.search_seconds * 1000 + 100);
    t.Settle();
    const Sent* data = t.room.Last(1, Ev::SET_PLAYER_DATA);
    ASSERT_NE(data, nullptr);
    // Fatal on purpose: the count of distinct ids below means something only when there are
    // exactly four entries.
    ASSERT_EQ(data->content.size(), 4u);
    // A set drops duplicates, so two computer seats sharing an id, or one reusing "u1", would
    // leave fewer than four.
    std::set<std::string> ids;
    for (auto& p : data->content) {
        ids.insert(p["UserId"].get<std::string>());
        EXPECT_FALSE(p["UserId"].get<std::string>().empty());
        EXPECT_FALSE(p["UserName"].get<std::string>().empty());
    }
    EXPECT_EQ(ids.size(), 4u) << "computer seats have unique ids";
    EXPECT_EQ(t.referee->phase(), Referee::Phase::Playing);
}

TEST(RefereeSeating, PaidRoomIsNeverFilledWithComputerSeats) {
    Json props = PaidProps();
    Table t("multiplayer_Classic_10_4", 4, props);
    t.Seat(1, "u1");
    t.room.Advance(t.config.search_seconds * 1000 + 100);
    t.Settle();
    EXPECT_TRUE(t.Client(1).aborted);
    // The one player keeps the seat it had and no seat is added beside it, even though the search
    // time has run out.
    EXPECT_EQ(t.referee->SeatedCount(), 1);
}

TEST(RefereeSeating, OnlyTheMasterStartsAFourSeatRoomEarly) {
    Table t("multiplayer_free_Classic_0_4", 4);
    t.Seat(1, "u1", /*master=*/true);
    t.Seat(2, "u2");
    // Remembers how much was sent while seating, so that the check below sees only what the press
    // by actor 2 caused.
    const size_t mark = t.room.sent.size();
    t.room.Raise(2, Ev::ON_PRESS_PLAY_GAME, std::string("null"));
    EXPECT_EQ(t.referee->phase(), Referee::Phase::Searching);
    // The whole list is compared: the refused press must bring actor 2 one warning and no other
    // event.
    EXPECT_EQ(t.room.Codes(2, mark), std::vector<std::uint8_t>{Code(Ev::WARNING_MESSAGE)});
    t.room.Raise(1, Ev::ON_PRESS_PLAY_GAME, std::string("null"));
    t.Settle();
    EXPECT_EQ(t.referee->phase(), Referee::Phase::Playing);
    // An early start plays with the people already seated. The two open seats of this free room
    // are not filled with computer seats, as they are when the search runs out.
    EXPECT_EQ(t.referee->state().player_count, 2);
}

TEST(RefereeSeating, PrivateTableStartsWhenItsMasterSaysSo) {
    Table t("private_table", 4);
    t.Seat(1, "owner", /*master=*/true);
    t.Seat(2, "friend");
    // The same event that carries the search time in a public room tells a private table's members
    // that it is private and under which name it can be found.
    const Sent* info = t.room.Last(2, Ev::SET_GAME_MODE_AND_TIMER);
    EXPECT_EQ(info->content["IsPrivate"], true);
    EXPECT_EQ(info->content["RoomName"], t.room.name);
    const size_t before = t.room.sent.size();
    t.room.Raise(2, Ev::START_PRIVATE_GAME, std::string("null"));
    EXPECT_EQ(t.referee->phase(), Referee::Phase::Searching) << "only the master starts it";
    EXPECT_EQ(t.room.Codes(2, before), std::vector<std::uint8_t>{Code(Ev::WARNING_MESSAGE)});
    t.room.Raise(1, Ev::START_PRIVATE_GAME, std::string("null"));
    // Read straight after the event, with no Settle between, so the start has to happen while the
    // master's request is being handled.
    EXPECT_EQ(t.referee->phase(), Referee::Phase::Playing);
    EXPECT_EQ(t.referee->state().player_count, 2);
    EXPECT_NE(t.room.Last(2, Ev::HIDE_PRIVATE_GAME_DIALOG), nullptr);
}

TEST(RefereeSeating, UnfilledPrivateTableEndsAfterItsWait) {
    Table t("private_table", 4);
    t.Seat(1, "owner", true);
    // A private table waits by its own setting, private_wait_seconds, and not by the search time
    // of public rooms.
    t.room.Advance(t.config.private_wait_seconds * 1000 + 10);
    EXPECT_TRUE(t.room.Last(1, Ev::NO_PLAYER_FOUND));
    EXPECT_EQ(t.referee->phase(), Referee::Phase::Aborted);
}

TEST(RefereeSeating, TeamUpPartnersSitOpposite) {
    Table t("team_up", 4);
    t.room.backend.team_pairs = {{"a1", "a2"}, {"b1", "b2"}};
    // The constructor already made a referee, before the pairs were set. Creating a second one
    // lets it start with the pairs in place; nobody is seated yet, so nothing is lost.
    t.Create({});
    auto team = [](const char* name) { return Json{{"team_name", name}}; };
    t.Seat(1, "a1", true, team("Team_1"));
    t.Seat(2, "b1", false, team("Team_2"));
    t.Seat(3, "a2", false, team("Team_1"));
    t.Seat(4, "b2", false, team("Team_2"));
    const int a1 = *t.referee->PositionOf("a1"), a2 = *t.referee->PositionOf("a2");
    const int b1 = *t.referee->PositionOf("b1"), b2 = *t.referee->PositionOf("b2");
    // Opposite seats are two apart, and the modulo makes this hold whichever partner has the
    // higher place: from 3 the partner is at (3 + 2) % 4 = 1.
    EXPECT_EQ((a1 + 2) % 4, a2);
    EXPECT_EQ((b1 + 2) % 4, b2);
    t.Settle();
    EXPECT_EQ(t.referee->phase(), Referee::Phase::Playing);
    EXPECT_TRUE(t.referee->state().team_up);
    const Sent* turn = t.room.Last(1, Ev::SET_TURN);
    ASSERT_NE(turn, nullptr);
    EXPECT_FALSE(turn->content["PartnerUserId"].get<std::string>().empty());
}

// A team-up room seats the two pairs its share codes made, and nobody else: not a stranger who
// learnt the room's name, not one who publishes a team name, whatever the order they come in.
TEST(RefereeSeating, TeamUpSeatsOnlyThePairsOfItsCodes) {
    Table t("team_up", 4);
    t.room.backend.team_pairs = {{"a1", "a2"}, {"b1"}};  // b2 has not typed the code yet
    t.room.backend.team_bet_id = "pr-50";
    t.room.backend.bet_type = "Private";
    t.room.backend.fee = 50;
    t.Create({});
    // Neither a1 nor b1 publishes a team name here, so their places can come only from the pairs
    // the backend gives.
    t.Seat(1, "a1", true);
    t.Seat(2, "b1");
    t.Seat(3, "x", false, Json{{"team_name", "Team_1"}, {"room_name", "code-a1"}});
    t.room.Advance(20);
    // PositionOf gives an optional, and an empty one equals no number, so this also fails when a1
    // has no seat at all.
    EXPECT_EQ(t.referee->PositionOf("a1"), 0);
    EXPECT_EQ(t.referee->PositionOf("b1"), 1);
    EXPECT_FALSE(t.referee->PositionOf("x")) << "a stranger is never seated";
    // Fatal, because the next line reads the first entry. One removal also means that a1 and b1
    // were left in the room.
    ASSERT_EQ(t.room.removed.size(), 1u);
    EXPECT_EQ(t.room.removed[0].first, 3);
    EXPECT_NE(t.room.Last(3, Ev::WARNING_MESSAGE), nullptr);

    // The partners type their codes; the backend names them and they sit opposite, however
    // it orders the pairs (codes made in the same millisecond).
    t.room.backend.team_pairs = {{"b1", "b2"}, {"a1", "a2"}};
    t.Seat(4, "b2");
    t.Seat(5, "a2");
    t.room.Advance(20);
    // The pair of a1 is now second in the backend's list, but a1 already sits at 0. The partner
    // must follow the seated player to 2; a place worked out from the pair's index would put a2 at
    // 3.
    EXPECT_EQ(t.referee->PositionOf("a2"), 2);
    EXPECT_EQ(t.referee->PositionOf("b2"), 3);
    t.Settle();
    EXPECT_EQ(t.referee->phase(), Referee::Phase::Playing);
    // The fee is the code's entry, taken from all four.
    EXPECT_EQ(t.room.backend.stakes_taken, 1);
    // Each balance starts at 100, so 50 left means the fee of 50 was taken once from this player.
    for (const char* u : {"a1", "a2", "b1", "b2"})
        EXPECT_EQ(t.room.backend.Balance(u), 50) << u;
}

}  // namespace
}  // namespace korvani::referee::testing
