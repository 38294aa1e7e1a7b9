#include <gtest/gtest.h>

#include <filesystem>

#include "app/app_settings.h"
#include "app/lobby_wiring.h"
#include "app/scenes.h"
#include "backend/preferences.h"
#include "backend/startup_checks.h"
#include "engine/engine.h"
#include "engine/http.h"
#include "engine/scene.h"
#include "engine/store.h"
#include "engine/ui.h"
#include "online/lobby_controller.h"
#include "online/mode_dialogs.h"
#include "online/relay_manager.h"

#include <boost/asio.hpp>
#include <chrono>
#include <thread>
#include "ui/application_dialog_manager.h"

namespace korvani::app {
namespace {

// The shell's own wiring, with no server anywhere: the splash tells the player and its offline
// button hands over to the lobby.
TEST(StartupPathTest, WithoutAnyServerTheSplashOffersTheLobbyToPlayOffline) {
    const auto dir = std::filesystem::temp_directory_path() / "korvani-lobby-startup";
    std::filesystem::remove_all(dir);
    {
        engine::EngineConfig config;
        config.data_dir = dir.string();
        config.first_scene = kSplashScene;
        auto http = std::make_unique<engine::FakeHttp>();
        http->SetHandler([](const engine::HttpRequestSpec&) {
            engine::HttpResponse refused;
            refused.error = "Couldn't connect to server";
            return std::optional<engine::HttpResponse>(refused);
        });
        config.http = std::move(http);
        engine::Engine engine(std::move(config));
        RegisterScenes(AppSettings{});
        InstallStartupPath(engine);
        engine.Start();
        EXPECT_EQ(engine::SceneManager::ActiveSceneName(), kSplashScene);
        engine.RunFor(kSplashWaitS * 1.2);
        EXPECT_EQ(engine::SceneManager::ActiveSceneName(), kSplashScene);
        auto* dialogs = ui::ApplicationDialogManager::Instance;
        ASSERT_NE(dialogs, nullptr);
        ASSERT_TRUE(dialogs->InfoDialog->GetGameObject()->ActiveSelf());
        dialogs->InfoDialog->ClickAction();
        engine.RunFrames(2);
        EXPECT_EQ(engine::SceneManager::ActiveSceneName(), kLobbyScene);
        // The dialog manager made in the splash is still there.
        EXPECT_NE(ui::ApplicationDialogManager::Instance, nullptr);
        // Preferences write to the engine's own store.
        Preferences::SetInt(PrefKeys::kPlayers, 3);
        EXPECT_EQ(engine::PlayerPrefs::GetInt("Players"), 3);
        Preferences::Install(nullptr, nullptr);
    }
    ui::ApplicationDialogManager::Instance = nullptr;
    LatLongEngine::Instance = nullptr;
    std::filesystem::remove_all(dir);
}

// A loopback port nobody listens on (bound once, then let go).
std::uint16_t ClosedPort() {
    boost::asio::io_context io;
    boost::asio::ip::tcp::acceptor acceptor(
        io, boost::asio::ip::tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), 0));
    return acceptor.local_endpoint().port();
}

// Taps the middle of a canvas object through the pointer, as a finger would: whatever covers it
// (a loader) takes the tap instead.
void Tap(engine::Engine& e, const engine::GameObject* object) {
    e.GetInputQueue().Tap(engine::CanvasToScreen(engine::CanvasRectOf(object)).Center());
}

// A player who signed in before comes back while the backend and the relay are down: the splash
// offers the lobby, and there nothing waits for the network. No loader covers the lobby while
// the client keeps trying the relay in the background, and Play Offline, the dialog's close and
// its Start answer at once.
TEST(StartupPathTest, AReturningPlayerPlaysOfflineWhileTheServersAreDown) {
    const auto dir = std::filesystem::temp_directory_path() / "korvani-lobby-returning";
    std::filesystem::remove_all(dir);
    auto& relay_settings = online::RelayManager::ConnectionSettings();
    relay_settings = relayclient::ClientSettings{};
    relay_settings.host = "127.0.0.1";
    relay_settings.port = ClosedPort();
    {
        engine::EngineConfig config;
        config.data_dir = dir.string();
        config.first_scene = kSplashScene;
        auto http = std::make_unique<engine::FakeHttp>();
        http->SetHandler([](const engine::HttpRequestSpec&) {
            engine::HttpResponse refused;
            refused.error = "Couldn't connect to server";
            return std::optional<engine::HttpResponse>(refused);
        });
        config.http = std::move(http);
        engine::Engine engine(std::move(config));
        RegisterScenes(AppSettings{});
        InstallStartupPath(engine);
        // Signed in once before: the profile and the login record are stored.
        Preferences::UserProfile profile;
        profile.userId = "u-returning";
        profile.Nickname = "Asha";
        profile.MobileNo = "9876543210";
        Preferences::SetUserProfile(profile);
        Preferences::LoginInfo login;
        login.UserName = "9876543210";
        login.MobileNo = "9876543210";
        Preferences::SetLoginInfo(login);
        engine.Start();
        engine.RunFor(kSplashWaitS * 1.2);
        auto* dialogs = ui::ApplicationDialogManager::Instance;
        ASSERT_NE(dialogs, nullptr);
        ASSERT_TRUE(dialogs->InfoDialog->GetGameObject()->ActiveSelf());
        dialogs->InfoDialog->ClickAction();
        engine.RunFrames(2);
        ASSERT_EQ(engine::SceneManager::ActiveSceneName(), kLobbyScene);
        online::LobbyController* lobby = online::LobbyController::Instance;
        ASSERT_NE(lobby, nullptr);

        // A few seconds of the lobby on the wall clock: the relay is tried and refused meanwhile.
        auto frames_for = [&](std::chrono::milliseconds how_long) {
            bool covered = false;
            const auto end = std::chrono::steady_clock::now() + how_long;
            while (std::chrono::steady_clock::now() < end) {
                engine.RunFrame();
                covered = covered || dialogs->LoaderDialog->GetGameObject()->ActiveInHierarchy();
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            return covered;
        };
        EXPECT_FALSE(frames_for(std::chrono::milliseconds(3000))) << "a loader covered the lobby";

        Tap(engine, lobby->BtnPlayOffline->GetGameObject());
        EXPECT_FALSE(frames_for(std::chrono::milliseconds(200)));
        online::OfflineModeDialogController* offline = lobby->OfflineModeDialog;
        ASSERT_TRUE(offline->GetGameObject()->ActiveInHierarchy()) << "Play Offline did nothing";
        Tap(engine, offline->controls.BtnClose->GetGameObject());
        frames_for(std::chrono::milliseconds(200));
        EXPECT_FALSE(offline->GetGameObject()->ActiveInHierarchy()) << "close did nothing";
        Tap(engine, lobby->BtnPlayWithComputer->GetGameObject());
        frames_for(std::chrono::milliseconds(200));
        online::ComputerModeDialogController* computer = lobby->ComputerModeDialog;
        ASSERT_TRUE(computer->GetGameObject()->ActiveInHierarchy())
            << "Play with Computer did nothing";
        Tap(engine, computer->controls.BtnStart->GetGameObject());
        frames_for(std::chrono::milliseconds(300));
        EXPECT_EQ(engine::SceneManager::ActiveSceneName(), kGameScene) << "Start waited";
        Preferences::Install(nullptr, nullptr);
    }
    relay_settings = relayclient::ClientSettings{};
    ui::ApplicationDialogManager::Instance = nullptr;
    LatLongEngine::Instance = nullptr;
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace korvani::app
