/*
 * Runs a WebSocket client that exchanges JSON messages with a relay and mirrors the current room,
 * lobby and players for the caller. Public calls run work on a strand, mostly through Request(),
 * which refuses it until the relay's "welcome" has set kReady. Connecting goes from StartConnect()
 * through OnResolved() to OnHandshake(), which starts the read loop; Handle() then updates the
 * mirrored state and calls the listener. The getters copy that state under a mutex from whatever
 * thread asks. With its own io_context, nothing progresses until Poll() or StartThread() runs it;
 * otherwise the caller's context does.
 */
#include "relayclient/relay_client.h"

#include <atomic>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

#include <spdlog/spdlog.h>
#include <boost/asio/connect.hpp>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include "relayclient/protocol.h"

namespace korvani::relayclient {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using json = nlohmann::json;

// There is no default case, so a compiler that checks enum switches can point out a newly added
// cause; a value without a case falls through to "Unknown".
const char* ToString(DisconnectCause cause) {
    switch (cause) {
        case DisconnectCause::kNone:
            return "None";
        case DisconnectCause::kClientRequest:
            return "ClientRequest";
        case DisconnectCause::kConnectFailed:
            return "ConnectFailed";
        case DisconnectCause::kConnectionLost:
            return "ConnectionLost";
        case DisconnectCause::kServerShutdown:
            return "ServerShutdown";
        case DisconnectCause::kVersionRejected:
            return "VersionRejected";
        case DisconnectCause::kRemovedByServer:
            return "RemovedByServer";
    }
    return "Unknown";
}

namespace {

// Reads a member of the expected type, or the fallback.
template <typename T>
T Get(const json& object, const char* key, T fallback) {
    // Array elements from the relay, such as the entries of a room list, reach this unchecked. A
    // string or number in place of an object gives the fallback instead of a json exception.
    if (!object.is_object()) return fallback;
    auto found = object.find(key);
    if (found == object.end()) return fallback;
    if constexpr (std::is_same_v<T, std::string>) {
        return found->is_string() ? found->template get<std::string>() : fallback;
    } else if constexpr (std::is_same_v<T, bool>) {
        return found->is_boolean() ? found->template get<bool>() : fallback;
    } else {
        // Integers only: "max_members": 8 is read as 8, while 8.0 is stored as a float by the
        // parser and gives the fallback.
        return found->is_number_integer() ? found->template get<T>() : fallback;
    }
}

// The result is an object even when the member is absent or of another type, so callers can
// iterate it or merge it without a check of their own.
json ObjectOr(const json& object, const char* key) {
    if (!object.is_object()) return json::object();
    auto found = object.find(key);
    if (found == object.end() || !found->is_object()) return json::object();
    return *found;
}

// A properties value that is not an object, null included, goes out as {}, while lobby_properties
// is passed on unchanged.
json OptionsToJson(const RoomOptions& options) {
    return json{
        {"lobby", options.lobby},
        {"max_members", options.max_members},
        {"player_ttl_ms", options.player_ttl_ms},
        {"empty_room_ttl_ms", options.empty_room_ttl_ms},
        {"plugin", options.plugin},
        {"visible", options.visible},
        {"open", options.open},
        {"lobby_properties", options.lobby_properties},
        {"properties", options.properties.is_object() ? options.properties : json::object()}};
}

// Applies a property change one level deep: a null removes its key and another value replaces the
// old one. {"map":"a","mode":1} changed by {"map":null,"mode":2} becomes {"mode":2}. A nested
// object is replaced whole, not merged.
void MergeInto(json& target, const json& changed) {
    if (!target.is_object()) target = json::object();
    for (auto it = changed.begin(); it != changed.end(); ++it) {
        if (it.value().is_null()) {
            target.erase(it.key());
        } else {
            target[it.key()] = it.value();
        }
    }
}

}  // namespace

// The client's state and its socket. Everything but `mu_`-guarded state is touched on `strand_`
// only; handlers keep the Impl alive through shared_from_this, and a connection generation lets
// the handlers of a closed socket recognise themselves as stale.
class RelayClient::Impl : public std::enable_shared_from_this<RelayClient::Impl> {
  public:
    using Stream = websocket::stream<beast::tcp_stream>;

    // The strand is made from `io`, so handlers stay in sequence even if several threads run that
    // context. `own` is null when the caller supplies the context, and the public methods test it
    // to see who drives the loop.
    Impl(asio::io_context* own, asio::io_context& io)
        : own_(own), io_(io), strand_(asio::make_strand(io)) {}

    // --- state shared with the queries (guarded by mu_) ---
    struct Room {
        std::string name;
        std::string lobby;
        int max_members = 0;
        bool open = true;
        bool visible = true;
        json properties = json::object();
        // Keyed and ordered by actor number, which is also the order Players() returns.
        std::map<int, Player> players;
        // Set once from "joined"; ReadPlayer() compares against it to mark the local player.
        int local_actor = 0;
        // Must change together with the is_master flag in `players`; the "master" branch of
        // Handle() updates both under one lock.
        int master = 0;
    };
    // Not recursive, and listeners may call the getters from a callback, so release it before
    // calling the listener.
    mutable std::mutex mu_;
    ConnectionState state_ = ConnectionState::kDisconnected;
    std::optional<Room> room_;
    // Empty stands for "in no lobby"; InLobby() tests nothing else.
    std::string lobby_;
    std::string user_id_;
    // Written on the strand only, and under mu_. Strand code may therefore read it without the
    // lock, while other threads, as in Token(), have to take it. Its token changes during a
    // connection, and Reconnect() uses the changed one.
    ClientSettings settings_;
    std::vector<RoomInfo> room_list_;
    // Checked by Connect() and Reconnect() only; switching it on does not close a connection that
    // is already up.
    std::atomic<bool> offline_{false};
    std::atomic<IListener*> listener_{nullptr};
    // Shared by Request() and Ping(), so a request and a ping do not get the same id. It starts at
    // 1, which leaves 0 as the value read when a message carries no id.
    std::atomic<std::uint64_t> next_id_{1};

    // --- strand-only state ---
    asio::io_context* own_;  // the client's own context, null when the caller runs one
    asio::io_context& io_;
    asio::strand<asio::io_context::executor_type> strand_;
    std::thread thread_;
    // Held from StartThread() to Stop(), so that run() does not return while no socket operation
    // is pending.
    std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work_;
    // Set by StartConnect() and emptied by Closed(), so a null pointer means there is no
    // connection to write to or close.
    std::unique_ptr<Stream> ws_;
    std::unique_ptr<tcp::resolver> resolver_;
    // Raised when a connection starts and again when it ends. A handler keeps the value it was
    // started with and gives up when the two differ.
    std::uint64_t generation_ = 0;
    beast::flat_buffer buffer_;
    // While writing_ is true, the front element is the message being sent and has to stay in place
    // until its write completes.
    std::deque<std::string> out_;
    bool writing_ = false;
    // Once set, Send() drops new messages, but those already in out_ still go out before the
    // close.
    bool closing_ = false;
    // The reason already known for the coming end of the connection; it takes precedence over the
    // one derived from the socket error.
    DisconnectCause pending_cause_ = DisconnectCause::kNone;
    // Send time by ping id. Entries go when their pong arrives or the connection closes.
    std::map<std::uint64_t, std::chrono::steady_clock::time_point> pings_;

    // dispatch() runs `f` at once if the caller is already on the strand, as in a listener
    // callback, and queues it otherwise. Code that calls a listener must therefore expect the
    // client's state to have changed when the callback returns.
    template <typename F>
    void OnStrand(F&& f) {
        asio::dispatch(strand_,
                       [self = shared_from_this(), f = std::forward<F>(f)]() mutable { f(*self); });
    }

    IListener* L() const { return listener_.load(); }

    void SetState(ConnectionState state) {
        std::lock_guard lock(mu_);
        state_ = state;
    }

    // --- connecting ---
    void StartConnect(const ClientSettings& settings) {
        {
            std::lock_guard lock(mu_);
            // A second connect during an attempt or a live connection is ignored. The test and the
            // change to kConnecting share one lock, so other threads never see the state between
            // them.
            if (state_ != ConnectionState::kDisconnected) return;
            settings_ = settings;
            state_ = ConnectionState::kConnecting;
            room_.reset();
            lobby_.clear();
            user_id_.clear();
        }
        // Raised before the first asynchronous call, so the handlers below capture the new number
        // and leftovers of the previous connection no longer match.
        ++generation_;
        const auto generation = generation_;
        closing_ = false;
        pending_cause_ = DisconnectCause::kNone;
        out_.clear();
        writing_ = false;
        buffer_.clear();
        // The stream's executor is the strand, so its completion handlers run there without being
        // bound one by one.
        ws_ = std::make_unique<Stream>(strand_);
        // A longer message fails the read, which ends the connection.
        ws_->read_message_max(settings.message_bytes_max);
        resolver_ = std::make_unique<tcp::resolver>(strand_);
        resolver_->async_resolve(settings.host, std::to_string(settings.port),
                                 [self = shared_from_this(), generation](
                                     beast::error_code ec, tcp::resolver::results_type results) {
                                     // Has to come first: after a newer connect or a close, `ec`
                                     // and the results belong to an attempt whose stream may be
                                     // gone.
                                     if (generation != self->generation_) return;
                                     if (ec)
                                         return self->Closed(DisconnectCause::kConnectFailed,
                                                             ec.message());
                                     self->OnResolved(generation, results);
                                 });
    }

    void OnResolved(std::uint64_t generation, const tcp::resolver::results_type& results) {
        auto& layer = beast::get_lowest_layer(*ws_);
        // One deadline for both the TCP connect and the WebSocket handshake, since it is not
        // renewed between them. With connect_timeout_ms at 5000, a connect that takes 3 s leaves 2
        // s for the handshake. Name resolution has already finished and does not count.
        layer.expires_after(std::chrono::milliseconds(settings_.connect_timeout_ms));
        layer.async_connect(results, [self = shared_from_this(), generation](beast::error_code ec,
                                                                             const tcp::endpoint&) {
            if (generation != self->generation_) return;
            if (ec) return self->Closed(DisconnectCause::kConnectFailed, ec.message());
            // Small messages that answer each other: without this, Nagle's algorithm and the
            // peer's delayed acknowledgement hold every other one back by tens of milliseconds.
            beast::error_code ignored;
            beast::get_lowest_layer(*self->ws_).socket().set_option(tcp::no_delay(true), ignored);
            self->ws_->async_handshake(
                self->settings_.host + ":" + std::to_string(self->settings_.port),
                self->settings_.path, [self, generation](beast::error_code ec) {
                    if (generation != self->generation_) return;
                    if (ec) return self->Closed(DisconnectCause::kConnectFailed, ec.message());
                    self->OnHandshake();
                });
        });
    }

    void OnHandshake() {
        // The connect deadline would otherwise still be armed and cut the live connection. From
        // here the WebSocket layer's own timeouts, set on the next line, take over.
        beast::get_lowest_layer(*ws_).expires_never();
        ws_->set_option(websocket::stream_base::timeout::suggested(beast::role_type::client));
        ws_->text(true);
        // Only kConnected: the relay has not answered yet, so Request() still refuses. The hello
        // goes through Send(), which does not ask for kReady.
        SetState(ConnectionState::kConnected);
        json hello{{"op", "hello"},
                   {"protocol", kProtocolVersion},
                   {"game_version", settings_.game_version}};
        // Empty credentials are left out of the message rather than sent as empty strings.
        if (!settings_.token.empty()) hello["token"] = settings_.token;
        if (!settings_.device_id.empty()) hello["device"] = settings_.device_id;
        Send(hello);
        DoRead();
        // Comes last, once the hello is queued and the read is running, because the listener may
        // call back into the client and change its state.
        if (auto* l = L()) l->ConnectedToRelay();
    }

    // --- reading ---
    void DoRead() {
        // One read is outstanding at a time; its handler starts the next. This loop is also where
        // a lost connection is noticed, since a failed write leaves the reporting to it.
        ws_->async_read(buffer_, [self = shared_from_this(), generation = generation_](
                                     beast::error_code ec, std::size_t) {
            if (generation != self->generation_) return;
            if (ec) {
                // After the relay's "closing" message or a local disconnect, the failing read is
                // the expected end, so the recorded cause is reported. Without one, the connection
                // counts as lost.
                auto cause = self->pending_cause_ != DisconnectCause::kNone
                                 ? self->pending_cause_
                                 : DisconnectCause::kConnectionLost;
                return self->Closed(cause, ec.message());
            }
            // Copied and consumed before handling, so the buffer is empty again for the next
            // message, whatever the handler does.
            std::string text = beast::buffers_to_string(self->buffer_.data());
            self->buffer_.consume(self->buffer_.size());
            self->Handle(text);
            // Handling a message may run listener code that closes the connection or starts
            // another; reading on would then use a missing stream or add a second read to the new
            // one.
            if (generation == self->generation_ && self->ws_) self->DoRead();
        });
    }

    // --- writing ---
    void Send(const json& message) {
        if (!ws_ || closing_) return;
        // The message being written still counts, as it leaves out_ only when its write completes.
        // With queue_messages_max at 2, one may be in flight and one waiting; a third is dropped
        // with a warning and no callback.
        if (out_.size() >= settings_.queue_messages_max) {
            spdlog::warn("relay client: outgoing queue full, dropping {}",
                         Get<std::string>(message, "op", ""));
            return;
        }
        out_.push_back(message.dump());
        // If a write is running, its completion handler picks up the new message. Starting another
        // here would overlap two writes, which a Beast stream does not allow.
        if (!writing_) DoWrite();
    }

    void DoWrite() {
        if (out_.empty() || !ws_) {
            writing_ = false;
            // A disconnect requested during a write ends up here once the queue has drained, so
            // the messages accepted earlier go out before the close frame.
            if (closing_ && ws_) DoClose();
            return;
        }
        writing_ = true;
        // The buffer only points into the front string. Appending to a deque leaves references to
        // its elements valid, so Send() can queue more meanwhile; the string is popped in the
        // handler, not before.
        ws_->async_write(asio::buffer(out_.front()),
                         [self = shared_from_this(), generation = generation_](beast::error_code ec,
                                                                               std::size_t) {
                             if (generation != self->generation_) return;
                             self->out_.pop_front();
                             if (ec) {
                                 self->writing_ = false;
                                 return;  // the read side reports the broken connection
                             }
                             self->DoWrite();
                         });
    }

    // Begins an orderly close; the listener hears of it later, when the pending operation fails
    // and Closed() runs. A repeated call changes nothing.
    void StartDisconnect(DisconnectCause cause) {
        if (!ws_) return;
        if (closing_) return;
        closing_ = true;
        pending_cause_ = cause;
        {
            std::lock_guard lock(mu_);
            if (state_ == ConnectionState::kConnecting) {
                // Nothing to say goodbye on: drop the socket at once.
                beast::get_lowest_layer(*ws_).close();
                return;
            }
        }
        // With a write in flight, DoWrite() starts the close after the last queued message.
        if (!writing_) DoClose();
    }

    // Runs at most once per connection and with no write in flight: closing_ stops a second
    // disconnect, and the two callers reach it only when nothing is being written.
    void DoClose() {
        ws_->async_close(websocket::close_code::normal,
                         [self = shared_from_this(), generation = generation_](beast::error_code) {
                             if (generation != self->generation_) return;
                             // The pending read completes with "closed" and reports it; make
                             // sure a stuck peer cannot hold it.
                             if (self->ws_) beast::get_lowest_layer(*self->ws_).close();
                         });
    }

    // The single exit for failed connects and ended connections alike. It resets the connection's
    // state first and calls the listener last.
    void Closed(DisconnectCause cause, const std::string& why) {
        // If the user disconnects during a connect, the aborted connect arrives here as
        // kConnectFailed, but kClientRequest was recorded and is what the listener gets.
        if (pending_cause_ != DisconnectCause::kNone) cause = pending_cause_;
        bool had_room = false;
        {
            std::lock_guard lock(mu_);
            // Makes the end of a connection count once: whoever comes second finds kDisconnected
            // and does not call the listener again.
            if (state_ == ConnectionState::kDisconnected) return;
            state_ = ConnectionState::kDisconnected;
            had_room = room_.has_value();
            room_.reset();
            lobby_.clear();
            room_list_.clear();
        }
        spdlog::debug("relay client: disconnected ({}, {})", ToString(cause), why);
        // From here the handlers still pending for this connection see a different number and
        // return without touching the client.
        ++generation_;
        if (ws_) {
            beast::error_code ignored;
            // The socket may never have been opened or may be closed already, so the error carries
            // no information.
            beast::get_lowest_layer(*ws_).socket().close(ignored);
        }
        // The stream may still have its own handlers queued: keep it alive until they ran.
        if (ws_) asio::post(strand_, [old = std::shared_ptr<Stream>(std::move(ws_))] {});
        resolver_.reset();
        out_.clear();
        writing_ = false;
        closing_ = false;
        pings_.clear();
        (void)had_room;
        // Last, and outside the lock: the listener may call Reconnect() right here, which runs
        // inline on the strand and needs kDisconnected and the cleared fields.
        if (auto* l = L()) l->ConnectionFail(cause);
    }

    // --- receiving ---
    Player ReadPlayer(const json& m, int local_actor, int master) {
        Player p;
        p.actor = Get<int>(m, "actor", 0);
        p.user_id = Get<std::string>(m, "user_id", "");
        p.active = Get<bool>(m, "active", true);
        p.properties = ObjectOr(m, "properties");
        p.is_local = p.actor == local_actor;
        p.is_master = p.actor == master;
        return p;
    }

    std::optional<Player> FindPlayer(int actor) {
        std::lock_guard lock(mu_);
        if (!room_) return std::nullopt;
        auto found = room_->players.find(actor);
        if (found == room_->players.end()) return std::nullopt;
        return found->second;
    }

    // Handles one message on the strand. Branches that change shared state do so in a scope under
    // mu_, copy what the callback needs, and call the listener after the lock is released. Missing
    // or wrongly typed fields fall back to defaults, and an unknown op is ignored.
    void Handle(const std::string& text) {
        // The third argument turns exceptions off: bad JSON comes back as a discarded value, and
        // the connection carries on after a warning.
        json m = json::parse(text, nullptr, false);
        if (m.is_discarded() || !m.is_object()) {
            spdlog::warn("relay client: unreadable message from the relay");
            return;
        }
        const std::string op = Get<std::string>(m, "op", "");
        IListener* l = L();
        if (op == "event") {
            // The fallback of -1 makes a missing code fail the range check. That check also has to
            // precede the cast, which would turn 256 into 0.
            int code = Get<int>(m, "code", -1);
            if (code < 0 || code > 255) return;
            if (l) {
                l->OnEvent(static_cast<std::uint8_t>(code), Get<std::string>(m, "content", "null"),
                           Get<int>(m, "sender", 0));
            }
        } else if (op == "welcome") {
            {
                std::lock_guard lock(mu_);
                // This is what opens the gate in Request(); until now the client was only
                // kConnected.
                state_ = ConnectionState::kReady;
                user_id_ = Get<std::string>(m, "user_id", "");
                // A refused token is forgotten, so a later Reconnect() sends its hello without
                // one.
                if (Get<std::string>(m, "auth", "") == "rejected") settings_.token.clear();
            }
            if (l) l->ConnectedToMaster();
        } else if (op == "joined") {
            const json room = ObjectOr(m, "room");
            // Built completely before the lock is taken, so the getters see either the previous
            // room or the finished new one.
            Room r;
            r.name = Get<std::string>(room, "name", "");
            r.lobby = Get<std::string>(room, "lobby", "");
            r.max_members = Get<int>(room, "max_members", 0);
            r.open = Get<bool>(room, "open", true);
            r.visible = Get<bool>(room, "visible", true);
            r.properties = ObjectOr(room, "properties");
            // The own actor number stands beside the room object, not in it. Both it and the
            // master must be read before the members, whose flags depend on them.
            r.local_actor = Get<int>(m, "actor", 0);
            r.master = Get<int>(room, "master", 0);
            // `room` is const, and indexing a const json object with a missing key is undefined,
            // so contains() has to come first.
            if (room.contains("members") && room["members"].is_array()) {
                for (const auto& member : room["members"]) {
                    Player p = ReadPlayer(member, r.local_actor, r.master);
                    r.players[p.actor] = p;
                }
            }
            {
                std::lock_guard lock(mu_);
                room_ = std::move(r);
                // Being in a room ends the stay in the lobby here; room_list_ keeps its last
                // content.
                lobby_.clear();
            }
            if (l) l->JoinedRoom();
        } else if (op == "created") {
            if (l) l->CreatedRoom();
        } else if (op == "join_failed" || op == "join_random_failed") {
            // The op is kept in the error, so the listener can tell which kind of join failed.
            ErrorInfo e{Get<int>(m, "code", 0), Get<std::string>(m, "message", ""), op};
            if (l) {
                if (op == "join_failed") {
                    l->RelayJoinRoomFailed(e);
                } else {
                    l->RelayJoinRandomFailed(e);
                }
            }
        } else if (op == "member_joined") {
            std::optional<Player> p;
            {
                std::lock_guard lock(mu_);
                // Member messages that arrive when there is no current room are ignored without a
                // callback.
                if (!room_) return;
                p = ReadPlayer(ObjectOr(m, "member"), room_->local_actor, room_->master);
                // An actor number already in the map is overwritten, so a member reported again
                // does not appear twice.
                room_->players[p->actor] = *p;
            }
            if (l) l->RelayPlayerConnected(*p);
        } else if (op == "member_left") {
            const int actor = Get<int>(m, "actor", 0);
            const bool inactive = Get<bool>(m, "inactive", false);
            std::optional<Player> p;
            {
                std::lock_guard lock(mu_);
                if (!room_) return;
                auto found = room_->players.find(actor);
                if (found == room_->players.end()) return;
                // An inactive member keeps its place and is still counted by RoomMemberCount();
                // one that left for good is erased, and only the copy for the listener lives on.
                // In both cases that copy has active set to false.
                if (inactive) {
                    found->second.active = false;
                    p = found->second;
                } else {
                    p = found->second;
                    p->active = false;
                    room_->players.erase(found);
                }
            }
            if (l) {
                l->RelayPlayerDisconnected(*p);
                // Going inactive produces two callbacks, first the disconnect and then the change
                // of activity.
                if (inactive) l->OnRelayPlayerActivityChanged(*p);
            }
        } else if (op == "member_active") {
            const int actor = Get<int>(m, "actor", 0);
            std::optional<Player> p;
            {
                std::lock_guard lock(mu_);
                if (!room_) return;
                auto found = room_->players.find(actor);
                if (found == room_->players.end()) return;
                found->second.active = Get<bool>(m, "active", true);
                p = found->second;
            }
            if (l) l->OnRelayPlayerActivityChanged(*p);
        } else if (op == "master") {
            const int actor = Get<int>(m, "actor", 0);
            std::optional<Player> p;
            {
                std::lock_guard lock(mu_);
                if (!room_) return;
                room_->master = actor;
                // Goes over all players, so the previous master loses its flag as the new one
                // gains it.
                for (auto& [nr, player] : room_->players)
                    player.is_master = nr == actor;
                auto found = room_->players.find(actor);
                if (found != room_->players.end()) p = found->second;
            }
            // The new master number is stored even if that actor is not in the list, but then
            // there is no player to hand over and the callback is skipped.
            if (l && p) l->OnMasterClientSwitched(*p);
        } else if (op == "room_properties") {
            const json changed = ObjectOr(m, "properties");
            {
                std::lock_guard lock(mu_);
                if (!room_) return;
                MergeInto(room_->properties, changed);
            }
            // The listener gets only the changes, with null for removed keys; RoomProperties()
            // already returns the merged result.
            if (l) l->OnRoomPropertiesChanged(changed);
        } else if (op == "member_properties") {
            const json changed = ObjectOr(m, "properties");
            std::optional<Player> p;
            {
                std::lock_guard lock(mu_);
                if (!room_) return;
                auto found = room_->players.find(Get<int>(m, "actor", 0));
                if (found == room_->players.end()) return;
                MergeInto(found->second.properties, changed);
                p = found->second;
            }
            if (l) l->OnPlayerPropertiesChanged(*p, changed);
        } else if (op == "room_state") {
            std::lock_guard lock(mu_);
            if (!room_) return;
            // The current value serves as fallback, so a message that carries only "open" leaves
            // `visible` as it was, and the other way round.
            room_->open = Get<bool>(m, "open", room_->open);
            room_->visible = Get<bool>(m, "visible", room_->visible);
        } else if (op == "left") {
            {
                std::lock_guard lock(mu_);
                room_.reset();
            }
            if (l) l->OnRelayPlayerLeftRoom();
        } else if (op == "lobby_joined") {
            std::lock_guard lock(mu_);
            lobby_ = Get<std::string>(m, "lobby", "");
        } else if (op == "lobby_left") {
            std::lock_guard lock(mu_);
            lobby_.clear();
            room_list_.clear();
        } else if (op == "room_list") {
            // Each message replaces the whole list; it is not merged with the previous one.
            std::vector<RoomInfo> rooms;
            if (m.contains("rooms") && m["rooms"].is_array()) {
                for (const auto& r : m["rooms"]) {
                    rooms.push_back(
                        RoomInfo{Get<std::string>(r, "name", ""), Get<int>(r, "members", 0),
                                 Get<int>(r, "max_members", 0), Get<bool>(r, "open", true),
                                 ObjectOr(r, "properties")});
                }
            }
            {
                std::lock_guard lock(mu_);
                // Copied rather than moved, because the listener is given `rooms` after the lock
                // is released.
                room_list_ = rooms;
            }
            if (l) l->OnReceivedRoomListUpdate(rooms);
        } else if (op == "room_found") {
            // Stays empty when the reply holds no room object, so the listener receives the name
            // asked about in the message without a room.
            std::optional<RoomInfo> room;
            if (m.contains("room") && m["room"].is_object()) {
                const json& r = m["room"];
                room = RoomInfo{Get<std::string>(r, "name", ""), Get<int>(r, "members", 0),
                                Get<int>(r, "max_members", 0), Get<bool>(r, "open", true),
                                ObjectOr(r, "properties")};
            }
            if (l) l->OnRoomFound(Get<std::string>(m, "name", ""), room);
        } else if (op == "call") {
            if (l) {
                l->OnRoomCall(Get<std::string>(m, "name", ""),
                              m.contains("args") ? m["args"] : json(), Get<int>(m, "sender", 0));
            }
        } else if (op == "call_result") {
            if (l) {
                l->OnRoomCallResult(Get<std::uint64_t>(m, "id", 0), Get<bool>(m, "ok", false),
                                    m.contains("data") ? m["data"] : json(),
                                    Get<std::string>(m, "message", ""));
            }
        } else if (op == "rpc_reply") {
            if (l) l->OnWebRpcResponse(Get<std::string>(m, "reply", ""));
        } else if (op == "bind") {
            const std::string user = Get<std::string>(m, "user_id", "");
            const std::string token = Get<std::string>(m, "token", "");
            {
                std::lock_guard lock(mu_);
                user_id_ = user;
                // Stored in the settings, so the next Reconnect() logs in with the new token.
                settings_.token = token;
            }
            if (l) l->OnBound(user, token);
        } else if (op == "pong") {
            auto found = pings_.find(Get<std::uint64_t>(m, "id", 0));
            // An unknown or missing id, or a second pong for the same ping, has no start time and
            // is dropped.
            if (found == pings_.end()) return;
            auto rtt = std::chrono::duration_cast<std::chrono::microseconds>(
                std::chrono::steady_clock::now() - found->second);
            pings_.erase(found);
            if (l) l->OnPong(rtt);
        } else if (op == "closing") {
            // Only notes the reason; the connection ends when the read fails, and Closed() then
            // reports it. A cause other than the two named ones counts as removal by the server.
            const std::string cause = Get<std::string>(m, "cause", "");
            if (cause == close_cause::kServerShutdown) {
                pending_cause_ = DisconnectCause::kServerShutdown;
            } else if (cause == close_cause::kVersionRejected) {
                pending_cause_ = DisconnectCause::kVersionRejected;
            } else {
                pending_cause_ = DisconnectCause::kRemovedByServer;
            }
        } else if (op == "error") {
            ErrorInfo e{Get<int>(m, "code", 0), Get<std::string>(m, "message", ""),
                        Get<std::string>(m, "ref", "")};
            spdlog::debug("relay client: {} refused: {}", e.op, e.Text());
            if (l) l->OnError(e);
        }
    }

    // Sends `message` with a fresh id when the connection is ready; otherwise reports it.
    std::uint64_t Request(json message) {
        const std::uint64_t id = next_id_++;
        message["id"] = id;
        OnStrand([message = std::move(message)](Impl& self) mutable {
            bool ready;
            {
                std::lock_guard lock(self.mu_);
                // Checked on the strand when the request's turn comes, not when it is made.
                // JoinRoom() called straight after Connect() is normally refused with kNotAllowed,
                // since "welcome" has not arrived; wait for ConnectedToMaster().
                ready = self.state_ == ConnectionState::kReady;
            }
            if (!ready) {
                ErrorInfo e{error_code::kNotAllowed, "Not connected to the relay",
                            Get<std::string>(message, "op", "")};
                if (auto* l = self.L()) l->OnError(e);
                return;
            }
            self.Send(message);
        });
        return id;
    }
};

// The Impl keeps a reference to *own_io_, so own_io_ must be constructed first, which means it
// must be declared before impl_ in the class.
RelayClient::RelayClient()
    : own_io_(std::make_unique<asio::io_context>()),
      impl_(std::make_shared<Impl>(own_io_.get(), *own_io_)) {}

// With the caller's context, Poll(), StartThread() and Stop() do nothing. The caller runs `io` and
// has to keep it alive as long as the Impl and its handlers use it.
RelayClient::RelayClient(asio::io_context& io) : impl_(std::make_shared<Impl>(nullptr, io)) {}

RelayClient::~RelayClient() {
    // First of all, so that handlers starting from now on find no listener to call.
    impl_->listener_ = nullptr;
    if (impl_->own_) {
        // Joins the thread, after which the poll() below is the only thing this client has running
        // its context.
        Stop();
        // Let the socket's last handlers run so nothing refers to a destroyed context.
        impl_->OnStrand([](Impl& self) {
            self.StartDisconnect(DisconnectCause::kClientRequest);
            // The completions caused by closing the socket then count as stale and do nothing.
            ++self.generation_;
            if (self.ws_) {
                beast::error_code ignored;
                beast::get_lowest_layer(*self.ws_).socket().close(ignored);
            }
            self.resolver_.reset();
        });
        // The cleanup above was only queued, as this thread is normally not on the strand; poll()
        // runs what is ready and does not wait for the network.
        own_io_->poll();
        // Handlers still queued keep the Impl alive until own_io_ destroys them, after this.
    } else {
        // The caller's context is not run from here. The queued function holds a reference to the
        // Impl, which therefore outlives this object until the context has executed or dropped it.
        impl_->OnStrand([](Impl& self) {
            ++self.generation_;
            if (self.ws_) {
                beast::error_code ignored;
                beast::get_lowest_layer(*self.ws_).socket().close(ignored);
            }
            // As in Closed(), the stream is handed to a posted handler instead of being destroyed
            // at once, because its own handlers may still be queued.
            if (self.ws_)
                asio::post(self.strand_,
                           [old = std::shared_ptr<Impl::Stream>(std::move(self.ws_))] {});
            self.resolver_.reset();
        });
    }
}

// Null is allowed: the callbacks are skipped while no listener is set. The pointer is not owned,
// so the listener has to stay alive while it is registered.
void RelayClient::SetListener(IListener* listener) {
    impl_->listener_ = listener;
}

std::size_t RelayClient::Poll() {
    if (!impl_->own_) return 0;
    auto ran = impl_->own_->poll();
    // poll() marks the context as stopped when it runs out of work, and a stopped context executes
    // nothing more until it is restarted.
    if (impl_->own_->stopped()) impl_->own_->restart();
    return ran;
}

void RelayClient::StartThread() {
    // Calling it again while the thread exists does nothing, as it does with a context run by the
    // caller.
    if (!impl_->own_ || impl_->thread_.joinable()) return;
    // Must precede the thread: without pending work, run() would return at once and the thread
    // would end. Listener callbacks now come from that thread.
    impl_->work_.emplace(impl_->own_->get_executor());
    impl_->thread_ = std::thread([io = impl_->own_] { io->run(); });
}

// Must not be called from a listener callback on the client's thread, which would then join
// itself. stop() leaves queued handlers unexecuted; after the restart they wait for the next
// Poll() or StartThread().
void RelayClient::Stop() {
    if (!impl_->thread_.joinable()) return;
    impl_->work_.reset();
    impl_->own_->stop();
    impl_->thread_.join();
    impl_->own_->restart();
}

// Runs what is ready now, without waiting for pending writes to finish.
void RelayClient::Flush() {
    Poll();
}

void RelayClient::Connect(const ClientSettings& settings) {
    // In offline mode the call is dropped silently, with neither a state change nor a callback.
    if (impl_->offline_) return;
    impl_->OnStrand([settings](Impl& self) { self.StartConnect(settings); });
}

void RelayClient::Reconnect() {
    if (impl_->offline_) return;
    impl_->OnStrand([](Impl& self) {
        // Copied in a scope of its own because StartConnect() locks mu_ again and assigns to
        // settings_. The copy includes a token received through "bind".
        ClientSettings settings;
        {
            std::lock_guard lock(self.mu_);
            settings = self.settings_;
        }
        self.StartConnect(settings);
    });
}

void RelayClient::Disconnect() {
    impl_->OnStrand([](Impl& self) { self.StartDisconnect(DisconnectCause::kClientRequest); });
}

void RelayClient::SetOfflineMode(bool offline) {
    impl_->offline_ = offline;
}
bool RelayClient::OfflineMode() const {
    return impl_->offline_;
}

// Like the other requests below, this changes nothing locally: InLobby() turns true only when
// "lobby_joined" arrives.
void RelayClient::JoinLobby(const std::string& lobby) {
    impl_->Request({{"op", "join_lobby"}, {"lobby", lobby}});
}
void RelayClient::FindRoom(const std::string& room) {
    impl_->Request({{"op", "find_room"}, {"room", room}});
}
void RelayClient::LeaveLobby() {
    impl_->Request({{"op", "leave_lobby"}});
}

// An expectation that is not an object is sent as {}.
void RelayClient::JoinRandomRoom(const std::string& lobby, const json& expected_properties,
                                 int expected_max_members, bool fill_room) {
    impl_->Request(
        {{"op", "join_random"},
         {"lobby", lobby},
         {"expected", expected_properties.is_object() ? expected_properties : json::object()},
         {"max_members", expected_max_members},
         {"fill", fill_room}});
}

// Sends the same op as JoinRandomRoom(); the added "create" member carries the room name and
// options.
void RelayClient::JoinRandomOrCreateRoom(const std::string& lobby, const json& expected_properties,
                                         int expected_max_members, bool fill_room,
                                         const std::string& room, const RoomOptions& options) {
    impl_->Request(
        {{"op", "join_random"},
         {"lobby", lobby},
         {"expected", expected_properties.is_object() ? expected_properties : json::object()},
         {"max_members", expected_max_members},
         {"fill", fill_room},
         {"create", {{"room", room}, {"options", OptionsToJson(options)}}}});
}

void RelayClient::JoinOrCreateRoom(const std::string& room, const RoomOptions& options) {
    impl_->Request({{"op", "join_or_create"}, {"room", room}, {"options", OptionsToJson(options)}});
}

void RelayClient::CreateRoom(const std::string& room, const RoomOptions& options) {
    impl_->Request({{"op", "create"}, {"room", room}, {"options", OptionsToJson(options)}});
}

void RelayClient::JoinRoom(const std::string& room) {
    impl_->Request({{"op", "join"}, {"room", room}, {"rejoin", false}});
}

// Differs from JoinRoom() only in the "rejoin" flag.
void RelayClient::RejoinRoom(const std::string& room) {
    impl_->Request({{"op", "join"}, {"room", room}, {"rejoin", true}});
}

// InRoom() stays true until the relay's "left" message clears the room.
void RelayClient::LeaveRoom(StayInactive stay) {
    impl_->Request({{"op", "leave"}, {"inactive", stay == StayInactive::kYes}});
}

// The local copy is not touched here; it changes when a "member_properties" message comes in,
// where a null value removes its key.
void RelayClient::SetLocalPlayerProperties(const json& changed) {
    impl_->Request({{"op", "set_properties"}, {"member", true}, {"properties", changed}});
}

void RelayClient::SetRoomProperties(const json& changed) {
    impl_->Request({{"op", "set_properties"}, {"member", false}, {"properties", changed}});
}

// Sends just the one field, so the message says nothing about visibility; SetRoomVisible() does
// the same in reverse.
void RelayClient::SetRoomOpen(bool open) {
    impl_->Request({{"op", "set_room"}, {"open", open}});
}

void RelayClient::SetRoomVisible(bool visible) {
    impl_->Request({{"op", "set_room"}, {"visible", visible}});
}

void RelayClient::RaiseEvent(std::uint8_t code, const std::string& content, std::vector<int> to) {
    json message{{"op", "raise"}, {"code", code}, {"content", content}};
    // Without recipients the "to" key is left out entirely, rather than sent as an empty list.
    if (!to.empty()) message["to"] = to;
    impl_->Request(std::move(message));
}

// The returned id is the one to compare with the id passed to OnRoomCallResult().
std::uint64_t RelayClient::CallRoom(const std::string& name, const json& args) {
    return impl_->Request({{"op", "call"}, {"name", name}, {"args", args}});
}

void RelayClient::WebRpc(const std::string& method, const std::string& request) {
    impl_->Request({{"op", "rpc"}, {"method", method}, {"request", request}});
}

void RelayClient::Ping() {
    const std::uint64_t id = impl_->next_id_++;
    impl_->OnStrand([id](Impl& self) {
        if (!self.ws_) return;
        // Taken before the message is queued, so the round trip includes time spent waiting in
        // out_. A ping noted at 100.0 ms and answered at 142.5 ms gives OnPong() 42500
        // microseconds.
        self.pings_[id] = std::chrono::steady_clock::now();
        self.Send({{"op", "ping"}, {"id", id}});
    });
}

ConnectionState RelayClient::State() const {
    std::lock_guard lock(impl_->mu_);
    return impl_->state_;
}
bool RelayClient::IsConnectedAndReady() const {
    return State() == ConnectionState::kReady;
}
// Also true during kConnecting and before the welcome; use IsConnectedAndReady() before sending
// requests.
bool RelayClient::IsConnected() const {
    return State() != ConnectionState::kDisconnected;
}
bool RelayClient::InRoom() const {
    std::lock_guard lock(impl_->mu_);
    return impl_->room_.has_value();
}
bool RelayClient::InLobby() const {
    std::lock_guard lock(impl_->mu_);
    return !impl_->lobby_.empty();
}
// Gives the same answer as InRoom(), as there is no separate connection for rooms.
bool RelayClient::OnGameServer() const {
    return InRoom();
}
// Like the other room getters, this returns a neutral value when there is no room: an empty
// string, 0, false or {}.
std::string RelayClient::RoomName() const {
    std::lock_guard lock(impl_->mu_);
    return impl_->room_ ? impl_->room_->name : std::string();
}
std::string RelayClient::RoomLobby() const {
    std::lock_guard lock(impl_->mu_);
    return impl_->room_ ? impl_->room_->lobby : std::string();
}
// Includes inactive members, who remain in the map.
int RelayClient::RoomMemberCount() const {
    std::lock_guard lock(impl_->mu_);
    return impl_->room_ ? static_cast<int>(impl_->room_->players.size()) : 0;
}
int RelayClient::RoomMaxMembers() const {
    std::lock_guard lock(impl_->mu_);
    return impl_->room_ ? impl_->room_->max_members : 0;
}
bool RelayClient::RoomOpen() const {
    std::lock_guard lock(impl_->mu_);
    return impl_->room_ ? impl_->room_->open : false;
}
json RelayClient::RoomProperties() const {
    std::lock_guard lock(impl_->mu_);
    return impl_->room_ ? impl_->room_->properties : json::object();
}
// Returns copies taken under one lock, so the list is consistent in itself but does not follow
// later changes.
std::vector<Player> RelayClient::Players() const {
    std::lock_guard lock(impl_->mu_);
    std::vector<Player> players;
    if (!impl_->room_) return players;
    for (const auto& [actor, player] : impl_->room_->players)
        players.push_back(player);
    return players;
}
// Players() takes the lock itself, so it must not be held here; the filter works on the copy.
std::vector<Player> RelayClient::OtherPlayers() const {
    auto players = Players();
    std::erase_if(players, [](const Player& p) { return p.is_local; });
    return players;
}
std::optional<Player> RelayClient::LocalPlayer() const {
    for (const auto& p : Players()) {
        if (p.is_local) return p;
    }
    return std::nullopt;
}
// False outside a room, where there are no actor numbers to compare.
bool RelayClient::IsMasterClient() const {
    std::lock_guard lock(impl_->mu_);
    return impl_->room_ && impl_->room_->master == impl_->room_->local_actor;
}
int RelayClient::LocalActorNumber() const {
    std::lock_guard lock(impl_->mu_);
    return impl_->room_ ? impl_->room_->local_actor : 0;
}
std::string RelayClient::UserId() const {
    std::lock_guard lock(impl_->mu_);
    return impl_->user_id_;
}
// The token as it stands now: from Connect(), emptied if the relay rejected it, or replaced by
// "bind".
std::string RelayClient::Token() const {
    std::lock_guard lock(impl_->mu_);
    return impl_->settings_.token;
}
// The last list received; it is emptied on leaving the lobby and on disconnect.
std::vector<RoomInfo> RelayClient::RoomList() const {
    std::lock_guard lock(impl_->mu_);
    return impl_->room_list_;
}

}  // namespace korvani::relayclient
