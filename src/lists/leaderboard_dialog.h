#pragma once
// The leaderboard: four period tabs (daily first), the players ranked by what they won in the
// period ("getleaderboarddata"), the countdown to the period's end (not for all time) and the
// operator's banner. Rows 1 to 3 have their own background and rank tag, the signed-in player's
// row the "self" one. Built once with the Lobby scene under its dialogs; main thread only.
#include <string>
#include <vector>

#include "engine/object.h"
#include "records/lists.h"

namespace korvani::engine {
class Button;
class Image;
class ScrollList;
class Text;
class Toggle;
}  // namespace korvani::engine

namespace korvani::lists {

class LeaderboardDialogController : public engine::Behaviour<LeaderboardDialogController> {
  public:
    using LeaderboardType = records::RPCController::LeaderboardType;
    using LeaderBoardDataModel = records::RPCController::LeaderBoardDataModel;

    // Rows built at once (what the list's box shows); more are added as a longer board
    // arrives, up to kRowsShownMax (the server ranks its top 50).
    static constexpr int kRowsMax = 8;
    static constexpr int kRowsShownMax = 100;
    static constexpr float kFillDelayS = 0.1f;
    static constexpr const char* kTitle = "Leaderboard";
    static constexpr const char* kNoDataText = "No data found";

    struct Row {
        engine::GameObject* object = nullptr;
        engine::Image* background = nullptr;
        engine::Image* rank_tag = nullptr;
        engine::Text* rank = nullptr;
        engine::Image* picture = nullptr;
        engine::Text* name = nullptr;
        engine::Text* amount = nullptr;
    };

    engine::GameObject* Root = nullptr;
    engine::Toggle* Tabs[4] = {};  // by LeaderboardType
    engine::GameObject* CountdownRow = nullptr;
    engine::Text* TxtCountdown = nullptr;
    engine::Image* ImgBanner = nullptr;
    engine::GameObject* Logo = nullptr;
    engine::Text* TxtNoData = nullptr;
    engine::ScrollList* List = nullptr;  // the rows scroll in it
    std::vector<Row> Rows;

    // Shows the dialog on the daily tab and fetches it.
    void InitDialog();
    // A tab was chosen: fetches its period unless it is the one shown.
    void SelectTab(LeaderboardType type);
    // The reply: the rows after kFillDelayS, the countdown restarted from EndTime.
    void ShowBoard(const LeaderBoardDataModel& board);
    LeaderboardType Shown() const { return shown_; }
    int Requests() const { return requests_; }

    void Close();
    void OnDisable() override;

  private:
    void Fetch(LeaderboardType type);
    void FillRows();
    engine::Coroutine Countdown(long long seconds);
    LeaderboardType shown_ = LeaderboardType::Daily;
    LeaderBoardDataModel board_;
    engine::CoroutineHandle countdown_;
    int requests_ = 0;
};

LeaderboardDialogController* BuildLeaderboardDialog(engine::GameObject* dialogs);

}  // namespace korvani::lists
