/*
 * Exercises the match from the receiving side of an online room: tests build the records the room
 * would announce, pass them straight to the controllers and advance the engine's time. Turns,
 * rolls, moves, captures, ranks and results are covered, including values that must be ignored and
 * messages that arrive while an animation is still running. Two tests go the other way and catch
 * the requests that the player's own taps raise. The order of calls matters throughout, since
 * messages sent without a frame between them count as one burst.
 */
#include <gtest/gtest.h>

#include "backend/preferences.h"
#include "engine/ui.h"
#include "engine/world_components.h"
#include "match/action_time_controller.h"
#include "match/dice_controller.h"
#include "match/match_popups.h"
#include "match/match_settings.h"
#include "match/player_controller.h"
#include "movement/pin_movement.h"
#include "online_fixture.h"
#include "records/json.h"

namespace korvani::match::testing {
namespace {

TEST_F(OnlineTest, AnAnnouncedMoveWithBadValuesChangesNothing) {
    Place(0, 0, 10);
    struct Case {
        const char* name;
        PinToMove move;
    };
    // Pins are numbered 0 to 3, the yard is -1 and the centre 57, so 4, -2 and 58 each lie one
    // step outside their range. A pin leaving the yard lands on entry 1, which is why a move from
    // -1 to 5 is refused.
    const Case cases[] = {
        {"pin number 4", Move(10, 13, {"4"})},
        {"pin number not a number", Move(10, 13, {"x"})},
        {"from below the yard", Move(-2, 1, {"0"})},
        {"to beyond the centre", Move(10, 58, {"0"})},
        {"out of the yard to 5", Move(-1, 5, {"1"})},
        {"dice 0", Move(10, 13, {"0"}, 0)},
        {"dice 7", Move(10, 13, {"0"}, 7)},
        {"unreadable action time", Move(10, 13, {"0"}, 3, "soon")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto before = driver_->BoardIndexes();
        gc()->PinMove(c.move);
        driver_->RunFor(1);
        EXPECT_EQ(driver_->BoardIndexes(), before);
    }
    // Valid moves through the same call show that the cases above failed because of their values.
    // Three hops of 0.15 s take 0.45 s, well inside the second allowed.
    gc()->PinMove(Move(10, 13, {"0"}));
    driver_->RunFor(1);
    EXPECT_EQ(pin(0, 0)->CurrentBoardIndex, 13);
    gc()->PinMove(Move(-1, 1, {"1"}));
    // Checked without running a frame: the index of a pin leaving the yard changes within the
    // call.
    EXPECT_EQ(pin(0, 1)->CurrentBoardIndex, 1);
}

TEST_F(OnlineTest, AnnouncedHopsTakeActionTimeOverTwelveHundredSeconds) {
    Place(0, 0, 10);
    gc()->PinMove(Move(10, 12, {"0"}, 2, "240"));  // 0.2 s per hop
    const double start = driver_->Now();
    // Waits for the cell and not the index, because the index already names the next cell while a
    // hop is under way. Two hops at 240 / 1200 s make the 0.4 s expected below.
    ASSERT_TRUE(driver_->RunUntil(
        [&] { return pin(0, 0)->CurrentBoardName == gc()->PinContainers[0]->RouteCell(12); }));
    EXPECT_NEAR(driver_->Now() - start, 0.4, 1e-6);
}

TEST_F(OnlineTest, ARollOutsideOneToSixIsIgnored) {
    DiceController* dice = DiceController::instance;
    ASSERT_NE(dice, nullptr);
    rec::DiceNumberModel m;
    m.UserId = "u0";
    m.Dice_Number = 7;
    m.TotalActiontime = 10;
    m.Remainingtime = 10;
    m.IsDiceRotate = true;
    // Static, so it is set to a known value that neither roll uses. If the 7 were taken, the 2
    // would be gone after the animation.
    DiceController::LastDiceNumber = 2;
    dice->RollAndSetDice(m);
    driver_->RunFor(1.5);
    EXPECT_EQ(DiceController::LastDiceNumber, 2);
    m.Dice_Number = 6;
    dice->RollAndSetDice(m);
    driver_->RunFor(1.5);
    EXPECT_EQ(DiceController::LastDiceNumber, 6);
}

// A phone that stalled takes the room's messages in a burst: its roll, the room passing the turn
// on and the turn coming back, all before the roll's animation ended. The old roll offers no
// pins on the new turn, whose dice is still free to roll.
TEST_F(OnlineTest, ARollWhoseTurnIsOverOffersNoPinsOnTheNextTurn) {
    Place(0, 0, 10);
    DiceController* dice = DiceController::instance;
    rec::DiceNumberModel m;
    m.UserId = "u0";
    m.Dice_Number = 6;
    m.TotalActiontime = 15;
    m.Remainingtime = 15;
    m.IsDiceRotate = true;
    // No frame runs between the roll and the two turn changes, so the animation is still going
    // when the turn is back at seat 0. Comparing the seat on turn alone could not tell the old
    // turn from the new one.
    dice->RollAndSetDice(m);
    SetTurn("u2", 2);
    SetTurn("u0", 0);
    driver_->RunFor(1.5);
    EXPECT_FALSE(dice->Rolling());
    EXPECT_TRUE(driver_->OfferedPins().empty()) << "pins offered for a roll whose turn is over";
    EXPECT_TRUE(driver_->CanRoll());

    // A roll on the turn it was made offers its pins as always.
    dice->RollAndSetDice(m);
    driver_->RunFor(1.5);
    EXPECT_FALSE(driver_->OfferedPins().empty());
}

// The other player's roll and the move the room announced for it come in one burst: the roll's
// animation ends after the move, and offers nothing (the mover's pins would stay clickable and
// the next turn's taps would land on them).
TEST_F(OnlineTest, ARollWhoseMoveWasAnnouncedOffersNothingWhenItsAnimationEnds) {
    // From 26 a roll of 1 can reach 27, so there is a pin that could wrongly be offered.
    Place(2, 3, 26);
    SetTurn("u2", 2);
    rec::DiceNumberModel m;
    m.UserId = "u2";
    m.Position = 2;
    m.Dice_Number = 1;
    m.TotalActiontime = 15;
    m.Remainingtime = 15;
    m.IsDiceRotate = true;
    DiceController::instance->RollAndSetDice(m);
    // An action time of 6 makes the hop last 6 / 1200 = 0.005 s, so the pin has arrived long
    // before the dice stops.
    PinToMove move = Move(26, 27, {"3"}, 1, "6");
    move.UserId = "u2";
    gc()->PinMove(move);
    driver_->RunFor(1.5);
    EXPECT_TRUE(driver_->OfferedPins().empty()) << "pins offered for a move already made";
}

TEST_F(OnlineTest, TheTurnTimerWarnsPastSeventyFivePercentInFixedSteps) {
    ActionTimeController* timer = gc()->gamePlayers[0]->PlayerTimer;
    ASSERT_TRUE(timer->IsActiveTimer);
    audio_->ClearHistory();
    // SetUp started this timer with all of its 30 s left. 21.4 s rounds to 21, still one short of
    // the warning.
    driver_->RunFor(21.4);
    EXPECT_FALSE(timer->IsStartWarnTime);
    driver_->RunFor(0.2);  // 21.5 s rounds to 22, the rounded 75 % of 30
    EXPECT_TRUE(timer->IsStartWarnTime);
    EXPECT_EQ(audio_->CountPlayed("TurnWarning"), 1);
    // 21.4 + 0.2 + 9 = 30.6 s passes the full 30 s, so the timer has stopped. The count stays at 1
    // because the sound belongs to the start of the warning and is not repeated in each step.
    driver_->RunFor(9);
    EXPECT_FALSE(timer->IsActiveTimer);
    EXPECT_EQ(audio_->CountPlayed("TurnWarning"), 1);
}

TEST_F(OnlineTest, ATimerWithoutTimeIsNotStartedAndOneHalfGoneStartsPartlyFull) {
    ActionTimeController* timer = gc()->gamePlayers[2]->PlayerTimer;
    SetTurn("u2", 2, 0, 0);
    EXPECT_FALSE(timer->IsActiveTimer);
    // With 10 of 30 s remaining, 20 s have already gone, and the timer has to start from there to
    // end together with the room's clock.
    SetTurn("u2", 2, 30, 10);
    EXPECT_TRUE(timer->IsActiveTimer);
    EXPECT_FLOAT_EQ(timer->AnimationTimeFrame, 20.0f);
}

TEST_F(OnlineTest, ANewSeatOnTurnClearsEverySixCounter) {
    gc()->PinContainers[0]->GetPlayerSixCount = 2;
    SetTurn("u0", 0);
    EXPECT_EQ(gc()->PinContainers[0]->GetPlayerSixCount, 2) << "the same seat keeps its sixes";
    // The turn goes to seat 2, yet the counter checked is seat 0's: the reset must not stop at the
    // seat that takes the turn.
    SetTurn("u2", 2);
    EXPECT_EQ(gc()->PinContainers[0]->GetPlayerSixCount, 0);
}

TEST_F(OnlineTest, ACaptureAnnouncedOnlineWalksBackOneCellPerFrame) {
    Place(2, 1, 5);
    rec::Online_PinBite bad;
    bad.UserId = "u2";
    // One past the last pin. The second bad record has a valid pin number, so only its unknown
    // user can cause the refusal.
    bad.BitePinIndex = 4;
    movement::PinMovement::Instance->OnlinePinBackToHome(bad);
    bad.BitePinIndex = 1;
    bad.UserId = "nobody";
    movement::PinMovement::Instance->OnlinePinBackToHome(bad);
    driver_->RunFor(0.5);
    EXPECT_EQ(pin(2, 1)->CurrentBoardIndex, 5);

    rec::Online_PinBite bite;
    bite.UserId = "u2";
    bite.BitePinIndex = 1;
    movement::PinMovement::Instance->OnlinePinBackToHome(bite);
    // The first step is taken inside the call, from entry 5 to 4, before any frame has run.
    EXPECT_EQ(pin(2, 1)->GetGameObject()->Position(),
              gc()->PinContainers[2]->RouteCell(4)->Position());
    engine_->RunFrame();
    EXPECT_EQ(pin(2, 1)->GetGameObject()->Position(),
              gc()->PinContainers[2]->RouteCell(3)->Position());
    // Entries 2 and 1 and then the yard need three more frames; the fourth is to spare. PinHit has
    // to be false again once the walk is over.
    engine_->RunFrames(4);
    EXPECT_EQ(pin(2, 1)->CurrentBoardIndex, -1);
    EXPECT_FALSE(movement::PinMovement::Instance->PinHit);
}

TEST_F(OnlineTest, APlaceOutsideTheBadgesStillClearsTheSeatsPins) {
    Place(2, 0, 20);
    rec::RankDataModel r;
    r.UserId = "u2";
    // Rank 4 has no badge, while rank 2 below picks the sprite rank_2. Removing the pins must not
    // depend on finding a badge.
    r.Rank = 4;
    gc()->SetPlayerWinRank(r);
    EXPECT_FALSE(gc()->gamePlayers[2]->ImgWinRank->GetGameObject()->ActiveSelf());
    EXPECT_EQ(pin(2, 0)->CurrentBoardIndex, -1);
    r.UserId = "u0";
    r.Rank = 2;
    gc()->SetPlayerWinRank(r);
    EXPECT_TRUE(gc()->gamePlayers[0]->ImgWinRank->GetGameObject()->ActiveSelf());
    EXPECT_EQ(gc()->gamePlayers[0]->ImgWinRank->sprite, "rank_2");
}

TEST_F(OnlineTest, TheEndOfTheMatchShowsTheDialogOnlyForTheSignedInPlayer) {
    rec::WinnerModel other;
    other.UserId = "u2";
    other.IsWinner = true;
    other.Amount = "95";
    // A result list without the signed-in user leaves the dialog closed, even though it names a
    // winner.
    gc()->NewGameWin({other});
    EXPECT_FALSE(gc()->WinLooseDialog->GetGameObject()->ActiveSelf());
    rec::WinnerModel own;
    own.UserId = "u0";
    own.Amount = "50";
    gc()->NewGameWin({other, own});
    EXPECT_TRUE(gc()->WinLooseDialog->GetGameObject()->ActiveSelf());
    EXPECT_EQ(gc()->WinLooseDialog->txtLoseAmount->text, "-50");
}

TEST_F(OnlineTest, ResynchronisedPositionsSkipEntriesOutOfRange) {
    rec::UpdatedPlayerPosition u;
    u.UserId = "u2";
    // Each pair is a pin number and its index. 70 lies beyond the centre at 57 and there is no pin
    // 5; both are skipped without dropping the valid pairs that follow them.
    u.PinIndexes = {{0, 70}, {5, 3}, {1, 57}, {2, 12}};
    gc()->UpdatePlayerDataOnReturningForeground({u});
    EXPECT_EQ(pin(2, 0)->CurrentBoardIndex, -1);
    EXPECT_EQ(pin(2, 1)->CurrentBoardIndex, 57);
    EXPECT_TRUE(pin(2, 1)->PinWinStatus);
    EXPECT_EQ(pin(2, 2)->CurrentBoardIndex, 12);
    EXPECT_EQ(gc()->CheckBoard(), "");
}

TEST_F(OnlineTest, TheSignedInPlayersTapOnTheDiceRaisesTheRollRequest) {
    std::vector<std::string> raised;
    // The hook is static and writes to a local vector, so it has to be cleared before the vector
    // goes out of scope.
    GameController::RaiseEvent = [&](const std::string& code, const std::string& body) {
        raised.push_back(code + " " + body);
    };
    driver_->TapDice();
    driver_->RunFor(0.1);
    GameController::RaiseEvent = nullptr;
    ASSERT_EQ(raised.size(), 1u);
    // The request carries the user but no number: the client asks for a roll and does not choose
    // its value.
    EXPECT_EQ(raised[0], "SEND_DICE_NUMBER {\"UserId\":\"u0\"}");
}

TEST_F(OnlineTest, ASecondTapWhileARequestIsPendingSendsNothing) {
    Place(0, 0, 10);
    Place(0, 1, 20);
    // Setting the number and searching for movable pins directly offers both pins without a roll.
    DiceController::instance->DiceNumber = 3;
    gc()->FindMovablePins(0, false);
    std::vector<std::string> raised;
    GameController::RaiseEvent = [&](const std::string& code, const std::string&) {
        raised.push_back(code);
    };
    ASSERT_TRUE(driver_->TapPin(0, 0));
    driver_->RunFor(0.1);
    // The tap does land on another offered pin, but nothing has answered the first request, so no
    // second event may follow.
    ASSERT_TRUE(driver_->TapPin(0, 1));
    driver_->RunFor(0.1);
    GameController::RaiseEvent = nullptr;
    EXPECT_EQ(raised, std::vector<std::string>{"PIN_SELECTED"});
}

}  // namespace
}  // namespace korvani::match::testing
