/*
 * Starts a real engine on the app's own scenes and checks what they put in the draw list, without
 * opening a window. The fixture registers the scenes and starts the engine at the splash scene;
 * the tests then load scenes, run frames and read the list that engine::BuildDrawList makes of the
 * current state.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "app/app_settings.h"
#include "app/scenes.h"
#include "engine/device.h"
#include "engine/draw_list.h"
#include "engine/engine.h"
#include "engine/scene.h"
#include "engine/sdl/sprite_library.h"
#include "ui/application_dialog_manager.h"

namespace korvani::app {
namespace {

class AppScenesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // One folder per test: ctest runs the tests of this file side by side.
        dir_ = std::filesystem::temp_directory_path() /
               ("korvani-app-scenes-" +
                std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        // Clears what an earlier run may have left if it ended before TearDown.
        std::filesystem::remove_all(dir_);
        engine::EngineConfig config;
        config.data_dir = dir_.string();
        config.first_scene = kSplashScene;
        engine_ = std::make_unique<engine::Engine>(std::move(config));
        // Registration has to come before Start, which brings up first_scene by its name.
        RegisterScenes(AppSettings{});
        engine_->Start();
    }
    void TearDown() override {
        // The engine goes first, while its data folder still exists. The dialog manager pointer is
        // static and outlives the engine, so it is reset to keep the next test in this process
        // from seeing an old one.
        engine_.reset();
        ui::ApplicationDialogManager::Instance = nullptr;
        std::filesystem::remove_all(dir_);
    }
    static std::vector<std::string> Texts() {
        std::vector<std::string> out;
        for (const auto& item : engine::BuildDrawList()) {
            if (item.kind == engine::DrawItem::Kind::kText) out.push_back(item.text);
        }
        return out;
    }

    std::filesystem::path dir_;
    std::unique_ptr<engine::Engine> engine_;
};

TEST_F(AppScenesTest, SplashShowsTheBrandAndTheVersionAndMakesTheDialogManager) {
    EXPECT_EQ(engine::SceneManager::ActiveSceneName(), kSplashScene);
    const auto texts = Texts();
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Korvani"), texts.end());
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Version " + engine::Application::Version()),
              texts.end());
    EXPECT_NE(ui::ApplicationDialogManager::Instance, nullptr);
}

TEST_F(AppScenesTest, EverySceneLoadsAndDrawsOnlyKnownSprites) {
    // The splash is already active here, so its turn also covers loading a scene over itself.
    for (const char* scene : {kSplashScene, kLoginScene, kLobbyScene, kGameScene}) {
        SCOPED_TRACE(scene);
        ASSERT_TRUE(engine::SceneManager::HasScene(scene));
        engine::SceneManager::LoadScene(scene);
        engine_->RunFrames(3);
        EXPECT_EQ(engine::SceneManager::ActiveSceneName(), scene);
        for (const auto& item : engine::BuildDrawList()) {
            if (item.kind == engine::DrawItem::Kind::kSprite) {
                EXPECT_TRUE(engine::sdl::IsKnownSprite(item.sprite)) << item.sprite;
            }
        }
    }
}

}  // namespace
}  // namespace korvani::app
