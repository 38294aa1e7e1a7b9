// Load mode for the backend: starts the real server in-process on loopback (SQLite in a
// temporary directory, or the PostgreSQL database given by --database-url), signs up players,
// then drives it from keep-alive client connections and reports requests per second with the
// p50 / p99 latency of:
//   getuserdata   one forwarded web call ("getuserdata") per request;
//   stake-settle  one cycle = internal/match/stake + internal/match/settle for two players;
//   getuserdata-history  "getuserdata" of two players who have played --history matches;
//   sign-in-reads  "getuserdata" while --signers clients sign in (right password) as fast as they
//                  are answered, with the Argon2id cost korvani-api uses;
//   http-get       (only with --http-get-port) the same client against another server's GET, the
//                  reference figure (e.g. nginx serving a small file).
// --server-cpus pins every thread of the server (workers, hash pool, sweeper) to those CPUs, and
// the load threads go to --client-cpus.
#include <soci/soci.h>
#include <sodium.h>
#include <spdlog/spdlog.h>

#include <pthread.h>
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
#include <filesystem>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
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

// Client::Post sends this value in the X-Korvani-Internal header and main gives the same value to
// ServerConfig::internal_secret, so both sides have to keep using this one constant.
const std::string kSecret = "bench-secret-0123456789abcdef";

// One blocking connection, used by one load thread at a time. Nothing here reconnects: after a
// transport error the same stream is used again, so the calls that follow on it count as errors
// too.
class Client {
  public:
    explicit Client(std::uint16_t port) : stream_(ioc_) {
        stream_.connect(net::ip::tcp::endpoint(net::ip::make_address("127.0.0.1"), port));
        // Turns off Nagle's algorithm, which could hold back a small write until the previous one
        // is acknowledged and so add waiting time that has nothing to do with the server.
        stream_.socket().set_option(net::ip::tcp::no_delay(true));
    }
    // Gives true only for a complete exchange answered with 200. The reply body is moved into
    // `out` on success alone; on failure `out` keeps what it held before.
    bool Post(const std::string& target, const std::string& body,
              const std::vector<std::pair<std::string, std::string>>& headers,
              std::string* out = nullptr) {
        // Version 11 is HTTP/1.1, where a connection stays open unless one side asks to close it,
        // so a Client can send many requests over its single stream.
        http::request<http::string_body> req{http::verb::post, target, 11};
        req.set(http::field::host, "127.0.0.1");
        req.set("X-Korvani-Internal", kSecret);
        for (const auto& [k, v] : headers)
            req.set(k, v);
        req.body() = body;
        // Sets Content-Length from the body, so it has to come after the body is assigned.
        req.prepare_payload();
        beast::error_code ec;
        http::write(stream_, req, ec);
        if (ec) return false;
        http::response<http::string_body> res;
        // The read may take more bytes than one message needs, and the surplus stays in buffer_.
        // That is why the buffer is a member while the response is new for each call.
        http::read(stream_, buffer_, res, ec);
        if (ec || res.result() != http::status::ok) return false;
        if (out) *out = std::move(res.body());
        return true;
    }
    bool Get(const std::string& target) {
        http::request<http::empty_body> req{http::verb::get, target, 11};
        req.set(http::field::host, "127.0.0.1");
        beast::error_code ec;
        http::write(stream_, req, ec);
        if (ec) return false;
        http::response<http::string_body> res;
        http::read(stream_, buffer_, res, ec);
        return !ec && res.result() == http::status::ok;
    }

  private:
    // Declared before stream_ because members are built in declaration order and the stream needs
    // the context. It is never run, since the calls made on the stream are synchronous.
    net::io_context ioc_;
    beast::tcp_stream stream_;
    beast::flat_buffer buffer_;
};

// Result of one Drive run. `count` includes the failed calls, and the percentiles are taken over
// the same set, so a run with many errors shows the latency of those errors as well.
struct Figures {
    double server_cpu_ms = 0;  // server CPU per request
    double per_second = 0;
    double p50_ms = 0;
    double p99_ms = 0;
    long long count = 0;
    long long errors = 0;
    double side_per_second = 0;  // the background clients' successful requests
};

// Filled once in main before a load thread exists and only read afterwards, so it needs no lock.
std::vector<int> client_cpus;
// Filled in main once the server has started. In the http-get mode it stays empty, which makes the
// CPU figures 0.
std::set<int> server_tids;

std::set<int> Tids() {
    std::set<int> out;
    // On Linux this directory has one entry for each thread of the process, named by its numeric
    // thread id.
    for (const auto& e : std::filesystem::directory_iterator("/proc/self/task"))
        out.insert(std::stoi(e.path().filename()));
    return out;
}

// CPU seconds (user + system) the server's own threads have used so far.
double ServerCpuSeconds() {
    double total = 0;
    for (int tid : server_tids) {
        // A thread that has ended has no stat file any more; the text is then empty, no ')' is
        // found and the thread adds nothing to the sum.
        std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/stat");
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The second field is the thread name in parentheses, which may itself hold spaces or ')'.
        // Searching for the last ')' and skipping two characters lands on field 3, whatever the
        // name is.
        const auto close = text.rfind(')');
        if (close == std::string::npos) continue;
        std::stringstream fields(text.substr(close + 2));
        std::string f;
        long long utime = 0, stime = 0;
        // Counts fields from 3 as proc(5) numbers them: 14 is user time and 15 is system time,
        // both in clock ticks. With 100 ticks per second, 150 and 50 ticks give 2.0 seconds.
        for (int i = 3; i <= 15 && fields >> f; ++i) {
            if (i == 14) utime = std::stoll(f);
            if (i == 15) stime = std::stoll(f);
        }
        total += static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
    }
    return total;
}

// Restricts the calling thread only, though threads it creates later inherit the mask. An empty
// list leaves the affinity as it is, which is what happens when the CPU options are not given.
void Pin(const std::vector<int>& cpus) {
    if (cpus.empty()) return;
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int cpu : cpus)
        CPU_SET(cpu, &set);
    pthread_setaffinity_np(pthread_self(), sizeof set, &set);
}

// Parses a list of CPU numbers and inclusive ranges: "0,2-4" gives 0, 2, 3, 4. Empty text gives an
// empty list, which Pin takes as no restriction.
std::vector<int> CpuList(const std::string& text) {
    std::vector<int> out;
    std::stringstream in(text);
    std::string item;
    while (std::getline(in, item, ',')) {
        const auto dash = item.find('-');
        if (dash == std::string::npos) {
            out.push_back(std::stoi(item));
        } else {
            for (int c = std::stoi(item.substr(0, dash)); c <= std::stoi(item.substr(dash + 1));
                 ++c)
                out.push_back(c);
        }
    }
    return out;
}

// `background` more clients run `side` meanwhile; they count neither in the figures nor the CPU.
template <class Op, class Side>
Figures Drive(int clients, double seconds, std::uint16_t port, Op op, int background, Side side) {
    // One vector per client thread, so samples are recorded without a lock. They are merged only
    // after the threads have been joined.
    std::vector<std::vector<double>> latencies(clients);
    std::atomic<long long> errors{0};
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    std::atomic<long long> side_count{0};
    for (int c = 0; c < background; ++c) {
        // `c` is captured by value because the loop variable changes while the thread starts; the
        // rest is captured by reference and outlives the threads, which are joined before Drive
        // returns.
        threads.emplace_back([&, c] {
            Pin(client_cpus);
            Client client(port);
            long long i = 0;
            while (!stop)
                if (side(client, c, i++)) ++side_count;
        });
    }
    // Gives the background clients time to connect and build up load before the measurement
    // starts.
    if (background > 0) std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // Baseline for the background rate, so requests completed during the warm-up are subtracted
    // later.
    const long long side0 = side_count;
    const auto start = Steady::now();
    const double cpu0 = ServerCpuSeconds();
    for (int c = 0; c < clients; ++c) {
        threads.emplace_back([&, c] {
            Pin(client_cpus);
            Client client(port);
            long long i = 0;
            while (!stop) {
                // The sample spans the whole `op`, including building the request and parsing the
                // reply. An `op` that makes two calls, as in stake-settle, yields one sample for
                // both.
                const auto t0 = Steady::now();
                if (!op(client, c, i++)) ++errors;
                latencies[c].push_back(
                    std::chrono::duration<double, std::milli>(Steady::now() - t0).count());
            }
        });
    }
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    // The CPU and background counters are read before `stop` is set, so the time spent winding
    // down and joining does not enter them.
    const double cpu = ServerCpuSeconds() - cpu0;
    const long long sides = side_count - side0;
    stop = true;
    const double elapsed = std::chrono::duration<double>(Steady::now() - start).count();
    // After this loop no thread writes to `latencies` or the counters any more, so they can be
    // read without synchronisation.
    for (auto& t : threads)
        t.join();
    std::vector<double> all;
    for (auto& l : latencies)
        all.insert(all.end(), l.begin(), l.end());
    std::sort(all.begin(), all.end());
    Figures f;
    f.count = static_cast<long long>(all.size());
    f.errors = errors;
    f.per_second = all.size() / elapsed;
    // Seconds of CPU become milliseconds per operation: 2 CPU seconds over 10000 operations give
    // 0.2 ms. The empty case is handled apart to avoid dividing by zero.
    f.server_cpu_ms = all.empty() ? 0 : cpu * 1000 / all.size();
    f.side_per_second = sides / elapsed;
    if (!all.empty()) {
        // Percentiles are picked by index in the sorted samples, without interpolation. With 200
        // samples p50 is element 100 and p99 is element 198; a single sample serves as both.
        f.p50_ms = all[all.size() / 2];
        f.p99_ms = all[std::min(all.size() - 1, all.size() * 99 / 100)];
    }
    return f;
}

template <class Op>
Figures Drive(int clients, double seconds, std::uint16_t port, Op op) {
    // With zero background clients the loop that would call this lambda never runs; it is there
    // only to satisfy the Side template parameter.
    return Drive(clients, seconds, port, op, 0, [](Client&, int, long long) { return false; });
}

void Print(const std::string& name, const std::string& store, const Figures& f) {
    // Writes one JSON object per line. Multiplying by 1000, rounding and dividing again keeps
    // three decimals. Two cores offer 2000 ms of CPU each second, so 0.5 ms per operation gives a
    // capacity of 4000; a zero CPU figure reports 0 instead of dividing by it.
    std::cout << json{{"bench", name},
                      {"store", store},
                      {"per_second", std::round(f.per_second)},
                      {"p50_ms", std::round(f.p50_ms * 1000) / 1000},
                      {"p99_ms", std::round(f.p99_ms * 1000) / 1000},
                      {"requests", f.count},
                      {"errors", f.errors},
                      {"server_cpu_ms_per_op", std::round(f.server_cpu_ms * 1000) / 1000},
                      {"capacity_per_second_on_2_cores",
                       f.server_cpu_ms > 0 ? std::round(2000 / f.server_cpu_ms) : 0},
                      {"background_per_second", std::round(f.side_per_second)}}
                     .dump()
              << std::endl;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Backend load mode"};
    std::string database_url;
    int server_threads = 2, clients = 8, players = 64;
    double seconds = 5;
    int history = 3900, signers = 2, http_get_port = 0, bystanders = 0;
    std::string only, server_cpus, clients_cpus, password_cost = "min", http_get_path = "/";
    app.add_option("--database-url", database_url,
                   "postgresql://... (SQLite in a temporary directory when empty)");
    app.add_option("--server-threads", server_threads);
    app.add_option("--clients", clients, "concurrent keep-alive connections");
    app.add_option("--seconds", seconds, "duration of each measurement");
    app.add_option("--players", players);
    app.add_option("--only", only,
                   "getuserdata, getuserdata-history, stake-settle, sign-in-reads or http-get");
    app.add_option("--history", history, "matches played by the players of getuserdata-history");
    app.add_option("--signers", signers, "clients signing in during sign-in-reads");
    app.add_option("--bystanders", bystanders,
                   "players who only hold (empty) accounts, so that reads by player meet a "
                   "population of this size");
    app.add_option("--password-cost", password_cost,
                   "Argon2id cost: min (libsodium's least) or server (korvani-api's); "
                   "sign-in-reads always uses server");
    app.add_option("--http-get-port", http_get_port, "reference server on 127.0.0.1 (http-get)");
    app.add_option("--http-get-path", http_get_path, "its path");
    app.add_option("--server-cpus", server_cpus, "pin the server's threads, e.g. 0,1");
    app.add_option("--client-cpus", clients_cpus, "pin the load threads, e.g. 2-5");
    CLI11_PARSE(app, argc, argv);
    // Has to be set before the first Drive call, whose threads read it when they pin themselves.
    client_cpus = CpuList(clients_cpus);
    // libsodium must be initialised before its other functions are used; a negative result means
    // it could not be.
    if (sodium_init() < 0) return 1;
    // This mode returns before a database, backend or server is created, so it loads nothing but
    // the reference server.
    if (only == "http-get") {
        if (http_get_port <= 0) {
            std::cerr << "http-get needs --http-get-port\n";
            return 1;
        }
        auto f = Drive(clients, seconds, static_cast<std::uint16_t>(http_get_port),
                       [&](Client& c, int, long long) { return c.Get(http_get_path); });
        Print("http-get " + http_get_path, "reference", f);
        return 0;
    }
    // Every thread the server makes from here on (hash pool, sweeper, workers) inherits this.
    Pin(CpuList(server_cpus));
    // The server cost also applies to sign-in-reads whatever --password-cost says, because the
    // price of hashing is what that mode puts next to the reads.
    const bool real_cost = password_cost == "server" || only == "sign-in-reads";
    spdlog::set_level(spdlog::level::warn);

    // The process id in the name keeps runs that go on at the same time in separate directories.
    const auto dir =
        std::filesystem::temp_directory_path() / ("korvani-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    std::string error;
    auto db =
        Database::Open(database_url, dir, static_cast<std::size_t>(server_threads) + 2, error);
    if (!db) {
        std::cerr << "database: " << error << "\n";
        return 1;
    }
    const std::string store = db->kind() == DbKind::Postgres ? "postgres" : "sqlite";
    // The backend gets pointers to the clock, random source, sender and verifiers, so they are
    // declared before it and, as locals, are destroyed after it.
    SystemClock clock;
    SodiumRandom random;
    OutboxSmsSender sms;
    RefusingSocialVerifier social;
    RefusingReceiptVerifier receipts;
    BackendConfig config;
    config.data_dir = dir;
    // Otherwise the defaults of BackendConfig stand. The least cost keeps the sign-up of many
    // players short, as each one sets a password.
    if (!real_cost) {
        config.pwhash_ops = crypto_pwhash_OPSLIMIT_MIN;
        config.pwhash_mem_bytes = crypto_pwhash_MEMLIMIT_MIN;
    }
    Backend backend(*db, {&clock, &random, &sms, &social, &receipts}, config);
    std::ifstream seed(KORVANI_API_SEED_FILE);
    if (!backend.Seed(json::parse(seed), error)) {
        std::cerr << "seed: " << error << "\n";
        return 1;
    }
    // `id` and `token` go into the headers of signed-in calls; `mobile` is the user name with
    // which the signers log in.
    struct Player {
        std::string id, token, mobile;
    };
    std::vector<Player> ps;
    // Becomes part of mobile numbers, match ids and bystander names, so that runs sharing a
    // database given by --database-url seldom meet each other's rows.
    const std::string run_tag = std::to_string(getpid() % 100000);
    for (int i = 0; i < players; ++i) {
        char mobile[16];
        // Ten digits plus the terminator fit the 16 bytes. Player 7 of a run tagged 4321 gets
        // 9500704321; the index part takes three digits, so numbers are distinct for the first
        // 1000 players.
        std::snprintf(mobile, sizeof mobile, "95%03d%05d", i % 1000, std::stoi(run_tag) % 100000);
        // Sign-up calls the backend directly, without HTTP, since the server starts only later.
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
        const std::string user = r["Data"].value("UserId", "");
        // The outbox sender keeps messages in the process, so the one-time code can be read back
        // here.
        const std::string text = sms.Last(mobile)->text;
        const auto at = text.find("code is ");
        std::string code;
        // Collects the digits that follow the eight characters of "code is ". When the phrase is
        // absent the loop stops at its first check, `code` stays empty and nothing is read from
        // the text.
        for (std::size_t k = at + 8; at != std::string::npos && k < text.size() &&
                                     std::isdigit(static_cast<unsigned char>(text[k]));
             ++k)
            code += text[k];
        auto v = backend.Rpc(
            "otpvarification",
            json{{"Data", {{"UserId", user}, {"MobileNo", mobile}, {"OTP", code}}}}.dump(), {});
        // The verification reply carries the user id and token to bind to a connection; an empty
        // id is taken as a failed sign-up and ends the run.
        if (v.bind_user_id.empty()) {
            std::cerr << "sign-up failed\n";
            return 1;
        }
        // Puts 1,000,000,000 of the Minor unit into the deposit purse, before any stake is made.
        backend.GrantGold(user, Minor{10'000'000} * 100, Purse::Deposit, "bench", error);
        ps.push_back({v.bind_user_id, v.bind_token, mobile});
    }
    if (bystanders > 0) {
        // Their three purses, as the ledger opens them, all empty (the audit still balances).
        const auto status = db->Write([&](soci::session& sql) {
            // The statement is bound to these three variables, not to their values, so each
            // execute sends what they hold at that moment. They must live as long as the
            // statement.
            std::string account, user, kind;
            soci::statement st =
                (sql.prepare << "INSERT INTO ledger_accounts (account_id, user_id, kind, balance, "
                                "allow_negative) VALUES (:a, :u, :k, 0, 0)",
                 soci::use(account), soci::use(user), soci::use(kind));
            for (int i = 0; i < bystanders; ++i) {
                user = "bystander-" + run_tag + "-" + std::to_string(i);
                for (const char* k : {"deposit", "winnings", "bonus"}) {
                    // Set before `account`, which is built from it. The first bystander of run
                    // 4321 gets u:bystander-4321-0:deposit, then the same with winnings and bonus,
                    // so 1000 bystanders make 3000 rows.
                    kind = k;
                    account = "u:" + user + ":" + kind;
                    st.execute(true);
                }
            }
            return true;
        });
        if (!status.ok) {
            std::cerr << "bystanders: " << status.error << "\n";
            return 1;
        }
    }
    ServerConfig sc;
    // Port 0 lets the system choose a free port, so the real number is asked from the server after
    // Start.
    sc.port = 0;
    sc.threads = server_threads;
    sc.internal_secret = kSecret;
    sc.cpus = CpuList(server_cpus);
    HttpServer server(backend, sc);
    // Needs at least two players. The matches are settled by direct backend calls before the
    // server starts, so this work is not part of the measured time.
    if (only == "getuserdata-history") {
        // Unstaked matches of players 0 and 1, settled the way the referee reports them.
        for (int m = 0; m < history; ++m) {
            // The winner alternates and MaxPlayer cycles through 2, 3 and 4. Match 4, for example,
            // has MaxPlayer 3 with player 0 first and player 1 second.
            const json settle = {{"MatchId", "history-" + run_tag + "-" + std::to_string(m)},
                                 {"MaxPlayer", 2 + m % 3},
                                 {"GameMode", "Classic"},
                                 {"Ranks",
                                  {{{"UserId", ps[m % 2].id}, {"Rank", 1}},
                                   {{"UserId", ps[(m + 1) % 2].id}, {"Rank", 2}}}}};
            if (backend.Internal("match/settle", settle.dump()).find("\"Ok\":true") ==
                std::string::npos) {
                std::cerr << "history settle failed\n";
                return 1;
            }
        }
    }
    if (!server.Start(error)) {
        std::cerr << error << "\n";
        return 1;
    }
    // The server's threads: all but this one (the load threads start later, in Drive).
    const int self = static_cast<int>(gettid());
    // Taken after Start, so the workers it created are included, and before Drive adds threads
    // whose CPU time must not count as the server's.
    for (int tid : Tids())
        if (tid != self) server_tids.insert(tid);
    const auto port = server.port();

    if (only.empty() || only == "getuserdata") {
        const std::string body =
            R"({"Method":"getuserdata","ActionCode":0,"Data":{"DeviceId":""}})";
        // Clients are spread over the players by index; with 8 clients and 64 players each client
        // reads its own account.
        auto f = Drive(clients, seconds, port, [&](Client& c, int who, long long) {
            const Player& p = ps[who % ps.size()];
            return c.Post("/rpc/getuserdata", body,
                          {{"X-Korvani-User", p.id}, {"X-Korvani-Token", p.token}});
        });
        Print("getuserdata", store, f);
    }
    if (only == "getuserdata-history") {
        const std::string body =
            R"({"Method":"getuserdata","ActionCode":0,"Data":{"DeviceId":""}})";
        auto f = Drive(clients, seconds, port, [&](Client& c, int who, long long) {
            // Only players 0 and 1 have the match history, so even clients read the first and odd
            // clients the second.
            const Player& p = ps[who % 2];
            return c.Post("/rpc/getuserdata", body,
                          {{"X-Korvani-User", p.id}, {"X-Korvani-Token", p.token}});
        });
        Print("getuserdata-history-" + std::to_string(history), store, f);
    }
    if (only == "sign-in-reads") {
        // The signers use the last players; a sign-in ends that player's earlier sessions, so the
        // readers keep to the others.
        const int readers_pool = std::max<int>(1, static_cast<int>(ps.size()) - signers);
        const std::string body =
            R"({"Method":"getuserdata","ActionCode":0,"Data":{"DeviceId":""}})";
        auto read = [&](Client& c, int who, long long) {
            const Player& p = ps[who % readers_pool];
            return c.Post("/rpc/getuserdata", body,
                          {{"X-Korvani-User", p.id}, {"X-Korvani-Token", p.token}});
        };
        auto sign_in = [&](Client& c, int who, long long) {
            // With 64 players and 2 signers the readers use 0 to 61 and the signers 62 and 63.
            const Player& p = ps[(readers_pool + who) % ps.size()];
            const json req = {{"Method", "createuserprofile"},
                              {"ActionCode", 0},
                              {"Data",
                               {{"registerType", "Login"},
                                {"userName", p.mobile},
                                {"password", "secret1"},
                                {"DeviceId", "bench-signer"}}}};
            std::string out;
            // Checks the text as well as the HTTP status, because a refused sign-in may also come
            // with 200. Only real sign-ins enter the background rate.
            return c.Post("/rpc/createuserprofile", req.dump(), {}, &out) &&
                   out.find("Login successfully") != std::string::npos;
        };
        // The same readers run first without and then with the signers, so the two printed lines
        // differ in the sign-in load alone.
        Print("sign-in-reads-quiet", store, Drive(clients, seconds, port, read));
        Print("sign-in-reads-" + std::to_string(signers) + "-signing-in", store,
              Drive(clients, seconds, port, read, signers, sign_in));
    }
    if (only.empty() || only == "stake-settle") {
        auto f = Drive(clients, seconds, port, [&](Client& c, int who, long long i) {
            // Each client plays its own pair of players, so clients do not queue on one account.
            const Player& a = ps[(2 * who) % ps.size()];
            // Client 3 gets players 6 and 7. The modulo wraps around once there are more than half
            // as many clients as players, and pairs are then shared.
            const Player& b = ps[(2 * who + 1) % ps.size()];
            // Run, client and cycle number together make the id unique within the run, for example
            // bench-4321-3-17, so no cycle settles a match staked by another.
            const std::string id =
                "bench-" + run_tag + "-" + std::to_string(who) + "-" + std::to_string(i);
            const json stake = {{"MatchId", id},  {"BetId", "on-10"},
                                {"RoomName", id}, {"GameMode", "Classic"},
                                {"MaxPlayer", 2}, {"Players", {a.id, b.id}}};
            const json settle = {
                {"MatchId", id},
                {"BetId", "on-10"},
                {"MaxPlayer", 2},
                {"Ranks", {{{"UserId", a.id}, {"Rank", 1}}, {{"UserId", b.id}, {"Rank", 2}}}}};
            std::string out;
            // The settle call is sent only after the stake was accepted; a refused stake ends the
            // cycle as one error.
            if (!c.Post("/internal/match/stake", stake.dump(), {}, &out) ||
                out.find("\"Ok\":true") == std::string::npos)
                return false;
            return c.Post("/internal/match/settle", settle.dump(), {}, &out) &&
                   out.find("\"Ok\":true") != std::string::npos;
        });
        Print("stake-settle", store, f);
    }
    // The server is stopped and waited for before the audit, so the ledger is summed up after the
    // load and not in the middle of it.
    server.Stop();
    server.Wait();
    const auto audit = backend.Audit();
    std::cout << json{{"ledger_sum", audit.entries_sum},
                      {"mismatched_accounts", audit.mismatched_accounts}}
                     .dump()
              << std::endl;
    std::error_code ec;
    // The overload with an error code does not throw, so a directory that cannot be removed does
    // not turn a finished run into a failure.
    std::filesystem::remove_all(dir, ec);
    return 0;
}
