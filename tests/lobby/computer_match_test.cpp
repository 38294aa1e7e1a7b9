#include <gtest/gtest.h>

#include "engine/scene.h"
#include "lobby_fixture.h"
#include "match/game_controller.h"
#include "match/game_scene.h"
#include "match/match_driver.h"
#include "match/pin_handeller.h"

namespace korvani::online::testing {
namespace {

class ComputerMatchTest : public LobbyFixture {};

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
    int human_moves = 0;
    for (int step = 0; step < 4000 && !driver.ResultShown(); ++step) {
        ASSERT_TRUE(driver.RunUntilDecision(120)) << driver.BoardText();
        if (driver.ResultShown()) break;
        if (match::GameController::PlayerTurnIndex != 0) {
            driver.RunFor(0.5);
            continue;
        }
        const auto offered = driver.OfferedPins();
        if (!offered.empty()) {
            ASSERT_TRUE(driver.TapPin(offered.front()->GetGameObject()->Name()));
            ++human_moves;
        } else if (driver.CanRoll()) {
            ASSERT_TRUE(driver.TapDice());
        } else {
            driver.RunFor(0.2);
        }
    }
    EXPECT_TRUE(driver.ResultShown()) << driver.BoardText();
    EXPECT_GT(human_moves, 0);
}

}  // namespace
}  // namespace korvani::online::testing
