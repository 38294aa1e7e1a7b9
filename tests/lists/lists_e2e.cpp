// The lobby's lists, notices, chest, bonus and settings through their screens, against the real
// backend and relay on loopback: a signed-up player presses the lobby's buttons and reads what
// the screens show, while the test plays the operator (settings, notices, grants) and the other
// players (settled matches) on the backend. Pictures of the screens go to lists-look/.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "backend/login.h"
#include "backend/login_dialogs.h"
#include "engine/coords.h"
#include "engine/device.h"
#include "engine/sdl/screenshot.h"
#include "engine/time.h"
#include "engine/ui.h"
#include "engine/ui_input.h"
#include "lists/game_notification_dialog.h"
#include "lists/history_panel.h"
#include "lists/info_dialogs.h"
#include "lists/leaderboard_dialog.h"
#include "lists/lobby_list_screens.h"
#include "lists/offer_dialog.h"
#include "lists/settings_popup.h"
#include "lists/video_bonus.h"
#include "online/sound_manager.h"
#include "services_fixture.h"
#include "text_box_check.h"
#include "ui/dialog_views.h"

namespace korvani::testing {
namespace {

using api::test::json;
using online::LobbyController;

class ListsScreensTest : public ServicesFixture {
  protected:
    void SignUp(const std::string& mobile) {
        SignUpThroughScreens("Asha", mobile);
        if (HasFatalFailure()) return;
        // The arrival's notice and banners, then the screen is the player's.
        RunFor(0.5);
        CloseArrivalPopups();
        me.user_id = Preferences::GetUserId();
        me.token = Preferences::GetSessionToken();
        me.device = engine::Application::DeviceUniqueIdentifier();
        me.mobile = mobile;
        ASSERT_FALSE(me.user_id.empty());
    }
    void CloseArrivalPopups() {
        if (auto* s = Screens()) {
            s->Info.Notice->Root->SetActive(false);
            s->Info.Banner->Close();
        }
    }
    void RunFor(double seconds) {
        const auto until = std::chrono::steady_clock::now() +
                           std::chrono::milliseconds(static_cast<int>(seconds * 1000));
        RunUntil([&] { return std::chrono::steady_clock::now() >= until; });
    }
    static lists::LobbyListScreens* Screens() {
        return LobbyController::Instance ? LobbyController::Instance->ListScreens : nullptr;
    }
    static LobbyController* Lobby() { return LobbyController::Instance; }
    api::Minor Bonus() { return h.backend->BalancesOf(me.user_id)->bonus; }
    void Grant(const std::string& user, double units) {
        std::string error;
        ASSERT_TRUE(h.backend->GrantGold(user, static_cast<api::Minor>(units * 100),
                                         api::Purse::Deposit,
                                         "grant:" + user + std::to_string(units), error))
            << error;
    }
    // A two-seat match settled now: `winner` takes the prize of the fee.
    void Settle(const std::string& match, const std::string& winner, const std::string& loser,
                const std::string& bet_id) {
        json stake = h.Internal("match/stake", {{"MatchId", match},
                                                {"RoomName", "room-" + match},
                                                {"BetId", bet_id},
                                                {"GameMode", "Classic"},
                                                {"MaxPlayer", 2},
                                                {"Players", {winner, loser}}});
        ASSERT_TRUE(stake["Ok"]) << match << " " << stake.dump();
        h.clock.AdvanceMs(1000);  // the match takes a while: its prize comes after its stake
        json settle =
            h.Internal("match/settle", {{"MatchId", match},
                                        {"BetId", bet_id},
                                        {"GameMode", "Classic"},
                                        {"MaxPlayer", 2},
                                        {"Ranks",
                                         {{{"UserId", winner}, {"Rank", 1}, {"IsLeft", false}},
                                          {{"UserId", loser}, {"Rank", 2}, {"IsLeft", false}}}}});
        ASSERT_TRUE(settle["Ok"]) << settle.dump();
    }
    // The screen as a phone draws it, written to lists-look/, its texts checked against their
    // boxes. Draws with the SDL back end from here on.
    void Shoot(const std::string& name) {
        const auto dir = std::filesystem::current_path() / "lists-look";
        std::filesystem::create_directories(dir);
        engine::sdl::ScreenshotOptions options;
        options.frames = 3;
        auto error =
            engine::sdl::RenderSceneToPng(*engine_, "", (dir / (name + ".png")).string(), options);
        ASSERT_EQ(error, std::nullopt) << *error;
        ExpectTextsInsideTheirBoxes(name);
    }
    void Confirm() {
        ui::ConfirmationDialog* c = Dialogs().confirmationDialog;
        ASSERT_TRUE(RunUntil([&] { return c->GetGameObject()->ActiveInHierarchy(); }));
        c->ClickYes();
    }
    void Tap(engine::Vec2 at) {
        engine_->GetInputQueue().TapCanvas(at);
        engine_->RunFrames(3);
    }
    // Drags the list upwards from its lower part until it shows its end (at most `drags_max`).
    int DragToTheEnd(engine::ScrollList* list, int drags_max) {
        const engine::Rect box = engine::CanvasRectOf(list->GetGameObject());
        int drags = 0;
        while (list->ScrollOffset() < list->MaxScroll() && drags < drags_max) {
            Drag({box.x + box.w / 2, box.y + box.h * 0.2f},
                 {box.x + box.w / 2, box.y + box.h * 0.8f});
            ++drags;
        }
        return drags;
    }
    static bool Within(const engine::GameObject* g, const engine::GameObject* root) {
        for (; g; g = g->Parent())
            if (g == root) return true;
        return false;
    }
    static bool Inside(const engine::Rect& inner, const engine::Rect& outer) {
        return inner.x >= outer.x - 0.5f && inner.y >= outer.y - 0.5f &&
               inner.x + inner.w <= outer.x + outer.w + 0.5f &&
               inner.y + inner.h <= outer.y + outer.h + 0.5f;
    }
    api::test::SignedIn me;
};

TEST_F(ListsScreensTest, AHistoryOfFortyEntriesScrollsToItsOldestByDragging) {
    for (const auto& [name, value] :
         {std::pair{"start_deposit", "0"}, std::pair{"start_bonus", "0"}})
        ASSERT_TRUE(h.backend->SetSetting(name, value));
    h.clock.AdvanceMs(6000);
    SignUp("9400000371");
    constexpr int kEntries = 40;
    for (int i = 1; i <= kEntries; ++i) {
        Grant(me.user_id, i);  // the oldest is 1, the newest 40
        h.clock.AdvanceMs(1000);
    }
    Lobby()->BtnSettings->Click();
    Screens()->Settings->BtnHistory->Click();
    lists::HistoryPanelController* history = Screens()->History.Panel;
    ASSERT_TRUE(RunUntil([&] {
        return history->Rows.size() >= kEntries && history->Rows[kEntries - 1].object->ActiveSelf();
    }));
    RunFor(0.5);  // the dialog has opened
    engine::ScrollList* list = history->List;
    const engine::Rect box = engine::CanvasRectOf(list->GetGameObject());
    const auto& newest = history->Rows[0];
    const auto& oldest = history->Rows[kEntries - 1];
    EXPECT_EQ(newest.amount->text, "40");
    EXPECT_EQ(oldest.amount->text, "1");
    EXPECT_TRUE(Inside(engine::CanvasRectOf(newest.object), box));
    EXPECT_FALSE(Inside(engine::CanvasRectOf(oldest.object), box));
    // Below the box the oldest is not hit either: a finger there does not reach it.
    const engine::Rect oldest_rect = engine::CanvasRectOf(oldest.object);
    EXPECT_FALSE(
        Within(engine::UiInput::HitTest({oldest_rect.x + 20, oldest_rect.y + 20}), oldest.object));

    const int drags = DragToTheEnd(list, 20);
    EXPECT_LT(drags, 20) << "the end was never reached";
    EXPECT_FLOAT_EQ(list->ScrollOffset(), list->MaxScroll());
    EXPECT_TRUE(Inside(engine::CanvasRectOf(oldest.object), box));
    EXPECT_FALSE(Inside(engine::CanvasRectOf(newest.object), box));
    // It stops there: another drag moves nothing.
    const float end = list->ScrollOffset();
    Drag({box.x + box.w / 2, box.y + 100}, {box.x + box.w / 2, box.y + box.h - 100});
    EXPECT_FLOAT_EQ(list->ScrollOffset(), end);
    Shoot("history_scrolled");

    // A tab starts its list at the top again.
    history->Tabs[2]->Click();  // Deposit: every grant
    EXPECT_FLOAT_EQ(list->ScrollOffset(), 0);
}

TEST_F(ListsScreensTest, AFullLeaderboardScrollsToItsLastPlaceByDragAndBackByTheWheel) {
    SignUp("9400000401");
    const auto loser = h.NewPlayer("9400000402");
    Grant(loser.user_id, 5000);
    constexpr int kWinners = 30;
    for (int i = 0; i < kWinners; ++i) {
        const auto p = h.NewPlayer(fmt::format("94000005{:02}", i));
        Grant(p.user_id, 100);
        Settle(fmt::format("full{}", i), p.user_id, loser.user_id, "on-10");
    }
    Lobby()->BtnLeaderboard->Click();
    lists::LeaderboardDialogController* board = Screens()->Leaderboard;
    ASSERT_TRUE(RunUntil([&] {
        return board->Rows.size() >= kWinners && board->Rows[kWinners - 1].object->ActiveSelf();
    }));
    RunFor(0.5);
    engine::ScrollList* list = board->List;
    const engine::Rect box = engine::CanvasRectOf(list->GetGameObject());
    const auto& last = board->Rows[kWinners - 1];
    EXPECT_EQ(last.rank->text, "30");
    EXPECT_FALSE(Inside(engine::CanvasRectOf(last.object), box));
    const int drags = DragToTheEnd(list, 20);
    EXPECT_LT(drags, 20) << "the last place was never reached";
    EXPECT_TRUE(Inside(engine::CanvasRectOf(last.object), box));
    Shoot("leaderboard_scrolled");
    // The mouse wheel over the list brings the first place back, and stops there.
    engine_->GetInputQueue().MovePointer(
        engine::CanvasToScreen(engine::Vec2{box.x + box.w / 2, box.y + box.h / 2}));
    const float end = list->ScrollOffset();
    engine_->GetInputQueue().Wheel(1);
    engine_->RunFrames(1);
    ASSERT_LT(list->ScrollOffset(), end);
    Shoot("leaderboard_wheel");  // rows cut at the box's edges
    for (int i = 0; i < 40 && list->ScrollOffset() > 0; ++i) {
        engine_->GetInputQueue().Wheel(1);
        engine_->RunFrames(1);
    }
    EXPECT_FLOAT_EQ(list->ScrollOffset(), 0);
    EXPECT_TRUE(Inside(engine::CanvasRectOf(board->Rows[0].object), box));
}

TEST_F(ListsScreensTest, AfterAScrollATapOpensTheNoticeUnderTheFingerAndItsDeleteButtonWorks) {
    SignUp("9400000381");
    constexpr int kNotices = 30;
    std::string error;
    for (int i = 1; i <= kNotices; ++i) {
        ASSERT_FALSE(h.backend
                         ->PublishNotice(me.user_id, "Notice " + std::to_string(i),
                                         "Text of notice " + std::to_string(i), error)
                         .empty())
            << error;
        h.clock.AdvanceMs(1000);
    }
    Lobby()->BtnNotifications->Click();
    lists::GameNotificationDialog* inbox = Screens()->Notifications;
    ASSERT_TRUE(RunUntil([&] {
        return inbox->Rows.size() > kNotices && inbox->Rows[kNotices].object->ActiveSelf();
    }));  // the thirty and the seeded welcome
    RunFor(0.5);
    engine::ScrollList* list = inbox->List;
    const engine::Rect box = engine::CanvasRectOf(list->GetGameObject());
    Drag({box.x + 300, box.y + 150}, {box.x + 300, box.y + 150 + 4 * 124});
    ASSERT_GT(list->ScrollOffset(), 3 * 124);
    EXPECT_FALSE(inbox->Detail->Root->ActiveInHierarchy()) << "the drag opened a notice";

    // The finger lands on the row drawn nearest the box's middle (one scrolled into view): that
    // row opens, nothing else.
    int under = -1;
    float nearest = box.h;
    for (std::size_t i = 0; i < inbox->Rows.size(); ++i) {
        if (!inbox->Rows[i].object->ActiveSelf()) continue;
        const engine::Rect r = engine::CanvasRectOf(inbox->Rows[i].object);
        const float off = std::abs(r.y + r.h / 2 - (box.y + box.h / 2));
        if (off < nearest) {
            nearest = off;
            under = static_cast<int>(i);
        }
    }
    ASSERT_GE(under, 5) << "the middle row is not one scrolled into view";
    const engine::Rect row =
        engine::CanvasRectOf(inbox->Rows[static_cast<std::size_t>(under)].object);
    const engine::Vec2 finger{box.x + 300, row.y + row.h / 2};
    const std::string subject = inbox->Rows[static_cast<std::size_t>(under)].subject->text;
    Shoot("inbox_scrolled");
    Tap(finger);
    ASSERT_TRUE(inbox->Detail->Root->ActiveInHierarchy());
    EXPECT_EQ(inbox->Detail->TxtSubject->text, subject);
    EXPECT_EQ(inbox->Detail->TxtContent->text,
              "Text of notice " + subject.substr(std::string("Notice ").size()));
    inbox->Detail->Root->SetActive(false);

    // The same row's delete button, tapped on the screen, asks and deletes that notice.
    engine::GameObject* remove =
        inbox->Rows[static_cast<std::size_t>(under)].remove->GetGameObject();
    const engine::Rect r = engine::CanvasRectOf(remove);
    Tap({r.x + r.w / 2, r.y + r.h / 2});
    Confirm();
    EXPECT_EQ(inbox->Notices().size(), static_cast<std::size_t>(kNotices));
    for (const auto& n : inbox->Notices())
        EXPECT_NE(n.subject.str(), subject);
}

TEST_F(ListsScreensTest, AReturningPlayerSeesTheOperatorsOneLineNoticeOnArrival) {
    ASSERT_TRUE(h.backend->SetSetting("notice", "Servers rest at 02:00 tonight."));
    h.clock.AdvanceMs(6000);
    ASSERT_TRUE(ReachScene("Login"));
    ASSERT_TRUE(RunUntil([] { return Login::Instance != nullptr; }));
    // Not new: the account's details were completed on an earlier visit, its number is known.
    const std::string mobile = "9400000391";
    me = h.NewPlayer(mobile);
    ASSERT_TRUE(h.Rpc("profilecomplete", {{"userName", "Ravi391"}}, me)["Status"]);
    Login::Instance->InputUsername->SetText(mobile);
    Login::Instance->InputPassword->SetText("secret1");
    Login::Instance->OnClickMain();
    ASSERT_TRUE(ReachScene("Lobby"));
    ASSERT_TRUE(RunUntil([] { return LobbyController::Instance != nullptr; }));
    lists::NoticeDialogController* notice = Screens()->Info.Notice;
    ASSERT_TRUE(RunUntil([&] { return notice->Root->ActiveInHierarchy(); }));
    EXPECT_EQ(notice->TxtNotice->text, "Servers rest at 02:00 tonight.");
    // Straight to the notice: the details form of a new account is not asked for.
    EXPECT_FALSE(Lobby()->loginDetailDialog->GetGameObject()->ActiveInHierarchy());
    EXPECT_EQ(Preferences::GetIsFromLogin(), 0);  // once per arrival
    Screens()->Info.Banner->Close();
    Shoot("arrival_notice");
}

TEST_F(ListsScreensTest, TheLeaderboardRanksThePeriodsSettledMatchesAndCountsDown) {
    SignUp("9400000301");
    const auto b = h.NewPlayer("9400000302");
    const auto c = h.NewPlayer("9400000303");
    for (const std::string& who : {me.user_id, b.user_id, c.user_id})
        Grant(who, 2000);
    Settle("lb1", c.user_id, b.user_id, "on-50");
    Settle("lb2", c.user_id, b.user_id, "on-50");
    Settle("lb3", me.user_id, b.user_id, "on-10");
    Settle("lb4", b.user_id, me.user_id, "on-500");

    Lobby()->BtnLeaderboard->Click();
    lists::LeaderboardDialogController* board = Screens()->Leaderboard;
    ASSERT_TRUE(RunUntil([&] { return board->Rows[2].object->ActiveInHierarchy(); }));
    EXPECT_FALSE(board->Rows[3].object->ActiveInHierarchy());
    struct Want {
        std::string name, amount;
        bool tag;
    };
    const Want want[] = {
        {"player0302", "900", true}, {"player0303", "180", true}, {"Asha301", "18", true}};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const auto& row = board->Rows[static_cast<std::size_t>(i)];
        EXPECT_EQ(row.name->text, want[i].name);
        EXPECT_EQ(row.amount->text, want[i].amount);
        EXPECT_EQ(row.rank_tag->sprite, "rank_" + std::to_string(i + 1));
    }
    // The player's own row wears the "self" background, not the third place's.
    EXPECT_NE(board->Rows[2].background->color, board->Rows[1].background->color);
    EXPECT_NE(board->Rows[2].background->color, board->Rows[0].background->color);
    // The day ends at the server's midnight (its clock started at 00:00 UTC).
    ASSERT_TRUE(board->CountdownRow->ActiveInHierarchy());
    const std::string first = board->TxtCountdown->text;
    EXPECT_EQ(first.rfind("Ends in: 23h:59m:", 0), 0u) << first;
    EXPECT_TRUE(RunUntil([&] { return board->TxtCountdown->text != first; }));
    EXPECT_LT(board->TxtCountdown->text, first);
    Shoot("leaderboard");

    // The daily tab again asks nothing; all time asks once and shows no countdown.
    const int asked = board->Requests();
    board->Tabs[0]->Click();
    EXPECT_EQ(board->Requests(), asked);
    board->Tabs[3]->Click();
    EXPECT_EQ(board->Requests(), asked + 1);
    ASSERT_TRUE(RunUntil([&] { return !board->CountdownRow->ActiveInHierarchy(); }));
    EXPECT_EQ(board->Shown(), lists::LeaderboardDialogController::LeaderboardType::AllTime);
}

TEST_F(ListsScreensTest, TheHistoryTabsShowTheLedgersGamesDepositsAndWithdrawals) {
    // A new account starts without gold; stakes may come from the bonus purse whole.
    for (const auto& [name, value] :
         {std::pair{"start_deposit", "0"}, std::pair{"start_bonus", "0"},
          std::pair{"bonus_percent", "100"}, std::pair{"min_withdrawal", "10"}})
        ASSERT_TRUE(h.backend->SetSetting(name, value));
    h.clock.AdvanceMs(6000);
    SignUp("9400000311");
    const auto b = h.NewPlayer("9400000312");
    Grant(b.user_id, 100);
    // Games only: the chest (collected on its screen) and a match won.
    Lobby()->BtnChest->Click();
    lists::OfferDialogController* chest = Screens()->Chest;
    ASSERT_TRUE(RunUntil([&] { return chest->BtnCollect->interactable; }));
    chest->BtnCollect->Click();
    ASSERT_TRUE(RunUntil([&] { return !chest->Root->ActiveInHierarchy(); }));
    h.clock.AdvanceMs(60 * 1000);
    Settle("h1", me.user_id, b.user_id, "on-10");
    h.clock.AdvanceMs(60 * 1000);

    Lobby()->BtnSettings->Click();
    Screens()->Settings->BtnHistory->Click();
    lists::HistoryPanelController* history = Screens()->History.Panel;
    ASSERT_TRUE(RunUntil([&] { return history->Rows[2].object->ActiveInHierarchy(); }));
    EXPECT_FALSE(history->Rows[3].object->ActiveInHierarchy());
    // All: the server's order (newest first there); the prize came last.
    EXPECT_EQ(history->Rows[0].narration->text, "Game winnings");
    EXPECT_EQ(history->Rows[2].narration->text, "Free chest");
    Shoot("history");
    history->Tabs[2]->Click();  // Deposit
    EXPECT_EQ(history->TxtNoData->text, lists::HistoryPanelController::kNoDataText);
    EXPECT_FALSE(history->Rows[0].object->ActiveInHierarchy());
    const int filterings = history->Filterings();
    history->Tabs[2]->Click();  // the tab already shown: nothing again
    EXPECT_EQ(history->Filterings(), filterings);
    history->Tabs[1]->Click();  // Game
    EXPECT_EQ(history->Shown().size(), 3u);
    EXPECT_EQ(history->TxtNoData->text, "");

    // A deposit and a withdrawal join the ledger; each has its tab.
    Grant(me.user_id, 25);
    ASSERT_TRUE(h.Rpc("setupiid", {{"UPIId", "asha@upi"}}, me)["Status"]);
    const json w = h.Rpc("withdrawalrequest",
                         {{"Amount", "10"}, {"IsPaytmAc", "False"}, {"Method", "UPI"}}, me);
    ASSERT_TRUE(w["Status"]) << w.dump();
    history->SetActive(false);
    history->SetActive(true);
    ASSERT_TRUE(RunUntil([&] { return history->Rows[4].object->ActiveInHierarchy(); }));
    history->Tabs[2]->Click();
    ASSERT_EQ(history->Shown().size(), 1u);
    EXPECT_EQ(history->Rows[0].amount->text, "25");
    history->Tabs[3]->Click();
    ASSERT_EQ(history->Shown().size(), 1u);
    EXPECT_EQ(history->Rows[0].kind->text, "Debit");
    // A ledger that arrives after the panel was closed is dropped.
    const int before_close = history->Filterings();
    history->SetActive(true);
    history->SetActive(false);
    RunFor(0.5);
    EXPECT_EQ(history->Filterings(), before_close);
}

TEST_F(ListsScreensTest, AnOperatorsNoticeShowsWithTheBadgeAndDeletingTheLastUnreadPublishesZero) {
    SignUp("9400000321");
    std::string error;
    ASSERT_FALSE(
        h.backend->PublishNotice("", "Festival week", "Double gold all week", error).empty())
        << error;
    h.clock.AdvanceMs(1000);
    ASSERT_FALSE(h.backend->PublishNotice(me.user_id, "For you", "A gift awaits", error).empty());
    // The lobby's refresh brings the count: the seeded welcome and the two new ones.
    Lobby()->RequestPlayerProfileData();
    ASSERT_TRUE(RunUntil([] { return Lobby()->TxtUnreadCount->text == "3"; }));
    EXPECT_TRUE(Lobby()->UnreadMessagePanel->ActiveInHierarchy());

    Lobby()->BtnNotifications->Click();
    lists::GameNotificationDialog* inbox = Screens()->Notifications;
    ASSERT_TRUE(RunUntil([&] { return inbox->Rows[2].object->ActiveInHierarchy(); }));
    EXPECT_EQ(inbox->Rows[0].subject->text, "For you");
    EXPECT_EQ(inbox->Rows[0].subject->font_style, engine::FontStyle::kBold);
    Shoot("inbox");

    // Reading one: its detail opens, the badge says 2, and the server knows.
    inbox->Rows[0].open->Click();
    EXPECT_TRUE(inbox->Detail->Root->ActiveInHierarchy());
    EXPECT_EQ(inbox->Detail->TxtContent->text, "A gift awaits");
    EXPECT_EQ(Lobby()->TxtUnreadCount->text, "2");
    EXPECT_EQ(inbox->Rows[0].subject->font_style, engine::FontStyle::kNormal);
    inbox->Detail->Root->SetActive(false);
    inbox->Rows[1].open->Click();
    inbox->Detail->Root->SetActive(false);
    EXPECT_EQ(Lobby()->TxtUnreadCount->text, "1");
    // Deleting the last unread one publishes 0: the badge goes.
    inbox->Rows[2].remove->Click();
    Confirm();
    EXPECT_EQ(inbox->Notices().size(), 2u);
    EXPECT_FALSE(Lobby()->UnreadMessagePanel->ActiveInHierarchy());
    EXPECT_EQ(Lobby()->TxtUnreadCount->text, "0");
    EXPECT_TRUE(RunUntil([&] {
        return h.Rpc("getuserdata", {{"UserId", me.user_id}}, me)["Data"]["UnreadMsg"] == 0;
    })) << "the server still counts unread notices";
    // Delete all acts only while its switch is on.
    inbox->BtnDeleteAll->Click();
    EXPECT_FALSE(Dialogs().confirmationDialog->GetGameObject()->ActiveInHierarchy());
    inbox->ToggleDeleteAll->Click();
    inbox->BtnDeleteAll->Click();
    Confirm();
    EXPECT_TRUE(inbox->Notices().empty());
    EXPECT_TRUE(RunUntil([&] {
        return h.Get("api/getgamenoticelist?UserId=" + me.user_id, me.token).Json()["data"].empty();
    }));
}

TEST_F(ListsScreensTest, TheChestOpensWhenTheServerSaysNotWhenTheDevicesClockRunsAhead) {
    // A chest of two minutes, so that the phone's countdown (a tick a frame at most) ends soon.
    ASSERT_TRUE(h.backend->SetSetting("chest_cooldown_s", "120"));
    h.clock.AdvanceMs(6000);
    SignUp("9400000331");
    const api::Minor before = Bonus();
    Lobby()->BtnChest->Click();
    lists::OfferDialogController* chest = Screens()->Chest;
    // Never collected: the collect button wakes at once.
    ASSERT_TRUE(RunUntil([&] { return chest->BtnCollect->interactable; }));
    EXPECT_EQ(chest->TxtCoin->text, "20 Amount");
    EXPECT_EQ(chest->TxtTimer->text, lists::kChestReadyText);
    chest->BtnCollect->Click();
    ASSERT_TRUE(RunUntil([&] { return !chest->Root->ActiveInHierarchy(); }));
    EXPECT_EQ(Bonus(), before + 20 * 100);

    // Open again: two minutes to go by the server.
    Lobby()->BtnChest->Click();
    ASSERT_TRUE(RunUntil([&] { return !chest->TxtTimer->text.empty(); }));
    EXPECT_EQ(chest->TxtTimer->text, "Next FREE Magic Chest In\n02:00");
    EXPECT_FALSE(chest->BtnCollect->interactable);
    Shoot("chest");
    // The device's clock races ahead: the countdown ends and the button wakes, but the server,
    // whose clock did not move, credits nothing.
    engine::Time::SetTimeScale(100);
    ASSERT_TRUE(
        RunUntil([&] { return chest->BtnCollect->interactable; }, std::chrono::seconds(30)));
    engine::Time::SetTimeScale(1);
    chest->BtnCollect->Click();
    RunFor(1.0);
    EXPECT_EQ(Bonus(), before + 20 * 100);
    EXPECT_TRUE(chest->Root->ActiveInHierarchy());
    // When the server's two minutes are over, it opens.
    h.clock.AdvanceMs(120 * 1000);
    chest->Close();
    Lobby()->BtnChest->Click();
    ASSERT_TRUE(RunUntil([&] { return chest->BtnCollect->interactable; }));
    chest->BtnCollect->Click();
    ASSERT_TRUE(RunUntil([&] { return !chest->Root->ActiveInHierarchy(); }));
    EXPECT_EQ(Bonus(), before + 2 * 20 * 100);
    int chests = 0;
    const json ledger = json::parse(h.backend->LedgerJson(me.user_id));
    for (const auto& t : ledger["History"])
        chests += t.value("naration", "") == "Free chest";
    EXPECT_EQ(chests, 2);
    EXPECT_TRUE(h.LedgerBalanced());
}

TEST_F(ListsScreensTest, TheVideoBonusPaysOnceAfterTheAdvertAndRefusesItsTokenAgain) {
    SignUp("9400000341");
    const api::Minor before = Bonus();
    Lobby()->BtnVideoBonus->Click();
    lists::PopupWatchVideo* popup = Screens()->VideoBonus;
    ASSERT_TRUE(RunUntil([&] { return popup->Root->ActiveInHierarchy(); }));
    EXPECT_EQ(popup->TxtBonus->text, "1 Video + 10 Chips");
    Shoot("video_bonus");
    popup->BtnWatch->Click();
    auto* advert = static_cast<lists::SandboxAdvertPanel*>(popup->Adverts);
    ASSERT_TRUE(RunUntil([&] { return advert->Playing(); }));
    const std::string token = popup->Token();
    ASSERT_FALSE(token.empty());
    Shoot("advert");
    // The advert plays its five seconds, on the phone and by the server's clock.
    h.clock.AdvanceMs(5000);
    ASSERT_TRUE(
        RunUntil([&] { return !popup->Root->ActiveInHierarchy(); }, std::chrono::seconds(20)));
    EXPECT_FALSE(advert->Playing());
    EXPECT_EQ(Bonus(), before + 10 * 100);
    // The same token again, and a forged one, pay nothing.
    EXPECT_EQ(h.Rpc("redeemvideobonus", {{"UserId", me.user_id}, {"Token", token}}, me)["Message"],
              "This advert was already rewarded");
    std::string forged = token;
    forged.back() = forged.back() == 'a' ? 'b' : 'a';
    EXPECT_EQ(h.Rpc("redeemvideobonus", {{"UserId", me.user_id}, {"Token", forged}}, me)["Message"],
              "The advert could not be verified");
    EXPECT_EQ(Bonus(), before + 10 * 100);
    EXPECT_TRUE(h.LedgerBalanced());
}

TEST_F(ListsScreensTest, TheSwitchesApplyAtOnceAndLogoutDoesNotSignInAgainAfterARestart) {
    SignUp("9400000351");
    Lobby()->BtnSettings->Click();
    lists::SettingPopupHandeller* settings = Screens()->Settings;
    ASSERT_TRUE(settings->Root->ActiveInHierarchy());
    // First start switched the five main ones on.
    EXPECT_TRUE(settings->Switches[0]->IsOn());
    EXPECT_TRUE(settings->Switches[1]->IsOn());
    EXPECT_TRUE(settings->Switches[4]->IsOn());
    EXPECT_FALSE(settings->Switches[7]->IsOn());
    Shoot("settings");
    online::SoundManager* sound = online::SoundManager::Instance;
    ASSERT_NE(sound, nullptr);
    engine_->RunFrames(2);
    EXPECT_EQ(sound->LobbyMusic->Volume(), 1.0f);
    settings->Switches[1]->Click();  // music off
    settings->Switches[0]->Click();  // sound off
    settings->Switches[4]->Click();  // chat off
    settings->Switches[7]->Click();  // hide online status on
    engine_->RunFrames(1);
    EXPECT_EQ(sound->LobbyMusic->Volume(), 0.0f);
    EXPECT_EQ(Preferences::GetInt(PrefKeys::kSoundOn), 0);
    EXPECT_EQ(Preferences::GetInt(PrefKeys::kGameChatOn), 0);  // what the match's chat reads
    EXPECT_EQ(Preferences::GetInt(PrefKeys::kHideOnlineStatusOn), 1);
    // Every other sound source of the scene goes quiet with the sound switch.
    for (engine::AudioSource* source :
         engine::GameObject::FindObjectsOfType<engine::AudioSource>(true))
        if (source != sound->LobbyMusic && source != sound->SearchingLoop) {
            EXPECT_EQ(source->Volume(), 0.0f) << source->GetGameObject()->Name();
        }

    settings->BtnLogout->Click();
    Confirm();
    ASSERT_TRUE(ReachScene("Login"));
    EXPECT_FALSE(Preferences::GetLoginInfo());
    EXPECT_EQ(Preferences::GetSessionToken(), "");
    // The server ended the session as well: the old token signs nothing in any more.
    EXPECT_TRUE(RunUntil(
        [&] {
            return h.Rpc("getuserdata", {{"UserId", me.user_id}}, me)["Message"] == "Logout";
        },
        std::chrono::seconds(5)));

    // A restart on the same phone: the login screen stays, the switches are as left.
    engine_.reset();
    ui::ApplicationDialogManager::Instance = nullptr;
    engine::EngineConfig config;
    config.data_dir = dir_.string();
    config.first_scene = app::kSplashScene;
    engine_ = std::make_unique<engine::Engine>(std::move(config));
    app::RegisterScenes(app::AppSettings{});
    app::InstallStartupPath(*engine_);
    engine_->Start();
    ASSERT_TRUE(ReachScene("Login"));
    RunFor(2.0);
    EXPECT_EQ(engine::SceneManager::ActiveSceneName(), "Login");
    EXPECT_EQ(Preferences::GetInt(PrefKeys::kMusicOn), 0);
    EXPECT_EQ(Preferences::GetInt(PrefKeys::kSoundOn), 0);
    EXPECT_EQ(Preferences::GetInt(PrefKeys::kGameChatOn), 0);
    EXPECT_EQ(Preferences::GetInt(PrefKeys::kHideOnlineStatusOn), 1);
}

TEST_F(ListsScreensTest, TheRulesBannersAndNoticeShowTheOperatorsContent) {
    std::string error;
    ASSERT_TRUE(h.backend->SetContent("rules",
                                      json::array({"Roll a six to bring a pin out.", "  ",
                                                   "Land on a lone pin to send it home."}),
                                      error))
        << error;
    ASSERT_TRUE(h.backend->SetContent(
        "banners",
        json::array({{{"Id", "1"}, {"ImageUrl", ""}, {"SliderText", "Diwali cup"}, {"Url", ""}}}),
        error))
        << error;
    ASSERT_TRUE(h.backend->SetSetting("notice", "Servers rest at 02:00 tonight."));
    h.clock.AdvanceMs(6000);
    SignUp("9400000361");
    // The rules the lobby fetched on arrival: a blank paragraph keeps its place without its
    // background.
    ASSERT_TRUE(RunUntil([] { return Preferences::GetGameRules().Rules.size() == 3; }));
    Lobby()->BtnRules->Click();
    lists::RuleDialogController* rules = Screens()->Info.Rules;
    ASSERT_EQ(rules->Paragraphs.size(), 3u);
    EXPECT_NE(rules->Paragraphs[0]->FindChild("Background"), nullptr);
    EXPECT_EQ(rules->Paragraphs[1]->FindChild("Background"), nullptr);
    Shoot("rules");
    rules->Close();
    EXPECT_TRUE(rules->Paragraphs.empty());

    // One banner does not page by itself; two do.
    lists::BannerDialogController* banner = Screens()->Info.Banner;
    banner->OnInit();
    ASSERT_TRUE(RunUntil([&] { return banner->PageViews.size() == 1; }));
    EXPECT_TRUE(banner->Root->ActiveInHierarchy());
    EXPECT_FALSE(banner->AutoPaging);
    EXPECT_EQ(banner->PageViews[0].object->Name(), "Page 1");
    ASSERT_TRUE(h.backend->SetContent(
        "banners",
        json::array(
            {{{"Id", "1"}, {"ImageUrl", ""}, {"SliderText", "Diwali cup"}, {"Url", ""}},
             {{"Id", "2"}, {"ImageUrl", ""}, {"SliderText", "Invite a friend"}, {"Url", ""}}}),
        error));
    h.clock.AdvanceMs(6000);
    banner->OnInit();
    ASSERT_TRUE(RunUntil([&] { return banner->PageViews.size() == 2; }));
    EXPECT_TRUE(banner->AutoPaging);
    // No banners at all: the slider hides.
    ASSERT_TRUE(h.backend->SetContent("banners", json::array(), error));
    h.clock.AdvanceMs(6000);
    banner->OnInit();
    EXPECT_TRUE(RunUntil([&] { return !banner->Root->ActiveInHierarchy(); }));

    // The operator's offers (the lobby's offers button itself still says "Coming Soon!").
    lists::GameOffersDialog* offers = Screens()->Info.Offers;
    offers->InitDialog();
    ASSERT_TRUE(RunUntil([&] { return offers->Rows[0].object->ActiveInHierarchy(); }));
    EXPECT_EQ(offers->Rows[0].title->text, "Double gold weekend");
    EXPECT_FALSE(offers->Rows[1].object->ActiveInHierarchy());
    offers->Root->SetActive(false);

    // The operator's one line.
    lists::NoticeDialogController* notice = Screens()->Info.Notice;
    RPCController::Instance->GetNoticeData(
        [notice](const RPCController::NoticeDataModel& n) { notice->Init(n.Notice.str()); });
    ASSERT_TRUE(RunUntil([&] { return notice->Root->ActiveInHierarchy(); }));
    EXPECT_EQ(notice->TxtNotice->text, "Servers rest at 02:00 tonight.");
}

}  // namespace
}  // namespace korvani::testing
