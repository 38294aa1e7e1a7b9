// The lobby's "Recent matches": the player's latest online matches whose dice can be checked
// (web call "dicerecordlist"), each with "Check the dice", which fetches that match's record and
// replays it on the phone (online::DiceCheck). Built once with the Lobby scene; main thread.
#pragma once

#include <string>
#include <vector>

#include "engine/object.h"

namespace korvani::engine {
class Button;
class ScrollList;
class Text;
}  // namespace korvani::engine

namespace korvani::online {

class RecentMatchesDialog : public engine::Behaviour<RecentMatchesDialog> {
  public:
    // Rows built at once (what the list's box shows); more are added for a longer list, up to
    // kRowsShownMax (the server sends its latest 20).
    static constexpr int kRowsMax = 5;
    static constexpr int kRowsShownMax = 50;
    static constexpr const char* kTitle = "Recent matches";
    static constexpr const char* kLoadingText = "Loading your matches...";
    static constexpr const char* kEmptyText = "No online match with checkable dice yet.";

    struct Row {
        engine::GameObject* object = nullptr;
        engine::Text* caption = nullptr;
        engine::Text* verdict = nullptr;
        engine::Button* check = nullptr;
        std::string match_id;
    };

    engine::GameObject* Root = nullptr;
    engine::Text* TxtStatus = nullptr;
    engine::ScrollList* List = nullptr;  // the rows scroll in it
    std::vector<Row> Rows;

    // Shows the dialog and asks the backend for the list.
    void Open();
    // Fills the rows from the list's JSON text ([{MatchId, GameMode, Rolls, Time}]).
    void ShowList(const std::string& list_text);
    void CheckRow(int row);
};

// The dialog (hidden) under `dialogs`, with its rows and buttons wired.
RecentMatchesDialog* BuildRecentMatchesDialog(engine::GameObject* dialogs);

}  // namespace korvani::online
