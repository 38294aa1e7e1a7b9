/*
 * Drives local matches of two to the point where a result is due and checks whether the result
 * popup shows, whom it names and that play stops afterwards. One test plays a whole match through
 * a helper that makes each decision itself, while others place pins close to the end so that a
 * single roll settles the question. Route index 57 is the finished position throughout, and the
 * seats in play are 0 and 2.
 */
#include <gtest/gtest.h>

#include "engine/ui.h"
#include "match/match_popups.h"
#include "match/player_controller.h"
#include "match_fixture.h"
#include "records/constants.h"

namespace korvani::match::testing {
namespace {

// Plays on: rolls when the dice may be rolled, taps the first offered pin otherwise. Checks the
// board after every decision.
int PlayUntilResult(MatchDriver& d, GameController* gc, int decisions_max) {
    // Returns the number of decisions made, which does not tell why play stopped: a result, the
    // limit or a wait without a decision. The caller therefore has to check ResultShown itself.
    int decisions = 0;
    while (!d.ResultShown() && decisions < decisions_max) {
        if (d.CanRoll()) {
            d.TapDice();
        } else if (auto offered = d.OfferedPins(); !offered.empty()) {
            d.TapPin(offered.front()->GetGameObject()->Name());
        }
        // Without this exit, a match that no longer reaches a decision would be waited on again
        // and again up to the limit.
        if (!d.RunUntilDecision(10)) break;
        EXPECT_EQ(gc->CheckBoard(), "") << d.BoardText();
        ++decisions;
    }
    return decisions;
}

TEST_F(MatchTest, ATwoPlayerLocalMatchPlaysToItsResult) {
    ASSERT_TRUE(Start(2));
    PlayUntilResult(*driver_, gc(), 3000);
    ASSERT_TRUE(driver_->ResultShown()) << driver_->BoardText();
    // The winner is read from the pins, not from the popup, so the two can be compared; -1 remains
    // if neither seat has four pins on 57.
    int winner = -1;
    for (int seat : {0, 2}) {
        int home = 0;
        for (int n = 0; n < 4; ++n)
            home += pin(seat, n)->CurrentBoardIndex == 57;
        if (home == 4) winner = seat;
    }
    ASSERT_NE(winner, -1) << driver_->BoardText();
    auto* popup = gc()->WinLosePopupForOfflineAndComp->GetComponent<RankingPopup>();
    EXPECT_EQ(popup->Status->text, "Winner");
    EXPECT_EQ(popup->PlayersName[0]->text, winner == 0 ? "Player 1" : "Player 2");
    // No further turn starts.
    const auto board = driver_->BoardIndexes();
    driver_->RunFor(3);
    EXPECT_FALSE(driver_->CanRoll());
    EXPECT_EQ(driver_->BoardIndexes(), board);
}

// 54 + 3 = 57 brings home one pin of seat 2, and in this mode that is enough. Seat 0 is the loser,
// hence the consoling status beside the name of "Player 2".
TEST_F(MatchTest, InQuickModeTheFirstPinHomeEndsTheMatch) {
    records::Constants::GameMode = "Quick";
    ASSERT_TRUE(Start(2));
    Roll(1);  // seat 0 cannot move; seat 2 on turn
    Place(2, 0, 54);
    Roll(3);
    ASSERT_TRUE(driver_->ResultShown());
    auto* popup = gc()->WinLosePopupForOfflineAndComp->GetComponent<RankingPopup>();
    EXPECT_EQ(popup->Status->text, "Better Luck Next Time");
    EXPECT_EQ(popup->PlayersName[0]->text, "Player 2");
}

// Two pins stand on 57 and the third gets there with 55 + 2. The fourth is still in the yard, so
// Classic shows no result and the dice can be rolled again.
TEST_F(MatchTest, ThreeFinishedPinsLeaveTheMatchRunning) {
    ASSERT_TRUE(Start(2));
    for (int n = 0; n < 2; ++n)
        Place(0, n, 57);
    Place(0, 2, 55);
    Roll(2);
    EXPECT_FALSE(driver_->ResultShown());
    EXPECT_TRUE(driver_->CanRoll());
}

TEST_F(MatchTest, TheShareTextNamesTheBrand) {
    EXPECT_EQ(RankingPopup::ShareText(), "I won a game in Korvani!");
}

}  // namespace
}  // namespace korvani::match::testing
