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

// Applies the dice counters of the seat on turn to a drawn value 1..6.
RollOutcome ApplyRoll(MatchState& s, int drawn);

enum class NextTurn : std::uint8_t { SameSeat, Passed, MatchOver };

// Decides who plays next after a roll; `move` is the result of the move played, or null when
// the roll moved nothing (third six or no legal move). Passing the turn returns the six counter
// of the seat that had it to 0.
NextTurn FinishRoll(MatchState& s, const RollOutcome& roll, const MoveResult* move);

}  // namespace korvani::rules
