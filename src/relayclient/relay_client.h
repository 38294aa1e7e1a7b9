// The client of the relay service: one WebSocket connection speaking the relay protocol
// (docs/relay-protocol.md), used by the game, the tests and the load tool.
//
// RelayClient does its network work on an Asio io_context: its own, driven either by Poll() from
// the caller's loop (then every listener call happens inside Poll(), on the caller's thread) or
// by StartThread(); or one the caller runs (many clients may share it, as the load tool does).
// Operations may be called from any thread: they are handed to the client's strand and go out
// in order. Queries read a copy of the state under a lock and may be called from any thread.
// The listener is called on the client's strand only; it must outlive the client or be cleared.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace boost::asio {
class io_context;
}

namespace korvani::relayclient {

struct ClientSettings {
    std::string host = "127.0.0.1";
    std::uint16_t port = 5055;
    std::string path = "/";
    std::string game_version = "v2.1";
    std::string token;      // a session token the backend issued; empty connects anonymously
    std::string device_id;  // forwarded with web calls
    int connect_timeout_ms = 10000;
    std::size_t message_bytes_max = 1 << 20;  // largest message accepted from the relay
    std::size_t queue_messages_max = 4096;    // outgoing messages waiting for the socket
};

// The options of a room this client creates.
struct RoomOptions {
    std::string lobby;
    int max_members = 0;    // 0: the relay's maximum
    int player_ttl_ms = 0;  // how long a dropped member may rejoin (the relay applies its minimum)
    int empty_room_ttl_ms = 0;                  // how long a room without members is kept
    std::string plugin;                         // the room plug-in to run, empty for none
    bool visible = true;                        // listed in its lobby and found by random joins
    bool open = true;                           // takes joins
    std::vector<std::string> lobby_properties;  // room properties published in the room list
    nlohmann::json properties = nlohmann::json::object();  // initial room custom properties
};

struct Player {
    int actor = 0;
    std::string user_id;
    bool active = true;
    bool is_master = false;
    bool is_local = false;
    nlohmann::json properties = nlohmann::json::object();
};

// One entry of a lobby's room list.
struct RoomInfo {
    std::string name;
    int member_count = 0;
    int max_members = 0;
    bool open = true;
    nlohmann::json properties = nlohmann::json::object();  // only the published ones
};

struct ErrorInfo {
    int code = 0;
    std::string message;
    std::string op;  // the operation it answers, when the relay names one

    // "code: message", the form the game's handlers search for codes in.
    std::string Text() const { return std::to_string(code) + ": " + message; }
};

enum class DisconnectCause {
    kNone,
    kClientRequest,    // Disconnect() was called
    kConnectFailed,    // the relay could not be reached or refused the WebSocket
    kConnectionLost,   // the connection broke or the relay closed it without saying why
    kServerShutdown,   // the relay is stopping
    kVersionRejected,  // the relay does not serve this protocol or game version
    kRemovedByServer,  // the relay closed the connection (too slow, timeout, full)
};
const char* ToString(DisconnectCause cause);

enum class ConnectionState {
    kDisconnected,
    kConnecting,  // TCP and WebSocket handshake
    kConnected,   // connected to the relay, hello sent, waiting for the welcome
    kReady,       // welcomed: room operations and web calls may be used
};

// Notifications. Every member has an empty default so listeners take only what they need.
class IListener {
  public:
    virtual ~IListener() = default;

    virtual void ConnectedToRelay() {}
    virtual void ConnectedToMaster() {}
    virtual void CreatedRoom() {}
    virtual void JoinedRoom() {}
    virtual void RelayJoinRoomFailed(const ErrorInfo& error) { (void)error; }
    virtual void RelayJoinRandomFailed(const ErrorInfo& error) { (void)error; }
    virtual void RelayPlayerConnected(const Player& player) { (void)player; }
    // The member left the room or dropped (then `player.active` is false and it may rejoin).
    virtual void RelayPlayerDisconnected(const Player& player) { (void)player; }
    virtual void OnRelayPlayerActivityChanged(const Player& player) { (void)player; }
    virtual void OnRelayPlayerLeftRoom() {}  // the local member is out of its room
    virtual void OnReceivedRoomListUpdate(const std::vector<RoomInfo>& rooms) { (void)rooms; }
    // The answer to FindRoom: the table of that name, or none when no such room is seen.
    virtual void OnRoomFound(const std::string& name, const std::optional<RoomInfo>& room) {
        (void)name, (void)room;
    }
    virtual void ConnectionFail(DisconnectCause cause) { (void)cause; }  // disconnected
    virtual void OnWebRpcResponse(const std::string& reply) { (void)reply; }
    virtual void OnEvent(std::uint8_t code, const std::string& content, int sender) {
        (void)code, (void)content, (void)sender;
    }
    // A room call delivered to every member ("SendGift"); `args` as the room passed it on.
    virtual void OnRoomCall(const std::string& name, const nlohmann::json& args, int sender) {
        (void)name, (void)args, (void)sender;
    }
    // The answer to this client's own CallRoom().
    virtual void OnRoomCallResult(std::uint64_t call_id, bool ok, const nlohmann::json& data,
                                  const std::string& message) {
        (void)call_id, (void)ok, (void)data, (void)message;
    }
    // The relay bound the connection to a user after a sign-in web call.
    virtual void OnBound(const std::string& user_id, const std::string& token) {
        (void)user_id, (void)token;
    }
    virtual void OnRoomPropertiesChanged(const nlohmann::json& changed) { (void)changed; }
    virtual void OnPlayerPropertiesChanged(const Player& player, const nlohmann::json& changed) {
        (void)player, (void)changed;
    }
    virtual void OnMasterClientSwitched(const Player& new_master) { (void)new_master; }
    // An operation the relay refused (not the join failures, which have their own calls).
    virtual void OnError(const ErrorInfo& error) { (void)error; }
    virtual void OnPong(std::chrono::microseconds round_trip) { (void)round_trip; }
};

class RelayClient {
  public:
    RelayClient();                                      // own io_context: Poll() or StartThread()
    explicit RelayClient(boost::asio::io_context& io);  // the caller runs `io`
    ~RelayClient();
    RelayClient(const RelayClient&) = delete;
    RelayClient& operator=(const RelayClient&) = delete;

    void SetListener(IListener* listener);

    // Runs whatever is ready (own io_context only): sends queued messages and delivers
    // notifications on the calling thread. Returns the number of handlers run.
    std::size_t Poll();
    // Runs the own io_context on a thread of its own until Stop() or destruction.
    void StartThread();
    void Stop();
    // Sends every queued message now (the own io_context only; otherwise the caller's loop does).
    void Flush();

    // Connection. Connect() does nothing while connecting or connected, and in offline mode.
    void Connect(const ClientSettings& settings);
    void Reconnect();  // with the last settings, presenting the token the relay bound, if any
    void Disconnect();
    void SetOfflineMode(bool offline);
    bool OfflineMode() const;

    // Lobbies and rooms.
    void JoinLobby(const std::string& lobby);
    void LeaveLobby();
    // Asks about one room by its name (a private table's code); answered by OnRoomFound.
    void FindRoom(const std::string& room);
    void JoinRandomRoom(const std::string& lobby, const nlohmann::json& expected_properties,
                        int expected_max_members, bool fill_room);
    // As JoinRandomRoom, but when no room fits the relay makes `room` with `options` in the same
    // step (CreatedRoom, then JoinedRoom), so that searchers who arrive together meet in one room
    // instead of each opening their own. `options` must describe a room this search would find.
    void JoinRandomOrCreateRoom(const std::string& lobby, const nlohmann::json& expected_properties,
                                int expected_max_members, bool fill_room, const std::string& room,
                                const RoomOptions& options);
    void JoinOrCreateRoom(const std::string& room, const RoomOptions& options);
    void CreateRoom(const std::string& room, const RoomOptions& options);
    void JoinRoom(const std::string& room);
    void RejoinRoom(const std::string& room);
    enum class StayInactive { kNo, kYes };
    void LeaveRoom(StayInactive stay);

    void SetLocalPlayerProperties(const nlohmann::json& changed);
    void SetRoomProperties(const nlohmann::json& changed);
    void SetRoomOpen(bool open);
    void SetRoomVisible(bool visible);

    // Raises an event; an empty `to` sends it to every member, the sender included.
    void RaiseEvent(std::uint8_t code, const std::string& content, std::vector<int> to = {});
    // A room call; the answer comes to OnRoomCallResult with the returned id.
    std::uint64_t CallRoom(const std::string& name, const nlohmann::json& args);
    // A web call: `request` is the JSON text of the request record; replies come to
    // OnWebRpcResponse.
    void WebRpc(const std::string& method, const std::string& request);
    void Ping();

    // Queries.
    ConnectionState State() const;
    bool IsConnectedAndReady() const;
    bool IsConnected() const;  // not disconnected
    bool InRoom() const;
    bool InLobby() const;
    bool OnGameServer() const;  // in a room (the "game server"), otherwise on the "master"
    std::string RoomName() const;
    std::string RoomLobby() const;
    int RoomMemberCount() const;  // members, active or not
    int RoomMaxMembers() const;
    bool RoomOpen() const;
    nlohmann::json RoomProperties() const;
    std::vector<Player> Players() const;       // every member, by actor number
    std::vector<Player> OtherPlayers() const;  // every member but the local one
    std::optional<Player> LocalPlayer() const;
    bool IsMasterClient() const;
    int LocalActorNumber() const;  // 0 outside a room
    std::string UserId() const;    // empty while anonymous
    std::string Token() const;     // the token to present next time (the bound one, else given)
    std::vector<RoomInfo> RoomList() const;

  private:
    class Impl;
    // Declared first so that it goes last: handlers still queued in it may hold the Impl.
    std::unique_ptr<boost::asio::io_context> own_io_;
    std::shared_ptr<Impl> impl_;
};

}  // namespace korvani::relayclient
