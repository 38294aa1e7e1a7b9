// Whole matches played through the fake room by clients that only follow the broadcasts.
#include <gtest/gtest.h>

#include "records_check.h"
#include "table.h"

namespace korvani::referee::testing {
namespace {

// Makes a repeatable source of rolls: the same seed gives the same match on every run, so a
// failure can be replayed. Each call returns a generator with its own state, and copying the
// function copies that state too.
std::function<int()> SeededDice(std::uint64_t seed) {
    return [state = seed]() mutable {
        // A linear congruential step; the unsigned product wraps modulo 2^64, which is well
        // defined.
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        // Uses the high bits because the low bits of such a generator repeat after short periods.
        // The remainder is 0 to 5, so the roll is 1 to 6.
        return static_cast<int>((state >> 33) % 6) + 1;
    };
}

// What every finished match must show, whoever played it.
void ExpectConsistentEnd(Table& t, int players) {
    // A failed ASSERT leaves only this helper, not the test that called it.
    ASSERT_EQ(t.referee->phase(), Referee::Phase::Over);
    ExpectRecords(t.room);
    EXPECT_EQ(t.room.Count(Ev::WARNING_MESSAGE), 0)
        << "clients that follow the rules are never refused";
    EXPECT_EQ(t.room.Count(Ev::NEW_GAME_WIN), 1);
    for (auto& c : t.clients) {
        ASSERT_TRUE(c->over) << c->user();
        std::vector<int> ranks;
        int winners = 0;
        for (auto& w : c->result) {
            ranks.push_back(w["Rank"]);
            winners += w["IsWinner"] == true ? 1 : 0;
        }
        std::sort(ranks.begin(), ranks.end());
        std::vector<int> expected(static_cast<size_t>(players));
        for (int i = 0; i < players; ++i)
            expected[static_cast<size_t>(i)] = i + 1;
        // After sorting, the ranks must be 1 to the number of players, so a shared or missing
        // place fails: four players need 1, 2, 3, 4, and 1, 2, 2, 4 is refused.
        EXPECT_EQ(ranks, expected);
        EXPECT_EQ(winners, 1);
        // The client's own copy of the board, built from the broadcasts only, is the referee's.
        for (int pin = 0; pin < rules::kPinCount; ++pin)
            EXPECT_EQ(c->board[static_cast<size_t>(pin)], t.referee->state().board_index[pin])
                << c->user() << " pin " << pin;
    }
    // Pacing: nothing follows a move before its walk can have ended on every client.
    const int hop_ms = t.config.action_time * 10 / 12;
    for (size_t i = 0; i < t.room.sent.size(); ++i) {
        const Sent& s = t.room.sent[i];
        if (s.code == Code(Ev::RESPONSE_PIN_SELECTED)) {
            const int from = s.content["PosFrom"], to = s.content["PosTo"];
            // A negative PosFrom gives no distance to measure, so the least wait becomes zero.
            // Otherwise each cell costs one hop: with an action_time of 120, hop_ms is 100 and a
            // move from 3 to 8 needs 500 ms. The absolute value covers moves to a lower index.
            const int cells = from < 0 ? 0 : std::abs(to - from);
            // Looks for the first SET_TURN after the move and stops there. Other events in between
            // are passed over, and a move with no later turn, such as the last one, is not timed.
            for (size_t j = i + 1; j < t.room.sent.size(); ++j)
                if (t.room.sent[j].code == Code(Ev::SET_TURN)) {
                    EXPECT_GE(t.room.sent[j].at - s.at, std::chrono::milliseconds(cells * hop_ms));
                    break;
                }
        }
        if (s.code == Code(Ev::RESPONSE_DICE_NUMBER) && i + 1 < t.room.sent.size()) {
            const Sent& next = t.room.sent[i + 1];
            // Only the event sent directly after the roll is looked at, and only when it is a turn
            // or a move; anything else may follow a roll at once.
            if (next.code == Code(Ev::SET_TURN) || next.code == Code(Ev::RESPONSE_PIN_SELECTED)) {
                EXPECT_GE(next.at - s.at, std::chrono::milliseconds(t.config.roll_animation_ms));
            }
        }
    }
}

TEST(RefereeWholeMatch, TwoPeoplePlayAClassicMatchToTheEnd) {
    Table t("multiplayer_free_Classic_0_2", 2);
    // No rolls were scripted for this table, so the dice fall back on this generator. It must be
    // set before play begins.
    t.dice->fallback_ = SeededDice(11);
    t.Seat(1, "u1");
    t.Seat(2, "u2").choose_last_move = true;
    // PlayUntil gives up after an hour of the room's clock and returns false, so a match that gets
    // stuck fails here instead of hanging.
    ASSERT_TRUE(t.PlayUntil([&] { return t.Client(1).over && t.Client(2).over; }));
    ExpectConsistentEnd(t, 2);
}

TEST(RefereeWholeMatch, FourPeopleInMasterModePlaceEveryone) {
    Table t("multiplayer_free_Master_0_4", 4);
    t.dice->fallback_ = SeededDice(5);
    for (int a = 1; a <= 4; ++a)
        t.Seat(a, "u" + std::to_string(a)).choose_last_move = a % 2 == 0;
    ASSERT_TRUE(t.PlayUntil([&] { return t.Client(1).over; }));
    ExpectConsistentEnd(t, 4);
    // Four places are given but only three of these events are sent, one fewer than the players
    // listed in the result.
    EXPECT_EQ(t.room.Count(Ev::SET_PLAYER_WIN_RANK), 3);
}

TEST(RefereeWholeMatch, FreeRoomFilledByComputerSeatsIsPlayedToTheEnd) {
    Table t("multiplayer_free_Classic_0_4", 4);
    t.dice->fallback_ = SeededDice(3);
    t.Seat(1, "u1");
    t.room.Advance(t.config.search_seconds * 1000 + 10);
    ASSERT_TRUE(t.PlayUntil([&] { return t.Client(1).over; }));
    // Four players although only one client is attached: the computer seats must appear in the
    // ranks that u1 receives.
    ExpectConsistentEnd(t, 4);
    int bot_rolls = 0;
    for (auto& s : t.room.sent)
        if (s.code == Code(Ev::RESPONSE_DICE_NUMBER) && s.content["UserId"] != "u1") {
            ++bot_rolls;
            EXPECT_TRUE(s.content["IsAutoMove"].get<bool>());
        }
    // Without this the loop would also pass if no computer seat had ever rolled.
    EXPECT_GT(bot_rolls, 0);
}

TEST(RefereeWholeMatch, FreeToPlayAndQuickMatchesEnd) {
    for (const char* lobby : {"multiplayer_free_FreeToPlay_0_2", "multiplayer_free_Quick_0_3"}) {
        SCOPED_TRACE(lobby);
        // The lobby name ends in its seat count, so '3' - '0' gives 3. This works for one digit
        // only.
        const int seats = std::string(lobby).back() - '0';
        Table t(lobby, seats);
        t.dice->fallback_ = SeededDice(21);
        for (int a = 1; a <= seats; ++a)
            t.Seat(a, "u" + std::to_string(a)).choose_last_move = true;
        ASSERT_TRUE(t.PlayUntil([&] { return t.Client(1).over; }));
        ExpectConsistentEnd(t, seats);
    }
}

TEST(RefereeWholeMatch, TeamUpMatchEndsWithTwoPlacesPerTeam) {
    Table t("team_up", 4);
    t.room.backend.team_pairs = {{"a1", "a2"}, {"b1", "b2"}};
    t.Create({});
    // Has to come after Create, which makes new dice and points t.dice at them; a fallback set
    // earlier would go away with the first referee.
    t.dice->fallback_ = SeededDice(9);
    const char* users[] = {"a1", "b1", "a2", "b2"};
    for (int a = 1; a <= 4; ++a) {
        auto& c = t.Seat(a, users[a - 1], a == 1, Json{{"team_name", a % 2 ? "Team_1" : "Team_2"}});
        c.team_up = true;
    }
    for (auto& c : t.clients)
        c->team_up = true;
    ASSERT_TRUE(t.PlayUntil([&] { return t.Client(1).over; }));
    // ExpectConsistentEnd does not fit a team match, since it wants distinct ranks and a single
    // winner. The checks that still hold are repeated here.
    ExpectRecords(t.room);
    EXPECT_EQ(t.room.Count(Ev::WARNING_MESSAGE), 0);
    std::map<int, int> per_rank;
    for (auto& w : t.Client(1).result)
        per_rank[w["Rank"]]++;
    // Partners share a place: two players ranked 1 and two ranked 2.
    EXPECT_EQ(per_rank, (std::map<int, int>{{1, 2}, {2, 2}}));
}

}  // namespace
}  // namespace korvani::referee::testing
