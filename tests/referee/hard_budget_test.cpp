// The "Hard" computer seat of a room thinks within the game's wall budget, read from the room's
// clock: where the clock stands still (these tests' fake room between timers) its count of
// positions decides, and on a server so slow that the budget is gone at the search's first look
// at the clock it still moves at once, with the best move its first pass found.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "rules/computer.h"
#include "rules/search.h"
#include "rules/turn.h"
#include "rules/wall_deadline.h"
#include "table.h"

namespace korvani::referee::testing {
namespace {

constexpr int kComputerSeat = 2;  // the computer fills position 2 of a two-seat table

// Passes from its first poll on: the search a budget that is already past leaves.
class PassedDeadline final : public rules::SearchDeadline {
  public:
    bool Passed() override { return true; }
};

struct Position {
    rules::MatchState state;  // the computer on turn, before its roll
    int dice = 0;
    rules::Move counted;  // the count alone decides
    rules::Move stopped;  // the budget is past at the first poll
};

rules::Move HardMove(const rules::MatchState& before, int dice, rules::SearchDeadline* deadline) {
    rules::MatchState s = before;
    const rules::RollOutcome roll = rules::ApplyRoll(s, dice);
    rules::SearchOptions options;
    options.deadline = deadline;
    const rules::Decision d = rules::DecideHard(s, kComputerSeat, roll.value, options);
    return *rules::DecisionMove(s, kComputerSeat, roll.value, d);
}

// Positions from seeded two-player games between six-rule computers where the stopped search
// plays another move than the whole one: there the referee's move shows which of them ran.
std::vector<Position> DifferingPositions(int count) {
    std::vector<Position> out;
    rules::Rng rng(77);
    while (static_cast<int>(out.size()) < count) {
        rules::MatchState s = *rules::NewMatch({2, rules::GameMode::Classic, false});
        for (int roll_count = 0; roll_count < 300 && !s.over; ++roll_count) {
            const int drawn = rng.Dice();
            if (s.turn == kComputerSeat && s.six_count[kComputerSeat] == 0 &&
                !rules::AllInYard(s, kComputerSeat) && roll_count % 5 == 0) {
                rules::MatchState rolled = s;
                const rules::RollOutcome roll = rules::ApplyRoll(rolled, drawn);
                if (!roll.third_six &&
                    rules::LegalMoves(rolled, kComputerSeat, roll.value).size >= 2) {
                    PassedDeadline passed;
                    const rules::Move counted = HardMove(s, drawn, nullptr);
                    const rules::Move stopped = HardMove(s, drawn, &passed);
                    if (!(counted == stopped)) out.push_back({s, drawn, counted, stopped});
                    if (static_cast<int>(out.size()) == count) break;
                }
            }
            const rules::RollOutcome roll = rules::ApplyRoll(s, drawn);
            const std::optional<rules::Move> move =
                roll.third_six ? std::nullopt
                               : rules::DecisionMove(s, s.turn, roll.value,
                                                     rules::DecideSixRules(s, s.turn, roll.value));
            rules::MoveResult result;
            if (move) result = rules::ApplyMove(s, *move);
            rules::FinishRoll(s, roll, move ? &result : nullptr);
        }
    }
    return out;
}

// The computer's move in a free table with a "Hard" computer seat, from `p`'s position, while
// every read of the room's clock costs `clock_read_cost`.
const Sent* ComputerMove(Table& t, const Position& p, std::chrono::microseconds clock_read_cost) {
    t.config.bot_level = BotLevel::Hard;
    t.Create({1, p.dice});  // the human's 1 moves nothing; then the computer's roll
    auto& human = t.Seat(1, "u1");
    t.room.Advance(t.config.search_seconds * 1000 + 50);  // a computer seat fills position 2
    EXPECT_EQ(t.referee->phase(), Referee::Phase::Playing);
    human.Step();
    t.room.Advance(t.config.roll_animation_ms + 10);
    EXPECT_EQ(t.referee->state().turn, kComputerSeat);
    EXPECT_TRUE(t.referee->LoadPosition(p.state));
    const int before = t.room.Count(Ev::RESPONSE_PIN_SELECTED);
    t.room.clock_read_cost = clock_read_cost;
    t.room.Advance(t.config.bot_roll_delay_ms + t.config.roll_animation_ms +
                   t.config.bot_move_delay_ms + 100);
    t.room.clock_read_cost = {};
    EXPECT_EQ(t.room.Count(Ev::RESPONSE_PIN_SELECTED), before + 1);
    return t.room.Last(1, Ev::RESPONSE_PIN_SELECTED);
}

TEST(RefereeHardBudget, TheCountDecidesWhileTimeAllowsAndAPassedBudgetMovesAtOnce) {
    struct Case {
        const char* name;
        std::chrono::microseconds clock_read_cost;
        bool budget_passed;
    };
    const Case cases[] = {
        {"the clock stands still", std::chrono::microseconds(0), false},
        // The deadline is made from one read and the first poll is the next: the whole budget
        // has gone by between them.
        {"every clock read takes the whole budget", rules::kHardDecisionBudget, true},
    };
    for (const Position& p : DifferingPositions(3)) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            Table t;
            const Sent* move = ComputerMove(t, p, c.clock_read_cost);
            ASSERT_NE(move, nullptr);
            const rules::Move& expected = c.budget_passed ? p.stopped : p.counted;
            EXPECT_EQ(move->content["PinIndex"], static_cast<int>(expected.pin));
            EXPECT_EQ(move->content["PosFrom"], static_cast<int>(expected.from));
            EXPECT_EQ(move->content["PosTo"], static_cast<int>(expected.to));
        }
    }
}

}  // namespace
}  // namespace korvani::referee::testing
