#pragma once

#include <array>
#include <chrono>
#include <string>

#include "sim/simulate.h"

// Wall time of every `Hard` decision over a seeded batch of games, as the game makes them (the
// count and, unless the budget is 0, the wall deadline): the worst case is what a player's frame
// waits for. Games run as in RunBatch (seed base_seed + g), split over the threads; the times
// depend on the machine and its load, the positions do not while the deadline never passes.
namespace korvani::sim {

struct HardTiming {
    long long decisions = 0;  // Hard decisions with at least two moves to choose from
    double mean_us = 0.0;
    double p99_us = 0.0;
    double max_us = 0.0;
    double cpu_max_us = 0.0;    // the thread's CPU time: the rest of the wall time was waiting
    long long over_budget = 0;  // decisions that took longer than the budget
    long long deadline_stops = 0;
    long long hard_wins = 0;                     // games a Hard seat won (place 1)
    std::array<long long, 8> depth_completed{};  // decisions by deepest finished iteration
    double seconds = 0.0;
};

HardTiming TimeHardDecisions(const BatchOptions& options, std::chrono::microseconds budget);

std::string FormatHardTiming(const BatchOptions& options, std::chrono::microseconds budget,
                             const HardTiming& timing, bool json);

}  // namespace korvani::sim
