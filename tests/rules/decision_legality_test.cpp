// No computer level ever chooses a move the rules do not allow, over positions taken from
// seeded games of every mode and over random boards.
#include <gtest/gtest.h>

#include <algorithm>

#include "rules/computer.h"
#include "rules/moves.h"
#include "rules/random.h"
#include "rules/search.h"
#include "rules/turn.h"

namespace korvani::rules {
namespace {

// Each level must give a decision exactly when LegalMoves finds a move, and the decision, turned
// into a move by DecisionMove, must pass IsLegal. A failed ASSERT leaves only this helper, so
// callers have to test HasFailure() themselves before going on.
void ExpectLegalDecisions(const MatchState& s, int dice, Rng& rng, bool with_hard) {
    const int seat = s.turn;
    const bool can_move = !LegalMoves(s, seat, dice).empty();
    for (Level level : {Level::Easy, Level::Random, Level::Hard}) {
        if (level == Level::Hard && !with_hard) continue;
        const Decision d = Decide(level, s, seat, dice, rng);
        ASSERT_EQ(d.has_value(), can_move) << LevelName(level) << " dice " << dice;
        if (!d.has_value()) continue;
        const std::optional<Move> move = DecisionMove(s, seat, dice, d);
        ASSERT_TRUE(move) << LevelName(level);
        ASSERT_TRUE(IsLegal(s, seat, dice, *move)) << LevelName(level);
    }
}

TEST(RulesDecisionLegality, PositionsFromGamesOfEveryMode) {
    Rng rng(42);
    int positions = 0;
    for (GameMode mode :
         {GameMode::Classic, GameMode::Master, GameMode::Quick, GameMode::FreeToPlay}) {
        for (int players : {2, 3, 4}) {
            for (int game = 0; game < 6; ++game) {
                // Teams need four players, so only games 1, 3 and 5 of a four-player group are
                // team games.
                const bool team = players == 4 && game % 2 == 1;
                MatchState s = *NewMatch({players, mode, team});
                // The cap only bounds the loop. A game still running after 3000 rolls is dropped
                // without a failure.
                for (int roll_count = 0; roll_count < 3000 && !s.over; ++roll_count) {
                    const RollOutcome roll = ApplyRoll(s, rng.Dice());
                    // A third six leaves nothing to decide. The roll is closed with no move and is
                    // not counted as a position.
                    if (roll.third_six) {
                        FinishRoll(s, roll, nullptr);
                        continue;
                    }
                    // Hard is asked on rolls 0, 11, 22 and so on. The generator is shared with the
                    // dice, so whatever a level draws here shifts the rolls that follow.
                    ExpectLegalDecisions(s, roll.value, rng, roll_count % 11 == 0);
                    if (HasFailure()) return;
                    ++positions;
                    // The game advances by the six-rule decision, not by the decisions just
                    // checked, which were made on a const state.
                    const Decision d = DecideSixRules(s, s.turn, roll.value);
                    MoveResult result;
                    const std::optional<Move> move = DecisionMove(s, s.turn, roll.value, d);
                    if (move) result = ApplyMove(s, *move);
                    FinishRoll(s, roll, move ? &result : nullptr);
                }
            }
        }
    }
    // Guards against loops that check next to nothing: 4 modes, 3 player counts and 6 games make
    // 72 games, so they must average about 139 positions.
    EXPECT_GT(positions, 10000);
}

TEST(RulesDecisionLegality, RandomBoards) {
    Rng rng(7);
    for (int i = 0; i < 20000; ++i) {
        const int players = 2 + static_cast<int>(rng.Below(3));
        const GameMode mode = static_cast<GameMode>(rng.Below(4));
        const bool team = players == 4 && rng.Below(2) == 1;
        MatchState s = *NewMatch({players, mode, team});
        for (int seat = 0; seat < kSeatCount; ++seat) {
            if (!InPlay(s, seat)) continue;
            for (int pin = 0; pin < kPinsPerSeat; ++pin) {
                // Mostly the yard and the track, sometimes the home column and the centre.
                const int pick = static_cast<int>(rng.Below(64));
                // Picks 0 to 5 give the yard, 6 to 57 stand for themselves and 58 to 63 all give
                // 57, so 30 stays 30 and 61 becomes 57.
                s.board_index[PinId(seat, pin)] = static_cast<std::int8_t>(pick < 6    ? kYardIndex
                                                                           : pick < 58 ? pick
                                                                                       : 57);
            }
            if (PinsHome(s, seat) == kPinsPerSeat)
                s.finished |= static_cast<std::uint8_t>(1u << seat);
        }
        // Draws again until the seat takes part in the match. With two players only seats 0 and 2
        // do, so 1 and 3 are thrown away.
        do {
            s.turn = static_cast<std::uint8_t>(rng.Below(kSeatCount));
        } while (!InPlay(s, s.turn));
        ExpectLegalDecisions(s, rng.Dice(), rng, i % 20 == 0);
        if (HasFailure()) return;
    }
}

// The random player picks without building the move list; it must still pick the list's k-th
// move for a draw of k, and draw only when there is a move.
TEST(RulesDecisionLegality, RandomMoveIsTheListsMoveOfTheDraw) {
    Rng rng(19);
    for (int i = 0; i < 4000; ++i) {
        const GameMode mode = static_cast<GameMode>(i % 4);
        // Over eight values of i each mode comes up once without teams and once with them.
        MatchState s = *NewMatch({4, mode, i % 8 >= 4});
        for (int id = 0; id < kPinCount; ++id) {
            const int pick = static_cast<int>(rng.Below(64));
            // Picks 0 to 6 give the yard and 7 to 63 give 1 to 57, so every route index can occur.
            s.board_index[id] = static_cast<std::int8_t>(pick < 7 ? kYardIndex : pick - 6);
        }
        for (int seat = 0; seat < kSeatCount; ++seat)
            if (AllHome(s, seat)) s.finished |= static_cast<std::uint8_t>(1u << seat);
        const int seat = static_cast<int>(rng.Below(kSeatCount));
        for (int dice = 1; dice <= 6; ++dice) {
            const MoveList moves = LegalMoves(s, seat, dice);
            // With an empty list the loop still runs once, which checks that no move comes back
            // and no draw is made.
            for (std::uint32_t k = 0; k < std::max<std::uint32_t>(moves.size, 1); ++k) {
                int draws = 0;
                // Stands in for the generator: it checks the range asked for and returns k, so the
                // loop reaches every entry of the list.
                const std::optional<Move> m = RandomLegalMove(s, seat, dice, [&](std::uint32_t n) {
                    ++draws;
                    // EXPECT, not ASSERT, because a failing ASSERT returns no value and this
                    // lambda has to return one.
                    EXPECT_EQ(n, moves.size);
                    return k;
                });
                ASSERT_EQ(m.has_value(), !moves.empty()) << GameModeName(mode) << " dice " << dice;
                ASSERT_EQ(draws, moves.empty() ? 0 : 1);
                if (m) {
                    ASSERT_EQ(*m, moves[static_cast<int>(k)]) << GameModeName(mode) << " k " << k;
                }
            }
        }
    }
}

}  // namespace
}  // namespace korvani::rules
