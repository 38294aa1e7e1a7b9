#pragma once

#include <cstdint>

#include "rules/match.h"
#include "rules/moves.h"

// The dice rules and the passing of turns: the forced six of a seat with every pin in the yard,
// the third six in a row, the extra roll after a six, a capture or a pin reaching home, and the
// turn order. A roll is played in three calls:
//   RollOutcome roll = ApplyRoll(state, drawn);           // counters; the value to play
//   MoveList moves = LegalMoves(state, state.turn, roll.value);   // unless roll.third_six
//   MoveResult r = ApplyMove(state, chosen);                // when a move is played
//   FinishRoll(state, roll, moved ? &r : nullptr);          // who plays next
namespace korvani::rules {

struct RollOutcome {
    std::uint8_t value = 0;  // the value to play (a drawn value may have become a forced six)
    bool third_six = false;  // the third six in a row: no pin moves, the turn passes
};

// Both calls run once per roll of every simulated game and search node: defined here so that
// callers inline them.

// Applies the dice counters of the seat on turn to a drawn value 1..6.
inline RollOutcome ApplyRoll(MatchState& s, int drawn) {
    const int seat = s.turn;
    RollOutcome roll;
    int value = drawn;
    // A seat with nothing out never sees more than three rolls in a row without a six.
    if (AllInYard(s, MovingSeat(s, seat))) {
        std::uint8_t& count = s.yard_roll_count[seat];
        count = value == 6 ? 0 : static_cast<std::uint8_t>(count + 1);
        if (count >= kYardRollsForForcedSix) {
            value = 6;
            count = 0;
        }
    }
    roll.value = static_cast<std::uint8_t>(value);
    std::uint8_t& sixes = s.six_count[seat];
    // Arithmetic rather than a branch on the (random) value.
    sixes = static_cast<std::uint8_t>((sixes + 1) & -static_cast<int>(value == 6));
    if (sixes >= kThirdSix) {
        roll.third_six = true;
        sixes = 0;
    }
    return roll;
}

enum class NextTurn : std::uint8_t { SameSeat, Passed, MatchOver };

// Decides who plays next after a roll; `move` is the result of the move played, or null when
// the roll moved nothing (third six or no legal move). Passing the turn returns the six counter
// of the seat that had it to 0.
inline NextTurn FinishRoll(MatchState& s, const RollOutcome& roll, const MoveResult* move) {
    if (s.over) return NextTurn::MatchOver;
    const int seat = s.turn;
    const bool again = !roll.third_six && move != nullptr &&
                       (roll.value == 6 || move->captured >= 0 || move->pins_home > 0) &&
                       IsActive(s, seat);
    if (again) return NextTurn::SameSeat;
    // The counter belongs to one turn: a six that could not be played must not count towards a
    // third six in the seat's next turn.
    s.six_count[seat] = 0;
    s.turn = static_cast<std::uint8_t>(NextSeat(s, seat));
    return NextTurn::Passed;
}

}  // namespace korvani::rules
