// The end of a public search on the Game scene's search panel: the referee answers when its
// search time is over (the match starts, or NO_PLAYER_FOUND); a search that nobody answers ends
// on the phone a grace later, with the no-player message and the way back to the Lobby.
#include <gtest/gtest.h>

#include "engine/scene.h"
#include "engine/time.h"
#include "match/game_scene.h"
#include "match_fixture.h"
#include "online/event_controller.h"
#include "online/player_searching.h"
#include "online/relay_manager.h"
#include "records/wire.h"
#include "ui/application_dialog_manager.h"
#include "ui/dialog_views.h"

namespace korvani::online {
namespace {

using records::Code;
using Ev = records::Constants::LudoEvent;

class SearchEndTest : public match::testing::MatchTest {
  protected:
    void SetUp() override {
        MatchTest::SetUp();
        Preferences::UserProfile me;
        me.userId = "u0";
        Preferences::SetUserProfile(me);
        CreateRelayManager();
        engine::SceneManager::RegisterScene(match::kGameSceneName, [] {
            match::BuildGameScene();
            AddSearchPanel();
            AddEventController();
        });
        ASSERT_TRUE(driver_->StartOnlineScene());
        match::GameController::LoadSceneHook = [this](const std::string& s) {
            loads_.push_back(s);
        };
        // On a phone the game's clock and the wall clock keep the same pace.
        PlayerSearchingScript::WallClock = [this] { return Wall(); };
        Send(Ev::SET_POSITION, R"([{"Pos":0},{"Pos":1},{"Pos":2},{"Pos":3}])");
        Send(Ev::SET_PLAYER_DATA, R"([{"UserId":"u0","UserName":"Asha","position":0}])");
        Send(Ev::SET_GAME_MODE_AND_TIMER, R"({"RoomName":"r1","IsPrivate":false,"TotalSecond":3})");
    }
    void TearDown() override {
        match::GameController::LoadSceneHook = nullptr;
        PlayerSearchingScript::WallClock = [] { return std::chrono::steady_clock::now(); };
        records::Constants::GamePlay = "GamePlay_Local";
        MatchTest::TearDown();
    }
    static void Send(Ev code, const std::string& content) {
        EventController::Instance->ServerResponse(Code(code), content, 0);
    }
    // The search time, its last second on the clock, and the grace for the referee's answer.
    static double PastTheGrace() {
        return 3 + 1 + PlayerSearchingScript::kSearchAnswerGraceS + 0.5;
    }

    std::chrono::steady_clock::time_point Wall() const {
        if (wall_stopped_) return {};
        return std::chrono::steady_clock::time_point(
            std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                std::chrono::duration<double>(engine::Time::UnscaledTime())));
    }

    std::vector<std::string> loads_;
    bool wall_stopped_ = false;
};

// The referee's end of a search shows its message under the search's title, not an empty bar.
TEST_F(SearchEndTest, NoPlayerFoundIsTitledByTheSearch) {
    ui::ApplicationDialogManager* dialogs = ui::CreateApplicationDialogManager();
    ASSERT_NE(dialogs, nullptr);
    Send(Ev::NO_PLAYER_FOUND, R"({"Msg":"No player found with the properties you select"})");
    engine_->RunFrames(2);
    ASSERT_NE(dialogs->InfoDialog, nullptr);
    ASSERT_NE(dialogs->InfoDialog->TxtTitle, nullptr);
    EXPECT_EQ(dialogs->InfoDialog->TxtTitle->text, PlayerSearchingScript::kTitle);
    ui::ApplicationDialogManager::Instance = nullptr;
}

TEST_F(SearchEndTest, SearchThatNobodyAnswersEndsInTheLobby) {
    engine_->RunFor(4.5);
    EXPECT_TRUE(loads_.empty()) << "the referee still has its grace to answer";
    engine_->RunFor(PastTheGrace() - 4.5);
    EXPECT_EQ(loads_, std::vector<std::string>{"Lobby"});
}

TEST_F(SearchEndTest, GameClockAheadOfTheWallClockWaitsForTheReferee) {
    // A headless client's virtual clock may run far ahead of the referee's real one.
    wall_stopped_ = true;
    Send(Ev::SET_GAME_MODE_AND_TIMER, R"({"RoomName":"r1","IsPrivate":false,"TotalSecond":3})");
    engine_->RunFor(3 * PastTheGrace());
    EXPECT_TRUE(loads_.empty());
}

TEST_F(SearchEndTest, MatchThatStartsInTimeIsNotEnded) {
    engine_->RunFor(4.5);
    Send(Ev::GAME_RUNNING, R"({"isGameRunning":true})");
    engine_->RunFor(PastTheGrace());
    EXPECT_TRUE(loads_.empty());
}

}  // namespace
}  // namespace korvani::online
