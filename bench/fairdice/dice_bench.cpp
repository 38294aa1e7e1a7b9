// The cost of checkable dice: one derived roll (the referee pays it per roll), and the whole
// check of a long match's record (a phone pays it once per "Check the dice").
#include <benchmark/benchmark.h>

#include "fairdice/record.h"
#include "rules/turn.h"

namespace {

namespace fd = korvani::fairdice;
namespace rules = korvani::rules;

void BM_DerivedRoll(benchmark::State& state) {
    // Built once outside the loop, so only Roll is timed. The seat seeds differ in size on purpose
    // of coverage: two of 32 bytes, one empty and one of 16.
    const fd::Derivation d(fd::Bytes(32, 1),
                           fd::SeatSeeds{fd::Bytes(32, 2), {}, fd::Bytes(32, 3), fd::Bytes(16, 4)});
    // Each iteration asks for the next roll number, 1, 2, 3 and so on, so no roll is derived
    // twice.
    std::uint32_t n = 1;
    for (auto _ : state)
        benchmark::DoNotOptimize(d.Roll(n++));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DerivedRoll);

// Plays a match with the recorder and the rules side by side, taking the first legal move each
// time.
nlohmann::json FourSeatRecord() {
    fd::MatchRecorder rec(fd::Bytes(32, 9));
    for (int p = 0; p < 4; ++p)
        rec.AcceptSeed(p, std::string(64, static_cast<char>('a' + p)));
    rules::MatchState s = *rules::NewMatch({4, rules::GameMode::Classic, false});
    // The cap ends the loop even if the match is not over after 5000 rolls.
    while (!s.over && rec.rolls() < 5000) {
        const int drawn = rec.Draw();
        const auto roll = rules::ApplyRoll(s, drawn);
        // The drawn number and the value the rules made of it are both recorded, before FinishRoll
        // gets the state.
        rec.Rolled(s.turn, drawn, roll.value);
        const auto moves =
            roll.third_six ? rules::MoveList{} : rules::LegalMoves(s, s.turn, roll.value);
        if (moves.empty()) {
            rec.NoMove();
            rules::FinishRoll(s, roll, nullptr);
            continue;
        }
        const auto result = rules::ApplyMove(s, moves[0]);
        rec.Moved(moves[0]);
        rules::FinishRoll(s, roll, &result);
    }
    fd::MatchRecorder::Header h;
    h.match_id = "bench";
    h.player_count = 4;
    for (int p = 0; p < 4; ++p)
        h.seats.push_back({p, "u" + std::to_string(p), "n", false});
    return rec.Record(h);
}

void BM_VerifyFourSeatMatch(benchmark::State& state) {
    const nlohmann::json record = FourSeatRecord();
    int rolls = 0;
    for (auto _ : state) {
        const auto result = fd::Verify(record);
        // The rest of this iteration still runs; the benchmark loop ends at its next check.
        if (!result.ok) state.SkipWithError(result.message.c_str());
        rolls = result.rolls;
    }
    state.counters["rolls"] = rolls;
    state.counters["record_bytes"] = static_cast<double>(record.dump().size());
}
BENCHMARK(BM_VerifyFourSeatMatch)->Unit(benchmark::kMillisecond);

}  // namespace
