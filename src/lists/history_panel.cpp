/*
 * Fetches the ledger, filters it by tab and fills a pool of reusable rows. A showing runs from
 * SetActive through RestClient to OnLedger, which stores the entries in list_ and schedules
 * ApplyFilter. A tab tap goes through SelectTab straight to ApplyFilter and works on the stored
 * entries without a new fetch. ApplyFilter derives shown_ from list_ and tab_, so both must be set
 * before it runs, while generation_ ties a reply to the showing that asked for it.
 */
#include "lists/history_panel.h"

#include <spdlog/spdlog.h>

#include <algorithm>

#include "backend/rest_client.h"
#include "engine/ui.h"
#include "online/click_sound.h"
#include "online/lobby_look.h"
#include "records/json.h"
#include "ui/row_list.h"
#include "ui/view_builder.h"

namespace korvani::lists {
namespace {

using engine::Color;
using engine::GameObject;
using ui::Layout;
namespace look = online::look;

// The step from one row to the next: the list gets 118 - 10 = 108 as the row's height and 10 as
// the gap.
constexpr float kHistoryRowHeight = 118;
constexpr float kHistoryFirstRowTop = -140;
// Must keep HistoryTab's order, because a label's index is cast to that enum when the tabs are
// built.
constexpr const char* kHistoryTabLabels[4] = {"All", "Game", "Deposit", "Withdrawal"};
constexpr float kHistoryRowWidth = 920;

// Needs history->List to be set. The left texts begin 20 inside the row (185 - 330 / 2 and 300 -
// 560 / 2) and the right ones end 20 before its other edge (150 - 260 / 2).
void AddHistoryRow(HistoryPanelController* history) {
    HistoryPanelController::Row row;
    row.object = ui::AddListRow(history->List, "Row" + std::to_string(history->Rows.size()),
                                kHistoryRowWidth);
    ui::MakeImage("Background", row.object, Layout{.stretch = true}, "rounded",
                  Color::FromHex("#EEF2F9"));
    row.date = ui::MakeText("TxtDate", row.object, Layout{{330, 44}, {185, 24}, {0, 0.5f}}, "", 28,
                            look::kMuted);
    row.date->alignment = engine::TextAnchor::kMiddleLeft;
    row.narration =
        ui::MakeText("TxtNaration", row.object, Layout{{560, 50}, {300, -20}, {0, 0.5f}}, "", 34,
                     look::kInk, engine::FontStyle::kBold);
    row.narration->alignment = engine::TextAnchor::kMiddleLeft;
    row.narration->wrap = false;
    row.amount = ui::MakeText("TxtAmount", row.object, Layout{{260, 50}, {-150, 20}, {1, 0.5f}}, "",
                              38, look::kGreen, engine::FontStyle::kBold);
    row.amount->alignment = engine::TextAnchor::kMiddleRight;
    row.amount->wrap = false;
    row.kind = ui::MakeText("TxtTransType", row.object, Layout{{260, 40}, {-150, -26}, {1, 0.5f}},
                            "", 28, look::kMuted);
    row.kind->alignment = engine::TextAnchor::kMiddleRight;
    row.object->SetActive(false);
    history->Rows.push_back(row);
}

}  // namespace

void HistoryPanelController::SetActive(bool active) {
    // Hiding counts too. Open, close and open again give 1, 2 and 3, so a late reply to the first
    // request carries 1 and is dropped.
    ++generation_;
    if (Panel) Panel->SetActive(active);
    if (!active) return;
    tab_ = HistoryTab::All;
    // Set without notifying, so the reset plays no click and does not go through SelectTab.
    for (int i = 0; i < 4; ++i)
        if (Tabs[i]) Tabs[i]->SetIsOnWithoutNotify(i == 0);
    // The request may outlive the panel, so the callback holds a Ref and checks it instead of
    // capturing this.
    engine::Ref<HistoryPanelController> self(this);
    const int generation = generation_;
    RestClient::GetLedgerData(
        [self, generation](const std::string& body) {
            HistoryPanelController* panel = self.Get();
            // Only for the showing that asked, and while it is still shown.
            if (!panel || panel->generation_ != generation || !panel->Panel ||
                !panel->Panel->ActiveInHierarchy())
                return;
            panel->OnLedger(body);
        },
        [](const std::string& error) { spdlog::info("failed to get ledger data: {}", error); });
}

void HistoryPanelController::OnLedger(const std::string& body) {
    auto ledger = records::Read<records::ModelJson::LedgerDataModel>(body);
    // A body that cannot be read leaves list_ and the rows as they were.
    if (!ledger) {
        spdlog::info("failed to get ledger data: {}", ledger.error());
        return;
    }
    list_ = ledger->data;
    // The tab is read when the filter runs, so one picked during the delay is honoured.
    Invoke("ApplyFilter", kFillDelayS, [this] { ApplyFilter(); });
}

void HistoryPanelController::SelectTab(HistoryTab tab) {
    // A repeated choice does not refill, so the list keeps its scroll position.
    if (tab == tab_) return;
    tab_ = tab;
    ApplyFilter();
}

void HistoryPanelController::ApplyFilter() {
    ++filterings_;
    shown_ = FilterHistory(list_, tab_);
    // With 9 rows built, 30 entries add 21 more. With 250 entries the rows stop at 200, and the
    // last 50 stay in shown_ without a row.
    const std::size_t wanted = std::min(shown_.size(), static_cast<std::size_t>(kRowsShownMax));
    // All growth comes before the filling loop, since push_back may move the rows and would break
    // the reference held there.
    while (List && Rows.size() < wanted)
        AddHistoryRow(this);
    std::size_t n = 0;
    for (const auto& entry : shown_) {
        if (n >= Rows.size()) break;
        Row& r = Rows[n++];
        r.date->text = HistoryDateText(entry);
        r.narration->text = entry.naration.str();
        r.amount->text = entry.amount.str();
        r.kind->text = entry.transType.str();
        // Set on every filling because rows are reused. Any kind other than exactly "Debit" is
        // green.
        r.amount->color = entry.transType.str() == "Debit" ? look::kRed : look::kGreen;
        r.object->SetActive(true);
    }
    // Rows left from a longer filling are hidden, not destroyed, and serve again later.
    for (std::size_t i = n; i < Rows.size(); ++i)
        Rows[i].object->SetActive(false);
    if (TxtNoData) TxtNoData->text = shown_.empty() ? kNoDataText : "";
    // Each filling starts at the newest entry.
    if (List) List->ScrollToTop();
}

// The name must match the one given to Invoke in OnLedger, or a filling could still run on a
// hidden panel.
void HistoryPanelController::OnDisable() {
    CancelInvoke("ApplyFilter");
}

HistoryPanelController* BuildHistoryPanel(GameObject* parent) {
    GameObject* panel = ui::MakeUiObject("HistoryPanel", parent, Layout{.stretch = true});
    auto* history = panel->AddComponent<HistoryPanelController>();
    history->Panel = panel;
    engine::ToggleGroup* group = online::MakeToggleRow("Tabs", panel, -20, 100);
    for (int i = 0; i < 4; ++i) {
        // The centres fall at -360, -120, 120 and 360; at 225 wide, that leaves 15 between
        // neighbours.
        engine::Toggle* tab = online::MakeChipToggle(
            std::string("Tab") + kHistoryTabLabels[i], group->GetGameObject(),
            Layout{{225, 90}, {-360.0f + 240.0f * static_cast<float>(i), 0}}, kHistoryTabLabels[i],
            group, 36);
        const auto kind = static_cast<HistoryTab>(i);
        // One line: a long label shrinks rather than breaks.
        if (auto* view = tab->GetGameObject()->GetComponent<online::ToggleLook>())
            view->label->wrap = false;
        // The toggle being switched off reports as well and is ignored, so one tap gives one click
        // and one filtering.
        tab->on_value_changed.Add([history, kind](bool on) {
            if (!on) return;
            online::PlayButtonClick();
            history->SelectTab(kind);
        });
        history->Tabs[i] = tab;
    }
    history->Tabs[0]->SetIsOnWithoutNotify(true);
    history->TxtNoData = ui::MakeText("TxtNoData", panel, Layout{{880, 90}, {0, -200}, {0.5f, 1}},
                                      "", 44, look::kMuted);
    history->List =
        ui::MakeRowList("List", panel,
                        ui::RowListLayout{.width = kHistoryRowWidth,
                                          .row_height = kHistoryRowHeight - 10,
                                          .gap = 10,
                                          .first_row_y = kHistoryFirstRowTop,
                                          .rows_visible = HistoryPanelController::kRowsMax});
    // The list must exist by now, as each row is added to it.
    for (int i = 0; i < HistoryPanelController::kRowsMax; ++i)
        AddHistoryRow(history);
    // This is the game object's SetActive, not the controller's, so building neither fetches nor
    // moves the generation.
    panel->SetActive(false);
    return history;
}

void HistoryDialog::Open() {
    // The root goes first: OnLedger is reached only while the panel is active in the whole
    // hierarchy.
    if (Root) Root->SetActive(true);
    if (Panel) Panel->SetActive(true);
}

HistoryDialog BuildHistoryDialog(GameObject* dialogs) {
    online::DialogFrame frame =
        online::MakeDialogFrame("HistoryDialog", dialogs, {1000, 1500}, "Transaction History");
    GameObject* body =
        ui::MakeUiObject("Body", frame.panel, Layout{{1000, 1290}, {0, -855}, {0.5f, 1}});
    HistoryDialog dialog;
    dialog.Root = frame.root;
    dialog.Panel = BuildHistoryPanel(body);
    HistoryPanelController* panel = dialog.Panel;
    // Closing through the controller also makes a pending request stale, which hiding the root
    // alone would not do.
    frame.close->on_click.Add([root = frame.root, panel] {
        online::PlayButtonClick();
        panel->SetActive(false);
        root->SetActive(false);
    });
    return dialog;
}

}  // namespace korvani::lists
