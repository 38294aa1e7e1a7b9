// The directory that matchmaking searches: for every lobby, the listing of each of its rooms
// (what a random join filters on and a room list shows) and the seats random joins have reserved
// but not yet taken. It also holds the one step of matchmaking that must be atomic, PickOrOpen:
// "seat me at a fitting room of this lobby, or open this room there". Two searchers that miss at
// the same moment would otherwise each open a room of their own, and neither room would fill.
//
// The relay keeps the directory in memory (MemoryRoomDirectory). Several relay nodes would share
// one in a store instead (docs/relay-protocol.md, "Matchmaking directory", says what such a store
// must guarantee); the Hub only speaks to this interface. The live rooms themselves stay on their
// node: the directory knows them by name only. Every member function is safe to call from any
// thread.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace korvani::relay {

// What a lobby knows of one of its rooms; the room refreshes it whenever it changes.
struct RoomSummary {
    std::string name;
    int members = 0;  // active and inactive: both hold a seat
    int max_members = 0;
    bool open = true;
    bool visible = true;
    nlohmann::json properties = nlohmann::json::object();  // all, for random-join filters
    nlohmann::json published = nlohmann::json::object();   // the ones the room list shows
};

// What a random join asks for (see MatchesExpected for `expected`).
struct RandomQuery {
    nlohmann::json expected = nlohmann::json::object();
    int max_members = 0;  // > 0: only rooms of exactly that many seats
    bool fill = false;    // the fullest fitting room rather than the first
};

// True when a listed room takes a random join asking `query`, counting the reserved seats.
bool Fits(const RoomSummary& room, int reserved, const RandomQuery& query);

class IRoomDirectory {
  public:
    virtual ~IRoomDirectory() = default;

    // The room's listing in its lobby, written whenever the room changes; the seats reserved in
    // it stay. True when what a room list shows of it changed (or it is new).
    virtual bool Publish(const std::string& lobby, const RoomSummary& summary) = 0;
    // The room is gone: its listing and its reservations go with it.
    virtual void Unlist(const std::string& lobby, const std::string& room) = 0;
    // A join that PickOrOpen reserved a seat for has reached the room (or given up).
    virtual void Unreserve(const std::string& lobby, const std::string& room) = 0;
    virtual std::optional<RoomSummary> Listing(const std::string& lobby,
                                               const std::string& room) = 0;
    // The lobby's visible listings, by name, at most `rooms_max`.
    virtual std::vector<RoomSummary> Visible(const std::string& lobby, std::size_t rooms_max) = 0;

    // A room to open when no listed room fits. `start` makes it on this node (claiming its name
    // there) and reports whether it could; `listing` is how the new room is listed until its
    // first Publish.
    struct Opening {
        RoomSummary listing;
        std::function<bool()> start;
    };
    struct Pick {
        enum class Outcome {
            kNone,       // nothing fits and nothing was to be opened
            kFound,      // `room` fits; one seat in it is reserved for the caller
            kOpened,     // nothing fit: `room` is the opening, listed with the caller's seat
                         // reserved, found by every later search
            kNotOpened,  // nothing fit and `start` refused
        };
        Outcome outcome = Outcome::kNone;
        std::string room;
    };
    // One step, atomic against every other PickOrOpen, Publish and Unlist of the lobby: no
    // search can miss a room that an earlier search found or opened. `start` runs at most once,
    // only when nothing fits, before any other search of the lobby sees the opening.
    virtual Pick PickOrOpen(const std::string& lobby, const RandomQuery& query,
                            const Opening* opening) = 0;
};

// The directory of one relay process: lobbies in a map under one mutex, held only for these
// small steps (and, in PickOrOpen, for the opening's `start`, which must not call back into the
// directory).
class MemoryRoomDirectory final : public IRoomDirectory {
  public:
    bool Publish(const std::string& lobby, const RoomSummary& summary) override;
    void Unlist(const std::string& lobby, const std::string& room) override;
    void Unreserve(const std::string& lobby, const std::string& room) override;
    std::optional<RoomSummary> Listing(const std::string& lobby, const std::string& room) override;
    std::vector<RoomSummary> Visible(const std::string& lobby, std::size_t rooms_max) override;
    Pick PickOrOpen(const std::string& lobby, const RandomQuery& query,
                    const Opening* opening) override;

  private:
    struct Entry {
        RoomSummary summary;
        int reserved = 0;
    };
    std::mutex mu_;
    std::map<std::string, std::map<std::string, Entry>> lobbies_;  // guarded by mu_
};

}  // namespace korvani::relay
