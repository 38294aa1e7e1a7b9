#include <gtest/gtest.h>

#include <cmath>

#include "engine/world_components.h"
#include "match/board_geometry.h"
#include "match/dice_controller.h"
#include "match/player_controller.h"
#include "match_fixture.h"
#include "movement/pin_movement.h"

namespace korvani::match::testing {
namespace {

using movement::PinMovement;

engine::Vec3 Local(PinHandeller* p) {
    return p->GetGameObject()->LocalPosition();
}

TEST_F(MatchTest, EachHopTakesAHundredAndFiftyMilliseconds) {
    ASSERT_TRUE(Start(2));
    Place(0, 0, 10);
    driver_->QueueDice(5);
    driver_->TapDice();
    // The roll animation ends, then the five hops start.
    ASSERT_TRUE(driver_->RunUntil([&] { return pin(0, 0)->CurrentBoardIndex == 11; }));
    const double start = driver_->Now();  // the frame the first hop began in
    ASSERT_TRUE(driver_->RunUntil(
        [&] { return pin(0, 0)->CurrentBoardName == gc()->PinContainers[0]->RouteCell(15); }));
    EXPECT_NEAR(driver_->Now() - start, 5 * movement::kOfflineHopSeconds, 1e-6);
    // The index leads the cell during a hop.
    EXPECT_EQ(pin(0, 0)->CurrentBoardIndex, 15);
}

TEST_F(MatchTest, DuringAHopTheIndexNamesTheNextCellAndTheCellTheOneLeft) {
    ASSERT_TRUE(Start(2));
    Place(0, 0, 10);
    driver_->QueueDice(2);
    driver_->TapDice();
    ASSERT_TRUE(driver_->RunUntil([&] { return pin(0, 0)->CurrentBoardIndex == 11; }));
    EXPECT_EQ(pin(0, 0)->CurrentBoardName, gc()->PinContainers[0]->RouteCell(10));
    // The pin swells during the first half of the hop.
    driver_->RunFor(0.05);
    EXPECT_GT(pin(0, 0)->GetGameObject()->LocalScale().x, 1.0f);
}

TEST_F(MatchTest, ACaptureSendsTheLoneOpponentHomeAndGivesAnotherRoll) {
    ASSERT_TRUE(Start(2));
    // Seat 0's route entry 30 is seat 2's entry 4 (its start cell is 26 cells further on).
    Place(0, 0, 26);
    Place(2, 1, 4);
    ASSERT_EQ(gc()->PinContainers[0]->RouteCell(30), gc()->PinContainers[2]->RouteCell(4));
    audio_->ClearHistory();
    Roll(4);
    EXPECT_EQ(pin(0, 0)->CurrentBoardIndex, 30);
    EXPECT_EQ(pin(2, 1)->CurrentBoardIndex, -1);
    EXPECT_EQ(pin(2, 1)->GetGameObject()->Position(), pin(2, 1)->PinHomePosition->Position());
    EXPECT_EQ(audio_->CountPlayed("BiteSound"), 1);
    EXPECT_EQ(GameController::PlayerTurnIndex, 0) << "a capture gives another roll";
    EXPECT_EQ(gc()->CheckBoard(), "");
}

TEST_F(MatchTest, TheCapturedPinWalksBackOneCellEveryTwentyMilliseconds) {
    ASSERT_TRUE(Start(2));
    Place(0, 0, 26);
    Place(2, 1, 4);
    driver_->QueueDice(4);
    driver_->TapDice();
    ASSERT_TRUE(driver_->RunUntil([&] { return PinMovement::Instance->IsWalkingHome(pin(2, 1)); }));
    // Entry 3 at once, then entries 2 and 1 every 0.02 s; the index stays until the yard.
    EXPECT_EQ(pin(2, 1)->GetGameObject()->Position(),
              gc()->PinContainers[2]->RouteCell(3)->Position());
    EXPECT_EQ(pin(2, 1)->CurrentBoardIndex, 4);
    driver_->RunFor(0.02);
    EXPECT_EQ(pin(2, 1)->GetGameObject()->Position(),
              gc()->PinContainers[2]->RouteCell(2)->Position());
    ASSERT_TRUE(driver_->RunUntil([&] { return pin(2, 1)->CurrentBoardIndex == -1; }, 0.1));
}

TEST_F(MatchTest, NoCaptureOnASafeCellOrAgainstTwoOpponentPins) {
    struct Case {
        const char* name;
        int seat2_pins;  // seat 2 pins placed on the landing cell
        int landing;     // seat 0's index after the move (from 26 with 4 or 3)
        int dice;
    };
    // Seat 0's entry 27 is seat 2's start cell, a safe cell.
    const Case cases[] = {{"two opponents protect each other", 2, 30, 4},
                          {"start cell is safe", 1, 27, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(Start(2));
        Place(0, 0, c.landing - c.dice);
        for (int n = 0; n < c.seat2_pins; ++n)
            Place(2, n, c.landing - 26);
        gc()->PinContainers[2]->GetGameObject()->SetActive(true);
        Roll(c.dice);
        for (int n = 0; n < c.seat2_pins; ++n)
            EXPECT_EQ(pin(2, n)->CurrentBoardIndex, c.landing - 26);
        EXPECT_EQ(GameController::PlayerTurnIndex, 2);
        // Pins sharing the cell stand side by side at 0.6.
        EXPECT_FLOAT_EQ(pin(0, 0)->GetGameObject()->LocalScale().x, 0.6f);
    }
}

TEST_F(MatchTest, ThreePinsOnACellSitAtTheStackOffsetsAndTwoRemainAfterOneLeaves) {
    ASSERT_TRUE(Start(4));
    Place(0, 0, 20);
    Place(0, 1, 20);
    Place(1, 0, 7);  // seat 1's entry 7 is seat 0's entry 20
    ASSERT_EQ(pin(1, 0)->CurrentBoardName, pin(0, 0)->CurrentBoardName);
    PinMovement::Instance->ResizeAllPins();
    // In GameBoardPins order: seat 0's pins first, then seat 1's.
    const PinHandeller* order[] = {pin(0, 0), pin(0, 1), pin(1, 0)};
    // The table's offsets, one spread apart: left, right, up.
    const float u = match::StackSpreadUnits(0.6f);
    const engine::Vec3 offsets[] = {{-u, 2, 0}, {u, 2, 0}, {0, 2, u}};
    for (int k = 0; k < 3; ++k) {
        const PinHandeller* p = order[k];
        EXPECT_FLOAT_EQ(p->GetGameObject()->LocalScale().x, 0.6f);
        EXPECT_EQ(Local(const_cast<PinHandeller*>(p)),
                  (engine::Vec3{p->CorrespondingPositionX + offsets[k].x, 2,
                                p->CorrespondingPositionZ + offsets[k].z}));
    }
    Place(1, 0, -1);
    PinMovement::Instance->ResizeAllPins();
    EXPECT_EQ(Local(pin(0, 0)).x, pin(0, 0)->CorrespondingPositionX - u);
    EXPECT_EQ(Local(pin(0, 1)).x, pin(0, 1)->CorrespondingPositionX + u);
    EXPECT_EQ(Local(pin(0, 1)).z, pin(0, 1)->CorrespondingPositionZ);
}

// However many pins share a square, each stays inside it: a stack never covers the cells around
// it (with a whole unit between pins, the 0.6-scale pins reached a third of a pin past the edge).
TEST_F(MatchTest, PinsSharingASquareStayInsideIt) {
    for (int count = 2; count <= 8; ++count) {
        SCOPED_TRACE(count);
        ASSERT_TRUE(Start(4));
        // Seat 1's entry 7 is seat 0's entry 20: seat 0's four pins first, then seat 1's.
        for (int k = 0; k < count; ++k)
            Place(k / 4, k % 4, k < 4 ? 20 : 7);
        PinMovement::Instance->ResizeAllPins();
        for (int k = 0; k < count; ++k) {
            PinHandeller* p = pin(k / 4, k % 4);
            const float half = match::kPinSizeUnits * p->GetGameObject()->LocalScale().x / 2;
            const engine::Vec3 at = Local(p);
            EXPECT_LE(std::abs(at.x - p->CorrespondingPositionX) + half, match::kCellUnits / 2)
                << "pin " << k;
            EXPECT_LE(std::abs(at.z - p->CorrespondingPositionZ) + half, match::kCellUnits / 2)
                << "pin " << k;
        }
    }
}

TEST_F(MatchTest, FinishedPinsSpreadInTheirCentrePlace) {
    ASSERT_TRUE(Start(2));
    Place(2, 0, 57);
    PinMovement::Instance->ResizeAllWinPins();
    EXPECT_FLOAT_EQ(pin(2, 0)->GetGameObject()->LocalScale().x, 1.0f);
    EXPECT_EQ(Local(pin(2, 0)), (engine::Vec3{pin(2, 0)->CorrespondingPositionX + 1.6f, 2.8f,
                                              pin(2, 0)->CorrespondingPositionZ}));
    Place(2, 3, 57);
    PinMovement::Instance->ResizeAllWinPins();
    EXPECT_FLOAT_EQ(pin(2, 0)->GetGameObject()->LocalScale().x, 0.8f);
    EXPECT_EQ(Local(pin(2, 0)).x, pin(2, 0)->CorrespondingPositionX);
    EXPECT_EQ(Local(pin(2, 3)).x, pin(2, 3)->CorrespondingPositionX + 3);
}

TEST_F(MatchTest, APinReachingTheCentreFinishesAndRollsAgain) {
    ASSERT_TRUE(Start(2));
    Place(0, 0, 53);
    audio_->ClearHistory();
    Roll(4);
    EXPECT_EQ(pin(0, 0)->CurrentBoardIndex, 57);
    EXPECT_TRUE(pin(0, 0)->PinWinStatus);
    EXPECT_EQ(GameController::PlayerTurnIndex, 0);
    EXPECT_EQ(audio_->CountPlayed("WinBox"), 1);
    EXPECT_FALSE(driver_->ResultShown());
}

}  // namespace
}  // namespace korvani::match::testing
