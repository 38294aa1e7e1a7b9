/*
 * Plays one match on a single MatchState by repeating ApplyRoll, at most one ApplyMove, then
 * FinishRoll, until the match ends or the roll cap is hit. ApplyRoll comes first because it can
 * turn the drawn face into a forced six, so later steps use roll.value. Rolls and moves are folded
 * in order into one hash, which makes runs comparable.
 */
#include "rules/selfplay.h"

#include "rules/moves.h"
#include "rules/turn.h"

namespace korvani::rules {
namespace {

void Mix(std::uint64_t& hash, std::uint64_t value) {
    hash ^= value;
    hash *= 0x100000001b3ULL;
}

}  // namespace

GameSummary PlayGame(const MatchSetup& setup, const std::array<Level, kSeatCount>& levels,
                     std::uint64_t seed, int rolls_max) {
    GameSummary out;
    std::optional<MatchState> start = NewMatch(setup);
    if (!start) return out;
    MatchState s = *start;
    Rng dice(seed);
    // The random players draw from their own stream so a level change never shifts the dice.
    Rng choices(seed ^ 0x5deece66dULL);
    while (!s.over && out.rolls < rolls_max) {
        ++out.rolls;
        const int seat = s.turn;
        const RollOutcome roll = ApplyRoll(s, dice.Dice());
        Mix(out.trace, roll.value);
        MoveResult result;
        const MoveResult* played = nullptr;
        if (!roll.third_six) {
            std::optional<Move> move;
            if (levels[seat] == Level::Random) {
                // Same choice as DecideRandom, without turning the decision back into a move.
                move = RandomLegalMove(s, seat, roll.value,
                                       [&](std::uint32_t size) { return choices.Below(size); });
            } else {
                move = DecisionMove(s, seat, roll.value,
                                    Decide(levels[seat], s, seat, roll.value, choices));
            }
            if (move) {
                result = ApplyMove(s, *move);
                played = &result;
                ++out.moves;
                if (result.captured >= 0) ++out.captures;
                // The 0xff mask keeps a negative target from spilling into the pin mask bits;
                // adding 1 turns a captured value of -1 into 0.
                Mix(out.trace, (static_cast<std::uint64_t>(move->pin_mask) << 16) |
                                   (static_cast<std::uint64_t>(move->to & 0xff) << 8) |
                                   static_cast<std::uint64_t>(result.captured + 1));
            }
        }
        // With played null, even a six passes the turn. Extra rolls by the same seat and the final
        // move add no turn.
        if (FinishRoll(s, roll, played) == NextTurn::Passed) ++out.turns;
    }
    out.finished = s.over;
    out.rank = s.rank;
    return out;
}

}  // namespace korvani::rules
