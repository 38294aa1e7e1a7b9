/*
 * Plays a batch of seeded games over several threads and measures how long the Hard decisions
 * take, in wall time and in CPU time. Each worker draws game numbers from a shared counter, plays
 * them with PlayTimed and appends samples to a list of its own, so the lists need no lock and are
 * merged only after the threads have joined. The seed depends on the game number, not on the
 * thread that plays it. FormatHardTiming then renders the summary as JSON or text.
 */
#include "sim/hard_timing.h"

#include <time.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <thread>
#include <vector>

#include "rules/search.h"
#include "rules/turn.h"
#include "rules/wall_deadline.h"

namespace korvani::sim {
namespace {

using Clock = std::chrono::steady_clock;

// The calling thread's CPU time: with the wall time it tells searching from waiting for a core.
double ThreadCpuMicros() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    // Seconds and nanoseconds both become microseconds: 1 s and 500,000 ns give 1,000,500.
    return static_cast<double>(ts.tv_sec) * 1e6 + static_cast<double>(ts.tv_nsec) / 1e3;
}

// One measured decision: wall and CPU microseconds, the deepest iteration the search completed,
// and whether it reported the deadline as passed.
struct Sample {
    double us = 0.0;
    double cpu_us = 0.0;
    int depth = 0;
    bool deadline = false;
};

// One game as rules::PlayGame plays it, timing each Hard decision. Returns whether a Hard seat
// took place 1.
bool PlayTimed(const BatchOptions& o, std::uint64_t seed, std::chrono::microseconds budget,
               std::vector<Sample>& out) {
    rules::MatchState s = *rules::NewMatch(o.setup);
    rules::Rng dice(seed);
    // Choices draw from a generator of their own, so a level that uses random numbers does not
    // shift the dice sequence of the game.
    rules::Rng choices(seed ^ 0x5deece66dULL);
    for (int rolls = 0; !s.over && rolls < o.rolls_max; ++rolls) {
        const int seat = s.turn;
        const rules::RollOutcome roll = rules::ApplyRoll(s, dice.Dice());
        rules::MoveResult result;
        // Stays null when a third six cancels the move or no move exists; FinishRoll is called for
        // each roll either way and learns from this whether a pin moved.
        const rules::MoveResult* played = nullptr;
        if (!roll.third_six) {
            rules::Decision d;
            if (o.levels[seat] == rules::Level::Hard) {
                // With fewer than two legal moves there is nothing to choose. Such a decision is
                // still made and played, but it is left out of the samples.
                const bool choice = rules::LegalMoves(s, seat, roll.value).size >= 2;
                rules::SearchReport report;
                rules::SearchOptions options;
                options.report = &report;
                const double cpu_start = ThreadCpuMicros();
                const Clock::time_point start = Clock::now();
                // Declared outside the call because options keeps only a pointer to it, so it has
                // to outlive DecideHard. It is built after the clock starts, which makes its setup
                // part of the measured time. A budget of 0 sets no deadline.
                std::optional<rules::WallDeadline> deadline;
                if (budget.count() > 0) options.deadline = &deadline.emplace(budget);
                d = rules::DecideHard(s, seat, roll.value, options);
                const double us =
                    std::chrono::duration<double, std::micro>(Clock::now() - start).count();
                // The CPU readings enclose the wall readings, so cpu_us can come out slightly
                // above us when the thread never waited.
                const double cpu_us = ThreadCpuMicros() - cpu_start;
                if (choice)
                    out.push_back({us, cpu_us, report.depth_completed, report.deadline_passed});
            } else {
                d = rules::Decide(o.levels[seat], s, seat, roll.value, choices);
            }
            if (const std::optional<rules::Move> move =
                    rules::DecisionMove(s, seat, roll.value, d)) {
                result = rules::ApplyMove(s, *move);
                played = &result;
            }
        }
        rules::FinishRoll(s, roll, played);
    }
    for (int seat = 0; seat < rules::kSeatCount; ++seat)
        if (rules::InPlay(s, seat) && o.levels[seat] == rules::Level::Hard && s.rank[seat] == 1)
            return true;
    return false;
}

}  // namespace

HardTiming TimeHardDecisions(const BatchOptions& options, std::chrono::microseconds budget) {
    const Clock::time_point start = Clock::now();
    // The calling thread is worker 0, so a count of 1, or anything lower, starts no extra thread.
    const int threads = std::max(1, options.threads);
    std::vector<std::vector<Sample>> samples(static_cast<size_t>(threads));
    std::atomic<long long> next{0};
    std::atomic<long long> wins{0};
    auto worker = [&](int t) {
        // fetch_add returns the value before the addition, so no game number is handed out twice.
        // With 10 games and 4 threads, numbers 0 to 9 are played, then each thread draws one
        // number past the end and stops.
        for (long long g; (g = next.fetch_add(1)) < options.games;)
            if (PlayTimed(options, options.base_seed + static_cast<std::uint64_t>(g), budget,
                          samples[static_cast<size_t>(t)]))
                ++wins;
    };
    std::vector<std::thread> pool;
    for (int t = 1; t < threads; ++t)
        pool.emplace_back(worker, t);
    worker(0);
    // The sample lists and the win count are read only after this loop, when no worker can still
    // write to them.
    for (std::thread& t : pool)
        t.join();

    std::vector<double> times;
    HardTiming timing;
    timing.hard_wins = wins.load();
    double sum = 0.0;
    for (const std::vector<Sample>& list : samples) {
        for (const Sample& s : list) {
            times.push_back(s.us);
            sum += s.us;
            // A budget of 0 means no limit, so nothing can be over it.
            if (s.us > static_cast<double>(budget.count()) && budget.count() > 0)
                ++timing.over_budget;
            if (s.deadline) ++timing.deadline_stops;
            timing.cpu_max_us = std::max(timing.cpu_max_us, s.cpu_us);
            // The histogram has slots 0 to 7; a deeper search is counted in slot 7 rather than
            // past the end.
            ++timing.depth_completed[static_cast<size_t>(std::clamp(s.depth, 0, 7))];
        }
    }
    timing.decisions = static_cast<long long>(times.size());
    // Without samples the mean, percentile and maximum keep their zeros, which also avoids a
    // division by zero.
    if (!times.empty()) {
        std::sort(times.begin(), times.end());
        timing.mean_us = sum / static_cast<double>(times.size());
        // The index rounds down: 200 samples give 198, the second largest time. With 100 samples
        // or fewer it is the last index, so p99 equals the maximum.
        timing.p99_us = times[std::min(times.size() - 1, times.size() * 99 / 100)];
        timing.max_us = times.back();
    }
    timing.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return timing;
}

std::string FormatHardTiming(const BatchOptions& options, std::chrono::microseconds budget,
                             const HardTiming& t, bool json) {
    if (json) {
        nlohmann::json j = {{"games", options.games},
                            {"mode", rules::GameModeName(options.setup.mode)},
                            {"players", options.setup.player_count},
                            {"budget_us", budget.count()},
                            {"decisions", t.decisions},
                            {"mean_us", t.mean_us},
                            {"p99_us", t.p99_us},
                            {"max_us", t.max_us},
                            {"cpu_max_us", t.cpu_max_us},
                            {"over_budget", t.over_budget},
                            {"deadline_stops", t.deadline_stops},
                            {"hard_wins", t.hard_wins},
                            {"depth_completed", t.depth_completed},
                            {"seconds", t.seconds}};
        return j.dump() + "\n";
    }
    char text[1024];
    // snprintf cuts the text at the buffer size. The mode name is printed by length with %.*s, so
    // it needs no terminating zero. Only depths 1 to 3 appear here, while the JSON form carries
    // all eight slots.
    std::snprintf(text, sizeof(text),
                  "%lld Hard decisions (%lld games, %.*s, %d players, budget %lld us)\n"
                  "mean %.1f us, p99 %.1f us, max %.1f us (CPU: max %.1f us); %lld over the "
                  "budget, %lld stopped by the deadline\ndeepest finished iteration 1/2/3: %lld / "
                  "%lld / %lld; a hard seat won %lld of %lld games\n",
                  t.decisions, options.games,
                  static_cast<int>(rules::GameModeName(options.setup.mode).size()),
                  rules::GameModeName(options.setup.mode).data(), options.setup.player_count,
                  static_cast<long long>(budget.count()), t.mean_us, t.p99_us, t.max_us,
                  t.cpu_max_us, t.over_budget, t.deadline_stops, t.depth_completed[1],
                  t.depth_completed[2], t.depth_completed[3], t.hard_wins, options.games);
    return text;
}

}  // namespace korvani::sim
