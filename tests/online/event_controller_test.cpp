// The Game scene's event controller on a headless engine: broadcasts come in as the relay would
// deliver them (code, content, sender) and are applied through the match, or dropped.
#include <gtest/gtest.h>

#include "engine/device.h"
#include "engine/scene.h"
#include "engine/ui.h"
#include "match/dice_controller.h"
#include "match/game_scene.h"
#include "match/match_settings.h"
#include "match_fixture.h"
#include "online/event_controller.h"
#include "online/player_searching.h"
#include "online/relay_manager.h"
#include "records/json.h"
#include "records/wire.h"

namespace korvani::online {
namespace {

using records::Code;
using Ev = records::Constants::LudoEvent;
constexpr int kRoom = 0;  // the referee's sender number

// Each test starts from a running two-player match in which it is u0's turn. Messages skip any
// connection: they go straight into ServerResponse of the live EventController, and the tests then
// read the stored turn, the dice, the board or the search panel to see whether they took effect.
class EventControllerTest : public match::testing::MatchTest {
  protected:
    // The order matters. The profile and the scene builder must be in place before
    // StartOnlineScene, which needs both. The broadcasts then go from positions to seat data to
    // turn, because a turn is refused for a user who has no seat. The last assertion proves the
    // turn was accepted, so later comparisons with "u0" start from a real value.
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
        ASSERT_NE(EventController::Instance, nullptr);
        // Seated as the referee seats two players: this client at position 0, "u2" at 2.
        Send(Ev::SET_POSITION, R"([{"Pos":0},{"Pos":1},{"Pos":2},{"Pos":3}])");
        Send(Ev::SET_PLAYER_DATA, PlayerData(50));
        Send(Ev::SET_TURN, Turn("u0", 0));
        ASSERT_TRUE(match::settings::StoredTurn());
    }
    // These values are static and outlive the fixture, so the next test in the process would
    // inherit them. The hook is the most pressing: the waiting-timer test installs a lambda that
    // refers to its own local vector, which is gone by the time this runs.
    void TearDown() override {
        match::GameController::LoadSceneHook = nullptr;
        records::Constants::GamePlay = "GamePlay_Local";
        records::Constants::UserWinningAmount = 0;
        MatchTest::TearDown();
    }
    // Delivery is a direct call, so the tests can read the stored turn or the dice right after it,
    // without running a frame. Pass another sender to speak as a player instead of the referee.
    static void Send(Ev code, const std::string& content, int sender = kRoom) {
        EventController::Instance->ServerResponse(Code(code), content, sender);
    }
    // std::to_string writes a double with six decimals, so 50 becomes 50.000000, which is still a
    // valid JSON number. Only u0's record carries a BetAmount.
    static std::string PlayerData(double bet) {
        return R"([{"UserId":"u0","UserName":"Asha","position":0,"BetAmount":)" +
               std::to_string(bet) + R"(},{"UserId":"u2","UserName":"Ravi","position":2}])";
    }
    static std::string Turn(const std::string& user, int pos) {
        return R"({"UserId":")" + user + R"(","Pos":)" + std::to_string(pos) +
               R"(,"Remainingtime":15,"TotalActiontime":15})";
    }
    // Without a stored turn this gives an empty string, so a comparison fails with a readable
    // message instead of reading an empty optional.
    static std::string TurnUser() {
        auto turn = match::settings::StoredTurn();
        return turn ? turn->UserId.str() : "";
    }
    static std::string Dice(int value) {
        return R"({"UserId":"u0","Position":0,"Dice_Number":)" + std::to_string(value) +
               R"(,"Remainingtime":15,"TotalActiontime":15,"IsDiceRotate":false})";
    }
    static int DiceNumber() { return match::DiceController::instance->DiceNumber; }
};

// u2 really sits at position 2, so the content is acceptable and only sender number 3 can explain
// why it is dropped. Sending the identical turn as the room at the end confirms this.
TEST_F(EventControllerTest, OnlyTheRoomMayBroadcast) {
    Send(Ev::SET_TURN, Turn("u2", 2), /*sender=*/3);
    EXPECT_EQ(TurnUser(), "u0");
    Send(Ev::LEAVE_PLAYER, "null", /*sender=*/3);
    // Gives a scene change two frames to show itself before the active scene's name is read.
    engine_->RunFrames(2);
    EXPECT_EQ(engine::SceneManager::ActiveSceneName(), match::kGameSceneName);
    // The same from the room is applied.
    Send(Ev::SET_TURN, Turn("u2", 2));
    EXPECT_EQ(TurnUser(), "u2");
}

// The cases run on one match without a reset, so damage done by one would also show in those after
// it; the first content printed is the one to look at.
TEST_F(EventControllerTest, ABroadcastThatFailsItsCheckLeavesTheMatchAsItWas) {
    const auto board = driver_->BoardIndexes();
    const struct {
        Ev code;
        const char* content;
    } cases[] = {
        {Ev::SET_TURN, R"({"UserId":"stranger","Pos":2,"Remainingtime":15,"TotalActiontime":15})"},
        {Ev::SET_TURN, R"({"UserId":"u2","Pos":2,"Remainingtime":15,"TotalActiontime":0})"},
        {Ev::SET_TURN, "not json"},
        {Ev::RESPONSE_DICE_NUMBER, R"({"UserId":"u0","Position":0,"Dice_Number":7})"},
        {Ev::RESPONSE_PIN_SELECTED,
         R"({"UserId":"u0","Dice_Number":6,"PosFrom":-1,"PosTo":1,"ActionTime":"240","PinStartEndPos":[{"PinIndex":"9"}]})"},
        {Ev::UPDATED_PLAYER_DATA,
         R"([{"UserId":"u0","PinIndexes":[{"PinName":0,"_PinIndex":99}]}])"},
    };
    // Taken as a baseline because the test makes no assumption about what the dice shows before
    // any roll.
    const int dice = DiceNumber();
    for (const auto& c : cases) {
        Send(c.code, c.content);
        engine_->RunFrames(3);
        EXPECT_EQ(TurnUser(), "u0") << c.content;
        EXPECT_EQ(DiceNumber(), dice) << c.content;
        EXPECT_EQ(driver_->BoardIndexes(), board) << c.content;
    }
}

// If each delivery added the stakes again, the two repeats would raise the pot. The label is
// compared too, since it could drift from the stored amount.
TEST_F(EventControllerTest, ThePotIsSetOnceFromTheSeatRecords) {
    // SetUp applied the seat data once; it comes again with every join and resync.
    const double pot = match::settings::UserWinningAmount();
    Send(Ev::SET_PLAYER_DATA, PlayerData(50));
    Send(Ev::SET_PLAYER_DATA, PlayerData(50));
    EXPECT_DOUBLE_EQ(match::settings::UserWinningAmount(), pot);
    EXPECT_EQ(match::GameController::instance->WinningAmount->text,
              records::FormatAmount(pot) + " k Chips");
}

// The same dice message is sent before and after the refresh, so the gate alone accounts for the
// different outcome.
TEST_F(EventControllerTest, AfterAResumeEventsWaitForTheRefresh) {
    engine::Application::RaisePause(true);
    engine::Application::RaisePause(false);
    EXPECT_FALSE(EventController::Instance->IsAllowEvents);
    Send(Ev::RESPONSE_DICE_NUMBER, Dice(5));
    EXPECT_NE(DiceNumber(), 5);
    Send(Ev::FORE_GROUND_STATUS_ON_UPDATE, "null");
    EXPECT_TRUE(EventController::Instance->IsAllowEvents);
    Send(Ev::RESPONSE_DICE_NUMBER, Dice(5));
    EXPECT_EQ(DiceNumber(), 5);
}

// Here the answer arrives while the client is still paused. The resume that follows must not close
// the gate, as no further answer would come to open it.
TEST_F(EventControllerTest, ARefreshAnsweredInTheBackgroundLeavesTheGateOpen) {
    engine::Application::RaisePause(true);
    Send(Ev::FORE_GROUND_STATUS_ON_UPDATE, "null");
    Send(Ev::FORE_GROUND_STATUS_OFF_UPDATE, "null");
    engine::Application::RaisePause(false);
    EXPECT_TRUE(EventController::Instance->IsAllowEvents);
    Send(Ev::RESPONSE_DICE_NUMBER, Dice(4));
    EXPECT_EQ(DiceNumber(), 4);
}

TEST_F(EventControllerTest, AnUnansweredRefreshStillReopensTheGate) {
    engine::Application::RaisePause(true);
    engine::Application::RaisePause(false);
    ASSERT_FALSE(EventController::Instance->IsAllowEvents);
    // One interval for each permitted retry, one more for the last to go unanswered, and a second
    // of margin. The assertion before it matters: had the gate never closed, finding it open here
    // would prove nothing.
    engine_->RunFor((EventController::kGateRetriesMax + 1) * EventController::kGateRetryS + 1);
    EXPECT_TRUE(EventController::Instance->IsAllowEvents);
}

TEST_F(EventControllerTest, TheRefereesWaitEndsInTheLobbyWhenItRunsOut) {
    std::vector<std::string> loaded;
    match::GameController::LoadSceneHook = [&](const std::string& s) { loaded.push_back(s); };
    Send(Ev::SHOW_WAITING_TIMER, R"({"TotalSeconds":2})");
    WaitingDialogController* wait = PlayerSearchingScript::Instance->WaitingDialog;
    ASSERT_NE(wait, nullptr);
    EXPECT_TRUE(wait->GetGameObject()->ActiveSelf());
    engine_->RunFor(1);
    EXPECT_TRUE(loaded.empty());
    // Brings the total to 2.5 seconds against a wait of 2. Comparing the whole list also catches a
    // second load of the lobby.
    engine_->RunFor(1.5);
    EXPECT_EQ(loaded, std::vector<std::string>{"Lobby"});
}

// Rows are not seats: Ravi at position 2 and later Mina at position 3 both appear in row 1, the
// first one free.
TEST_F(EventControllerTest, TheSearchPanelsRowsFollowJoinsAndLeaves) {
    PlayerSearchingScript* panel = PlayerSearchingScript::Instance;
    ASSERT_NE(panel, nullptr);
    engine_->RunFrames(1);
    ASSERT_TRUE(panel->SearchingPlayer->ActiveInHierarchy()) << "shown with the first seat data";
    auto row = [panel](int n) {
        return panel->SearchingNameList[static_cast<std::size_t>(n)]->text;
    };
    EXPECT_EQ(row(1), "Ravi");
    EXPECT_EQ(row(2), PlayerSearchingScript::kWaiting);
    // Ravi leaves before the match starts: the referee sends the seat data without him, and
    // the row is free again.
    Send(Ev::SET_PLAYER_DATA, R"([{"UserId":"u0","UserName":"Asha","position":0}])");
    engine_->RunFrames(1);
    EXPECT_EQ(row(1), PlayerSearchingScript::kWaiting);
    // The next player, at another seat, takes the first free row.
    Send(
        Ev::SET_PLAYER_DATA,
        R"([{"UserId":"u0","UserName":"Asha","position":0},{"UserId":"u3","UserName":"Mina","position":3}])");
    engine_->RunFrames(1);
    EXPECT_EQ(row(1), "Mina");
    EXPECT_EQ(row(2), PlayerSearchingScript::kWaiting);
}

TEST_F(EventControllerTest, ASecondSearchTimeReplacesTheCountdown) {
    PlayerSearchingScript* panel = PlayerSearchingScript::Instance;
    ASSERT_NE(panel, nullptr);
    Send(Ev::SET_GAME_MODE_AND_TIMER, R"({"RoomName":"r1","IsPrivate":false,"TotalSecond":75})");
    // The extra tenth keeps each reading away from the moment a second changes: 0.1 s after the
    // start shows 01:15, and 1.1 s shows 01:14.
    engine_->RunFor(0.1);
    EXPECT_EQ(panel->TxtTimer->text, "01:15");
    engine_->RunFor(1.0);
    EXPECT_EQ(panel->TxtTimer->text, "01:14");
    Send(Ev::SET_GAME_MODE_AND_TIMER, R"({"RoomName":"r1","IsPrivate":false,"TotalSecond":10})");
    engine_->RunFor(0.1);
    EXPECT_EQ(panel->TxtTimer->text, "00:10");
    // Only the new countdown writes: three seconds later it reads 00:07, never 01:1x.
    engine_->RunFor(3.0);
    EXPECT_EQ(panel->TxtTimer->text, "00:07");
    // By now 13.1 seconds have passed on a countdown of 10, so it must have stopped at zero
    // instead of running below it.
    engine_->RunFor(10.0);
    EXPECT_EQ(panel->TxtTimer->text, "00:00");
    EXPECT_FALSE(panel->CountdownRunning());
}

}  // namespace
}  // namespace korvani::online
