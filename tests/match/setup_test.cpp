/*
 * Checks what a freshly started match looks like before anyone rolls: which seats take part, the
 * names they get, how colours are shared out and where the number of players comes from. Each test
 * starts a match through the fixture and reads the controller's state straight away.
 */
#include <gtest/gtest.h>

#include "match/dice_controller.h"
#include "match/pin_container_handller.h"
#include "match/player_controller.h"
#include "match_fixture.h"

namespace korvani::match::testing {
namespace {

TEST_F(MatchTest, TwoPlayersSitAtSeatsZeroAndTwoWithTheirNames) {
    ASSERT_TRUE(Start(2));
    EXPECT_TRUE(gc()->gamePlayers[0]->GetGameObject()->ActiveSelf());
    EXPECT_FALSE(gc()->gamePlayers[1]->GetGameObject()->ActiveSelf());
    EXPECT_TRUE(gc()->gamePlayers[2]->GetGameObject()->ActiveSelf());
    EXPECT_FALSE(gc()->PinContainers[3]->GetGameObject()->ActiveSelf());
    EXPECT_EQ(gc()->gamePlayers[0]->UserName, "Player 1");
    EXPECT_EQ(gc()->gamePlayers[2]->UserName, "Player 2");
    EXPECT_EQ(GameController::PlayerTurnIndex, 0);
    EXPECT_EQ(gc()->CheckBoard(), "");
}

TEST_F(MatchTest, TokenColourRotatesTheSeatColours) {
    ASSERT_TRUE(Start(4, 3));
    // Seat s gets colour (s + 3) % 4, so seat 0 has 3 and seat 1 wraps round to 0.
    EXPECT_EQ(gc()->ColorIndexList, (std::vector<int>{3, 0, 1, 2}));
    EXPECT_EQ(gc()->gamePlayers[0]->ColorIndex(), 3);
    EXPECT_EQ(pin(1, 2)->color, 0);
    EXPECT_EQ(GameController::GetBoardColorOrder(2), (std::vector<int>{2, 3, 0, 1}));
}

TEST_F(MatchTest, AStoredPlayerCountIsReadOnceAndDeleted) {
    // The stored 3 wins over the 2 passed to Start, so seat 1 joins in and only seat 3 stays
    // empty.
    Preferences::SetInt("Players", 3);
    ASSERT_TRUE(Start(2));
    EXPECT_TRUE(gc()->gamePlayers[1]->GetGameObject()->ActiveSelf());
    EXPECT_FALSE(gc()->gamePlayers[3]->GetGameObject()->ActiveSelf());
    EXPECT_FALSE(Preferences::HasKey("Players"));
}

}  // namespace
}  // namespace korvani::match::testing
