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

struct SearchOptions {
    int depth_plies = 2;  // own move, then the chance nodes of the next roll(s)
};

Decision DecideHard(const MatchState& s, int seat, int dice, const SearchOptions& options = {});

// Static evaluation of the state for `seat` (its partner's pins counted with it in team-up):
// higher is better. Exposed for tests and tuning.
double Evaluate(const MatchState& s, int seat);

}  // namespace korvani::rules
