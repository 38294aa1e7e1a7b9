#include <gtest/gtest.h>

#include "engine/scene.h"
#include "engine/time.h"
#include "match/dice_controller.h"
#include "match/pin_container_handller.h"
#include "match/player_controller.h"
#include "match_fixture.h"
#include "movement/pin_movement.h"

namespace korvani::match::testing {
namespace {

TEST_F(MatchTest, ASixWithEveryPinInTheYardBringsTheFirstPinOutAtOnce) {
    ASSERT_TRUE(Start(2));
    Roll(6);
    EXPECT_EQ(pin(0, 0)->CurrentBoardIndex, 1);
    EXPECT_EQ(pin(0, 1)->CurrentBoardIndex, -1);
    // A six gives another roll to the same seat.
    EXPECT_TRUE(driver_->CanRoll());
    EXPECT_EQ(GameController::PlayerTurnIndex, 0);
    EXPECT_EQ(gc()->CheckBoard(), "");
}

TEST_F(MatchTest, TwoPlayersAlternateBetweenSeatsZeroAndTwo) {
    ASSERT_TRUE(Start(2));
    Roll(3);
    EXPECT_EQ(GameController::PlayerTurnIndex, 2);
    Roll(3);
    EXPECT_EQ(GameController::PlayerTurnIndex, 0);
}

TEST_F(MatchTest, ThreePlayersTakeTurnsInSeatOrder) {
    ASSERT_TRUE(Start(3));
    std::vector<int> order;
    for (int i = 0; i < 4; ++i) {
        order.push_back(GameController::PlayerTurnIndex);
        Roll(2);
    }
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 0}));
}

TEST_F(MatchTest, TheFourthRollWithEveryPinInTheYardIsASix) {
    ASSERT_TRUE(Start(2));
    // Seat 0 misses three times (seat 2 rolls in between); its fourth roll becomes a six.
    for (int miss = 0; miss < 3; ++miss) {
        ASSERT_EQ(GameController::PlayerTurnIndex, 0);
        Roll(2);
        EXPECT_EQ(gc()->PinContainers[0]->GetPlayerTurnCount, miss + 1);
        Roll(1);
    }
    ASSERT_EQ(GameController::PlayerTurnIndex, 0);
    Roll(3);
    EXPECT_EQ(DiceController::LastDiceNumber, 6);
    EXPECT_EQ(pin(0, 0)->CurrentBoardIndex, 1);
    EXPECT_EQ(gc()->PinContainers[0]->GetPlayerTurnCount, 0);
}

TEST_F(MatchTest, TheThirdSixInARowMovesNothingAndPassesTheTurn) {
    ASSERT_TRUE(Start(2));
    Roll(6);  // pin 0 out
    Roll(6);  // pin 0: 1 -> 7 is one of two choices (pin 0 or a new pin)
    ASSERT_FALSE(driver_->OfferedPins().empty());
    Tap(0, 0);
    ASSERT_EQ(pin(0, 0)->CurrentBoardIndex, 7);
    const auto before = driver_->BoardIndexes();
    Roll(6);
    EXPECT_EQ(driver_->BoardIndexes(), before);
    EXPECT_EQ(GameController::PlayerTurnIndex, 2);
    EXPECT_EQ(gc()->PinContainers[0]->GetPlayerSixCount, 0);
}

TEST_F(MatchTest, ASixThatCannotBePlayedDoesNotCountTowardsALaterThirdSix) {
    ASSERT_TRUE(Start(2));
    Roll(6);  // pin 0 out; the first six of the turn
    Place(0, 0, 53);
    for (int n = 1; n < 4; ++n)
        Place(0, n, 57);
    Roll(6);  // the second six, and 53 + 6 overshoots: the turn passes
    ASSERT_EQ(GameController::PlayerTurnIndex, 2);
    EXPECT_EQ(gc()->PinContainers[0]->GetPlayerSixCount, 0);
    Roll(1);
    Place(0, 1, 10);
    ASSERT_EQ(GameController::PlayerTurnIndex, 0);
    // Had the two sixes carried over, this six would be the third and move nothing.
    Roll(6);
    EXPECT_EQ(pin(0, 1)->CurrentBoardIndex, 16);
    Roll(6);
    EXPECT_EQ(pin(0, 1)->CurrentBoardIndex, 22);
}

TEST_F(MatchTest, ASingleLegalMovePlaysItselfAndTwoChoicesWaitForATap) {
    ASSERT_TRUE(Start(2));
    Roll(6);
    Roll(4);  // one pin out: 1 -> 5 by itself
    EXPECT_EQ(pin(0, 0)->CurrentBoardIndex, 5);
    Roll(1);  // seat 2
    Roll(6);  // pin 0 at 5 or a new pin out: the player chooses
    const auto offered = driver_->OfferedPins();
    ASSERT_EQ(offered.size(), 4u);
    EXPECT_EQ(GameController::NumberOfMovablePins, 4);
    EXPECT_EQ(gc()->TokenGroup, 2);
    Tap(0, 2);
    EXPECT_EQ(pin(0, 2)->CurrentBoardIndex, 1);
    EXPECT_TRUE(driver_->OfferedPins().empty());
    for (int n = 0; n < 4; ++n)
        EXPECT_EQ(pin(0, n)->GetGameObject()->ChildCount(), 1) << "ring left on pin " << n;
}

TEST_F(MatchTest, ATapOnAPinThatIsNotOfferedDoesNothing) {
    ASSERT_TRUE(Start(2));
    Roll(6);
    Roll(6);
    ASSERT_FALSE(driver_->OfferedPins().empty());
    const auto before = driver_->BoardIndexes();
    ASSERT_TRUE(driver_->TapPin(2, 0));  // the other seat's pin
    driver_->RunFor(0.5);
    EXPECT_EQ(driver_->BoardIndexes(), before);
    EXPECT_FALSE(driver_->OfferedPins().empty());
}

}  // namespace
}  // namespace korvani::match::testing

namespace korvani::match::testing {
namespace {

TEST_F(MatchTest, TheComputerRollsEightTenthsOfASecondIntoItsTurnAndPlaysByItself) {
    ASSERT_TRUE(driver_->StartOfflineMatch(2, MatchDriver::Opponents::kComputer));
    driver_->QueueDice({3, 6});
    driver_->TapDice();  // nothing can leave the yard with a 3: the computer's turn
    ASSERT_TRUE(driver_->RunUntil([] { return GameController::PlayerTurnIndex == 2; }, 3));
    const int rolls = audio_->CountPlayed("DiceRoll");
    driver_->RunFor(0.75);
    EXPECT_EQ(audio_->CountPlayed("DiceRoll"), rolls);
    driver_->RunFor(0.1);
    EXPECT_EQ(audio_->CountPlayed("DiceRoll"), rolls + 1);
    // The six brings its pin out with no tap.
    ASSERT_TRUE(driver_->RunUntil([&] { return pin(2, 0)->CurrentBoardIndex == 1; }, 3));
}

}  // namespace
}  // namespace korvani::match::testing
