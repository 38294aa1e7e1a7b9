/*
 * Keeps the relay's rooms, lobbies and sessions, and turns changes to rooms into list messages for
 * those who watch a lobby. A room is reached by name through FindOrCreate or by query through
 * PickRandom; both use CreateLocked when one has to be made. A room's summary flows through
 * UpdateSummary into the directory, and an accepted change arms one timer per lobby, whose
 * PushList builds the text and sends it. Once Shutdown has raised stopping_, new rooms, sessions
 * and pushes are refused.
 */
#include "relay/hub.h"

#include <algorithm>

#include <boost/asio/post.hpp>

#include "relay/room.h"
#include "relay/session.h"

namespace korvani::relay {

using json = nlohmann::json;

namespace {

// Searches of one random join that may land on a room that has just closed.
constexpr int kPickTriesMax = 3;

}  // namespace

Hub::Hub(IoPool& pool, const Config& config, const PluginRegistry& plugins, IBackend& backend,
         Metrics& metrics)
    : pool_(pool),
      io_(pool.Main()),
      config_(config),
      plugins_(plugins),
      backend_(backend),
      metrics_(metrics),
      directory_(std::make_unique<MemoryRoomDirectory>()) {}

Hub::~Hub() = default;

std::shared_ptr<Room> Hub::FindRoom(const std::string& name) {
    std::lock_guard lock(rooms_mu_);
    auto found = rooms_.find(name);
    return found == rooms_.end() ? nullptr : found->second;
}

std::shared_ptr<Room> Hub::CreateLocked(const std::string& name, const RoomSettings& settings) {
    auto room = std::make_shared<Room>(*this, name, settings);
    // Started before it is listed: its start is the first thing on its strand.
    room->PostStart();
    rooms_.emplace(name, room);
    ++metrics_.rooms;
    return room;
}

Hub::Found Hub::FindOrCreate(const std::string& name, const RoomSettings& settings, bool create) {
    std::lock_guard lock(rooms_mu_);
    auto found = rooms_.find(name);
    // An existing room is returned before the limit is looked at: with rooms_max 2 and two rooms
    // open, either is still found, while a third name comes back as full.
    if (found != rooms_.end()) return {found->second, false, false};
    if (!create || stopping_) return {nullptr, false, false};
    if (rooms_.size() >= config_.rooms_max) return {nullptr, false, true};
    return {CreateLocked(name, settings), true, false};
}

void Hub::RemoveRoom(const std::string& name, const Room* room, const std::string& lobby) {
    {
        // The block lets go of rooms_mu_ before Unlist, because the lock order puts the
        // directory's mutex ahead of it.
        std::lock_guard lock(rooms_mu_);
        auto found = rooms_.find(name);
        // A newer room under the same name stays, and a second call for the same room does not
        // lower the gauge again.
        if (found == rooms_.end() || found->second.get() != room) return;
        rooms_.erase(found);
    }
    --metrics_.rooms;
    directory_->Unlist(lobby, name);
    std::lock_guard lock(lobbies_mu_);
    auto found = lobbies_.find(lobby);
    if (found == lobbies_.end()) return;
    ScheduleListPushLocked(*found->second);
}

Hub::Lobby& Hub::LobbyLocked(const std::string& name) {
    auto& slot = lobbies_[name];
    if (!slot) {
        slot = std::make_unique<Lobby>();
        slot->name = name;
    }
    return *slot;
}

void Hub::ForgetIfUnusedLocked(const std::string& name) {
    auto found = lobbies_.find(name);
    if (found == lobbies_.end()) return;
    auto& lobby = *found->second;
    // An armed push keeps the lobby, since erasing it would destroy its timer. PushList clears the
    // flag and then tries again to forget it.
    if (!lobby.subscribers.empty() || lobby.push_scheduled) return;
    lobbies_.erase(found);
}

void Hub::UpdateSummary(const std::string& lobby_name, const RoomSummary& summary) {
    if (!directory_->Publish(lobby_name, summary)) return;
    std::lock_guard lock(lobbies_mu_);
    // Looked up without LobbyLocked, so a lobby nobody watches gets no entry here.
    auto found = lobbies_.find(lobby_name);
    if (found != lobbies_.end()) ScheduleListPushLocked(*found->second);
}

Hub::Picked Hub::PickRandom(const std::string& lobby_name, const RandomQuery& query,
                            const std::string* open_name, const RoomSettings* open_settings) {
    Picked picked;
    IRoomDirectory::Opening opening;
    if (open_name && open_settings) {
        opening.listing.name = *open_name;
        opening.listing.max_members = open_settings->max_members;
        opening.listing.open = open_settings->open;
        opening.listing.visible = open_settings->visible;
        opening.listing.properties = open_settings->properties;
        // Only properties that are both named for the lobby and set are published: names map and
        // mode with properties {map: 3} publish {map: 3}.
        for (const auto& key : open_settings->lobby_properties) {
            auto found = open_settings->properties.find(key);
            if (found != open_settings->properties.end()) opening.listing.published[key] = *found;
        }
        // Runs within PickOrOpen, so it takes rooms_mu_ after the directory's lock. It reports
        // through picked why it refused; when the service is stopping it sets neither flag.
        opening.start = [&] {
            std::lock_guard lock(rooms_mu_);
            if (rooms_.count(*open_name) != 0) {
                picked.name_taken = true;
                return false;
            }
            if (stopping_) return false;
            if (rooms_.size() >= config_.rooms_max) {
                picked.full = true;
                return false;
            }
            picked.room = CreateLocked(*open_name, *open_settings);
            return true;
        };
    }
    using Outcome = IRoomDirectory::Pick::Outcome;
    for (int tries = 0; tries < kPickTriesMax; ++tries) {
        const auto pick =
            directory_->PickOrOpen(lobby_name, query, opening.start ? &opening : nullptr);
        if (pick.outcome == Outcome::kOpened) picked.created = true;
        if (pick.outcome != Outcome::kFound) return picked;
        picked.room = FindRoom(pick.room);
        if (picked.room) return picked;
        // Closed between its listing and this search (its Unlist is on the way): look again.
        directory_->Unreserve(lobby_name, pick.room);
    }
    // After kPickTriesMax closed rooms in a row the caller gets a null room without flags, the
    // same as when nothing fits.
    return picked;
}

void Hub::Unreserve(const std::string& lobby_name, const std::string& room) {
    directory_->Unreserve(lobby_name, room);
}

std::optional<RoomSummary> Hub::Summary(const std::string& lobby_name, const std::string& room) {
    return directory_->Listing(lobby_name, room);
}

std::shared_ptr<const std::string> Hub::RoomListLocked(const Lobby& lobby) const {
    json rooms = json::array();
    for (const auto& room : directory_->Visible(lobby.name, config_.room_list_rooms_max)) {
        rooms.push_back({{"name", room.name},
                         {"members", room.members},
                         {"max_members", room.max_members},
                         {"open", room.open},
                         {"properties", room.published}});
    }
    // Serialised once and shared, so each subscriber is sent the same text instead of a copy of
    // its own.
    return std::make_shared<const std::string>(
        Dump({{"op", "room_list"}, {"lobby", lobby.name}, {"rooms", std::move(rooms)}}));
}

void Hub::ScheduleListPushLocked(Lobby& lobby) {
    // Changes during the wait are folded into the push already armed. PushList reads the directory
    // when the timer fires, so five updates within one interval give one message with the latest
    // state.
    if (lobby.push_scheduled || lobby.subscribers.empty() || stopping_) return;
    lobby.push_scheduled = true;
    if (!lobby.timer) lobby.timer = std::make_unique<boost::asio::steady_timer>(io_);
    lobby.timer->expires_after(std::chrono::milliseconds(config_.room_list_interval_ms));
    // The lobby's name is captured, not a reference, and PushList looks it up again. The error
    // code is ignored: a cancelled wait also runs PushList, which clears the flag.
    lobby.timer->async_wait(
        [this, name = lobby.name](boost::system::error_code) { PushList(name); });
}

void Hub::PushList(const std::string& lobby_name) {
    std::vector<std::shared_ptr<Session>> targets;
    std::shared_ptr<const std::string> list;
    {
        // The list is built under the lock but delivered after it, and targets holds the sessions
        // alive in between.
        std::lock_guard lock(lobbies_mu_);
        auto found = lobbies_.find(lobby_name);
        if (found == lobbies_.end()) return;
        auto& lobby = *found->second;
        lobby.push_scheduled = false;
        for (auto it = lobby.subscribers.begin(); it != lobby.subscribers.end();) {
            if (auto s = it->second.lock()) {
                targets.push_back(std::move(s));
                ++it;
            } else {
                it = lobby.subscribers.erase(it);
            }
        }
        if (!targets.empty() && !stopping_) list = RoomListLocked(lobby);
        // Must stay the last use of the lobby in this block: it may erase the entry that the
        // reference points to.
        ForgetIfUnusedLocked(lobby_name);
    }
    if (!list) return;
    for (auto& s : targets)
        s->Deliver(list);
}

void Hub::Subscribe(const std::string& lobby_name, const std::shared_ptr<Session>& session) {
    std::shared_ptr<const std::string> list;
    {
        std::lock_guard lock(lobbies_mu_);
        auto& lobby = LobbyLocked(lobby_name);
        // Keyed by the session's address, so subscribing twice leaves one entry. The weak pointer
        // does not keep a closed session alive.
        lobby.subscribers[session.get()] = session;
        list = RoomListLocked(lobby);
    }
    session->Deliver(json{{"op", "lobby_joined"}, {"lobby", lobby_name}});
    session->Deliver(list);
}

void Hub::Unsubscribe(const std::string& lobby_name, const Session* session) {
    std::lock_guard lock(lobbies_mu_);
    auto found = lobbies_.find(lobby_name);
    if (found == lobbies_.end()) return;
    found->second->subscribers.erase(session);
    ForgetIfUnusedLocked(lobby_name);
}

Hub::Admit Hub::AddSession(const std::shared_ptr<Session>& session) {
    std::lock_guard lock(sessions_mu_);
    if (stopping_ || sessions_.size() >= config_.connections_max) return Admit::kFull;
    if (anonymous_ >= config_.anonymous_connections_max) return Admit::kAnonymousFull;
    sessions_[session.get()] = session;
    ++anonymous_;
    ++metrics_.connections;
    ++metrics_.anonymous_connections;
    return Admit::kYes;
}

void Hub::SignedIn() {
    std::lock_guard lock(sessions_mu_);
    // To be called once for an admitted session, which then passes kNo to RemoveSession. The count
    // is unsigned and would wrap if one session were taken off twice.
    --anonymous_;
    --metrics_.anonymous_connections;
}

void Hub::RemoveSession(const Session* session, Anonymous anonymous) {
    std::lock_guard lock(sessions_mu_);
    // A session that was refused or already removed has no entry, so the counts stay as they are.
    if (sessions_.erase(session) == 0) return;
    --metrics_.connections;
    if (anonymous == Anonymous::kYes) {
        --anonymous_;
        --metrics_.anonymous_connections;
    }
}

std::size_t Hub::SessionCount() {
    std::lock_guard lock(sessions_mu_);
    return sessions_.size();
}

std::size_t Hub::RoomCount() {
    std::lock_guard lock(rooms_mu_);
    return rooms_.size();
}

void Hub::Shutdown() {
    // Set before the maps are copied. Admissions and creations test it under the same mutexes, so
    // a room or session is either in the copy or refused.
    stopping_ = true;
    std::vector<std::shared_ptr<Room>> rooms;
    {
        std::lock_guard lock(rooms_mu_);
        for (auto& [name, room] : rooms_)
            rooms.push_back(room);
    }
    // Called without rooms_mu_, which each closing room needs in RemoveRoom.
    for (auto& room : rooms)
        room->PostClose();
    std::vector<std::shared_ptr<Session>> sessions;
    {
        std::lock_guard lock(sessions_mu_);
        for (auto& [raw, weak] : sessions_) {
            if (auto s = weak.lock()) sessions.push_back(std::move(s));
        }
    }
    for (auto& s : sessions)
        s->Shutdown();
    std::lock_guard lock(lobbies_mu_);
    for (auto& [name, lobby] : lobbies_) {
        if (lobby->timer) lobby->timer->cancel();
    }
}

}  // namespace korvani::relay
