#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "api_harness.h"
#include "app/app_settings.h"
#include "app/lobby_wiring.h"
#include "app/scenes.h"
#include "backend/login.h"
#include "backend/login_dialogs.h"
#include "backend/login_services.h"
#include "backend/preferences.h"
#include "backend/rpc_controller.h"
#include "backend/startup_checks.h"
#include "engine/engine.h"
#include "engine/scene.h"
#include "online/lobby_controller.h"
#include "online/relay_manager.h"
#include "records/constants.h"
#include "referee/config.h"
#include "referee/register.h"
#include "relay/plugin_registry.h"
#include "relay/relay_server.h"
#include "ui/application_dialog_manager.h"
#include "ui/dialog_views.h"

namespace korvani::testing {

// The real services on free loopback ports — the backend over SQLite in a temporary folder and
// the relay with the referee loaded — and the real client (every scene, the start-up path, the
// relay manager and the web-call controller) in this process on a virtual clock. The services
// run on their own threads; the client's frames run here until what a test waits for happens.
class ServicesFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(h.ok()) << h.error();
        referee::RefereeConfig rc;
        rc.search_seconds = 2;
        rc.turn_seconds = 3;
        rc.extra_seconds = 1;
        rc.roll_animation_ms = 1;
        rc.action_time = 2;
        rc.bite_cell_ms = 0;
        rc.settle_pause_ms = 1;
        rc.backend_retry_ms = 100;
        ConfigureReferee(rc);
        ASSERT_TRUE(RegisterReferee(rc));
        relay::Config config;
        config.port = 0;
        config.status_enabled = false;
        config.threads = 2;
        config.backend_url = "http://127.0.0.1:" + std::to_string(h.port) + "/";
        config.internal_secret = h.secret;
        relay = std::make_unique<relay::RelayServer>(config, plugins);
        std::string error;
        ASSERT_TRUE(relay->Start(error)) << error;

        records::Constants::Reset();
        records::Constants::BASE_URL = config.backend_url;
        auto& settings = online::RelayManager::ConnectionSettings();
        settings = relayclient::ClientSettings{};
        settings.port = relay->Port();
        settings.connect_timeout_ms = 3000;

        // A folder of its own for every run: suites of two checkouts, or two suites with a test
        // of the same name, may run at the same moment.
        dir_ = api::test::MakeTempDir("korvani-services-");
        ASSERT_FALSE(dir_.empty()) << "no temporary folder";
        engine::EngineConfig engine_config;
        engine_config.data_dir = dir_.string();
        engine_config.first_scene = app::kSplashScene;
        engine_ = std::make_unique<engine::Engine>(std::move(engine_config));
        app::RegisterScenes(app::AppSettings{});
        app::InstallStartupPath(*engine_);
        engine_->Start();
    }
    void TearDown() override {
        engine_.reset();
        ConnectToRelayHook = nullptr;
        ui::ApplicationDialogManager::Instance = nullptr;
        Preferences::Install(nullptr, nullptr);
        if (relay) relay->Stop(std::chrono::milliseconds(500));
        online::RelayManager::ConnectionSettings() = relayclient::ClientSettings{};
        records::Constants::Reset();
        std::filesystem::remove_all(dir_);
        std::filesystem::remove_all(dir_.string() + "-keys");
    }

    virtual void ConfigureReferee(referee::RefereeConfig&) {}
    virtual bool RegisterReferee(const referee::RefereeConfig& rc) {
        return referee::Register(plugins, rc);
    }

    // Runs client frames until `done` holds, for at most `timeout` of wall time.
    bool RunUntil(const std::function<bool()>& done,
                  std::chrono::milliseconds timeout = std::chrono::seconds(15)) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < deadline) {
            engine_->RunFrame();
            for (auto* other : other_clients)
                other->Poll();
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return done();
    }
    bool ReachScene(const std::string& scene,
                    std::chrono::milliseconds timeout = std::chrono::seconds(15)) {
        return RunUntil([&] { return engine::SceneManager::ActiveSceneName() == scene; }, timeout);
    }
    static ui::ApplicationDialogManager& Dialogs() {
        return *ui::ApplicationDialogManager::Instance;
    }
    // A finger's drag on the screen, delivered as a phone delivers it: a press, moves on the way
    // and a release, through the engine's input.
    void Drag(engine::Vec2 from, engine::Vec2 to) {
        engine::InputQueue& q = engine_->GetInputQueue();
        q.PressPointerCanvas(from);
        constexpr int kSteps = 6;
        for (int step = 1; step <= kSteps; ++step) {
            const float t = static_cast<float>(step) / kSteps;
            q.MovePointer(engine::CanvasToScreen(
                engine::Vec2{from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t}));
            engine_->RunFrames(1);
        }
        q.ReleasePointerCanvas(to);
        engine_->RunFrames(3);
    }
    // The newest toast's text ("" when none is up).
    static std::string ToastText() {
        auto& list = Dialogs().ToastObjectList;
        if (list.empty() || !list.back()) return "";
        auto* toast = list.back()->GetComponent<ui::ToastController>();
        return toast ? toast->TxtMessage->text : "";
    }
    // A new player signs up through the login screen's form, `name` plus the number's last three
    // digits as the user name, with the code the backend texted, and reaches the Lobby. Callers
    // check HasFatalFailure() before going on.
    void SignUpThroughScreens(const std::string& name, const std::string& mobile) {
        ASSERT_TRUE(ReachScene("Login")) << "start-up checks did not pass";
        ASSERT_TRUE(RunUntil([] { return Login::Instance != nullptr; }));
        Login* login = Login::Instance;
        login->setLoginOption(true);
        std::string lower = name;
        for (char& c : lower)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        login->InputRUsername->SetText(name + mobile.substr(mobile.size() - 3));
        login->InputRPassword->SetText("secret1");
        login->InputRConfirmPassword->SetText("secret1");
        login->InputREmail->SetText(lower + mobile + "@example.com");
        login->InputRMobileNo->SetText(mobile);
        login->OnClickMain();
        OtpVerificationDialogController* otp = login->OtpVerificationDialog;
        ASSERT_TRUE(RunUntil([&] { return otp->GetGameObject()->ActiveInHierarchy(); }));
        otp->InputOtp->SetText(h.LastCode(mobile));
        otp->ClickSubmit();
        ASSERT_TRUE(ReachScene("Lobby"));
        ASSERT_TRUE(RunUntil([] { return online::LobbyController::Instance != nullptr; }));
    }

    // Other players' bare relay clients, polled with the frames.
    std::vector<relayclient::RelayClient*> other_clients;
    api::test::Harness h{api::test::Store::Sqlite};
    relay::PluginRegistry plugins;
    std::unique_ptr<relay::RelayServer> relay;
    std::filesystem::path dir_;
    std::unique_ptr<engine::Engine> engine_;
};

}  // namespace korvani::testing
