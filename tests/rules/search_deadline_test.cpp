// The "Hard" search under a deadline: it stops at the first poll after the deadline passes,
// whatever the position, and still answers with a legal move; a deadline that never passes
// changes nothing. The deadline here counts its polls, so nothing depends on the machine.
#include <gtest/gtest.h>

#include <vector>

#include "rules/computer.h"
#include "rules/moves.h"
#include "rules/search.h"
#include "rules/turn.h"

namespace korvani::rules {
namespace {

// Passes from its `passes_at`-th poll on (1 = the first).
class PollDeadline final : public SearchDeadline {
  public:
    explicit PollDeadline(long long passes_at) : passes_at_(passes_at) {}
    bool Passed() override { return ++polls_ >= passes_at_; }
    long long polls() const { return polls_; }

  private:
    long long passes_at_;
    long long polls_ = 0;
};

struct SearchCase {
    MatchState state;
    int dice;
};

// Positions with a choice from seeded games between six-rule computers; FreeToPlay offers up to
// two moves per pin, the widest searches.
std::vector<SearchCase> SearchCases(GameMode mode, int count) {
    std::vector<SearchCase> out;
    Rng rng(31);
    while (static_cast<int>(out.size()) < count) {
        MatchState s = *NewMatch({4, mode, false});
        for (int roll_count = 0; roll_count < 400 && !s.over; ++roll_count) {
            const RollOutcome roll = ApplyRoll(s, rng.Dice());
            const MoveList moves = roll.third_six ? MoveList{} : LegalMoves(s, s.turn, roll.value);
            if (moves.size >= 2 && roll_count % 7 == 0) out.push_back({s, roll.value});
            MoveResult result;
            const std::optional<Move> move =
                roll.third_six
                    ? std::nullopt
                    : DecisionMove(s, s.turn, roll.value, DecideSixRules(s, s.turn, roll.value));
            if (move) result = ApplyMove(s, *move);
            FinishRoll(s, roll, move ? &result : nullptr);
        }
    }
    out.resize(static_cast<size_t>(count));
    return out;
}

TEST(RulesSearchDeadline, StopsAtTheFirstPollAfterTheDeadline) {
    int stopped = 0;
    for (const GameMode mode : {GameMode::FreeToPlay, GameMode::Classic, GameMode::Master}) {
        for (const SearchCase& p : SearchCases(mode, 60)) {
            const int seat = p.state.turn;
            const int moves = LegalMoves(p.state, seat, p.dice).size;
            for (const long long passes_at : {1LL, 3LL, 40LL}) {
                PollDeadline deadline(passes_at);
                SearchReport report;
                SearchOptions options;
                options.evaluations_max = 0;  // the deadline alone stops the search
                options.deadline = &deadline;
                options.report = &report;
                const Decision d = DecideHard(p.state, seat, p.dice, options);
                const std::optional<Move> move = DecisionMove(p.state, seat, p.dice, d);
                ASSERT_TRUE(move) << GameModeName(mode);
                EXPECT_TRUE(IsLegal(p.state, seat, p.dice, *move));
                EXPECT_GE(report.depth_completed, 1);
                if (!report.deadline_passed) continue;
                ++stopped;
                // Depth 1 (one position per move) runs whole; after that, one poll every
                // kDeadlinePollEvaluations positions and not one position more once the
                // deadline has passed.
                EXPECT_EQ(deadline.polls(), passes_at);
                EXPECT_EQ(report.evaluations, moves + passes_at * kDeadlinePollEvaluations)
                    << GameModeName(mode) << " passes at poll " << passes_at;
            }
        }
    }
    EXPECT_GT(stopped, 300);
}

TEST(RulesSearchDeadline, ADeadlineThatNeverPassesChangesNothing) {
    for (const GameMode mode : {GameMode::FreeToPlay, GameMode::Classic, GameMode::Quick}) {
        for (const SearchCase& p : SearchCases(mode, 40)) {
            PollDeadline never(1LL << 62);
            SearchReport with_report;
            SearchOptions options;
            options.deadline = &never;
            options.report = &with_report;
            const Decision timed = DecideHard(p.state, p.state.turn, p.dice, options);
            SearchReport plain_report;
            SearchOptions plain_options;
            plain_options.report = &plain_report;
            const Decision plain = DecideHard(p.state, p.state.turn, p.dice, plain_options);
            EXPECT_EQ(timed.pin, plain.pin);
            EXPECT_EQ(timed.is_back_move, plain.is_back_move);
            EXPECT_EQ(with_report.evaluations, plain_report.evaluations);
            EXPECT_FALSE(with_report.deadline_passed);
        }
    }
}

// A stopped iteration decides only when the previous choice is among its finished moves (it is
// searched first); otherwise the previous iteration's choice stands.
TEST(RulesSearchDeadline, AStoppedIterationDecidesOnlyWithThePreviousChoiceFinished) {
    int partial = 0;
    int kept = 0;
    for (const SearchCase& p : SearchCases(GameMode::FreeToPlay, 80)) {
        const int seat = p.state.turn;
        const int moves = LegalMoves(p.state, seat, p.dice).size;
        auto search = [&](int depth, SearchDeadline* deadline, SearchReport& report) {
            SearchOptions options;
            options.depth_plies = depth;
            options.evaluations_max = 0;
            options.deadline = deadline;
            options.report = &report;
            return DecideHard(p.state, seat, p.dice, options);
        };
        SearchReport two_report;
        SearchReport three_report;
        const Decision two = search(2, nullptr, two_report);
        search(3, nullptr, three_report);
        const long long second = two_report.evaluations - moves;
        const long long third = three_report.evaluations - two_report.evaluations;
        for (const double share : {0.2, 0.5, 0.8}) {
            const auto at = static_cast<long long>(second + share * static_cast<double>(third));
            PollDeadline deadline(at / kDeadlinePollEvaluations + 1);
            SearchReport report;
            const Decision d = search(3, &deadline, report);
            ASSERT_TRUE(DecisionMove(p.state, seat, p.dice, d));
            ASSERT_TRUE(report.deadline_passed);
            EXPECT_EQ(report.depth_completed, 2);
            if (report.depth_partial == 3) {
                ++partial;
                continue;
            }
            ++kept;
            EXPECT_EQ(d.pin, two.pin);
            EXPECT_EQ(d.is_back_move, two.is_back_move);
        }
    }
    EXPECT_GT(partial, 20);
    EXPECT_GT(kept, 20);
}

}  // namespace
}  // namespace korvani::rules
