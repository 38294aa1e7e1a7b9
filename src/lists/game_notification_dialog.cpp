/*
 * Shows the player's notices in a scrolling list, opens one in a second window and deletes one or
 * all after a confirmation. InitDialog asks the server for the list, OnList stores it in notices_,
 * and Fill copies it into the rows after a short delay. Everything works from notices_: row i
 * shows notice i, so a change to the list has to be followed by a new unread count and a Fill.
 * Reads and deletions are applied locally and sent to the server without waiting for an answer.
 * The builder at the end creates both windows and connects their buttons.
 */
#include "lists/game_notification_dialog.h"

#include <spdlog/spdlog.h>

#include <algorithm>

#include "backend/rest_client.h"
#include "backend/rpc_controller.h"
#include "engine/ui.h"
#include "online/click_sound.h"
#include "online/lobby_look.h"
#include "records/json.h"
#include "ui/application_dialog_manager.h"
#include "ui/row_list.h"
#include "ui/view_builder.h"

namespace korvani::lists {
namespace {

using engine::Color;
using engine::GameObject;
using ui::Layout;
namespace look = online::look;

// The distance from one row to the next, gap included: the builder splits it into a row of 112 and
// a gap of 12.
constexpr float kNoticeRowHeight = 124;
constexpr float kNoticeFirstRowTop = -360;  // the list box starts below the delete-all row
constexpr float kNoticeRowWidth = 920;

// The new row's index is the current row count, and its handlers keep that index for good. Rows
// may therefore only be appended, never removed or reordered.
void AddNoticeRow(GameNotificationDialog* dialog) {
    const int i = static_cast<int>(dialog->Rows.size());
    GameNotificationDialog::Row row;
    // The row is its own button: a tap anywhere on it opens the notice.
    row.object = ui::AddListRow(dialog->List, "Row" + std::to_string(i), kNoticeRowWidth);
    auto* back = row.object->AddComponent<engine::Image>();
    back->sprite = "rounded";
    back->color = Color::FromHex("#EEF2F9");
    row.open = row.object->AddComponent<engine::Button>();
    ui::MakeImage("Icon", row.object, Layout{{64, 64}, {55, 0}, {0, 0.5f}}, "icon_bell",
                  look::kHeader);
    row.subject =
        ui::MakeText("TxtSubject", row.object, Layout{{620, 56}, {420, 18}, {0, 0.5f}}, "", 38,
                     GameNotificationDialog::kUnreadColour, engine::FontStyle::kBold);
    row.subject->alignment = engine::TextAnchor::kMiddleLeft;
    // Kept to one line because the date sits only 48 units lower, at -30 against 18.
    row.subject->wrap = false;
    row.date = ui::MakeText("TxtDateTime", row.object, Layout{{620, 40}, {420, -30}, {0, 0.5f}}, "",
                            28, look::kMuted);
    row.date->alignment = engine::TextAnchor::kMiddleLeft;
    GameObject* remove = ui::MakeImage("BtnDelete", row.object,
                                       Layout{{90, 90}, {-60, 0}, {1, 0.5f}}, "circle", look::kRed)
                             ->GetGameObject();
    row.remove = remove->AddComponent<engine::Button>();
    ui::MakeText("Text", remove, Layout{{90, 90}, {0, 2}}, "X", 44, Color::White(),
                 engine::FontStyle::kBold);
    // The handler holds a position, not a notice. Once notice 2 is deleted and the rows are
    // refilled, row 2 shows and opens what was notice 3.
    row.open->on_click.Add([dialog, i] {
        online::PlayButtonClick();
        dialog->OpenRow(i);
    });
    row.remove->on_click.Add([dialog, i] {
        online::PlayButtonClick();
        dialog->DeleteRow(i);
    });
    // Stays hidden until Fill has a notice for it.
    row.object->SetActive(false);
    dialog->Rows.push_back(row);
}

}  // namespace

// Texts are set before the window is shown. Each part is tested, so a window built without one of
// them still opens.
void NoticeDetailDialog::Init(const std::string& subject, const std::string& dateTime,
                              const std::string& content) {
    if (TxtSubject) TxtSubject->text = subject;
    if (TxtDateTime) TxtDateTime->text = dateTime;
    if (TxtContent) TxtContent->text = content;
    if (Root) Root->SetActive(true);
}

// Opens at once with the rows of the last visit; they change only when a new list arrives, and
// stay if the request fails.
void GameNotificationDialog::InitDialog() {
    if (Root) Root->SetActive(true);
    // Without notice to listeners, as the change handler would play a click nobody made.
    if (ToggleDeleteAll) ToggleDeleteAll->SetIsOnWithoutNotify(false);
    if (List) List->ScrollToTop();
    // The answer may arrive after the dialog is gone, so the callback holds a Ref and tests it
    // rather than keeping a bare pointer.
    engine::Ref<GameNotificationDialog> self(this);
    RestClient::GetGameNoticeDataList(
        [self](const std::string& body) {
            if (GameNotificationDialog* dialog = self.Get()) dialog->OnList(body);
        },
        [](const std::string& error) { spdlog::info("failed to get data: {}", error); });
}

void GameNotificationDialog::OnList(const std::string& body) {
    auto list = records::Read<records::ModelJson::NotificationDataModel>(body);
    // An unreadable answer leaves the previous notices and the unread count as they were.
    if (!list) {
        spdlog::info("failed to get data: {}", list.error());
        return;
    }
    notices_ = list->data;
    // The unread count goes out immediately; only the rows wait for the delay.
    Publish();
    Invoke("Fill", kFillDelayS, [this] { Fill(); });
}

// Counts all notices held, including those beyond the number of rows Fill will show.
int GameNotificationDialog::UnreadCount() const {
    int unread = 0;
    for (const auto& n : notices_)
        unread += n.isRead ? 0 : 1;
    return unread;
}

void GameNotificationDialog::Publish() {
    OnUpdateUnreadMessageCount.Invoke(UnreadCount());
}

void GameNotificationDialog::Fill() {
    // The pool grows on demand up to kRowsShownMax and does not shrink. Notices past the limit
    // stay in notices_ without a row.
    const std::size_t wanted = std::min(notices_.size(), static_cast<std::size_t>(kRowsShownMax));
    while (List && Rows.size() < wanted)
        AddNoticeRow(this);
    std::size_t n = 0;
    for (const auto& notice : notices_) {
        // Also covers a dialog with no List, where no rows could be added.
        if (n >= Rows.size()) break;
        Row& r = Rows[n++];
        r.subject->text = notice.subject.str();
        r.subject->font_style =
            notice.isRead ? engine::FontStyle::kNormal : engine::FontStyle::kBold;
        r.subject->color = notice.isRead ? kReadColour : kUnreadColour;
        r.date->text = notice.dateTime.str();
        r.object->SetActive(true);
    }
    // Hides rows left over from a longer list: with three notices and eight rows, rows 3 to 7 are
    // switched off.
    for (std::size_t i = n; i < Rows.size(); ++i)
        Rows[i].object->SetActive(false);
    // The delete-all controls appear only when there is something to delete. The no-data text is
    // emptied instead of being hidden.
    const bool any = !notices_.empty();
    if (ToggleDeleteAll) ToggleDeleteAll->GetGameObject()->SetActive(any);
    if (BtnDeleteAll) BtnDeleteAll->GetGameObject()->SetActive(any);
    if (TxtNoData) TxtNoData->text = any ? "" : kNoDataText;
}

void GameNotificationDialog::OpenRow(int row) {
    // Checked against the notices, not the rows, because there may be more rows than notices.
    if (row < 0 || static_cast<std::size_t>(row) >= notices_.size()) return;
    // A reference, so that the read mark lands in the list itself and both the unread count and
    // Fill see it.
    GameNoticeDataModel& notice = notices_[static_cast<std::size_t>(row)];
    notice.isRead = true;
    if (Detail) Detail->Init(notice.subject.str(), notice.dateTime.str(), notice.detail.str());
    // Sent on every opening, even for a notice that was already read.
    if (RPCController::Instance) RPCController::Instance->UpdateGameNotificationStatus(notice.id);
    Publish();
    Fill();
}

void GameNotificationDialog::DeleteRow(int row) {
    if (row < 0 || static_cast<std::size_t>(row) >= notices_.size()) return;
    // The id is copied because the list may be replaced or shortened while the question is on
    // screen, and the row number could then mean another notice.
    const std::string id = notices_[static_cast<std::size_t>(row)].id.str();
    ui::ApplicationDialogManager* d = ui::Dialogs();
    if (!d) return;
    engine::Ref<GameNotificationDialog> self(this);
    d->ShowConfirmationDialog(
        "Tips", "Do you want to delete message?",
        [self, id] {
            GameNotificationDialog* dialog = self.Get();
            if (!dialog) return;
            // Removes nothing if a newer list no longer holds the id; the request to the server is
            // sent all the same.
            std::erase_if(dialog->notices_,
                          [&](const GameNoticeDataModel& n) { return n.id == id; });
            if (RPCController::Instance) RPCController::Instance->DeleteGameNotifiaction(false, id);
            dialog->Publish();
            dialog->Fill();
        },
        [] {});
}

void GameNotificationDialog::DeleteAll() {
    // The tick is required: without it a press on the button does nothing, not even ask.
    if (!ToggleDeleteAll || !ToggleDeleteAll->IsOn()) return;
    ui::ApplicationDialogManager* d = ui::Dialogs();
    if (!d) return;
    engine::Ref<GameNotificationDialog> self(this);
    d->ShowConfirmationDialog(
        "Tips", "Do you want to delete all messages?",
        [self] {
            GameNotificationDialog* dialog = self.Get();
            if (!dialog) return;
            dialog->notices_.clear();
            // With the flag true no id is needed; the single deletion above passes false and the
            // notice's id.
            if (RPCController::Instance) RPCController::Instance->DeleteGameNotifiaction(true, "");
            // The same number Publish would send for the list just emptied.
            OnUpdateUnreadMessageCount.Invoke(0);
            dialog->Fill();
        },
        [] {});
}

// The order matters in one place: List must be set before the rows are added, since each row is
// created inside it.
GameNotificationDialog* BuildGameNotificationDialog(GameObject* dialogs) {
    online::DialogFrame frame = online::MakeDialogFrame(
        "GameNotificationDialog", dialogs, {1000, 1500}, GameNotificationDialog::kTitle);
    auto* dialog = frame.root->AddComponent<GameNotificationDialog>();
    dialog->Root = frame.root;
    GameObject* panel = frame.panel;
    dialog->ToggleDeleteAll =
        online::MakeChipToggle("ToggleDeleteAll", panel, Layout{{400, 90}, {-230, -250}, {0.5f, 1}},
                               "Select all", nullptr, 36);
    online::AddTickBox(dialog->ToggleDeleteAll);
    // Ticking only makes a sound. DeleteAll reads the state of the box when its button is pressed.
    dialog->ToggleDeleteAll->on_value_changed.Add([](bool) { online::PlayButtonClick(); });
    dialog->BtnDeleteAll = ui::MakeButton(
        "BtnDeleteAll", panel, Layout{{340, 90}, {240, -250}, {0.5f, 1}}, "Delete all", look::kRed);
    dialog->BtnDeleteAll->on_click.Add([dialog] {
        online::PlayButtonClick();
        dialog->DeleteAll();
    });
    // Starts empty so that the window does not claim there are no notices before the first Fill.
    dialog->TxtNoData = ui::MakeText("TxtNoData", panel, Layout{{880, 90}, {0, -420}, {0.5f, 1}},
                                     "", 44, look::kMuted);
    dialog->List =
        ui::MakeRowList("List", panel,
                        ui::RowListLayout{.width = kNoticeRowWidth,
                                          .row_height = kNoticeRowHeight - 12,
                                          .gap = 12,
                                          .first_row_y = kNoticeFirstRowTop,
                                          .rows_visible = GameNotificationDialog::kRowsMax});
    // A first set of rows is made ahead of time; Fill adds more if a longer list arrives.
    for (int i = 0; i < GameNotificationDialog::kRowsMax; ++i)
        AddNoticeRow(dialog);
    // Closing only hides the window, so its rows and notices are kept for the next InitDialog.
    frame.close->on_click.Add([root = frame.root] {
        online::PlayButtonClick();
        root->SetActive(false);
    });

    // The detail window has a root of its own, so closing it leaves the list open behind it.
    online::DialogFrame detail_frame =
        online::MakeDialogFrame("NoticeDetailDialog", dialogs, {940, 1000}, "Notice");
    auto* detail = detail_frame.root->AddComponent<NoticeDetailDialog>();
    detail->Root = detail_frame.root;
    detail->TxtSubject =
        ui::MakeText("TxtSubject", detail_frame.panel, Layout{{840, 90}, {0, -250}, {0.5f, 1}}, "",
                     46, look::kInk, engine::FontStyle::kBold);
    detail->TxtDateTime =
        ui::MakeText("TxtDateTime", detail_frame.panel, Layout{{840, 50}, {0, -320}, {0.5f, 1}}, "",
                     30, look::kMuted);
    detail->TxtContent = ui::MakeText("TxtContent", detail_frame.panel,
                                      Layout{{840, 560}, {0, -380}, {0.5f, 1}}, "", 38, look::kInk);
    detail->TxtContent->alignment = engine::TextAnchor::kUpperLeft;
    detail_frame.close->on_click.Add([root = detail_frame.root] {
        online::PlayButtonClick();
        root->SetActive(false);
    });
    // OpenRow shows a notice's text through this pointer; while it is null, a tap only marks the
    // notice as read.
    dialog->Detail = detail;
    return dialog;
}

}  // namespace korvani::lists
