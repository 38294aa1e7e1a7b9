// One relay room: its members, properties, time-to-live timers and its plug-in.
//
// Every member function runs on the room's own strand (the Post* entry points hop there), so
// rooms never wait for each other and a plug-in never needs a lock. A room holds the sessions of
// its active members; a session holds its room while it is a member. The room tells sessions
// about their membership through Session's thread-safe entry points. Created by the Hub, which
// keeps it until the room closes itself (empty past its time-to-live, or the service stops).
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>

#include "relay/hub.h"
#include "relay/matching.h"
#include "relay/plugin.h"

namespace korvani::relay {

enum class JoinKind {
    kCreate,        // the creator of a new room
    kJoin,          // by name (also an existing room found by join-or-create)
    kRejoin,        // as the same, inactive member
    kRandom,        // picked by a random join (a seat was reserved in the lobby)
    kRandomCreate,  // the creator of a room a random join opened (its seat was reserved too)
};

class Room : public IRoom, public std::enable_shared_from_this<Room> {
  public:
    // The room's context, run by one thread (IoPool): it serialises the room like a strand.
    using Strand = boost::asio::io_context::executor_type;
    using Clock = std::chrono::steady_clock;

    Room(Hub& hub, std::string name, RoomSettings settings);
    ~Room() override;

    // Creates the plug-in and tells it the room exists. Posted by the Hub before the room can be
    // found, so it runs before any join.
    void PostStart();

    void PostJoin(std::shared_ptr<Session> session, std::string user_id, JoinKind kind,
                  std::uint64_t request_id);
    void PostLeave(std::shared_ptr<Session> session, ActorNr actor, bool inactive,
                   std::uint64_t request_id);
    void PostDrop(std::shared_ptr<Session> session, ActorNr actor);
    void PostRaise(ActorNr sender, std::uint8_t code, std::string content, std::vector<ActorNr> to,
                   Clock::time_point received);
    void PostSetProperties(std::shared_ptr<Session> session, ActorNr actor, bool member,
                           nlohmann::json changed, std::uint64_t request_id);
    void PostSetState(ActorNr actor, std::optional<bool> open, std::optional<bool> visible,
                      std::uint64_t request_id);
    void PostCall(ActorNr actor, std::uint64_t request_id, std::string name, nlohmann::json args);
    void PostClose();  // the service stops

    // IRoom (on the strand).
    const std::string& Name() const override { return name_; }
    const std::string& Lobby() const override { return settings_.lobby; }
    int MaxMembers() const override { return settings_.max_members; }
    const nlohmann::json& Properties() const override { return settings_.properties; }
    std::vector<MemberInfo> Members() const override;
    void SetProperties(const nlohmann::json& changed) override;
    void SetOpen(bool open) override;
    void RaiseEvent(std::uint8_t code, std::string content, std::span<const ActorNr> to) override;
    void RemoveMember(ActorNr actor, const std::string& reason) override;
    void SetRejoinUsers(std::vector<std::string> user_ids) override;
    TimerId StartTimer(std::chrono::milliseconds delay, std::function<void()> fire) override;
    void CancelTimer(TimerId id) override;
    Clock::time_point Now() const override { return Clock::now(); }
    void CallBackend(const std::string& path, nlohmann::json body, BackendDone done) override;

  private:
    struct Member {
        MemberInfo info;
        std::shared_ptr<Session> session;  // null while inactive
        std::unique_ptr<boost::asio::steady_timer> ttl_timer;
    };

    template <typename F>
    void OnStrand(F&& f);
    template <typename F>
    void Hook(const char* what, F&& f);  // runs a plug-in hook, containing its exceptions

    void Start();
    void Join(const std::shared_ptr<Session>& session, const std::string& user_id, JoinKind kind,
              std::uint64_t request_id);
    void Deactivate(ActorNr actor);  // the member dropped or left asking to stay
    void Forget(ActorNr actor);      // removes a member for good, telling the others
    void Close();
    void UpdateMaster();
    void UpdateSummary();
    void StartEmptyTimerIfEmpty();
    void Broadcast(const std::shared_ptr<const std::string>& text, ActorNr except = -1);
    void SendTo(ActorNr actor, const std::shared_ptr<const std::string>& text);
    nlohmann::json MemberJson(const Member& m) const;
    nlohmann::json Snapshot() const;
    Member* FindActive(ActorNr actor);
    // A room that runs a plug-in belongs to it: its fee, seats and openness are the plug-in's to
    // decide (the referee fixes them when the room is made), so members may not change the room
    // itself, only their own member properties.
    bool Refereed() const { return !settings_.plugin.empty(); }
    void RefuseRoomChange(ActorNr actor, const char* op, std::uint64_t request_id, const char* why);

    Hub& hub_;
    const std::string name_;
    RoomSettings settings_;
    Strand strand_;
    std::unique_ptr<IRoomPlugin> plugin_;
    std::map<ActorNr, Member> members_;
    ActorNr next_actor_ = 1;
    ActorNr master_ = 0;
    bool closed_ = false;
    // Users the plug-in lets in while the room is closed: players of its running match who come
    // back as new members after their old one was forgotten. Only joins by name use it.
    std::set<std::string> rejoin_users_;
    boost::asio::steady_timer empty_timer_;
    std::map<TimerId, std::unique_ptr<boost::asio::steady_timer>> timers_;
    TimerId next_timer_ = 1;
};

}  // namespace korvani::relay
