#pragma once

#include <cstdint>

#include "rules/computer.h"
#include "rules/match.h"

// The `Hard` computer: expectimax over the dice. The root tries each legal move; chance nodes
// average over the six faces of the next roll (with the real dice counters), where the roller
// picks the move that is best for itself; leaves are scored by an evaluation of progress, safety
// (safe cells, opponents behind within reach), threats and captures. No heap allocation: states
// are copied on the stack. Deterministic for a given state.
namespace korvani::rules {

// Weights of the evaluation, in board steps (a pin's value is its board index plus bonuses).
struct EvalWeights {
    double out_of_yard = 20.0;  // a pin on the board rather than in the yard
    double home_column = 8.0;   // a pin out of every opponent's reach
    double centre = 15.0;       // a finished pin
    double danger = 1.0;        // share of a pin's value lost per 1/6 chance of being captured
    double attack = 0.0;        // share of an opponent pin's value gained per 1/6 chance to hit it
    double opponent_max = 0.5;  // 0: compare with the mean opponent, 1: with the strongest
};

struct SearchOptions {
    int depth_plies = 3;  // own move, then the chance nodes and moves of the next two rolls
    // Positions one depth may evaluate; a deeper search that would need more is dropped.
    long long evaluations_max = 10000;
    EvalWeights weights;
};

Decision DecideHard(const MatchState& s, int seat, int dice, const SearchOptions& options = {});

// Static evaluation of the state for `seat` (its partner's pins counted with it in team-up):
// higher is better. Exposed for tests and tuning.
double Evaluate(const MatchState& s, int seat, const EvalWeights& weights = {});

}  // namespace korvani::rules
