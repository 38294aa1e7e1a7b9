#include <gtest/gtest.h>

#include "computer/bot_movement.h"
#include "engine/store.h"
#include "match/dice_controller.h"
#include "match/player_controller.h"
#include "match_fixture.h"
#include "online/computer_level.h"
#include "rules/board.h"

namespace korvani::match::testing {
namespace {

// The seat-0 board index of the cell that is route entry `index` of `seat`.
int OwnIndexOf(int seat, int index) {
    for (int k = rules::kStartIndex; k <= rules::kLastTrackIndex; ++k)
        if (rules::RouteCell(0, k) == rules::RouteCell(seat, index)) return k;
    return -1;
}

// The computer's capture, played through the scene: two of its pins are offered, it thinks for
// a second, and the pin whose landing cell holds the person's lone pin goes there (backward in
// FreeToPlay) and sends that pin home.
TEST_F(MatchTest, TheComputerThinksASecondThenCapturesWithTheRightPin) {
    struct Case {
        const char* mode;
        int from, dice, target;
    };
    for (const Case c : {Case{"Classic", 11, 4, 15}, Case{"FreeToPlay", 20, 3, 17}}) {
        SCOPED_TRACE(c.mode);
        records::Constants::GameMode = c.mode;
        ASSERT_TRUE(driver_->StartOfflineMatch(2, MatchDriver::Opponents::kComputer));
        ASSERT_FALSE(rules::IsSafeIndex(2, c.target));
        const int victim = OwnIndexOf(2, c.target);
        ASSERT_GT(victim, 0);
        Place(0, 0, victim);
        Place(0, 1, 1);
        // The first offered pin is not the one that captures.
        Place(2, 0, 30);
        Place(2, 1, c.from);
        // The person moves the other pin one cell; then the computer rolls.
        driver_->QueueDice({1, c.dice});
        driver_->TapDice();
        ASSERT_TRUE(driver_->RunUntilDecision()) << driver_->BoardText();
        Tap(0, 1);
        ASSERT_TRUE(driver_->RunUntil(
            [] {
                return GameController::NumberOfMovablePins == 2 &&
                       GameController::PlayerTurnIndex == 2;
            },
            5))
            << driver_->BoardText();
        driver_->RunFor(computer::kBotThinkSeconds - 0.1);
        EXPECT_EQ(pin(2, 0)->CurrentBoardIndex, 30);
        EXPECT_EQ(pin(2, 1)->CurrentBoardIndex, c.from);
        ASSERT_TRUE(driver_->RunUntil([&] { return pin(0, 0)->InYard(); }, 5))
            << driver_->BoardText();
        EXPECT_EQ(pin(2, 0)->CurrentBoardIndex, 30);
        EXPECT_EQ(pin(2, 1)->CurrentBoardIndex, c.target);
        EXPECT_EQ(gc()->CheckBoard(), "");
    }
}

// The level stored by the computer dialog is the one the scene's computer plays: in this
// position the six rules advance the rear pin, the search the front one.
TEST_F(MatchTest, TheComputerPlaysAtTheStoredLevel) {
    struct Case {
        const char* stored;
        rules::Level level;
        int pin;
    };
    for (const Case c : {Case{"Easy", rules::Level::Easy, 1}, Case{"Hard", rules::Level::Hard, 0},
                         Case{"hard", rules::Level::Easy, 1}}) {
        SCOPED_TRACE(c.stored);
        engine::PlayerPrefs::SetString(online::kComputerLevelKey, c.stored);
        ASSERT_TRUE(driver_->StartOfflineMatch(2, MatchDriver::Opponents::kComputer));
        computer::BotMovement* bot = computer::BotMovement::Instance;
        ASSERT_NE(bot, nullptr);
        EXPECT_EQ(bot->level, c.level);
        Place(0, 0, 1);
        Place(2, 0, 2);
        Place(2, 1, 3);
        GameController::PlayerTurnIndex = 2;
        DiceController::instance->DiceNumber = 1;
        EXPECT_EQ(bot->Decide().pin, c.pin);
    }
}

// People on one device play every seat themselves: no seat's pins move without a tap.
TEST_F(MatchTest, InALocalMatchNoSeatIsPlayedByTheComputer) {
    ASSERT_TRUE(Start(2));
    Place(2, 0, 11);
    Place(2, 1, 30);
    driver_->QueueDice({3, 4});
    driver_->TapDice();  // seat 0 has nothing out: the turn passes to seat 2
    ASSERT_TRUE(driver_->RunUntil([] { return GameController::PlayerTurnIndex == 2; }, 3));
    ASSERT_TRUE(driver_->RunUntilDecision()) << driver_->BoardText();
    driver_->TapDice();
    ASSERT_TRUE(driver_->RunUntilDecision()) << driver_->BoardText();
    ASSERT_EQ(driver_->OfferedPins().size(), 2u);
    driver_->RunFor(3);
    EXPECT_EQ(pin(2, 0)->CurrentBoardIndex, 11);
    EXPECT_EQ(pin(2, 1)->CurrentBoardIndex, 30);
}

}  // namespace
}  // namespace korvani::match::testing
