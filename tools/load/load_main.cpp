// korvani-load: many simulated phones playing real matches through a relay and its referee.
// Each player signs in with a session token, finds a free public table the way the lobby does
// (a random join in the composite lobby with the "RoomProperties" filter that opens a room when
// none is found; `--matchmaking two-step` creates it with a request of its own after the failed
// search, as older clients do), asks for its seat, and answers the referee's SET_TURN and
// RESPONSE_DICE_NUMBER broadcasts with legal requests (the computer's choice of pin, picked after
// the dice animation as a player's eyes would). When its match ends it looks for the next one.
//
// Players arrive at the ramp's pace, or all of them at random moments within
// `--arrive-within-ms`. It reports how many players were seated in full rooms (every seat taken
// by a player, not by the referee's computer players) and how many rooms they opened, the
// request-to-answer latency (SEND_DICE_NUMBER to its RESPONSE_DICE_NUMBER,
// PIN_SELECTED to its RESPONSE_PIN_SELECTED) as p50/p95/p99, the connections, the rooms seated
// and playing, matches finished, errors, the relay's CPU and memory, and first the memory each
// idle connection costs the relay.
//
// Players run on a few io_contexts with one thread each, so every player's callbacks and its
// timer run on one thread; the counters shared by all of them are atomics.
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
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

#include "load/match_follower.h"
#include "load/stand_in_backend.h"
#include "referee/register.h"
#include "relay/metrics.h"
#include "relay/plugin_registry.h"
#include "relay/relay_server.h"
#include "relayclient/relay_client.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using json = nlohmann::json;
using ojson = nlohmann::ordered_json;
namespace rc = korvani::relayclient;
namespace load = korvani::load;

struct Settings {
    std::string host = "127.0.0.1";
    std::uint16_t port = 5055;
    int rooms = 100;
    int members = 4;
    int duration_s = 60;
    int warmup_s = 10;
    int threads = 2;
    int idle_connections = 0;
    int relay_pid = 0;
    int ramp_per_second = 1000;
    int pin_delay_ms = 1700;  // the referee's dice animation is 1.6 s
    std::string token_prefix = "load-";
    int stand_in_port = -1;  // >= 0: run the stand-in backend on this port (0: any)
    bool in_process = false;
    int pace_percent = 100;    // in-process referee only
    int arrive_within_ms = 0;  // > 0: every player starts at a random moment in this window
    unsigned seed = 1;
    bool two_step = false;  // search, then create after "no match" (what older clients do)
    std::string Lobby() const { return fmt::format("multiplayer_free_Classic_0_{}", members); }
};

struct Totals {
    std::atomic<std::int64_t> connected{0};
    std::atomic<std::int64_t> in_room{0};  // players in a room
    std::atomic<std::int64_t> playing{0};  // players whose match runs
    std::atomic<std::int64_t> rooms{0};    // rooms with their creator in them
    std::atomic<std::int64_t> rooms_playing{0};
    std::atomic<std::int64_t> rooms_opened{0};  // rooms players created, over the whole run
    std::atomic<std::int64_t> seated_full{0};   // players who sat in a room with every seat taken
    std::atomic<std::uint64_t> matches{0};
    std::atomic<std::uint64_t> aborted{0};
    std::atomic<std::uint64_t> events_in{0};
    std::atomic<std::uint64_t> requests{0};
    std::atomic<std::uint64_t> answers{0};
    std::atomic<std::uint64_t> errors{0};
    std::atomic<std::uint64_t> warnings{0};
    std::atomic<std::uint64_t> disconnects{0};
    std::atomic<bool> measuring{false};
    korvani::relay::LatencyHistogram latency;
};

std::string RoomPropertiesText(const Settings& s, const std::string& room) {
    ojson rp{{"LobbyName", s.Lobby()}, {"BetId", ""},      {"BetType", "Online"},
             {"GameMode", "Classic"},  {"BetAmount", "0"}, {"MaxPlayer", s.members},
             {"GameRoom", room}};
    return rp.dump();
}

// One simulated phone. Its callbacks and its timer run on its io_context's only thread.
class Player : public rc::IListener {
  public:
    Player(boost::asio::io_context& io, const Settings& s, Totals& totals, int index)
        : client_(io),
          timer_(io),
          s_(s),
          totals_(totals),
          index_(index),
          user_(s.token_prefix + std::to_string(index)),
          follower_(user_) {
        client_.SetListener(this);
    }
    ~Player() override { client_.SetListener(nullptr); }

    // On the player's own thread.
    void StartAfter(std::chrono::milliseconds delay) {
        Later(delay, [this] { Start(); });
    }
    void Start() {
        rc::ClientSettings cs;
        cs.host = s_.host;
        cs.port = s_.port;
        cs.token = user_;
        client_.Connect(cs);
    }

    void ConnectedToMaster() override {
        ++totals_.connected;
        connected_ = true;
        if (client_.UserId().empty()) {
            ++totals_.errors;  // the backend did not vouch for the token
            return;
        }
        FindMatch();
    }
    void RelayJoinRandomFailed(const rc::ErrorInfo&) override {
        const std::string room = NextRoomName();
        client_.JoinOrCreateRoom(room, RoomOptionsFor(room));
    }
    void RelayJoinRoomFailed(const rc::ErrorInfo&) override {
        ++totals_.errors;
        Later(100ms, [this] { FindMatch(); });
    }
    void CreatedRoom() override {
        creator_ = true;
        ++totals_.rooms_opened;
    }
    void JoinedRoom() override {
        if (creator_) ++totals_.rooms;
        ++totals_.in_room;
        in_room_ = true;
        CountIfFull();
        Raise(follower_.Init());
    }
    void RelayPlayerConnected(const rc::Player&) override { CountIfFull(); }
    void OnRelayPlayerLeftRoom() override {
        LeftRoom();
        FindMatch();
    }
    void OnError(const rc::ErrorInfo&) override { ++totals_.errors; }
    void ConnectionFail(rc::DisconnectCause) override {
        ++totals_.disconnects;
        if (connected_) --totals_.connected;
        connected_ = false;
        LeftRoom();
    }

    void OnEvent(std::uint8_t code, const std::string& content, int sender) override {
        if (sender != 0) return;  // another phone's request; the referee answers it
        ++totals_.events_in;
        const int answers = follower_.answers();
        const bool was_running = follower_.running();
        const int warnings = follower_.warnings();
        auto requests = follower_.Apply(code, content);
        if (follower_.answers() != answers && asked_at_) {
            ++totals_.answers;
            if (totals_.measuring) totals_.latency.Record(Clock::now() - *asked_at_);
            asked_at_.reset();
        }
        if (follower_.warnings() != warnings) ++totals_.warnings;
        if (!was_running && follower_.running()) {
            ++totals_.playing;
            if (creator_) ++totals_.rooms_playing;
            counted_playing_ = true;
        }
        for (auto& r : requests) {
            if (r.kind == load::Request::Kind::Pick) {
                Later(std::chrono::milliseconds(s_.pin_delay_ms), [this, r] { Ask(r); });
            } else {
                Ask(r);
            }
        }
        if (follower_.over() || follower_.aborted() || follower_.removed()) {
            if (follower_.over() && follower_.position() == 0) ++totals_.matches;
            if (follower_.aborted()) ++totals_.aborted;
            timer_.cancel();
            asked_at_.reset();
            client_.LeaveRoom(rc::RelayClient::StayInactive::kNo);
        }
    }

  private:
    void FindMatch() {
        if (!client_.IsConnectedAndReady() || client_.InRoom()) return;
        follower_ = load::MatchFollower(user_);
        const json expected{{"RoomProperties", RoomPropertiesText(s_, "")}};
        if (s_.two_step) {
            client_.JoinRandomRoom(s_.Lobby(), expected, s_.members, true);
            return;
        }
        const std::string room = NextRoomName();
        client_.JoinRandomOrCreateRoom(s_.Lobby(), expected, s_.members, true, room,
                                       RoomOptionsFor(room));
    }
    std::string NextRoomName() { return fmt::format("load-{}-{}", index_, generation_++); }
    // The options the game's lobby gives a public table it opens.
    rc::RoomOptions RoomOptionsFor(const std::string& room) const {
        rc::RoomOptions o;
        o.lobby = s_.Lobby();
        o.max_members = s_.members;
        o.player_ttl_ms = 1;
        o.empty_room_ttl_ms = 360000;
        o.plugin = "CustomPlugin";
        o.properties = json{{"RoomProperties", RoomPropertiesText(s_, room)}};
        return o;
    }
    void CountIfFull() {
        if (seated_full_ || !client_.InRoom() || client_.RoomMemberCount() < s_.members) return;
        seated_full_ = true;
        ++totals_.seated_full;
    }
    void LeftRoom() {
        if (in_room_) --totals_.in_room;
        if (in_room_ && creator_) --totals_.rooms;
        if (counted_playing_) --totals_.playing;
        if (counted_playing_ && creator_) --totals_.rooms_playing;
        in_room_ = counted_playing_ = creator_ = false;
    }
    void Ask(const load::Request& r) {
        if (r.kind != load::Request::Kind::Init) {
            asked_at_ = Clock::now();
            ++totals_.requests;
        }
        Raise(r);
    }
    void Raise(const load::Request& r) { client_.RaiseEvent(r.code, r.content); }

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
    int index_;
    std::string user_;
    load::MatchFollower follower_;
    int generation_ = 0;
    bool connected_ = false;
    bool creator_ = false;  // this player created the room it is in (counts the room)
    bool in_room_ = false;
    bool counted_playing_ = false;
    bool seated_full_ = false;  // counted in Totals::seated_full (once per run)
    std::optional<Clock::time_point> asked_at_;
};

// A connection that only says hello and then stays quiet.
class Idler : public rc::IListener {
  public:
    Idler(boost::asio::io_context& io, const Settings& s, int index, std::atomic<int>& ready)
        : client_(io), ready_(ready) {
        client_.SetListener(this);
        rc::ClientSettings cs;
        cs.host = s.host;
        cs.port = s.port;
        // Signed in like an idle phone in the lobby: the relay holds only so many anonymous
        // connections.
        cs.token = s.token_prefix + "idle-" + std::to_string(index);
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

// User plus system CPU time of a process, in seconds.
double CpuSeconds(const std::string& stat_path) {
    std::ifstream in(stat_path);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto close = text.rfind(')');  // the command name may hold spaces
    if (close == std::string::npos) return 0;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    double utime = 0, stime = 0;
    for (int i = 3; fields >> field; ++i) {
        if (i == 14) utime = std::stod(field);
        if (i == 15) {
            stime = std::stod(field);
            break;
        }
    }
    return (utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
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
    CLI::App app{"korvani-load: simulated phones playing matches through a relay"};
    app.add_option("--host", s.host)->capture_default_str();
    app.add_option("--port", s.port)->capture_default_str();
    app.add_option("--rooms", s.rooms, "Rooms played at once")->capture_default_str();
    app.add_option("--members", s.members, "Players per room")
        ->check(CLI::Range(2, 4))
        ->capture_default_str();
    app.add_option("--duration", s.duration_s, "Seconds to run")->capture_default_str();
    app.add_option("--warmup", s.warmup_s,
                   "Seconds after the last player started before latencies count")
        ->capture_default_str();
    app.add_option("--threads", s.threads, "Client threads")->capture_default_str();
    app.add_option("--idle-connections", s.idle_connections,
                   "First measure the memory of this many idle connections")
        ->capture_default_str();
    app.add_option("--relay-pid", s.relay_pid, "The relay's process, for its memory and CPU");
    app.add_option("--ramp-per-second", s.ramp_per_second, "New connections per second")
        ->capture_default_str();
    app.add_option("--pin-delay-ms", s.pin_delay_ms,
                   "Wait after the dice before choosing a pin (the referee's dice animation)")
        ->capture_default_str();
    app.add_option("--token-prefix", s.token_prefix,
                   "Players present the tokens <prefix><n>, which the backend must vouch for")
        ->capture_default_str();
    app.add_option("--stand-in-backend-port", s.stand_in_port,
                   "Run a stand-in backend on 127.0.0.1:PORT that vouches for the players' "
                   "tokens and accepts the referee's calls (start the relay with --backend "
                   "http://127.0.0.1:PORT/)");
    app.add_flag("--in-process", s.in_process,
                 "Start the relay with the referee and a stand-in backend in this process");
    app.add_option("--referee-pace-percent", s.pace_percent,
                   "In-process referee: scales its animation pauses")
        ->check(CLI::Range(1, 100))
        ->capture_default_str();
    app.add_option("--arrive-within-ms", s.arrive_within_ms,
                   "Start every player at a random moment within this many milliseconds "
                   "(instead of the ramp)")
        ->check(CLI::NonNegativeNumber)
        ->capture_default_str();
    app.add_option("--seed", s.seed, "Seed of the arrival moments")->capture_default_str();
    std::string matchmaking = "atomic";
    app.add_option("--matchmaking", matchmaking,
                   "atomic: a random join that opens a room when none fits; two-step: a random "
                   "join, then a create after \"no match\" (older clients)")
        ->check(CLI::IsMember({"atomic", "two-step"}))
        ->capture_default_str();
    CLI11_PARSE(app, argc, argv);
    s.two_step = matchmaking == "two-step";
    spdlog::set_level(spdlog::level::warn);
    RaiseFileLimit();

    // The stand-in backend has a thread of its own, so that it never delays a player.
    boost::asio::io_context backend_io(1);
    auto backend_work = boost::asio::make_work_guard(backend_io);
    std::unique_ptr<load::StandInBackend> stand_in;
    std::thread backend_thread;
    if (s.stand_in_port >= 0 || s.in_process) {
        stand_in = std::make_unique<load::StandInBackend>(
            backend_io, static_cast<std::uint16_t>(std::max(0, s.stand_in_port)), s.token_prefix);
        std::string error;
        if (!stand_in->Start(error)) {
            fmt::print(stderr, "korvani-load: {}\n", error);
            return 1;
        }
        backend_thread = std::thread([&] { backend_io.run(); });
        fmt::print("stand-in backend on 127.0.0.1:{}\n", stand_in->Port());
    }

    korvani::relay::PluginRegistry plugins;
    std::unique_ptr<korvani::relay::RelayServer> relay;
    if (s.in_process) {
        korvani::referee::Register(plugins, korvani::referee::ScaledPacing(
                                                korvani::referee::RefereeConfig{}, s.pace_percent));
        korvani::relay::Config config;
        config.port = 0;
        config.status_enabled = false;
        config.threads = 2;
        config.connections_max = 1'000'000;
        config.backend_url = fmt::format("http://127.0.0.1:{}/", stand_in->Port());
        config.internal_secret = "load";
        relay = std::make_unique<korvani::relay::RelayServer>(config, plugins);
        std::string error;
        if (!relay->Start(error)) {
            fmt::print(stderr, "korvani-load: {}\n", error);
            return 1;
        }
        s.host = "127.0.0.1";
        s.port = relay->Port();
    }
    const std::string relay_proc =
        s.relay_pid > 0 ? "/proc/" + std::to_string(s.relay_pid) : "/proc/self";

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
        const long before = RssKib(relay_proc + "/status");
        static std::atomic<int> ready{0};
        for (int i = 0; i < s.idle_connections; ++i) {
            idlers.push_back(std::make_unique<Idler>(*ios[i % ios.size()], s, i, ready));
            if (i % 500 == 499) std::this_thread::sleep_for(50ms);
        }
        const auto deadline = Clock::now() + 30s;
        while (ready < s.idle_connections && Clock::now() < deadline)
            std::this_thread::sleep_for(20ms);
        std::this_thread::sleep_for(500ms);
        const long after = RssKib(relay_proc + "/status");
        fmt::print("idle connections: {} ready, relay RSS {} -> {} KiB, {:.1f} KiB each ({})\n",
                   ready.load(), before, after,
                   static_cast<double>(after - before) / std::max(1, ready.load()),
                   s.relay_pid > 0 ? "relay process"
                                   : (s.in_process ? "this process: relay and clients"
                                                   : "this process: clients"));
        for (auto& idler : idlers)
            idler->Close();
        std::this_thread::sleep_for(1s);
    }

    Totals totals;
    std::vector<std::unique_ptr<Player>> players;
    const int total = s.rooms * s.members;
    players.reserve(total);
    for (int i = 0; i < total; ++i)
        players.push_back(std::make_unique<Player>(*ios[i % ios.size()], s, totals, i));

    const auto start = Clock::now();
    std::optional<Clock::time_point> measure_from;
    double cpu_from = 0, own_cpu_from = 0;
    int started = 0;
    std::uint64_t last_answers = 0;
    auto last = start;
    if (s.arrive_within_ms > 0) {
        std::mt19937 random(s.seed);
        std::uniform_int_distribution<int> moment(0, s.arrive_within_ms - 1);
        for (; started < total; ++started) {
            Player* p = players[started].get();
            const auto delay = std::chrono::milliseconds(moment(random));
            boost::asio::post(*ios[started % ios.size()], [p, delay] { p->StartAfter(delay); });
        }
    }
    while (Clock::now() - start < std::chrono::seconds(s.duration_s)) {
        // Ramp up: a slice of the players per 100 ms.
        const int slice = std::max(1, s.ramp_per_second / 10);
        for (int i = 0; i < slice && started < total; ++i, ++started) {
            Player* p = players[started].get();
            boost::asio::post(*ios[started % ios.size()], [p] { p->Start(); });
        }
        std::this_thread::sleep_for(100ms);
        const auto now = Clock::now();
        if (started == total && !measure_from) {
            measure_from = now + std::chrono::seconds(s.warmup_s) +
                           std::chrono::milliseconds(s.arrive_within_ms);
        }
        if (measure_from && !totals.measuring && now >= *measure_from) {
            totals.measuring = true;
            cpu_from = CpuSeconds(relay_proc + "/stat");
            own_cpu_from = CpuSeconds("/proc/self/stat");
            measure_from = now;
        }
        if (now - last >= 1s) {
            const double dt = std::chrono::duration<double>(now - last).count();
            const auto a = totals.answers.load();
            fmt::print(
                "t={:>4.0f}s conn={} in rooms={} playing={} rooms={} playing={} matches={} "
                "answers/s={:.0f} "
                "p50={:.2f}ms p95={:.2f}ms p99={:.2f}ms errors={} drops={}{}\n",
                std::chrono::duration<double>(now - start).count(), totals.connected.load(),
                totals.in_room.load(), totals.playing.load(), totals.rooms.load(),
                totals.rooms_playing.load(), totals.matches.load(), (a - last_answers) / dt,
                totals.latency.QuantileMicros(0.5) / 1000,
                totals.latency.QuantileMicros(0.95) / 1000,
                totals.latency.QuantileMicros(0.99) / 1000, totals.errors.load(),
                totals.disconnects.load(), totals.measuring ? "" : " (warming up)");
            std::fflush(stdout);
            last_answers = a;
            last = now;
        }
    }
    const auto end = Clock::now();
    const double measured_s =
        totals.measuring ? std::chrono::duration<double>(end - *measure_from).count() : 0;
    const double cpu = totals.measuring ? CpuSeconds(relay_proc + "/stat") - cpu_from : 0;
    const double own_cpu =
        totals.measuring && s.relay_pid > 0 ? CpuSeconds("/proc/self/stat") - own_cpu_from : 0;
    fmt::print(
        "summary: {} players, {} connected, {} in rooms, {} playing; rooms {} (playing {}); "
        "seated in full rooms {} ({:.1f} %), {} rooms opened; {} matches finished, "
        "{} ended without opponents; request->answer over {:.0f}s: p50 {:.2f} ms p95 {:.2f} ms "
        "p99 {:.2f} ms ({} samples, {:.0f}/s); {} events received; {} errors, {} refused "
        "requests, {} disconnects; {} CPU {:.2f} cores, RSS {} KiB; load tool CPU {:.2f} "
        "cores\n",
        total, totals.connected.load(), totals.in_room.load(), totals.playing.load(),
        totals.rooms.load(), totals.rooms_playing.load(), totals.seated_full.load(),
        100.0 * static_cast<double>(totals.seated_full.load()) / std::max(1, total),
        totals.rooms_opened.load(), totals.matches.load(), totals.aborted.load(), measured_s,
        totals.latency.QuantileMicros(0.5) / 1000, totals.latency.QuantileMicros(0.95) / 1000,
        totals.latency.QuantileMicros(0.99) / 1000, totals.latency.Count(),
        measured_s > 0 ? totals.latency.Count() / measured_s : 0.0, totals.events_in.load(),
        totals.errors.load(), totals.warnings.load(), totals.disconnects.load(),
        s.relay_pid > 0 ? "relay" : "this process", measured_s > 0 ? cpu / measured_s : 0.0,
        RssKib(relay_proc + "/status"), measured_s > 0 ? own_cpu / measured_s : 0.0);

    // Stop the players' threads before the players: a callback may be running on one.
    work.clear();
    for (auto& io : ios)
        io->stop();
    for (auto& t : threads)
        t.join();
    players.clear();
    idlers.clear();
    if (relay) relay->Stop(500ms);
    if (stand_in) {
        boost::asio::post(backend_io, [&] { stand_in->Stop(); });
        backend_work.reset();
        backend_io.stop();
        backend_thread.join();
    }
    return 0;
}
