#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/coroutine.h"
#include "engine/event.h"
#include "engine/math.h"
#include "engine/object.h"
#include "records/match_records.h"
#include "rules/match.h"
#include "rules/moves.h"
#include "rules/turn.h"

namespace korvani::engine {
class Text;
class SpriteRenderer;
}  // namespace korvani::engine

namespace korvani::match {

class PlayerController;
class PinContainerHandller;
class PinHandeller;
class RankingPopup;
class WinLooseDialogCongroller;
class GameMoveMode;
class UndoDiceNumber;
class DiceNumberMasterController;
class PlayerHudController;
class WaitingDialogController;

namespace rec = records::ModelSocialProfile;

// Colour lookups of the board (`Utility.MaterialType`).
enum class MaterialType { Cell, Cell_Home, Pin_Box, Pin_Home_Bg, WinBox, PinTexture, Lock, Arrow };

// One slot of the searching panel (filled by the online lobby code).
struct SearchingSlot {
    int Index = 0;
    int Position = -1;
    bool Active = false;
};

// The controller of the Game scene: owns the four seats, their pin containers and the sixteen
// pins, sets the board up for the local, computer and online settings, and runs the offline turn
// cycle (dice conditions, offers, the choice of a pin, the next turn). Every decision about
// legality, captures and turns is asked of the rules library over a snapshot of the board, so
// the client and the room referee agree. The operations the online event handling calls check
// what they are given: a value out of range or a seat that is not found changes nothing and is
// logged. Reached through `instance` while the scene lives. Main thread.
class GameController : public engine::Behaviour<GameController> {
  public:
    static GameController* instance;
    static bool IsDiceTouchDeActive;
    static int PlayerTurnIndex;
    static int NumberOfMovablePins;
    static bool IsFirstTurn;
    static int CurrentTurn;
    // Counts what the room decided online: each turn handed out, each move announced. A roll
    // whose animation ends after the room decided its move, or gave the next turn, must not
    // offer pins any more (a phone that lagged takes such messages in one burst).
    static std::uint64_t RoomDecisions;
    static bool IsGameStart;
    static engine::Event<> OnUndoDiceTimeOut;

    // Set-up references (built by the scene).
    std::array<PlayerController*, 4> gamePlayers{};
    std::array<PinContainerHandller*, 4> PinContainers{};
    std::array<std::vector<engine::GameObject*>, 4> BoardContainerCells;
    std::vector<PinHandeller*> GameBoardPins;  // all sixteen, seat by seat
    std::vector<int> ColorIndexList;
    std::array<engine::Color, 4> CellMaterial{};
    std::array<engine::Color, 4> PinMaterial{};
    std::array<engine::Color, 4> ArrowMaterials{};
    std::array<engine::Color, 4> LockMaterials{};
    std::array<std::string, 4> PlayerInfoPanelLeft{};
    std::array<std::string, 4> PlayerInfoPanelRight{};
    engine::Text* WinningAmount = nullptr;
    std::vector<SearchingSlot> searchingInfoList;
    bool IsCanShowSearching = true;
    bool Allow = true;
    bool ValidToBlinkContainer = true;
    int CurrentPlayerIndex = 0;
    int PlayerOnTurnPosition = 0;
    engine::GameObject* TurnAnimation = nullptr;
    std::string roomProperties;

    // Move choice.
    int TokenGroup = 0;
    PinHandeller* defaultToken = nullptr;
    int posFrom = 0;
    int posTo = 0;
    engine::GameObject* PinRingTemplate = nullptr;

    // Match end.
    engine::GameObject* WinLosePopup = nullptr;
    engine::GameObject* WinLosePopupForOfflineAndComp = nullptr;
    WinLooseDialogCongroller* WinLooseDialog = nullptr;
    engine::GameObject* WinAmountPanel = nullptr;
    engine::Text* txt1stWinAmount = nullptr;
    engine::Text* txt2ndWinAmount = nullptr;
    engine::GameObject* WinPartical = nullptr;
    engine::GameObject* SearchingPanel = nullptr;
    engine::GameObject* PrivateTablePanel = nullptr;
    engine::GameObject* MasterDicePanel = nullptr;

    // Mode controls (built by the scene; the next controls attach here).
    GameMoveMode* MoveModeDialog = nullptr;
    UndoDiceNumber* UndoControl = nullptr;
    DiceNumberMasterController* MasterDice = nullptr;
    PlayerHudController* PlayerHud = nullptr;
    WaitingDialogController* WaitingDialog = nullptr;

    // Where dice values come from offline: 1..6. Defaults to a uniform draw; tests and tools
    // replace it.
    std::function<int()> DiceSource;
    // Where the match raises its events online (code, JSON content); the event controller sets it.
    static std::function<void(const std::string&, const std::string&)> RaiseEvent;
    // Loads a scene by name (defaults to the engine's scene manager).
    static std::function<void(const std::string&)> LoadSceneHook;

    // Scene life.
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void Start() override;
    void OnDestroy() override;

    // Set-up.
    static std::vector<int> GetBoardColorOrder(int color);
    void SetPlayerPositions(const std::vector<rec::PositionModel>& list);
    void SetColor(const std::vector<rec::PositionModel>& list);
    // Gives a seat colour c everywhere it shows: the colour index (and its pins'), its track and
    // home-column cells, yard, pins, centre triangle, arrow, block cell, panel and dice frame.
    void PaintSeat(PlayerController* seat, int c);
    void SetPlayerDataForOfflineMode(const std::vector<rec::PlayerdataOffline>& list);
    void SetPlayerData(const std::vector<rec::Playerdata>& list);
    void OnGameStart();
    PlayerController* GetPlayer(int pos) const;
    PlayerController* GetPlayer(const std::string& UserId) const;
    PinContainerHandller* GetContainer(int pos) const;
    int SeatOf(const PlayerController* seat) const;
    std::optional<engine::Color> GetMaterialTexture(MaterialType type, int colorIndex) const;
    std::string GetPlayerInfoPanel(int align, int colorIndex) const;

    // Offline turn cycle.
    void TurnIndicator();
    int GetPlayerTurn();
    void AssignPlayerTurn(int turn);
    void SetDiceColor(int position);
    void HideDice(int position);
    void StopBlinking();

    // Online turn.
    void GetPlayerTurn(const rec::TurnModel& turnModel);
    void ForeGround_GetPlayerTurn(const rec::TurnModel& turnModel);
    void SetPlayerTurnTimer(const rec::TurnModel& turnModel);
    void SetDiceTimer(const rec::DiceNumberModel& model);
    void TurnSkipResponse(const std::vector<rec::TurnSkipModel>& list);
    void ManageTimer(bool status, PlayerController* seat);
    void ManageTimerOnEndOfTimer_ThreeSeconds(bool status, PlayerController* seat);
    void DestroyRoundCircleOfPins(const rec::BackgroundUserId& data);
    void UpdatePlayerDataOnReturningForeground(const std::vector<rec::UpdatedPlayerPosition>& list);
    void UpdatePinsPosition(PlayerController* seat, const rec::UpdatedPlayerPosition& record);

    // Move legality and choice.
    std::vector<PinHandeller*> GetMovablePins(int seat) const;
    void FindMovablePins(int seat, bool IsRollOnClick);
    void OnClickToken(PinHandeller* pin, bool IsBackMove);
    void PlayDefaultToken();
    void OnClickPin(const std::string& UserID, const std::string& SelectedPinIndex,
                    const std::string& PosFrom, const std::string& PosTo,
                    const std::string& DiceNumber, bool flag, bool IsRepeatMyTurn);
    void PinMove(const records::ModelJson::PinToMove& move);
    void ClearOffers(int container_index);
    void StartUndoTimer(const std::string& UserId, int seconds);
    void ResetMasterPanel();
    // Offline "Master": the number the person on turn chose in the dice picker (then the picker
    // is reset), or 0 when none was chosen or the picker is not shown.
    int TakeChosenDiceNumber();
    // Online: the referee asks the players to wait; cancelling (or the countdown's end) leaves.
    void SetWaitTimer(const rec::WaitTimerDataModel& data);

    // Captures announced online.
    void SetBotPinBiteData(const std::vector<rec::BotPinList>& list);

    // Match end.
    void SetFinalWinAmount(const rec::WinAmountData& data);
    void SetPlayerWinRank(const rec::RankDataModel& data);
    void NewGameWin(const std::vector<rec::WinnerModel>& list);
    void SetWinningData(const rec::WinnerModel& data);
    void SetLoseData(const rec::WinnerModel& data);
    void PlayerLeftImagesOpen(PlayerController* seat);
    engine::Coroutine PlayWinPartical();
    void ShowOfflineResult(int seat, const std::string& status);
    void Lobby();
    void LoadMenuScene();

    // The board as the rules see it: pin indexes, dice counters, seats in play, the seat on turn.
    rules::MatchState SnapshotState() const;
    // Empty when the scene's pins agree with themselves and with their routes; else the first
    // fault (tests and debug builds call it after every move).
    std::string CheckBoard() const;
    rules::GameMode Mode() const;
    bool IsOffline() const;
    bool IsVsComputer() const;
    const std::string& OwnUserId() const;

    // The offline roll and move in progress, kept so the next turn is decided from them.
    std::optional<rules::RollOutcome> last_roll;
    std::optional<rules::MoveResult> last_move_result;
    std::optional<rules::Move> last_move;
    int last_turn_pos = -1;  // online: the position of the previous SET_TURN

    void PlaySound(const std::string& clip);
    void StartTurnWarning();
    void StopTurnWarning();

  private:
    engine::Coroutine TurnHighlight(int seat);
    void PlaySingleOffer(int seat, const std::vector<PinHandeller*>& list, bool IsRollOnClick);
    void ClearSeatFromBoard(PlayerController* seat);
    void OfferPin(PinHandeller* pin);
    engine::CoroutineHandle highlight_;
    int warning_voice_ = 0;
};

}  // namespace korvani::match
