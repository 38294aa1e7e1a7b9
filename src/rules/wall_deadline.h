#pragma once

#include <chrono>
#include <functional>
#include <utility>

#include "rules/search.h"

// The wall-clock deadline of a `Hard` decision in the game (the client's computer player) and
// in the simulator's timing runs: the one clock the rules know of, kept out of the search itself
// so that tests and seeded batches stay independent of the machine's speed.
namespace korvani::rules {

// A `Hard` decision returns within this time, however wide the position.
inline constexpr std::chrono::microseconds kHardDecisionBudget{2000};
// The search stops this much earlier: what is left covers the polls' spacing (16 evaluations,
// a few microseconds), unwinding the search and the choice.
inline constexpr std::chrono::microseconds kHardDecisionMargin{150};

// Passes once `budget - margin` has gone by since it was made: make it where the decision
// starts. By default it reads the steady clock; a caller with a clock of its own hands it in (the
// room referee reads its room's clock, which its tests drive by hand). Single-threaded, like the
// decision that polls it.
class WallDeadline final : public SearchDeadline {
  public:
    using Clock = std::chrono::steady_clock;
    using ClockReader = std::function<Clock::time_point()>;

    explicit WallDeadline(std::chrono::microseconds budget = kHardDecisionBudget,
                          std::chrono::microseconds margin = kHardDecisionMargin)
        : WallDeadline(ClockReader{}, budget, margin) {}
    explicit WallDeadline(ClockReader now, std::chrono::microseconds budget = kHardDecisionBudget,
                          std::chrono::microseconds margin = kHardDecisionMargin)
        : now_(std::move(now)), end_(Now() + (budget > margin ? budget - margin : budget / 2)) {}

    bool Passed() override { return Now() >= end_; }

  private:
    Clock::time_point Now() const { return now_ ? now_() : Clock::now(); }

    ClockReader now_;
    Clock::time_point end_;
};

}  // namespace korvani::rules
