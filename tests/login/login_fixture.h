/*
 * Runs the login code against a headless engine with no network: requests land in a recorder, and
 * the test plays the backend by handing replies back. Set-up empties the data directory, builds
 * the engine, installs the preferences and scenes, calls BeforeStart and only then starts the
 * engine. A test then acts on the screen, reads what was recorded, replies and runs frames so that
 * a scene change can take effect. Several of the objects are reached through static pointers, so
 * teardown has to clear them for the next test.
 */
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "backend/engine_preference_store.h"
#include "backend/login.h"
#include "backend/login_services.h"
#include "backend/preferences.h"
#include "backend/rpc_controller.h"
#include "engine/engine.h"
#include "engine/scene.h"
#include "online/lobby_controller.h"
#include "online/web_rpc_channel.h"
#include "records/constants.h"
#include "records/json.h"
#include "ui/application_dialog_manager.h"
#include "ui/dialog_views.h"

namespace korvani::testing {

// The relay as the web-call controller sees it: connected at once, what went out, and a way to
// hand the backend's replies back.
class FakeChannel final : public online::IWebRpcChannel {
  public:
    // The callback runs inside the call, so whoever waits for the relay goes on before this
    // returns, with no frame in between.
    void ReconnectToServer(std::function<void()> on_ready, bool) override { on_ready(); }
    void SendWebRpc(const std::string& method, const std::string& parameter_text) override {
        sent.emplace_back(method, parameter_text);
    }
    void SetWebRpcResponse(std::function<void(const std::string&)> handler) override {
        handler_ = std::move(handler);
    }
    // Wraps the data in the backend's envelope and runs the handler inside the call, so a test can
    // check the handler's direct effects on the next line.
    void Reply(const std::string& method, bool status, const std::string& message,
               const records::Any& data) {
        records::Any reply = {{"Status", status},
                              {"Message", message},
                              {"Method", method},
                              {"ActionCode", 0},
                              {"Data", data}};
        // Until a handler has been set, a reply is dropped.
        if (handler_) handler_(reply.dump());
    }
    // The parameters ("Data") of every request sent under `method`, oldest first.
    std::vector<records::Any> Sent(const std::string& method) const {
        std::vector<records::Any> out;
        for (const auto& [m, text] : sent) {
            if (m != method) continue;
            // With exceptions turned off, a text that does not parse gives a value that is not an
            // object. It still adds a null entry below, so the size of the result is the number of
            // requests sent.
            auto json = records::Any::parse(text, nullptr, false);
            out.push_back(json.is_object() && json.contains("Data") ? json["Data"]
                                                                    : records::Any());
        }
        return out;
    }

    // Open to the tests, which clear it between cases to count one case's requests alone.
    std::vector<std::pair<std::string, std::string>> sent;

  private:
    std::function<void(const std::string&)> handler_;
};

// A headless engine on the virtual clock whose first scene makes the dialog manager and the
// web-call controller (on the fake channel), then the real Login and Lobby scenes.
class LoginFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("korvani-loginscreen-" +
                std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        // Leftovers of an interrupted run must go: a stored login record would make the Login
        // screen sign in by itself.
        std::filesystem::remove_all(dir_);
        records::Constants::Reset();
        ConnectToRelayHook = nullptr;
        engine::EngineConfig config;
        config.data_dir = dir_.string();
        config.first_scene = "Splash";
        config.http = std::make_unique<engine::FakeHttp>();
        engine_ = std::make_unique<engine::Engine>(std::move(config));
        InstallEnginePreferences(*engine_);
        // The scene builder runs later, when the engine starts, so it gets a pointer to the member
        // and not to anything local to this method.
        FakeChannel* channel = &channel_;
        engine::SceneManager::RegisterScene("Splash", [channel] {
            ui::CreateApplicationDialogManager();
            CreateRPCController(channel);
        });
        engine::SceneManager::RegisterScene("Login", [] { BuildLoginScene(); });
        engine::SceneManager::RegisterScene("Lobby", [] { online::BuildLobbyScene(); });
        // A single marker object stands for the game, enough to see that the scene changed.
        engine::SceneManager::RegisterScene("Game",
                                            [] { engine::GameObject::Create("GameMarker"); });
        // Preferences and scenes are in place here but no scene has started, so an override can
        // still prepare stored state.
        BeforeStart();
        engine_->Start();
        engine_->RunFrames(2);
    }
    void TearDown() override {
        // The engine goes first, while the channel is still alive; then the static pointers to
        // objects made in its scenes are cleared so that nothing follows them later.
        engine_.reset();
        ConnectToRelayHook = nullptr;
        ui::ApplicationDialogManager::Instance = nullptr;
        RPCController::Instance = nullptr;
        Preferences::Install(nullptr, nullptr);
        records::Constants::Reset();
        std::filesystem::remove_all(dir_);
        std::filesystem::remove_all(dir_.string() + "-keys");
    }
    virtual void BeforeStart() {}

    void Load(const std::string& scene) {
        engine::SceneManager::LoadScene(scene);
        engine_->RunFrames(3);
    }
    static std::string Scene() { return engine::SceneManager::ActiveSceneName(); }
    static ui::ApplicationDialogManager& Dialogs() {
        return *ui::ApplicationDialogManager::Instance;
    }
    // Reads the newest toast, the last in the list. No toast and a toast without text both give an
    // empty string.
    std::string ToastText() {
        auto& list = Dialogs().ToastObjectList;
        if (list.empty() || !list.back()) return "";
        auto* toast = list.back()->GetComponent<ui::ToastController>();
        return toast ? toast->TxtMessage->text : "";
    }
    // A failed assert leaves only this helper: the test is marked failed but its body goes on.
    static void Type(engine::InputField* field, const std::string& text) {
        ASSERT_NE(field, nullptr);
        field->SetText(text);
    }
    static bool Shown(const engine::Component* view) {
        return view && view->GetGameObject()->ActiveInHierarchy();
    }
    // A profile reply as the backend sends it after a sign-in.
    static records::Any ProfileData(const std::string& user_id, double deposit = 500,
                                    bool is_new = false, const std::string& mobile = "9876543210") {
        return {{"userId", user_id},  {"Nickname", "Asha"},  {"userName", "Asha"},
                {"MobileNo", mobile}, {"IsNewUser", is_new}, {"DepositBal", deposit},
                {"BonusBal", 100.0},  {"BonusPer", 10.0},    {"WinningBal", 0.0}};
    }

    // Declared before the engine, so it is also destroyed after it; the web-call controller is
    // created with a pointer to it.
    FakeChannel channel_;
    std::filesystem::path dir_;
    std::unique_ptr<engine::Engine> engine_;
};

}  // namespace korvani::testing
