// The six rules of the computer over hand-made positions: which rule decides, which pin and in
// which direction. The computer plays seat 2 against seat 0 unless a case says otherwise.
// Seat 2's route entry k is track cell (25 + k) % 52, which is seat 0's entry cell + 1.
#include <gtest/gtest.h>

#include "position.h"
#include "rules/computer.h"
#include "rules/search.h"

namespace korvani::rules {
namespace {

using testing::kHome;
using testing::kYard;
using testing::Pins;
using testing::Position;
using testing::Y;

// One position with the decision expected from it. The rows are filled by position, so a field
// added or moved here shifts the meaning of the values in the table below. The first fields build
// the board, the dice value is what the seat has to play, and the last three are compared with the
// decision.
struct Case {
    const char* name;
    GameMode mode;
    int players;
    bool team_up;
    // The seat that decides. In the two-player rows only seats 0 and 2 have pins out; seats 1 and
    // 3 stay in the yard.
    int seat;
    // Outer index is the seat, inner index the pin, and each number is an entry on that seat's own
    // route. Equal numbers of two seats are therefore different cells, while seat 0's 40 and seat
    // 2's 14 are the same one, cell 39. Entry 57 is the centre, so a pin there has finished.
    Pins pins;
    // The full value rolled, even where a Master pair moves by half of it: a 4 takes the pair from
    // 10 to 12, which is cell 37 and seat 0's entry 38.
    int dice;
    ChoiceRule rule;
    // Index from 0 to 3, or -1 when nothing can move. When a finished team-up seat plays on, the
    // index counts its partner's pins: seat 1 is home, so pin 1 is seat 3's first pin in the yard.
    int pin;
    bool back;
};

// To place an opponent, convert both pins to cells. In the first flee row seat 0's 28 is cell 27,
// seat 2's entry 2, so it stands 3 behind the pin at 5. In the chase row seat 0's 35 is cell 34,
// seat 2's entry 9, which is 4 ahead of 5 and out of reach of a 2. Changing one number can let
// another rule decide, so recheck the distances to the other pins as well.
const Case kCases[] = {
    // Entry 14 of seat 2 is seat 3's start cell: the capture test ignores safe cells.
    {"capture even onto a safe cell",
     GameMode::Classic,
     2,
     false,
     2,
     {{{40, Y, Y, Y}}, kYard, {{10, Y, Y, Y}}, kYard},
     4,
     ChoiceRule::Capture,
     0,
     false},
    {"FreeToPlay captures backwards",
     GameMode::FreeToPlay,
     2,
     false,
     2,
     {{{43, Y, Y, Y}}, kYard, {{20, Y, Y, Y}}, kYard},
     3,
     ChoiceRule::Capture,
     0,
     true},
    {"FreeToPlay prefers the forward capture of the same opponent scan",
     GameMode::FreeToPlay,
     2,
     false,
     2,
     {{{49, 43, Y, Y}}, kYard, {{20, Y, Y, Y}}, kYard},
     3,
     ChoiceRule::Capture,
     0,
     false},
    {"a yard pin 'captures' on entry value - 1",
     GameMode::Classic,
     2,
     false,
     2,
     {{{31, Y, Y, Y}}, kYard, {{Y, Y, 57, 57}}, kYard},
     6,
     ChoiceRule::Capture,
     0,
     false},
    {"six brings the yard pin out",
     GameMode::Classic,
     2,
     false,
     2,
     {{{5, Y, Y, Y}}, kYard, {{20, Y, 57, 57}}, kYard},
     6,
     ChoiceRule::LeaveYard,
     1,
     false},
    {"final stretch: the pin with nothing ahead",
     GameMode::Classic,
     2,
     false,
     2,
     {{{24, Y, Y, Y}}, kYard, {{47, 49, 57, 57}}, kYard},
     2,
     ChoiceRule::FinalStretch,
     1,
     false},
    {"flee from an opponent 3 behind",
     GameMode::Classic,
     2,
     false,
     2,
     {{{28, Y, Y, Y}}, kYard, {{5, Y, Y, Y}}, kYard},
     1,
     ChoiceRule::Flee,
     0,
     false},
    {"flee: the threat found lowest on its finder's route",
     GameMode::Classic,
     2,
     false,
     2,
     {{{43, 28, Y, Y}}, kYard, {{20, 5, Y, Y}}, kYard},
     1,
     ChoiceRule::Flee,
     1,
     false},
    {"no flight from a safe cell",
     GameMode::Classic,
     2,
     false,
     2,
     {{{32, Y, Y, Y}}, kYard, {{9, Y, Y, Y}}, kYard},
     1,
     ChoiceRule::Advance,
     0,
     false},
    {"chase an opponent 4 ahead with a 2",
     GameMode::Classic,
     2,
     false,
     2,
     {{{35, Y, Y, Y}}, kYard, {{5, Y, Y, Y}}, kYard},
     2,
     ChoiceRule::Chase,
     0,
     false},
    {"no chase past an opponent closer than the value",
     GameMode::Classic,
     2,
     false,
     2,
     {{{32, Y, Y, Y}}, kYard, {{5, Y, Y, Y}}, kYard},
     3,
     ChoiceRule::Advance,
     0,
     false},
    {"advance the most advanced pin",
     GameMode::Classic,
     2,
     false,
     2,
     {kYard, kYard, {{10, 30, 47, 53}}, kYard},
     5,
     ChoiceRule::Advance,
     1,
     false},
    {"advance skips a pin beyond 45 on a safe cell",
     GameMode::Classic,
     2,
     false,
     2,
     {kYard, kYard, {{10, 48, Y, Y}}, kYard},
     1,
     ChoiceRule::Advance,
     0,
     false},
    {"advance with every way blocked: the last candidate",
     GameMode::Classic,
     2,
     false,
     2,
     {{{37, 47, Y, Y}}, kYard, {{10, 20, Y, Y}}, kYard},
     3,
     ChoiceRule::Advance,
     1,
     false},
    {"no rule: the most advanced pin",
     GameMode::Classic,
     2,
     false,
     2,
     {kYard, kYard, {{53, 54, 57, 57}}, kYard},
     2,
     ChoiceRule::Fallback,
     1,
     false},
    {"Master: a pair captures with half the value",
     GameMode::Master,
     2,
     false,
     2,
     {{{38, Y, Y, Y}}, kYard, {{10, 10, Y, Y}}, kYard},
     4,
     ChoiceRule::Capture,
     0,
     false},
    {"Master: a pair advances with nobody on the board",
     GameMode::Master,
     2,
     false,
     2,
     {kYard, kYard, {{10, 10, Y, Y}}, kYard},
     4,
     ChoiceRule::Advance,
     0,
     false},
    // The capture rule drops the pair from the list while opponents are on the board, so no
    // later rule can name it.
    {"Master: a lone pair with opponents out falls through",
     GameMode::Master,
     2,
     false,
     2,
     {{{5, Y, Y, Y}}, kYard, {{55, 55, Y, Y}}, kYard},
     4,
     ChoiceRule::Fallback,
     0,
     false},
    {"Master: odd value, single pin beside a frozen pair",
     GameMode::Master,
     2,
     false,
     2,
     {kYard, kYard, {{10, 10, 30, Y}}, kYard},
     3,
     ChoiceRule::Advance,
     2,
     false},
    // Seat 1's entry 16 is cell 28, entry 42 of its partner seat 3.
    {"team-up: the partner is no target",
     GameMode::Classic,
     4,
     true,
     1,
     {{{40, Y, Y, Y}}, {{12, Y, Y, Y}}, kYard, {{42, Y, Y, Y}}},
     4,
     ChoiceRule::Advance,
     0,
     false},
    {"team-up: the partner is no threat",
     GameMode::Classic,
     4,
     true,
     1,
     {{{40, Y, Y, Y}}, {{10, Y, Y, Y}}, kYard, {{33, Y, Y, Y}}},
     1,
     ChoiceRule::Advance,
     0,
     false},
    {"team-up: an opponent is still a target",
     GameMode::Classic,
     4,
     true,
     1,
     {{{29, Y, Y, Y}}, {{12, Y, Y, Y}}, kYard, {{42, Y, Y, Y}}},
     4,
     ChoiceRule::Capture,
     0,
     false},
    {"team-up: a finished seat plays its partner's pins",
     GameMode::Classic,
     4,
     true,
     1,
     {{{40, Y, Y, Y}}, kHome, kYard, {{20, Y, Y, Y}}},
     6,
     ChoiceRule::LeaveYard,
     1,
     false},
    {"nothing movable",
     GameMode::Classic,
     2,
     false,
     2,
     {kYard, kYard, kYard, kYard},
     3,
     ChoiceRule::None,
     -1,
     false},
};

TEST(RulesComputerGolden, SixRules) {
    for (const Case& c : kCases) {
        const MatchState s = Position(c.mode, c.players, c.seat, c.pins, c.team_up);
        // An empty string means the position is accepted. The assert ends the whole test at the
        // first bad position, so the rows after it do not run, whereas a wrong decision below only
        // records a failure.
        ASSERT_EQ(CheckState(s), "") << c.name;
        const Decision d = DecideSixRules(s, c.seat, c.dice);
        EXPECT_EQ(static_cast<int>(d.rule), static_cast<int>(c.rule)) << c.name;
        EXPECT_EQ(d.pin, c.pin) << c.name;
        EXPECT_EQ(d.is_back_move, c.back) << c.name;
        // A decision without a value has no move to build, so the legality check is left out for
        // it.
        if (d.has_value()) {
            const std::optional<Move> move = DecisionMove(s, c.seat, c.dice, d);
            ASSERT_TRUE(move) << c.name;
            // The decision only names a pin and a direction. This asks the move rules whether the
            // resulting move may be played, so a rule that picks a blocked pin fails even if the
            // row expects that pin.
            EXPECT_TRUE(IsLegal(s, c.seat, c.dice, *move)) << c.name;
        }
    }
}

// The search has a real choice here: pin 1 at 50 could use the 4 as well and reach entry 54 in its
// home column, so taking the capture is a preference and not the only move.
TEST(RulesComputerGolden, HardTakesAnObviousCapture) {
    const MatchState s =
        Position(GameMode::Classic, 2, 2, {{{50, Y, Y, Y}}, kYard, {{20, 50, Y, Y}}, kYard});
    // Pin 0 at 20 with a 4 lands on entry 24, cell 49, seat 0's entry 50, where its lone pin
    // stands.
    const Decision d = DecideHard(s, 2, 4);
    // The hard level reports Search as its rule even when the chosen move captures, so Capture
    // would be wrong here.
    EXPECT_EQ(d.rule, ChoiceRule::Search);
    EXPECT_EQ(d.pin, 0);
}

TEST(RulesComputerGolden, LevelNames) {
    // Each name must parse back to its own level. A name the parser does not know yields an empty
    // optional, which compares unequal to the level and fails.
    for (Level level : {Level::Easy, Level::Hard, Level::Random})
        EXPECT_EQ(ParseLevel(LevelName(level)), level);
    EXPECT_FALSE(ParseLevel("expert"));
}

}  // namespace
}  // namespace korvani::rules
