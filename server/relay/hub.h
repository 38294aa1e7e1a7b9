// The shared directory of the relay service: rooms by name, lobbies with their subscribers, the
// lobbies' room listings (in an IRoomDirectory) and the live sessions. It is the only state
// shared across rooms; each map has its own mutex, held only for lookups and small updates, never
// while a room or session runs. Rooms and sessions keep their own state on their own strands.
// Owned by RelayServer. Lock order: lobbies_mu_, then the directory's, then rooms_mu_.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <nlohmann/json.hpp>

#include "relay/backend.h"
#include "relay/config.h"
#include "relay/io_pool.h"
#include "relay/matching.h"
#include "relay/metrics.h"
#include "relay/plugin_registry.h"
#include "relay/room_directory.h"

namespace korvani::relay {

class Room;
class Session;

class Hub {
  public:
    Hub(IoPool& pool, const Config& config, const PluginRegistry& plugins, IBackend& backend,
        Metrics& metrics);
    ~Hub();

    const Config& config() const { return config_; }
    const PluginRegistry& plugins() const { return plugins_; }
    IBackend& backend() { return backend_; }
    Metrics& metrics() { return metrics_; }
    boost::asio::io_context& io() { return io_; }
    // The threads' contexts: a new room takes its creator's (IoPool::Pick).
    IoPool& pool() { return pool_; }

    // Rooms by name.
    std::shared_ptr<Room> FindRoom(const std::string& name);
    struct Found {
        std::shared_ptr<Room> room;
        bool created = false;
        bool full = false;  // the service's room limit stopped a creation
    };
    // The room of that name, created with `settings` if there is none (unless `create` is
    // false). A new room is started before anyone can find it.
    Found FindOrCreate(const std::string& name, const RoomSettings& settings, bool create);
    // Called by a closing room on its strand; forgets it (only if it is still the named one).
    void RemoveRoom(const std::string& name, const Room* room, const std::string& lobby);

    // Lobbies.
    void UpdateSummary(const std::string& lobby, const RoomSummary& summary);
    // A random join: a room of `lobby` that fits, with a seat reserved for the caller (released
    // by the room with Unreserve when the join arrives). When none fits and `open_name` is given,
    // the room `open_name` is made with `open_settings` in the same step, so that a search at the
    // same moment finds it instead of opening one of its own; `created` then says the caller is
    // its creator (its seat is reserved too). A null room: nothing fits and nothing was opened.
    struct Picked {
        std::shared_ptr<Room> room;
        bool created = false;
        bool name_taken = false;  // the room to open: a room of that name exists
        bool full = false;        // the room to open: the service's room limit is reached
    };
    Picked PickRandom(const std::string& lobby, const RandomQuery& query,
                      const std::string* open_name = nullptr,
                      const RoomSettings* open_settings = nullptr);
    void Unreserve(const std::string& lobby, const std::string& room);
    // What the lobby knows of one room: for `find_room`, which names the one table it asks for.
    std::optional<RoomSummary> Summary(const std::string& lobby, const std::string& room);
    void Subscribe(const std::string& lobby, const std::shared_ptr<Session>& session);
    void Unsubscribe(const std::string& lobby, const Session* session);

    // Sessions. A new session counts as anonymous until SignedIn; RemoveSession is told whether
    // it still did.
    enum class Admit { kYes, kFull, kAnonymousFull };
    Admit AddSession(const std::shared_ptr<Session>& session);
    void SignedIn();
    enum class Anonymous { kNo, kYes };
    void RemoveSession(const Session* session, Anonymous anonymous);

    // Closes every room (their plug-ins get OnClosing) and asks every session to close.
    void Shutdown();
    std::size_t SessionCount();
    std::size_t RoomCount();

  private:
    // A lobby's subscribers; its rooms are listed in directory_.
    struct Lobby {
        std::string name;
        std::map<const Session*, std::weak_ptr<Session>> subscribers;
        bool push_scheduled = false;
        std::unique_ptr<boost::asio::steady_timer> timer;
    };
    // Both need lobbies_mu_ held.
    Lobby& LobbyLocked(const std::string& name);
    void ForgetIfUnusedLocked(const std::string& name);
    std::shared_ptr<const std::string> RoomListLocked(const Lobby& lobby) const;
    void ScheduleListPushLocked(Lobby& lobby);
    void PushList(const std::string& lobby);

    IoPool& pool_;
    boost::asio::io_context& io_;  // the pool's main context
    const Config& config_;
    const PluginRegistry& plugins_;
    IBackend& backend_;
    Metrics& metrics_;
    std::atomic<bool> stopping_{false};

    // Needs rooms_mu_ held, the name free and the service running: makes and starts the room.
    std::shared_ptr<Room> CreateLocked(const std::string& name, const RoomSettings& settings);

    // The in-memory directory of this process; a shared store would implement the same
    // interface for relays that share their lobbies.
    std::unique_ptr<IRoomDirectory> directory_;

    std::mutex rooms_mu_;
    std::map<std::string, std::shared_ptr<Room>> rooms_;

    std::mutex lobbies_mu_;
    std::map<std::string, std::unique_ptr<Lobby>> lobbies_;

    std::mutex sessions_mu_;
    std::map<const Session*, std::weak_ptr<Session>> sessions_;
    std::size_t anonymous_ = 0;  // guarded by sessions_mu_
};

}  // namespace korvani::relay
