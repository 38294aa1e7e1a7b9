#include "app/lobby_wiring.h"
#include "app/scenes.h"
#include "backend/engine_preference_store.h"
#include "backend/login_services.h"
#include "backend/preferences.h"
#include "backend/rpc_controller.h"
#include "backend/startup_checks.h"
#include "engine/engine.h"
#include "engine/scene.h"
#include "online/relay_manager.h"
#include "online/sound_manager.h"
#include "records/utility.h"

namespace korvani::app {

namespace {

// The start scene's first-run work: the "came from the start" mark, the first-start defaults of
// the switches and no play mode chosen yet.
void PrepareFirstScene() {
    Preferences::SetIsFromLogin(1);
    Preferences::WriteFirstStartDefaults();
    Preferences::SetPlayMode(records::Utility::PlayMode::NONE);
}

// The web-call channel as the web-call controller holds it: every call goes to the relay manager
// alive at that moment, so neither service depends on the order in which the two are torn down.
class RelayWebRpcChannel final : public online::IWebRpcChannel {
  public:
    void ReconnectToServer(std::function<void()> on_ready, bool dropped) override {
        auto* relay = online::RelayManager::Instance;
        if (!relay) return;
        // The lobby works offline: its web calls (the profile refresh, the lists) wait for the
        // relay in the background, never behind a loader that takes the lobby's taps.
        if (engine::SceneManager::ActiveSceneName() == kLobbyScene)
            relay->ReconnectQuietly(std::move(on_ready));
        else
            relay->ReconnectToServer(std::move(on_ready), dropped);
    }
    void SendWebRpc(const std::string& method, const std::string& parameter_text) override {
        if (auto* relay = online::RelayManager::Instance) relay->SendWebRpc(method, parameter_text);
    }
    void SetWebRpcResponse(std::function<void(const std::string&)> handler) override {
        if (auto* relay = online::RelayManager::Instance)
            relay->SetWebRpcResponse(std::move(handler));
    }
};

RelayWebRpcChannel& WebRpcChannel() {
    static RelayWebRpcChannel channel;
    return channel;
}

// Joins the long-lived services once all of them are awake: the web calls travel through the
// relay manager, the login and start-up screens connect through it, and its no-network notice
// reaches the start-up checks' overlay. Lives one frame in the start scene.
class ServiceWiring : public engine::Behaviour<ServiceWiring> {
  public:
    void Start() override {
        online::RelayManager* relay = online::RelayManager::Instance;
        if (RPCController::Instance && relay && !RPCController::Instance->Channel())
            RPCController::Instance->SetChannel(&WebRpcChannel());
        if (relay) {
            ConnectToRelayHook = [](std::function<void()> then) {
                if (online::RelayManager::Instance)
                    online::RelayManager::Instance->ConnectToRelay(std::move(then));
            };
            if (!relay->Hooks.OnDisconnectFromRelay)
                relay->Hooks.OnDisconnectFromRelay = [](std::function<void()> retry) {
                    if (LatLongEngine::Instance)
                        LatLongEngine::Instance->OnDisconnectFromRelay(std::move(retry));
                    else if (retry)
                        retry();
                };
            online::RelayManager::SubscribeInternetConnected([] {
                if (LatLongEngine::Instance) LatLongEngine::Instance->InternetConnectedAgain();
            });
        }
        engine::GameObject::Destroy(GetGameObject());
    }
};

}  // namespace

void InstallStartupPath(engine::Engine& engine) {
    InstallEnginePreferences(engine);
    LatLongEngine::PlayOffline = [] { engine::SceneManager::LoadScene(kLobbyScene); };
    auto& relay_settings = online::RelayManager::ConnectionSettings();
    if (relay_settings.device_id.empty())
        relay_settings.device_id = engine::Application::DeviceUniqueIdentifier();
    engine::SceneManager::RegisterScene(kSplashScene, [] {
        BuildSplashScene();
        PrepareFirstScene();
        // The services survive the scene change; a second start scene must not add copies.
        if (!online::RelayManager::Instance && !engine::GameObject::Find("RelayManager"))
            online::CreateRelayManager();
        if (!RPCController::Instance && !engine::GameObject::Find("RPCController"))
            CreateRPCController();
        if (!LatLongEngine::Instance && !engine::GameObject::Find("LatLongEngine"))
            CreateStartupChecks();
        online::CreateSoundManager();
        engine::GameObject::Create("ServiceWiring")->AddComponent<ServiceWiring>();
    });
}

}  // namespace korvani::app
