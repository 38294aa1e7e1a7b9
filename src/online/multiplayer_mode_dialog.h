#pragma once

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "engine/object.h"
#include "engine/ui.h"
#include "online/bet_item.h"
#include "online/dialog_listeners.h"
#include "online/game_mode_help_dialog.h"
#include "records/lobby.h"

namespace korvani::online {

// The lobby dialog for a public online match: seats, token colour, game mode and the entry fee
// from the server's fee list. Choosing a fee checks the playable balance and, when it is enough,
// connects and starts the random matchmaking (the lobby controller turns a failed random join
// into a new room). The statics keep the last choice for that fallback. Built hidden by
// BuildMultiplayerModeDialog; shown by Init. Owner: the Lobby scene. Main thread only.
class MultiplayerModeDialogController : public engine::Behaviour<MultiplayerModeDialogController> {
  public:
    using BetDataModel = records::RPCController::BetDataModel;

    static inline MultiplayerModeDialogController* Instance = nullptr;
    static inline std::string string_BetAmount;
    static inline BetDataModel betData;

    int player_total_Count = 2;
    int colorIndex = 3;
    std::vector<BetDataModel> BetList;
    std::vector<BetItem*> BetItems;  // the fee views
    BetItem* FreeItem = nullptr;     // the free table's view, before the fees
    BetItem* betItem = nullptr;      // the template
    double BetAmount = 0;
    double WinAmount = 0;
    int SelectedBetIndex = -1;
    std::string betID;

    engine::Text* TxtTitle = nullptr;
    engine::Toggle* toggle2Player = nullptr;
    engine::Toggle* toggle3Player = nullptr;
    engine::Toggle* toggle4Player = nullptr;
    engine::Toggle* toggleRed = nullptr;
    engine::Toggle* toggleGreen = nullptr;
    engine::Toggle* toggleYellow = nullptr;
    engine::Toggle* toggleBlue = nullptr;
    engine::Toggle* toggleClassic = nullptr;
    engine::Toggle* toggleQuick = nullptr;
    engine::Toggle* toggleMaster = nullptr;
    engine::Toggle* toggleFreeToPlay = nullptr;
    std::array<engine::Button*, 4> HelpButtons{};
    GameModeHelpPages HelpPages;
    engine::GameObject* DataLoader = nullptr;
    engine::GameObject* BetPanel = nullptr;  // the fee views' parent
    engine::Text* TxtNoFees = nullptr;
    engine::Button* ButtonClosePopup = nullptr;

    void Init(int seats);
    void Hide();
    void SetBetDataList(const std::vector<BetDataModel>& list);
    void SetBetData(const BetDataModel& record);
    // Balance check, then connect and join a random room. False when the balance was short (the
    // lobby's popup says so and nothing is joined).
    bool GameJoin(int seats);
    // The fee list reply: keeps the online fees in the server's order.
    void OnBetList(const std::vector<BetDataModel>& list);
    void ChooseSeats(int seats);

    // The lobby the matchmaking pools by: "multiplayer_free" for free play or the free table,
    // else "multiplayer".
    static std::string LobbyName();
    // The free table, offered first in the fee views (no fee, no fee identifier).
    static BetDataModel FreeTable();
    static bool IsFreeTable(const BetDataModel& record);
    static inline const std::string kFreeTableText = "Free";
    static inline const std::string kFreeTablePrize = "No gold";

    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
    void RemapReferences(const engine::CloneMap& map) override;

  private:
    std::array<engine::Toggle*, 3> SeatToggles() const {
        return {toggle2Player, toggle3Player, toggle4Player};
    }
    std::array<engine::Toggle*, 4> ColourToggles() const {
        return {toggleRed, toggleGreen, toggleYellow, toggleBlue};
    }
    std::array<engine::Toggle*, 4> ModeToggles() const {
        return {toggleClassic, toggleQuick, toggleMaster, toggleFreeToPlay};
    }
    void Wire();
    void Unwire();
    DialogListeners listeners_;
    bool quiet_ = false;
};

MultiplayerModeDialogController* BuildMultiplayerModeDialog(engine::GameObject* parent);

}  // namespace korvani::online
