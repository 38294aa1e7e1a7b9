#pragma once
// The player's transaction history: the ledger over plain HTTP ("api/userledger"), four tabs
// (All in the server's order; Game, Deposit and Withdrawal newest first) and a row per entry
// with its date, narration, amount and kind. A panel that any dialog may hold (the wallet's
// history tab); the lobby's own "History" dialog holds one until then. A reply that arrives
// after the panel was hidden is dropped. Main thread only.
#include <string>
#include <vector>

#include "engine/object.h"
#include "lists/list_texts.h"

namespace korvani::engine {
class ScrollList;
class Text;
class Toggle;
}  // namespace korvani::engine

namespace korvani::lists {

class HistoryPanelController : public engine::Behaviour<HistoryPanelController> {
  public:
    // Rows built at once (what the list's box shows); more are added as a longer ledger
    // arrives, up to kRowsShownMax (the server sends its latest 200).
    static constexpr int kRowsMax = 9;
    static constexpr int kRowsShownMax = 200;
    static constexpr float kFillDelayS = 0.1f;
    static constexpr const char* kNoDataText = "No data found";

    struct Row {
        engine::GameObject* object = nullptr;
        engine::Text* date = nullptr;
        engine::Text* narration = nullptr;
        engine::Text* amount = nullptr;
        engine::Text* kind = nullptr;
    };

    engine::GameObject* Panel = nullptr;
    engine::Toggle* Tabs[4] = {};  // by HistoryTab
    engine::Text* TxtNoData = nullptr;
    engine::ScrollList* List = nullptr;  // the rows scroll in it
    std::vector<Row> Rows;

    // true shows the panel on the "All" tab and fetches the ledger; false hides it.
    void SetActive(bool active);
    void SelectTab(HistoryTab tab);
    // The ledger's body text (a LedgerDataModel).
    void OnLedger(const std::string& body);
    HistoryTab Current() const { return tab_; }
    int Filterings() const { return filterings_; }
    const std::vector<HistoryDataModel>& Shown() const { return shown_; }

    void OnDisable() override;

  private:
    void ApplyFilter();
    HistoryTab tab_ = HistoryTab::All;
    std::vector<HistoryDataModel> list_;
    std::vector<HistoryDataModel> shown_;
    int filterings_ = 0;
    int generation_ = 0;  // bumped on every showing, so a late reply finds itself stale
};

// A panel under `parent` (stretched over it), hidden.
HistoryPanelController* BuildHistoryPanel(engine::GameObject* parent);

// The lobby's dialog around one history panel.
struct HistoryDialog {
    engine::GameObject* Root = nullptr;
    HistoryPanelController* Panel = nullptr;
    void Open();
};
HistoryDialog BuildHistoryDialog(engine::GameObject* dialogs);

}  // namespace korvani::lists
