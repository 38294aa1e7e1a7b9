// Online matches end to end: the real backend (SQLite) and the real relay with the referee run
// in this test process on free loopback ports; the players are `korvani --headless --auto-play`
// processes. The referee's room is wrapped so that every SET_TURN and the result are written down
// with the referee's own board at that moment, in the same form the players' board logs use.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "api_harness.h"
#include "cuttable_proxy.h"
#include "referee/config.h"
#include "relay/plugin_registry.h"
#include "relay/relay_server.h"

namespace korvani::online::testing {

// The referee's side of the board log, shared with the plug-in on the relay's threads.
struct RefereeTrace {
    std::mutex mu;
    std::vector<std::string> lines;
    void Add(std::string line) {
        std::lock_guard lock(mu);
        lines.push_back(std::move(line));
    }
    std::vector<std::string> Lines() {
        std::lock_guard lock(mu);
        return lines;
    }
    std::size_t Count() {
        std::lock_guard lock(mu);
        return lines.size();
    }
    // The colour the referee's seat data gives each user id.
    std::map<std::string, int> colours;
    void SetColour(const std::string& user, int colour) {
        std::lock_guard lock(mu);
        colours[user] = colour;
    }
    std::map<std::string, int> Colours() {
        std::lock_guard lock(mu);
        return colours;
    }
};

// Registers "CustomPlugin": the real referee, with `config` and a seeded dice source, on a room
// that writes the trace.
void RegisterTracingReferee(relay::PluginRegistry& registry, const referee::RefereeConfig& config,
                            RefereeTrace& trace, std::uint64_t seed);

// What a player process is started with beyond its sign-in.
struct PlayerWay {
    std::string room{};                // a free table joined by name
    double fee = 0;                    // else the screens' way: this fee in the online dialog...
    std::uint16_t backend_port = 0;    // ...with the start-up checks against this backend
    std::string xvfb_run{};            // in a window under this xvfb-run, not headless
    std::string screenshots{};         // a folder for the pictures of the screens on the way
    std::vector<std::string> extra{};  // further options (a friends' table: --private ...)
    int timeout_s = 120;               // its --auto-play-timeout
    std::string chat{};                // chat to send during the match (auto-play's --chat)
};

// Polls `done` every 10 ms until it holds (true) or `timeout_ms` of wall time pass (false).
bool WaitFor(const std::function<bool()>& done, int timeout_ms);

// One `korvani --headless --auto-play` process.
class Player {
  public:
    Player(const std::string& mobile, const std::string& password, std::uint16_t relay_port,
           const std::string& room, const std::string& dir)
        : Player(mobile, password, relay_port, PlayerWay{.room = room}, dir) {}
    Player(const std::string& mobile, const std::string& password, std::uint16_t relay_port,
           const PlayerWay& way, const std::string& dir);
    ~Player();
    // The exit status once it ended within `timeout_ms`, else -1 (then it is killed).
    int Wait(int timeout_ms);
    bool Running();
    // Freezes the process for `how_long` (as a phone's app stalls), then lets it go on.
    void Stall(std::chrono::milliseconds how_long);
    std::vector<std::string> BoardLog() const;
    std::vector<std::string> ChatLog() const;  // every relayed chat line and where it showed
    std::string Output() const;                // its log, for failure messages

  private:
    pid_t pid_ = -1;
    int status_ = -1;
    std::string dir_;
};

class OnlineMatch {
  public:
    OnlineMatch();
    ~OnlineMatch();
    bool ok() const { return ok_; }
    const std::string& error() const { return error_; }

    api::test::Harness backend{api::test::Store::Sqlite};
    referee::RefereeConfig config;
    RefereeTrace trace;
    relay::PluginRegistry plugins;
    std::unique_ptr<relay::RelayServer> relay;
    std::string dir;

  private:
    bool ok_ = false;
    std::string error_;
};

}  // namespace korvani::online::testing
