// One client connection: the WebSocket, the authenticated identity, and the client's place in a
// lobby and a room.
//
// All state lives on the session's strand. Rooms and the Hub reach a session only through the
// thread-safe entry points below, which hop to that strand. A message that is malformed or not
// allowed in the current state gets an "error" answer and changes nothing else. The session
// owns itself through its pending handlers; the Hub and its room hold it while it is listed.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <nlohmann/json.hpp>

#include "relay/gathering_stream.h"
#include "relay/hub.h"
#include "relay/plugin.h"
#include "relay/room.h"

namespace korvani::relay {

class Session : public std::enable_shared_from_this<Session> {
  public:
    using Clock = std::chrono::steady_clock;

    Session(boost::asio::ip::tcp::socket&& socket, Hub& hub);
    ~Session();

    void Start();

    // Entry points for rooms and the Hub (any thread). Messages and notifications reach the
    // session in the order they were handed over.
    void Deliver(std::shared_ptr<const std::string> text);
    void Deliver(const nlohmann::json& message);
    void RoomJoined(std::shared_ptr<Room> room, ActorNr actor, nlohmann::json joined);
    enum class Retry { kNo, kYes };
    void RoomJoinFailed(Retry retry, int code, std::string message);
    // The member is out of `room` (asked to leave, removed, or taken over by another
    // connection); `message` is the "left" to send.
    void RoomLeft(const Room* room, nlohmann::json message);
    void Shutdown();  // the service stops: say so and close

  private:
    struct PendingJoin {
        std::string op;  // "create", "join_or_create", "join", "join_random"
        nlohmann::json message;
        std::uint64_t id = 0;
        int attempts = 0;
    };

    // A notification that changes the session's state, run on the strand after every message
    // delivered before it and before every message delivered after it.
    void PostInOrder(std::function<void()> task);
    void Drain(std::uint64_t epoch);  // enqueues the inbox's messages up to `epoch`

    void OnAccepted(boost::beast::error_code ec);
    void DoRead();
    void OnRead(boost::beast::error_code ec, std::size_t bytes);
    void Handle(const std::string& text, Clock::time_point received);
    void DoWrite();
    void OnFlushed(boost::beast::error_code ec);  // the batch DoWrite framed is written
    void DropQueue();  // a broken connection: nothing queued will be written
    void Enqueue(std::shared_ptr<const std::string> text);
    void Queued(std::int64_t bytes);  // out_bytes_ and the service's total change together
    void WatchWrite();                // the write deadline (write_timeout_ms)
    // Drops a client that does not read: the socket goes at once, no goodbye is queued.
    void DropSlow(std::string_view why);
    void SignedIn(std::string user_id);  // leaves the anonymous count once
    void ArmSignInDeadline();
    void CloseWith(std::string_view cause);
    void Closed();
    void Error(const std::string& op, std::uint64_t id, int code, const std::string& message);

    // Operations.
    void OnHello(const nlohmann::json& m);
    void Welcome(const std::string& auth, const std::string& message);
    void OnJoinRequest(PendingJoin request);
    void OnLeave(const nlohmann::json& m, std::uint64_t id);
    void OnLobby(const nlohmann::json& m, std::uint64_t id, bool join);
    void OnFindRoom(const nlohmann::json& m, std::uint64_t id);
    void OnRoomOp(const std::string& op, const nlohmann::json& m, std::uint64_t id,
                  Clock::time_point received);
    void OnRpc(const nlohmann::json& m, std::uint64_t id);
    void OnBackendAnswer(const std::string& method, std::uint64_t id,
                         std::optional<nlohmann::json> answer);
    bool TakeToken(Clock::time_point now);

    Hub& hub_;
    // Messages from rooms and the Hub wait here, under inbox_mu_, for a drain on the strand: one
    // hop to the strand for a run of messages instead of one each. Each carries the epoch it was
    // delivered in; PostInOrder starts a new epoch, so a drain posted before a notification
    // takes only what was delivered before it.
    struct Inbound {
        std::uint64_t epoch;
        std::shared_ptr<const std::string> text;
    };
    std::mutex inbox_mu_;
    std::vector<Inbound> inbox_;     // guarded by inbox_mu_
    std::uint64_t inbox_epoch_ = 0;  // guarded by inbox_mu_
    bool inbox_posted_ = false;      // a drain of the current epoch is posted; inbox_mu_
    std::vector<std::shared_ptr<const std::string>> draining_;  // on the strand
    // Drain or a message's handling is enqueuing: it starts the write itself when done.
    bool hold_write_ = false;
    boost::beast::websocket::stream<GatheringStream> ws_;
    boost::asio::steady_timer hello_timer_;  // then the deadline to sign in, while anonymous
    // The deadline of a write that others wait behind (write_timeout_ms), then of the close.
    boost::asio::steady_timer close_timer_;
    Clock::time_point write_started_{};  // of the batch being written
    boost::beast::flat_buffer buffer_;
    std::deque<std::shared_ptr<const std::string>> out_;
    std::size_t out_bytes_ = 0;
    std::size_t batch_bytes_ = 0;  // of out_bytes_, the part the stream is writing
    bool writing_ = false;
    bool write_posted_ = false;  // a DoWrite is posted to gather what else is on its way
    bool closing_ = false;       // no more reads handled; close once the queue is written
    bool closed_ = false;
    bool read_paused_ = false;
    bool read_wanted_ = false;    // a read should start once the pause ends
    bool write_watched_ = false;  // close_timer_ is waiting for the write deadline
    bool anonymous_ = true;       // counted among the Hub's anonymous connections

    bool hello_done_ = false;
    std::string user_id_;  // empty while anonymous
    std::string token_;    // the session `user_id_` was authenticated with (hello or Bind)
    std::string device_id_;
    std::string client_address_;  // the player's network address, for the backend's throttle
    std::shared_ptr<Room> room_;
    ActorNr actor_ = 0;
    bool busy_ = false;  // a join or leave is in flight
    std::optional<PendingJoin> pending_join_;
    std::string lobby_;
    int rpc_pending_ = 0;
    int errors_logged_ = 0;

    double tokens_;
    Clock::time_point tokens_at_;
    Clock::time_point rate_error_after_{};  // the next "Too many messages" waits until then
};

}  // namespace korvani::relay
