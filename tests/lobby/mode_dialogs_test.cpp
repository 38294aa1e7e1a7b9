/*
 * Works the computer and offline dialogs through their toggles, inputs and buttons, then checks
 * what they leave behind: the static match settings, the stored preferences, the seat names and
 * the active scene. A lobby button sets the match kind and opens its dialog, toggles change the
 * shared settings before the match starts, and the start button hands over the names and colour.
 * The settings are process-wide, so the fixture resets Utility and several Constants before each
 * test. Tests run a few frames before they look for the result of a queued tap or a scene change.
 */
#include <gtest/gtest.h>

#include "backend/preferences.h"
#include "engine/scene.h"
#include "lobby_fixture.h"
#include "online/computer_level.h"
#include "records/constants.h"
#include "records/utility.h"

namespace korvani::online::testing {
namespace {

using records::Constants;
using records::Utility;
using NameList = Utility::NameList;

class ModeDialogsTest : public LobbyFixture {};

TEST_F(ModeDialogsTest, LobbyButtonsSetTheMatchKindAndOpenTheirDialog) {
    ASSERT_NE(Lobby(), nullptr);
    EXPECT_EQ(Lobby()->txtWelcome->text, "Welcome to Korvani");
    // The fixture already starts at Classic, so another mode is set first; otherwise the check
    // below would pass even if the button left the mode alone.
    Constants::GameMode = "Master";
    Lobby()->BtnPlayWithComputer->Click();
    EXPECT_EQ(Clicks(), 1);
    EXPECT_EQ(Constants::GamePlay, "GamePlay_Vs_Comp");
    EXPECT_EQ(Constants::GameType, "play_with_computer");
    EXPECT_EQ(Constants::GameMode, "Classic");
    EXPECT_TRUE(Lobby()->ComputerModeDialog->GetGameObject()->ActiveInHierarchy());
    EXPECT_FALSE(Lobby()->OfflineModeDialog->GetGameObject()->ActiveInHierarchy());

    Lobby()->ComputerModeDialog->controls.BtnClose->Click();
    EXPECT_FALSE(Lobby()->ComputerModeDialog->GetGameObject()->ActiveInHierarchy());

    Lobby()->BtnPlayOffline->Click();
    EXPECT_EQ(Constants::GamePlay, "GamePlay_Local");
    EXPECT_EQ(Constants::GameType, "");
    EXPECT_TRUE(Lobby()->OfflineModeDialog->GetGameObject()->ActiveInHierarchy());
    EXPECT_FALSE(Lobby()->ComputerModeDialog->GetGameObject()->ActiveInHierarchy());
}

TEST_F(ModeDialogsTest, TapsOnTheLobbyReachTheButtons) {
    // The computer tile is the left one of the menu's third row (its centre 1040 below the top
    // of the 1080 x 1920 canvas, 260 left of the middle).
    engine_->GetInputQueue().TapCanvas({540 - 260, 1920 - 1040});
    // The tap is only queued, so frames must run for it to reach the button. The point works out
    // to x 280, y 880, with y counted up from the bottom of the canvas.
    engine_->RunFrames(3);
    EXPECT_TRUE(Lobby()->ComputerModeDialog->GetGameObject()->ActiveInHierarchy());
}

TEST_F(ModeDialogsTest, ComputerDialogWritesEverySettingAndLoadsTheGame) {
    int disconnects = 0;
    // The hook holds a reference to this local count, which ends with the test body; the fixture's
    // TearDown sets the hook to null before it takes the engine down.
    DisconnectRelayForOfflinePlay = [&] { ++disconnects; };
    // A non-zero count is stored so that the 0 read after the start proves it was cleared, not
    // merely never set.
    Preferences::SetUndoCount(5);
    Lobby()->BtnPlayWithComputer->Click();
    ComputerModeDialogController* dialog = Lobby()->ComputerModeDialog;
    // Opens with two seats, Blue, Classic and the Easy level.
    EXPECT_TRUE(dialog->controls.toggle2Player->IsOn());
    EXPECT_TRUE(dialog->toggleColorBlue->IsOn());
    EXPECT_TRUE(dialog->controls.toggleClassic->IsOn());
    EXPECT_TRUE(dialog->toggleEasy->IsOn());
    EXPECT_EQ(Preferences::GetInt(PrefKeys::kPlayers), 2);

    // The lobby button has already played its own click, so the count is taken from here.
    const int clicks_before = Clicks();
    dialog->controls.toggle3Player->Click();
    dialog->toggleColorGreen->Click();
    dialog->controls.toggleMaster->Click();
    dialog->toggleHard->Click();
    EXPECT_EQ(Clicks() - clicks_before, 4);  // one per control, none for the toggles it resets
    EXPECT_FALSE(dialog->controls.toggle2Player->IsOn());
    EXPECT_FALSE(dialog->toggleColorBlue->IsOn());
    EXPECT_EQ(Constants::GameMode, "Master");
    EXPECT_EQ(Constants::Player_Mode_Number, 3);
    EXPECT_EQ(Utility::NumberOfPlayersPlaying, 3);
    // The fixture sets this to true, so false shows that the dialog turned it off.
    EXPECT_FALSE(Constants::IsTeamUpEnabled);

    dialog->controls.BtnStart->Click();
    EXPECT_EQ(disconnects, 1);
    EXPECT_EQ(Utility::GetPlayerNameList(),
              (NameList{{0, "You"}, {1, "Computer 1"}, {2, "Computer 2"}}));
    // Colours are stored by index: Green is 1 here, and the default Blue is 3 in the tests below.
    EXPECT_EQ(Preferences::GetTokenColor(), 1);
    EXPECT_EQ(Preferences::GetUndoCount(), 0);
    EXPECT_EQ(Preferences::GetInt(PrefKeys::kPlayers), 3);
    EXPECT_EQ(Constants::GameType, "play_with_computer");
    EXPECT_EQ(Constants::GamePlay, "GamePlay_Vs_Comp");
    EXPECT_EQ(GetComputerLevel(), rules::Level::Hard);
    EXPECT_EQ(engine::PlayerPrefs::GetString(kComputerLevelKey), "Hard");
    engine_->RunFrames(2);
    EXPECT_EQ(engine::SceneManager::ActiveSceneName(), "Game");
}

TEST_F(ModeDialogsTest, ComputerSeatNamesForEverySeatCount) {
    // Names count the computers, not the seats: with two players seat 1 is left out, and the
    // computer at seat 2 is still "Computer 1".
    EXPECT_EQ(ComputerModeDialogController::SeatNames(2),
              (NameList{{0, "You"}, {2, "Computer 1"}}));
    EXPECT_EQ(ComputerModeDialogController::SeatNames(3),
              (NameList{{0, "You"}, {1, "Computer 1"}, {2, "Computer 2"}}));
    EXPECT_EQ(ComputerModeDialogController::SeatNames(4),
              (NameList{{0, "You"}, {1, "Computer 1"}, {2, "Computer 2"}, {3, "Computer 3"}}));
}

TEST_F(ModeDialogsTest, ComputerLevelDefaultsToEasyAndReadsDamagedValuesAsEasy) {
    EXPECT_EQ(GetComputerLevel(), rules::Level::Easy);
    // Close to the stored word "Hard" but not equal to it, so it must fall back to Easy instead of
    // being matched loosely.
    engine::PlayerPrefs::SetString(kComputerLevelKey, "hard!");
    EXPECT_EQ(GetComputerLevel(), rules::Level::Easy);
    SetComputerLevel(rules::Level::Hard);
    EXPECT_EQ(GetComputerLevel(), rules::Level::Hard);
    // Random is a valid level but not one the setting keeps: the setter writes "Easy", replacing
    // the Hard stored just before.
    SetComputerLevel(rules::Level::Random);
    EXPECT_EQ(engine::PlayerPrefs::GetString(kComputerLevelKey), "Easy");
    // The dialog shows the stored level when it opens, and Easy by default.
    SetComputerLevel(rules::Level::Hard);
    Lobby()->BtnPlayWithComputer->Click();
    EXPECT_TRUE(Lobby()->ComputerModeDialog->toggleHard->IsOn());
    EXPECT_FALSE(Lobby()->ComputerModeDialog->toggleEasy->IsOn());
}

TEST_F(ModeDialogsTest, ReopeningTheComputerDialogStartsFromTwoSeatsBlueAndClassic) {
    Lobby()->BtnPlayWithComputer->Click();
    ComputerModeDialogController* dialog = Lobby()->ComputerModeDialog;
    // Seats, colour and mode are all moved off their defaults, so a choice that survived the close
    // would fail one of the checks after reopening.
    dialog->controls.toggle4Player->Click();
    dialog->toggleColorRed->Click();
    dialog->controls.toggleQuick->Click();
    dialog->controls.BtnClose->Click();
    Lobby()->BtnPlayWithComputer->Click();
    EXPECT_TRUE(dialog->controls.toggle2Player->IsOn());
    EXPECT_FALSE(dialog->controls.toggle4Player->IsOn());
    EXPECT_EQ(dialog->SelectedColorIndex(), 3);
    EXPECT_TRUE(dialog->controls.toggleClassic->IsOn());
    EXPECT_EQ(Constants::GameMode, "Classic");
    // Listeners are not doubled by showing the dialog twice: one click, one sound.
    const int before = Clicks();
    dialog->controls.toggleMaster->Click();
    EXPECT_EQ(Clicks() - before, 1);
    dialog->controls.BtnStart->Click();
    // The start must use the reset seats and colour, not the earlier ones: four seats would have
    // listed 0 to 3, while two give 0 and 2.
    EXPECT_EQ(Utility::GetPlayerNameList(), (NameList{{0, "You"}, {2, "Computer 1"}}));
    EXPECT_EQ(Preferences::GetTokenColor(), 3);
}

TEST_F(ModeDialogsTest, OfflineTwoSeatsWithEmptyNamesPlaysPlayerOneAgainstPlayerTwoInBlue) {
    Lobby()->BtnPlayOffline->Click();
    OfflineModeDialogController* dialog = Lobby()->OfflineModeDialog;
    // Two offline seats use inputs 0 and 2, the same seat numbers as a two-player computer match,
    // so the second player's name is read from index 2.
    const auto shown = [&](std::size_t i) {
        return dialog->InputPlayerNames[i]->GetGameObject()->ActiveInHierarchy();
    };
    EXPECT_TRUE(shown(0));
    EXPECT_FALSE(shown(1));
    EXPECT_TRUE(shown(2));
    EXPECT_FALSE(shown(3));
    EXPECT_EQ(dialog->InputPlayerNames[0]->GetText(), "Player 1");
    EXPECT_EQ(dialog->InputPlayerNames[2]->GetText(), "Player 2");
    dialog->InputPlayerNames[0]->SetText("");
    dialog->InputPlayerNames[2]->SetText("");
    dialog->controls.BtnStart->Click();
    // Offline names all carry key 0, unlike the computer dialog's, which are keyed by seat. Keys
    // may therefore repeat, and the order of the list is what tells the players apart.
    EXPECT_EQ(Utility::GetPlayerNameList(), (NameList{{0, "Player 1"}, {0, "Player 2"}}));
    EXPECT_EQ(Preferences::GetTokenColor(), 3);
    EXPECT_EQ(Preferences::GetInt(PrefKeys::kPlayers), 2);
    EXPECT_EQ(Constants::GamePlay, "GamePlay_Local");
    EXPECT_EQ(Constants::GameType, "");
    EXPECT_FALSE(Constants::IsTeamUpEnabled);
    engine_->RunFrames(2);
    EXPECT_EQ(engine::SceneManager::ActiveSceneName(), "Game");
}

TEST_F(ModeDialogsTest, OfflineNamesTypedOrBlankFallBackToDefaults) {
    Lobby()->BtnPlayOffline->Click();
    OfflineModeDialogController* dialog = Lobby()->OfflineModeDialog;
    dialog->controls.toggle4Player->Click();
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_TRUE(dialog->InputPlayerNames[i]->GetGameObject()->ActiveInHierarchy()) << i;
    EXPECT_EQ(Utility::NumberOfPlayersPlaying, 4);
    dialog->InputPlayerNames[0]->SetText("Asha");
    // Whitespace alone counts as blank and gives the default name, but a real name is not trimmed:
    // " Ravi " keeps both its spaces.
    dialog->InputPlayerNames[1]->SetText("   \t");
    dialog->InputPlayerNames[2]->SetText("");
    dialog->InputPlayerNames[3]->SetText(" Ravi ");
    dialog->controls.BtnStart->Click();
    EXPECT_EQ(Utility::GetPlayerNameList(),
              (NameList{{0, "Asha"}, {0, "Player 2"}, {0, "Player 3"}, {0, " Ravi "}}));

    // Three seats: inputs 0 to 2, the fourth hidden.
    struct Case {
        int seats;
        std::array<std::string, 4> inputs;
        NameList expected;
    };
    // In the first row index 1 is skipped and the blank at index 2 becomes "Player 2", so default
    // names follow the player's place in the list, not the input's index. With three seats, inputs
    // 0 to 2 are read in order.
    const Case cases[] = {
        {2, {"A", "ignored", " ", "ignored"}, {{0, "A"}, {0, "Player 2"}}},
        {3, {"", "B", "C", "ignored"}, {{0, "Player 1"}, {0, "B"}, {0, "C"}}},
        {4, {"", "", "", ""}, {{0, "Player 1"}, {0, "Player 2"}, {0, "Player 3"}, {0, "Player 4"}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(OfflineModeDialogController::SeatNames(c.seats, c.inputs), c.expected) << c.seats;
}

TEST_F(ModeDialogsTest, OfflineNameInputsTakeTypedTextAndKeepToTheLimit) {
    Lobby()->BtnPlayOffline->Click();
    engine::InputField* input = Lobby()->OfflineModeDialog->InputPlayerNames[0];
    // The field opens with a default name, so it is cleared to make the length below come from the
    // typed text alone.
    input->SetText("");
    input->Focus();
    input->TypeText("A very long player name indeed");
    // The typed text is 30 characters long, so this can hold only while the limit is 30 or less; a
    // higher limit needs a longer text.
    EXPECT_EQ(input->GetText().size(),
              static_cast<std::size_t>(OfflineModeDialogController::kPlayerNameCharsMax));
}

TEST_F(ModeDialogsTest, HelpButtonsOpenThatModesPageAndCloseHidesIt) {
    Lobby()->BtnPlayWithComputer->Click();
    ComputerModeDialogController* dialog = Lobby()->ComputerModeDialog;
    const std::array<engine::Button*, 4> helps = dialog->controls.HelpButtons();
    for (std::size_t i = 0; i < helps.size(); ++i) {
        // Buttons and modes are paired by index, so HelpButtons and kGameModes must keep the same
        // order.
        const std::string mode = kGameModes[i];
        SCOPED_TRACE(mode);
        helps[i]->Click();
        // Every page is checked, so a button that opened a second page, or a page left open from
        // the round before, fails here too.
        for (GameModeHelpDialog* page : Lobby()->HelpPages.pages)
            EXPECT_EQ(page->IsShown(), page->Mode == mode) << page->Mode;
        GameModeHelpDialog* page = Lobby()->HelpPages.Find(mode);
        ASSERT_NE(page, nullptr);
        EXPECT_FALSE(page->TxtRules->text.empty());
        page->BtnClose->Click();
        EXPECT_FALSE(page->IsShown());
        // The help opened over the dialog; the dialog stays.
        EXPECT_TRUE(dialog->GetGameObject()->ActiveInHierarchy());
    }
    // The offline dialog's help buttons open the same pages.
    dialog->controls.BtnClose->Click();
    Lobby()->BtnPlayOffline->Click();
    Lobby()->OfflineModeDialog->controls.BtnHelpFreeToPlay->Click();
    EXPECT_TRUE(Lobby()->HelpPages.Find("FreeToPlay")->IsShown());
    // A mode's page tells what is special about it.
    EXPECT_NE(GameModeRulesText("Quick").find("first player to bring a single pin home"),
              std::string::npos);
    EXPECT_NE(GameModeRulesText("Master").find("joint"), std::string::npos);
    EXPECT_NE(GameModeRulesText("FreeToPlay").find("backward"), std::string::npos);
    EXPECT_EQ(GameModeRulesText("Unknown"), "");
}

TEST_F(ModeDialogsTest, ClickSoundRespectsTheSoundSwitchAndTheSoundManagersHook) {
    Preferences::SetInt(PrefKeys::kSoundOn, 0);
    Lobby()->BtnPlayOffline->Click();
    EXPECT_EQ(Clicks(), 0);
    int hooked = 0;
    // The sound switch is still off at this point, yet the hook must run once: the preference
    // silences the built-in click but does not hold back the hook.
    ui::ApplicationDialogManager::PlayClickSound = [&] { ++hooked; };
    Lobby()->OfflineModeDialog->controls.BtnClose->Click();
    // The hook is static and the fixture does not clear it, so leaving it set would carry a
    // reference to this test's local count into later tests.
    ui::ApplicationDialogManager::PlayClickSound = nullptr;
    EXPECT_EQ(hooked, 1);
}

}  // namespace
}  // namespace korvani::online::testing
