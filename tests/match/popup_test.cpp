/*
 * Drives the dialogs over the board: exit confirmation, menu, info and rules pages, settings,
 * prize popup and the win or lose dialog. Some tests click a button component or call the popup
 * directly, which checks only its reaction. Others tap through the pointer, which also shows that
 * the button can be reached and that nothing lies over it. Short runs of the engine between the
 * steps give popups time to open, close or be destroyed before the next check.
 */
#include <gtest/gtest.h>

#include "backend/preferences.h"
#include "engine/scene.h"
#include "engine/ui.h"
#include "match/match_popups.h"
#include "match_fixture.h"

namespace korvani::match::testing {
namespace {

// Counts only copies that are visible and not waiting to be destroyed, because a closed popup can
// still be in the object tree for a while. Walking every root finds a second copy wherever it was
// attached.
int ExitPopups() {
    int count = 0;
    for (engine::GameObject* root : engine::AllRoots())
        root->Walk([&](engine::GameObject* g) {
            if (g->Name() == "Panel_PopupExit(Clone)" && g->ActiveInHierarchy() &&
                !g->IsDestroyPending())
                ++count;
        });
    return count;
}

// Gives null both when no child has the name and when the child has no Button. The callers here
// click the result without a check, so the name must exist.
engine::Button* ButtonIn(engine::GameObject* root, const std::string& name) {
    engine::GameObject* g = root->FindInChildren(name);
    return g ? g->GetComponent<engine::Button>() : nullptr;
}

TEST_F(MatchTest, TheBackKeyOpensOneExitConfirmation) {
    ASSERT_TRUE(Start(2));
    driver_->PressBack();
    driver_->RunFor(0.1);
    ASSERT_EQ(ExitPopups(), 1);
    // The second press must neither stack another popup nor close the first one.
    driver_->PressBack();
    driver_->RunFor(0.1);
    EXPECT_EQ(ExitPopups(), 1);
    engine::GameObject* popup = engine::GameObject::Find("Panel_PopupExit(Clone)");
    auto* handler = popup->GetComponent<PopUpHandeler>();
    EXPECT_EQ(handler->text_msg->text, "Are you sure want to exit the game?");
    EXPECT_FLOAT_EQ(popup->GetChild(0)->LocalScale().x, 1.0f);
    handler->Button_Close->Click();
    driver_->RunFor(0.1);
    EXPECT_EQ(ExitPopups(), 0);
    // Closing has to release whatever kept the second press from opening a popup, or the back key
    // would work only once per match.
    driver_->PressBack();
    driver_->RunFor(0.1);
    EXPECT_EQ(ExitPopups(), 1);
}

TEST_F(MatchTest, YesOnTheExitConfirmationGoesBackToTheLobby) {
    ASSERT_TRUE(Start(2));
    std::string loaded;
    GameController::LoadSceneHook = [&](const std::string& name) { loaded = name; };
    driver_->PressBack();
    driver_->RunFor(0.1);
    engine::GameObject* popup = engine::GameObject::Find("Panel_PopupExit(Clone)");
    ASSERT_NE(popup, nullptr);
    popup->GetComponent<PopUpHandeler>()->Button_Yes->Click();
    driver_->RunFor(0.1);
    // The hook refers to a local string and must be cleared before that string goes away.
    GameController::LoadSceneHook = nullptr;
    EXPECT_EQ(loaded, "Lobby");
    EXPECT_EQ(ExitPopups(), 0);
}

TEST_F(MatchTest, TheMenuHidesItselfAfterFiveSecondsAndItsExitAsksForConfirmation) {
    ASSERT_TRUE(Start(2));
    // The search includes inactive objects, as the menu need not be active before its button is
    // pressed.
    engine::GameObject* menu =
        engine::GameObject::FindObjectOfType<Menu_PopupHandeller>(true)->GetGameObject();
    ButtonIn(engine::GameObject::Find("Canvas"), "BtnMenu")->Click();
    driver_->RunFor(0.1);
    ASSERT_TRUE(menu->ActiveSelf());
    // 0.1 + 4.8 = 4.9 s keeps the menu just short of its five seconds; the 0.15 s that follow
    // bring it to 5.05 s.
    driver_->RunFor(4.8);
    EXPECT_TRUE(menu->ActiveSelf());
    driver_->RunFor(0.15);
    EXPECT_FALSE(menu->ActiveSelf());
    ButtonIn(engine::GameObject::Find("Canvas"), "BtnMenu")->Click();
    driver_->RunFor(0.1);
    // Exit does two things at once: it hides the menu and opens the same confirmation as the back
    // key.
    menu->GetComponent<Menu_PopupHandeller>()->ButtonExit->Click();
    driver_->RunFor(0.1);
    EXPECT_FALSE(menu->ActiveSelf());
    EXPECT_EQ(ExitPopups(), 1);
}

TEST_F(MatchTest, TheInfoPopupShowsTheModeAndTheRulesPage) {
    // Set before the match starts, so that the popup finds the mode when it fills in its texts.
    records::Constants::GameMode = "Master";
    ASSERT_TRUE(Start(2));
    ButtonIn(engine::GameObject::Find("Canvas"), "BtnInfo")->Click();
    driver_->RunFor(0.1);
    auto* info = Info_PopupHandeller::Instance;
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->VariationType->text, "Master");
    EXPECT_EQ(info->TeamUpType->text, "No");
    info->Button_Rules->Click();
    // The button leaves the number of the page to show in a static member, which the test reads
    // without looking at the page itself.
    EXPECT_EQ(ExitGameHandeller::GameModePanelToOpen, 1);
}

// The rules page as a player reaches it in a match: Info, then Rules (one press), then Close;
// afterwards the dice takes the tap again. Everything goes through the pointer, so a page left
// over the board would take the dice tap itself.
TEST_F(MatchTest, TheRulesPageFromTheInfoPopupOpensOnOnePressClosesAndFreesTheDice) {
    ASSERT_TRUE(Start(2));
    engine::GameObject* canvas = engine::GameObject::Find("Canvas");
    ASSERT_TRUE(driver_->TapUi(canvas->FindInChildren("BtnInfo")));
    driver_->RunFor(0.1);
    auto* info = Info_PopupHandeller::Instance;
    ASSERT_NE(info, nullptr);
    ASSERT_TRUE(info->GetGameObject()->ActiveInHierarchy());
    ASSERT_TRUE(driver_->TapUi(info->Button_Rules->GetGameObject()));
    driver_->RunFor(0.1);
    engine::GameObject* page = engine::GameObject::Find("RulesPopup(Clone)");
    ASSERT_NE(page, nullptr) << "one press opens the rules";
    ASSERT_TRUE(page->ActiveInHierarchy());
    EXPECT_FALSE(info->GetGameObject()->ActiveInHierarchy()) << "the info popup made way";
    ASSERT_TRUE(driver_->TapUi(page->FindInChildren("Close")));
    driver_->RunFor(0.1);
    // Looked up again because the old pointer may belong to an object that has been destroyed
    // during the run. Both a missing page and one about to be destroyed count as closed.
    page = engine::GameObject::Find("RulesPopup(Clone)");
    EXPECT_TRUE(page == nullptr || page->IsDestroyPending()) << "Close closes the page";

    ASSERT_TRUE(driver_->CanRoll());
    driver_->QueueDice(3);
    driver_->TapDice();
    driver_->RunFor(0.1);
    // CanRoll was true just before the tap, so the change to false can only come from the dice
    // receiving it.
    EXPECT_FALSE(driver_->CanRoll()) << "the dice took the tap";
    ASSERT_TRUE(driver_->RunUntilDecision()) << driver_->BoardText();
}

// The info popup can be closed by its own button.
TEST_F(MatchTest, TheInfoPopupHasACloseButton) {
    ASSERT_TRUE(Start(2));
    ASSERT_TRUE(driver_->TapUi(engine::GameObject::Find("Canvas")->FindInChildren("BtnInfo")));
    driver_->RunFor(0.1);
    auto* info = Info_PopupHandeller::Instance;
    ASSERT_NE(info, nullptr);
    engine::GameObject* close = info->GetGameObject()->FindInChildren("ButtonClose");
    ASSERT_NE(close, nullptr);
    ASSERT_TRUE(driver_->TapUi(close));
    driver_->RunFor(0.1);
    EXPECT_FALSE(info->GetGameObject()->ActiveInHierarchy());
}

// Menu, then Settings: the music, sound and chat switches show what is stored and each tap is
// stored at once (the sound manager and the chat read the stored switches every frame).
TEST_F(MatchTest, TheMatchSettingsSwitchMusicSoundAndChatAtOnce) {
    // Two switches start on and one off, so both starting states and both directions of a tap are
    // covered. The values are stored before the match starts, because the switches must show them
    // when the panel opens.
    Preferences::SetInt(PrefKeys::kMusicOn, 1);
    Preferences::SetInt(PrefKeys::kSoundOn, 1);
    Preferences::SetInt(PrefKeys::kGameChatOn, 0);
    ASSERT_TRUE(Start(2));
    engine::GameObject* canvas = engine::GameObject::Find("Canvas");
    ASSERT_TRUE(driver_->TapUi(canvas->FindInChildren("BtnMenu")));
    driver_->RunFor(0.1);
    auto* menu = engine::GameObject::FindObjectOfType<Menu_PopupHandeller>(true);
    ASSERT_TRUE(driver_->TapUi(menu->ButtonSetting->GetGameObject()));
    driver_->RunFor(0.1);
    auto* settings = engine::GameObject::FindObjectOfType<InMatchSettings>(true);
    ASSERT_NE(settings, nullptr);
    ASSERT_TRUE(settings->GetGameObject()->ActiveInHierarchy());
    struct Case {
        engine::Toggle* toggle;
        // A reference, so it may only be bound to strings that outlive the loop, such as the
        // PrefKeys constants.
        const std::string& key;
        bool stored_on;
    };
    for (const Case& c : {Case{settings->ToggleMusic, PrefKeys::kMusicOn, true},
                          Case{settings->ToggleSound, PrefKeys::kSoundOn, true},
                          Case{settings->ToggleChat, PrefKeys::kGameChatOn, false}}) {
        SCOPED_TRACE(c.key);
        ASSERT_NE(c.toggle, nullptr);
        EXPECT_EQ(c.toggle->IsOn(), c.stored_on);
        EXPECT_EQ(c.toggle->GetGameObject()->FindChild("Check")->ActiveSelf(), c.stored_on);
        ASSERT_TRUE(driver_->TapUi(c.toggle->GetGameObject()));
        driver_->RunFor(0.05);
        // The stored value is read while the panel is still open, so a version that saved only on
        // closing would fail here.
        EXPECT_EQ(Preferences::GetInt(c.key), c.stored_on ? 0 : 1);
        EXPECT_EQ(c.toggle->GetGameObject()->FindChild("Check")->ActiveSelf(), !c.stored_on);
    }
    ASSERT_TRUE(driver_->TapUi(settings->BtnClose->GetGameObject()));
    driver_->RunFor(0.05);
    EXPECT_FALSE(settings->GetGameObject()->ActiveInHierarchy());
}

TEST_F(MatchTest, ThePrizePopupClosesOnASecondTapOrAfterTwoSeconds) {
    ASSERT_TRUE(Start(2));
    WinPrizePopup* prize = WinPrizePopup::Instance;
    ASSERT_NE(prize, nullptr);
    prize->WinPopup();
    EXPECT_TRUE(prize->ButtonWinPrizePopup->ActiveSelf());
    // The same method opens and closes: the first call shows the popup and the second hides it.
    // ButtonCount has to be back at 0 afterwards, so that the third call opens it again.
    prize->WinPopup();
    EXPECT_FALSE(prize->ButtonWinPrizePopup->ActiveSelf());
    EXPECT_EQ(prize->ButtonCount, 0);
    prize->WinPopup();
    // Just past the two seconds. Closing by time must reset the count as well, or the next call
    // would be taken for the closing tap.
    driver_->RunFor(2.05);
    EXPECT_FALSE(prize->ButtonWinPrizePopup->ActiveSelf());
    EXPECT_EQ(prize->ButtonCount, 0);
}

TEST_F(MatchTest, TheWinLoseDialogShowsSignedAmountsAndPlaces) {
    ASSERT_TRUE(Start(2));
    WinLooseDialogCongroller* d = gc()->WinLooseDialog;
    struct Case {
        bool win;
        const char* amount;
        int rank;
        const char* shown;
        bool rank_panel;
        const char* caption;
    };
    // The sign comes from the win flag and not from the amount, except that a loss of 0 stays a
    // plain 0. Rank 0 means no place, so the last case must hide the panel that the two before it
    // had shown.
    const Case cases[] = {{false, "0", 0, "0", false, ""},
                          {false, "50", 0, "-50", false, ""},
                          {true, "95", 1, "+95", true, "st"},
                          {true, "95", 2, "+95", true, "nd"},
                          {true, "10", 0, "+10", false, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        // One dialog serves all cases, so Init has to undo what the previous case left visible.
        d->Init(c.win, c.amount, "", c.rank);
        EXPECT_EQ(d->WinPanel->ActiveSelf(), c.win);
        EXPECT_EQ(d->LosePanel->ActiveSelf(), !c.win);
        EXPECT_EQ((c.win ? d->txtWinAmount : d->txtLoseAmount)->text, c.shown);
        EXPECT_EQ(d->RankPanel->ActiveSelf(), c.rank_panel);
        // The caption has no meaning while the rank panel is hidden, so it is left unchecked then.
        if (c.rank_panel) {
            EXPECT_EQ(d->TxtRankCaption->text, c.caption);
        }
    }
}

}  // namespace
}  // namespace korvani::match::testing
