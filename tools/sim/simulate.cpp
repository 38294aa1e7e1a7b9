/*
 * Plays a batch of seeded games on several threads and turns the tallies into a text table or one
 * line of JSON. Workers claim chunks of game numbers from a shared counter, and each game's
 * summary goes into its own slot. Once all workers are joined, a single thread folds the slots, in
 * game order, into totals and a signature. Both formatters read that finished result and use the
 * same interval and average helpers, so their rates agree.
 */
#include "sim/simulate.h"

#include <chrono>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <thread>
#include <vector>

namespace korvani::sim {

using rules::kSeatCount;

// The interval keeps a width even at the extremes: 0 wins in 10 games gives centre and half-width
// both about 0.139, so 0 to about 0.278. For 50 wins in 100 it gives about 0.404 to 0.596. No
// games gives 0 to 0.
Interval WinInterval(long long wins, long long games) {
    if (games <= 0) return {};
    constexpr double z = 1.96;
    const double n = static_cast<double>(games);
    const double p = static_cast<double>(wins) / n;
    const double denominator = 1.0 + z * z / n;
    const double centre = (p + z * z / (2.0 * n)) / denominator;
    const double half = z * std::sqrt(p * (1.0 - p) / n + z * z / (4.0 * n * n)) / denominator;
    return {centre - half, centre + half};
}

BatchResult RunBatch(const BatchOptions& options, std::atomic<long long>* done) {
    const auto start = std::chrono::steady_clock::now();
    const long long games = options.games > 0 ? options.games : 0;
    // One slot per game, sized before any thread starts. Workers write to different elements and
    // the vector never grows, so no lock is needed.
    std::vector<rules::GameSummary> summaries(static_cast<size_t>(games));
    std::atomic<long long> next{0};
    constexpr long long kChunkGames = 64;
    auto worker = [&] {
        for (;;) {
            // The atomic add hands each chunk to one worker. With 150 games the chunks are 0-63,
            // 64-127 and 128-149; the next claim starts at 192 and ends that worker.
            const long long first = next.fetch_add(kChunkGames);
            if (first >= games) return;
            const long long last = std::min(first + kChunkGames, games);
            for (long long g = first; g < last; ++g)
                summaries[static_cast<size_t>(g)] = rules::PlayGame(
                    options.setup, options.levels,
                    options.base_seed + static_cast<std::uint64_t>(g), options.rolls_max);
            // Added once per chunk, so the progress count moves in steps of up to 64 games.
            if (done) done->fetch_add(last - first);
        }
    };
    const int threads = std::max(1, options.threads);
    std::vector<std::thread> pool;
    // Starts at 1 because the calling thread works too, making the total equal to `threads`.
    for (int t = 1; t < threads; ++t)
        pool.emplace_back(worker);
    worker();
    // The joins must come before the merge: they guarantee that every slot is written and visible
    // to this thread.
    for (std::thread& t : pool)
        t.join();

    BatchResult result;
    result.games = games;
    for (const rules::GameSummary& game : summaries) {
        if (!game.finished) ++result.unfinished;
        result.turns += game.turns;
        result.rolls += game.rolls;
        result.moves += game.moves;
        result.captures += game.captures;
        for (int seat = 0; seat < kSeatCount; ++seat) {
            // A first place counts as a win even if the game hit the roll cap, whereas the place
            // sum takes finished games only, matching the divisor in MeanPlace.
            if (game.rank[seat] == 1) ++result.seats[seat].wins;
            if (game.finished) result.seats[seat].rank_sum += game.rank[seat];
        }
        // Multiplication binds tighter than the xor, so the old value is scaled first and then
        // mixed with the trace, wrapping at 64 bits. The outcome depends on the order of games, so
        // this loop must keep to game order.
        result.signature = result.signature * 0x100000001b3ULL ^ game.trace;
    }
    result.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return result;
}

namespace {

double PerGame(long long total, long long games) {
    return games > 0 ? static_cast<double>(total) / static_cast<double>(games) : 0.0;
}

// Places exist only in games that ended.
double MeanPlace(const SeatStats& s, const BatchResult& r) {
    const long long finished = r.games - r.unfinished;
    return finished > 0 ? s.rank_sum / static_cast<double>(finished) : 0.0;
}

}  // namespace

std::string FormatText(const BatchOptions& options, const BatchResult& r) {
    std::string out;
    char line[256];
    std::snprintf(line, sizeof line, "%lld games, %d players, %s%s, seed %" PRIu64 ", %d threads\n",
                  r.games, options.setup.player_count,
                  std::string(rules::GameModeName(options.setup.mode)).c_str(),
                  options.setup.team_up ? " team-up" : "", options.base_seed, options.threads);
    out += line;
    out += "seat  level   wins        win rate  95% interval      mean place\n";
    const std::uint8_t seats = rules::SeatsForPlayers(options.setup.player_count);
    for (int seat = 0; seat < kSeatCount; ++seat) {
        if (!((seats >> seat) & 1)) continue;
        const SeatStats& s = r.seats[seat];
        const Interval ci = WinInterval(s.wins, r.games);
        std::snprintf(line, sizeof line, "%-5d %-7s %-11lld %6.2f %%  %6.2f - %6.2f %%   %.3f\n",
                      seat, std::string(rules::LevelName(options.levels[seat])).c_str(), s.wins,
                      100.0 * PerGame(s.wins, r.games), 100.0 * ci.low, 100.0 * ci.high,
                      MeanPlace(s, r));
        out += line;
    }
    std::snprintf(line, sizeof line,
                  "mean length %.1f turns (%.1f rolls), %.2f captures per game, %lld unfinished\n",
                  PerGame(r.turns, r.games), PerGame(r.rolls, r.games),
                  PerGame(r.captures, r.games), r.unfinished);
    out += line;
    std::snprintf(line, sizeof line, "%.0f games per second (%.2f s), signature %016" PRIx64 "\n",
                  r.seconds > 0 ? static_cast<double>(r.games) / r.seconds : 0.0, r.seconds,
                  r.signature);
    out += line;
    return out;
}

// Rates here are fractions from 0 to 1, while the text table multiplies them by 100.
std::string FormatJson(const BatchOptions& options, const BatchResult& r) {
    nlohmann::json seats = nlohmann::json::array();
    const std::uint8_t in_play = rules::SeatsForPlayers(options.setup.player_count);
    for (int seat = 0; seat < kSeatCount; ++seat) {
        if (!((in_play >> seat) & 1)) continue;
        const Interval ci = WinInterval(r.seats[seat].wins, r.games);
        seats.push_back({{"seat", seat},
                         {"level", rules::LevelName(options.levels[seat])},
                         {"wins", r.seats[seat].wins},
                         {"win_rate", PerGame(r.seats[seat].wins, r.games)},
                         {"win_rate_low", ci.low},
                         {"win_rate_high", ci.high},
                         {"mean_place", MeanPlace(r.seats[seat], r)}});
    }
    // Sent as a 16-digit hex string because many JSON readers hold numbers as doubles, which are
    // exact only up to 2^53.
    char signature[32];
    std::snprintf(signature, sizeof signature, "%016" PRIx64, r.signature);
    const nlohmann::json doc = {
        {"games", r.games},
        {"players", options.setup.player_count},
        {"mode", rules::GameModeName(options.setup.mode)},
        {"team_up", options.setup.team_up},
        {"seed", options.base_seed},
        {"threads", options.threads},
        {"seats", seats},
        {"mean_turns", PerGame(r.turns, r.games)},
        {"mean_rolls", PerGame(r.rolls, r.games)},
        {"captures_per_game", PerGame(r.captures, r.games)},
        {"unfinished", r.unfinished},
        {"seconds", r.seconds},
        {"games_per_second", r.seconds > 0 ? r.games / r.seconds : 0.0},
        {"signature", signature},
    };
    // dump() without an indent writes no line breaks, so the object stays on one line.
    return doc.dump() + "\n";
}

}  // namespace korvani::sim
