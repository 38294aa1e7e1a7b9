// The dice rules and the turn cycle, driven through ApplyRoll / ApplyMove / FinishRoll.
#include <gtest/gtest.h>

#include "position.h"
#include "rules/turn.h"

namespace korvani::rules {
namespace {

using testing::kHome;
using testing::kYard;
using testing::Position;
using testing::Y;

// Plays one roll with the first legal move (or none) and returns who plays next.
NextTurn PlayRoll(MatchState& s, int drawn, RollOutcome* seen = nullptr) {
    const RollOutcome roll = ApplyRoll(s, drawn);
    if (seen) *seen = roll;
    // A third six skips the move search altogether, so the empty list leads to the branch that
    // finishes the roll without a move.
    const MoveList moves = roll.third_six ? MoveList{} : LegalMoves(s, s.turn, roll.value);
    // The null result tells FinishRoll that nothing was moved; a six does not keep the turn in
    // that case.
    if (moves.empty()) return FinishRoll(s, roll, nullptr);
    const MoveResult result = ApplyMove(s, moves[0]);
    return FinishRoll(s, roll, &result);
}

TEST(RulesTurn, FourthRollWithoutASixIsASix) {
    MatchState s = *NewMatch({4, GameMode::Classic, false});
    const int drawn[] = {1, 2, 3, 4};
    const int played[] = {1, 2, 3, 6};
    for (int i = 0; i < 4; ++i) {
        // A plain roll passes the turn on, so it is handed back to seat 0 to give one seat four
        // rolls in a row.
        s.turn = 0;
        RollOutcome roll;
        PlayRoll(s, drawn[i], &roll);
        // Draws 1, 2 and 3 are played as drawn and fill the counter; the fourth draw, a 4, is
        // turned into a 6.
        EXPECT_EQ(roll.value, played[i]) << "roll " << i;
    }
    EXPECT_EQ(s.yard_roll_count[0], 0);
    EXPECT_EQ(s.board_index[PinId(0, 0)], 1) << "the forced six brought a pin out";
}

TEST(RulesTurn, ADrawnSixRestartsTheYardCounter) {
    MatchState s = *NewMatch({2, GameMode::Classic, false});
    s.board_index[PinId(0, 0)] = Y;
    // ApplyRoll is called without FinishRoll, so the turn stays with seat 0 and the sixes of the
    // turn are cleared by hand.
    for (int drawn : {1, 2}) {
        ApplyRoll(s, drawn);
        s.six_count[0] = 0;
    }
    EXPECT_EQ(s.yard_roll_count[0], 2);
    // This six is drawn, not forced: the counter stands at 2, one short of the three failed rolls
    // that force one.
    ApplyRoll(s, 6);
    EXPECT_EQ(s.yard_roll_count[0], 0);
    // With a pin out the counter is neither read nor changed.
    s.board_index[PinId(0, 0)] = 10;
    s.six_count[0] = 0;
    // Five rolls without a six are more than the yard rule would allow; were the counter still in
    // use, the fourth would come back as 6.
    for (int drawn : {1, 2, 3, 4, 5})
        EXPECT_EQ(ApplyRoll(s, drawn).value, drawn);
    EXPECT_EQ(s.yard_roll_count[0], 0);
}

TEST(RulesTurn, ThirdSixMovesNothingAndPasses) {
    MatchState s = Position(GameMode::Classic, 4, 0, {{{10, Y, Y, Y}}, kYard, kYard, kYard});
    EXPECT_EQ(PlayRoll(s, 6), NextTurn::SameSeat);
    EXPECT_EQ(PlayRoll(s, 6), NextTurn::SameSeat);
    // Taken after two sixes have been played, so the comparison below isolates the third one.
    const MatchState before = s;
    RollOutcome roll;
    EXPECT_EQ(PlayRoll(s, 6, &roll), NextTurn::Passed);
    EXPECT_TRUE(roll.third_six);
    EXPECT_EQ(s.board_index, before.board_index);
    EXPECT_EQ(s.six_count[0], 0);
    EXPECT_EQ(s.turn, 1);
}

TEST(RulesTurn, ExtraRollAfterASixACaptureOrAPinHome) {
    struct Case {
        const char* name;
        testing::Pins pins;
        int drawn;
        NextTurn expected;
    };
    // On entries: 12 + 4 = 16 is the cell of seat 1's entry 3, a capture; 55 + 2 = 57 is home; 55
    // + 6 = 61 and 56 + 3 = 59 overshoot 57, so no move exists and even a six passes the turn.
    const Case cases[] = {
        {"a six", {{{10, Y, Y, Y}}, kYard, kYard, kYard}, 6, NextTurn::SameSeat},
        {"a plain move", {{{10, Y, Y, Y}}, kYard, kYard, kYard}, 3, NextTurn::Passed},
        {"a capture on a 4",
         {{{12, Y, Y, Y}}, {{3, Y, Y, Y}}, kYard, kYard},
         4,
         NextTurn::SameSeat},
        {"a pin home on a 2", {{{55, Y, Y, Y}}, kYard, kYard, kYard}, 2, NextTurn::SameSeat},
        {"a six without a legal move",
         {{{55, 57, 57, 57}}, kYard, kYard, kYard},
         6,
         NextTurn::Passed},
        {"no legal move", {{{56, Y, Y, Y}}, kYard, kYard, kYard}, 3, NextTurn::Passed},
    };
    for (const Case& c : cases) {
        MatchState s = Position(GameMode::Classic, 4, 0, c.pins);
        EXPECT_EQ(PlayRoll(s, c.drawn), c.expected) << c.name;
        // With four seats playing, a passed turn goes from seat 0 to seat 1.
        EXPECT_EQ(s.turn, c.expected == NextTurn::SameSeat ? 0 : 1) << c.name;
        EXPECT_EQ(CheckState(s), "") << c.name;
    }
}

// A six that could not be played must not count towards a third six in a later turn.
TEST(RulesTurn, SixCounterReturnsToZeroWhenTheTurnPasses) {
    // Seat 0's last pin stands on 55, too close to home for a six, and its other pins are already
    // there.
    MatchState s =
        Position(GameMode::Classic, 2, 0, {{{55, 57, 57, 57}}, kYard, {{10, Y, Y, Y}}, kYard});
    EXPECT_EQ(PlayRoll(s, 6), NextTurn::Passed);
    EXPECT_EQ(s.six_count[0], 0);
    EXPECT_EQ(PlayRoll(s, 3), NextTurn::Passed);  // seat 2
    // Moves the pin back to where sixes can be played: 20 to 26 to 32. Had the unplayed six been
    // kept in the counter, the second of these would be the third.
    s.board_index[PinId(0, 0)] = 20;
    RollOutcome roll;
    PlayRoll(s, 6, &roll);
    PlayRoll(s, 6, &roll);
    EXPECT_FALSE(roll.third_six) << "only two sixes in this turn";
}

TEST(RulesTurn, TurnOrder) {
    struct Case {
        int players;
        std::uint8_t finished;  // seats already placed
        int from;
        int expected;
    };
    // Two players sit on seats 0 and 2. In the last case the search from seat 2 passes the empty
    // seat 3 and the placed seat 0 and ends on 1.
    const Case cases[] = {
        {2, 0, 0, 2}, {2, 0, 2, 0},      {3, 0, 0, 1},      {3, 0, 1, 2},      {3, 0, 2, 0},
        {4, 0, 3, 0}, {4, 0b0010, 0, 2}, {4, 0b0110, 0, 3}, {3, 0b0001, 2, 1},
    };
    for (const Case& c : cases) {
        MatchState s = *NewMatch({c.players, GameMode::Classic, false});
        int place = 0;
        // Turns the bit mask into places, handed out in seat order; NextSeat skips a seat whose
        // rank is not 0.
        for (int seat = 0; seat < kSeatCount; ++seat)
            if ((c.finished >> seat) & 1) s.rank[seat] = static_cast<std::uint8_t>(++place);
        EXPECT_EQ(NextSeat(s, c.from), c.expected) << c.players << " players from " << c.from;
    }
}

TEST(RulesTurn, PlacesInFinishingOrderAndTheLastSeatTakesTheLastPlace) {
    MatchState s = Position(GameMode::Classic, 3, 1,
                            {{{55, 57, 57, 57}}, {{56, 57, 57, 57}}, {{10, Y, Y, Y}}, kYard});
    // A pin home normally earns another roll, but this one finishes the seat, so the turn passes.
    EXPECT_EQ(PlayRoll(s, 1), NextTurn::Passed);  // seat 1 home: first place
    EXPECT_EQ(s.rank[1], 1);
    EXPECT_EQ(s.turn, 2);
    EXPECT_EQ(PlayRoll(s, 1), NextTurn::Passed);  // seat 2 plain move
    EXPECT_EQ(s.turn, 0) << "seat 1 is skipped";
    // Seat 0 goes from 55 to 57. Two of three seats are now placed, so the match ends and seat 2
    // gets place 3 without finishing.
    EXPECT_EQ(PlayRoll(s, 2), NextTurn::MatchOver);
    EXPECT_EQ(s.rank[0], 2);
    EXPECT_EQ(s.rank[2], 3);
    EXPECT_TRUE(s.over);
    EXPECT_EQ(CheckState(s), "");
}

TEST(RulesTurn, TeamUpPartnersWinTogether) {
    MatchState s = Position(GameMode::Classic, 4, 0,
                            {kHome, {{10, Y, Y, Y}}, {{56, 57, 57, 57}}, {{20, Y, Y, Y}}}, true);
    EXPECT_TRUE(HasFinished(s, 0));
    EXPECT_EQ(s.rank[0], 0) << "no place before the partner is home";
    // Seat 0 keeps its place in the turn order after finishing, but its rolls move the pins of
    // seat 2.
    EXPECT_EQ(MovingSeat(s, 0), 2);
    // The last pin goes from 56 to 57, and both pairs are ranked at once: 1 for seats 0 and 2, 2
    // for seats 1 and 3.
    EXPECT_EQ(PlayRoll(s, 1), NextTurn::MatchOver);  // seat 0 brings its partner's last pin home
    EXPECT_EQ(s.rank[0], 1);
    EXPECT_EQ(s.rank[2], 1);
    EXPECT_EQ(s.rank[1], 2);
    EXPECT_EQ(s.rank[3], 2);
    EXPECT_EQ(Winner(s), 0);
    EXPECT_EQ(CheckState(s), "");
}

TEST(RulesTurn, SetupErrors) {
    EXPECT_FALSE(NewMatch({1, GameMode::Classic, false}));
    EXPECT_FALSE(NewMatch({5, GameMode::Classic, false}));
    // Playing in teams needs four seats, so two players with the team flag are refused.
    EXPECT_FALSE(NewMatch({2, GameMode::Classic, true}));
    EXPECT_TRUE(NewMatch({4, GameMode::Master, true}));
    EXPECT_EQ(ParseGameMode("FreeToPlay"), GameMode::FreeToPlay);
    // Mode names are matched with their exact case.
    EXPECT_FALSE(ParseGameMode("classic"));
}

TEST(RulesTurn, CheckStateCatchesBrokenStates) {
    MatchState s = *NewMatch({2, GameMode::Classic, false});
    EXPECT_EQ(CheckState(s), "");
    // Each broken state starts from the valid one again, so a single fault has to be enough to be
    // reported.
    MatchState bad = s;
    bad.board_index[PinId(1, 0)] = 5;
    EXPECT_NE(CheckState(bad), "") << "pin of an empty seat";
    bad = s;
    bad.board_index[0] = 58;
    EXPECT_NE(CheckState(bad), "");
    bad = s;
    bad.board_index[0] = 0;
    EXPECT_NE(CheckState(bad), "") << "no move ends on route entry 0";
    bad = s;
    // A third six ends the turn and clears the counter, so a stored 3 cannot come from play.
    bad.six_count[0] = 3;
    EXPECT_NE(CheckState(bad), "");
    bad = s;
    // Seat 1 is empty in a match of two, so it cannot hold the turn.
    bad.turn = 1;
    EXPECT_NE(CheckState(bad), "");
    bad = s;
    for (int pin = 0; pin < 4; ++pin)
        bad.board_index[pin] = 57;
    EXPECT_NE(CheckState(bad), "") << "four pins home without a finished flag";
}

}  // namespace
}  // namespace korvani::rules
