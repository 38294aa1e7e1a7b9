#pragma once

#include <array>
#include <cstdint>

#include "rules/computer.h"
#include "rules/match.h"

// A whole game between computer levels with seeded dice, headless: the loop the simulator, the
// benchmarks and the reproducibility test share. Pure: the same set-up, levels and seed always
// give the same game.
namespace korvani::rules {

inline constexpr int kGameRollsMax = 20000;  // safety cap on rolls per game

struct GameSummary {
    int rolls = 0;
    int turns = 1;  // turns given, the first included
    int moves = 0;
    int captures = 0;
    bool finished = false;  // every place decided before the cap
    std::array<std::uint8_t, kSeatCount> rank{};
    std::uint64_t trace = 0xcbf29ce484222325ULL;  // FNV-1a over every roll and move played
};

GameSummary PlayGame(const MatchSetup& setup, const std::array<Level, kSeatCount>& levels,
                     std::uint64_t seed, int rolls_max = kGameRollsMax);

}  // namespace korvani::rules
