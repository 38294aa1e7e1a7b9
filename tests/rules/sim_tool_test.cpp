// The simulator's batch runner and its JSON-lines inspection.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>

#include "sim/hard_timing.h"
#include "sim/inspect.h"
#include "sim/simulate.h"

namespace korvani::sim {
namespace {

using nlohmann::json;

// Two calls give options that differ in the thread count alone. With the seed fixed, a difference
// between two results can then come from nothing but how the games were shared out.
BatchOptions SmallBatch(int threads) {
    BatchOptions o;
    o.setup = {4, rules::GameMode::Classic, false};
    o.levels = {rules::Level::Easy, rules::Level::Random, rules::Level::Random,
                rules::Level::Random};
    o.games = 300;
    o.base_seed = 99;
    o.threads = threads;
    return o;
}

TEST(SimBatch, SameSummaryOnAnyNumberOfThreads) {
    const BatchResult one = RunBatch(SmallBatch(1));
    const BatchResult four = RunBatch(SmallBatch(4));
    EXPECT_EQ(one.signature, four.signature);
    EXPECT_EQ(one.moves, four.moves);
    EXPECT_EQ(one.captures, four.captures);
    long long wins = 0;
    for (int seat = 0; seat < rules::kSeatCount; ++seat) {
        EXPECT_EQ(one.seats[seat].wins, four.seats[seat].wins);
        wins += one.seats[seat].wins;
    }
    // Comparing the runs with each other would not notice a tally that is wrong in both, so the
    // wins are also summed over the seats: 300 games must give 300 wins.
    EXPECT_EQ(wins, one.games) << "one winner per game";
    EXPECT_EQ(one.unfinished, 0);
    const json doc = json::parse(FormatJson(SmallBatch(1), one));
    EXPECT_EQ(doc["games"], 300);
    EXPECT_EQ(doc["seats"].size(), 4u);
}

// The timing run plays the same positions as the batch when only the count limits the search:
// every decision with a choice is timed once, each by its deepest finished iteration.
TEST(SimBatch, HardTimingCountsEveryDecisionWithAChoice) {
    BatchOptions o = SmallBatch(2);
    // A single Hard seat is enough: three games must give more than 100 timed decisions.
    o.levels = {rules::Level::Hard, rules::Level::Easy, rules::Level::Easy, rules::Level::Easy};
    o.games = 3;
    // A budget of zero stands for no time limit here, which is why the deadline stops and the
    // over-budget count must both stay at 0.
    const HardTiming t = TimeHardDecisions(o, std::chrono::microseconds{0});
    EXPECT_GT(t.decisions, 100);
    long long by_depth = 0;
    for (const long long n : t.depth_completed)
        by_depth += n;
    // A decision falls into one depth bucket, so the buckets must add up to the number of
    // decisions; a lost or doubly counted one breaks the sum.
    EXPECT_EQ(by_depth, t.decisions);
    EXPECT_EQ(t.deadline_stops, 0);
    EXPECT_EQ(t.over_budget, 0);
    EXPECT_LE(t.mean_us, t.max_us);
    const json doc = json::parse(FormatHardTiming(o, std::chrono::microseconds{0}, t, true));
    EXPECT_EQ(doc["decisions"], t.decisions);
}

TEST(SimBatch, WilsonInterval) {
    // At 95% (z = 1.96) the centre for 50 of 100 is 0.5 and the half width about 0.0962, giving
    // 0.4038 to 0.5962.
    const Interval half = WinInterval(50, 100);
    EXPECT_NEAR(half.low, 0.4038, 1e-3);
    EXPECT_NEAR(half.high, 0.5962, 1e-3);
    const Interval none = WinInterval(0, 100);
    // The comparison is exact, so a rounding remainder just below or above zero would fail. The
    // upper end for 0 of 100 is about 0.037.
    EXPECT_EQ(none.low, 0.0);
    EXPECT_GT(none.high, 0.0);
}

TEST(SimInspect, BoardLinesDescribeEveryRoute) {
    std::istringstream lines(BoardLines());
    std::string line;
    int seats = 0;
    while (std::getline(lines, line)) {
        const json doc = json::parse(line);
        // The output mixes one kind of line for the safe cells with one line per seat; the key
        // tells them apart, and only seat lines advance the counter.
        if (doc.contains("safe_cells")) {
            EXPECT_EQ(doc["safe_cells"], json({0, 8, 13, 21, 26, 34, 39, 47}));
            continue;
        }
        EXPECT_EQ(doc["route"].size(), 58u);
        EXPECT_EQ(doc["route"][1], doc["start_cell"]);
        // Builds "C0" to "C3" from the running count, so the seat lines must come in seat order.
        const char centre[] = {'C', static_cast<char>('0' + seats), '\0'};
        EXPECT_EQ(doc["route"][57], centre);
        ++seats;
    }
    EXPECT_EQ(seats, 4);
}

TEST(SimInspect, MovesAndDecisions) {
    const std::string position =
        R"({"mode":"Classic","seat":0,"dice":4,"pins":{"0":[12,-1,-1,-1],"1":[3,-1,-1,-1],"2":[-1,-1,-1,-1],"3":[-1,-1,-1,-1]}})";
    const json moves = json::parse(MovesLine(position));
    // Three pins are in the yard (-1) and a 4 brings none out, which leaves pin 0 going from 12 to
    // 16.
    ASSERT_EQ(moves["moves"].size(), 1u);
    EXPECT_EQ(moves["moves"][0]["to"], 16);
    // Seat 0's entry 16 is 15 cells past its start and seat 1's entry 3 is 2 past its own; with
    // starts 13 apart that is the same cell.
    EXPECT_EQ(moves["moves"][0]["captures"], json({{"seat", 1}, {"pin", 0}}));
    const json decision = json::parse(DecideLine(position, 1));
    EXPECT_EQ(decision["easy"]["pin"], 0);
    EXPECT_EQ(decision["easy"]["rule"], "capture");
    EXPECT_EQ(decision["hard"]["pin"], 0);
    EXPECT_EQ(decision["random"]["direction"], "forward");

    const json none = json::parse(
        DecideLine(R"({"seat":2,"dice":3,"pins":{"0":[-1,-1,-1,-1],"2":[-1,-1,-1,-1]}})", 1));
    // The pin has to be present as null: reading a missing key of a const json is undefined.
    EXPECT_TRUE(none["easy"]["pin"].is_null());
}

TEST(SimInspect, BadLinesGiveAnErrorAndProcessingGoesOn) {
    // Apart from the first two, each line spoils one thing in a valid two-seat position, where the
    // seats are 0 and 2.
    const char* bad[] = {
        "not json",
        "[1,2]",
        R"({"seat":0,"dice":7,"pins":{"0":[-1,-1,-1,-1],"2":[-1,-1,-1,-1]}})",
        R"({"seat":0,"dice":3,"pins":{"0":[-1,-1,-1,-1],"1":[-1,-1,-1,-1]}})",
        R"({"seat":0,"dice":3,"pins":{"0":[0,-1,-1,-1],"2":[-1,-1,-1,-1]}})",
        R"({"seat":0,"dice":3,"pins":{"0":[99,-1,-1,-1],"2":[-1,-1,-1,-1]}})",
        R"({"seat":1,"dice":3,"pins":{"0":[-1,-1,-1,-1],"2":[-1,-1,-1,-1]}})",
        R"({"seat":0,"dice":3,"mode":"Turbo","pins":{"0":[-1,-1,-1,-1],"2":[-1,-1,-1,-1]}})",
        R"({"seat":0,"dice":3,"team_up":true,"pins":{"0":[-1,-1,-1,-1],"2":[-1,-1,-1,-1]}})",
        R"({"seat":0,"dice":3,"pins":{"0":[-1,-1,-1],"2":[-1,-1,-1,-1]}})",
        R"({"seat":"0","dice":3,"pins":{"0":[-1,-1,-1,-1],"2":[-1,-1,-1,-1]}})",
    };
    std::string input;
    for (const char* line : bad)
        input += std::string(line) + "\n";
    // The valid line comes last, so its answer shows that eleven failures before it did not stop
    // the loop.
    input += R"({"seat":0,"dice":6,"pins":{"0":[-1,-1,-1,-1],"2":[-1,-1,-1,-1]}})"
             "\n";
    std::istringstream in(input);
    std::ostringstream out;
    auto one = [](std::string_view line, std::uint64_t) { return MovesLine(line); };
    EXPECT_EQ(ProcessLines(in, out, one, 0), static_cast<int>(std::size(bad)));
    std::istringstream answers(out.str());
    std::string line;
    int count = 0;
    while (std::getline(answers, line)) {
        const json doc = json::parse(line);
        // The count is raised before the test, so answers 1 to 11 must be errors and the twelfth a
        // list of four moves, one per yard pin on a six.
        if (++count <= static_cast<int>(std::size(bad)))
            EXPECT_TRUE(doc.contains("error")) << line;
        else
            EXPECT_EQ(doc["moves"].size(), 4u);
    }
    EXPECT_EQ(count, static_cast<int>(std::size(bad)) + 1);
}

}  // namespace
}  // namespace korvani::sim
