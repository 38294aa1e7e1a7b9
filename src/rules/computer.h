#pragma once

#include <cstdint>

#include "rules/match.h"
#include "rules/moves.h"
#include "rules/random.h"

// The computer's choice of a pin. `Easy` is the fixed list of six rules (capture, leave the yard,
// final stretch, flee, chase, advance) that the offline computer has always played, quirks
// included; `Hard` is a search over the dice (search.h); `Random` picks a legal move uniformly.
// All are pure functions of the state (Random also of the generator handed in).
namespace korvani::rules {

enum class Level : std::uint8_t { Easy, Hard, Random };

std::string_view LevelName(Level level);  // "easy", "hard", "random"
std::optional<Level> ParseLevel(std::string_view name);

// Which rule made an Easy decision (for tests and inspection).
enum class ChoiceRule : std::uint8_t {
    None,          // nothing movable
    Capture,       // rule 1
    LeaveYard,     // rule 2
    FinalStretch,  // rule 3
    Flee,          // rule 4
    Chase,         // rule 5
    Advance,       // rule 6
    Fallback,      // no rule named a pin: the most advanced movable pin
    Search,        // Hard
    Random,
};

std::string_view ChoiceRuleName(ChoiceRule rule);

struct Decision {
    std::int8_t pin = -1;       // pin number (0..3) of MovingSeat(state, seat), -1 for none
    bool is_back_move = false;  // IsBackMove
    ChoiceRule rule = ChoiceRule::None;

    bool has_value() const { return pin >= 0; }
};

// The six rules for the seat on turn `seat` and the dice value. The seat's team-up partner (when
// the state plays team-up) is never a target nor a threat.
Decision DecideSixRules(const MatchState& s, int seat, int dice);

// A uniformly random legal move.
Decision DecideRandom(const MatchState& s, int seat, int dice, Rng& rng);

// Dispatch by level; `rng` is used by Random only.
Decision Decide(Level level, const MatchState& s, int seat, int dice, Rng& rng);

class SearchDeadline;

// The same, with `Hard` also stopped by `hard_deadline` (search.h; null: by its count alone), as
// the players of a real match get it: rules/wall_deadline.h holds the game's budget.
Decision Decide(Level level, const MatchState& s, int seat, int dice, Rng& rng,
                SearchDeadline* hard_deadline);

// The move a decision makes (through MoveForPin). No value for an empty decision.
std::optional<Move> DecisionMove(const MatchState& s, int seat, int dice, const Decision& d);

}  // namespace korvani::rules
