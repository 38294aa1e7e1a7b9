#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "rules/computer.h"
#include "rules/match.h"
#include "rules/selfplay.h"

// A batch of seeded self-play games run over worker threads. Game g always plays with the seed
// base_seed + g, whatever thread runs it, and results are merged in game order, so a batch gives
// the same summary on any number of threads.
namespace korvani::sim {

struct BatchOptions {
    rules::MatchSetup setup;
    std::array<rules::Level, rules::kSeatCount> levels{};  // by seat
    long long games = 10000;
    std::uint64_t base_seed = 1;
    int threads = 1;
    int rolls_max = rules::kGameRollsMax;
};

struct SeatStats {
    long long wins = 0;     // place 1 (both partners in team-up)
    double rank_sum = 0.0;  // over finished games
};

struct BatchResult {
    long long games = 0;
    long long unfinished = 0;  // stopped by the roll cap
    long long turns = 0;
    long long rolls = 0;
    long long moves = 0;
    long long captures = 0;
    std::array<SeatStats, rules::kSeatCount> seats{};
    std::uint64_t signature = 0;  // combined trace of every game, in game order
    double seconds = 0.0;
};

struct Interval {
    double low = 0.0;
    double high = 0.0;
};

// Wilson score interval at 95 % for `wins` out of `games`.
Interval WinInterval(long long wins, long long games);

// Runs the batch; `done` (optional) counts finished games for a progress display.
BatchResult RunBatch(const BatchOptions& options, std::atomic<long long>* done = nullptr);

std::string FormatText(const BatchOptions& options, const BatchResult& result);
std::string FormatJson(const BatchOptions& options, const BatchResult& result);

}  // namespace korvani::sim
