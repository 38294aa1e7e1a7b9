#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "computer/bot_movement.h"
#include "engine/scene.h"
#include "engine/ui.h"
#include "lobby_fixture.h"
#include "match/game_controller.h"
#include "match/game_scene.h"
#include "match/match_driver.h"
#include "match/match_popups.h"
#include "match/mode_controls.h"
#include "match/pin_container_handller.h"
#include "match/pin_handeller.h"
#include "match/player_controller.h"
#include "online/mode_dialogs.h"
#include "rules/board.h"

namespace korvani::online::testing {
namespace {

class ComputerMatchTest : public LobbyFixture {
  protected:
    // A whole match: ten virtual steps a second (see ComputerVariantTest).
    ComputerMatchTest() { frame_step_s_ = 1.0 / 10.0; }
};

// The person's part of a turn, as a player taps it: the first offered pin, else the dice, else a
// short wait. False when a tap found nothing to press.
bool PlayHumanStep(match::MatchDriver& driver, int& human_moves) {
    const auto offered = driver.OfferedPins();
    if (!offered.empty()) {
        if (!driver.TapPin(offered.front()->GetGameObject()->Name())) return false;
        ++human_moves;
    } else if (driver.CanRoll()) {
        if (!driver.TapDice()) return false;
    } else {
        driver.RunFor(0.2);
    }
    return true;
}

// From the lobby's computer button to the result popup: the dialog's settings are what the Game
// scene plays by, the human taps through the pointer and the computer plays its own seats.
TEST_F(ComputerMatchTest, DialogStartsAMatchAgainstTheComputerThatPlaysToTheEnd) {
    engine::SceneManager::RegisterScene("Game", [] { match::BuildGameScene(); });
    Lobby()->BtnPlayWithComputer->Click();
    Lobby()->ComputerModeDialog->controls.BtnStart->Click();
    engine_->RunFrames(3);
    ASSERT_EQ(engine::SceneManager::ActiveSceneName(), "Game");
    ASSERT_NE(match::GameController::instance, nullptr);

    match::MatchDriver driver(*engine_);
    ASSERT_TRUE(driver.TakeOverDice());
    int human_moves = 0;
    for (int step = 0; step < 4000 && !driver.ResultShown(); ++step) {
        ASSERT_TRUE(driver.RunUntilDecision(120)) << driver.BoardText();
        if (driver.ResultShown()) break;
        if (match::GameController::PlayerTurnIndex != 0) {
            driver.RunFor(0.5);
            continue;
        }
        ASSERT_TRUE(PlayHumanStep(driver, human_moves)) << driver.BoardText();
    }
    EXPECT_TRUE(driver.ResultShown()) << driver.BoardText();
    EXPECT_GT(human_moves, 0);
}

// One whole match per variant, chosen in the computer dialog the way a player would, with the
// seat count, token colour and computer level varied across the rows.
struct VariantCase {
    const char* mode;
    int seats;
    bool hard;
    int color;  // 0 Red .. 3 Blue
};

void PrintTo(const VariantCase& c, std::ostream* os) {
    *os << c.mode << ", " << c.seats << " seats, " << (c.hard ? "Hard" : "Easy") << ", colour "
        << c.color;
}

class ComputerVariantTest : public LobbyFixture, public ::testing::WithParamInterface<VariantCase> {
  protected:
    // Whole matches take ten virtual steps a second: nothing in the match is timed finer
    // than a walk-back cell, which then moves once a frame.
    ComputerVariantTest() { frame_step_s_ = 1.0 / 10.0; }
};

engine::Toggle* ModeToggle(ComputerModeDialogController* d, const std::string& mode) {
    if (mode == "Master") return d->controls.toggleMaster;
    if (mode == "Quick") return d->controls.toggleQuick;
    if (mode == "FreeToPlay") return d->controls.toggleFreeToPlay;
    return d->controls.toggleClassic;
}

engine::Toggle* ColorToggle(ComputerModeDialogController* d, int color) {
    switch (color) {
        case 0:
            return d->toggleColorRed;
        case 1:
            return d->toggleColorGreen;
        case 2:
            return d->toggleColorYellow;
        default:
            return d->toggleColorBlue;
    }
}

int PinsHome(match::GameController* gc, int seat) {
    int n = 0;
    for (match::PinHandeller* p : gc->PinContainers[static_cast<std::size_t>(seat)]->Pins)
        n += p->PinWinStatus ? 1 : 0;
    return n;
}

TEST_P(ComputerVariantTest, AWholeMatchFromTheComputerDialogToTheResult) {
    const VariantCase c = GetParam();
    engine::SceneManager::RegisterScene("Game", [] { match::BuildGameScene(); });
    Lobby()->BtnPlayWithComputer->Click();
    ComputerModeDialogController* dialog = Lobby()->ComputerModeDialog;
    dialog->controls.SeatToggle(c.seats)->Click();
    ModeToggle(dialog, c.mode)->Click();
    ColorToggle(dialog, c.color)->Click();
    (c.hard ? dialog->toggleHard : dialog->toggleEasy)->Click();
    dialog->controls.BtnStart->Click();
    engine_->RunFrames(3);
    ASSERT_EQ(engine::SceneManager::ActiveSceneName(), "Game");
    match::GameController* gc = match::GameController::instance;
    ASSERT_NE(gc, nullptr);
    ASSERT_NE(computer::BotMovement::Instance, nullptr);
    EXPECT_EQ(computer::BotMovement::Instance->level,
              c.hard ? rules::Level::Hard : rules::Level::Easy);
    EXPECT_EQ(gc->Mode(), rules::ParseGameMode(c.mode).value());
    int seated = 0;
    for (match::PinContainerHandller* k : gc->PinContainers)
        seated += k->GetGameObject()->ActiveSelf() ? 1 : 0;
    EXPECT_EQ(seated, c.seats);

    match::MatchDriver driver(*engine_, 11);
    ASSERT_TRUE(driver.TakeOverDice());
    int human_moves = 0;
    int directions_asked = 0;
    bool computer_moved = false;
    for (int step = 0; step < 6000 && !driver.ResultShown(); ++step) {
        ASSERT_TRUE(driver.RunUntilDecision(120)) << driver.BoardText();
        ASSERT_EQ(gc->CheckBoard(), "") << driver.BoardText();
        for (int s = 1; s < 4; ++s)
            for (int n = 0; n < 4; ++n)
                if (driver.Pin(s, n)->CurrentBoardIndex != -1) computer_moved = true;
        if (driver.ResultShown()) break;
        if (match::GameController::PlayerTurnIndex != 0) {
            // The computer's seats play without a tap: nothing may wait for the person here.
            ASSERT_FALSE(driver.DirectionAsked());
            driver.RunFor(0.5);
            continue;
        }
        if (driver.DirectionAsked()) {
            ++directions_asked;
            gc->MoveModeDialog->BtnForward->Click();
            continue;
        }
        ASSERT_TRUE(PlayHumanStep(driver, human_moves)) << driver.BoardText();
    }
    ASSERT_TRUE(driver.ResultShown()) << driver.BoardText();
    EXPECT_GT(human_moves, 0);
    EXPECT_TRUE(computer_moved);
    if (std::string(c.mode) == "FreeToPlay") {
        EXPECT_GT(directions_asked, 0);
    }

    // The popup names the seat that won, by the variant's own winning condition.
    const bool quick = std::string(c.mode) == "Quick";
    int winner = -1;
    for (int s = 0; s < 4; ++s)
        if (gc->PinContainers[static_cast<std::size_t>(s)]->GetGameObject()->ActiveSelf() &&
            PinsHome(gc, s) >= (quick ? 1 : 4))
            winner = s;
    ASSERT_NE(winner, -1) << driver.BoardText();
    auto* popup =
        gc->WinLosePopupForOfflineAndComp->GetComponentInChildren<match::RankingPopup>(true);
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->PlayersName.front()->text,
              gc->gamePlayers[static_cast<std::size_t>(winner)]->UserName);
    EXPECT_EQ(popup->Status->text, quick && winner != 0 ? "Better Luck Next Time" : "Winner");
}

INSTANTIATE_TEST_SUITE_P(
    Variants, ComputerVariantTest,
    ::testing::Values(VariantCase{"Classic", 2, false, 3}, VariantCase{"Master", 3, true, 0},
                      VariantCase{"Quick", 4, false, 1}, VariantCase{"FreeToPlay", 2, true, 2}),
    [](const ::testing::TestParamInfo<VariantCase>& info) {
        return std::string(info.param.mode) + (info.param.hard ? "Hard" : "Easy");
    });

}  // namespace
}  // namespace korvani::online::testing
