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

// When a decision's time is up. The rules have no clock of their own: the game hands in a wall
// clock (rules/wall_deadline.h), tests one they control, so that their results do not depend on
// the machine's speed. Polled every kDeadlinePollEvaluations evaluated positions.
class SearchDeadline {
  public:
    virtual ~SearchDeadline() = default;
    virtual bool Passed() = 0;
};

inline constexpr int kDeadlinePollEvaluations = 16;

// What a decision's search did (for tests, the simulator's timing and tuning).
struct SearchReport {
    int depth_completed = 0;    // deepest iteration searched to the end
    int depth_partial = 0;      // an iteration stopped early whose finished moves decided, or 0
    long long evaluations = 0;  // positions evaluated over every iteration
    bool deadline_passed = false;
};

struct SearchOptions {
    int depth_plies = 3;  // own move, then the chance nodes and moves of the next two rolls
    // Positions one iteration may evaluate (0: no limit); an iteration that needs more stops
    // there. A count, so that the choice is the same on every machine.
    long long evaluations_max = 10000;
    // Optional: an iteration also stops once it has passed. Null: the count alone decides.
    SearchDeadline* deadline = nullptr;
    SearchReport* report = nullptr;  // optional
    EvalWeights weights;
};

// Iterative deepening: depth 1 (each move and the position it leaves) is always searched whole,
// then each deeper iteration until `depth_plies`, the count or the deadline stops one. A stopped
// iteration searched the previous choice first; the best of its finished moves is taken when
// that choice is among them, else the previous iteration's choice stands.
Decision DecideHard(const MatchState& s, int seat, int dice, const SearchOptions& options = {});

// Static evaluation of the state for `seat` (its partner's pins counted with it in team-up):
// higher is better. Exposed for tests and tuning.
double Evaluate(const MatchState& s, int seat, const EvalWeights& weights = {});

}  // namespace korvani::rules
