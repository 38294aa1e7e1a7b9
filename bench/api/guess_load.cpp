// Password guessing against everyone else's latency: starts the real server in-process on
// loopback (SQLite in a temporary directory, or --database-url) with the production Argon2id cost,
// and reports the p50 / p99 of other players' "getuserdata" calls
//   quiet        with nobody else calling;
//   guessing     while --guessers clients send wrong passwords for one account as fast as they
//                are answered, each guess from a fresh address (a botnet: the address throttle
//                never engages, only the hash pool stands between them and the workers);
//   guessing-one-address-each  the same with one address per guesser (the throttle engages).
// Each line also counts the guesses whose password was checked, refused as busy, or throttled.
// A first line gives the median answer time of a wrong sign-in and of "forgotpassword" for a
// registered and an unregistered number.
#include <sodium.h>
#include <spdlog/spdlog.h>

#include <unistd.h>
#include <CLI/CLI.hpp>
#include <algorithm>
#include <atomic>
// Beast's response parser trips GCC's maybe-uninitialized analysis under the sanitizers.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#pragma GCC diagnostic pop
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <thread>

#include "api/backend.h"
#include "api/database.h"
#include "api/http_server.h"

using namespace korvani::api;
using json = nlohmann::json;
namespace beast = boost::beast;
namespace http = beast::http;
namespace net = boost::asio;
using Steady = std::chrono::steady_clock;

namespace {

// Sent by Client::Rpc in the X-Korvani-Internal header and given to ServerConfig in main; the two
// uses must stay equal.
const std::string kSecret = "bench-secret-0123456789abcdef";

// One keep-alive connection of the internal hop, as the relay holds it.
class Client {
  public:
    explicit Client(std::uint16_t port) : stream_(ioc_) {
        stream_.connect(net::ip::tcp::endpoint(net::ip::make_address("127.0.0.1"), port));
        // Without this, Nagle's algorithm could delay small writes and the delay would show up as
        // server latency.
        stream_.socket().set_option(net::ip::tcp::no_delay(true));
    }
    // The first reply's Message, or nothing when the exchange failed.
    std::optional<std::string> Rpc(
        const std::string& call, const json& data,
        const std::vector<std::pair<std::string, std::string>>& headers) {
        http::request<http::string_body> req{http::verb::post, "/rpc/" + call, 11};
        req.set(http::field::host, "127.0.0.1");
        req.set("X-Korvani-Internal", kSecret);
        for (const auto& [k, v] : headers)
            req.set(k, v);
        // Wraps the call in the envelope of method, action code and data. prepare_payload then
        // derives Content-Length from it, so the body must be complete first.
        req.body() = json{{"Method", call}, {"ActionCode", 0}, {"Data", data}}.dump();
        req.prepare_payload();
        beast::error_code ec;
        http::write(stream_, req, ec);
        if (ec) return std::nullopt;
        http::response<http::string_body> res;
        http::read(stream_, buffer_, res, ec);
        if (ec || res.result() != http::status::ok) return std::nullopt;
        // The third argument turns exceptions off: malformed JSON gives a discarded value, which
        // is not an object and so falls into the check below.
        json body = json::parse(res.body(), nullptr, false);
        // Each test protects the next one, so Replies[0] is reached only when there is at least
        // one reply.
        if (!body.is_object() || !body.contains("Replies") || body["Replies"].empty())
            return std::nullopt;
        const json& first = body["Replies"][0];
        // Success is folded into the string "ok", so callers have a single value to compare. A
        // refusal gives its message, or "?" when the reply has none.
        if (first.value("Status", false)) return std::string("ok");
        return first.value("Message", std::string("?"));
    }

  private:
    // Must stay ahead of stream_, which is constructed from it; members are initialised in
    // declaration order.
    net::io_context ioc_;
    beast::tcp_stream stream_;
    // Kept between calls because a read can take in bytes beyond the current response.
    beast::flat_buffer buffer_;
};

struct Player {
    std::string id, token, mobile;
};

// Chooses the guessing load in Measure: none, a client address that changes with each guess, or
// one fixed address for each guesser.
enum class Guessers { None, FreshAddressEach, OneAddressEach };

// `calls` and the latencies cover only getuserdata, while `errors` also includes guesses that got
// no usable reply. The last three fields hold counts at first and are turned into rates per second
// before Measure returns.
struct Figures {
    double p50_ms = 0, p99_ms = 0, per_second = 0;
    long long calls = 0, errors = 0;
    long long checked = 0, busy = 0, throttled = 0;
};

// Runs two groups of threads with separate stop flags. The guessers start first and stop last, so
// the players are measured under guessing load for the whole window.
Figures Measure(std::uint16_t port, const std::vector<Player>& others, const Player& victim,
                int clients, int guessers, Guessers kind, double seconds) {
    std::atomic<bool> stop{false};
    std::atomic<long long> checked{0}, busy{0}, throttled{0}, errors{0};
    std::vector<std::thread> guess_threads;
    if (kind != Guessers::None) {
        for (int g = 0; g < guessers; ++g) {
            guess_threads.emplace_back([&, g] {
                Client c(port);
                for (long long i = 0; !stop; ++i) {
                    const std::string address = kind == Guessers::OneAddressEach
                                                    ? "198.18.0." + std::to_string(g + 1)
                                                    : "10." + std::to_string(g) + "." +
                                                          std::to_string((i >> 8) & 255) + "." +
                                                          std::to_string(i & 255);
                    // Each password contains the guesser and the guess number, so no guess is
                    // repeated within a run of Measure.
                    auto m =
                        c.Rpc("createuserprofile",
                              {{"registerType", "Login"},
                               {"userName", victim.mobile},
                               {"password", "guess-" + std::to_string(g) + "-" + std::to_string(i)},
                               {"deviceId", "bot"}},
                              {{"X-Korvani-Client-Address", address}});
                    // Outcomes are told apart by the wording of the reply, so a changed message in
                    // the backend changes these counts. Whatever is neither a failed exchange,
                    // "busy" nor "Too many" is counted as checked.
                    if (!m)
                        ++errors;
                    else if (m->find("busy") != std::string::npos)
                        ++busy;
                    else if (m->find("Too many") != std::string::npos)
                        ++throttled;
                    else
                        ++checked;
                }
            });
        }
        // Let the guessers fill the pool before measuring.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        // Drops the guesses of the warm-up, so the rates cover only the time in which the players
        // are measured.
        checked = busy = throttled = 0;
    }
    // Each player thread writes to its own vector, which avoids a lock; the vectors are merged
    // after the join.
    std::vector<std::vector<double>> latencies(clients);
    std::vector<std::thread> threads;
    const auto start = Steady::now();
    std::atomic<bool> stop_players{false};
    for (int c = 0; c < clients; ++c) {
        threads.emplace_back([&, c] {
            Client client(port);
            // One account per client when there are as many players as clients, which is how main
            // calls it.
            const Player& p = others[c % others.size()];
            while (!stop_players) {
                const auto t0 = Steady::now();
                auto m = client.Rpc("getuserdata", {{"UserId", p.id}},
                                    {{"X-Korvani-User", p.id}, {"X-Korvani-Token", p.token}});
                // A refused call counts as an error like a failed one, and its time is still
                // recorded below.
                if (!m || *m != "ok") ++errors;
                latencies[c].push_back(
                    std::chrono::duration<double, std::milli>(Steady::now() - t0).count());
            }
        });
    }
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    stop_players = true;
    for (auto& t : threads)
        t.join();
    // Taken after the join, because calls still under way at the stop flag finish and are counted
    // as well.
    const double elapsed = std::chrono::duration<double>(Steady::now() - start).count();
    Figures f;
    // Read before the guessers are told to stop, so guesses finished during their shutdown stay
    // out of the rates.
    f.checked = checked, f.busy = busy, f.throttled = throttled;
    stop = true;
    for (auto& t : guess_threads)
        t.join();
    std::vector<double> all;
    for (auto& l : latencies)
        all.insert(all.end(), l.begin(), l.end());
    std::sort(all.begin(), all.end());
    f.calls = static_cast<long long>(all.size());
    f.errors = errors;
    f.per_second = all.size() / elapsed;
    if (!all.empty()) {
        // Picks by index in the sorted list: of 200 calls, p50 is element 100 and p99 is element
        // 198. With no calls both stay 0.
        f.p50_ms = all[all.size() / 2];
        f.p99_ms = all[std::min(all.size() - 1, all.size() * 99 / 100)];
    }
    // Replaces the count by a rate: 500 checked guesses in 5 seconds become 100.
    f.checked = static_cast<long long>(std::round(f.checked / elapsed));
    f.busy = static_cast<long long>(std::round(f.busy / elapsed));
    f.throttled = static_cast<long long>(std::round(f.throttled / elapsed));
    return f;
}

// Median answer time of `count` calls from fresh addresses.
double MedianMs(std::uint16_t port, int count, const std::string& call, const json& data) {
    // One connection sends the calls one after another, so a probe never waits behind another
    // probe. `count` must be at least 1, since the middle element is read without a check.
    Client c(port);
    std::vector<double> times;
    for (int i = 0; i < count; ++i) {
        const auto t0 = Steady::now();
        // Up to 250 calls get different addresses, which keeps the throttle by address out of the
        // timing. The reply is ignored; only the time until it arrives matters.
        c.Rpc(call, data, {{"X-Korvani-Client-Address", "192.0.2." + std::to_string(i % 250)}});
        times.push_back(std::chrono::duration<double, std::milli>(Steady::now() - t0).count());
    }
    std::sort(times.begin(), times.end());
    // With 21 samples this is element 10, which has ten on either side. The result is rounded to
    // three decimals.
    return std::round(times[times.size() / 2] * 1000) / 1000;
}

// `quiet` is the baseline to compare with. It is null for the baseline's own line, which then
// leaves out the ratio and the guess rates.
void Print(const std::string& name, const std::string& store, const Figures& f,
           const Figures* quiet) {
    json line = {{"bench", name},
                 {"store", store},
                 {"getuserdata_per_second", std::round(f.per_second)},
                 {"p50_ms", std::round(f.p50_ms * 1000) / 1000},
                 {"p99_ms", std::round(f.p99_ms * 1000) / 1000},
                 {"calls", f.calls},
                 {"errors", f.errors}};
    if (quiet) {
        // A p99 of 12 ms against 4 ms in the quiet run gives 3, kept to two decimals.
        line["p99_vs_quiet"] = std::round(f.p99_ms / quiet->p99_ms * 100) / 100;
        line["guesses_checked_per_second"] = f.checked;
        line["guesses_busy_per_second"] = f.busy;
        line["guesses_throttled_per_second"] = f.throttled;
    }
    std::cout << line.dump() << std::endl;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Other players' latency while passwords are guessed"};
    std::string database_url;
    int server_threads = 4, clients = 8, guessers = 16;
    double seconds = 5;
    bool fast_hash = false;
    app.add_option("--database-url", database_url,
                   "postgresql://... (SQLite in a temporary directory when empty)");
    app.add_option("--server-threads", server_threads, "worker threads (korvani-api's default)");
    app.add_option("--clients", clients, "players calling \"getuserdata\"");
    app.add_option("--guessers", guessers, "clients guessing passwords");
    app.add_option("--seconds", seconds, "duration of each measurement");
    app.add_flag("--fast-password-hash", fast_hash,
                 "cheapest Argon2id cost instead of the real one");
    CLI11_PARSE(app, argc, argv);
    // Must succeed before libsodium's other functions are used.
    if (sodium_init() < 0) return 1;
    spdlog::set_level(spdlog::level::err);

    const auto dir = std::filesystem::temp_directory_path() /
                     ("korvani-guess-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    std::string error;
    BackendConfig config;
    // The size passed here counts the hash threads as well as the workers, plus two, so `config`
    // has to exist before the database is opened.
    auto db =
        Database::Open(database_url, dir,
                       static_cast<std::size_t>(server_threads + config.pwhash_threads) + 2, error);
    if (!db) {
        std::cerr << "database: " << error << "\n";
        return 1;
    }
    const std::string store = db->kind() == DbKind::Postgres ? "postgres" : "sqlite";
    // These objects are handed to the backend by pointer, so they are declared ahead of it and
    // outlive it.
    SystemClock clock;
    SodiumRandom random;
    OutboxSmsSender sms;
    RefusingSocialVerifier social;
    config.data_dir = dir;
    // Without the flag the default cost of BackendConfig stays in force, and that is the cost the
    // measurement is about.
    if (fast_hash) {
        config.pwhash_ops = crypto_pwhash_OPSLIMIT_MIN;
        config.pwhash_mem_bytes = crypto_pwhash_MEMLIMIT_MIN;
    }
    Backend backend(*db, {&clock, &random, &sms, &social, nullptr}, config);
    std::ifstream seed(KORVANI_API_SEED_FILE);
    if (!backend.Seed(json::parse(seed), error)) {
        std::cerr << "seed: " << error << "\n";
        return 1;
    }
    std::vector<Player> players;
    const int run_tag = getpid() % 100000;
    // Runs one step beyond `clients` on purpose: with 8 clients it signs up 9 accounts, and the
    // last becomes the victim.
    for (int i = 0; i <= clients; ++i) {
        char mobile[24];
        // The index and the process id form the number: index 2 in a run tagged 4321 gives
        // 9600204321.
        std::snprintf(mobile, sizeof mobile, "96%03d%05d", i, run_tag);
        json r = json::parse(backend
                                 .Rpc("createuserprofile",
                                      json{{"Data",
                                            {{"registerType", "Signup"},
                                             {"userName", "bench" + std::to_string(i)},
                                             {"password", "secret1"},
                                             {"emailid", "b@example.com"},
                                             {"MobileNo", mobile}}}}
                                          .dump(),
                                      {})
                                 .replies[0]);
        // The sender stores messages in the process, which lets the sign-up read its own one-time
        // code.
        const std::string text = sms.Last(mobile)->text;
        const auto at = text.find("code is ");
        // Takes the six characters after "code is ", which is itself eight long. If the phrase is
        // missing the code is empty.
        const std::string code = at == std::string::npos ? "" : text.substr(at + 8, 6);
        auto v = backend.Rpc(
            "otpvarification",
            json{{"Data",
                  {{"UserId", r["Data"].value("UserId", "")}, {"MobileNo", mobile}, {"OTP", code}}}}
                .dump(),
            {});
        if (v.bind_user_id.empty()) {
            std::cerr << "sign-up failed\n";
            return 1;
        }
        players.push_back({v.bind_user_id, v.bind_token, mobile});
    }
    // Copied before pop_back destroys the element. With the victim out of the list, no measured
    // player uses the account under attack.
    const Player victim = players.back();
    players.pop_back();

    ServerConfig sc;
    // The system picks a free port, which is read from the server once it has started.
    sc.port = 0;
    sc.threads = server_threads;
    sc.internal_secret = kSecret;
    HttpServer server(backend, sc);
    if (!server.Start(error)) {
        std::cerr << error << "\n";
        return 1;
    }
    const auto port = server.port();
    // Whether a number is registered must not show in the answer's time either.
    const std::string unknown = "9799999999";
    // The password is wrong for the registered number too, so both probes end in a refusal and
    // their times can be compared.
    auto login = [&](const std::string& mobile) {
        return json{{"registerType", "Login"},
                    {"userName", mobile},
                    {"password", "not-it"},
                    {"deviceId", "probe"}};
    };
    // Runs before any load, so the medians show an idle server. Sign-in uses player 0 and
    // "forgotpassword" player 1, so at least two clients are needed.
    std::cout << json{{"bench", "answer-time"},
                      {"store", store},
                      {"sign_in_known_number_ms",
                       MedianMs(port, 21, "createuserprofile", login(players[0].mobile))},
                      {"sign_in_unknown_number_ms",
                       MedianMs(port, 21, "createuserprofile", login(unknown))},
                      {"forgotpassword_known_number_ms",
                       MedianMs(port, 21, "forgotpassword", {{"MobileNo", players[1].mobile}})},
                      {"forgotpassword_unknown_number_ms",
                       MedianMs(port, 21, "forgotpassword", {{"MobileNo", unknown}})}}
                     .dump()
              << std::endl;
    // Measured first because both later lines are printed relative to it.
    const Figures quiet =
        Measure(port, players, victim, clients, guessers, Guessers::None, seconds);
    Print("quiet", store, quiet, nullptr);
    Print("guessing", store,
          Measure(port, players, victim, clients, guessers, Guessers::FreshAddressEach, seconds),
          &quiet);
    Print("guessing-one-address-each", store,
          Measure(port, players, victim, clients, guessers, Guessers::OneAddressEach, seconds),
          &quiet);
    // The server is shut down before the directory with its data is removed.
    server.Stop();
    server.Wait();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    return 0;
}
