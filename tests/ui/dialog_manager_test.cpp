/*
 * Drives the application's dialog manager through its public calls and its buttons, then checks
 * widget state and the texts in the draw list. The fixture starts an engine whose first scene
 * creates the manager, and keeps a pointer to it that the tests share. Time moves only when a test
 * runs frames or seconds on that engine, so what is checked straight after a call or a click must
 * already have happened within it. Teardown clears the static state that would otherwise reach the
 * next test in the same process.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/device.h"
#include "engine/draw_list.h"
#include "engine/engine.h"
#include "engine/scene.h"
#include "ui/application_dialog_manager.h"

namespace korvani::ui {
namespace {

using engine::GameObject;

// A headless engine on the virtual clock with the four scene names; the manager is made in the
// first scene, as the application does.
class DialogManagerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The test's name is part of the path, so tests of different names don't share data. The
        // directory is also emptied first, in case an interrupted run left files behind.
        dir_ = std::filesystem::temp_directory_path() / ("korvani-ui-" + std::string(info->name()));
        std::filesystem::remove_all(dir_);
        engine::EngineConfig config;
        config.data_dir = dir_.string();
        config.first_scene = "Splash";
        engine_ = std::make_unique<engine::Engine>(std::move(config));
        // This builder runs on every load of "Splash", not just the first, so going back to that
        // scene creates another manager. The other three scenes build nothing.
        engine::SceneManager::RegisterScene("Splash", [] { CreateApplicationDialogManager(); });
        for (const char* name : {"Login", "Lobby", "Game"}) {
            engine::SceneManager::RegisterScene(name, [] {});
        }
        engine_->Start();
        // Start() has built the first scene by now, so the static instance is set. A null here is
        // a fatal failure in SetUp, which makes gtest skip the test body but still run TearDown.
        manager_ = ApplicationDialogManager::Instance;
        ASSERT_NE(manager_, nullptr);
    }
    void TearDown() override {
        // The engine goes before its data directory, which is deleted last. From here on manager_
        // dangles and must not be used.
        engine_.reset();
        // The manager dies with its engine; never let the next test see a stale one.
        ApplicationDialogManager::Instance = nullptr;
        // The switch is static and outlives the fixture. Left on by the verbose test, it would
        // break the test that expects logging to be off.
        ApplicationDialogManager::KeepDebugLogging(false);
        std::filesystem::remove_all(dir_);
    }

    // The texts drawn this frame (what a player would see).
    static std::vector<std::string> VisibleTexts() {
        std::vector<std::string> out;
        for (const auto& item : engine::BuildDrawList()) {
            // A text with zero alpha may still be in the draw list, but the player can't see it,
            // so it doesn't count.
            if (item.kind == engine::DrawItem::Kind::kText && item.color.a > 0)
                out.push_back(item.text);
        }
        return out;
    }
    // Matches a whole drawn text, not a part of it: "Leave" is not found by a text reading "Leave
    // the match?".
    static bool Visible(const std::string& text) {
        const auto texts = VisibleTexts();
        return std::find(texts.begin(), texts.end(), text) != texts.end();
    }
    // Gives null when there are no toasts, when there are several, or when the one listed has
    // already been destroyed. Tests assert on the result before they dereference it.
    ToastController* OnlyToast() {
        if (manager_->ToastObjectList.size() != 1) return nullptr;
        GameObject* toast = manager_->ToastObjectList.front().Get();
        return toast ? toast->GetComponent<ToastController>() : nullptr;
    }

    std::filesystem::path dir_;
    std::unique_ptr<engine::Engine> engine_;
    // Borrowed: the manager belongs to the engine's scene objects, so this is valid only between
    // SetUp and the engine's reset.
    ApplicationDialogManager* manager_ = nullptr;
};

TEST_F(DialogManagerTest, SecondToastReplacesTheFirstAtOnceWithoutFading) {
    manager_->ShowToast("First", true);
    engine_->RunFrames(3);
    // Taken before the second toast replaces the list's entry. A Ref turns false once its object
    // is destroyed, which a raw pointer could not show.
    engine::Ref<GameObject> first = manager_->ToastObjectList.front();
    manager_->ShowToast("Second", true);
    // Hidden in the same frame, not faded out, and freed at its end.
    EXPECT_FALSE(first->ActiveInHierarchy());
    EXPECT_FALSE(Visible("First"));
    EXPECT_TRUE(Visible("Second"));
    engine_->RunFrame();
    EXPECT_FALSE(first);
    ASSERT_NE(OnlyToast(), nullptr);
    EXPECT_EQ(OnlyToast()->TxtMessage->text, "Second");
    // The template itself is never shown.
    EXPECT_FALSE(manager_->Toast->ActiveSelf());
}

TEST_F(DialogManagerTest, AutoHideToastBouncesStaysFiveSecondsThenFadesAndGoes) {
    manager_->ShowToast("Saved", true);
    ToastController* toast = OnlyToast();
    ASSERT_NE(toast, nullptr);
    // The raw toast pointer dangles once the toast is freed, so this Ref is asserted before each
    // later use of it.
    engine::Ref<GameObject> object = toast->GetGameObject();
    EXPECT_FLOAT_EQ(toast->goToast->LocalScale().x, 0.6f);
    engine_->RunFor(ApplicationDialogManager::kToastBounceS + 0.05);
    EXPECT_NEAR(toast->goToast->LocalScale().x, 1.0f, 1e-3);

    // Counted from the end of bounce plus show time, the checks fall at -0.10 s (0.05 - 0.15),
    // then at +0.15 s after another 0.25 s, and last at 0.15 s past the end of the fade.
    engine_->RunFor(ApplicationDialogManager::kToastShowS - 0.15);  // just before the fade
    ASSERT_TRUE(object);
    EXPECT_FLOAT_EQ(toast->Group->alpha, 1.0f);
    engine_->RunFor(0.25);  // inside the fade
    ASSERT_TRUE(object);
    EXPECT_LT(toast->Group->alpha, 1.0f);
    EXPECT_GT(toast->Group->alpha, 0.0f);
    engine_->RunFor(ApplicationDialogManager::kToastFadeS);
    EXPECT_FALSE(object);
    EXPECT_FALSE(Visible("Saved"));
}

TEST_F(DialogManagerTest, ToastWithoutAutoHideStaysUntilTheNextToast) {
    manager_->ShowToast("Sticky", false);
    engine_->RunFor(30);
    ASSERT_NE(OnlyToast(), nullptr);
    EXPECT_FLOAT_EQ(OnlyToast()->Group->alpha, 1.0f);
    EXPECT_TRUE(Visible("Sticky"));
    manager_->ShowToast("Next", true);
    EXPECT_FALSE(Visible("Sticky"));
    EXPECT_TRUE(Visible("Next"));
}

TEST_F(DialogManagerTest, ToastIsSmallerInTheMenuScenes) {
    struct Case {
        const char* scene;
        float scale;
    };
    for (const Case& c :
         {Case{"Splash", 1.0f}, Case{"Login", 0.7f}, Case{"Lobby", 0.7f}, Case{"Game", 1.0f}}) {
        // "Splash" is already active on the first pass. Loading it again would build a second
        // manager, so the load is skipped.
        if (engine::SceneManager::ActiveSceneName() != c.scene) {
            engine::SceneManager::LoadScene(c.scene);
            engine_->RunFrame();
        }
        // Each pass replaces the toast of the pass before, so OnlyToast() still finds a single
        // entry.
        manager_->ShowToast(c.scene, true);
        ASSERT_NE(OnlyToast(), nullptr);
        EXPECT_FLOAT_EQ(OnlyToast()->GetGameObject()->LocalScale().x, c.scale) << c.scene;
    }
}

TEST_F(DialogManagerTest, LoaderWithoutMessageHasNoDots) {
    manager_->ShowLoader("");
    engine_->RunFor(1.0);
    LoaderDialogController* loader = manager_->LoaderDialog;
    EXPECT_TRUE(loader->GetGameObject()->ActiveInHierarchy());
    EXPECT_FALSE(loader->TxtLoadingDot->GetGameObject()->ActiveSelf());
    EXPECT_FALSE(LoaderDialogController::IsStartLoadar);
}

// A plain loader after one with a message: the dots stop and stay hidden.
TEST_F(DialogManagerTest, APlainLoaderStopsTheDotsOfTheOneBefore) {
    manager_->ShowLoader("Connecting");
    engine_->RunFor(0.5);
    manager_->ShowLoader("");
    LoaderDialogController* loader = manager_->LoaderDialog;
    const std::string dots = loader->TxtLoadingDot->text;
    engine_->RunFor(1.0);
    EXPECT_FALSE(LoaderDialogController::IsStartLoadar);
    EXPECT_FALSE(loader->TxtLoadingDot->GetGameObject()->ActiveSelf());
    EXPECT_EQ(loader->TxtLoadingDot->text, dots) << "no animation writes any more";
}

TEST_F(DialogManagerTest, LoaderDotsCountOneTwoThreeEveryThreeTenths) {
    manager_->ShowLoader("Loading");
    LoaderDialogController* loader = manager_->LoaderDialog;
    EXPECT_EQ(loader->TxtLoading->text, "Loading");
    EXPECT_TRUE(loader->TxtLoadingDot->GetGameObject()->ActiveSelf());
    // The text before any step is recorded too, so four steps give five entries and the last two
    // show the wrap from three dots back to one.
    std::vector<std::string> seen{loader->TxtLoadingDot->text};
    for (int step = 0; step < 4; ++step) {
        engine_->RunFor(LoaderDialogController::kDotStepS);
        seen.push_back(loader->TxtLoadingDot->text);
    }
    EXPECT_EQ(seen, (std::vector<std::string>{".", "..", "...", ".", ".."}));

    // A new message restarts the count instead of running a second animation.
    manager_->ShowLoader("Connecting");
    // The count stood at two dots, so a single dot right after the call shows the restart. One
    // step later it must be at two again, not further.
    EXPECT_EQ(loader->TxtLoadingDot->text, ".");
    engine_->RunFor(LoaderDialogController::kDotStepS);
    EXPECT_EQ(loader->TxtLoadingDot->text, "..");

    manager_->HideLoader();
    EXPECT_FALSE(loader->GetGameObject()->ActiveSelf());
    EXPECT_FALSE(LoaderDialogController::IsStartLoadar);
    const std::string frozen = loader->TxtLoadingDot->text;
    engine_->RunFor(1.0);
    EXPECT_EQ(loader->TxtLoadingDot->text, frozen);
}

TEST_F(DialogManagerTest, LoaderPanelShrinksAfterASceneChange) {
    // Set to full size by hand, so the 0.7 read below can only come from the scene change.
    manager_->LoaderDialog->LoaderPanel->SetLocalScale(1.0f);
    engine::SceneManager::LoadScene("Game");
    engine_->RunFrame();
    EXPECT_FLOAT_EQ(manager_->LoaderDialog->LoaderPanel->LocalScale().x, 0.7f);
}

TEST_F(DialogManagerTest, ConfirmationYesRunsOnlyYesAfterTheDialogHasGone) {
    int yes = 0, no = 0;
    // Starts true, so the check below passes only if the yes callback ran and found the dialog
    // already inactive.
    bool shown_during_yes = true;
    ConfirmationDialog* dialog = manager_->confirmationDialog;
    manager_->ShowConfirmationDialog(
        "Leave", "Leave the match?",
        [&] {
            ++yes;
            shown_during_yes = dialog->GetGameObject()->ActiveSelf();
        },
        [&] { ++no; });
    EXPECT_TRUE(dialog->GetGameObject()->ActiveSelf());
    EXPECT_FLOAT_EQ(dialog->DialogPanel->LocalScale().x, 0.7f);
    EXPECT_TRUE(Visible("Leave the match?"));
    // No frame is run after the click: the dialog hides and the callback runs inside Click()
    // itself.
    dialog->BtnYes->Click();
    EXPECT_EQ(yes, 1);
    EXPECT_EQ(no, 0);
    EXPECT_FALSE(shown_during_yes);
    EXPECT_FALSE(Visible("Leave the match?"));
}

TEST_F(DialogManagerTest, ConfirmationNoRunsOnlyNoAndAnEmptyCallbackIsHarmless) {
    int yes = 0, no = 0;
    ConfirmationDialog* dialog = manager_->confirmationDialog;
    manager_->ShowConfirmationDialog(
        "T", "M", [&] { ++yes; }, [&] { ++no; });
    dialog->BtnNo->Click();
    EXPECT_EQ(yes, 0);
    EXPECT_EQ(no, 1);
    // The no callback is empty this time. The click must still close the dialog and must not fall
    // back to yes.
    manager_->ShowConfirmationDialog("T", "M", [&] { ++yes; }, {});
    dialog->BtnNo->Click();
    EXPECT_FALSE(dialog->GetGameObject()->ActiveSelf());
    EXPECT_EQ(yes, 0);
}

TEST_F(DialogManagerTest, InfoDialogSecondCallOverwritesTextsAndAction) {
    int first = 0, second = 0;
    InfoDialogController* info = manager_->InfoDialog;
    manager_->ShowInfoDialog("One", "First message", "OK", [&] { ++first; });
    manager_->ShowInfoDialog("Two", "Second message", "Retry", [&] { ++second; });
    EXPECT_EQ(info->TxtTitle->text, "Two");
    EXPECT_TRUE(Visible("Retry"));
    // The action may reopen the dialog; it must stay open then.
    info->OnClickActionButton = [&] {
        ++second;
        // This call installs a new action while the present one is still running, so the lambda
        // touches nothing after it.
        manager_->ShowInfoDialog("Again", "Reopened", "OK", [] {});
    };
    info->BtnAction->Click();
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
    // Holds only if the click hides the dialog before it runs the action. The other way round, the
    // hide would close the dialog just reopened.
    EXPECT_TRUE(info->GetGameObject()->ActiveSelf());
    EXPECT_EQ(info->TxtTitle->text, "Again");
}

TEST_F(DialogManagerTest, DataLoaderHideWhenNotShownDoesNothingAndScalesByScene) {
    manager_->HideDataLoader();
    EXPECT_FALSE(manager_->DataLoaderDialog->GetGameObject()->ActiveSelf());
    engine::SceneManager::LoadScene("Lobby");
    engine_->RunFrame();
    manager_->ShowDataLoader();
    EXPECT_TRUE(manager_->DataLoaderDialog->GetGameObject()->ActiveSelf());
    EXPECT_FLOAT_EQ(manager_->DataLoaderDialog->GetGameObject()->LocalScale().x, 0.7f);
    manager_->HideDataLoader();
    EXPECT_FALSE(manager_->DataLoaderDialog->GetGameObject()->ActiveSelf());
}

TEST_F(DialogManagerTest, SurvivesSceneChangesAndASecondCopyRemovesItself) {
    // Follows the object's lifetime: comparing Instance with manager_ alone would not prove that
    // the manager is still alive.
    engine::Ref<ApplicationDialogManager> first = manager_;
    engine::SceneManager::LoadScene("Login");
    engine_->RunFrame();
    engine::SceneManager::LoadScene("Splash");  // builds a second manager
    // The surplus manager has to be gone before the roots are counted, so frames are run for the
    // load and the removal.
    engine_->RunFrames(2);
    EXPECT_TRUE(first);
    EXPECT_EQ(ApplicationDialogManager::Instance, manager_);
    int managers = 0;
    for (GameObject* root : engine::AllRoots()) {
        if (root->GetComponent<ApplicationDialogManager>()) ++managers;
    }
    EXPECT_EQ(managers, 1);
    manager_->ShowToast("Still here", true);
    EXPECT_TRUE(Visible("Still here"));
}

TEST_F(DialogManagerTest, CreatingTheManagerTurnsDebugLoggingOff) {
    EXPECT_FALSE(engine::Application::DebugLogging());
}

TEST_F(DialogManagerTest, StartupPopupsShowTextsAndRelayTheirButtons) {
    // Starts false, so it turns true only if the popup passes on the forced flag given to the call
    // below.
    bool forced_seen = false;
    manager_->MaintanaceMessage_->OnClickOk = [&](bool forced) { forced_seen = forced; };
    manager_->ShowMaintenanceMessage("Maintenance", "Back soon", true);
    MaintanaceMessage* popup = manager_->MaintanaceMessage_;
    EXPECT_TRUE(popup->GetGameObject()->ActiveSelf());
    EXPECT_TRUE(popup->Loader->ActiveSelf());
    EXPECT_FLOAT_EQ(popup->DialogPanel->LocalScale().x, 0.8f);  // in "Splash"
    EXPECT_TRUE(Visible("Back soon"));
    popup->BtnAction->Click();
    EXPECT_TRUE(forced_seen);
    EXPECT_FALSE(popup->GetGameObject()->ActiveSelf());

    manager_->ShowAppUpdatePopup("Notice", "Please Update");
    // Visible() compares whole texts, so "Please Update" does not satisfy this. The word has to be
    // drawn on its own by the popup.
    EXPECT_TRUE(Visible("Update"));
    manager_->UpdateApp_->BtnAction->Click();
    EXPECT_TRUE(manager_->UpdateApp_->GetGameObject()->ActiveSelf());  // cannot be closed

    int ok = 0;
    manager_->NotoificationForSplash_->OnClickOk = [&] { ++ok; };
    manager_->ShowNotificationPopup("Notice", "Server says hi");
    manager_->NotoificationForSplash_->BtnAction->Click();
    EXPECT_EQ(ok, 1);
    EXPECT_FALSE(manager_->NotoificationForSplash_->GetGameObject()->ActiveSelf());
}

// Runs the same fixture with debug logging kept on. The base TearDown switches it off again.
class VerboseDialogManagerTest : public DialogManagerTest {
  protected:
    void SetUp() override {
        // Must come before the base SetUp, because the manager is created while the engine starts
        // and turns logging off unless this is set.
        ApplicationDialogManager::KeepDebugLogging(true);
        DialogManagerTest::SetUp();
    }
};

TEST_F(VerboseDialogManagerTest, VerboseKeepsDebugLoggingOn) {
    EXPECT_TRUE(engine::Application::DebugLogging());
}

}  // namespace
}  // namespace korvani::ui
