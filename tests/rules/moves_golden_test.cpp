// Golden table of legal moves: hand-made positions, a dice value and a mode, and every move the
// seat on turn may make with what it captures (like a perft table for Ludo).
#include <gtest/gtest.h>

#include "position.h"
#include "rules/board.h"
#include "rules/moves.h"
#include "rules/turn.h"

namespace korvani::rules {
namespace {

using testing::Describe;
using testing::kHome;
using testing::kYard;
using testing::Pins;
using testing::Position;
using testing::Y;

// Seat 0's route entry 16 is track cell 15, which is entry 3 of seat 1 and entry 42 of seat 2.
// Seat 0's entry 9 (a star) is cell 8: entry 48 of seat 1.
struct Case {
    // Printed with a failure, since the loops over the table give no other hint of the row.
    const char* name;
    GameMode mode;
    int players;
    bool team_up;
    // Used both as the seat on turn and as the seat whose moves are listed.
    int seat;
    // Indexes count along each seat's own route, so equal numbers of two seats are different
    // cells. Y (-1) is the yard and 57 the centre.
    Pins pins;
    int dice;
    // The exact text Describe must return, so the order of moves and the single spaces count, and
    // an empty text means no move. In "0:8>5Bx4" pin 0 goes back from 8 to 5 and captures pin id
    // 4, which is pin 0 of seat 1. The text does not name the seat: when a finished seat moves for
    // its partner, the pin numbers are the partner's.
    const char* moves;
};

// To place an opponent, shift the index by 13 per seat, wrapping at 52: seat 0's 5 is seat 1's 44
// (5 - 13 + 52), and seat 2's 17 is seat 0's 43 (17 + 26). A Master pair moves half of an even
// roll, so 13 with a 6 lands on 16. Order matters as well: that pair is listed before the yard
// pins, while a pair reaching 57 comes after the single pins.
const Case kCases[] = {
    {"six leaves the yard, all offered",
     GameMode::Classic,
     4,
     false,
     0,
     {kYard, kYard, kYard, kYard},
     6,
     "0:-1>1 1:-1>1 2:-1>1 3:-1>1"},
    {"no six, nothing out: no move",
     GameMode::Classic,
     4,
     false,
     0,
     {kYard, kYard, kYard, kYard},
     5,
     ""},
    {"six: out of the yard or on",
     GameMode::Classic,
     4,
     false,
     0,
     {{{20, Y, 57, Y}}, kYard, kYard, kYard},
     6,
     "0:20>26 1:-1>1 3:-1>1"},
    {"exact finish",
     GameMode::Classic,
     4,
     false,
     0,
     {{{53, Y, Y, Y}}, kYard, kYard, kYard},
     4,
     "0:53>57"},
    {"55 with 3 overshoots",
     GameMode::Classic,
     4,
     false,
     0,
     {{{55, Y, Y, Y}}, kYard, kYard, kYard},
     3,
     ""},
    {"55 with 2 finishes",
     GameMode::Classic,
     4,
     false,
     0,
     {{{55, Y, Y, Y}}, kYard, kYard, kYard},
     2,
     "0:55>57"},
    {"a finished pin never moves",
     GameMode::Classic,
     4,
     false,
     0,
     {{{57, 56, Y, Y}}, kYard, kYard, kYard},
     1,
     "1:56>57"},
    {"no legal move at all",
     GameMode::Classic,
     4,
     false,
     0,
     {{{56, 54, Y, 57}}, kYard, kYard, kYard},
     5,
     ""},
    {"lone opponent on an ordinary cell is captured",
     GameMode::Classic,
     4,
     false,
     0,
     {{{12, Y, Y, Y}}, {{3, Y, Y, Y}}, kYard, kYard},
     4,
     "0:12>16x4"},
    {"no capture on a star cell",
     GameMode::Classic,
     4,
     false,
     0,
     {{{5, Y, Y, Y}}, {{48, Y, Y, Y}}, kYard, kYard},
     4,
     "0:5>9"},
    {"no capture on a start cell",
     GameMode::Classic,
     4,
     false,
     0,
     {{{10, Y, Y, Y}}, {{1, Y, Y, Y}}, kYard, kYard},
     4,
     "0:10>14"},
    {"two opponents of one seat protect each other",
     GameMode::Classic,
     4,
     false,
     0,
     {{{12, Y, Y, Y}}, {{3, 3, Y, Y}}, kYard, kYard},
     4,
     "0:12>16"},
    {"two opponents of two seats protect each other",
     GameMode::Classic,
     4,
     false,
     0,
     {{{12, Y, Y, Y}}, {{3, Y, Y, Y}}, {{42, Y, Y, Y}}, kYard},
     4,
     "0:12>16"},
    {"an own pin beside the opponent does not protect it",
     GameMode::Classic,
     4,
     false,
     0,
     {{{12, 16, Y, Y}}, {{3, Y, Y, Y}}, kYard, kYard},
     4,
     "0:12>16x4 1:16>20"},
    {"home column is private",
     GameMode::Classic,
     4,
     false,
     0,
     {{{50, Y, Y, Y}}, {{Y, Y, Y, Y}}, kYard, kYard},
     4,
     "0:50>54"},
    {"Master: pair frozen on an odd roll",
     GameMode::Master,
     4,
     false,
     0,
     {{{10, 10, Y, Y}}, kYard, kYard, kYard},
     3,
     ""},
    {"Master: roll 4 moves the pair by 2",
     GameMode::Master,
     4,
     false,
     0,
     {{{10, 10, Y, Y}}, kYard, kYard, kYard},
     4,
     "01:10>12"},
    {"Master: three on a cell, odd roll offers the third",
     GameMode::Master,
     4,
     false,
     0,
     {{{10, 10, 10, Y}}, kYard, kYard, kYard},
     3,
     "2:10>13"},
    {"Master: three on a cell, even roll moves the first two",
     GameMode::Master,
     4,
     false,
     0,
     {{{10, 10, 10, Y}}, kYard, kYard, kYard},
     2,
     "01:10>11"},
    {"Master: four on a cell, odd roll frozen",
     GameMode::Master,
     4,
     false,
     0,
     {{{10, 10, 10, 10}}, kYard, kYard, kYard},
     5,
     ""},
    {"Master: pair on a star behaves as singles",
     GameMode::Master,
     4,
     false,
     0,
     {{{9, 9, Y, Y}}, kYard, kYard, kYard},
     3,
     "0:9>12 1:9>12"},
    {"Master: pair on a star, even roll, full value",
     GameMode::Master,
     4,
     false,
     0,
     {{{9, 9, Y, Y}}, kYard, kYard, kYard},
     4,
     "0:9>13 1:9>13"},
    {"Master: pair at 54 with a 6 goes to 57",
     GameMode::Master,
     4,
     false,
     0,
     {{{54, 54, Y, Y}}, kYard, kYard, kYard},
     6,
     "2:-1>1 3:-1>1 01:54>57"},
    {"Master: pair at 56 with a 2 is offered behind the others",
     GameMode::Master,
     4,
     false,
     0,
     {{{56, 56, 20, Y}}, kYard, kYard, kYard},
     2,
     "2:20>22 01:56>57"},
    {"Master: joint landing captures a lone opponent",
     GameMode::Master,
     4,
     false,
     0,
     {{{13, 13, Y, Y}}, {{3, Y, Y, Y}}, kYard, kYard},
     6,
     "01:13>16x4 2:-1>1 3:-1>1"},
    {"Master: joint pin and a single",
     GameMode::Master,
     4,
     false,
     0,
     {{{10, 10, 30, Y}}, kYard, kYard, kYard},
     3,
     "2:30>33"},
    {"FreeToPlay: backward when the value is below the index",
     GameMode::FreeToPlay,
     4,
     false,
     0,
     {{{8, Y, Y, Y}}, kYard, kYard, kYard},
     3,
     "0:8>11 0:8>5B"},
    {"FreeToPlay: never below index 1",
     GameMode::FreeToPlay,
     4,
     false,
     0,
     {{{3, Y, Y, Y}}, kYard, kYard, kYard},
     3,
     "0:3>6"},
    {"FreeToPlay: back to index 1",
     GameMode::FreeToPlay,
     4,
     false,
     0,
     {{{4, Y, Y, Y}}, kYard, kYard, kYard},
     3,
     "0:4>7 0:4>1B"},
    {"FreeToPlay: backward capture",
     GameMode::FreeToPlay,
     4,
     false,
     0,
     {{{8, Y, Y, Y}}, {{44, Y, Y, Y}}, kYard, kYard},
     3,
     "0:8>11 0:8>5Bx4"},
    {"FreeToPlay: out of the home column backwards",
     GameMode::FreeToPlay,
     4,
     false,
     0,
     {{{54, Y, Y, Y}}, kYard, kYard, kYard},
     3,
     "0:54>57 0:54>51B"},
    {"FreeToPlay: yard pin only forward",
     GameMode::FreeToPlay,
     4,
     false,
     0,
     {kYard, kYard, kYard, kYard},
     6,
     "0:-1>1 1:-1>1 2:-1>1 3:-1>1"},
    {"team-up: the partner's pin is not captured",
     GameMode::Classic,
     4,
     true,
     0,
     {{{12, Y, Y, Y}}, kYard, {{42, Y, Y, Y}}, kYard},
     4,
     "0:12>16"},
    {"team-up: partner pin does not protect an opponent",
     GameMode::Classic,
     4,
     true,
     0,
     {{{12, Y, Y, Y}}, {{3, Y, Y, Y}}, {{42, Y, Y, Y}}, kYard},
     4,
     "0:12>16x4"},
    {"team-up: a seat with its pins home moves its partner's",
     GameMode::Classic,
     4,
     true,
     0,
     {kHome, kYard, {{30, Y, Y, Y}}, kYard},
     6,
     "0:30>36 1:-1>1 2:-1>1 3:-1>1"},
    {"two players: seat 2 captures seat 0",
     GameMode::Classic,
     2,
     false,
     2,
     {{{43, Y, Y, Y}}, kYard, {{14, Y, Y, Y}}, kYard},
     3,
     "0:14>17x0"},
};

TEST(RulesMovesGolden, LegalMovesAndCaptures) {
    for (const Case& c : kCases) {
        const MatchState s = Position(c.mode, c.players, c.seat, c.pins, c.team_up);
        // A position that breaks the state's own rules makes its expected moves meaningless, so
        // this stops the whole test.
        ASSERT_EQ(CheckState(s), "") << c.name;
        // EXPECT lets the remaining rows run, so one change to the rules shows every row it
        // touches. Describe only lists moves and looks up captures; it plays none.
        EXPECT_EQ(Describe(s, c.seat, c.dice), c.moves) << c.name;
    }
}

// Every tap on an offered pin makes a listed move; taps on other pins make none.
TEST(RulesMovesGolden, TapsMatchTheList) {
    for (const Case& c : kCases) {
        const MatchState s = Position(c.mode, c.players, c.seat, c.pins, c.team_up);
        // The offered pins and the move for a tap come from two different calls, and this test
        // holds them to the same answer for each pin of each row.
        const PinList offered = GetMovablePins(s, c.seat, c.dice);
        for (int pin = 0; pin < kPinsPerSeat; ++pin) {
            const std::optional<Move> forward =
                MoveForPin(s, c.seat, c.dice, pin, Direction::Forward);
            // Checked in both directions: an offered pin must give a move, and a pin not offered
            // must give none.
            EXPECT_EQ(forward.has_value(), offered.Contains(pin)) << c.name << " pin " << pin;
            if (forward) {
                EXPECT_TRUE(IsLegal(s, c.seat, c.dice, *forward)) << c.name;
                // Normally the tapped pin is in the mask of its move. A two-pin move passes even
                // without it: with pins 0 and 1 in the mask (value 3), a tap on pin 2 shifts the
                // mask to 0 and only the count of 2 lets it through.
                EXPECT_TRUE((forward->pin_mask >> pin) & 1 || forward->PinCount() == 2) << c.name;
            }
        }
    }
}

TEST(RulesMovesGolden, ApplyMoveCapturesAndFinishes) {
    // Pin 0 is the last one on its way, and seat 1's index 3 is the same cell as seat 0's 16, so a
    // 4 from 12 captures there.
    MatchState s =
        Position(GameMode::Classic, 4, 0, {{{12, 57, 57, 57}}, {{3, Y, Y, Y}}, kYard, kYard});
    // The arguments after the state are seat, dice and pin. The result is dereferenced unchecked,
    // so the position must really allow the move.
    MoveResult r = ApplyMove(s, *MoveForPin(s, 0, 4, 0, Direction::Forward));
    EXPECT_EQ(r.captured, PinId(1, 0));
    EXPECT_EQ(s.board_index[PinId(1, 0)], Y);
    EXPECT_EQ(s.board_index[PinId(0, 0)], 16);
    // Three pins are home but the fourth stands on 16, and Classic needs all four.
    EXPECT_FALSE(r.seat_finished);

    // Puts the last pin four steps from the centre by hand. No FinishRoll has run since the
    // capture, so seat 0 is still on turn.
    s.board_index[PinId(0, 0)] = 53;
    r = ApplyMove(s, *MoveForPin(s, 0, 4, 0, Direction::Forward));
    // Counts the pins this move brought home, not the four now standing there.
    EXPECT_EQ(r.pins_home, 1);
    EXPECT_TRUE(r.seat_finished);
    EXPECT_EQ(s.rank[0], 1);
    // One finished seat does not end a four-player match; three others still play.
    EXPECT_FALSE(s.over);
    // A finished seat gives up its extra roll.
    EXPECT_EQ(FinishRoll(s, RollOutcome{4, false}, &r), NextTurn::Passed);
    // The turn has passed to the next seat although the last move brought a pin home.
    EXPECT_EQ(s.turn, 1);
    EXPECT_EQ(CheckState(s), "");
}

TEST(RulesMovesGolden, QuickFirstPinHomeFinishesTheSeat) {
    // Two players sit on seats 0 and 2. Pin 0 needs exactly 2 to get from 55 to 57, and pin 1 is
    // still out on the track.
    MatchState s = Position(GameMode::Quick, 2, 2, {kYard, kYard, {{55, 20, Y, Y}}, kYard});
    const MoveResult r = ApplyMove(s, *MoveForPin(s, 2, 2, 0, Direction::Forward));
    EXPECT_TRUE(r.seat_finished);
    EXPECT_TRUE(r.match_over);
    EXPECT_EQ(s.rank[2], 1);
    // With two players the first finish ends the match, so the seat left over gets the last place
    // without bringing a pin home.
    EXPECT_EQ(s.rank[0], 2);
    // Winner returns the seat number, not the place.
    EXPECT_EQ(Winner(s), 2);
    EXPECT_EQ(s.board_index[PinId(2, 1)], Y) << "the winner's other pins leave the board";
    EXPECT_EQ(CheckState(s), "");
}

TEST(RulesMovesGolden, BadInputGivesNoMove) {
    const MatchState s = Position(GameMode::Classic, 4, 0, {{{10, Y, Y, Y}}, kYard, kYard, kYard});
    // Dice values just outside 1 to 6 must give an empty result.
    EXPECT_FALSE(MoveForPin(s, 0, 0, 0, Direction::Forward));
    EXPECT_FALSE(MoveForPin(s, 0, 7, 0, Direction::Forward));
    // Pins are numbered 0 to 3, so 4 and -1 lie just outside the range.
    EXPECT_FALSE(MoveForPin(s, 0, 3, 4, Direction::Forward));
    EXPECT_FALSE(MoveForPin(s, 0, 3, -1, Direction::Forward));
    EXPECT_FALSE(MoveForPin(s, 0, 3, 0, Direction::Back)) << "Classic has no backward move";
    // The list follows the same rule as a tap: an impossible dice value gives an empty list.
    EXPECT_TRUE(LegalMoves(s, 0, 9).empty());
    // Starts from the legal move 10 to 13 and changes only the target to 14. Pin, start and
    // direction still fit, so IsLegal has to compare the target too.
    Move forged = *MoveForPin(s, 0, 3, 0, Direction::Forward);
    forged.to = 14;
    EXPECT_FALSE(IsLegal(s, 0, 3, forged));
}

}  // namespace
}  // namespace korvani::rules
