/*
 * Puts the join-room question on the lobby's dialog with counters as its two actions, presses its
 * buttons, and checks the composed text on its own. One dialog object serves every round, so each
 * round starts with Init, which must show it again after the last press hid it.
 */
#include <gtest/gtest.h>

#include "lobby_fixture.h"
#include "online/game_info_dialog.h"

namespace korvani::online::testing {
namespace {

class GameInfoDialogTest : public LobbyFixture {};

// MaxPlayer is a plain number while the other fields are wrapped text, so an unset room prints 0
// for it and blanks for the rest.
records::ModelJson::RoomProperties SampleRoom() {
    records::ModelJson::RoomProperties room;
    room.GameRoom = records::Text("48213390");
    room.GameMode = records::Text("Master");
    room.MaxPlayer = 4;
    room.BetAmount = records::Text("50");
    return room;
}

TEST_F(GameInfoDialogTest, ShowsTheRoomAndEachButtonRunsOnlyItsAction) {
    GameInfoDialog* dialog = Lobby()->gameInfoDialog;
    ASSERT_NE(dialog, nullptr);
    int yes = 0;
    int no = 0;
    dialog->Init(
        SampleRoom(), [&] { ++yes; }, [&] { ++no; });
    EXPECT_TRUE(dialog->GetGameObject()->ActiveInHierarchy());
    EXPECT_EQ(dialog->txtGameInfo->text,
              "Do you want to join game?\n\nRoom Name : 48213390\nGame Mode : Master\nMax Player : "
              "4\nBet Coins : 50");
    dialog->btnYes->Click();
    EXPECT_EQ(yes, 1);
    EXPECT_EQ(no, 0);
    EXPECT_FALSE(dialog->GetGameObject()->ActiveInHierarchy());

    // yes stays at 1 from the first round, so No must add to its own counter alone.
    dialog->Init(SampleRoom(), nullptr, [&] { ++no; });
    dialog->btnNo->Click();
    EXPECT_EQ(no, 1);
    EXPECT_EQ(yes, 1);
    EXPECT_FALSE(dialog->GetGameObject()->ActiveInHierarchy());
    // Without actions the buttons only hide it.
    dialog->Init(SampleRoom(), nullptr, nullptr);
    dialog->btnYes->Click();
    EXPECT_FALSE(dialog->GetGameObject()->ActiveInHierarchy());
}

TEST_F(GameInfoDialogTest, EmptyRoomFieldsStillGiveTheFullLayout) {
    EXPECT_EQ(
        GameInfoText({}),
        "Do you want to join game?\n\nRoom Name : \nGame Mode : \nMax Player : 0\nBet Coins : ");
}

}  // namespace
}  // namespace korvani::online::testing
