// Speed of the rules: whole random games, move generation and one decision of each computer
// level on mid-game positions taken from seeded games.
#include <benchmark/benchmark.h>

#include <vector>

#include "rules/computer.h"
#include "rules/moves.h"
#include "rules/search.h"
#include "rules/selfplay.h"
#include "rules/turn.h"

namespace korvani::rules {
namespace {

// A state with the roll already applied but no move made yet, and the value that roll counts for:
// just what a decision function is given.
struct Position {
    MatchState state;
    int dice;
};

// Positions 40 to 120 rolls into seeded four-player Classic games between six-rule computers,
// where a move is possible: pins spread over the track, the usual case for a decision.
std::vector<Position> CollectPositions(GameMode mode) {
    std::vector<Position> out;
    // One generator with a fixed seed feeds all 64 games, so every run measures the same positions
    // and results can be compared.
    Rng rng(2024);
    for (int game = 0; game < 64; ++game) {
        MatchState s = *NewMatch({4, mode, false});
        for (int roll_count = 0; roll_count < 120 && !s.over; ++roll_count) {
            const RollOutcome roll = ApplyRoll(s, rng.Dice());
            // A third six allows no move; the empty list also keeps such a roll out of the
            // collection.
            const MoveList moves = roll.third_six ? MoveList{} : LegalMoves(s, s.turn, roll.value);
            // With fewer than two moves there is nothing to choose. The state is copied here,
            // before ApplyMove changes it. Counts 40 to 119 qualify, so a game adds at most 80
            // positions.
            if (roll_count >= 40 && moves.size >= 2) out.push_back({s, roll.value});
            MoveResult result;
            const std::optional<Move> move =
                DecisionMove(s, s.turn, roll.value, DecideSixRules(s, s.turn, roll.value));
            if (move && !roll.third_six) result = ApplyMove(s, *move);
            // Gets the result only if a move was really made, and null after a third six or when
            // no pin could move.
            FinishRoll(s, roll, move && !roll.third_six ? &result : nullptr);
        }
    }
    return out;
}

const std::vector<Position>& MidGamePositions() {
    // Collected on the first call and then shared by the benchmarks that use it. They call this
    // before their loop, so the collecting is not timed.
    static const std::vector<Position> positions = CollectPositions(GameMode::Classic);
    return positions;
}

void BM_RandomFourPlayerGame(benchmark::State& state) {
    const std::array<Level, kSeatCount> levels{Level::Random, Level::Random, Level::Random,
                                               Level::Random};
    // Goes up by one per iteration, so the time is an average over different games, the same
    // series in every run.
    std::uint64_t seed = 1;
    long long rolls = 0;
    for (auto _ : state) {
        const GameSummary game = PlayGame({4, GameMode::Classic, false}, levels, seed++);
        rolls += game.rolls;
        benchmark::DoNotOptimize(game.trace);
    }
    state.SetItemsProcessed(state.iterations());
    // An average over the games played: 3000 rolls in 10 iterations show as 300.
    state.counters["rolls_per_game"] =
        benchmark::Counter(static_cast<double>(rolls) / state.iterations());
}
BENCHMARK(BM_RandomFourPlayerGame);

void BM_EasyFourPlayerGame(benchmark::State& state) {
    const std::array<Level, kSeatCount> levels{Level::Easy, Level::Easy, Level::Easy, Level::Easy};
    std::uint64_t seed = 1;
    for (auto _ : state)
        benchmark::DoNotOptimize(PlayGame({4, GameMode::Classic, false}, levels, seed++));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EasyFourPlayerGame);

void BM_LegalMoves(benchmark::State& state) {
    const std::vector<Position>& positions = MidGamePositions();
    size_t i = 0;
    for (auto _ : state) {
        // Walks through the positions in order and starts again at the end, so the average covers
        // easy and hard ones alike once the loop has gone round.
        const Position& p = positions[i++ % positions.size()];
        benchmark::DoNotOptimize(LegalMoves(p.state, p.state.turn, p.dice));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LegalMoves);

void BM_DecideEasy(benchmark::State& state) {
    const std::vector<Position>& positions = MidGamePositions();
    size_t i = 0;
    for (auto _ : state) {
        const Position& p = positions[i++ % positions.size()];
        // Only the decision is timed; the position is const and the chosen move is not played.
        benchmark::DoNotOptimize(DecideSixRules(p.state, p.state.turn, p.dice));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DecideEasy);

void BM_DecideHard(benchmark::State& state) {
    const std::vector<Position>& positions = MidGamePositions();
    size_t i = 0;
    for (auto _ : state) {
        const Position& p = positions[i++ % positions.size()];
        benchmark::DoNotOptimize(DecideHard(p.state, p.state.turn, p.dice));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DecideHard)->Unit(benchmark::kMicrosecond);

// FreeToPlay offers up to two moves per pin, the widest search.
void BM_DecideHardFreeToPlay(benchmark::State& state) {
    // A set of its own, because MidGamePositions holds Classic games only. Being static, it is
    // kept when the library calls this function again with more iterations.
    static const std::vector<Position> positions = CollectPositions(GameMode::FreeToPlay);
    size_t i = 0;
    for (auto _ : state) {
        const Position& p = positions[i++ % positions.size()];
        benchmark::DoNotOptimize(DecideHard(p.state, p.state.turn, p.dice));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DecideHardFreeToPlay)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace korvani::rules
