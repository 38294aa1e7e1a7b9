// Reproducibility signature: a fixed batch of seeded games whose summary must not change unless
// the rules (or a computer level) change on purpose. When it does, check why, then update the
// numbers here in the same commit.
#include <gtest/gtest.h>

#include <cinttypes>

#include "rules/selfplay.h"

namespace korvani::rules {
namespace {

// Totals over one batch. The sums alone could stay equal while single games change, which is what
// the trace is there to show.
struct Signature {
    long long moves = 0;
    long long captures = 0;
    std::array<int, kSeatCount> wins{};
    std::uint64_t trace = 0;
};

struct Batch {
    const char* name;
    MatchSetup setup;
    // Indexed by seat, not by player, so a two-player batch uses entries 0 and 2.
    std::array<Level, kSeatCount> levels;
    int games;
    Signature expected;
};

// Each game gets its own fixed seed, the base plus its number, so a batch can be repeated exactly.
Signature RunBatch(const Batch& batch) {
    Signature sig;
    for (int g = 0; g < batch.games; ++g) {
        const GameSummary game = PlayGame(batch.setup, batch.levels, 0x4b6f7276616e69ULL + g);
        EXPECT_TRUE(game.finished) << batch.name << " game " << g;
        sig.moves += game.moves;
        sig.captures += game.captures;
        for (int seat = 0; seat < kSeatCount; ++seat)
            if (game.rank[seat] == 1) ++sig.wins[seat];
        // Multiplying before adding makes the order of games count: traces 5 and 7 give 162, while
        // 7 and 5 give 222. Unsigned overflow simply wraps.
        sig.trace = sig.trace * 31 + game.trace;
    }
    return sig;
}

TEST(RulesSignature, SeededBatchesStayTheSame) {
    const Level E = Level::Easy, R = Level::Random, H = Level::Hard;
    // Without teams the wins add up to the games, as in 144 + 18 + 14 + 24 = 200. The team batch
    // counts two per game.
    const Batch batches[] = {
        {"classic 4 easy/random",
         {4, GameMode::Classic, false},
         {E, R, R, R},
         200,
         {86487, 4416, {144, 18, 14, 24}, 0x0f1e7541cf952538ULL}},
        {"master 2 easy",
         {2, GameMode::Master, false},
         {E, E, E, E},
         100,
         {15568, 354, {49, 0, 51, 0}, 0x38d206958dc8f602ULL}},
        {"free 3 easy",
         {3, GameMode::FreeToPlay, false},
         {E, E, E, E},
         60,
         {27492, 1867, {20, 23, 17, 0}, 0x05381d61af21fca7ULL}},
        {"classic 2 hard/easy",
         {2, GameMode::Classic, false},
         {H, E, E, E},
         8,
         {1232, 26, {5, 0, 3, 0}, 0xdd12113362549dd3ULL}},
        // Partners share place 1, so both count as winners.
        {"quick 4 team",
         {4, GameMode::Quick, true},
         {E, R, E, R},
         100,
         {13197, 706, {96, 4, 96, 4}, 0x9c59113bf2e89b36ULL}},
    };
    for (const Batch& b : batches) {
        const Signature sig = RunBatch(b);
        EXPECT_EQ(sig.moves, b.expected.moves) << b.name;
        EXPECT_EQ(sig.captures, b.expected.captures) << b.name;
        EXPECT_EQ(sig.wins, b.expected.wins) << b.name;
        EXPECT_EQ(sig.trace, b.expected.trace) << b.name;
        // Only a changed trace prints the new values.
        if (sig.trace == b.expected.trace) continue;
        // Written in the form of the expected initializer, with the trace padded to 16 hex digits,
        // ready to paste into the table.
        std::printf("{%lld, %lld, {%d, %d, %d, %d}, 0x%016" PRIx64 "ULL},  // %s\n", sig.moves,
                    sig.captures, sig.wins[0], sig.wins[1], sig.wins[2], sig.wins[3], sig.trace,
                    b.name);
    }
}

}  // namespace
}  // namespace korvani::rules
