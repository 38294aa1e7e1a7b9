#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>

#include "backend/preference_store.h"
#include "backend/preferences.h"
#include "backend/startup_checks.h"
#include "engine/coords.h"
#include "engine/draw_list.h"
#include "engine/engine.h"
#include "engine/scene.h"
#include "engine/sdl/sdl_render.h"
#include "engine/world_components.h"
#include "match/game_controller.h"
#include "match/game_scene.h"
#include "match/match_driver.h"
#include "match/pin_container_handller.h"
#include "match/pin_handeller.h"
#include "match/player_controller.h"
#include "movement/pin_movement.h"
#include "online/lobby_controller.h"
#include "online/player_searching.h"
#include "text_box_check.h"
#include "ui/application_dialog_manager.h"

namespace korvani::ui {
namespace {

using engine::GameObject;

// Pictures of the screens at two phone sizes, drawn offscreen by the SDL back end (written into
// text-box-look/ in the test's build folder for a look), each checked for the fault a picture
// shows but no other test sees: a text whose drawn lines leave the widget it belongs to. The
// drawn box is the text's measured size placed in its rect by its alignment, as the renderer
// places it; the widget is the text object's parent.
class TextBoxLookTest : public ::testing::TestWithParam<engine::ScreenSize> {
  protected:
    void SetUp() override {
        size_ = GetParam();
        tag_ = std::to_string(size_.width) + "x" + std::to_string(size_.height);
        dir_ = std::filesystem::current_path() / "text-box-look";
        std::filesystem::create_directories(dir_);
        data_ = std::filesystem::temp_directory_path() /
                ("korvani-text-box-" + tag_ + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(data_);
        Preferences::Install(&plain_, &protected_);
        engine::EngineConfig config;
        config.data_dir = data_.string();
        engine_ = std::make_unique<engine::Engine>(std::move(config));
        Draw();
        engine_->Start();
    }
    // Frames drawn by the SDL back end offscreen, or (to play through a match quickly) by the
    // headless one; texts are fitted with the metrics of the back end that draws.
    void Draw() {
        std::string error;
        auto render = engine::sdl::SdlRender::OpenOffscreen(size_, &error);
        ASSERT_NE(render, nullptr) << error;
        engine_->SetRenderBackend(std::move(render));
    }
    void DrawNothing() {
        engine_->SetRenderBackend(std::make_unique<engine::HeadlessRender>(size_));
    }
    void TearDown() override {
        engine_.reset();
        ApplicationDialogManager::Instance = nullptr;
        Preferences::Install(nullptr, nullptr);
        std::filesystem::remove_all(data_);
    }

    // Writes the picture and checks its texts against their boxes.
    void ShootAndCheck(const std::string& name) {
        engine_->RunFrames(2);
        const std::string path = (dir_ / (name + "-" + tag_ + ".png")).string();
        EXPECT_EQ(engine_->Render().CaptureScreenPng(path), std::nullopt);
        testing::ExpectTextsInsideTheirBoxes(name);
    }

    engine::ScreenSize size_;
    std::string tag_;
    std::filesystem::path dir_, data_;
    MemoryPreferenceStore plain_, protected_;
    std::unique_ptr<engine::Engine> engine_;
};

// A computer match in mid-game (the first offered pin each time) with three of the person's pins
// put on one cell as finished moves would leave them, then the popups of the Game scene over it.
TEST_P(TextBoxLookTest, ComputerMatchAndItsPopups) {
    match::MatchDriver driver(*engine_, 24);
    DrawNothing();
    // The app's Game scene carries the search panel too (its online part).
    engine::SceneManager::RegisterScene(match::kGameSceneName, [] {
        match::BuildGameScene();
        online::AddSearchPanel();
    });
    ASSERT_TRUE(driver.StartOfflineMatch(4, match::MatchDriver::Opponents::kComputer));
    for (int decisions = 0; decisions < 24 && !driver.ResultShown(); ++decisions) {
        if (driver.CanRoll()) {
            driver.TapDice();
        } else if (const auto offered = driver.OfferedPins(); !offered.empty()) {
            driver.TapPin(offered.front()->GetGameObject()->Name());
        }
        if (!driver.RunUntilDecision(20)) break;
    }
    match::GameController* gc = driver.Controller();
    ASSERT_NE(gc, nullptr);
    engine::GameObject* cell = gc->PinContainers[0]->RouteCell(20);
    for (int n = 0; n < 3; ++n) {
        match::PinHandeller* p = driver.Pin(0, n);
        p->GetGameObject()->SetPosition(cell->Position());
        p->CurrentBoardIndex = 20;
        p->CurrentBoardName = cell;
        p->PinWinStatus = false;
        p->RecordAnchor();
    }
    movement::PinMovement::Instance->ResizeAllPins();
    Draw();
    ShootAndCheck("match-stack-of-three");
    // The stack carries its count, at the cell.
    {
        int badges = 0;
        const engine::Vec2 at = engine::WorldToCanvas(cell->Position(), engine::Camera::Main());
        for (const auto& item : engine::BuildDrawList()) {
            if (item.kind != engine::DrawItem::Kind::kText || !item.object ||
                !item.object->Parent() ||
                item.object->Parent()->Name().rfind("StackCount_", 0) != 0)
                continue;
            const engine::Rect r = engine::CanvasRectOf(item.object->Parent());
            if (std::abs(r.Center().x - at.x) > 60.0f || std::abs(r.Center().y - at.y) > 60.0f)
                continue;  // another stack's
            ++badges;
            EXPECT_EQ(item.text, "3");
        }
        EXPECT_EQ(badges, 1);
    }

    GameObject* search_panel = testing::FindAnywhere("SearchingPlayer");
    ASSERT_NE(search_panel, nullptr);
    if (auto* search = search_panel->Parent()->GetComponent<online::PlayerSearchingScript>()) {
        search->SearchingPlayer->SetActive(true);
        const char* names[] = {"You", "Computer 1", "Sree Lakshmi Narayanan Venkataraman",
                               online::PlayerSearchingScript::kWaiting.c_str()};
        for (std::size_t i = 0; i < 4; ++i)
            if (search->SearchingNameList[i]) search->SearchingNameList[i]->text = names[i];
        ShootAndCheck("search-panel");
        search->SearchingPlayer->SetActive(false);
    }
    for (const char* popup :
         {"RulesPopup", "PopupOpenkill1enter", "Info_Popup", "Menu_Popup", "SettingDialog",
          "GameMoveMode", "WaitingDialog", "PlayerHud", "Panel_PopupExit"}) {
        SCOPED_TRACE(popup);
        GameObject* root = testing::FindAnywhere(popup);
        ASSERT_NE(root, nullptr);
        root->SetActive(true);
        ShootAndCheck(std::string("popup-") + popup);
        root->SetActive(false);
    }
}

// The match's banners (the turn prompt, the final prize strip) lie where no seat's panel or dice
// is, at every seat count, so neither hides a player's name, balance or dice.
TEST_P(TextBoxLookTest, BannersCoverNoSeatPanelAndNoDice) {
    match::MatchDriver driver(*engine_, 5);
    ASSERT_TRUE(driver.StartOfflineMatch(4, match::MatchDriver::Opponents::kComputer));
    std::vector<GameObject*> shown;
    std::function<void(GameObject*)> walk = [&](GameObject* g) {
        const std::string& n = g->Name();
        if (n == "DiceObject" || n == "TurnAnimation" || n == "WinAmountPanel") shown.push_back(g);
        for (int i = 0; i < g->ChildCount(); ++i)
            walk(g->GetChild(i));
    };
    for (GameObject* root : engine::AllRoots())
        walk(root);
    for (GameObject* g : shown)
        g->SetActive(true);
    // Long names too: each stays beside its avatar.
    for (GameObject* g : shown)
        if (g->Name() == "DiceObject")
            if (auto* seat = g->Parent()->GetComponent<match::PlayerController>()) {
                if (seat->TxtName) seat->TxtName->text = "Sree Lakshmi Narayanan";
                if (seat->TxtNameShadow) seat->TxtNameShadow->text = "Sree Lakshmi Narayanan";
            }
    ShootAndCheck("banners");
    {
        std::vector<engine::Rect> avatars;
        std::vector<std::pair<std::string, engine::Rect>> names;
        for (const auto& item : engine::BuildDrawList()) {
            if (!item.object) continue;
            if (item.kind == engine::DrawItem::Kind::kSprite && item.object->Name() == "AvatarBack")
                avatars.push_back(item.rect);
            if (item.kind == engine::DrawItem::Kind::kText && item.object->Name() == "TxtName")
                names.emplace_back(item.text, engine::DrawnTextRect(item));
        }
        ASSERT_EQ(avatars.size(), 4u);
        ASSERT_EQ(names.size(), 4u);
        for (const auto& [text, n] : names)
            for (const engine::Rect& a : avatars) {
                const bool apart =
                    n.x + n.w <= a.x || a.x + a.w <= n.x || n.y + n.h <= a.y || a.y + a.h <= n.y;
                EXPECT_TRUE(apart) << "the name \"" << text << "\" runs under an avatar";
            }
    }
    std::vector<std::pair<std::string, engine::Rect>> seats, banners;
    for (const auto& item : engine::BuildDrawList()) {
        if (item.kind != engine::DrawItem::Kind::kSprite || !item.object) continue;
        const std::string& n = item.object->Name();
        if (n == "ImgProfileContainer" || n == "DiceFrame")
            seats.emplace_back(testing::PathOf(item.object), item.rect);
        if (n == "TurnAnimation" || n == "WinAmountPanel") banners.emplace_back(n, item.rect);
    }
    ASSERT_EQ(banners.size(), 2u);
    ASSERT_GE(seats.size(), 8u);
    for (const auto& [bn, b] : banners)
        for (const auto& [sn, r] : seats) {
            const bool apart =
                b.x + b.w <= r.x || r.x + r.w <= b.x || b.y + b.h <= r.y || r.y + r.h <= b.y;
            EXPECT_TRUE(apart) << bn << " covers " << sn;
        }
}

// The seat on turn is lit: exactly one seat's frame glows, the one whose dice is shown, through
// several turns of a computer match.
TEST_P(TextBoxLookTest, TheSeatOnTurnAloneIsLit) {
    match::MatchDriver driver(*engine_, 11);
    ASSERT_TRUE(driver.StartOfflineMatch(4, match::MatchDriver::Opponents::kComputer));
    std::vector<GameObject*> glows;
    std::function<void(GameObject*)> walk = [&](GameObject* g) {
        if (g->Name() == "TurnGlow") glows.push_back(g);
        for (int i = 0; i < g->ChildCount(); ++i)
            walk(g->GetChild(i));
    };
    for (GameObject* root : engine::AllRoots())
        walk(root);
    ASSERT_EQ(glows.size(), 4u);
    for (int decisions = 0; decisions < 12; ++decisions) {
        engine_->RunFrames(1);
        int lit = 0;
        for (GameObject* glow : glows) {
            const GameObject* dice = glow->Parent()->FindChild("DiceObject");
            ASSERT_NE(dice, nullptr);
            EXPECT_EQ(glow->ActiveSelf(), dice->ActiveSelf()) << testing::PathOf(glow);
            lit += glow->ActiveInHierarchy() ? 1 : 0;
        }
        EXPECT_EQ(lit, 1);
        if (decisions == 0) {
            ShootAndCheck("turn-cue");
            DrawNothing();
        }
        if (driver.CanRoll()) {
            driver.TapDice();
        } else if (const auto offered = driver.OfferedPins(); !offered.empty()) {
            driver.TapPin(offered.front()->GetGameObject()->Name());
        }
        if (!driver.RunUntilDecision(20)) break;
    }
}

// A two-seat match against the computer played to its end (the first offered pin each time),
// then its result dialog.
TEST_P(TextBoxLookTest, ComputerMatchResult) {
    match::MatchDriver driver(*engine_, 7);
    DrawNothing();
    ASSERT_TRUE(driver.StartOfflineMatch(2, match::MatchDriver::Opponents::kComputer));
    for (int step = 0; step < 3000 && !driver.ResultShown(); ++step) {
        if (!driver.RunUntilDecision(30)) break;
        if (driver.CanRoll()) {
            driver.TapDice();
        } else if (const auto offered = driver.OfferedPins(); !offered.empty()) {
            driver.TapPin(offered.front()->GetGameObject()->Name());
        }
        engine_->RunFrames(1);
    }
    ASSERT_TRUE(driver.ResultShown()) << driver.BoardText();
    driver.RunFor(1);
    Draw();
    ShootAndCheck("computer-match-result");
}

// The application's dialogs and the start-up popups with the texts they are shown with.
TEST_P(TextBoxLookTest, DialogsAndStartupPopups) {
    match::MatchDriver driver(*engine_, 3);
    ASSERT_TRUE(driver.StartOfflineMatch(2, match::MatchDriver::Opponents::kComputer));
    ApplicationDialogManager* dialogs = ApplicationDialogManager::Instance;
    if (!dialogs) dialogs = CreateApplicationDialogManager();
    ASSERT_NE(dialogs, nullptr);
    dialogs->ShowInfoDialog(LatLongEngine::kOfflineTitle, LatLongEngine::kOfflineMessage,
                            LatLongEngine::kOfflineButton, [] {});
    ShootAndCheck("startup-offline");
    dialogs->HideInfoDialog();
    dialogs->ShowInfoDialog(online::PlayerSearchingScript::kTitle,
                            online::LobbyController::kNoPlayerFound, "OK", [] {});
    ShootAndCheck("no-player-found");
    dialogs->HideInfoDialog();
    dialogs->ShowConfirmationDialog(
        "Exit Game", "Do you really want to leave the match?", [] {}, [] {});
    ShootAndCheck("confirmation");
    dialogs->ShowMaintenanceMessage(
        "Maintenance", "The servers are being improved; please come back in a few minutes.", false);
    ShootAndCheck("startup-maintenance");
    dialogs->ShowAppUpdatePopup("Update", LatLongEngine::kOutdatedMessage);
    ShootAndCheck("startup-update");
}

INSTANTIATE_TEST_SUITE_P(PhoneSizes, TextBoxLookTest,
                         ::testing::Values(engine::ScreenSize{540, 960},
                                           engine::ScreenSize{720, 1280}),
                         [](const auto& info) {
                             return std::to_string(info.param.width) + "x" +
                                    std::to_string(info.param.height);
                         });

}  // namespace
}  // namespace korvani::ui
