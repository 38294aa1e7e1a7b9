#pragma once

#include <cstdint>

// A small seeded generator (SplitMix64) for dice and the random player: a value type, one per
// thread or game, so seeded runs replay exactly on every platform.
namespace korvani::rules {

struct Rng {
    std::uint64_t state = 0;

    explicit constexpr Rng(std::uint64_t seed = 0) : state(seed) {}

    constexpr std::uint64_t Next() {
        std::uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }
    // Uniform in [0, bound) for a small bound (the bias is below 2^-58).
    constexpr std::uint32_t Below(std::uint32_t bound) {
        return static_cast<std::uint32_t>((Next() >> 32) * bound >> 32);
    }
    constexpr int Dice() { return 1 + static_cast<int>(Below(6)); }
};

}  // namespace korvani::rules
