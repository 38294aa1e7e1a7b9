/*
 * Runs the match under test in this process and starts the players as child processes. The fixture
 * starts a backend, then registers a referee wrapped in a tracing room, then starts the relay on
 * it; a player process connects to the relay's port. Events the referee raises pass through the
 * tracing room, which notes the board in a shared, mutex-guarded trace before it forwards them,
 * while the players write their own logs into a folder each. A test waits for the processes to end
 * and compares those logs with the trace, text against text.
 */
#include "online_fixture.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string_view>

#include <gtest/gtest.h>
#include <boost/asio.hpp>
#include <nlohmann/json.hpp>

#include "referee/dice.h"
#include "referee/referee.h"
#include "referee/register.h"

// POSIX leaves this declaration to the program; posix_spawn gets it below so that a player
// inherits the test's environment.
extern char** environ;

namespace korvani::online::testing {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using Ev = records::Constants::LudoEvent;

namespace {

// Dice that favour high values, so a whole match needs fewer rolls; seeded, so a failure
// replays.
class FastDice final : public referee::DiceSource {
  public:
    explicit FastDice(std::uint64_t seed) : state_(seed) {}
    // Of the ten entries 4 and 5 appear twice and 6 three times, so the mean roll is 4.2 instead
    // of 3.5.
    int Roll() override {
        // Every value stays possible: the last cells need exact throws.
        static constexpr int kFaces[] = {1, 2, 3, 4, 5, 6, 4, 5, 6, 6};
        return kFaces[Next() % 10];
    }
    // Draws from the same state as Roll, so each call shifts the rolls that follow: a seed replays
    // a match only if both are called in the same order. Two digits per byte, so 4 bytes give 8
    // characters.
    std::string RandomHex(int bytes) override {
        static constexpr char kHex[] = "0123456789abcdef";
        std::string out;
        for (int i = 0; i < bytes * 2; ++i)
            out += kHex[Next() % 16];
        return out;
    }

  private:
    // A linear congruential generator that wraps modulo 2^64. The low bits of such a generator
    // repeat after short periods, so the shift drops 33 of them and leaves a 31-bit value for the
    // callers' modulo.
    std::uint64_t Next() {
        state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
        return state_ >> 33;
    }
    std::uint64_t state_;
};

// The room as the referee sees it, writing down the referee's board whenever a turn is
// announced and when the result goes out.
class TracingRoom final : public relay::IRoom {
  public:
    TracingRoom(relay::IRoom& inner, RefereeTrace& trace) : inner_(inner), trace_(trace) {}
    // Set once the referee exists, since the referee's constructor needs this room first. Until
    // then it is null, and RaiseEvent writes no board lines.
    referee::Referee* referee = nullptr;

    const std::string& Name() const override { return inner_.Name(); }
    const std::string& Lobby() const override { return inner_.Lobby(); }
    int MaxMembers() const override { return inner_.MaxMembers(); }
    const nlohmann::json& Properties() const override { return inner_.Properties(); }
    std::vector<relay::MemberInfo> Members() const override { return inner_.Members(); }
    void SetProperties(const nlohmann::json& changed) override { inner_.SetProperties(changed); }
    void SetOpen(bool open) override { inner_.SetOpen(open); }
    // Traces first and forwards last: the line is in the trace before a player can react to the
    // event, and content is still whole for parsing, as the final call moves it away.
    void RaiseEvent(std::uint8_t code, std::string content,
                    std::span<const relay::ActorNr> to) override {
        if (referee && code == records::Code(Ev::SET_TURN)) {
            const auto turn = nlohmann::json::parse(content, nullptr, false);
            trace_.Add(Line("turn " + turn.value("UserId", std::string("?"))));
        } else if (code == records::Code(Ev::SET_PLAYER_DATA)) {
            // The last argument turns parse exceptions off; text that fails to parse gives a
            // discarded value, which is no array, so no colour is recorded.
            const auto list = nlohmann::json::parse(content, nullptr, false);
            if (list.is_array())
                for (const auto& p : list)
                    if (p.is_object() && p.contains("ColorIndex"))
                        trace_.SetColour(p.value("UserId", std::string()),
                                         std::stoi(p["ColorIndex"].get<std::string>()));
        } else if (referee && code == records::Code(Ev::NEW_GAME_WIN) && !result_written_) {
            // Only the first win event writes a result line, so the trace keeps a single one even
            // if the event is raised again for other receivers.
            result_written_ = true;
            trace_.Add(Line("result"));
        }
        inner_.RaiseEvent(code, std::move(content), to);
    }
    void RemoveMember(relay::ActorNr actor, const std::string& reason) override {
        inner_.RemoveMember(actor, reason);
    }
    void SetRejoinUsers(std::vector<std::string> user_ids) override {
        inner_.SetRejoinUsers(std::move(user_ids));
    }
    TimerId StartTimer(std::chrono::milliseconds delay, std::function<void()> fire) override {
        return inner_.StartTimer(delay, std::move(fire));
    }
    void CancelTimer(TimerId id) override { inner_.CancelTimer(id); }
    std::chrono::steady_clock::time_point Now() const override { return inner_.Now(); }
    void CallBackend(const std::string& path, nlohmann::json body, BackendDone done) override {
        inner_.CallBackend(path, std::move(body), std::move(done));
    }

  private:
    // "<head> <user> i i i i ... rank <user> r", users in id order: the players' form.
    std::string Line(const std::string& head) const {
        // Reads the referee's live state, so it must run inside the referee's own call to
        // RaiseEvent and with the referee pointer set. With user u1 placed first and u2 still
        // playing, the head "result" gives "result u1 placed u2 3 9 0 0 rank u1 1".
        const rules::MatchState& s = referee->state();
        // The map sorts by user id, so the line does not depend on the order of joining or
        // seating. Members without a position are left out.
        std::map<std::string, int> seats;
        for (const auto& m : inner_.Members())
            if (auto pos = referee->PositionOf(m.user_id)) seats[m.user_id] = *pos;
        std::ostringstream line;
        line << head;
        for (const auto& [user, pos] : seats) {
            line << " " << user;
            if (s.rank[pos] > 0) {
                line << " placed";  // a placed player's pins leave the board
                continue;
            }
            // The cast makes the stream print a number even where the stored index is a
            // character-sized integer.
            for (int n = 0; n < 4; ++n)
                line << " " << static_cast<int>(s.board_index[rules::PinId(pos, n)]);
        }
        // A second pass, because the ranks follow after all the pins; a rank of 0 means not placed
        // yet and prints nothing.
        for (const auto& [user, pos] : seats)
            if (s.rank[pos] > 0) line << " rank " << user << " " << static_cast<int>(s.rank[pos]);
        return line.str();
    }

    relay::IRoom& inner_;
    RefereeTrace& trace_;
    bool result_written_ = false;
};

// Owns the traced room and the referee on it; every hook goes to the referee.
class TracedReferee final : public relay::IRoomPlugin {
  public:
    // The room is built first because the referee takes a reference to it, and the pointer back is
    // filled in last.
    TracedReferee(relay::IRoom& room, const referee::RefereeConfig& config, RefereeTrace& trace,
                  std::uint64_t seed)
        : room_(std::make_unique<TracingRoom>(room, trace)),
          referee_(std::make_unique<referee::Referee>(*room_, config,
                                                      std::make_unique<FastDice>(seed))) {
        room_->referee = referee_.get();
    }
    void OnCreated() override { referee_->OnCreated(); }
    void OnJoined(const relay::MemberInfo& m, bool rejoined) override {
        referee_->OnJoined(m, rejoined);
    }
    void OnLeft(const relay::MemberInfo& m, bool inactive) override {
        referee_->OnLeft(m, inactive);
    }
    bool TakesOverEvent(std::uint8_t code) const override { return referee_->TakesOverEvent(code); }
    void OnEvent(relay::ActorNr sender, std::uint8_t code, const std::string& content) override {
        referee_->OnEvent(sender, code, content);
    }
    void OnCall(relay::ActorNr sender, const std::string& name, const nlohmann::json& args,
                std::function<void(relay::CallResult)> reply) override {
        referee_->OnCall(sender, name, args, std::move(reply));
    }
    void OnClosing() override { referee_->OnClosing(); }

  private:
    // The room goes last: the referee may still use it while it is destroyed.
    std::unique_ptr<TracingRoom> room_;
    // Declared after room_, as members are built in this order and destroyed in reverse.
    std::unique_ptr<referee::Referee> referee_;
};

std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

void RegisterTracingReferee(relay::PluginRegistry& registry, const referee::RefereeConfig& config,
                            RefereeTrace& trace, std::uint64_t seed) {
    // The config is copied here, so later changes to the caller's object don't reach the rooms;
    // the trace is held by reference and must outlive them. Each room gets new dice from the same
    // seed, so its sequence starts afresh.
    registry.Register(referee::kPluginName, [config, &trace, seed](relay::IRoom& room) {
        return std::make_unique<TracedReferee>(room, config, trace, seed);
    });
}

// The condition is tested before the clock, so it is tried at least once even with a timeout of 0.
// It runs on the calling thread, and a slow one can overrun the limit.
bool WaitFor(const std::function<bool()>& done, int timeout_ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// ---- The players ----

Player::Player(const std::string& mobile, const std::string& password, std::uint16_t relay_port,
               const PlayerWay& way, const std::string& dir)
    : dir_(dir) {
    std::filesystem::create_directories(dir + "/data");
    {
        // The inner scope closes the file, and so flushes it, before the process that reads it is
        // started.
        std::ofstream secret(dir + "/password");
        secret << password << "\n";
    }
    const std::string relay = "127.0.0.1:" + std::to_string(relay_port);
    std::vector<std::string> args = {KORVANI_BINARY,
                                     "--headless",
                                     "--auto-play",
                                     "--relay",
                                     relay,
                                     "--user",
                                     mobile,
                                     "--password-file",
                                     dir + "/password",
                                     "--board-log",
                                     dir + "/board",
                                     "--data-dir",
                                     dir + "/data",
                                     "--frame-step",
                                     "0.1",
                                     "--auto-play-timeout",
                                     std::to_string(way.timeout_s)};
    if (!way.room.empty()) args.insert(args.end(), {"--room", way.room});
    args.insert(args.end(), {"--chat-log", dir + "/chat"});
    if (!way.chat.empty()) args.insert(args.end(), {"--chat", way.chat});
    if (!way.xvfb_run.empty()) {
        args.erase(std::find(args.begin(), args.end(), "--headless"));
        // xvfb-run keeps its authority file in a temporary folder of TMPDIR and removes it at
        // the end (exit 5 when that fails): each window gets a folder of its own, and a server
        // number from this process's, so nothing is shared with another run.
        const std::string tmp = dir + "/xvfb-tmp";
        std::filesystem::create_directories(tmp);
        // Goes in front of the game's own path, so env becomes the program to spawn and the game
        // an argument of xvfb-run. The number falls in 200 to 899: process 12345 gives 200 + 445 =
        // 645.
        args.insert(args.begin(), {"/usr/bin/env", "TMPDIR=" + tmp, way.xvfb_run, "-a", "-n",
                                   std::to_string(200 + getpid() % 700)});
    }
    if (!way.screenshots.empty()) args.insert(args.end(), {"--screenshots", way.screenshots});
    if (way.fee > 0) {
        // A stream prints 0.5 as "0.5", where std::to_string would give "0.500000".
        std::ostringstream fee;
        fee << way.fee;
        args.insert(args.end(), {"--fee", fee.str(), "--backend",
                                 "http://127.0.0.1:" + std::to_string(way.backend_port) + "/"});
    }
    args.insert(args.end(), way.extra.begin(), way.extra.end());
    // These pointers lead into the strings of args, so args must not change from here until the
    // spawn. The closing null ends the list.
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string out = dir + "/output";
    // Order matters: descriptor 1 is opened on the file first, then 2 is made a copy of it. Both
    // share one file offset, so output and errors don't overwrite each other.
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    // posix_spawn does not search PATH, so argv[0] has to be a path. On failure pid_ may hold
    // anything, so it is reset; Running then says false and Wait returns -1.
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
}

// Waiting after the kill leaves no zombie, and the process has ended before the fixture, which
// outlives the players in the tests, removes their folder.
Player::~Player() {
    if (Running()) {
        ::kill(pid_, SIGKILL);
        waitpid(pid_, &status_, 0);
    }
}

bool Player::Running() {
    // A status_ of -1 means not collected yet. A process can be collected only once, and its
    // number may be reused afterwards, so later calls must stop here.
    if (pid_ <= 0 || status_ != -1) return false;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
        // Death by a signal is told apart from a normal exit as shells do it: SIGKILL, 9, becomes
        // 137.
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return false;
    }
    return true;
}

int Player::Wait(int timeout_ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (Running()) {
        if (std::chrono::steady_clock::now() > end) {
            ::kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
            // Marks the process as collected, so Running and the destructor leave the number
            // alone. This call returns -1, a later Wait returns -2.
            status_ = -2;
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return status_;
}

// Blocks the caller for the whole pause. The process's sockets stay open meanwhile, so what
// arrives queues up until it goes on.
void Player::Stall(std::chrono::milliseconds how_long) {
    if (!Running()) return;
    ::kill(pid_, SIGSTOP);
    std::this_thread::sleep_for(how_long);
    ::kill(pid_, SIGCONT);
}

// Can be read while the player still runs, and then gives what has been written so far; a file
// that is not there yet gives an empty list.
std::vector<std::string> Player::BoardLog() const {
    std::vector<std::string> lines;
    std::ifstream in(dir_ + "/board");
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

std::vector<std::string> Player::ChatLog() const {
    std::vector<std::string> lines;
    std::ifstream in(dir_ + "/chat");
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

std::string Player::Output() const {
    std::string text = ReadFile(dir_ + "/output");
    // The end is what matters; the whole log of a long match drowns the failure.
    constexpr std::size_t kTailBytes = 6000;
    return text.size() > kTailBytes ? text.substr(text.size() - kTailBytes) : text;
}

// ---- The services ----

OnlineMatch::OnlineMatch() {
    if (!backend.ok()) {
        error_ = "backend: " + backend.error();
        return;
    }
    dir = api::test::MakeTempDir("korvani-online");
    // The referee's pacing shortened to what the headless players need (they run on a virtual
    // clock, many frames per real second).
    config.search_seconds = 30;
    config.roll_animation_ms = 80;
    config.action_time = 6;  // 5 ms per cell
    config.bite_cell_ms = 2;
    config.settle_pause_ms = 20;
    // Must follow the settings above, because registering copies them, and come before the relay
    // starts with these plugins.
    RegisterTracingReferee(plugins, config, trace, 7);
    relay::Config rc;
    // Port 0 lets the system pick a free one, so runs side by side don't collide; the tests ask
    // the relay for the real number.
    rc.port = 0;
    rc.status_port = 0;
    rc.status_enabled = false;
    rc.backend_url = "http://127.0.0.1:" + std::to_string(backend.port) + "/";
    rc.internal_secret = backend.secret;
    rc.messages_per_second_max = 1000;
    rc.messages_burst_max = 2000;
    relay = std::make_unique<relay::RelayServer>(rc, plugins);
    if (!relay->Start(error_)) return;
    ok_ = true;
}

OnlineMatch::~OnlineMatch() {
    // The relay is stopped before the folder goes and while the trace its rooms write to still
    // exists. It is null if the backend failed.
    if (relay) relay->Stop();
    // The overload of remove_all that takes an error code reports a failed removal there instead
    // of throwing out of the destructor.
    std::error_code ignored;
    // KORVANI_KEEP_TEST_FILES keeps the players' whole logs of a failed run for reading
    // ("all": after a run that passed too).
    const char* keep_files = std::getenv("KORVANI_KEEP_TEST_FILES");
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    // Setting the variable to anything, even to nothing, keeps a failed test's files; a passed
    // test needs "all". Outside a running test there is no test info, hence the null check.
    const bool keep =
        keep_files && ((test && test->result()->Failed()) || std::string_view(keep_files) == "all");
    if (keep)
        std::fprintf(stderr, "kept the players' files in %s\n", dir.c_str());
    else if (!dir.empty())
        std::filesystem::remove_all(dir, ignored);
}

}  // namespace korvani::online::testing
