#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/object.h"
#include "engine/ui.h"
#include "online/bet_item.h"
#include "online/dialog_listeners.h"
#include "online/game_mode_help_dialog.h"
#include "online/table_code.h"
#include "records/lobby.h"
#include "relayclient/relay_client.h"

namespace korvani::online {

class GameInfoDialog;

// The join-by-code panel: the code typed, a token colour, Play and Close. Play with an empty
// code toasts "Please enter room code!"; otherwise it runs the action with the code and colour
// and hides. Built hidden; owner: the challenge dialog. Main thread only.
class GameJoinPanel : public engine::Behaviour<GameJoinPanel> {
  public:
    using JoinAction = std::function<void(const std::string& code, int colour)>;
    static inline const std::string kEmptyCode = "Please enter room code!";

    engine::InputField* InputFieldRoomCode = nullptr;
    engine::Toggle* toggleRed = nullptr;
    engine::Toggle* toggleGreen = nullptr;
    engine::Toggle* toggleYellow = nullptr;
    engine::Toggle* toggleBlue = nullptr;
    engine::Button* BtnPlay = nullptr;
    engine::Button* BtnClose = nullptr;

    void Init(JoinAction action);
    void SetActive(bool shown);
    int GetSelectedColor() const;  // the first colour toggle that is on, red when none
    void ClickPlay();

    void Start() override;
    void RemapReferences(const engine::CloneMap& map) override;

  private:
    JoinAction action_;
    bool wired_ = false;
};

// The private-table dialog. Create tab: seats, host colour, game mode (with help), the `Private`
// fee records of the fee list as toggle views (the first chosen), the prize line and Create,
// which checks the playable balance and creates a table named by a fresh code (a taken code is
// drawn again). Join tab: opens the join-by-code panel; the code is looked up at the relay (only
// that one table, private tables are never listed), its fee checked against the playable
// balance, the table's settings confirmed, then joined. The statics keep the table for the Game
// scene's private-table panel. Built hidden by BuildChallengeModeDialog; shown by Open. Owner:
// the Lobby scene. Main thread only.
class ChallengeModeDialogController : public engine::Behaviour<ChallengeModeDialogController> {
  public:
    using BetDataModel = records::RPCController::BetDataModel;

    static inline ChallengeModeDialogController* Instance = nullptr;
    static inline bool RoomCodeCreated = false;
    static inline std::string RoomCode;
    static inline std::string string_betamount;
    static inline BetDataModel betData;

    static inline const std::string kLobbyName = "private_table";
    static inline const std::string kInvalidCode = "Invalid code";
    static inline const std::string kTableFull = "Game full";
    static inline const std::string kTableStarted = "This table has already started";
    static inline const std::string kNoFreeCode = "Could not make a table now, please try again";
    // Draws of a new code after the relay said the code is taken.
    static constexpr int kCreateTriesMax = 5;

    int player_total_Count = 2;
    int colorIndex = 3;
    std::vector<BetDataModel> BetList;
    std::vector<BetItem*> BetItems;
    BetItem* betItem = nullptr;  // the template
    double BetAmount = 0;
    double WinAmount = 0;
    int SelectedBetIndex = -1;
    std::string betID;

    engine::GameObject* PopupPrivateTable = nullptr;
    engine::Button* ButtonClosePopup = nullptr;
    engine::Toggle* toggleCreateTable = nullptr;
    engine::Toggle* toggleJoinGame = nullptr;
    engine::GameObject* CreatePanel = nullptr;
    engine::GameObject* JoinPanel = nullptr;
    engine::Button* BtnStartGame = nullptr;
    engine::Button* BtnJoinGame = nullptr;
    engine::Toggle* toggle2Player = nullptr;
    engine::Toggle* toggle3Player = nullptr;
    engine::Toggle* toggle4Player = nullptr;
    engine::Toggle* toggleHostRed = nullptr;
    engine::Toggle* toggleHostGreen = nullptr;
    engine::Toggle* toggleHostYellow = nullptr;
    engine::Toggle* toggleHostBlue = nullptr;
    engine::Toggle* toggleClassic = nullptr;
    engine::Toggle* toggleQuick = nullptr;
    engine::Toggle* toggleMaster = nullptr;
    engine::Toggle* toggleFreeToPlay = nullptr;
    std::array<engine::Button*, 4> HelpButtons{};
    GameModeHelpPages HelpPages;
    engine::Text* TxtWinAmount = nullptr;
    engine::Text* TxtNoFees = nullptr;
    engine::GameObject* DataLoader = nullptr;
    engine::GameObject* BetPanel = nullptr;
    GameJoinPanel* gameJoinPanel = nullptr;
    GameInfoDialog* gameInfoDialog = nullptr;

    // Shows the dialog on its create tab (or the join tab) and fetches the fee list.
    void Open(bool create_tab = true);
    void Hide();
    void InitPanel(bool create);
    void OnBetList(const std::vector<BetDataModel>& list);
    void SetBetDataList(const std::vector<BetDataModel>& list);
    void SetBetData(const BetDataModel& record);
    void PlayerCount(int seats);
    void OnClickedCreateTable();
    // A challenge sent from the challenge players' fee dialog: a two-seat Classic table at that
    // fee, made as the start button makes one (the challenge statics name the player). Works
    // while the dialog is hidden.
    void CreateTableAtFee(const BetDataModel& fee);
    // The relay refused the create because the code is taken: a new code, up to the limit.
    void OnCodeTaken();
    // The relay made the table under RoomCode: a challenge to a friend goes out now, with the
    // code that table really has (a refused code would send the friend to a stranger's table).
    void OnTableCreated();
    // Where the digits of new codes come from (empty: the cryptographic source).
    static inline DigitSource CodeDigits;
    // A typed (or offered) code: looks the table up.
    void JoinByCode(const std::string& code, int colour);
    // A league table: joins the table of the league's code, or, when no table has it yet,
    // creates it under exactly that code at the league's `Private` fee (chosen by the backend's
    // league record, never on this phone). A table made by another league player between the
    // look-up and the create is joined.
    void JoinOrCreateLeagueTable(const std::string& code, const std::string& bet_id);
    // The relay's answer about the code asked for.
    void OnRoomFound(const std::string& code, const std::optional<relayclient::RoomInfo>& room);

    // "Win      :   {0}" with the prize of the chosen fee for the seats.
    static std::string PrizeLine(double win_amount, int seats);

    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
    void RemapReferences(const engine::CloneMap& map) override;

  private:
    std::array<engine::Toggle*, 3> SeatToggles() const {
        return {toggle2Player, toggle3Player, toggle4Player};
    }
    std::array<engine::Toggle*, 4> ColourToggles() const {
        return {toggleHostRed, toggleHostGreen, toggleHostYellow, toggleHostBlue};
    }
    std::array<engine::Toggle*, 4> ModeToggles() const {
        return {toggleClassic, toggleQuick, toggleMaster, toggleFreeToPlay};
    }
    void CreatePrivateTable();
    void ShowPopup(const std::string& message);
    void Wire();
    void Unwire();
    DialogListeners listeners_;
    bool quiet_ = false;
    int create_tries_ = 0;
    std::string asked_code_;  // the code whose answer is awaited ("" when none)
    bool league_ = false;     // the code asked for is a league's: create it when missing
    std::string league_bet_id_;
    void CreateLeagueTable();
};

ChallengeModeDialogController* BuildChallengeModeDialog(engine::GameObject* parent);

}  // namespace korvani::online
