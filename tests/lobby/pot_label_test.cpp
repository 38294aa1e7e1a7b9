// The pot label over the board: shown with the prize in a paid online match, absent where no
// gold is at stake (offline and against the computer), even right after a paid online match left
// its fee in the settings.
#include <gtest/gtest.h>

#include "engine/ui.h"
#include "lobby_fixture.h"
#include "match/game_controller.h"
#include "match/game_scene.h"
#include "match/match_driver.h"

namespace korvani::online::testing {
namespace {

class PotLabelTest : public LobbyFixture {
  protected:
    void SetUp() override {
        LobbyFixture::SetUp();
        engine::SceneManager::RegisterScene("Game", [] { match::BuildGameScene(); });
        // The fee of the last online match, still in the settings.
        records::Constants::UserBetAmount = 100;
    }
    void TearDown() override {
        records::Constants::UserBetAmount = 50;
        records::Constants::GamePlay = "GamePlay_Local";
        LobbyFixture::TearDown();
    }
    static bool PotShown(const match::GameController& gc) {
        return gc.WinningAmount && gc.WinningAmount->GetGameObject()->ActiveInHierarchy() &&
               !gc.WinningAmount->text.empty();
    }
};

TEST_F(PotLabelTest, NoPotLabelWhereNoGoldIsAtStake) {
    for (const auto opponents :
         {match::MatchDriver::Opponents::kPeople, match::MatchDriver::Opponents::kComputer}) {
        match::MatchDriver driver(*engine_, 3);
        ASSERT_TRUE(driver.StartOfflineMatch(4, opponents));
        ASSERT_NE(driver.Controller(), nullptr);
        EXPECT_FALSE(PotShown(*driver.Controller()))
            << "offline match shows \"" << driver.Controller()->WinningAmount->text << "\"";
    }
}

TEST_F(PotLabelTest, APaidOnlineMatchShowsItsPot) {
    records::Utility::NumberOfPlayersPlaying = 2;
    match::MatchDriver driver(*engine_, 3);
    ASSERT_TRUE(driver.StartOnlineScene());
    match::GameController* gc = driver.Controller();
    ASSERT_NE(gc, nullptr);
    EXPECT_TRUE(PotShown(*gc));
    EXPECT_EQ(gc->WinningAmount->text, "200 k Gold");
}

}  // namespace
}  // namespace korvani::online::testing
