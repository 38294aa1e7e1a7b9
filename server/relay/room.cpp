/*
 * Carries out one relay room's work. Requests from sessions are posted to the room's strand, where
 * they change members_ or settings_, send the result to the members as JSON text and, for joins,
 * leaves and events, call the plug-in. When a member goes, members_ changes first, then come the
 * message, the choice of master, the summary for the hub and, if nobody is left, the countdown to
 * closing. The plug-in acts on the same state through the IRoom methods without posting, since its
 * hooks already run on the strand. Once Close has set closed_, late requests and timers find it
 * and stop.
 */
#include "relay/room.h"

#include <algorithm>

#include <spdlog/spdlog.h>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>

#include "common/log_text.h"
#include "relay/session.h"
#include "relayclient/protocol.h"

namespace korvani::relay {

namespace asio = boost::asio;
namespace code = relayclient::error_code;
using json = nlohmann::json;
using logtext::LogText;

namespace {

std::shared_ptr<const std::string> Text(const json& message) {
    return std::make_shared<const std::string>(Dump(message));
}

// Applies a partial change: a null removes its key, another value replaces the old one whole,
// nested objects included. {"a":1,"b":2} changed by {"a":null,"c":3} becomes {"b":2,"c":3}.
void MergeInto(json& target, const json& changed) {
    for (auto it = changed.begin(); it != changed.end(); ++it) {
        if (it.value().is_null()) {
            target.erase(it.key());
        } else {
            target[it.key()] = it.value();
        }
    }
}

// Accepts 1 to 128 ASCII letters, digits, '/', '_' and '-', with no '/' at the start.
// "match/end-2" passes; "/match" is refused, and so is "a.b", because a dot is not in the set.
bool IsBackendPathSafe(const std::string& path) {
    if (path.empty() || path.size() > 128 || path.front() == '/') return false;
    if (path.find("..") != std::string::npos) return false;
    return std::all_of(path.begin(), path.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '/' || c == '_' || c == '-';
    });
}

}  // namespace

Room::Room(Hub& hub, std::string name, RoomSettings settings)
    : hub_(hub),
      name_(std::move(name)),
      settings_(std::move(settings)),
      strand_(hub.pool().Pick().get_executor()),
      empty_timer_(strand_) {}

Room::~Room() {
    // A room the service stopped before its Close ran still has its plug-in, which may cancel
    // its timers or speak to the room as it goes: let it go while the room is still whole.
    closed_ = true;
    plugin_.reset();
}

// Queues f behind the work already posted, even when the caller is on the strand itself. The
// captured shared_ptr keeps the room alive until f has run; shared_from_this needs an owner, so
// the constructor and destructor cannot use this.
template <typename F>
void Room::OnStrand(F&& f) {
    asio::post(strand_,
               [self = shared_from_this(), f = std::forward<F>(f)]() mutable { f(*self); });
}

// Does nothing without a plug-in. An exception is logged and ends here, so the caller carries on,
// and a result the hook was to set keeps the caller's default.
template <typename F>
void Room::Hook(const char* what, F&& f) {
    if (!plugin_) return;
    try {
        f(*plugin_);
    } catch (const std::exception& e) {
        spdlog::error("room {}: plug-in {} failed in {}: {}", LogText(name_),
                      LogText(settings_.plugin), what, LogText(e.what()));
    } catch (...) {
        spdlog::error("room {}: plug-in {} failed in {}", LogText(name_), LogText(settings_.plugin),
                      what);
    }
}

void Room::PostStart() {
    OnStrand([](Room& r) { r.Start(); });
}

void Room::PostJoin(std::shared_ptr<Session> session, std::string user_id, JoinKind kind,
                    std::uint64_t request_id) {
    OnStrand([session = std::move(session), user_id = std::move(user_id), kind,
              request_id](Room& r) { r.Join(session, user_id, kind, request_id); });
}

void Room::PostLeave(std::shared_ptr<Session> session, ActorNr actor, bool inactive,
                     std::uint64_t request_id) {
    OnStrand([session = std::move(session), actor, inactive, request_id](Room& r) {
        auto found = r.members_.find(actor);
        json left{{"op", "left"}, {"id", request_id}, {"reason", "Left"}};
        // The session is compared as well as the number, because a rejoin keeps the actor number
        // and swaps the session: a late leave from the old connection must not remove the member
        // that the new one holds.
        if (found == r.members_.end() || found->second.session != session) {
            // Already out (removed, or taken over by another connection).
            session->RoomLeft(&r, left);
            return;
        }
        found->second.session.reset();
        session->RoomLeft(&r, left);
        if (inactive) {
            r.Deactivate(actor);
        } else {
            r.Forget(actor);
        }
    });
}

void Room::PostDrop(std::shared_ptr<Session> session, ActorNr actor) {
    OnStrand([session = std::move(session), actor](Room& r) {
        auto found = r.members_.find(actor);
        if (found == r.members_.end() || found->second.session != session) return;
        found->second.session.reset();
        r.Deactivate(actor);
    });
}

void Room::PostRaise(ActorNr sender, std::uint8_t event_code, std::string content,
                     std::vector<ActorNr> to, Clock::time_point received) {
    OnStrand(
        [sender, event_code, content = std::move(content), to = std::move(to), received](Room& r) {
            if (r.closed_ || !r.FindActive(sender)) return;
            // Stays false without a plug-in or when its hook throws, so the event is then
            // delivered as usual.
            bool taken_over = false;
            r.Hook("TakesOverEvent",
                   [&](IRoomPlugin& p) { taken_over = p.TakesOverEvent(event_code); });
            if (!taken_over) {
                auto text =
                    std::make_shared<const std::string>(EventMessage(event_code, content, sender));
                // An empty list means all active members, the sender included, as Broadcast is
                // given nobody to skip. Listed actors that are unknown or inactive are passed
                // over.
                if (to.empty()) {
                    r.Broadcast(text);
                } else {
                    for (ActorNr actor : to)
                        r.SendTo(actor, text);
                }
            }
            ++r.hub_.metrics().events;
            r.hub_.metrics().room_latency.Record(Clock::now() - received);
            r.Hook("OnEvent", [&](IRoomPlugin& p) { p.OnEvent(sender, event_code, content); });
        });
}

void Room::PostSetProperties(std::shared_ptr<Session> session, ActorNr actor, bool member,
                             json changed, std::uint64_t request_id) {
    OnStrand([session = std::move(session), actor, member, changed = std::move(changed),
              request_id](Room& r) {
        Member* m = r.FindActive(actor);
        if (r.closed_ || !m) return;
        if (!member && r.Refereed()) {
            return r.RefuseRoomChange(actor, "set_properties", request_id,
                                      "The room's referee alone changes its properties");
        }
        // Merged on a copy, so a change that proves too large leaves the stored properties as they
        // were. The limit applies to the whole merged text: with a limit of 100 bytes, 90 stored
        // bytes plus a 20-byte entry are refused.
        json merged = member ? m->info.properties : r.settings_.properties;
        MergeInto(merged, changed);
        if (Dump(merged).size() > r.hub_.config().properties_bytes_max) {
            session->Deliver(json{{"op", "error"},
                                  {"ref", "set_properties"},
                                  {"id", request_id},
                                  {"code", code::kBadMessage},
                                  {"message", "The properties are too large"}});
            return;
        }
        if (member) {
            m->info.properties = std::move(merged);
            r.Broadcast(
                Text({{"op", "member_properties"}, {"actor", actor}, {"properties", changed}}));
        } else {
            r.settings_.properties = std::move(merged);
            r.Broadcast(Text({{"op", "room_properties"}, {"properties", changed}}));
            r.UpdateSummary();
        }
    });
}

void Room::PostSetState(ActorNr actor, std::optional<bool> open, std::optional<bool> visible,
                        std::uint64_t request_id) {
    OnStrand([actor, open, visible, request_id](Room& r) {
        if (r.closed_ || !r.FindActive(actor)) return;
        if (r.Refereed()) {
            return r.RefuseRoomChange(actor, "set_room", request_id,
                                      "The room's referee decides whether it is open and visible");
        }
        if (open) r.settings_.open = *open;
        if (visible) r.settings_.visible = *visible;
        r.Broadcast(Text(
            {{"op", "room_state"}, {"open", r.settings_.open}, {"visible", r.settings_.visible}}));
        r.UpdateSummary();
    });
}

void Room::PostCall(ActorNr actor, std::uint64_t request_id, std::string name, json args) {
    OnStrand([actor, request_id, name = std::move(name), args = std::move(args)](Room& r) {
        if (r.closed_ || !r.FindActive(actor)) return;
        auto self = r.shared_from_this();
        // Shared by the copies of reply, so the first answer counts and later ones are dropped,
        // for example when OnCall replies, then throws, and the catch below replies again.
        auto answered = std::make_shared<bool>(false);
        auto reply = [self, answered, actor, request_id, name, args](CallResult result) {
            // dispatch runs the answer at once if reply is called on the strand and queues it if
            // it comes from another thread. Through self, the room lives as long as the plug-in
            // holds reply.
            asio::dispatch(self->strand_, [self, answered, actor, request_id, name, args,
                                           result = std::move(result)] {
                if (*answered || self->closed_) return;
                *answered = true;
                self->SendTo(actor, Text({{"op", "call_result"},
                                          {"id", request_id},
                                          {"name", name},
                                          {"ok", result.ok},
                                          {"data", result.data},
                                          {"message", result.message}}));
                // A failure is told to the caller alone. A success also goes to the active
                // members, the caller included, with the plug-in's data in place of args unless
                // that data is null.
                if (!result.ok) return;
                self->Broadcast(Text({{"op", "call"},
                                      {"name", name},
                                      {"sender", actor},
                                      {"args", result.data.is_null() ? args : result.data}}));
            });
        };
        if (!r.plugin_) {
            reply(CallResult{true, nullptr, ""});
            return;
        }
        try {
            r.plugin_->OnCall(actor, name, args, reply);
        } catch (const std::exception& e) {
            spdlog::error("room {}: plug-in failed in OnCall: {}", LogText(r.name_),
                          LogText(e.what()));
            reply(CallResult{false, nullptr, "The room could not handle the call"});
        }
    });
}

void Room::PostClose() {
    OnStrand([](Room& r) { r.Close(); });
}

// --- on the strand ---

void Room::Start() {
    if (!settings_.plugin.empty()) {
        try {
            plugin_ = hub_.plugins().Create(settings_.plugin, *this);
        } catch (const std::exception& e) {
            spdlog::error("room {}: plug-in {} could not start: {}", LogText(name_),
                          LogText(settings_.plugin), LogText(e.what()));
        }
        // Reached when Create returned null and also when it threw. The room runs on without
        // hooks, while Refereed still answers true, as it reads the setting and not plugin_.
        if (!plugin_)
            spdlog::error("room {}: no plug-in {}", LogText(name_), LogText(settings_.plugin));
    }
    Hook("OnCreated", [](IRoomPlugin& p) { p.OnCreated(); });
    UpdateSummary();
    StartEmptyTimerIfEmpty();
}

void Room::RefuseRoomChange(ActorNr actor, const char* op, std::uint64_t request_id,
                            const char* why) {
    json e{{"op", "error"}, {"ref", op}, {"code", code::kNotAllowed}, {"message", why}};
    if (request_id != 0) e["id"] = request_id;
    SendTo(actor, Text(e));
}

// Gives null for an unknown actor and for an inactive one. The pointer stays valid while other
// members come and go, as std::map nodes do not move, until this member is erased.
Room::Member* Room::FindActive(ActorNr actor) {
    auto found = members_.find(actor);
    if (found == members_.end() || !found->second.info.active) return nullptr;
    return &found->second;
}

void Room::Join(const std::shared_ptr<Session>& session, const std::string& user_id, JoinKind kind,
                std::uint64_t request_id) {
    // Gives back the seat held by the random search before any return below, so a failed join does
    // not keep it. A successful one is counted through members_ from UpdateSummary on.
    if (kind == JoinKind::kRandom || kind == JoinKind::kRandomCreate)
        hub_.Unreserve(settings_.lobby, name_);
    const bool creator = kind == JoinKind::kCreate || kind == JoinKind::kRandomCreate;
    if (closed_) return session->RoomJoinFailed(Session::Retry::kYes, 0, "");

    // A user comes back as the member it was: after a drop (inactive), or from a new connection
    // while the old one has not been noticed as dead yet (the old one is told it left).
    Member* same = nullptr;
    if (!user_id.empty()) {
        // At most one member can match, because an entry is added only when this search found
        // none. Anonymous users share the empty id, so they are not searched for.
        for (auto& [actor, m] : members_) {
            if (m.info.user_id == user_id) same = &m;
        }
    }
    bool rejoined = false;
    ActorNr actor = 0;
    // A returning member still has its seat in members_, so it skips the open and full checks and
    // keeps its actor number and properties.
    if (same) {
        actor = same->info.actor;
        rejoined = true;
        const bool was_active = same->info.active;
        if (was_active && same->session && same->session != session) {
            same->session->RoomLeft(this,
                                    {{"op", "left"}, {"reason", "Joined from another connection"}});
        }
        same->session = session;
        same->info.active = true;
        // Destroying the timer cancels its wait. If its handler is already queued, it finds the
        // member active and does nothing.
        same->ttl_timer.reset();
        empty_timer_.cancel();
        if (!was_active) ++hub_.metrics().members;
        session->RoomJoined(shared_from_this(), actor,
                            {{"op", "joined"},
                             {"id", request_id},
                             {"actor", actor},
                             {"rejoined", true},
                             {"room", Snapshot()}});
        if (!was_active) {
            Broadcast(Text({{"op", "member_active"}, {"actor", actor}, {"active", true}}), actor);
        }
    } else {
        if (kind == JoinKind::kRejoin) {
            return session->RoomJoinFailed(Session::Retry::kNo, code::kRejoinNotFound,
                                           "No inactive member of this user in the room");
        }
        // Such a user gets past a closed room but not past a full one: the seat check below still
        // applies.
        const bool may_return =
            kind == JoinKind::kJoin && !user_id.empty() && rejoin_users_.count(user_id) != 0;
        if (!settings_.open && !creator && !may_return) {
            return session->RoomJoinFailed(
                kind == JoinKind::kRandom ? Session::Retry::kYes : Session::Retry::kNo,
                code::kGameClosed, "Game closed");
        }
        // Inactive members count, as their seats are kept for them: with max_members 4, three
        // active and one inactive leave no place for a newcomer. A member coming back does not
        // reach this check.
        if (static_cast<int>(members_.size()) >= settings_.max_members) {
            return session->RoomJoinFailed(
                kind == JoinKind::kRandom ? Session::Retry::kYes : Session::Retry::kNo,
                code::kGameFull, "Game full");
        }
        actor = next_actor_++;
        Member m;
        m.info.actor = actor;
        m.info.user_id = user_id;
        m.info.properties = json::object();
        m.session = session;
        members_.emplace(actor, std::move(m));
        empty_timer_.cancel();
        ++hub_.metrics().members;
        if (creator) {
            session->Deliver(json{{"op", "created"}, {"id", request_id}, {"room", name_}});
        }
        // Done before Snapshot, so the first member finds itself as master in its own "joined"
        // message: actor 1 reads master 1, not 0.
        UpdateMaster();
        session->RoomJoined(shared_from_this(), actor,
                            {{"op", "joined"},
                             {"id", request_id},
                             {"actor", actor},
                             {"rejoined", false},
                             {"room", Snapshot()}});
        Broadcast(Text({{"op", "member_joined"}, {"member", MemberJson(members_.at(actor))}}),
                  actor);
    }
    UpdateMaster();
    UpdateSummary();
    auto found = members_.find(actor);
    if (found == members_.end()) return;
    // A copy, because the hook may call RemoveMember and erase the entry. Taken after
    // UpdateMaster, so is_master is up to date.
    const MemberInfo info = found->second.info;
    Hook("OnJoined", [&](IRoomPlugin& p) { p.OnJoined(info, rejoined); });
}

// Keeps the member's entry, with its number and properties, for player_ttl_ms, after which the
// timer hands it to Forget. A kept entry also keeps the room from counting as empty. A second call
// for the same member does nothing.
void Room::Deactivate(ActorNr actor) {
    auto found = members_.find(actor);
    if (found == members_.end() || !found->second.info.active) return;
    Member& m = found->second;
    m.info.active = false;
    m.session.reset();
    --hub_.metrics().members;
    if (m.info.user_id.empty()) {
        // Nobody could ever rejoin as an anonymous member: it is gone.
        Broadcast(Text({{"op", "member_left"}, {"actor", actor}, {"inactive", false}}));
        MemberInfo info = m.info;
        members_.erase(found);
        UpdateMaster();
        UpdateSummary();
        StartEmptyTimerIfEmpty();
        Hook("OnLeft", [&](IRoomPlugin& p) { p.OnLeft(info, false); });
        return;
    }
    m.ttl_timer = std::make_unique<asio::steady_timer>(strand_);
    m.ttl_timer->expires_after(std::chrono::milliseconds(settings_.player_ttl_ms));
    // The member may have come back or been removed after the timer expired but before this runs,
    // so it is looked up again by number.
    m.ttl_timer->async_wait([self = shared_from_this(), actor](boost::system::error_code ec) {
        if (ec || self->closed_) return;
        auto found = self->members_.find(actor);
        if (found == self->members_.end() || found->second.info.active) return;
        self->Forget(actor);
    });
    Broadcast(Text({{"op", "member_left"}, {"actor", actor}, {"inactive", true}}));
    UpdateMaster();
    UpdateSummary();
    MemberInfo info = m.info;
    Hook("OnLeft", [&](IRoomPlugin& p) { p.OnLeft(info, true); });
}

// For a member whose time ran out this is the second notice: Deactivate told the others and the
// plug-in inactive = true, now they hear false. The metric counts active members, so it was
// already lowered then.
void Room::Forget(ActorNr actor) {
    auto found = members_.find(actor);
    if (found == members_.end()) return;
    MemberInfo info = found->second.info;
    if (info.active) --hub_.metrics().members;
    members_.erase(found);
    Broadcast(Text({{"op", "member_left"}, {"actor", actor}, {"inactive", false}}));
    UpdateMaster();
    UpdateSummary();
    StartEmptyTimerIfEmpty();
    info.active = false;
    Hook("OnLeft", [&](IRoomPlugin& p) { p.OnLeft(info, false); });
}

void Room::Close() {
    if (closed_) return;
    // Runs while closed_ is still false, so the plug-in can send events and change properties one
    // last time; afterwards those calls return without effect.
    Hook("OnClosing", [](IRoomPlugin& p) { p.OnClosing(); });
    closed_ = true;
    // Releasing the sessions breaks the circle of shared pointers between the room and its
    // sessions.
    for (auto& [actor, m] : members_) {
        if (m.info.active) --hub_.metrics().members;
        if (m.session) m.session->RoomLeft(this, {{"op", "left"}, {"reason", "Room closed"}});
        m.session.reset();
        m.ttl_timer.reset();
    }
    members_.clear();
    timers_.clear();
    empty_timer_.cancel();
    hub_.RemoveRoom(name_, this, settings_.lobby);
    // The plug-in may hold timers' functions that refer to this room: drop it last, here.
    plugin_.reset();
}

// Keeps the present master while it is active, else takes the lowest active number, as the map is
// sorted. If master 1 of 1, 2 and 3 drops, 2 takes over and stays master when 1 returns. With
// nobody active, master_ becomes 0, which no member has, and nothing is sent.
void Room::UpdateMaster() {
    if (FindActive(master_)) return;
    ActorNr next = 0;
    for (const auto& [actor, m] : members_) {
        if (m.info.active) {
            next = actor;
            break;
        }
    }
    if (next == master_) return;
    master_ = next;
    for (auto& [actor, m] : members_)
        m.info.is_master = actor == master_;
    if (master_ != 0) Broadcast(Text({{"op", "master"}, {"actor", master_}}));
}

// The member count includes inactive ones, like the seat check in Join. published gets just those
// lobby_properties keys the room has at present, while properties carries the full set.
void Room::UpdateSummary() {
    if (closed_) return;
    RoomSummary s;
    s.name = name_;
    s.members = static_cast<int>(members_.size());
    s.max_members = settings_.max_members;
    s.open = settings_.open;
    s.visible = settings_.visible;
    s.properties = settings_.properties;
    for (const auto& key : settings_.lobby_properties) {
        auto found = settings_.properties.find(key);
        if (found != settings_.properties.end()) s.published[key] = *found;
    }
    hub_.UpdateSummary(settings_.lobby, s);
}

// Inactive members hold the countdown off, as they are still in members_. expires_after cancels a
// wait already running, so a repeated call starts the time afresh.
void Room::StartEmptyTimerIfEmpty() {
    if (closed_ || !members_.empty()) return;
    empty_timer_.expires_after(std::chrono::milliseconds(settings_.empty_room_ttl_ms));
    empty_timer_.async_wait([self = shared_from_this()](boost::system::error_code ec) {
        // A join may cancel the timer when this handler is already queued without an error; the
        // look at members_ catches that.
        if (ec || !self->members_.empty()) return;
        self->Close();
    });
}

void Room::Broadcast(const std::shared_ptr<const std::string>& text, ActorNr except) {
    for (auto& [actor, m] : members_) {
        if (actor != except && m.info.active && m.session) m.session->Deliver(text);
    }
}

void Room::SendTo(ActorNr actor, const std::shared_ptr<const std::string>& text) {
    if (Member* m = FindActive(actor); m && m->session) m->session->Deliver(text);
}

json Room::MemberJson(const Member& m) const {
    return {{"actor", m.info.actor},
            {"user_id", m.info.user_id},
            {"active", m.info.active},
            {"properties", m.info.properties}};
}

// A joining member's starting point: inactive members are listed too, and the room properties are
// complete, not just the published ones.
json Room::Snapshot() const {
    json members = json::array();
    for (const auto& [actor, m] : members_)
        members.push_back(MemberJson(m));
    return {{"name", name_},
            {"lobby", settings_.lobby},
            {"max_members", settings_.max_members},
            {"open", settings_.open},
            {"visible", settings_.visible},
            {"properties", settings_.properties},
            {"master", master_},
            {"members", std::move(members)}};
}

// --- IRoom ---

std::vector<MemberInfo> Room::Members() const {
    std::vector<MemberInfo> out;
    for (const auto& [actor, m] : members_)
        out.push_back(m.info);
    return out;
}

// Anything but an object is ignored, since MergeInto works by key and an array has none.
void Room::SetProperties(const json& changed) {
    if (closed_ || !changed.is_object()) return;
    MergeInto(settings_.properties, changed);
    Broadcast(Text({{"op", "room_properties"}, {"properties", changed}}));
    UpdateSummary();
}

void Room::SetOpen(bool open) {
    if (closed_ || settings_.open == open) return;
    settings_.open = open;
    Broadcast(Text({{"op", "room_state"}, {"open", open}, {"visible", settings_.visible}}));
    UpdateSummary();
}

// Sent under kRoomActor and not passed to TakesOverEvent or OnEvent, so a plug-in that raises
// events from OnEvent does not call itself.
void Room::RaiseEvent(std::uint8_t event_code, std::string content, std::span<const ActorNr> to) {
    if (closed_) return;
    auto text = std::make_shared<const std::string>(EventMessage(event_code, content, kRoomActor));
    if (to.empty()) {
        Broadcast(text);
    } else {
        for (ActorNr actor : to)
            SendTo(actor, text);
    }
    ++hub_.metrics().events;
}

// Unlike Forget, this calls no OnLeft, so the plug-in has to do its own bookkeeping. The session
// is told first, while the entry still holds it.
void Room::RemoveMember(ActorNr actor, const std::string& reason) {
    auto found = members_.find(actor);
    if (closed_ || found == members_.end()) return;
    if (found->second.session) {
        found->second.session->RoomLeft(this, {{"op", "left"}, {"reason", reason}});
    }
    if (found->second.info.active) --hub_.metrics().members;
    members_.erase(found);
    Broadcast(Text({{"op", "member_left"}, {"actor", actor}, {"inactive", false}}));
    UpdateMaster();
    UpdateSummary();
    StartEmptyTimerIfEmpty();
}

void Room::SetRejoinUsers(std::vector<std::string> user_ids) {
    rejoin_users_ = std::set<std::string>(std::make_move_iterator(user_ids.begin()),
                                          std::make_move_iterator(user_ids.end()));
}

// Ids count from 1, which leaves 0 to say that the room is closed and no timer was started.
IRoom::TimerId Room::StartTimer(std::chrono::milliseconds delay, std::function<void()> fire) {
    if (closed_) return 0;
    const TimerId id = next_timer_++;
    auto timer = std::make_unique<asio::steady_timer>(strand_);
    timer->expires_after(delay);
    timer->async_wait(
        [self = shared_from_this(), id, fire = std::move(fire)](boost::system::error_code ec) {
            if (ec || self->closed_) return;
            // CancelTimer may erase the entry when this handler is already queued without an
            // error, so a missing id means cancelled. The entry goes before fire runs, so fire may
            // start or cancel timers, and cancelling its own id does nothing.
            auto found = self->timers_.find(id);
            if (found == self->timers_.end()) return;
            self->timers_.erase(found);
            if (!self->plugin_) return;
            try {
                fire();
            } catch (const std::exception& e) {
                spdlog::error("room {}: plug-in timer failed: {}", LogText(self->name_),
                              LogText(e.what()));
            }
        });
    timers_.emplace(id, std::move(timer));
    return id;
}

void Room::CancelTimer(TimerId id) {
    timers_.erase(id);
}

void Room::CallBackend(const std::string& path, json body, BackendDone done) {
    if (!IsBackendPathSafe(path)) {
        spdlog::error("room {}: refused backend path {}", LogText(name_), LogText(path));
        // Posted, not called, so the plug-in gets this nullopt after CallBackend has returned, as
        // a later step on the strand.
        asio::post(strand_, [done = std::move(done)] { done(std::nullopt); });
        return;
    }
    hub_.backend().Post(
        BackendRequest{path, std::move(body), "", ""},
        [self = shared_from_this(), done = std::move(done)](std::optional<json> answer) mutable {
            // The answer may come in on another thread, so it hops to the strand before the
            // plug-in sees it. If the room closed meanwhile, done is dropped uncalled.
            asio::post(self->strand_, [self, done = std::move(done), answer = std::move(answer)] {
                if (self->closed_) return;
                try {
                    done(answer);
                } catch (const std::exception& e) {
                    spdlog::error("room {}: plug-in backend answer failed: {}",
                                  LogText(self->name_), LogText(e.what()));
                }
            });
        });
}

}  // namespace korvani::relay
