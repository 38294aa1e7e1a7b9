/*
 * Builds the leaderboard dialog and fills it from the backend. InitDialog or a tab press leads to
 * Fetch, whose reply goes to ShowBoard; that stores the board, restarts the countdown, sets the
 * banner and schedules FillRows a moment later. The field shown_ ties the steps together: it names
 * the period asked for last, and replies for another period are dropped. Row objects are a pool
 * that grows and is reused from board to board, so FillRows must reset everything a row displays.
 */
#include "lists/leaderboard_dialog.h"

#include <spdlog/spdlog.h>

#include <algorithm>

#include "backend/picture_cache.h"
#include "backend/preferences.h"
#include "backend/rest_client.h"
#include "backend/rpc_controller.h"
#include "engine/ui.h"
#include "lists/list_texts.h"
#include "online/click_sound.h"
#include "online/lobby_look.h"
#include "records/wire.h"
#include "ui/row_list.h"
#include "ui/view_builder.h"

namespace korvani::lists {
namespace {

using engine::Color;
using engine::GameObject;
using ui::Layout;
namespace look = online::look;

// Distance from one row's top to the next, gap included: the list gets a row height of 112 - 10 =
// 102 and a gap of 10.
constexpr float kBoardRowHeight = 112;
constexpr float kBoardFirstRowTop = -700;
const Color kRowPlain = Color::FromHex("#EEF2F9");
const Color kRowSelf = Color::FromHex("#CFE8D6");
// Indexed by rank - 1, so callers must check that the rank is 1 to 3 first.
const Color kRowPlace[3] = {Color::FromHex("#F8E3A3"), Color::FromHex("#E3E7EE"),
                            Color::FromHex("#EFD3BD")};
// The order must follow the LeaderboardType values, because the builder casts the label's index to
// the type.
constexpr const char* kTabLabels[4] = {"Daily", "Weekly", "Monthly", "All Time"};
constexpr float kBoardRowWidth = 920;

// Appends one hidden row to the pool. The object's name comes from the pool size before the push,
// so the first is Row0 and the ninth Row8.
void AddBoardRow(LeaderboardDialogController* dialog) {
    LeaderboardDialogController::Row row;
    row.object =
        ui::AddListRow(dialog->List, "Row" + std::to_string(dialog->Rows.size()), kBoardRowWidth);
    row.background =
        ui::MakeImage("Background", row.object, Layout{.stretch = true}, "rounded", kRowPlain);
    // The tag and the rank text share one spot; FillRows activates exactly one of them per row.
    row.rank_tag =
        ui::MakeImage("RankTag", row.object, Layout{{80, 80}, {60, 0}, {0, 0.5f}}, "rank_1");
    row.rank = ui::MakeText("TxtRank", row.object, Layout{{90, 80}, {60, 0}, {0, 0.5f}}, "", 40,
                            look::kInk, engine::FontStyle::kBold);
    row.picture = ui::MakeImage("ImgPicture", row.object, Layout{{84, 84}, {165, 0}, {0, 0.5f}},
                                std::string(ApplicationManager::kNoAvatar));
    row.name = ui::MakeText("TxtName", row.object, Layout{{420, 80}, {440, 0}, {0, 0.5f}}, "", 38,
                            look::kInk, engine::FontStyle::kBold);
    row.name->alignment = engine::TextAnchor::kMiddleLeft;
    row.name->wrap = false;
    row.amount = ui::MakeText("TxtWinAmount", row.object, Layout{{220, 80}, {-130, 0}, {1, 0.5f}},
                              "", 38, look::kGreen, engine::FontStyle::kBold);
    row.amount->alignment = engine::TextAnchor::kMiddleRight;
    row.amount->wrap = false;
    row.object->SetActive(false);
    dialog->Rows.push_back(row);
}

}  // namespace

// Calls Fetch directly rather than SelectTab: shown_ may already be Daily from the last opening,
// and SelectTab would then return without loading anything. The tabs are set without notifying,
// since their handlers would play a click and start a fetch of their own.
void LeaderboardDialogController::InitDialog() {
    if (Root) Root->SetActive(true);
    for (Row& r : Rows)
        r.object->SetActive(false);
    if (TxtNoData) TxtNoData->text.clear();
    if (Tabs[0]) Tabs[0]->SetIsOnWithoutNotify(true);
    for (int i = 1; i < 4; ++i)
        if (Tabs[i]) Tabs[i]->SetIsOnWithoutNotify(false);
    Fetch(LeaderboardType::Daily);
}

// Fetch moves shown_ before the reply arrives, so pressing a tab that is still loading sends no
// second request.
void LeaderboardDialogController::SelectTab(LeaderboardType type) {
    if (type == shown_) return;
    Fetch(type);
}

void LeaderboardDialogController::Fetch(LeaderboardType type) {
    shown_ = type;
    RPCController* rpc = RPCController::Instance;
    if (!rpc) return;
    ++requests_;
    // The reply can come after the dialog is destroyed, so the callback holds a Ref and checks it
    // instead of keeping the raw pointer.
    engine::Ref<LeaderboardDialogController> self(this);
    rpc->GetLeaderboardData(type, [self, type](const LeaderBoardDataModel& board) {
        LeaderboardDialogController* dialog = self.Get();
        // A reply for a tab left meanwhile is not this tab's list.
        if (!dialog || dialog->shown_ != type) return;
        dialog->ShowBoard(board);
    });
}

void LeaderboardDialogController::ShowBoard(const LeaderBoardDataModel& board) {
    // Kept as a member because FillRows runs after the delay, when the reply's reference may no
    // longer be valid.
    board_ = board;
    Invoke("FillRows", kFillDelayS, [this] { FillRows(); });
    if (CountdownRow) CountdownRow->SetActive(false);
    // The previous period's countdown must end first, or two coroutines would write to the same
    // text.
    countdown_.Stop();
    if (shown_ != LeaderboardType::AllTime) {
        if (CountdownRow) CountdownRow->SetActive(true);
        countdown_ = StartCoroutine(Countdown(board.EndTime));
    }
    const std::string banner = board.OfferImg.str();
    // With no banner address the placeholder sprite is shown without the logo; otherwise the logo
    // appears at once, without waiting for the picture to load.
    if (banner.empty()) {
        if (ImgBanner) ImgBanner->sprite = std::string(ApplicationManager::kBannerNotFound);
        if (Logo) Logo->SetActive(false);
    } else if (ImgBanner) {
        ApplicationManager::GetImageFromURL(banner, ImgBanner, [] {});
        if (Logo) Logo->SetActive(true);
    }
}

// Shows board_ in the pooled rows. With 8 rows and 12 entries, 4 rows are added; with 150 entries
// the pool grows to 100 and the remaining 50 are not shown. Without a List no rows can be added,
// so only the existing ones are used.
void LeaderboardDialogController::FillRows() {
    const std::string me = Preferences::GetUserId();
    const std::size_t wanted =
        std::min(board_.dataList.size(), static_cast<std::size_t>(kRowsShownMax));
    while (List && Rows.size() < wanted)
        AddBoardRow(this);
    std::size_t shown = 0;
    for (const auto& entry : board_.dataList) {
        if (shown >= Rows.size()) break;
        Row& r = Rows[shown++];
        const int rank = entry.Ranke;
        // An empty user id matches nobody, so an entry that also has an empty id is not marked as
        // the player's own.
        const bool self = !me.empty() && entry.UserId.str() == me;
        // The player's own colour wins over a place colour: at rank 2 the row is kRowSelf instead
        // of kRowPlace[1], but still carries the rank_2 tag.
        r.background->color = self                     ? kRowSelf
                              : rank >= 1 && rank <= 3 ? kRowPlace[rank - 1]
                                                       : kRowPlain;
        r.rank_tag->GetGameObject()->SetActive(rank >= 1 && rank <= 3);
        if (rank >= 1 && rank <= 3) r.rank_tag->sprite = "rank_" + std::to_string(rank);
        r.rank->GetGameObject()->SetActive(rank < 1 || rank > 3);
        r.rank->text = std::to_string(rank);
        r.name->text = entry.Name.str();
        r.amount->text = records::FormatAmount(entry.WinAmount);
        // A reused row still holds the picture of the player it showed before, so the placeholder
        // goes in before the load starts.
        r.picture->sprite = std::string(ApplicationManager::kNoAvatar);
        engine::Ref<engine::Image> picture(r.picture);
        RestClient::LoadProfilePicture(entry.PicUrl.str(), [picture](const std::string& sprite) {
            if (engine::Image* image = picture.Get()) image->sprite = sprite;
        });
        r.object->SetActive(true);
    }
    // Rows beyond this board may still show a longer one: after 12 entries, a board of 5 hides
    // rows 5 to 11.
    for (std::size_t i = shown; i < Rows.size(); ++i)
        Rows[i].object->SetActive(false);
    if (TxtNoData) TxtNoData->text = shown == 0 ? kNoDataText : "";
    // Each board starts at its first place.
    if (List) List->ScrollToTop();
}

// Takes the seconds remaining, not a point in time. Zero is shown too: a start of 2 writes 2, 1
// and 0, then the coroutine ends and the last text stays. A negative start writes nothing.
engine::Coroutine LeaderboardDialogController::Countdown(long long seconds) {
    while (seconds >= 0) {
        if (TxtCountdown) TxtCountdown->text = EndsInText(seconds);
        co_await engine::WaitForSeconds(1.0f);
        --seconds;
    }
}

void LeaderboardDialogController::Close() {
    if (Root) Root->SetActive(false);
}

void LeaderboardDialogController::OnDisable() {
    countdown_.Stop();
    // The name must match the one given to Invoke in ShowBoard, or the pending fill would still
    // run.
    CancelInvoke("FillRows");
}

LeaderboardDialogController* BuildLeaderboardDialog(GameObject* dialogs) {
    online::DialogFrame frame = online::MakeDialogFrame("LeaderboardDialog", dialogs, {1000, 1700},
                                                        LeaderboardDialogController::kTitle);
    auto* dialog = frame.root->AddComponent<LeaderboardDialogController>();
    dialog->Root = frame.root;
    GameObject* panel = frame.panel;
    dialog->ImgBanner = ui::MakeImage("ImgBanner", panel, Layout{{920, 220}, {0, -320}, {0.5f, 1}},
                                      std::string(ApplicationManager::kBannerNotFound));
    dialog->Logo = ui::MakeImage("Logo", dialog->ImgBanner->GetGameObject(),
                                 Layout{{120, 120}, {-80, 0}, {1, 0.5f}}, "logo")
                       ->GetGameObject();
    dialog->Logo->SetActive(false);
    engine::ToggleGroup* group = online::MakeToggleRow("Tabs", panel, -450, 100);
    // Centres at -360, -120, 120 and 360; a width of 225 leaves 15 between neighbours.
    for (int i = 0; i < 4; ++i) {
        engine::Toggle* tab =
            online::MakeChipToggle(std::string("Tab") + kTabLabels[i], group->GetGameObject(),
                                   Layout{{225, 90}, {-360.0f + 240.0f * static_cast<float>(i), 0}},
                                   kTabLabels[i], group, 38);
        const auto type = static_cast<LeaderboardDialogController::LeaderboardType>(i);
        // One line: a long label shrinks rather than breaks.
        if (auto* view = tab->GetGameObject()->GetComponent<online::ToggleLook>())
            view->label->wrap = false;
        tab->on_value_changed.Add([dialog, type](bool on) {
            // Changing tabs also reports the one being switched off; only the one switched on may
            // select a period.
            if (!on) return;
            online::PlayButtonClick();
            dialog->SelectTab(type);
        });
        dialog->Tabs[i] = tab;
    }
    // The handlers are already attached, so a notifying change would fetch while the dialog is
    // still being built.
    dialog->Tabs[0]->SetIsOnWithoutNotify(true);
    dialog->CountdownRow =
        ui::MakeUiObject("CountdownRow", panel, Layout{{920, 80}, {0, -595}, {0.5f, 1}});
    ui::MakeImage("Back", dialog->CountdownRow, Layout{.stretch = true}, "rounded",
                  Color{0.17f, 0.3f, 0.61f, 0.12f});
    dialog->TxtCountdown =
        ui::MakeText("TxtCountdown", dialog->CountdownRow, Layout{{880, 70}, {0, 0}}, "", 40,
                     look::kInk, engine::FontStyle::kBold);
    dialog->TxtNoData = ui::MakeText("TxtNoData", panel, Layout{{880, 90}, {0, -760}, {0.5f, 1}},
                                     "", 44, look::kMuted);
    dialog->List =
        ui::MakeRowList("List", panel,
                        ui::RowListLayout{.width = kBoardRowWidth,
                                          .row_height = kBoardRowHeight - 10,
                                          .gap = 10,
                                          .first_row_y = kBoardFirstRowTop,
                                          .rows_visible = LeaderboardDialogController::kRowsMax});
    for (int i = 0; i < LeaderboardDialogController::kRowsMax; ++i)
        AddBoardRow(dialog);
    frame.close->on_click.Add([dialog] {
        online::PlayButtonClick();
        dialog->Close();
    });
    return dialog;
}

}  // namespace korvani::lists
