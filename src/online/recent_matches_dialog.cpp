/*
 * Shows the list of matches in reusable rows and runs a dice check for one row on request.
 * BuildRecentMatchesDialog makes the first rows; Open asks the backend for the list, and ShowList
 * writes the answer into the rows, adding more when it is longer. A row's button calls CheckRow,
 * whose verdict arrives through a callback. Rows are hidden, not removed, so an index stays valid
 * for its button and for a running check.
 */
#include "online/recent_matches_dialog.h"

#include <nlohmann/json.hpp>

#include "backend/rpc_controller.h"
#include "engine/ui.h"
#include "online/click_sound.h"
#include "online/dice_check.h"
#include "online/lobby_look.h"
#include "ui/row_list.h"
#include "ui/view_builder.h"

namespace korvani::online {
namespace {

using engine::GameObject;
using ui::Layout;

constexpr float kRowHeight = 190;
constexpr float kFirstRowTop = -290;
constexpr float kRowWidth = 900;

void AddMatchRow(RecentMatchesDialog* dialog) {
    const int i = static_cast<int>(dialog->Rows.size());
    RecentMatchesDialog::Row row;
    row.object = ui::AddListRow(dialog->List, "Match" + std::to_string(i), kRowWidth);
    row.caption = ui::MakeText("TxtMatch", row.object, Layout{{560, 70}, {-160, 40}}, "", 34,
                               look::kInk, engine::FontStyle::kBold);
    row.caption->alignment = engine::TextAnchor::kMiddleLeft;
    row.verdict =
        ui::MakeText("TxtVerdict", row.object, Layout{{880, 90}, {0, -45}}, "", 28, look::kMuted);
    row.check = ui::MakeButton("BtnCheckDice", row.object, Layout{{360, 90}, {260, 40}},
                               DiceCheck::kButtonText, look::kBlue);
    // Captures the index, not the Row: Rows is a vector, and a later push_back can move its
    // elements.
    row.check->on_click.Add([dialog, i] {
        PlayButtonClick();
        dialog->CheckRow(i);
    });
    row.object->SetActive(false);
    dialog->Rows.push_back(row);
}

}  // namespace

void RecentMatchesDialog::Open() {
    if (Root) Root->SetActive(true);
    for (Row& r : Rows)
        r.object->SetActive(false);
    if (TxtStatus) TxtStatus->text = kLoadingText;
    RPCController* rpc = RPCController::Instance;
    if (!rpc) return;
    // The answer may come after the dialog is destroyed; Get() then gives null and the answer is
    // dropped.
    engine::Ref<RecentMatchesDialog> self(this);
    rpc->GetDiceRecordList([self](bool ok, const std::string& text) {
        RecentMatchesDialog* dialog = self.Get();
        if (!dialog) return;
        if (!ok) {
            if (dialog->TxtStatus) dialog->TxtStatus->text = text;
            return;
        }
        dialog->ShowList(text);
    });
}

void RecentMatchesDialog::ShowList(const std::string& list_text) {
    // With exceptions off, malformed text gives a discarded value, which is no array, so it ends
    // as an empty list.
    const auto list = nlohmann::json::parse(list_text, nullptr, false);
    // Counts filled rows, not entries read: 7 entries with one lacking a MatchId fill rows 0 to 5,
    // and the sixth is built on the spot.
    std::size_t shown = 0;
    if (list.is_array())
        for (const auto& entry : list) {
            if (shown >= static_cast<std::size_t>(kRowsShownMax)) break;
            if (!entry.is_object() || !entry.contains("MatchId") || !entry["MatchId"].is_string())
                continue;
            if (shown >= Rows.size()) AddMatchRow(this);
            // Taken only after AddMatchRow, which may reallocate Rows and would leave an earlier
            // reference dangling.
            Row& r = Rows[shown++];
            r.match_id = entry["MatchId"].get<std::string>();
            const long long rolls = entry.value("Rolls", 0LL);
            r.caption->text = entry.value("Time", "") + "   " + entry.value("GameMode", "") + ", " +
                              std::to_string(rolls) + " rolls";
            // The row may still carry the verdict of the match it showed before.
            r.verdict->text.clear();
            r.object->SetActive(true);
        }
    // After a list of 7, a list of 3 hides rows 3 to 6 and keeps them for reuse.
    for (std::size_t i = shown; i < Rows.size(); ++i)
        Rows[i].object->SetActive(false);
    if (TxtStatus) TxtStatus->text = shown == 0 ? kEmptyText : "";
    if (List) List->ScrollToTop();
}

void RecentMatchesDialog::CheckRow(int row) {
    if (row < 0 || row >= static_cast<int>(Rows.size())) return;
    Row& r = Rows[static_cast<std::size_t>(row)];
    // A row that has not been filled yet has no match to check.
    if (r.match_id.empty()) return;
    r.verdict->text = DiceCheck::kCheckingText;
    engine::Ref<RecentMatchesDialog> self(this);
    // Copied because ShowList can give the row another match before the verdict arrives; the
    // callback compares the two.
    const std::string match_id = r.match_id;
    DiceCheck::Check(match_id, [self, row, match_id](const std::string& verdict) {
        RecentMatchesDialog* dialog = self.Get();
        if (!dialog) return;
        Row& current = dialog->Rows[static_cast<std::size_t>(row)];
        // The list may have been refreshed meanwhile: the verdict belongs to its match only.
        if (current.match_id == match_id) current.verdict->text = verdict;
    });
}

RecentMatchesDialog* BuildRecentMatchesDialog(GameObject* dialogs) {
    DialogFrame frame =
        MakeDialogFrame("RecentMatchesDialog", dialogs, {980, 1360}, RecentMatchesDialog::kTitle);
    auto* dialog = frame.root->AddComponent<RecentMatchesDialog>();
    dialog->Root = frame.root;
    dialog->TxtStatus =
        ui::MakeText("TxtStatus", frame.panel, Layout{{880, 80}, {0, kFirstRowTop}, {0.5f, 1}}, "",
                     40, look::kInk);
    dialog->List =
        ui::MakeRowList("List", frame.panel,
                        ui::RowListLayout{.width = kRowWidth,
                                          .row_height = kRowHeight,
                                          .gap = 0,
                                          .first_row_y = kFirstRowTop - 30,
                                          .rows_visible = RecentMatchesDialog::kRowsMax});
    // Needs List set first, since AddMatchRow places each row in it.
    for (int i = 0; i < RecentMatchesDialog::kRowsMax; ++i)
        AddMatchRow(dialog);
    frame.close->on_click.Add([root = frame.root] {
        PlayButtonClick();
        root->SetActive(false);
    });
    return dialog;
}

}  // namespace korvani::online
