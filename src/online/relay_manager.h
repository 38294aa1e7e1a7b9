#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "backend/preference_store.h"
#include "engine/coroutine.h"
#include "engine/object.h"
#include "online/web_rpc_channel.h"
#include "records/lobby.h"
#include "relayclient/relay_client.h"

namespace korvani::online {

// The one listener of relay notifications at a time: the lobby controller while "Lobby" is
// shown, the event controller in "Game". Every operation does nothing by default. RelayManager
// never calls ConnectionFailed or OnReceivedRoomListUpdate; they stay for listeners that share
// this interface with other sources.
class IRelayCallbacks {
  public:
    virtual ~IRelayCallbacks() = default;

    virtual void ConnectedToRelay() {}
    virtual void ConnectedToMaster() {}
    virtual void CreatedRoom() {}
    virtual void JoinedRoom() {}
    virtual void RelayJoinRoomFailed(const relayclient::ErrorInfo& codeAndMsg) { (void)codeAndMsg; }
    virtual void RelayPlayerConnected(const relayclient::Player& newPlayer) { (void)newPlayer; }
    virtual void ConnectionFailed(relayclient::DisconnectCause Reason) { (void)Reason; }
    virtual void RelayPlayerDisconnected(const relayclient::Player& otherPlayer) {
        (void)otherPlayer;
    }
    virtual void ConnectionFail(relayclient::DisconnectCause cause) { (void)cause; }
    virtual void OnRelayPlayerActivityChanged(const relayclient::Player& otherPlayer) {
        (void)otherPlayer;
    }
    virtual void OnRelayPlayerLeftRoom() {}
    virtual void OnReceivedRoomListUpdate() {}
};

// What the Lobby scene hears straight from the relay besides its IRelayCallbacks: a random join
// that found no room, a room creation that failed, and a fresh room list of the joined lobby.
struct LobbyRoomNotifications {
    std::function<void(const relayclient::ErrorInfo&)> OnJoinRandomFailed;
    std::function<void(const relayclient::ErrorInfo&)> OnCreateRoomFailed;
    std::function<void(const std::vector<relayclient::RoomInfo>&)> OnRoomListUpdate;
    // The answer about one table asked for by its code (FindPrivateTable).
    std::function<void(const std::string&, const std::optional<relayclient::RoomInfo>&)>
        OnRoomFound;
};

// What the relay manager needs from the rest of the client and the device. Each member has a
// working default (the engine's scene manager and reachability, the dialog manager); tests and
// the headless player replace single members.
struct RelayManagerHooks {
    std::function<bool()> InternetReachable;             // the device sees a network
    std::function<std::string()> ActiveScene;            // name of the shown scene
    std::function<void(const std::string&)> LoadScene;   // loads a scene by name
    std::function<void(const std::string&)> ShowToast;   // a self-hiding toast
    std::function<void(const std::string&)> ShowLoader;  // the blocking loader with a text
    std::function<void()> HideLoader;
    // The "Tips" dialog: title, message, button text, button action.
    std::function<void(const std::string&, const std::string&, const std::string&,
                       std::function<void()>)>
        ShowInfoDialog;
    // The start-up watcher's reconnect popup: polls the internet and runs `retry` once it is
    // back. Empty: the retry runs at the next OnInternetConnected.
    std::function<void(std::function<void()> retry)> OnDisconnectFromRelay;
    // The Game scene's reaction to a re-entry or a pause: stop the turn blinking, hide the chat
    // bubbles and ask the referee for the refresh (FOREGROUND). Set by the event controller.
    std::function<void()> RequestForegroundRefresh;
    // The Game scene's reaction to a resume (the event controller closes its gate).
    std::function<void()> OnGameResumed;
};

// The application's only gateway to the relay service: connection and readiness (callers hand
// it the action to run once a connection is ready), every matchmaking call with the room options
// and the "RoomProperties" record, leave and disconnect, reconnect and rejoin after a drop, the
// internet watch, the pause hook of the Game scene, and the fan-out of notifications to one
// listener, of match events to one handler and of web-call replies to one handler.
//
// One instance is created in the first scene, registers itself as `Instance` and survives every
// scene change; it owns the RelayClient and pumps it once per frame from Update, so every
// notification, action and handler runs on the main thread inside the frame loop. Pending actions
// are one-shot: each runs at most once and is cleared before it runs (an action may store a new
// one). `IsCanRejoinToGame` is true from a room join until the player asks to leave or a rejoin
// has failed once; `IsExistPlayerJoin`, once set, stays set for the run.
class RelayManager : public engine::Behaviour<RelayManager>,
                     public IWebRpcChannel,
                     public IPlayerPropertiesPublisher {
  public:
    using Action = std::function<void()>;
    using EventHandler =
        std::function<void(std::uint8_t code, const std::string& content, int sender)>;
    using InternetState = std::function<void()>;

    static inline RelayManager* Instance = nullptr;

    // Where to connect and with which identity; read at every fresh connect. The app fills it from
    // its settings before the manager is created (loopback 127.0.0.1:5055 and "v2.1" by default).
    static relayclient::ClientSettings& ConnectionSettings();

    // Time between the repeated "Please check internet connection!" toasts.
    static constexpr float kInternetToastIntervalS = 5.0f;
    // Room options every room of the application gets.
    static constexpr int kPlayerTtlMs = 1;
    static constexpr int kEmptyRoomTtlMs = 360000;
    static constexpr const char* kPluginName = "CustomPlugin";
    static constexpr const char* kRoomPropertiesKey = "RoomProperties";
    // Wall-clock pause before connecting again after a failed connect, doubled on every further
    // failure up to the maximum.
    static constexpr int kReconnectDelayMs = 500;
    static constexpr int kReconnectDelayMaxMs = 8000;

    // ---- State (main thread only) ----
    IRelayCallbacks* RelayCallbacks = nullptr;
    EventHandler EventResponse;
    std::function<void(const std::string&)> WebRpcResponse;
    bool IsDisconnectToInternet = false;
    bool IsEnableInternetStatusDialog = false;
    std::string RoomName;
    bool IsFindExistsRoom = false;
    Action SuccessFullyConnected;
    Action _OnConnectedToMaster;
    Action OnSuccessfullyLeaveRoomFromGame;
    Action OnDisconnect;
    bool IsCanRejoinToGame = false;
    bool IsExistPlayerJoin = false;
    std::string creator;  // team-up: "0" for the table's creator, "1" for a joiner by code

    RelayManagerHooks Hooks;
    LobbyRoomNotifications LobbyNotifications;

    // ---- Connection ----
    void ConnectToRelay(Action actionOnConnectedToMaster);
    void ReconnectToServer(Action OnConnectedToMaster, bool IsDisconnectedFromServer) override;
    // As ReconnectToServer, for work nobody is watching (a background web call in the lobby,
    // the lobby's own reconnect after an offline game): no "Connecting" loader covers the
    // screen while it connects, or while it tries again after a failed connect. A connect the
    // player asks for (ConnectToRelay, a join) shows the loader again.
    void ReconnectQuietly(Action OnConnectedToMaster);
    void ReadyToJoinGame(Action OnConnectedToMaster);

    // ---- Matchmaking ----
    void JoinRandomRoom(const std::string& LobbyName, const std::string& RoomName, int MaxPlayer,
                        const std::string& GameMode, const std::string& BetAmount,
                        const std::string& BetType, const std::string& BetId);
    void JoinOrCreateRoom(const std::string& LobbyName, const std::string& RoomName, int MaxPlayer,
                          const std::string& GameMode, const std::string& BetAmount,
                          const std::string& BetType, const std::string& BetId,
                          bool IsFindExistsRoom);
    void CreateRoomPrivateTable(const std::string& LobbyName, const std::string& RoomName,
                                int MaxPlayer, const std::string& GameMode,
                                const std::string& BetAmount, const std::string& BetType,
                                const std::string& BetId);
    void JoinRoomPrivateTable(const std::string& RoomName);
    // Asks the relay about the one table of this code (private tables are never listed); the
    // answer reaches LobbyNotifications.OnRoomFound.
    void FindPrivateTable(const std::string& RoomName);
    void JoinOrCreateRoomTeamUp(const std::string& LobbyName, const std::string& RoomName,
                                std::uint8_t MaxPlayer, const std::string& GameMode,
                                const std::string& BetAmount);

    // ---- Leaving ----
    void OnLeaveRoom(Action OnLeaveSuccessfully);
    void Disconnect(Action OnDisconnect);
    // Reconnects after a drop in the Game scene and rejoins `RoomName` as the same member.
    void ReconnectAndReJoin();

    // ---- Listeners ----
    void AttachEvent(EventHandler handler);
    void DeAttachEvent();
    void Attach(IRelayCallbacks* listener);
    void Detach();
    static void ResetIntrnetCallback();
    static int SubscribeInternetConnected(InternetState state);  // returns an id
    static void UnsubscribeInternetConnected(int id);

    // ---- Match events and properties ----
    // Raises a match event to every member of the room, the sender included.
    void RaiseEvent(std::uint8_t code, const std::string& content);
    // A room call by name ("SendGift") with one text argument; false outside a room. Every
    // member hears the room's answer through RoomCall (name, argument text, sender), the caller
    // also through RoomCallResult (ok, why not).
    bool CallRoom(const std::string& name, const std::string& args_text);
    std::function<void(const std::string&, const std::string&, int)> RoomCall;
    std::function<void(bool, const std::string&)> RoomCallResult;
    void SetLocalPlayerProperties(const records::Dict& properties) override;
    // The joined room's "RoomProperties" record; none outside a room or when unreadable.
    std::optional<records::ModelJson::RoomProperties> CurrentRoomProperties() const;

    // ---- Web calls (IWebRpcChannel) ----
    void SendWebRpc(const std::string& method, const std::string& parameter_text) override;
    void SetWebRpcResponse(std::function<void(const std::string&)> handler) override;

    // The composite lobby name "{LobbyName}_{GameMode}_{BetAmount}_{MaxPlayer}".
    static std::string CompositeLobbyName(const std::string& LobbyName, const std::string& GameMode,
                                          const std::string& BetAmount, int MaxPlayer);
    // The options of every room the application creates (see the matchmaking calls).
    enum class PublishProperties { kNo, kYes };
    static relayclient::RoomOptions MakeRoomOptions(const std::string& lobby, int MaxPlayer,
                                                    const records::ModelJson::RoomProperties& props,
                                                    PublishProperties publish);

    // The client, for queries (members, their properties, the room). Never null while alive.
    relayclient::RelayClient& Client() { return *client_; }
    const relayclient::RelayClient& Client() const { return *client_; }

    // Engine hooks.
    void Awake() override;
    void Update() override;
    void OnApplicationPause(bool paused) override;
    void OnDestroy() override;

  private:
    class Listener;
    friend class Listener;

    // Notifications from the relay client.
    void HandleConnectedToMaster();
    void HandleJoinedRoom();
    void HandleJoinFailed(const relayclient::ErrorInfo& error);
    void HandleJoinRandomFailed(const relayclient::ErrorInfo& error);
    void HandleLeftRoom();
    void HandleDisconnected(relayclient::DisconnectCause cause);
    void HandleWebRpcReply(const std::string& reply);
    void HandleEvent(std::uint8_t code, const std::string& content, int sender);

    void FreshConnect();
    void BackToLobby(bool was_rejoining);
    void WatchInternet();
    engine::Coroutine InternetToasts();
    bool InternetReachable() const;
    std::string ActiveScene() const;
    void Toast(const std::string& text);
    void Loader(const std::string& text);
    void NoLoader();
    static void RunOnce(Action& slot);
    void JoinOrCreateWithOptions(const std::string& room, const relayclient::RoomOptions& options);

    // Shared only so the engine can copy the component; a copy destroys itself in Awake.
    std::shared_ptr<relayclient::RelayClient> client_;
    std::shared_ptr<Listener> listener_;
    bool events_attached_ = false;
    bool in_room_ = false;        // joined and not yet left: a drop then is a drop in a room
    bool creating_ = false;       // the join under way is a create (its failure: a taken name)
    Action internet_retry_;       // without a start-up watcher: runs when the internet is back
    int failed_connects_ = 0;     // connects in a row that did not reach the relay
    bool quiet_connect_ = false;  // the connection under way is nobody's visible wait
    Action pending_retry_;        // the next connect after a failed one, due at retry_at_
    std::chrono::steady_clock::time_point retry_at_{};
    nlohmann::json player_properties_ = nlohmann::json::object();  // re-sent on every room join
};

// Creates the relay manager on a new object of the current scene; it keeps itself for the
// whole run (a second one destroys itself). Call once from the first scene's builder.
RelayManager* CreateRelayManager();

}  // namespace korvani::online
