// Plays whole seeded games through the rules and checks the state after every roll: the
// invariants of CheckState plus what a single move must have done (pins accounted for, a capture
// sends exactly the lone opponent home, finished pins and places counted).
#include <gtest/gtest.h>

#include <cstdlib>

#include "rules/computer.h"
#include "rules/match.h"
#include "rules/moves.h"
#include "rules/random.h"
#include "rules/turn.h"

namespace korvani::rules {
namespace {

constexpr int kTurnCapPerGame = 20000;

// Every build plays the full count (about 20 s under the sanitizers); KORVANI_RULES_GAMES
// overrides it for quick local runs.
int GameCount(int full) {
    if (const char* text = std::getenv("KORVANI_RULES_GAMES")) return std::atoi(text);
    return full;
}

int OpponentsOnCell(const MatchState& s, int mover, CellId cell) {
    int count = 0;
    for (int id = 0; id < kPinCount; ++id) {
        const int seat = PinSeat(id);
        if (!InPlay(s, seat) || !AreOpponents(s, mover, seat)) continue;
        const int index = s.board_index[id];
        if (index >= kStartIndex && index <= kLastTrackIndex && RouteCell(seat, index) == cell)
            ++count;
    }
    return count;
}

struct GameSummary {
    int rolls = 0;
    int captures = 0;
    bool finished = false;
};

GameSummary PlayChecked(const MatchSetup& setup, std::uint64_t seed, Level level) {
    GameSummary out;
    MatchState s = *NewMatch(setup);
    Rng rng(seed);
    for (; out.rolls < kTurnCapPerGame && !s.over; ++out.rolls) {
        const int seat = s.turn;
        const MatchState before_roll = s;
        const RollOutcome roll = ApplyRoll(s, rng.Dice());
        EXPECT_GE(roll.value, 1);
        EXPECT_LE(roll.value, 6);
        if (AllInYard(before_roll, MovingSeat(before_roll, seat)) &&
            before_roll.yard_roll_count[seat] == kYardRollsForForcedSix - 1) {
            EXPECT_EQ(roll.value, 6) << "fourth roll without a six must be a six";
        }
        const MoveList moves = roll.third_six ? MoveList{} : LegalMoves(s, seat, roll.value);
        MoveResult result;
        const MoveResult* played = nullptr;
        if (!moves.empty()) {
            const Decision d = Decide(level, s, seat, roll.value, rng);
            const std::optional<Move> move = DecisionMove(s, seat, roll.value, d);
            if (!move || !IsLegal(s, seat, roll.value, *move)) {
                ADD_FAILURE() << "illegal decision, seed " << seed;
                return out;
            }
            const MatchState before = s;
            result = ApplyMove(s, *move);
            played = &result;
            // The moving pins stand on their target; a capture sent exactly one opponent home.
            for (int pin = 0; pin < kPinsPerSeat; ++pin) {
                if ((move->pin_mask >> pin) & 1) {
                    EXPECT_EQ(s.board_index[PinId(move->seat, pin)], move->to);
                }
            }
            if (result.captured >= 0) {
                ++out.captures;
                EXPECT_EQ(s.board_index[result.captured], kYardIndex);
                EXPECT_NE(before.board_index[result.captured], kYardIndex);
                EXPECT_TRUE(AreOpponents(s, move->seat, PinSeat(result.captured)));
                EXPECT_FALSE(IsSafeCell(result.landing));
            }
            // Never a lone opponent left on the unsafe track cell just landed on.
            if (IsTrackCell(result.landing) && !IsSafeCell(result.landing)) {
                EXPECT_NE(OpponentsOnCell(s, move->seat, result.landing), 1);
            }
            int moved_pins = 0;
            for (int id = 0; id < kPinCount; ++id)
                if (s.board_index[id] != before.board_index[id]) ++moved_pins;
            EXPECT_LE(moved_pins, move->PinCount() + (result.captured >= 0 ? 1 : 0) +
                                      (result.seat_finished ? kPinsPerSeat : 0));
            EXPECT_EQ(result.pins_home, move->to == kCentreIndex ? move->PinCount() : 0);
        }
        FinishRoll(s, roll, played);
        const std::string problem = CheckState(s);
        if (!problem.empty()) {
            ADD_FAILURE() << problem << " (seed " << seed << ", roll " << out.rolls << ")";
            return out;
        }
    }
    out.finished = s.over;
    if (s.over) {
        // Ranks complete: every seat in play has a place.
        for (int seat = 0; seat < kSeatCount; ++seat) {
            EXPECT_EQ(s.rank[seat] != 0, InPlay(s, seat));
        }
        EXPECT_GE(Winner(s), 0);
    }
    return out;
}

TEST(RulesGameProperty, RandomFourPlayerClassicGamesStayValid) {
    const int games = GameCount(10000);
    for (int g = 0; g < games; ++g) {
        const GameSummary summary =
            PlayChecked(MatchSetup{4, GameMode::Classic, false}, 1000 + g, Level::Random);
        ASSERT_TRUE(summary.finished) << "game " << g << " did not end";
        if (HasFailure()) return;
    }
}

TEST(RulesGameProperty, EveryModeAndPlayerCountEnds) {
    const int games = GameCount(300);
    int g = 0;
    for (GameMode mode :
         {GameMode::Classic, GameMode::Master, GameMode::Quick, GameMode::FreeToPlay}) {
        for (int players : {2, 3, 4}) {
            for (bool team : {false, true}) {
                if (team && players != 4) continue;
                for (Level level : {Level::Random, Level::Easy}) {
                    // Random backward moves make a pin wander for a very long time.
                    if (mode == GameMode::FreeToPlay && level == Level::Random) continue;
                    for (int i = 0; i < games / 10 + 1; ++i, ++g) {
                        const GameSummary summary =
                            PlayChecked(MatchSetup{players, mode, team}, 77 + g, level);
                        ASSERT_TRUE(summary.finished)
                            << GameModeName(mode) << " " << players << " team " << team;
                        if (HasFailure()) return;
                    }
                }
            }
        }
    }
}

}  // namespace
}  // namespace korvani::rules
