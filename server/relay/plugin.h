// The room plug-in interface of the relay service.
//
// Every room names a plug-in in its options; the relay's plug-in host creates one instance per
// room and hands it every room hook. All hooks and every call on IRoom run on the room's strand:
// a plug-in never needs a lock, and must never block (backend calls and timers are asynchronous
// and complete on the same strand).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace korvani::relay {

// The relay's number for a member of a room; 0 names the room itself as an event sender.
using ActorNr = int;
constexpr ActorNr kRoomActor = 0;

struct MemberInfo {
    ActorNr actor = 0;
    std::string user_id;        // the identity the relay authenticated; never taken from a client
    bool active = true;         // false while a dropped member may still rejoin
    bool is_master = false;     // the master client of the room
    nlohmann::json properties;  // the member's custom properties (an object)
};

// What a plug-in may do with its room.
class IRoom {
  public:
    virtual ~IRoom() = default;

    virtual const std::string& Name() const = 0;
    virtual const std::string& Lobby() const = 0;
    virtual int MaxMembers() const = 0;
    virtual const nlohmann::json& Properties() const = 0;  // room custom properties (an object)
    virtual std::vector<MemberInfo> Members() const = 0;   // active and inactive, by actor number

    virtual void SetProperties(const nlohmann::json& changed) = 0;  // merged into Properties()
    virtual void SetOpen(bool open) = 0;                            // closed rooms take no joins

    // Sends an event with the room as its sender (actor 0). An empty `to` means every active
    // member. `content` is the JSON text carried as the event's content.
    virtual void RaiseEvent(std::uint8_t code, std::string content,
                            std::span<const ActorNr> to = {}) = 0;

    // Removes a member for good (no rejoin), telling its client why.
    virtual void RemoveMember(ActorNr actor, const std::string& reason) = 0;

    // Users who may still join while the room is closed to new members: the players of a running
    // match who dropped and come back as new members. Replaces the previous list.
    virtual void SetRejoinUsers(std::vector<std::string> user_ids) { (void)user_ids; }

    using TimerId = std::uint64_t;
    virtual TimerId StartTimer(std::chrono::milliseconds delay, std::function<void()> fire) = 0;
    virtual void CancelTimer(TimerId id) = 0;
    virtual std::chrono::steady_clock::time_point Now() const = 0;

    // A request on the internal hop to the backend (path relative to its base, for example
    // "internal/match/stake"). `done` gets the answer body, or nothing when the backend could
    // not be reached or answered with an error status.
    using BackendDone = std::function<void(std::optional<nlohmann::json>)>;
    virtual void CallBackend(const std::string& path, nlohmann::json body, BackendDone done) = 0;
};

// The answer to a room call (for example "SendGift"), delivered to the calling member.
struct CallResult {
    bool ok = false;
    nlohmann::json data;  // what the caller receives
    std::string message;  // why it failed, fit to show
};

class IRoomPlugin {
  public:
    virtual ~IRoomPlugin() = default;

    virtual void OnCreated() {}
    // A member joined (`rejoined`: it came back as the same, inactive member).
    virtual void OnJoined(const MemberInfo& member, bool rejoined) { (void)member, (void)rejoined; }
    // A member left. `inactive`: it dropped or asked to stay and may rejoin within the room's
    // player time-to-live; otherwise it is gone for good.
    virtual void OnLeft(const MemberInfo& member, bool inactive) { (void)member, (void)inactive; }
    // Whether the plug-in takes over events of this code: the relay then delivers a member's
    // raise to nobody and only hands it to OnEvent, so what the others hear is what the plug-in
    // raises in the room's name (chat, which must carry the sender's real identity and obey
    // the plug-in's limits). Asked once per raise, before any delivery.
    virtual bool TakesOverEvent(std::uint8_t code) const {
        (void)code;
        return false;
    }
    // An event a member raised. The relay has already delivered it to its receivers, unless
    // TakesOverEvent said the plug-in takes that code over.
    virtual void OnEvent(ActorNr sender, std::uint8_t code, const std::string& content) {
        (void)sender, (void)code, (void)content;
    }
    // A room call; answer through `reply`, exactly once, possibly later. When the answer is ok
    // the relay delivers the call to every active member, the caller included, with `data` as
    // its argument (the caller's own arguments when `data` is null); the caller also gets the
    // answer itself. A failed answer reaches the caller only.
    virtual void OnCall(ActorNr sender, const std::string& name, const nlohmann::json& args,
                        std::function<void(CallResult)> reply) {
        (void)sender, (void)args;
        reply(CallResult{false, nullptr, "Unknown room call " + name});
    }
    // The room is about to be destroyed (empty past its time-to-live, or the service stops).
    virtual void OnClosing() {}
};

using PluginFactory = std::function<std::unique_ptr<IRoomPlugin>(IRoom& room)>;

}  // namespace korvani::relay
