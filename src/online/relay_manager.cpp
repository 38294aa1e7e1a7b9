#include "online/relay_manager.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <utility>

#include "backend/preferences.h"
#include "backend/startup_checks.h"
#include "engine/device.h"
#include "engine/scene.h"
#include "online/lobby_controller.h"
#include "online/mode_dialogs.h"
#include "records/constants.h"
#include "records/json.h"
#include "relayclient/protocol.h"
#include "ui/application_dialog_manager.h"

namespace korvani::online {

using records::Constants;
using records::ModelJson::RoomProperties;
using relayclient::ConnectionState;
using relayclient::DisconnectCause;
using relayclient::ErrorInfo;

namespace {

constexpr const char* kNoInternet = "Please check internet connection!";
constexpr const char* kGameNotFound = "Game not found!";
constexpr const char* kConnecting = "Connecting";
constexpr const char* kLoadingData = "Loading Data";
// Lobbies of public matchmaking ("multiplayer", "multiplayer_free"): a failed search there ends
// in a table of the searcher's own.
constexpr const char* kPublicLobbyPrefix = "multiplayer";

struct InternetSubscriber {
    int id;
    RelayManager::InternetState state;
};
// Main thread only, like every other part of the client: a plain list is enough.
std::vector<InternetSubscriber>& InternetSubscribers() {
    static std::vector<InternetSubscriber> subscribers;
    return subscribers;
}
int next_internet_id = 1;

std::string TimeOfDay() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[16];
    std::strftime(text, sizeof text, "%H:%M:%S", &local);
    return text;
}

RoomProperties MakeProperties(const std::string& lobby, const std::string& room, int max_player,
                              const std::string& mode, const std::string& bet_amount,
                              const std::string& bet_type, const std::string& bet_id) {
    RoomProperties p;
    p.LobbyName = lobby;
    p.BetId = bet_id;
    p.BetType = bet_type;
    p.GameMode = mode;
    p.BetAmount = bet_amount;
    p.MaxPlayer = max_player;
    p.GameRoom = room;
    return p;
}

}  // namespace

// Turns the relay client's notifications into the manager's handling; called inside Poll().
class RelayManager::Listener final : public relayclient::IListener {
  public:
    explicit Listener(RelayManager& owner) : m_(owner) {}

    void ConnectedToRelay() override {
        if (m_.RelayCallbacks) m_.RelayCallbacks->ConnectedToRelay();
    }
    void ConnectedToMaster() override { m_.HandleConnectedToMaster(); }
    void CreatedRoom() override {
        if (m_.RelayCallbacks) m_.RelayCallbacks->CreatedRoom();
    }
    void JoinedRoom() override { m_.HandleJoinedRoom(); }
    void RelayJoinRoomFailed(const ErrorInfo& error) override { m_.HandleJoinFailed(error); }
    void RelayJoinRandomFailed(const ErrorInfo& error) override {
        m_.HandleJoinRandomFailed(error);
    }
    void RelayPlayerConnected(const relayclient::Player& player) override {
        if (m_.RelayCallbacks) m_.RelayCallbacks->RelayPlayerConnected(player);
    }
    void RelayPlayerDisconnected(const relayclient::Player& player) override {
        if (m_.RelayCallbacks) m_.RelayCallbacks->RelayPlayerDisconnected(player);
    }
    void OnRelayPlayerActivityChanged(const relayclient::Player& player) override {
        if (m_.RelayCallbacks) m_.RelayCallbacks->OnRelayPlayerActivityChanged(player);
    }
    void OnRelayPlayerLeftRoom() override { m_.HandleLeftRoom(); }
    void OnReceivedRoomListUpdate(const std::vector<relayclient::RoomInfo>& rooms) override {
        if (m_.LobbyNotifications.OnRoomListUpdate) m_.LobbyNotifications.OnRoomListUpdate(rooms);
    }
    void OnRoomFound(const std::string& name,
                     const std::optional<relayclient::RoomInfo>& room) override {
        if (m_.LobbyNotifications.OnRoomFound) m_.LobbyNotifications.OnRoomFound(name, room);
    }
    void ConnectionFail(DisconnectCause cause) override {
        spdlog::info("RelayManager: connection failed at {}: {}", TimeOfDay(),
                     relayclient::ToString(cause));
        if (m_.RelayCallbacks) m_.RelayCallbacks->ConnectionFail(cause);
        m_.HandleDisconnected(cause);
    }
    void OnWebRpcResponse(const std::string& reply) override { m_.HandleWebRpcReply(reply); }
    void OnEvent(std::uint8_t code, const std::string& content, int sender) override {
        m_.HandleEvent(code, content, sender);
    }
    void OnRoomCall(const std::string& name, const nlohmann::json& args, int sender) override {
        // Only the room's own answer to a call reaches here: the referee built the arguments.
        const std::string text = args.is_string() ? args.get<std::string>() : args.dump();
        if (m_.RoomCall) m_.RoomCall(name, text, sender);
    }
    void OnRoomCallResult(std::uint64_t, bool ok, const nlohmann::json&,
                          const std::string& message) override {
        if (!ok) spdlog::info("RelayManager: room call refused: {}", message);
        if (m_.RoomCallResult) m_.RoomCallResult(ok, message);
    }
    void OnRoomPropertiesChanged(const nlohmann::json& changed) override {
        spdlog::debug("RelayManager: room properties changed: {}", changed.dump());
    }
    void OnError(const ErrorInfo& error) override {
        spdlog::warn("RelayManager: the relay refused {}: {}", error.op, error.Text());
    }

  private:
    RelayManager& m_;
};

relayclient::ClientSettings& RelayManager::ConnectionSettings() {
    static relayclient::ClientSettings settings;
    return settings;
}

RelayManager* CreateRelayManager() {
    return engine::GameObject::Create("RelayManager")->AddComponent<RelayManager>();
}

// ---- Engine hooks ----

void RelayManager::Awake() {
    if (!engine::KeepSingleton(Instance, this)) return;
    client_ = std::make_shared<relayclient::RelayClient>();
    listener_ = std::make_shared<Listener>(*this);
    client_->SetListener(listener_.get());
    Preferences::SetPlayerPropertiesPublisher(this);
    DisconnectRelayForOfflinePlay = [] {
        if (!Instance) return;
        Instance->Disconnect([] {
            if (Instance) Instance->Client().SetOfflineMode(true);
        });
    };
}

void RelayManager::Update() {
    if (Instance != this || !client_) return;
    client_->Poll();
    if (pending_retry_ && std::chrono::steady_clock::now() >= retry_at_) RunOnce(pending_retry_);
    if (!client_->OfflineMode()) WatchInternet();
}

void RelayManager::OnApplicationPause(bool paused) {
    if (Instance != this || ActiveScene() != Constants::Scene_Game) return;
    if (paused) {
        // The refresh is asked for as the app leaves; its answer is applied when it comes back.
        if (Hooks.RequestForegroundRefresh) Hooks.RequestForegroundRefresh();
        return;
    }
    if (Hooks.OnGameResumed) Hooks.OnGameResumed();
    client_->Flush();
}

void RelayManager::OnDestroy() {
    if (Instance != this) return;
    Instance = nullptr;
    if (client_) client_->SetListener(nullptr);
    Preferences::SetPlayerPropertiesPublisher(nullptr);
    DisconnectRelayForOfflinePlay = nullptr;
}

// ---- Connection ----

void RelayManager::RunOnce(Action& slot) {
    if (!slot) return;
    // Cleared before it runs: the action may store a new one.
    Action action = std::move(slot);
    slot = nullptr;
    action();
}

void RelayManager::FreshConnect() {
    relayclient::ClientSettings settings = ConnectionSettings();
    settings.game_version = std::string(Constants::GAME_VERSION);
    // A connection the relay bound to a user presents its token again.
    if (const std::string token = client_->Token(); !token.empty()) settings.token = token;
    client_->Connect(settings);
}

void RelayManager::ConnectToRelay(Action actionOnConnectedToMaster) {
    if (actionOnConnectedToMaster) SuccessFullyConnected = std::move(actionOnConnectedToMaster);
    if (!InternetReachable()) {
        IsEnableInternetStatusDialog = true;
        if (Hooks.ShowInfoDialog) {
            Hooks.ShowInfoDialog("Tips", kNoInternet, "Reconnect",
                                 [this] { ConnectToRelay(SuccessFullyConnected); });
        } else if (auto* dialogs = ui::ApplicationDialogManager::Instance) {
            dialogs->ShowInfoDialog("Tips", kNoInternet, "Reconnect",
                                    [this] { ConnectToRelay(SuccessFullyConnected); });
        }
        return;
    }
    if (!client_->IsConnectedAndReady() || client_->State() == ConnectionState::kDisconnected) {
        quiet_connect_ = false;
        Loader(kConnecting);
        FreshConnect();
        return;
    }
    RunOnce(SuccessFullyConnected);
}

void RelayManager::ReconnectQuietly(Action OnConnectedToMaster) {
    if (client_->IsConnectedAndReady()) {
        ReconnectToServer(std::move(OnConnectedToMaster), false);
        return;
    }
    quiet_connect_ = true;
    ReconnectToServer(std::move(OnConnectedToMaster), false);
}

void RelayManager::ReconnectToServer(Action OnConnectedToMaster, bool IsDisconnectedFromServer) {
    // The action may be reached twice, by the master connection and by the no-internet retry:
    // it still runs once.
    if (OnConnectedToMaster) {
        auto once = std::make_shared<Action>(std::move(OnConnectedToMaster));
        OnConnectedToMaster = [once] {
            Action action = std::move(*once);
            *once = nullptr;
            if (action) action();
        };
    }
    _OnConnectedToMaster = OnConnectedToMaster;
    if (!InternetReachable()) {
        Action retry = [this, action = std::move(OnConnectedToMaster)] {
            ReconnectToServer(action, false);
        };
        if (Hooks.OnDisconnectFromRelay)
            Hooks.OnDisconnectFromRelay(std::move(retry));
        else if (LatLongEngine::Instance)
            LatLongEngine::Instance->OnDisconnectFromRelay(std::move(retry));
        else
            internet_retry_ = std::move(retry);
        return;
    }
    // A caller that believes the connection dropped while it is in fact ready again (the
    // notification and a fresh connect crossed) gets its action now: a reconnect of a ready
    // client would never bring another master connection, and the action would wait forever.
    if (client_->IsConnectedAndReady()) {
        if (IsDisconnectedFromServer)
            spdlog::debug("RelayManager: reconnect asked for while ready; running the action");
        RunOnce(_OnConnectedToMaster);
        return;
    }
    if (!quiet_connect_) Loader(kConnecting);
    if (client_->State() != ConnectionState::kDisconnected) return;  // the master will come
    if (ActiveScene() != Constants::Scene_Game)
        FreshConnect();
    else
        client_->Reconnect();
}

void RelayManager::ReadyToJoinGame(Action OnConnectedToMaster) {
    quiet_connect_ = false;
    Loader(kConnecting);
    const bool internet = InternetReachable();
    if (internet && client_->IsConnectedAndReady()) {
        if (OnConnectedToMaster) OnConnectedToMaster();
        return;
    }
    if (!internet) Toast(kNoInternet);
    ReconnectToServer(std::move(OnConnectedToMaster), false);
}

// ---- Matchmaking ----

std::string RelayManager::CompositeLobbyName(const std::string& LobbyName,
                                             const std::string& GameMode,
                                             const std::string& BetAmount, int MaxPlayer) {
    return LobbyName + "_" + GameMode + "_" + BetAmount + "_" + std::to_string(MaxPlayer);
}

relayclient::RoomOptions RelayManager::MakeRoomOptions(const std::string& lobby, int MaxPlayer,
                                                       const RoomProperties& props,
                                                       PublishProperties publish) {
    relayclient::RoomOptions options;
    options.lobby = lobby;
    options.max_members = MaxPlayer;
    options.player_ttl_ms = kPlayerTtlMs;
    options.empty_room_ttl_ms = kEmptyRoomTtlMs;
    options.plugin = kPluginName;
    options.visible = true;
    options.open = true;
    if (publish == PublishProperties::kYes) options.lobby_properties = {kRoomPropertiesKey};
    options.properties = nlohmann::json::object();
    options.properties[kRoomPropertiesKey] = records::Write(props);
    return options;
}

void RelayManager::JoinOrCreateWithOptions(const std::string& room,
                                           const relayclient::RoomOptions& options) {
    ReadyToJoinGame([this, room, options] { client_->JoinOrCreateRoom(room, options); });
}

void RelayManager::JoinRandomRoom(const std::string& lobby_name, const std::string& room_name,
                                  int max_player, const std::string& game_mode,
                                  const std::string& bet_amount, const std::string& bet_type,
                                  const std::string& bet_id) {
    const std::string lobby = CompositeLobbyName(lobby_name, game_mode, bet_amount, max_player);
    const RoomProperties props =
        MakeProperties(lobby, room_name, max_player, game_mode, bet_amount, bet_type, bet_id);
    nlohmann::json expected = nlohmann::json::object();
    expected[kRoomPropertiesKey] = records::Write(props);
    spdlog::debug("RelayManager: JoinRandomRoom {} {}", lobby, expected.dump());
    if (lobby_name.rfind(kPublicLobbyPrefix, 0) != 0) {
        ReadyToJoinGame([this, lobby, expected, max_player] {
            client_->JoinRandomRoom(lobby, expected, max_player, /*fill_room=*/true);
        });
        return;
    }
    // A public search that finds no table opens one, the very table the lobby would make after
    // a failed search, but in the same step at the relay: two players searching at the same
    // moment then meet at one table instead of each waiting at their own. (A relay that does not
    // know the step answers "no match", and the lobby makes the table as before.)
    const std::string room = LobbyController::NewRoomName(game_mode, Preferences::GetUserId());
    const RoomProperties created =
        MakeProperties(lobby, room, max_player, game_mode, bet_amount, bet_type, bet_id);
    const auto options = MakeRoomOptions(lobby, max_player, created, PublishProperties::kNo);
    ReadyToJoinGame([this, lobby, expected, max_player, room, options] {
        client_->JoinRandomOrCreateRoom(lobby, expected, max_player, /*fill_room=*/true, room,
                                        options);
    });
}

void RelayManager::JoinOrCreateRoom(const std::string& lobby_name, const std::string& room_name,
                                    int max_player, const std::string& game_mode,
                                    const std::string& bet_amount, const std::string& bet_type,
                                    const std::string& bet_id, bool is_find_exists_room) {
    IsFindExistsRoom = is_find_exists_room;
    RoomName = room_name;
    const std::string lobby = CompositeLobbyName(lobby_name, game_mode, bet_amount, max_player);
    const RoomProperties props =
        MakeProperties(lobby, room_name, max_player, game_mode, bet_amount, bet_type, bet_id);
    spdlog::debug("RelayManager: JoinOrCreateRoom {} in {}", room_name, lobby);
    JoinOrCreateWithOptions(room_name,
                            MakeRoomOptions(lobby, max_player, props, PublishProperties::kNo));
}

void RelayManager::CreateRoomPrivateTable(const std::string& lobby_name,
                                          const std::string& room_name, int max_player,
                                          const std::string& game_mode,
                                          const std::string& bet_amount,
                                          const std::string& bet_type, const std::string& bet_id) {
    // A failure here always reaches the listener (a table code that cannot be used). A create,
    // never a join-or-create: on a code somebody's table already has, the creator must not sit
    // down at that stranger's table but draw another code (the lobby's OnCreateRoomFailed).
    IsFindExistsRoom = false;
    RoomName = room_name;
    const RoomProperties props =
        MakeProperties(lobby_name, room_name, max_player, game_mode, bet_amount, bet_type, bet_id);
    const auto options = MakeRoomOptions(lobby_name, max_player, props, PublishProperties::kYes);
    ReadyToJoinGame([this, room_name, options] {
        creating_ = true;
        client_->CreateRoom(room_name, options);
    });
}

void RelayManager::FindPrivateTable(const std::string& room_name) {
    ReadyToJoinGame([this, room_name] { client_->FindRoom(room_name); });
}

void RelayManager::JoinRoomPrivateTable(const std::string& room_name) {
    ReconnectToServer(
        [this, room_name] { ReadyToJoinGame([this, room_name] { client_->JoinRoom(room_name); }); },
        false);
}

void RelayManager::JoinOrCreateRoomTeamUp(const std::string& lobby_name,
                                          const std::string& room_name, std::uint8_t max_player,
                                          const std::string& game_mode,
                                          const std::string& bet_amount) {
    IsFindExistsRoom = false;
    RoomName = room_name;
    const RoomProperties props =
        MakeProperties(lobby_name, room_name, max_player, game_mode, bet_amount, "", "");
    JoinOrCreateWithOptions(
        room_name, MakeRoomOptions(lobby_name, max_player, props, PublishProperties::kYes));
}

// ---- Leaving ----

void RelayManager::OnLeaveRoom(Action OnLeaveSuccessfully) {
    IsCanRejoinToGame = false;
    if (!client_->InRoom()) {
        // No room, so no room-left notice will come: the follow-up (usually "back to the
        // Lobby") runs now instead of never.
        if (OnLeaveSuccessfully) OnLeaveSuccessfully();
        return;
    }
    client_->LeaveRoom(relayclient::RelayClient::StayInactive::kYes);
    if (OnLeaveSuccessfully) OnSuccessfullyLeaveRoomFromGame = std::move(OnLeaveSuccessfully);
}

void RelayManager::Disconnect(Action on_disconnect) {
    // A deliberate disconnect (an offline game) ends the tries after a failed connect too.
    pending_retry_ = nullptr;
    if (client_->State() == ConnectionState::kDisconnected) {
        // Nothing to close, so no notice will come: the action runs now.
        if (on_disconnect) on_disconnect();
        return;
    }
    if (on_disconnect) {
        if (OnDisconnect) {
            // A second request before the first one's notice: both actions run, once each.
            OnDisconnect = [first = std::move(OnDisconnect), second = std::move(on_disconnect)] {
                first();
                second();
            };
        } else {
            OnDisconnect = std::move(on_disconnect);
        }
    }
    client_->Disconnect();
}

void RelayManager::BackToLobby(bool was_rejoining) {
    if (client_->InRoom()) client_->LeaveRoom(relayclient::RelayClient::StayInactive::kYes);
    if (was_rejoining) Toast(kGameNotFound);
    Loader(kLoadingData);
    if (Hooks.LoadScene)
        Hooks.LoadScene(std::string(Constants::Scene_Lobby));
    else
        engine::SceneManager::LoadScene(std::string(Constants::Scene_Lobby));
}

void RelayManager::ReconnectAndReJoin() {
    Loader(kConnecting);
    ReconnectToServer(
        [this] {
            if (!IsCanRejoinToGame || RoomName.empty()) {
                BackToLobby(IsCanRejoinToGame);
                return;
            }
            ReadyToJoinGame([this] { client_->RejoinRoom(RoomName); });
        },
        true);
}

// ---- Notifications ----

void RelayManager::HandleConnectedToMaster() {
    spdlog::debug("RelayManager: connected to the master");
    failed_connects_ = 0;
    pending_retry_ = nullptr;
    quiet_connect_ = false;
    if (RelayCallbacks) RelayCallbacks->ConnectedToMaster();
    // Hidden before the actions run: an action that starts the next wait ("Loading Data" on the
    // way to the Lobby, "Connecting" for a join) keeps its loader.
    NoLoader();
    RunOnce(SuccessFullyConnected);
    RunOnce(_OnConnectedToMaster);
}

void RelayManager::HandleJoinedRoom() {
    creating_ = false;
    IsCanRejoinToGame = true;
    in_room_ = true;
    RoomName = client_->RoomName();
    spdlog::debug("RelayManager: joined room {}", RoomName);
    // The "Connecting" loader of the join is not wanted once inside.
    NoLoader();
    // Member properties live in the room: the profile published before the join goes again.
    if (!player_properties_.empty()) client_->SetLocalPlayerProperties(player_properties_);
    if (RelayCallbacks) RelayCallbacks->JoinedRoom();
    if (IsExistPlayerJoin && ActiveScene() == Constants::Scene_Game &&
        Hooks.RequestForegroundRefresh)
        Hooks.RequestForegroundRefresh();
}

void RelayManager::HandleJoinFailed(const ErrorInfo& error) {
    spdlog::info("RelayManager: join failed ({}): {}", error.op, error.Text());
    // The relay answers a create with the same join_failed as any join: the manager knows it
    // asked for one.
    const bool was_create = std::exchange(creating_, false);
    if (was_create && LobbyNotifications.OnCreateRoomFailed) {
        LobbyNotifications.OnCreateRoomFailed(error);
        // A taken table code: the lobby draws another and creates again; nothing to leave.
        if (error.code == relayclient::error_code::kGameExists) return;
    }
    if (!IsFindExistsRoom && RelayCallbacks) RelayCallbacks->RelayJoinRoomFailed(error);
    if (!IsCanRejoinToGame || RoomName.empty()) {
        BackToLobby(IsCanRejoinToGame);
        return;
    }
    // One more attempt, as a new member of the same room.
    Loader(kConnecting);
    ReconnectToServer(
        [this] {
            IsCanRejoinToGame = false;
            ReadyToJoinGame([this] {
                IsExistPlayerJoin = true;
                client_->JoinRoom(RoomName);
            });
        },
        false);
}

void RelayManager::HandleJoinRandomFailed(const ErrorInfo& error) {
    spdlog::debug("RelayManager: random join failed: {}", error.Text());
    if (LobbyNotifications.OnJoinRandomFailed) LobbyNotifications.OnJoinRandomFailed(error);
    const std::string text = error.Text();
    if (text.find("32748") == std::string::npos && text.find("32758") == std::string::npos) return;
    if (client_->InRoom()) client_->LeaveRoom(relayclient::RelayClient::StayInactive::kYes);
    if (Hooks.LoadScene)
        Hooks.LoadScene(std::string(Constants::Scene_Lobby));
    else
        engine::SceneManager::LoadScene(std::string(Constants::Scene_Lobby));
}

void RelayManager::HandleLeftRoom() {
    in_room_ = false;
    if (RelayCallbacks) RelayCallbacks->OnRelayPlayerLeftRoom();
    RunOnce(OnSuccessfullyLeaveRoomFromGame);
}

void RelayManager::HandleDisconnected(DisconnectCause cause) {
    const bool was_in_room = in_room_;
    in_room_ = false;
    RunOnce(OnDisconnect);
    if (client_->OfflineMode()) return;
    if (cause == DisconnectCause::kVersionRejected) {
        // Reconnecting would be refused the same way, again and again.
        spdlog::error("RelayManager: the relay does not serve game version {}",
                      Constants::GAME_VERSION);
        NoLoader();
        return;
    }
    // A relay that cannot be reached is tried again after a pause that grows with every failed
    // attempt; a connection that was up and dropped is taken up again at once.
    Action again;
    if (was_in_room) {
        if (ActiveScene() != Constants::Scene_Game) return;
        again = [this] { ReconnectAndReJoin(); };
    } else {
        // A pending action (a web call waiting for the connection) survives the drop.
        again = [this] { ReconnectToServer(_OnConnectedToMaster, true); };
    }
    if (cause != DisconnectCause::kConnectFailed) {
        failed_connects_ = 0;
        again();
        return;
    }
    ++failed_connects_;
    const int shift = std::min(failed_connects_ - 1, 6);
    const int delay_ms = std::min(kReconnectDelayMs << shift, kReconnectDelayMaxMs);
    spdlog::info("RelayManager: relay not reachable; trying again in {} ms", delay_ms);
    retry_at_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(delay_ms);
    pending_retry_ = std::move(again);
}

void RelayManager::HandleWebRpcReply(const std::string& reply) {
    if (reply.empty()) {
        spdlog::info("RelayManager_OnWebRpcResponse:::::No data found!");
        return;
    }
    if (WebRpcResponse) WebRpcResponse(reply);
}

void RelayManager::HandleEvent(std::uint8_t code, const std::string& content, int sender) {
    if (events_attached_ && EventResponse) EventResponse(code, content, sender);
}

// ---- Listeners ----

void RelayManager::AttachEvent(EventHandler handler) {
    EventResponse = std::move(handler);
    events_attached_ = true;
}

void RelayManager::DeAttachEvent() {
    events_attached_ = false;
    EventResponse = nullptr;
}

void RelayManager::Attach(IRelayCallbacks* listener) {
    RelayCallbacks = listener;
}

void RelayManager::Detach() {
    RelayCallbacks = nullptr;
}

void RelayManager::ResetIntrnetCallback() {
    InternetSubscribers().clear();
}

int RelayManager::SubscribeInternetConnected(InternetState state) {
    const int id = next_internet_id++;
    InternetSubscribers().push_back({id, std::move(state)});
    return id;
}

void RelayManager::UnsubscribeInternetConnected(int id) {
    auto& list = InternetSubscribers();
    std::erase_if(list, [id](const InternetSubscriber& s) { return s.id == id; });
}

// ---- Events, properties, web calls ----

bool RelayManager::CallRoom(const std::string& name, const std::string& args_text) {
    if (!client_->InRoom()) {
        spdlog::debug("RelayManager: room call {} not made outside a room", name);
        return false;
    }
    client_->CallRoom(name, args_text);
    return true;
}

void RelayManager::RaiseEvent(std::uint8_t code, const std::string& content) {
    if (!client_->InRoom()) {
        spdlog::debug("RelayManager: {} not raised outside a room", Constants::GetEventName(code));
        return;
    }
    // An empty content is no JSON text; the protocol's "nothing" is null.
    client_->RaiseEvent(code, content.empty() ? std::string("null") : content);
}

void RelayManager::SetLocalPlayerProperties(const records::Dict& properties) {
    nlohmann::json changed = nlohmann::json::object();
    for (const auto& [key, value] : properties) {
        changed[key] = value.str();
        player_properties_[key] = value.str();
    }
    if (client_->InRoom()) client_->SetLocalPlayerProperties(changed);
}

std::optional<RoomProperties> RelayManager::CurrentRoomProperties() const {
    if (!client_->InRoom()) return std::nullopt;
    const nlohmann::json props = client_->RoomProperties();
    auto found = props.find(kRoomPropertiesKey);
    if (found == props.end() || !found->is_string()) return std::nullopt;
    auto record = records::Read<RoomProperties>(found->get<std::string>());
    if (!record) {
        spdlog::warn("RelayManager: unreadable RoomProperties: {}", record.error());
        return std::nullopt;
    }
    return *record;
}

void RelayManager::SendWebRpc(const std::string& method, const std::string& parameter_text) {
    client_->WebRpc(method, parameter_text);
}

void RelayManager::SetWebRpcResponse(std::function<void(const std::string&)> handler) {
    WebRpcResponse = std::move(handler);
}

// ---- Internet watch ----

void RelayManager::WatchInternet() {
    const bool reachable = InternetReachable();
    if (!reachable && !IsDisconnectToInternet) {
        IsDisconnectToInternet = true;
        Loader(kConnecting);
        StartCoroutine(InternetToasts());
        return;
    }
    if (reachable && IsDisconnectToInternet) {
        IsDisconnectToInternet = false;
        IsEnableInternetStatusDialog = false;
        NoLoader();
        // Copied first: a subscriber may subscribe or unsubscribe.
        const std::vector<InternetSubscriber> subscribers = InternetSubscribers();
        for (const auto& s : subscribers)
            if (s.state) s.state();
        RunOnce(internet_retry_);
    }
}

engine::Coroutine RelayManager::InternetToasts() {
    while (IsDisconnectToInternet && !IsEnableInternetStatusDialog) {
        Toast(kNoInternet);
        co_await engine::WaitForSeconds(kInternetToastIntervalS);
    }
}

// ---- Platform ----

bool RelayManager::InternetReachable() const {
    if (Hooks.InternetReachable) return Hooks.InternetReachable();
    return engine::Application::InternetReachability() !=
           engine::NetworkReachability::kNotReachable;
}

std::string RelayManager::ActiveScene() const {
    if (Hooks.ActiveScene) return Hooks.ActiveScene();
    return engine::SceneManager::ActiveSceneName();
}

void RelayManager::Toast(const std::string& text) {
    if (Hooks.ShowToast)
        Hooks.ShowToast(text);
    else
        ui::Toast(text);
}

void RelayManager::Loader(const std::string& text) {
    if (Hooks.ShowLoader)
        Hooks.ShowLoader(text);
    else if (auto* dialogs = ui::ApplicationDialogManager::Instance)
        dialogs->ShowLoader(text);
}

void RelayManager::NoLoader() {
    if (Hooks.HideLoader)
        Hooks.HideLoader();
    else if (auto* dialogs = ui::ApplicationDialogManager::Instance)
        dialogs->HideLoader();
}

}  // namespace korvani::online
