// Load mode for the backend: starts the real server in-process on loopback (SQLite in a
// temporary directory, or the PostgreSQL database given by --database-url), signs up players,
// then drives it from keep-alive client connections and reports requests per second with the
// p50 / p99 latency of:
//   getuserdata   one forwarded web call ("getuserdata") per request;
//   stake-settle  one cycle = internal/match/stake + internal/match/settle for two players.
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

const std::string kSecret = "bench-secret-0123456789abcdef";

class Client {
  public:
    explicit Client(std::uint16_t port) : stream_(ioc_) {
        stream_.connect(net::ip::tcp::endpoint(net::ip::make_address("127.0.0.1"), port));
        stream_.socket().set_option(net::ip::tcp::no_delay(true));
    }
    bool Post(const std::string& target, const std::string& body,
              const std::vector<std::pair<std::string, std::string>>& headers,
              std::string* out = nullptr) {
        http::request<http::string_body> req{http::verb::post, target, 11};
        req.set(http::field::host, "127.0.0.1");
        req.set("X-Korvani-Internal", kSecret);
        for (const auto& [k, v] : headers)
            req.set(k, v);
        req.body() = body;
        req.prepare_payload();
        beast::error_code ec;
        http::write(stream_, req, ec);
        if (ec) return false;
        http::response<http::string_body> res;
        http::read(stream_, buffer_, res, ec);
        if (ec || res.result() != http::status::ok) return false;
        if (out) *out = std::move(res.body());
        return true;
    }

  private:
    net::io_context ioc_;
    beast::tcp_stream stream_;
    beast::flat_buffer buffer_;
};

struct Figures {
    double server_cpu_ms = 0;  // server CPU per request
    double per_second = 0;
    double p50_ms = 0;
    double p99_ms = 0;
    long long count = 0;
    long long errors = 0;
};

std::vector<int> client_cpus;
std::set<int> server_tids;

std::set<int> Tids() {
    std::set<int> out;
    for (const auto& e : std::filesystem::directory_iterator("/proc/self/task"))
        out.insert(std::stoi(e.path().filename()));
    return out;
}

// CPU seconds (user + system) the server's own threads have used so far.
double ServerCpuSeconds() {
    double total = 0;
    for (int tid : server_tids) {
        std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/stat");
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const auto close = text.rfind(')');
        if (close == std::string::npos) continue;
        std::stringstream fields(text.substr(close + 2));
        std::string f;
        long long utime = 0, stime = 0;
        for (int i = 3; i <= 15 && fields >> f; ++i) {
            if (i == 14) utime = std::stoll(f);
            if (i == 15) stime = std::stoll(f);
        }
        total += static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
    }
    return total;
}

void Pin(const std::vector<int>& cpus) {
    if (cpus.empty()) return;
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int cpu : cpus)
        CPU_SET(cpu, &set);
    pthread_setaffinity_np(pthread_self(), sizeof set, &set);
}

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

template <class Op>
Figures Drive(int clients, double seconds, std::uint16_t port, Op op) {
    std::vector<std::vector<double>> latencies(clients);
    std::atomic<long long> errors{0};
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    const auto start = Steady::now();
    const double cpu0 = ServerCpuSeconds();
    for (int c = 0; c < clients; ++c) {
        threads.emplace_back([&, c] {
            Pin(client_cpus);
            Client client(port);
            long long i = 0;
            while (!stop) {
                const auto t0 = Steady::now();
                if (!op(client, c, i++)) ++errors;
                latencies[c].push_back(
                    std::chrono::duration<double, std::milli>(Steady::now() - t0).count());
            }
        });
    }
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    stop = true;
    for (auto& t : threads)
        t.join();
    const double cpu = ServerCpuSeconds() - cpu0;
    const double elapsed = std::chrono::duration<double>(Steady::now() - start).count();
    std::vector<double> all;
    for (auto& l : latencies)
        all.insert(all.end(), l.begin(), l.end());
    std::sort(all.begin(), all.end());
    Figures f;
    f.count = static_cast<long long>(all.size());
    f.errors = errors;
    f.per_second = all.size() / elapsed;
    f.server_cpu_ms = all.empty() ? 0 : cpu * 1000 / all.size();
    if (!all.empty()) {
        f.p50_ms = all[all.size() / 2];
        f.p99_ms = all[std::min(all.size() - 1, all.size() * 99 / 100)];
    }
    return f;
}

void Print(const std::string& name, const std::string& store, const Figures& f) {
    std::cout << json{{"bench", name},
                      {"store", store},
                      {"per_second", std::round(f.per_second)},
                      {"p50_ms", std::round(f.p50_ms * 1000) / 1000},
                      {"p99_ms", std::round(f.p99_ms * 1000) / 1000},
                      {"requests", f.count},
                      {"errors", f.errors},
                      {"server_cpu_ms_per_op", std::round(f.server_cpu_ms * 1000) / 1000},
                      {"capacity_per_second_on_2_cores",
                       f.server_cpu_ms > 0 ? std::round(2000 / f.server_cpu_ms) : 0}}
                     .dump()
              << std::endl;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Backend load mode"};
    std::string database_url;
    int server_threads = 2, clients = 8, players = 64;
    double seconds = 5;
    std::string only, server_cpus, clients_cpus;
    app.add_option("--database-url", database_url,
                   "postgresql://... (SQLite in a temporary directory when empty)");
    app.add_option("--server-threads", server_threads);
    app.add_option("--clients", clients, "concurrent keep-alive connections");
    app.add_option("--seconds", seconds, "duration of each measurement");
    app.add_option("--players", players);
    app.add_option("--only", only, "getuserdata or stake-settle");
    app.add_option("--server-cpus", server_cpus, "pin the server's threads, e.g. 0,1");
    app.add_option("--client-cpus", clients_cpus, "pin the load threads, e.g. 2-5");
    CLI11_PARSE(app, argc, argv);
    client_cpus = CpuList(clients_cpus);
    if (sodium_init() < 0) return 1;
    spdlog::set_level(spdlog::level::warn);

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
    SystemClock clock;
    SodiumRandom random;
    OutboxSmsSender sms;
    RefusingSocialVerifier social;
    RefusingReceiptVerifier receipts;
    BackendConfig config;
    config.data_dir = dir;
    config.pwhash_ops = crypto_pwhash_OPSLIMIT_MIN;
    config.pwhash_mem_bytes = crypto_pwhash_MEMLIMIT_MIN;
    Backend backend(*db, {&clock, &random, &sms, &social, &receipts}, config);
    std::ifstream seed(KORVANI_API_SEED_FILE);
    if (!backend.Seed(json::parse(seed), error)) {
        std::cerr << "seed: " << error << "\n";
        return 1;
    }
    struct Player {
        std::string id, token;
    };
    std::vector<Player> ps;
    const std::string run_tag = std::to_string(getpid() % 100000);
    for (int i = 0; i < players; ++i) {
        char mobile[16];
        std::snprintf(mobile, sizeof mobile, "95%03d%05d", i % 1000, std::stoi(run_tag) % 100000);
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
        const std::string text = sms.Last(mobile)->text;
        const auto at = text.find("code is ");
        std::string code;
        for (std::size_t k = at + 8; at != std::string::npos && k < text.size() &&
                                     std::isdigit(static_cast<unsigned char>(text[k]));
             ++k)
            code += text[k];
        auto v = backend.Rpc(
            "otpvarification",
            json{{"Data", {{"UserId", user}, {"MobileNo", mobile}, {"OTP", code}}}}.dump(), {});
        if (v.bind_user_id.empty()) {
            std::cerr << "sign-up failed\n";
            return 1;
        }
        backend.GrantGold(user, Minor{10'000'000} * 100, Purse::Deposit, "bench", error);
        ps.push_back({v.bind_user_id, v.bind_token});
    }
    ServerConfig sc;
    sc.port = 0;
    sc.threads = server_threads;
    sc.internal_secret = kSecret;
    sc.cpus = CpuList(server_cpus);
    HttpServer server(backend, sc);
    const std::set<int> before = Tids();
    if (!server.Start(error)) {
        std::cerr << error << "\n";
        return 1;
    }
    for (int tid : Tids())
        if (!before.count(tid)) server_tids.insert(tid);
    const auto port = server.port();

    if (only.empty() || only == "getuserdata") {
        const std::string body =
            R"({"Method":"getuserdata","ActionCode":0,"Data":{"DeviceId":""}})";
        auto f = Drive(clients, seconds, port, [&](Client& c, int who, long long) {
            const Player& p = ps[who % ps.size()];
            return c.Post("/rpc/getuserdata", body,
                          {{"X-Korvani-User", p.id}, {"X-Korvani-Token", p.token}});
        });
        Print("getuserdata", store, f);
    }
    if (only.empty() || only == "stake-settle") {
        auto f = Drive(clients, seconds, port, [&](Client& c, int who, long long i) {
            // Each client plays its own pair of players, so clients do not queue on one account.
            const Player& a = ps[(2 * who) % ps.size()];
            const Player& b = ps[(2 * who + 1) % ps.size()];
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
            if (!c.Post("/internal/match/stake", stake.dump(), {}, &out) ||
                out.find("\"Ok\":true") == std::string::npos)
                return false;
            return c.Post("/internal/match/settle", settle.dump(), {}, &out) &&
                   out.find("\"Ok\":true") != std::string::npos;
        });
        Print("stake-settle", store, f);
    }
    server.Stop();
    server.Wait();
    const auto audit = backend.Audit();
    std::cout << json{{"ledger_sum", audit.entries_sum},
                      {"mismatched_accounts", audit.mismatched_accounts}}
                     .dump()
              << std::endl;
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    return 0;
}
