#pragma once
// The league screens: the groups of the league on WhatsApp or Telegram (each opened through the
// system), the league's players with the countdown to the league time, and the start-league
// button that takes a league player to the league's own table. Also the challenge players
// dialog: players online now, each a button that challenges them to a private table. Built once
// with the Lobby scene; main thread only.
#include <string>
#include <vector>

#include "engine/object.h"
#include "engine/ui.h"
#include "records/lists.h"
#include "records/lobby.h"

namespace korvani::social {

class LeagueItem : public engine::Behaviour<LeagueItem> {
  public:
    static constexpr const char* ImgWhatsAppBg = "league_whatsapp_bg";
    static constexpr const char* ImgWhatsAppIcon = "league_whatsapp_icon";
    static constexpr const char* ImgTelegramBg = "league_telegram_bg";
    static constexpr const char* ImgTelegramIcon = "league_telegram_icon";
    engine::Text* TxtLeagueName = nullptr;
    engine::Text* txtFounder = nullptr;
    engine::Button* BtnLeague = nullptr;
    engine::Image* ImgBackground = nullptr;
    engine::Image* ImgIcon = nullptr;
    records::RPCController::LeagueInfoDataModel data;

    void SetData(const records::RPCController::LeagueInfoDataModel& record);
    void RemapReferences(const engine::CloneMap& map) override;
};

class LeagueDialogController : public engine::Behaviour<LeagueDialogController> {
  public:
    static constexpr const char* kNoData = "No groups yet";
    static constexpr float kListDelayS = 0.1f;
    engine::GameObject* Root = nullptr;
    engine::Text* TxtTitle = nullptr;
    engine::Button* BtnClose = nullptr;
    engine::Text* NoDataFoundText = nullptr;
    engine::GameObject* leagueDataController = nullptr;  // the rows' parent
    engine::GameObject* RowTemplate = nullptr;
    engine::Button* BtnLeaguePlayers = nullptr;
    int IsWhatsApp = 1;

    // 1: the WhatsApp groups (league button), 0: the Telegram groups (Telegram button).
    void InitDialog(int is_whatsapp);
    void ShowList(std::vector<records::RPCController::LeagueInfoDataModel> list);
    static void OnClickLeague(const records::RPCController::LeagueInfoDataModel& record);
    void Close();
    std::vector<LeagueItem*> Items() const;
    void RemapReferences(const engine::CloneMap& map) override;
};

// The start-league button: shown once the league time has come for a league player.
class StartLeagueGame : public engine::Behaviour<StartLeagueGame> {
  public:
    static inline bool LeagueGame = false;
    // The league's table code while LeagueGame is set: the private-table entry creates the
    // table of this code, or joins it when another league player created it first.
    static inline std::string LeagueTableCode;
    // The league table's waiting minutes, read by the Game scene's private-table panel, and how
    // long one of them lasts (a test makes the wait short).
    static inline int LeagueWaitMinutes = 0;
    static inline float SecondsPerMinute = 60.0f;
    std::string TableCode;
    std::string BetId;  // the league's `Private` fee, as the backend names it
    std::int16_t WaitMinutes = 0;
    std::string WinGoldAmt;
    std::string BetAmount;
    bool once = false;
    engine::Button* StartBtnLeague = nullptr;
    engine::Image* Picture = nullptr;          // switched off when the waiting time is over
    engine::GameObject* FirstChild = nullptr;  // hidden then

    void Show();
    void Press();
    // The private-table entry with the league's code: the first league player to arrive creates
    // the table of that code, the others join it.
    void CreateORJoinTableChallenege();
    void RemapReferences(const engine::CloneMap& map) override;

  private:
    engine::Coroutine Timer();
};

// The league players list with the heading that counts down to the league time.
class LeaguePlayersPanel : public engine::Behaviour<LeaguePlayersPanel> {
  public:
    static constexpr int kRowsMax = 8;
    static constexpr const char* kTimeComplete = "League Time Complete";
    engine::GameObject* Root = nullptr;
    engine::Text* Heading = nullptr;
    engine::Text* TxtPrize = nullptr;
    std::vector<engine::GameObject*> Rows;
    StartLeagueGame* StartButton = nullptr;
    std::vector<records::ModelJson::LeaguePlayersListData> Players;
    double RemainingS = 0;
    bool Counting = false;
    bool StoppedForGood = false;
    bool AskedAgain = false;

    void Open();
    void ShowPlayers(const std::vector<records::ModelJson::LeaguePlayersListData>& list);
    void Update() override;
    void Close();
    // "League will start in 02:05:09" for 7509 s.
    static std::string Countdown(double seconds);
    void RemapReferences(const engine::CloneMap& map) override;

  private:
    void TimeCome();
};

class FeeDialogController;

class ChallengeGameDialog : public engine::Behaviour<ChallengeGameDialog> {
  public:
    static constexpr int kRowsMax = 20;  // as many as "getchallengeplayerdata" answers
    engine::GameObject* Root = nullptr;
    FeeDialogController* feeDialog = nullptr;  // the chosen player's challenge fee
    engine::Button* BtnClode = nullptr;
    engine::Text* NoDataFoundText = nullptr;
    struct ChallengePlayerItem {
        engine::GameObject* object = nullptr;
        engine::Text* TxtName = nullptr;
        engine::Button* BtnSendRequest = nullptr;
        records::RPCController::ChallengePlayerDataModel data;
    };
    std::vector<ChallengePlayerItem> Rows;

    void InitDialog();
    void ShowList(const std::vector<records::RPCController::ChallengePlayerDataModel>& list);
    void OnClickSendRequest(const records::RPCController::ChallengePlayerDataModel& record);
    void RemapReferences(const engine::CloneMap& map) override;
};

LeagueDialogController* BuildLeagueDialog(engine::GameObject* dialogs);
LeaguePlayersPanel* BuildLeaguePlayersPanel(engine::GameObject* dialogs);
ChallengeGameDialog* BuildChallengeGameDialog(engine::GameObject* dialogs);

}  // namespace korvani::social
