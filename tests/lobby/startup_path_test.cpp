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

}  // namespace
}  // namespace korvani::app
