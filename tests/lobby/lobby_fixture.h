#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "app/lobby_wiring.h"
#include "app/scenes.h"
#include "backend/engine_preference_store.h"
#include "backend/preferences.h"
#include "engine/audio.h"
#include "engine/engine.h"
#include "engine/scene.h"
#include "online/lobby_controller.h"
#include "records/constants.h"
#include "records/utility.h"
#include "ui/application_dialog_manager.h"

namespace korvani::online::testing {

// A headless engine on a virtual clock with the Lobby scene up (the "Game" scene is a marker
// scene, so loading it can be seen), the preferences on the engine's stores and the match
// settings at their start-up values.
class LobbyFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("korvani-lobby-" +
                std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::remove_all(dir_);
        records::Utility::Reset();
        records::Constants::GamePlay = "GamePlay_Local";
        records::Constants::GameType = "four_player";
        records::Constants::GameMode = "Classic";
        records::Constants::IsTeamUpEnabled = true;
        DisconnectRelayForOfflinePlay = nullptr;
        engine::EngineConfig config;
        config.data_dir = dir_.string();
        config.first_scene = "Lobby";
        config.frame_step_s = frame_step_s_;
        engine_ = std::make_unique<engine::Engine>(std::move(config));
        InstallEnginePreferences(*engine_);
        engine::SceneManager::RegisterScene("Lobby", BuildLobbyScene);
        engine::SceneManager::RegisterScene("Game",
                                            [] { engine::GameObject::Create("GameMarker"); });
        engine_->Start();
        engine_->RunFrames(2);
    }
    void TearDown() override {
        DisconnectRelayForOfflinePlay = nullptr;
        engine_.reset();
        Preferences::Install(nullptr, nullptr);
        ui::ApplicationDialogManager::Instance = nullptr;
        std::filesystem::remove_all(dir_);
    }
    engine::SilentAudio& Audio() { return static_cast<engine::SilentAudio&>(engine_->Audio()); }
    LobbyController* Lobby() { return LobbyController::Instance; }
    int Clicks() { return Audio().CountPlayed("SoundButtonClick"); }

    // Virtual seconds per frame; whole-match tests take bigger steps.
    double frame_step_s_ = 1.0 / 60.0;
    std::filesystem::path dir_;
    std::unique_ptr<engine::Engine> engine_;
};

}  // namespace korvani::online::testing
