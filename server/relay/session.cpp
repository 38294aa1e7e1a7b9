/*
 * Runs one client's WebSocket connection from accept to close. Messages are read one at a time,
 * pass a rate limit and are dispatched by their op to the hello, web call, lobby and room
 * handlers; a hello must succeed before the other ops are served. Answers go through Enqueue into
 * one queue, which DoWrite empties in batches. Work from rooms and the backend is posted to the
 * stream's executor, where the session's state is used; just the inbox has a mutex. An ending has
 * two stages: closing_ lets the queue run out, closed_ means the session has left its room, its
 * lobby and the hub.
 */
#include "relay/session.h"

#include <algorithm>
#include <array>

#include <spdlog/spdlog.h>
#include <boost/asio/defer.hpp>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>

#include "common/log_text.h"
#include "relayclient/protocol.h"

namespace korvani::relay {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace code = relayclient::error_code;
namespace cause = relayclient::close_cause;
using json = nlohmann::json;

namespace {

// Applies to the message itself and again to the JSON text a web call carries in its `request`.
constexpr int kNestingMax = 32;
// Counts the first try too: a join is sent to a room at most three times before the client hears
// that it failed.
constexpr int kJoinAttemptsMax = 3;
// Per connection. Later refusals are still answered and counted in the metrics, just not logged.
constexpr int kErrorsLoggedMax = 5;
constexpr std::size_t kDeviceBytesMax = 128;
constexpr std::size_t kTokenBytesMax = 512;
constexpr std::size_t kMethodBytesMax = 64;
constexpr std::size_t kCallNameBytesMax = 64;
// A web call whose answer was lost is sent once more with the same request id: the backend
// answers a repeated id with its first answer instead of carrying the call out again.
constexpr int kForwardAttemptsMax = 2;
// Over the service's outgoing budget, a connection holding more than this share of its own queue
// limit is behind and dropped.
constexpr std::size_t kBehindShareOfQueue = 16;
// A flood of slow connections would flood the log as well: one line per this many drops.
constexpr std::uint64_t kSlowDropsLoggedEvery = 100;
// One socket write carries at most this much (at least one message), so that a long queue does
// not become one long copy.
constexpr std::size_t kBatchBytesMax = 64 * 1024;
// Messages waiting to be drained onto the strand; a burst's buffer beyond this is given back.
constexpr std::size_t kInboxKeptMax = 64;

// The web calls an anonymous connection may forward: the ones that sign a user in or up.
constexpr std::array<std::string_view, 4> kSignInCalls = {"createuserprofile", "signupotp",
                                                          "otpvarification", "forgotpassword"};

// The name is appended to "rpc/" to form the backend path, so a slash, dot, percent sign or space
// must not get in. A name of 64 bytes passes; an empty one or one of 65 does not.
bool IsMethodName(const std::string& s) {
    if (s.empty() || s.size() > kMethodBytesMax) return false;
    return std::all_of(s.begin(), s.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '_' || c == '-';
    });
}

// Touches ASCII letters only, whatever the locale. It serves the comparison with kSignInCalls,
// whose entries are lower case: "SignUpOtp" matches "signupotp".
std::string Lower(std::string s) {
    for (char& c : s) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return s;
}

// Typed member access: nothing when absent or of another type.
const json* Member(const json& m, const char* key) {
    // The type is left to the caller to check, and a member holding JSON null gives a pointer to
    // that null, not nullptr. The pointer leads into `m`, so it must not outlive it or be used
    // after `m` is moved from.
    auto found = m.find(key);
    return found == m.end() ? nullptr : &*found;
}

}  // namespace

// The token bucket starts full, so a new client may send a whole burst at once.
Session::Session(asio::ip::tcp::socket&& socket, Hub& hub)
    : hub_(hub),
      ws_(std::move(socket)),
      hello_timer_(ws_.get_executor()),
      close_timer_(ws_.get_executor()),
      tokens_(hub.config().messages_burst_max),
      tokens_at_(Clock::now()) {
    boost::system::error_code ec;
    // Asked for now because a socket that has disconnected no longer knows its peer. On an error
    // the address stays empty and the session goes on.
    const auto remote = beast::get_lowest_layer(ws_).remote_endpoint(ec);
    if (!ec) client_address_ = remote.address().to_string();
}

Session::~Session() = default;

// Needs a shared_ptr to the session to exist already, since shared_from_this is called here. The
// handlers started from here hold further references, which keep the session alive while an
// operation is pending.
void Session::Start() {
    asio::dispatch(ws_.get_executor(), [self = shared_from_this()] {
        // The callback runs only while a write of the stream holds the session.
        self->ws_.next_layer().SetOwner(
            self, [raw = self.get()](beast::error_code ec) { raw->OnFlushed(ec); });
        const auto& config = self->hub_.config();
        websocket::stream_base::timeout timeout{};
        timeout.handshake_timeout = std::chrono::milliseconds(config.hello_timeout_ms);
        // With keep_alive_pings the stream pings a quiet peer before this time is up, so a silent
        // but living client stays connected, while a dead one makes the pending read fail and so
        // reaches Closed.
        timeout.idle_timeout = std::chrono::milliseconds(config.idle_timeout_ms);
        timeout.keep_alive_pings = true;
        self->ws_.set_option(timeout);
        self->ws_.read_message_max(config.message_bytes_max);
        self->ws_.set_option(websocket::stream_base::decorator([](websocket::response_type& res) {
            res.set(beast::http::field::server, "korvani-relay");
        }));
        self->ws_.async_accept([self](beast::error_code ec) { self->OnAccepted(ec); });
    });
}

void Session::OnAccepted(beast::error_code ec) {
    // A failed handshake takes the same way out as a broken connection, so the hub forgets the
    // session in either case.
    if (ec) return Closed();
    ws_.text(true);
    hello_timer_.expires_after(std::chrono::milliseconds(hub_.config().hello_timeout_ms));
    hello_timer_.async_wait([self = shared_from_this()](beast::error_code ec) {
        // The flags are tested as well as `ec`: a timer that has just run out can no longer be
        // cancelled, and its handler may already be queued when the hello arrives.
        if (ec || self->hello_done_ || self->closed_) return;
        self->CloseWith(cause::kHelloTimeout);
    });
    DoRead();
}

// At most one read is pending. During the token check of a hello the request for the next read is
// only noted in read_wanted_; the handler of the backend's answer then starts it.
void Session::DoRead() {
    if (closed_) return;
    if (read_paused_) {
        read_wanted_ = true;
        return;
    }
    ws_.async_read(buffer_, [self = shared_from_this()](beast::error_code ec, std::size_t bytes) {
        self->OnRead(ec, bytes);
    });
}

// Every path but the failed read ends in DoRead, which keeps the connection reading. A read error
// is where a broken or finished connection is noticed, so the write side leaves the cleanup to it.
void Session::OnRead(beast::error_code ec, std::size_t) {
    if (ec) {
        if (ec == websocket::error::message_too_big) {
            spdlog::info("relay: connection closed: message above {} bytes",
                         hub_.config().message_bytes_max);
        }
        return Closed();
    }
    const auto received = Clock::now();
    ++hub_.metrics().messages_in;
    // Reading goes on while closing, because the peer's close frame is only processed by a read.
    // What else arrives is thrown away unanswered.
    if (closing_) {
        buffer_.consume(buffer_.size());
        return DoRead();
    }
    if (!ws_.got_text()) {
        buffer_.consume(buffer_.size());
        Error("", 0, code::kBadMessage, "Binary messages are not accepted");
        return DoRead();
    }
    std::string text = beast::buffers_to_string(buffer_.data());
    buffer_.consume(buffer_.size());
    // A message over the rate is dropped unparsed. The error is sent at most once per
    // rate_error_interval_ms, so that a flood coming in does not cause an equal flood going out.
    if (!TakeToken(received)) {
        if (received >= rate_error_after_) {
            rate_error_after_ =
                received + std::chrono::milliseconds(hub_.config().rate_error_interval_ms);
            Error("", 0, code::kRateLimited, "Too many messages");
        }
    } else {
        // Answers to this message are queued whole, then written together.
        hold_write_ = true;
        Handle(text, received);
        hold_write_ = false;
        // With hold_write_ set, Enqueue started no write of its own, so the answers would stay in
        // the queue without this call. If a write is running or posted, that one picks them up.
        if (!writing_ && !write_posted_ && !out_.empty()) DoWrite();
    }
    DoRead();
}

// A token bucket: time refills it, each accepted message takes one token. At a rate of 10 per
// second, 0.5 tokens left and 0.2 s passed make 2.5; the message passes and leaves 1.5.
bool Session::TakeToken(Clock::time_point now) {
    const auto& config = hub_.config();
    const double elapsed = std::chrono::duration<double>(now - tokens_at_).count();
    // Moved on even when the message is refused: the time up to now has been credited to tokens_
    // and must not be credited twice.
    tokens_at_ = now;
    tokens_ =
        std::min(config.messages_burst_max, tokens_ + elapsed * config.messages_per_second_max);
    if (tokens_ < 1.0) return false;
    tokens_ -= 1.0;
    return true;
}

// `id` 0 stands for "no id" and is left out of the answer. `ref` repeats the op that was refused
// and is empty when the message could not be read that far. The connection stays open; a caller
// that wants it closed calls CloseWith afterwards.
void Session::Error(const std::string& op, std::uint64_t id, int error,
                    const std::string& message) {
    ++hub_.metrics().errors;
    if (errors_logged_ < kErrorsLoggedMax) {
        ++errors_logged_;
        spdlog::info("relay: refused {} from {}: {} ({})",
                     op.empty() ? "message" : logtext::LogText(op),
                     user_id_.empty() ? "an anonymous connection" : logtext::LogText(user_id_),
                     logtext::LogText(message), error);
    }
    json e{{"op", "error"}, {"code", error}, {"message", message}, {"ref", op}};
    if (id != 0) e["id"] = id;
    Enqueue(std::make_shared<const std::string>(Dump(e)));
}

void Session::Handle(const std::string& text, Clock::time_point received) {
    // Measured on the raw text, before the parser builds a value as deep as the client chose.
    if (!NestingWithin(text, kNestingMax)) {
        return Error("", 0, code::kBadMessage, "The message nests too deeply");
    }
    // The `false` turns exceptions off: malformed text gives a discarded value, tested next.
    const json m = json::parse(text, nullptr, false);
    if (m.is_discarded()) return Error("", 0, code::kBadMessage, "The message is not JSON");
    if (!m.is_object()) return Error("", 0, code::kBadMessage, "The message is not an object");
    const json* op_member = Member(m, "op");
    if (!op_member || !op_member->is_string()) {
        return Error("", 0, code::kBadMessage, "The message has no op");
    }
    const std::string op = op_member->get<std::string>();
    std::uint64_t id = 0;
    if (const json* id_member = Member(m, "id")) {
        // -1, 1.5 and "7" are refused, and the error then carries no id. A 0 passes but counts as
        // no id in Error and in the pong.
        if (!id_member->is_number_unsigned()) {
            return Error(op, 0, code::kBadMessage, "id must be a positive whole number");
        }
        id = id_member->get<std::uint64_t>();
    }
    if (op == "hello") return OnHello(m);
    if (!hello_done_) return Error(op, id, code::kNotAllowed, "Say hello first");
    if (op == "ping") {
        json pong{{"op", "pong"}};
        if (id != 0) pong["id"] = id;
        return Enqueue(std::make_shared<const std::string>(Dump(pong)));
    }
    if (op == "rpc") return OnRpc(m, id);
    if (op == "join_lobby") return OnLobby(m, id, true);
    if (op == "leave_lobby") return OnLobby(m, id, false);
    if (op == "find_room") return OnFindRoom(m, id);
    if (op == "create" || op == "join_or_create" || op == "join" || op == "join_random") {
        // The request keeps its own copy of the message, because a join that a room turns away may
        // be run again from RoomJoinFailed, long after `m` is gone.
        return OnJoinRequest(PendingJoin{op, m, id, 0});
    }
    if (op == "leave") return OnLeave(m, id);
    if (op == "set_properties" || op == "set_room" || op == "raise" || op == "call") {
        return OnRoomOp(op, m, id, received);
    }
    Error(op, id, code::kUnknownOp, "Unknown op");
}

// --- hello and authentication ---

void Session::OnHello(const json& m) {
    // read_paused_ stands for a hello whose token is still being checked. A hello refused for its
    // form sets neither flag, so the client may correct it and try again until the hello deadline;
    // a rejected version closes the connection instead.
    if (hello_done_ || read_paused_)
        return Error("hello", 0, code::kNotAllowed, "Already said hello");
    const json* protocol = Member(m, "protocol");
    const json* version = Member(m, "game_version");
    if (!protocol || !protocol->is_number_integer() || !version || !version->is_string()) {
        return Error("hello", 0, code::kBadMessage, "hello needs protocol and game_version");
    }
    const auto& versions = hub_.config().game_versions;
    // The protocol must be equal, not merely recent enough, and the game version must match an
    // entry of the configured list exactly.
    if (protocol->get<std::int64_t>() != relayclient::kProtocolVersion ||
        std::find(versions.begin(), versions.end(), version->get<std::string>()) ==
            versions.end()) {
        Error("hello", 0, code::kVersionRejected, "This protocol or game version is not served");
        return CloseWith(cause::kVersionRejected);
    }
    if (const json* device = Member(m, "device")) {
        if (!device->is_string() || !IsHeaderSafe(device->get<std::string>(), kDeviceBytesMax)) {
            return Error("hello", 0, code::kBadMessage, "device must be a short printable text");
        }
        device_id_ = device->get<std::string>();
    }
    const json* token = Member(m, "token");
    // No token, or an empty one, is an ordinary anonymous start and needs no backend. A token of
    // JSON null is not a string and is refused below.
    if (!token || (token->is_string() && token->get_ref<const std::string&>().empty())) {
        return Welcome("anonymous", "");
    }
    if (!token->is_string() || token->get_ref<const std::string&>().size() > kTokenBytesMax) {
        return Error("hello", 0, code::kBadMessage, "token must be a text");
    }
    // Nothing else is read until the backend vouched for the token (or did not).
    read_paused_ = true;
    json verify{{"Token", token->get<std::string>()}};
    // A session belongs to the device it was started on: the backend refuses it on another.
    if (!device_id_.empty()) verify["Device"] = device_id_;
    // The callback captures `self`, so the session outlives the check even if the connection ends
    // meanwhile.
    hub_.backend().Post(
        BackendRequest{"internal/session/verify", std::move(verify), "", device_id_},
        [self = shared_from_this(),
         presented = token->get<std::string>()](std::optional<json> answer) mutable {
            // Posted, never run in place: the members belong to the executor, and OnRead must have
            // returned first, so that its request for the next read is already noted in
            // read_wanted_.
            asio::post(self->ws_.get_executor(), [self, presented = std::move(presented),
                                                  answer = std::move(answer)] {
                if (self->closed_) return;
                self->read_paused_ = false;
                // A missing or malformed answer does not end the connection: the client is
                // welcomed as anonymous and may still sign in with a web call. A refused token
                // below ends the same way, with the backend's message.
                if (!answer || !answer->is_object()) {
                    self->Welcome("unavailable", "The sign-in could not be checked");
                } else if (answer->value("Ok", false) == true && (*answer)["UserId"].is_string() &&
                           IsHeaderSafe((*answer)["UserId"].get<std::string>())) {
                    // Before Welcome, which reports user_id_ and would otherwise start the sign-in
                    // deadline for a user who has just been accepted.
                    self->SignedIn((*answer)["UserId"].get<std::string>());
                    // token_ is handed to the backend with each later web call. One that does not
                    // pass the check is not kept, though the user stays signed in.
                    if (IsHeaderSafe(presented, kTokenBytesMax)) self->token_ = presented;
                    self->Welcome("ok", "");
                } else {
                    std::string message = "The session has ended";
                    if (answer->contains("Message") && (*answer)["Message"].is_string()) {
                        message = (*answer)["Message"].get<std::string>();
                    }
                    self->Welcome("rejected", message);
                }
                if (self->read_wanted_) {
                    self->read_wanted_ = false;
                    self->DoRead();
                }
            });
        });
}

// Cancelling comes first because both deadlines share hello_timer_: in the other order the sign-in
// deadline would be cancelled as soon as it was set.
void Session::Welcome(const std::string& auth, const std::string& message) {
    hello_done_ = true;
    hello_timer_.cancel();
    if (anonymous_) ArmSignInDeadline();
    Enqueue(std::make_shared<const std::string>(Dump({{"op", "welcome"},
                                                      {"protocol", relayclient::kProtocolVersion},
                                                      {"user_id", user_id_},
                                                      {"auth", auth},
                                                      {"message", message}})));
}

// May run more than once, as a web call can bind another user later. The hub is told only at the
// first change from anonymous to signed in, which matches the one flag that Closed passes to
// RemoveSession.
void Session::SignedIn(std::string user_id) {
    user_id_ = std::move(user_id);
    if (!anonymous_) return;
    anonymous_ = false;
    hub_.SignedIn();
    if (hello_done_) hello_timer_.cancel();  // the sign-in deadline
}

void Session::ArmSignInDeadline() {
    hello_timer_.expires_after(std::chrono::milliseconds(hub_.config().sign_in_timeout_ms));
    hello_timer_.async_wait([self = shared_from_this()](beast::error_code ec) {
        // A sign-in cancels the wait, but a handler already queued still runs, so anonymous_ is
        // asked again.
        if (ec || !self->anonymous_ || self->closed_) return;
        self->CloseWith(cause::kSignInTimeout);
    });
}

// --- web calls ---

void Session::OnRpc(const json& m, std::uint64_t id) {
    const json* method = Member(m, "method");
    const json* request = Member(m, "request");
    if (!method || !method->is_string() || !IsMethodName(method->get<std::string>())) {
        return Error("rpc", id, code::kBadMessage, "method must be a call name");
    }
    if (!request || !request->is_string()) {
        return Error("rpc", id, code::kBadMessage, "request must be a JSON text");
    }
    const std::string name = method->get<std::string>();
    // The comparison ignores case, yet the name is forwarded as the client wrote it.
    if (user_id_.empty() &&
        std::find(kSignInCalls.begin(), kSignInCalls.end(), Lower(name)) == kSignInCalls.end()) {
        return Error("rpc", id, code::kNotSignedIn, "Sign in first");
    }
    const auto& text = request->get_ref<const std::string&>();
    // The check in Handle saw this text as one flat string, so its depth has to be measured here
    // again.
    if (!NestingWithin(text, kNestingMax)) {
        return Error("rpc", id, code::kBadMessage, "The request nests too deeply");
    }
    json body = json::parse(text, nullptr, false);
    if (body.is_discarded() || !body.is_object()) {
        return Error("rpc", id, code::kBadMessage, "request must be the JSON text of an object");
    }
    // Asked last, after the refusals that cost no backend call. From the increment on,
    // OnBackendAnswer must run once for this call, or the slot stays taken for the life of the
    // connection.
    if (rpc_pending_ >= hub_.config().rpc_pending_max) {
        return Error("rpc", id, code::kBusy, "Too many web calls in flight");
    }
    ++rpc_pending_;
    ++hub_.metrics().web_calls;
    // The identity sent is the session's own user_id_ and token_ at this moment, not anything the
    // client wrote into the request. The one request id made here covers both attempts.
    BackendRequest forward{"rpc/" + name, std::move(body), user_id_,           device_id_,
                           token_,        NewRequestId(),  kForwardAttemptsMax};
    forward.client_address = client_address_;
    hub_.backend().Post(std::move(forward),
                        [self = shared_from_this(), name, id](std::optional<json> answer) {
                            asio::post(self->ws_.get_executor(),
                                       [self, name, id, answer = std::move(answer)]() mutable {
                                           self->OnBackendAnswer(name, id, std::move(answer));
                                       });
                        });
}

void Session::OnBackendAnswer(const std::string& method, std::uint64_t id,
                              std::optional<json> answer) {
    // Given back before anything can return, so a failed call frees its slot as well.
    --rpc_pending_;
    if (closed_) return;
    if (!answer || !answer->is_object() || !answer->contains("Replies") ||
        !(*answer)["Replies"].is_array()) {
        return Error("rpc", id, code::kBackendUnavailable, "The server could not be reached");
    }
    if (auto bind = answer->find("Bind"); bind != answer->end() && bind->is_object()) {
        const json* user = Member(*bind, "UserId");
        const json* token = Member(*bind, "Token");
        // Both values must be usable or the bind is skipped as a whole: a new user with the old
        // token would not belong together. The replies are forwarded either way.
        if (user && user->is_string() && IsHeaderSafe(user->get<std::string>()) && token &&
            token->is_string() && IsHeaderSafe(token->get<std::string>(), kTokenBytesMax)) {
            // Bound before the replies go out: the client acts on them as the new user.
            SignedIn(user->get<std::string>());
            token_ = token->get<std::string>();
            spdlog::info("relay: connection signed in as {}", logtext::LogText(user_id_));
            Enqueue(std::make_shared<const std::string>(
                Dump({{"op", "bind"}, {"user_id", user_id_}, {"token", *token}})));
        } else {
            spdlog::warn("relay: backend answer to {} has an unreadable Bind",
                         logtext::LogText(method));
        }
    }
    // One message per reply, all under the id of the call, with the reply as JSON text inside a
    // string. An empty list sends the client nothing.
    for (const auto& reply : (*answer)["Replies"]) {
        json out{{"op", "rpc_reply"}, {"method", method}, {"reply", Dump(reply)}};
        if (id != 0) out["id"] = id;
        Enqueue(std::make_shared<const std::string>(Dump(out)));
    }
}

// --- lobbies and rooms ---

void Session::OnLobby(const json& m, std::uint64_t id, bool join) {
    if (!join) {
        if (lobby_.empty()) return Error("leave_lobby", id, code::kNotAllowed, "Not in a lobby");
        hub_.Unsubscribe(lobby_, this);
        lobby_.clear();
        return Enqueue(std::make_shared<const std::string>(Dump({{"op", "lobby_left"}})));
    }
    const json* name = Member(m, "lobby");
    if (!name || !name->is_string() ||
        !IsValidName(name->get<std::string>(), hub_.config().room_name_bytes_max)) {
        return Error("join_lobby", id, code::kBadMessage, "lobby must be a name");
    }
    // A session is in a lobby or in a room, not both: RoomJoined gives up the lobby, and while a
    // join is under way no new one may be entered.
    if (room_ || busy_) return Error("join_lobby", id, code::kNotAllowed, "In a room");
    if (IsUnlistedLobby(name->get<std::string>(), hub_.config())) {
        return Error("join_lobby", id, code::kNotAllowed,
                     "Tables of this lobby are not listed: look a table up by its code");
    }
    // Joining while in a lobby is a switch. Without this the hub would keep the subscription to
    // the old one, since lobby_ remembers a single name. No lobby_left is sent for it.
    if (!lobby_.empty()) hub_.Unsubscribe(lobby_, this);
    lobby_ = name->get<std::string>();
    hub_.Subscribe(lobby_, shared_from_this());
}

void Session::OnFindRoom(const json& m, std::uint64_t id) {
    const json* name = Member(m, "room");
    if (!name || !name->is_string() ||
        !IsValidName(name->get<std::string>(), hub_.config().room_name_bytes_max)) {
        return Error("find_room", id, code::kBadMessage, "room must be a name");
    }
    if (user_id_.empty() && !hub_.config().anonymous_rooms)
        return Error("find_room", id, code::kNotSignedIn, "Sign in first");
    const std::string room_name = name->get<std::string>();
    // `room` stays null when there is no such room, when it has no listing and when it is hidden,
    // so the client cannot tell these cases apart.
    json out{{"op", "room_found"}, {"name", room_name}, {"room", nullptr}};
    if (id != 0) out["id"] = id;
    // Only the table asked for is told, and only what its lobby's list would show of it.
    if (auto room = hub_.FindRoom(room_name)) {
        if (auto s = hub_.Summary(room->Lobby(), room_name); s && s->visible) {
            out["room"] = {{"name", room_name},     {"lobby", room->Lobby()},
                           {"members", s->members}, {"max_members", s->max_members},
                           {"open", s->open},       {"properties", s->published}};
        }
    }
    Enqueue(std::make_shared<const std::string>(Dump(out)));
}

// Runs for a new request and again from RoomJoinFailed for a retry. On success it only hands the
// join to a room; the outcome comes back through RoomJoined or RoomJoinFailed. `op` and `m` refer
// into `request`, so neither may be read once it has been moved into pending_join_.
void Session::OnJoinRequest(PendingJoin request) {
    const std::string& op = request.op;
    const json& m = request.message;
    const auto id = request.id;
    const auto& config = hub_.config();
    // On a retry busy_ is still set from the first attempt, which is what keeps other joins out in
    // between; so it blocks only requests with no attempts yet.
    if (room_ || (busy_ && request.attempts == 0)) {
        return Error(op, id, code::kNotAllowed,
                     room_ ? "Already in a room" : "A join is in progress");
    }
    if (user_id_.empty() && !config.anonymous_rooms) {
        return Error(op, id, code::kNotSignedIn, "Sign in first");
    }
    // Ends the join with a failure message of its own kind instead of a general error. It resets
    // busy_ because a retry arrives here with the flag set.
    auto fail = [&](int error, const std::string& message) {
        busy_ = false;
        pending_join_.reset();
        Enqueue(std::make_shared<const std::string>(
            Dump({{"op", op == "join_random" ? "join_random_failed" : "join_failed"},
                  {"id", id},
                  {"code", error},
                  {"message", message}})));
    };
    if (op == "join_random") {
        const json* lobby = Member(m, "lobby");
        const json* expected = Member(m, "expected");
        const json* max_members = Member(m, "max_members");
        const json* fill = Member(m, "fill");
        const json* create = Member(m, "create");
        // Only `lobby` must be there. `expected` and `create` may also be null, which counts as
        // absent; the lobby text may be empty but otherwise has to be a valid name.
        if (!lobby || !lobby->is_string() ||
            (!lobby->get_ref<const std::string&>().empty() &&
             !IsValidName(lobby->get<std::string>(), config.room_name_bytes_max)) ||
            (expected && !expected->is_object() && !expected->is_null()) ||
            (max_members && !max_members->is_number_integer()) || (fill && !fill->is_boolean()) ||
            (create && !create->is_object() && !create->is_null())) {
            return Error(op, id, code::kBadMessage,
                         "join_random needs lobby, expected (object), max_members, fill, "
                         "create (object)");
        }
        RandomQuery query;
        query.expected = expected && expected->is_object() ? *expected : json::object();
        // 0 means any number of seats, as does leaving the member out.
        query.max_members = max_members ? max_members->get<int>() : 0;
        query.fill = fill && fill->get<bool>();
        const std::string lobby_name = lobby->get<std::string>();
        // The room to open when nothing fits: checked as a create would be, and it must be a
        // room this very search would find, or the next searcher would open yet another.
        std::optional<std::string> open_name;
        std::optional<RoomSettings> open_settings;
        if (create && create->is_object()) {
            const json* name = Member(*create, "room");
            if (!name || !name->is_string() ||
                !IsValidName(name->get<std::string>(), config.room_name_bytes_max)) {
                return Error(op, id, code::kBadMessage, "create.room must be a name");
            }
            const json* options = Member(*create, "options");
            auto settings = ReadRoomSettings(options ? *options : json::object(), config);
            if (!settings.settings) return Error(op, id, code::kBadOptions, settings.error);
            // A search for 4 seats whose `create` asks for 6 is refused here, whereas a search
            // with max_members 0 accepts either.
            if (settings.settings->lobby != lobby_name ||
                (query.max_members > 0 && settings.settings->max_members != query.max_members) ||
                !MatchesExpected(query.expected, settings.settings->properties)) {
                return Error(op, id, code::kBadOptions,
                             "the room to create must be one this search finds (its lobby, "
                             "seats and expected properties)");
            }
            if (!settings.settings->plugin.empty() &&
                !hub_.plugins().Has(settings.settings->plugin)) {
                return fail(code::kPluginNotFound, "No plug-in named " + settings.settings->plugin);
            }
            open_name = name->get<std::string>();
            open_settings = std::move(settings.settings);
        }
        // A table entered by its code takes nobody who did not type the code.
        if (IsUnlistedLobby(lobby_name, config)) return fail(code::kNoMatchFound, "No match found");
        // Name and settings are passed together or not at all. With neither, a search that finds
        // nothing ends in "No match found".
        auto picked = hub_.PickRandom(lobby_name, query, open_name ? &*open_name : nullptr,
                                      open_settings ? &*open_settings : nullptr);
        if (picked.full) return fail(code::kServiceFull, "The relay has no room for another game");
        if (picked.name_taken) return fail(code::kGameExists, "A game of that name exists");
        if (!picked.room) return fail(code::kNoMatchFound, "No match found");
        busy_ = true;
        pending_join_ = std::move(request);
        // The kind tells the room whether this player opened it or was matched into it. `id` was
        // copied at the top, so it still holds after the move.
        return picked.room->PostJoin(shared_from_this(), user_id_,
                                     picked.created ? JoinKind::kRandomCreate : JoinKind::kRandom,
                                     id);
    }
    const json* name = Member(m, "room");
    if (!name || !name->is_string() ||
        !IsValidName(name->get<std::string>(), config.room_name_bytes_max)) {
        return Error(op, id, code::kBadMessage, "room must be a name");
    }
    const std::string room_name = name->get<std::string>();
    if (op == "join") {
        const json* rejoin = Member(m, "rejoin");
        if (rejoin && !rejoin->is_boolean())
            return Error(op, id, code::kBadMessage, "rejoin must be true or false");
        auto room = hub_.FindRoom(room_name);
        if (!room) return fail(code::kGameDoesNotExist, "Game does not exist");
        busy_ = true;
        // Read before the move below: `rejoin` points into request.message.
        const bool is_rejoin = rejoin && rejoin->get<bool>();
        pending_join_ = std::move(request);
        return room->PostJoin(shared_from_this(), user_id_,
                              is_rejoin ? JoinKind::kRejoin : JoinKind::kJoin, id);
    }
    // create, join_or_create
    const json* options = Member(m, "options");
    auto settings = ReadRoomSettings(options ? *options : json::object(), config);
    if (!settings.settings) return Error(op, id, code::kBadOptions, settings.error);
    if (!settings.settings->plugin.empty() && !hub_.plugins().Has(settings.settings->plugin)) {
        return fail(code::kPluginNotFound, "No plug-in named " + settings.settings->plugin);
    }
    // Finds the room or makes it in one call, and `created` tells which. A plain create accepts
    // only a new room; join_or_create takes an existing one too, if its lobby matches.
    auto found = hub_.FindOrCreate(room_name, *settings.settings, true);
    if (found.full) return fail(code::kServiceFull, "The relay has no room for another game");
    if (!found.room) return fail(code::kGameDoesNotExist, "Game does not exist");
    if (op == "create" && !found.created)
        return fail(code::kGameExists, "A game of that name exists");
    // Join-or-create asks for a table of its lobby (its fee and seats): a room of that name in
    // another lobby is not what the player asked for. (A room's lobby never changes once it is
    // made, so it may be read off the room's strand.)
    if (!found.created && found.room->Lobby() != settings.settings->lobby)
        return fail(code::kGameExists, "A game of that name exists in another lobby");
    // From here until the room answers, further joins, leaves and lobby changes are refused.
    busy_ = true;
    pending_join_ = std::move(request);
    found.room->PostJoin(shared_from_this(), user_id_,
                         found.created ? JoinKind::kCreate : JoinKind::kJoin, id);
}

// Called by the room. Going through PostInOrder puts the `joined` message ahead of whatever the
// room delivers after this call, so the client does not see events of a room it has not yet
// entered.
void Session::RoomJoined(std::shared_ptr<Room> room, ActorNr actor, json joined) {
    PostInOrder([self = shared_from_this(), room = std::move(room), actor,
                 joined = std::move(joined)]() mutable {
        if (self->closed_) {
            // Gone while the join was on its way: the room learns it as a drop.
            room->PostDrop(self, actor);
            return;
        }
        self->busy_ = false;
        self->pending_join_.reset();
        self->room_ = std::move(room);
        self->actor_ = actor;
        // The lobby is left silently: the client gets `joined` but no lobby_left.
        if (!self->lobby_.empty()) {
            self->hub_.Unsubscribe(self->lobby_, self.get());
            self->lobby_.clear();
        }
        self->Enqueue(std::make_shared<const std::string>(Dump(joined)));
    });
}

// The request is kept in pending_join_, so a retry repeats the whole decision: a random join
// searches again and join_or_create may now make the room.
void Session::RoomJoinFailed(Retry retry, int error, std::string message) {
    PostInOrder([self = shared_from_this(), retry, error, message = std::move(message)] {
        // Nothing is pending once the session has closed, and then there is nobody to answer.
        if (!self->pending_join_) return;
        PendingJoin request = std::move(*self->pending_join_);
        self->pending_join_.reset();
        // Counted up before the comparison: attempts 0 and 1 become 1 and 2 and run again, 2
        // becomes 3 and is reported. `return` leaves busy_ set unless the new attempt fails at
        // once.
        if (retry == Retry::kYes && ++request.attempts < kJoinAttemptsMax) {
            return self->OnJoinRequest(std::move(request));
        }
        self->busy_ = false;
        int out_code = error;
        std::string out_message = message;
        // A random join that used up its tries reports no match, whatever the last room said.
        // Otherwise an error of 0, meaning none was given, becomes "Game does not exist".
        if (request.op == "join_random" && retry == Retry::kYes) {
            out_code = code::kNoMatchFound;
            out_message = "No match found";
        } else if (out_code == 0) {
            out_code = code::kGameDoesNotExist;
            out_message = "Game does not exist";
        }
        json failed{{"op", request.op == "join_random" ? "join_random_failed" : "join_failed"},
                    {"id", request.id},
                    {"code", out_code},
                    {"message", out_message}};
        self->Enqueue(std::make_shared<const std::string>(Dump(failed)));
    });
}

void Session::RoomLeft(const Room* room, json message) {
    PostInOrder([self = shared_from_this(), room, message = std::move(message)] {
        // A late notice from a room the session is no longer in must not remove it from its
        // present one. `room` is only compared, never dereferenced, so it may point to a room that
        // is gone.
        if (self->room_.get() != room) return;
        self->room_.reset();
        self->actor_ = 0;
        self->busy_ = false;
        self->Enqueue(std::make_shared<const std::string>(Dump(message)));
    });
}

void Session::OnLeave(const json& m, std::uint64_t id) {
    const json* inactive = Member(m, "inactive");
    if (inactive && !inactive->is_boolean()) {
        return Error("leave", id, code::kBadMessage, "inactive must be true or false");
    }
    if (!room_ || busy_) return Error("leave", id, code::kNotAllowed, "Not in a room");
    // Cleared by RoomLeft, when the room has let the player go. Until then room_ stays set, and a
    // second leave is refused.
    busy_ = true;
    room_->PostLeave(shared_from_this(), actor_, inactive && inactive->get<bool>(), id);
}

void Session::OnRoomOp(const std::string& op, const json& m, std::uint64_t id,
                       Clock::time_point received) {
    if (!room_) return Error(op, id, code::kNotAllowed, "Not in a room");
    if (op == "raise") {
        const json* event_code = Member(m, "code");
        const json* content = Member(m, "content");
        const json* to = Member(m, "to");
        // The value is cast to one byte below; 256 would otherwise arrive as 0.
        if (!event_code || !event_code->is_number_unsigned() ||
            event_code->get<std::uint64_t>() > 255) {
            return Error(op, id, code::kBadMessage, "code must be a byte");
        }
        std::string text = "null";
        if (content) {
            if (!content->is_string())
                return Error(op, id, code::kBadMessage, "content must be a JSON text");
            text = content->get<std::string>();
            // Only validated: the room gets the client's text as it was, without a parsed copy
            // being written out again.
            if (!json::accept(text))
                return Error(op, id, code::kBadMessage, "content must be a JSON text");
        }
        std::vector<ActorNr> targets;
        if (to && !to->is_null()) {
            if (!to->is_array() ||
                to->size() > static_cast<std::size_t>(hub_.config().members_max)) {
                return Error(op, id, code::kBadMessage, "to must be a list of actor numbers");
            }
            for (const auto& actor : *to) {
                if (!actor.is_number_integer()) {
                    return Error(op, id, code::kBadMessage, "to must be a list of actor numbers");
                }
                const auto nr = actor.get<std::int64_t>();
                // Numbers outside 1 to 2^30 - 1 are skipped rather than refused, which also keeps
                // the cast in range.
                if (nr > 0 && nr < (1 << 30)) targets.push_back(static_cast<ActorNr>(nr));
            }
            // unique removes neighbours only, hence the sort. A list of [3, 0, 3, 1] ends as [1,
            // 3], so no actor is named twice.
            std::sort(targets.begin(), targets.end());
            targets.erase(std::unique(targets.begin(), targets.end()), targets.end());
            // Without this return, a `to` of [] or [0] would reach the room as the same empty list
            // as a raise that names no targets.
            if (targets.empty()) return;  // nobody to deliver to
        }
        return room_->PostRaise(actor_, static_cast<std::uint8_t>(event_code->get<std::uint64_t>()),
                                std::move(text), std::move(targets), received);
    }
    if (op == "set_properties") {
        const json* properties = Member(m, "properties");
        const json* member = Member(m, "member");
        if (!properties || !properties->is_object() || (member && !member->is_boolean())) {
            return Error(op, id, code::kBadMessage, "set_properties needs properties (object)");
        }
        return room_->PostSetProperties(shared_from_this(), actor_, member && member->get<bool>(),
                                        *properties, id);
    }
    if (op == "set_room") {
        const json* open = Member(m, "open");
        const json* visible = Member(m, "visible");
        if ((open && !open->is_boolean()) || (visible && !visible->is_boolean())) {
            return Error(op, id, code::kBadMessage, "open and visible must be true or false");
        }
        // Left unset when the client did not mention them, so the room can tell "not asked" from
        // false.
        std::optional<bool> o, v;
        if (open) o = open->get<bool>();
        if (visible) v = visible->get<bool>();
        return room_->PostSetState(actor_, o, v, id);
    }
    // call
    const json* name = Member(m, "name");
    // Handle lets four ops in and three have returned above, so what remains is `call`. Missing
    // args go on as JSON null.
    if (!name || !name->is_string() || name->get_ref<const std::string&>().empty() ||
        name->get_ref<const std::string&>().size() > kCallNameBytesMax) {
        return Error(op, id, code::kBadMessage, "name must be a call name");
    }
    const json* args = Member(m, "args");
    room_->PostCall(actor_, id, name->get<std::string>(), args ? *args : json());
}

// --- writing and closing ---

void Session::Deliver(std::shared_ptr<const std::string> text) {
    // Meant for callers on other threads: it touches only the inbox, under its lock. A burst costs
    // one posted drain, since messages that find inbox_posted_ set just join the queue.
    std::uint64_t epoch = 0;
    {
        std::lock_guard lock(inbox_mu_);
        inbox_.push_back({inbox_epoch_, std::move(text)});
        if (inbox_posted_) return;  // the drain on its way takes this one too
        inbox_posted_ = true;
        epoch = inbox_epoch_;
    }
    asio::post(ws_.get_executor(), [self = shared_from_this(), epoch] { self->Drain(epoch); });
}

void Session::PostInOrder(std::function<void()> task) {
    {
        // Messages delivered from now on must come after the task: they wait for a drain posted
        // behind it.
        std::lock_guard lock(inbox_mu_);
        // Say A was delivered in epoch 0 and Drain(0) is posted. The task raises the epoch to 1,
        // and B, delivered next, is tagged 1 and posts Drain(1). Drain(0) takes only A even if B
        // is already there; then the task runs, then Drain(1) takes B.
        ++inbox_epoch_;
        inbox_posted_ = false;
    }
    asio::post(ws_.get_executor(), std::move(task));
}

void Session::Drain(std::uint64_t epoch) {
    {
        std::lock_guard lock(inbox_mu_);
        // Messages are tagged under the lock with an epoch that only grows, so the inbox is sorted
        // by it and this drain's share is a prefix.
        auto end = std::find_if(inbox_.begin(), inbox_.end(),
                                [epoch](const Inbound& in) { return in.epoch > epoch; });
        for (auto it = inbox_.begin(); it != end; ++it)
            draining_.push_back(std::move(it->text));
        inbox_.erase(inbox_.begin(), end);
        // If the epoch has moved on, the flag speaks for a later drain. Clearing it then would
        // only get another drain posted for messages that one already covers.
        if (inbox_epoch_ == epoch) inbox_posted_ = false;
        if (inbox_.empty() && inbox_.capacity() > kInboxKeptMax) inbox_.shrink_to_fit();
    }
    // Enqueue runs after the lock is released, so senders on other threads do not wait for it.
    hold_write_ = true;
    for (auto& text : draining_)
        Enqueue(std::move(text));
    hold_write_ = false;
    draining_.clear();
    if (draining_.capacity() > kInboxKeptMax) draining_.shrink_to_fit();
    // The run is queued whole: it leaves in one write without another hop to the strand.
    if (!writing_ && !write_posted_ && !out_.empty()) DoWrite();
}

void Session::Deliver(const json& message) {
    Deliver(std::make_shared<const std::string>(Dump(message)));
}

void Session::Enqueue(std::shared_ptr<const std::string> text) {
    // When closing with nothing queued or in flight, the close frame is on its way and no data may
    // follow it. While the queue is still running out, messages are accepted.
    if (closed_ || (closing_ && out_.empty() && !writing_)) return;
    const auto& config = hub_.config();
    const std::size_t size = text->size();
    // out_bytes_ also counts the batch being written, until that write ends.
    if (out_bytes_ + size > config.outgoing_bytes_max) {
        return DropSlow("its queue is full");
    }
    // Over the service's budget only the connections that are behind are dropped; one that keeps
    // up has (next to) nothing queued.
    const auto total = static_cast<std::size_t>(
        std::max<std::int64_t>(0, hub_.metrics().outgoing_bytes.load(std::memory_order_relaxed)));
    // The total is shared by all sessions. With a queue limit of 1 MiB, a connection holding over
    // 64 KiB is dropped here, while one below that may go on queueing beyond the budget. The max
    // above keeps a negative count from turning into a huge one in the cast.
    if (total + size > config.outgoing_bytes_total_max &&
        out_bytes_ > config.outgoing_bytes_max / kBehindShareOfQueue) {
        return DropSlow("the relay's outgoing budget is spent");
    }
    Queued(static_cast<std::int64_t>(size));
    out_.push_back(std::move(text));
    if (writing_) {
        // Messages wait behind the batch being written: from now on that write has a deadline.
        // (A client that keeps up never gets here, so an idle connection holds no timer.)
        return WatchWrite();
    }
    if (write_posted_ || hold_write_) return;  // the holder writes when it is done
    // Not written at once: a room's messages come in runs (the echo of a request, then the
    // referee's answer to it), and whatever is already queued on this strand joins this batch.
    write_posted_ = true;
    // defer puts the write behind the work already waiting on the executor. The handler checks
    // again, because a Drain or CloseWith may have written the queue by then.
    asio::defer(ws_.get_executor(), [self = shared_from_this()] {
        self->write_posted_ = false;
        if (!self->writing_ && !self->out_.empty()) self->DoWrite();
    });
}

// Keeps the session's count and the service-wide one in step. Whatever is added must be taken off
// again on every way out, or the shared budget would shrink for all connections.
void Session::Queued(std::int64_t bytes) {
    out_bytes_ = static_cast<std::size_t>(static_cast<std::int64_t>(out_bytes_) + bytes);
    hub_.metrics().outgoing_bytes.fetch_add(bytes, std::memory_order_relaxed);
}

void Session::DropSlow(std::string_view why) {
    // closing_ is tested first, so a session is counted once. The old value of the counter
    // decides: the 1st, 101st and 201st drop are logged.
    if (!closing_ && hub_.metrics().slow_drops++ % kSlowDropsLoggedEvery == 0) {
        spdlog::warn("relay: dropping a connection that does not read ({} bytes waiting: {})",
                     out_bytes_, why);
    }
    closing_ = true;
    // Not another message: the queue is what is too long. The write in progress fails and
    // empties the queue; the read reports the end.
    beast::error_code ignored;
    // Closes the TCP socket without a WebSocket close frame, which would only wait behind data the
    // peer is not reading.
    beast::get_lowest_layer(ws_).close(ignored);
}

void Session::WatchWrite() {
    // Once closing, close_timer_ belongs to the close (which has a deadline of its own).
    if (write_watched_ || closing_) return;
    write_watched_ = true;
    const auto timeout = std::chrono::milliseconds(hub_.config().write_timeout_ms);
    // Reckoned from the start of the write, not from now: the write may have been waiting a while
    // before another message queued up behind it.
    close_timer_.expires_at(write_started_ + timeout);
    close_timer_.async_wait([self = shared_from_this(), timeout](beast::error_code ec) {
        self->write_watched_ = false;
        if (ec || self->closed_ || self->closing_ || !self->writing_) return;
        // Another write may have started since: only one that waited the whole time counts.
        if (Clock::now() - self->write_started_ >= timeout) {
            return self->DropSlow("a write waited too long");
        }
        self->WatchWrite();
    });
}

void Session::DoWrite() {
    for (;;) {
        // The one regular exit. In a closing session the close frame is sent only now, so a last
        // `closing` message still gets out before it.
        if (out_.empty()) {
            writing_ = false;
            if (closing_ && !closed_) {
                ws_.async_close(websocket::close_code::normal,
                                [self = shared_from_this()](beast::error_code) {});
            }
            return;
        }
        writing_ = true;
        write_started_ = Clock::now();
        // Everything queued goes out in one socket write: the WebSocket frames each message into
        // the stream's buffer (a copy, no system call), and the stream writes the buffer once.
        std::size_t batch_bytes = 0;
        beast::error_code ec;
        if (!ws_.is_open()) ec = websocket::error::closed;  // no data after a close frame
        // The size is tested before a message is added, so the last one may pass the limit: 60 KiB
        // followed by a 10 KiB message go out as 70. This also lets a single message larger than
        // the limit through.
        while (!ec && !out_.empty() && batch_bytes < kBatchBytesMax) {
            const std::string& text = *out_.front();
            ws_.write(asio::buffer(text), ec);
            batch_bytes += text.size();
            out_.pop_front();
        }
        // batch_bytes_ is not set yet, so the bytes popped above are still part of out_bytes_ and
        // DropQueue gives them back with the rest.
        if (ec) return DropQueue();  // the read reports the broken connection
        batch_bytes_ = batch_bytes;
        // A client that keeps up takes the batch at once; otherwise the stream writes the rest
        // and OnFlushed goes on.
        if (!ws_.next_layer().WriteNow(ec)) return ws_.next_layer().Flush();
        // The batch counted as waiting until the socket took it. exchange leaves 0 behind, so the
        // same bytes cannot be subtracted twice.
        Queued(-static_cast<std::int64_t>(std::exchange(batch_bytes_, 0)));
        if (ec) return DropQueue();  // the read reports the broken connection
    }
}

// The second half of a DoWrite that had to wait for the socket. writing_ stayed set all the while,
// which kept other callers from starting a write.
void Session::OnFlushed(beast::error_code ec) {
    Queued(-static_cast<std::int64_t>(std::exchange(batch_bytes_, 0)));
    if (ec) return DropQueue();  // the read reports the broken connection
    DoWrite();
}

// Gives the whole remaining count back to the service's total. It does not close anything or tell
// the hub; that is left to Closed.
void Session::DropQueue() {
    writing_ = false;
    out_.clear();
    Queued(-static_cast<std::int64_t>(out_bytes_));
}

void Session::CloseWith(std::string_view why) {
    if (closing_ || closed_) return;
    // Queued before closing_ is set, because Enqueue drops a message for a closing session whose
    // queue is empty.
    Enqueue(std::make_shared<const std::string>(Dump({{"op", "closing"}, {"cause", why}})));
    closing_ = true;
    // If a write is in flight, its end continues with DoWrite, which sends the rest and then the
    // close frame.
    if (!writing_) DoWrite();
    // A peer that does not answer the close handshake loses the socket anyway.
    close_timer_.expires_after(std::chrono::seconds(2));
    close_timer_.async_wait([self = shared_from_this()](beast::error_code ec) {
        if (ec || self->closed_) return;
        beast::error_code ignored;
        beast::get_lowest_layer(self->ws_).close(ignored);
    });
}

void Session::Shutdown() {
    // In order, so that messages delivered before the shutdown are queued ahead of the closing
    // notice.
    PostInOrder([self = shared_from_this()] { self->CloseWith(cause::kServerShutdown); });
}

// Reached from a failed handshake or a failed read, and effective once. closed_ is set first,
// because handlers still queued test it before they act.
void Session::Closed() {
    if (closed_) return;
    closed_ = true;
    hello_timer_.cancel();
    close_timer_.cancel();
    if (room_) {
        // The room is told of a drop, not of a leave. Resetting room_ afterwards releases this
        // session's hold on the room.
        room_->PostDrop(shared_from_this(), actor_);
        room_.reset();
    }
    if (!lobby_.empty()) hub_.Unsubscribe(lobby_, this);
    lobby_.clear();
    pending_join_.reset();
    // The batch being written counts until its write ends; the write's handler clears the rest.
    if (!writing_) {
        out_.clear();
        // With a write in flight the queue is left alone, as OnFlushed still has to take its batch
        // off the count. Closing the socket below ends that write.
        Queued(-static_cast<std::int64_t>(out_bytes_));
    }
    // Must reflect whether SignedIn was reported to the hub. The handler that called Closed still
    // holds a reference, so the session survives its removal until this function is done.
    hub_.RemoveSession(this, anonymous_ ? Hub::Anonymous::kYes : Hub::Anonymous::kNo);
    beast::error_code ignored;
    beast::get_lowest_layer(ws_).close(ignored);
}

}  // namespace korvani::relay
