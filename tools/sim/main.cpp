// korvani-sim: plays seeded games between computer levels over all cores and reports win rates,
// or inspects the rules through JSON lines (board, moves, decide).
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <sstream>
#include <thread>

#include "rules/wall_deadline.h"
#include "sim/hard_timing.h"
#include "sim/inspect.h"
#include "sim/simulate.h"

namespace {

using korvani::rules::kSeatCount;
namespace r = korvani::rules;

constexpr int kProgressIntervalMs = 200;
constexpr int kProgressBarWidth = 40;

// Cuts the text at each comma. "easy,hard" gives two names and empty text gives none, which main
// rejects because 0 is neither 1 nor a player count. A trailing comma adds no item, while a
// doubled one adds an empty name.
std::vector<std::string> Split(const std::string& text) {
    std::vector<std::string> out;
    std::stringstream in(text);
    std::string item;
    while (std::getline(in, item, ','))
        out.push_back(item);
    return out;
}

// Redraws one stderr line in place: the carriage return goes back to its start and no newline is
// written, so the caller must end the line. With 2500 of 10000 games the fraction is 0.25, giving
// 10 hashes and 30 dots. A total of zero shows a full bar.
void ShowProgress(long long done, long long total, double seconds) {
    const double fraction = total > 0 ? static_cast<double>(done) / static_cast<double>(total) : 1;
    const int filled = static_cast<int>(fraction * kProgressBarWidth);
    std::string bar(static_cast<size_t>(filled), '#');
    bar.resize(kProgressBarWidth, '.');
    std::fprintf(stderr, "\r[%s] %5.1f %% %lld/%lld games, %.0f games/s", bar.c_str(),
                 100.0 * fraction, done, total, seconds > 0 ? done / seconds : 0.0);
    std::fflush(stderr);
}

// Runs the batch on the calling thread while an optional reporter thread polls the shared counter.
// The bar goes to stderr and the report to stdout, so redirected output holds the report alone.
int Simulate(korvani::sim::BatchOptions options, bool json, bool progress) {
    std::atomic<long long> done{0};
    std::atomic<bool> finished{false};
    std::thread reporter;
    if (progress) {
        // The lambda captures locals by reference, so this thread must be joined before the
        // function returns.
        reporter = std::thread([&] {
            const auto start = std::chrono::steady_clock::now();
            while (!finished.load()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(kProgressIntervalMs));
                const double seconds =
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
                ShowProgress(done.load(), options.games, seconds);
            }
        });
    }
    const korvani::sim::BatchResult result = korvani::sim::RunBatch(options, &done);
    // The reporter sees this flag only when it wakes, so the join below can wait about one
    // progress interval. The reported seconds are measured inside RunBatch and leave that wait
    // out.
    finished = true;
    if (reporter.joinable()) {
        reporter.join();
        // Drawn after the join, so two threads never write the bar at once, and with the final
        // count that the last poll may have missed.
        ShowProgress(result.games, options.games, result.seconds);
        std::fputc('\n', stderr);
    }
    const std::string report = json ? korvani::sim::FormatJson(options, result)
                                    : korvani::sim::FormatText(options, result);
    std::fputs(report.c_str(), stdout);
    // Games stopped by the roll cap turn the exit code to 3, but the report has been printed by
    // then.
    return result.unfinished == 0 ? 0 : 3;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"korvani-sim: seeded self-play between computer levels, and rules inspection"};
    // No subcommand means a plain simulation; two at once are refused.
    app.require_subcommand(0, 1);

    long long games = 10000;
    std::uint64_t seed = 1;
    int players = 4;
    std::string mode_name = "Classic";
    bool team_up = false;
    std::string levels_text = "easy";
    // hardware_concurrency may return 0 when the count is unknown, hence the floor of one thread.
    int threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    int rolls_max = r::kGameRollsMax;
    bool json = false;
    bool quiet = false;
    app.add_option("-n,--games", games, "games to play")->check(CLI::Range(1LL, 100000000LL));
    app.add_option("-s,--seed", seed, "seed of game 0; game g plays with seed + g");
    app.add_option("-p,--players", players, "2, 3 or 4 players (2 players sit at seats 0 and 2)")
        ->check(CLI::Range(2, 4));
    app.add_option("-m,--mode", mode_name, "Classic, Master, Quick or FreeToPlay");
    app.add_flag("--team-up", team_up, "seats p and p+2 play as a team (4 players)");
    app.add_option("-l,--levels", levels_text,
                   "levels of the seats in play, comma-separated (easy, hard, random); "
                   "one level applies to all");
    app.add_option("-j,--threads", threads, "worker threads")->check(CLI::Range(1, 1024));
    app.add_option("--rolls-max", rolls_max, "safety cap on rolls per game")
        ->check(CLI::Range(1, 10000000));
    app.add_flag("--json", json, "one JSON object instead of the table");
    app.add_flag("-q,--quiet", quiet, "no progress bar on stderr");

    CLI::App* board = app.add_subcommand("board", "print the board geometry as JSON lines");
    CLI::App* moves = app.add_subcommand(
        "moves", "read positions (JSON lines, stdin) and print their legal moves");
    CLI::App* decide = app.add_subcommand(
        "decide", "read positions (JSON lines, stdin) and print each level's choice");

    CLI::App* timing = app.add_subcommand(
        "hard-timing", "play the batch and report the wall time of every hard decision");
    // Lets batch options follow the subcommand name, as in "hard-timing -n 50 --json"; without
    // this they would have to come before it.
    timing->fallthrough();
    long long budget_us = r::kHardDecisionBudget.count();
    timing->add_option("--budget-us", budget_us, "the game's wall budget (0: the count alone)")
        ->check(CLI::Range(0LL, 10000000LL));

    CLI11_PARSE(app, argc, argv);

    // The inspection subcommands return before the mode, player and level checks below, so those
    // options have no effect on them.
    if (board->parsed()) {
        std::fputs(korvani::sim::BoardLines().c_str(), stdout);
        return 0;
    }
    if (moves->parsed()) {
        // ProcessLines takes a plain function pointer, so this lambda must stay without captures.
        // The seed parameter is there only to fit that signature.
        auto one = [](std::string_view line, std::uint64_t) {
            return korvani::sim::MovesLine(line);
        };
        // One bad line is enough for exit code 2, though the other lines still get their answers.
        return korvani::sim::ProcessLines(std::cin, std::cout, one, seed) == 0 ? 0 : 2;
    }
    if (decide->parsed()) {
        auto one = [](std::string_view line, std::uint64_t s) {
            return korvani::sim::DecideLine(line, s);
        };
        return korvani::sim::ProcessLines(std::cin, std::cout, one, seed) == 0 ? 0 : 2;
    }

    korvani::sim::BatchOptions options;
    const std::optional<r::GameMode> mode = r::ParseGameMode(mode_name);
    if (!mode) {
        std::fprintf(stderr, "unknown mode '%s' (Classic, Master, Quick, FreeToPlay)\n",
                     mode_name.c_str());
        return 1;
    }
    options.setup = {players, *mode, team_up};
    if (const std::string_view why = r::SetupError(options.setup); !why.empty()) {
        // The precision argument bounds the print, since a string_view need not end in a null
        // character.
        std::fprintf(stderr, "%.*s\n", static_cast<int>(why.size()), why.data());
        return 1;
    }
    const std::vector<std::string> names = Split(levels_text);
    // Bit s of the mask is set when seat s plays. Two players sit at seats 0 and 2, so the mask is
    // binary 0101.
    const std::uint8_t seats = r::SeatsForPlayers(players);
    if (names.size() != 1 && static_cast<int>(names.size()) != players) {
        std::fprintf(stderr, "give one level or one per seat in play (%d)\n", players);
        return 1;
    }
    // Counts names used, not seats, and moves on only for seats in play. With two players and
    // "easy,hard", seat 0 takes easy and seat 2 takes hard; seats 1 and 3 keep the default level.
    // A single name is reused from index 0.
    size_t next_name = 0;
    for (int seat = 0; seat < kSeatCount; ++seat) {
        if (!((seats >> seat) & 1)) continue;
        const std::string& name = names[names.size() == 1 ? 0 : next_name++];
        const std::optional<r::Level> level = r::ParseLevel(name);
        if (!level) {
            std::fprintf(stderr, "unknown level '%s' (easy, hard, random)\n", name.c_str());
            return 1;
        }
        options.levels[seat] = *level;
    }
    options.games = games;
    options.base_seed = seed;
    options.threads = threads;
    options.rolls_max = rolls_max;
    // Placed after all the checks, so a timing run has the same validated options as a normal
    // batch.
    if (timing->parsed()) {
        const std::chrono::microseconds budget{budget_us};
        const korvani::sim::HardTiming t = korvani::sim::TimeHardDecisions(options, budget);
        std::fputs(korvani::sim::FormatHardTiming(options, budget, t, json).c_str(), stdout);
        return 0;
    }
    return Simulate(options, json, !quiet);
}
