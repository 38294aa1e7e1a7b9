/*
 * Gives each test a freshly started engine with in-memory preferences, silent audio and a data
 * directory of its own, and wraps the match driver in short helpers. A test sets the game mode if
 * it needs another than Classic, starts a match, places pins and then rolls or taps; those last
 * two run the clock on to the next decision. The mode strings and the installed preferences are
 * static state shared by the whole process, so they are set anew before each test.
 */
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "backend/preference_store.h"
#include "backend/preferences.h"
#include "engine/audio.h"
#include "engine/engine.h"
#include "match/game_controller.h"
#include "match/match_driver.h"
#include "match/pin_container_handller.h"
#include "match/pin_handeller.h"
#include "records/constants.h"
#include "records/utility.h"

namespace korvani::match::testing {

// A headless engine on the virtual clock with the Game scene of a local match.
class MatchTest : public ::testing::Test {
  protected:
    // The static settings and the preference stores are put in place before the engine starts, so
    // nothing from the previous test is seen by it.
    void SetUp() override {
        records::Constants::GameMode = "Classic";
        records::Constants::GameType = "";
        records::Constants::GamePlay = "GamePlay_Local";
        records::Utility::Reset();
        Preferences::Install(&plain_store_, &protected_store_);
        dir_ = std::filesystem::temp_directory_path() /
               ("korvani-match-" +
                std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::remove_all(dir_);
        engine::EngineConfig config;
        config.data_dir = dir_.string();
        // The raw pointer is taken before ownership moves into the config and on to the engine. It
        // lets tests count played sounds and must not be used once the engine is gone.
        auto audio = std::make_unique<engine::SilentAudio>();
        audio_ = audio.get();
        config.audio = std::move(audio);
        engine_ = std::make_unique<engine::Engine>(std::move(config));
        engine_->Start();
        driver_ = std::make_unique<MatchDriver>(*engine_, 7);
    }
    // The driver goes first because it was built on a reference to the engine. The stores are
    // uninstalled after both, while they still exist as members.
    void TearDown() override {
        driver_.reset();
        engine_.reset();
        std::filesystem::remove_all(dir_);
        Preferences::Install(nullptr, nullptr);
    }

    // The result has to be checked by the caller, since the other helpers need a running scene.
    bool Start(int players, int token_color = 0) {
        return driver_->StartLocalMatch(players, token_color);
    }
    GameController* gc() const { return driver_->Controller(); }
    PinHandeller* pin(int seat, int n) const { return driver_->Pin(seat, n); }
    // Rolls `value` for the seat on turn and runs until the next decision.
    void Roll(int value) {
        // A failed ASSERT in these void helpers marks the test as failed but returns from the
        // helper only; the calling test goes on with its next line.
        ASSERT_TRUE(driver_->CanRoll()) << driver_->BoardText();
        driver_->QueueDice(value);
        driver_->TapDice();
        ASSERT_TRUE(driver_->RunUntilDecision()) << driver_->BoardText();
    }
    void Tap(int seat, int n) {
        ASSERT_TRUE(driver_->TapPin(seat, n));
        ASSERT_TRUE(driver_->RunUntilDecision()) << driver_->BoardText();
    }

    // Puts a pin on route entry `index` of its seat (-1: the yard) as a finished move would.
    void Place(int seat, int n, int index) {
        PinHandeller* p = pin(seat, n);
        // The yard is no route entry, so this case returns before a cell is looked up.
        if (index < 0) {
            p->PutInYard();
            return;
        }
        engine::GameObject* cell =
            gc()->PinContainers[static_cast<std::size_t>(seat)]->RouteCell(index);
        // Position, index and cell are changed together so that they describe the same place; the
        // anchor is recorded last, from the finished state. The win flag follows the index: 56
        // leaves it false, 57 sets it.
        p->GetGameObject()->SetPosition(cell->Position());
        p->CurrentBoardIndex = index;
        p->CurrentBoardName = cell;
        p->PinWinStatus = index > 56;
        p->RecordAnchor();
    }

    MemoryPreferenceStore plain_store_;
    MemoryPreferenceStore protected_store_;
    std::filesystem::path dir_;
    engine::SilentAudio* audio_ = nullptr;
    std::unique_ptr<engine::Engine> engine_;
    std::unique_ptr<MatchDriver> driver_;
};

}  // namespace korvani::match::testing
