// korvani-load: many simulated players against a relay. Players join rooms in groups, play
// matches of request/answer turns (the master asks the seat on turn, the seat answers, the
// master times the answer), leave, and start the next match in a fresh room. It reports matches
// and events per second, the p50/p99 of request→answer, errors, a progress line every second,
// and the memory each idle connection costs.
//
// Players run on a few io_contexts with one thread each, so every player's callbacks and its
// timer run on one thread; the counters shared by all of them are atomics.
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <fmt/core.h>
#include <spdlog/spdlog.h>
#include <CLI/CLI.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <nlohmann/json.hpp>

#include "relay/metrics.h"
#include "relay/plugin_registry.h"
#include "relay/relay_server.h"
#include "relayclient/relay_client.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using json = nlohmann::json;
namespace rc = korvani::relayclient;

constexpr std::uint8_t kTurnEvent = 4;  // the master asks a seat to move
constexpr std::uint8_t kMoveEvent = 6;  // the seat answers
constexpr std::uint8_t kEndEvent = 50;  // the match is over

struct Settings {
    std::string host = "127.0.0.1";
    std::uint16_t port = 5055;
    int rooms = 100;
    int members = 4;
    int turns = 20;
    int turn_interval_ms = 200;
    int duration_s = 20;
    int threads = 2;
    int idle_connections = 0;
    int relay_pid = 0;
    int ramp_per_second = 2000;
    std::string token_prefix;  // players present "<prefix><n>"; empty: anonymous
    bool in_process = false;
};

struct Totals {
    std::atomic<std::uint64_t> connected{0};
    std::atomic<std::uint64_t> matches{0};
    std::atomic<std::uint64_t> events_in{0};
    std::atomic<std::uint64_t> events_out{0};
    std::atomic<std::uint64_t> errors{0};
    std::atomic<std::uint64_t> disconnects{0};
    korvani::relay::LatencyHistogram latency;
};

// One simulated player. Its callbacks and its timer run on its io_context's only thread.
class Player : public rc::IListener {
  public:
    Player(boost::asio::io_context& io, const Settings& s, Totals& totals, int group, int seat)
        : client_(io), timer_(io), s_(s), totals_(totals), group_(group), seat_(seat) {
        client_.SetListener(this);
    }
    ~Player() override { client_.SetListener(nullptr); }

    void Start() {
        rc::ClientSettings cs;
        cs.host = s_.host;
        cs.port = s_.port;
        if (!s_.token_prefix.empty()) {
            cs.token = s_.token_prefix + std::to_string(group_ * s_.members + seat_);
        }
        client_.Connect(cs);
    }

    void ConnectedToMaster() override {
        ++totals_.connected;
        JoinNext();
    }
    void JoinedRoom() override { MaybeStart(); }
    void RelayPlayerConnected(const rc::Player&) override { MaybeStart(); }
    void RelayJoinRoomFailed(const rc::ErrorInfo&) override {
        ++totals_.errors;
        Later(100ms, [this] { JoinNext(); });
    }
    void OnError(const rc::ErrorInfo&) override { ++totals_.errors; }
    void ConnectionFail(rc::DisconnectCause) override { ++totals_.disconnects; }
    void OnRelayPlayerLeftRoom() override { JoinNext(); }

    void OnEvent(std::uint8_t code, const std::string& content, int sender) override {
        ++totals_.events_in;
        (void)sender;
        if (code == kTurnEvent) {
            json turn = json::parse(content, nullptr, false);
            if (turn.is_object() && turn.value("seat", -1) == client_.LocalActorNumber()) {
                Raise(kMoveEvent, json{{"turn", turn.value("turn", 0)}}.dump());
            }
        } else if (code == kMoveEvent && client_.IsMasterClient()) {
            json move = json::parse(content, nullptr, false);
            if (!move.is_object() || move.value("turn", -1) != turn_) return;
            totals_.latency.Record(Clock::now() - asked_at_);
            if (++turn_ >= s_.turns) {
                ++totals_.matches;
                Raise(kEndEvent, "null");
                return;
            }
            Later(std::chrono::milliseconds(s_.turn_interval_ms), [this] { AskTurn(); });
        } else if (code == kEndEvent) {
            ++generation_;
            client_.LeaveRoom(rc::RelayClient::StayInactive::kNo);
        }
    }

  private:
    void JoinNext() {
        if (!client_.IsConnectedAndReady() || client_.InRoom()) return;
        rc::RoomOptions options;
        options.lobby = "load";
        options.max_members = s_.members;
        options.player_ttl_ms = 1;
        options.empty_room_ttl_ms = 1000;
        started_ = false;
        client_.JoinOrCreateRoom(fmt::format("load-{}-{}", group_, generation_), options);
    }

    void MaybeStart() {
        if (started_ || !client_.IsMasterClient() || client_.RoomMemberCount() < s_.members) return;
        started_ = true;
        turn_ = 0;
        Later(std::chrono::milliseconds(s_.turn_interval_ms), [this] { AskTurn(); });
    }

    void AskTurn() {
        if (!client_.InRoom()) return;
        auto players = client_.Players();
        if (players.empty()) return;
        const int seat = players[turn_ % players.size()].actor;
        asked_at_ = Clock::now();
        Raise(kTurnEvent, json{{"turn", turn_}, {"seat", seat}}.dump());
    }

    void Raise(std::uint8_t code, const std::string& content) {
        ++totals_.events_out;
        client_.RaiseEvent(code, content);
    }

    template <typename F>
    void Later(std::chrono::milliseconds delay, F f) {
        timer_.expires_after(delay);
        timer_.async_wait([f = std::move(f)](boost::system::error_code ec) {
            if (!ec) f();
        });
    }

    rc::RelayClient client_;
    boost::asio::steady_timer timer_;
    const Settings& s_;
    Totals& totals_;
    int group_;
    int seat_;
    int generation_ = 0;
    int turn_ = 0;
    bool started_ = false;
    Clock::time_point asked_at_;
};

// A connection that only says hello and then stays quiet.
class Idler : public rc::IListener {
  public:
    Idler(boost::asio::io_context& io, const Settings& s, std::atomic<int>& ready)
        : client_(io), ready_(ready) {
        client_.SetListener(this);
        rc::ClientSettings cs;
        cs.host = s.host;
        cs.port = s.port;
        client_.Connect(cs);
    }
    ~Idler() override { client_.SetListener(nullptr); }
    void ConnectedToMaster() override { ++ready_; }
    void Close() { client_.Disconnect(); }

  private:
    rc::RelayClient client_;
    std::atomic<int>& ready_;
};

long RssKib(const std::string& status_path) {
    std::ifstream in(status_path);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    }
    return 0;
}

void RaiseFileLimit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}

}  // namespace

int main(int argc, char** argv) {
    Settings s;
    CLI::App app{"korvani-load: simulated players against a relay"};
    app.add_option("--host", s.host)->capture_default_str();
    app.add_option("--port", s.port)->capture_default_str();
    app.add_option("--rooms", s.rooms, "Rooms played at once")->capture_default_str();
    app.add_option("--members", s.members, "Players per room")->capture_default_str();
    app.add_option("--turns", s.turns, "Turns per match")->capture_default_str();
    app.add_option("--turn-interval-ms", s.turn_interval_ms)->capture_default_str();
    app.add_option("--duration", s.duration_s, "Seconds to run")->capture_default_str();
    app.add_option("--threads", s.threads, "Client threads")->capture_default_str();
    app.add_option("--idle-connections", s.idle_connections,
                   "Also measure the memory of this many idle connections")
        ->capture_default_str();
    app.add_option("--relay-pid", s.relay_pid, "The relay's process, for its memory");
    app.add_option("--ramp-per-second", s.ramp_per_second, "New connections per second")
        ->capture_default_str();
    app.add_option(
        "--token-prefix", s.token_prefix,
        "Players present tokens <prefix><n>; without it the relay needs --anonymous-rooms");
    app.add_flag("--in-process", s.in_process,
                 "Start a relay in this process (anonymous rooms, 2 threads) on a free port");
    CLI11_PARSE(app, argc, argv);
    spdlog::set_level(spdlog::level::warn);
    RaiseFileLimit();

    korvani::relay::PluginRegistry plugins;
    std::unique_ptr<korvani::relay::RelayServer> relay;
    if (s.in_process) {
        korvani::relay::Config config;
        config.port = 0;
        config.status_enabled = false;
        config.threads = 2;
        config.anonymous_rooms = true;
        config.connections_max = 1'000'000;
        relay = std::make_unique<korvani::relay::RelayServer>(config, plugins);
        std::string error;
        if (!relay->Start(error)) {
            fmt::print(stderr, "korvani-load: {}\n", error);
            return 1;
        }
        s.host = "127.0.0.1";
        s.port = relay->Port();
    }

    std::vector<std::unique_ptr<boost::asio::io_context>> ios;
    std::vector<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> work;
    std::vector<std::thread> threads;
    for (int i = 0; i < std::max(1, s.threads); ++i) {
        ios.push_back(std::make_unique<boost::asio::io_context>(1));
        work.push_back(boost::asio::make_work_guard(*ios.back()));
    }
    for (auto& io : ios)
        threads.emplace_back([io = io.get()] { io->run(); });

    // Memory of idle connections first, on a quiet relay. The objects live until the io threads
    // are gone: a callback may be running on them until then.
    std::vector<std::unique_ptr<Idler>> idlers;
    if (s.idle_connections > 0) {
        const std::string relay_status = s.relay_pid > 0
                                             ? "/proc/" + std::to_string(s.relay_pid) + "/status"
                                             : "/proc/self/status";
        const long before = RssKib(relay_status);
        static std::atomic<int> ready{0};
        for (int i = 0; i < s.idle_connections; ++i) {
            idlers.push_back(std::make_unique<Idler>(*ios[i % ios.size()], s, ready));
            if (i % 500 == 499) std::this_thread::sleep_for(50ms);
        }
        const auto deadline = Clock::now() + 30s;
        while (ready < s.idle_connections && Clock::now() < deadline)
            std::this_thread::sleep_for(20ms);
        std::this_thread::sleep_for(500ms);
        const long after = RssKib(relay_status);
        fmt::print("idle connections: {} ready, {:.1f} KiB each ({})\n", ready.load(),
                   static_cast<double>(after - before) / std::max(1, ready.load()),
                   s.relay_pid > 0 ? "relay process"
                                   : (s.in_process ? "this process: relay and clients"
                                                   : "this process: clients"));
        for (auto& idler : idlers)
            idler->Close();
        std::this_thread::sleep_for(500ms);
    }

    Totals totals;
    std::vector<std::unique_ptr<Player>> players;
    const int total = s.rooms * s.members;
    players.reserve(total);
    for (int i = 0; i < total; ++i) {
        players.push_back(std::make_unique<Player>(*ios[i % ios.size()], s, totals, i / s.members,
                                                   i % s.members));
    }
    const auto start = Clock::now();
    int started = 0;
    std::uint64_t last_matches = 0, last_events = 0;
    auto last = start;
    while (Clock::now() - start < std::chrono::seconds(s.duration_s)) {
        // Ramp up: a slice of the players per 100 ms.
        const int slice = std::max(1, s.ramp_per_second / 10);
        for (int i = 0; i < slice && started < total; ++i, ++started) {
            Player* p = players[started].get();
            boost::asio::post(*ios[started % ios.size()], [p] { p->Start(); });
        }
        std::this_thread::sleep_for(100ms);
        const auto now = Clock::now();
        if (now - last >= 1s) {
            const double dt = std::chrono::duration<double>(now - last).count();
            const auto m = totals.matches.load();
            const auto e = totals.events_in.load();
            fmt::print(
                "t={:>4.0f}s conn={} matches={} ({:.1f}/s) events/s={:.0f} p50={:.2f}ms "
                "p99={:.2f}ms errors={} drops={}\n",
                std::chrono::duration<double>(now - start).count(), totals.connected.load(), m,
                (m - last_matches) / dt, (e - last_events) / dt,
                totals.latency.QuantileMicros(0.5) / 1000,
                totals.latency.QuantileMicros(0.99) / 1000, totals.errors.load(),
                totals.disconnects.load());
            std::fflush(stdout);
            last_matches = m;
            last_events = e;
            last = now;
        }
    }
    const double secs = std::chrono::duration<double>(Clock::now() - start).count();
    fmt::print(
        "summary: {} players in {} rooms, {:.0f}s: {} matches ({:.2f}/s), {:.0f} events/s "
        "received, request->answer p50 {:.2f} ms p99 {:.2f} ms ({} samples), {} errors, "
        "{} disconnects\n",
        total, s.rooms, secs, totals.matches.load(), totals.matches.load() / secs,
        totals.events_in.load() / secs, totals.latency.QuantileMicros(0.5) / 1000,
        totals.latency.QuantileMicros(0.99) / 1000, totals.latency.Count(), totals.errors.load(),
        totals.disconnects.load());

    // Stop the players' threads before the players: a callback may be running on one.
    work.clear();
    for (auto& io : ios)
        io->stop();
    for (auto& t : threads)
        t.join();
    players.clear();
    idlers.clear();
    if (relay) relay->Stop(500ms);
    return 0;
}
