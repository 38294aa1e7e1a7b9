/*
 * Pins down the shared settings and event codes that the rest of the program relies on, so that an
 * accidental change of a number, a name or a default fails here. The event table is compared in
 * both directions, from name to code and from code back to name and kind. Constants and Utility
 * keep their values in statics that outlive a test, so the tests that read defaults call Reset
 * first. They then change values and reset again to show that the defaults really return.
 */
#include <gtest/gtest.h>

#include "records/constants.h"
#include "records/utility.h"

namespace korvani::records {
namespace {

TEST(ConstantsTest, EventCodesNamesAndKinds) {
    using K = Constants::LudoEventKind;
    // One row per event name, with aliases on rows of their own, so PIN_BITE and RESPONSE_PIN_BITE
    // both stand at code 8.
    struct C {
        const char* name;
        int code;
        K kind;
    } golden[] = {
        {"SEND_GAME_INIT", 1, K::Request},
        {"SET_PLAYER_DATA", 2, K::Broadcast},
        {"SET_POSITION", 3, K::Broadcast},
        {"SET_TURN", 4, K::Broadcast},
        {"GAME_RUNNING", 181, K::Broadcast},
        {"SEND_DICE_NUMBER", 5, K::Request},
        {"RESPONSE_DICE_NUMBER", 105, K::Broadcast},
        {"PIN_SELECTED", 6, K::Request},
        {"RESPONSE_PIN_SELECTED", 106, K::Broadcast},
        {"RESPONSE_TURN_SKIP", 7, K::Broadcast},
        {"RESPONSE_PIN_BITE", 8, K::Broadcast},
        {"PIN_BITE", 8, K::Broadcast},
        {"PLAYER_WIN", 10, K::Client},
        {"START_PRIVATE_GAME", 9, K::Client},
        {"WARNING_MESSAGE", 11, K::Broadcast},
        {"WINNER_DECLARED", 12, K::Unused},
        {"START_GAME", 13, K::Broadcast},
        {"PIN_WIN_HOME", 14, K::Broadcast},
        {"LEAVE_ROOM", 15, K::Request},
        {"FLASH_MESSAGE", 16, K::Broadcast},
        {"NEW_GAME_WIN", 50, K::Broadcast},
        {"BACKGROUND", 17, K::Unused},
        {"FOREGROUND", 18, K::Request},
        {"FORE_GROUND_STATUS_OFF_UPDATE", 118, K::Broadcast},
        {"FORE_GROUND_STATUS_ON_UPDATE", 119, K::Broadcast},
        {"FOREGROUND_COUNT", 20, K::Broadcast},
        {"DESTROY_PIN", 21, K::Broadcast},
        {"LEAVE_PLAYER", 22, K::Broadcast},
        {"EXTRA_TIMER", 23, K::Broadcast},
        {"UPDATED_PLAYER_DATA", 180, K::Broadcast},
        {"SEND_MESSAGE_EVENT", 25, K::Client},
        {"SEND_TEXT_MESSAGE_EVENT", 26, K::Client},
        {"SEND_EMOJI_MESSAGE_EVENT", 27, K::Client},
        {"BOT_OPPONENT_CONTAINER_PIN_COUNT", 28, K::Broadcast},
        {"NO_PLAYER_FOUND", 29, K::Broadcast},
        {"SET_WIN_AMOUNT_ON_START", 30, K::Broadcast},
        {"HIDE_PRIVATE_GAME_DIALOG", 31, K::Broadcast},
        {"SHOW_WAITING_TIMER", 32, K::Broadcast},
        {"SET_GAME_MODE_AND_TIMER", 33, K::Broadcast},
        {"ON_PRESS_PLAY_GAME", 34, K::Request},
        {"SET_PLAYER_WIN_RANK", 35, K::Broadcast},
        {"SELECT_DICE_NUMBER", 36, K::Request},
        {"UNDO_DICE_NUMBER", 37, K::Request},
    };
    // Equal sizes close the gap the loop leaves: an event added to the program but not to this
    // table would otherwise go unnoticed.
    EXPECT_EQ(Constants::LudoEvents().size(), std::size(golden));
    for (const auto& c : golden) {
        SCOPED_TRACE(c.name);
        auto event = Constants::ParseLudoEvent(c.name);
        // The event is dereferenced on the next line, so an unknown name has to end the test here.
        ASSERT_TRUE(event.has_value());
        EXPECT_EQ(Code(*event), c.code);
        EXPECT_EQ(Constants::GetEventKind(static_cast<std::uint8_t>(c.code)), c.kind);
        // Two names share code 8, and the way back can give only one of them; the loop skips it
        // and the line after the loop says which.
        if (c.code != 8) {
            EXPECT_EQ(Constants::GetEventName(static_cast<std::uint8_t>(c.code)), c.name);
        }
    }
    EXPECT_EQ(Constants::GetEventName(8), "RESPONSE_PIN_BITE");
    EXPECT_EQ(Constants::LudoEvent::PIN_BITE, Constants::LudoEvent::RESPONSE_PIN_BITE);
    // 19 is a hole in the numbering, between 18 and 20. An unassigned code gets a made-up name
    // with its number and the kind Unknown, not an error.
    EXPECT_EQ(Constants::GetEventName(19), "UNKNOWN_19");
    EXPECT_EQ(Constants::GetEventKind(19), K::Unknown);
    // One letter too many must not match, so names are compared whole and not by their beginning.
    EXPECT_FALSE(Constants::ParseLudoEvent("SET_TURNS").has_value());
}

TEST(ConstantsTest, SettingsStartAsSpecifiedAndReset) {
    Constants::Reset();
    EXPECT_EQ(Constants::GamePlay, "GamePlay_Local");
    EXPECT_EQ(Constants::GameType, "four_player");
    EXPECT_EQ(Constants::GameMode, "Classic");
    EXPECT_FALSE(Constants::IsTeamUpEnabled);
    EXPECT_EQ(Constants::UserBetAmount, 50);
    EXPECT_EQ(Constants::UserWinningAmount, 0);
    EXPECT_EQ(Constants::Player_Mode_Number, 2);
    EXPECT_EQ(Constants::BRAND_NAME, "Korvani");
    EXPECT_TRUE(Constants::BASE_URL.ends_with("/"));
    EXPECT_EQ(Constants::MESSAGE_INSUFFICIENT_BALANCE,
              "Insufficient chips to play game!\n Please check your balance");
    // Local play and play against the computer both count as offline; only the multiplayer setting
    // below turns this false.
    EXPECT_TRUE(Constants::IsOfflineGamePlay());
    Constants::GamePlay = Constants::GamePlay_Vs_Comp;
    EXPECT_TRUE(Constants::IsOfflineGamePlay());
    Constants::GamePlay = Constants::GamePlay_MultiPlayer;
    // Alters a second setting besides the play mode, so the next Reset is seen to restore more
    // than one.
    Constants::UserBetAmount = 10;
    EXPECT_FALSE(Constants::IsOfflineGamePlay());
    Constants::Reset();
    EXPECT_EQ(Constants::GamePlay, "GamePlay_Local");
    EXPECT_EQ(Constants::UserBetAmount, 50);
}

TEST(UtilityTest, ListsFillOnFirstUseAndCanBeReplaced) {
    Utility::Reset();
    // Read straight after Reset, so the call itself has to fill the list: index 0 becomes "Player
    // 1", index 3 "Player 4".
    const auto& names = Utility::GetPlayerNameList();
    ASSERT_EQ(names.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(names[i].first, i);
        EXPECT_EQ(names[i].second, "Player " + std::to_string(i + 1));
    }
    // A list of another length replaces the default whole; merging the two would leave four
    // entries.
    Utility::SetPlayerNameList({{0, "You"}, {1, "Bot"}});
    EXPECT_EQ(Utility::GetPlayerNameList().size(), 2u);
    EXPECT_EQ(Utility::GetPlayerNameList()[0].second, "You");
    auto colors = Utility::GetPlayerSeletedColorList();
    ASSERT_EQ(colors.size(), 4u);
    EXPECT_EQ(colors[3], std::make_pair(3, 3));
    EXPECT_EQ(Utility::NumberOfPlayersPlaying, 2);
    Utility::NumberOfPlayersPlaying = 4;
    // Must undo both the replaced names and the changed player count.
    Utility::Reset();
    EXPECT_EQ(Utility::NumberOfPlayersPlaying, 2);
    EXPECT_EQ(Utility::GetPlayerNameList()[0].second, "Player 1");
    EXPECT_EQ(EnumName(Utility::MaterialType::Pin_Home_Bg), "Pin_Home_Bg");
    // The number is fixed as well as the name, so a member inserted before FREE fails here.
    EXPECT_EQ(static_cast<int>(Utility::PlayMode::FREE), 2);
}

}  // namespace
}  // namespace korvani::records
