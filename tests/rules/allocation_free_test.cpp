// The computer levels and the move generation never touch the heap: counted through a
// replacement of the global operator new in this test program only.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "rules/computer.h"
#include "rules/moves.h"
#include "rules/search.h"
#include "rules/turn.h"

namespace {
std::atomic<long long> g_allocations{0};
}  // namespace

// The replacement pair below allocates with malloc and frees with free; GCC cannot see that the
// two belong together when it inlines a new/delete pair from the test framework.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

namespace korvani::rules {
namespace {

TEST(RulesAllocationFree, DecisionsAndMovesUseNoHeap) {
    Rng rng(11);
    for (GameMode mode : {GameMode::Classic, GameMode::Master, GameMode::FreeToPlay}) {
        MatchState s = *NewMatch({4, mode, false});
        for (int roll_count = 0; roll_count < 300 && !s.over; ++roll_count) {
            const long long before = g_allocations.load();
            const RollOutcome roll = ApplyRoll(s, rng.Dice());
            const MoveList moves = LegalMoves(s, s.turn, roll.value);
            const Decision easy = DecideSixRules(s, s.turn, roll.value);
            Decision hard;
            if (roll_count % 10 == 0) hard = DecideHard(s, s.turn, roll.value);
            const Decision random = DecideRandom(s, s.turn, roll.value, rng);
            const std::optional<Move> move = DecisionMove(s, s.turn, roll.value, easy);
            MoveResult result;
            if (move && !roll.third_six) result = ApplyMove(s, *move);
            FinishRoll(s, roll, move && !roll.third_six ? &result : nullptr);
            ASSERT_EQ(g_allocations.load(), before) << GameModeName(mode) << " roll " << roll_count;
            (void)moves;
            (void)hard;
            (void)random;
        }
    }
}

}  // namespace
}  // namespace korvani::rules
