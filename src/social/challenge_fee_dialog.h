#pragma once
// The fee of a challenge to a player chosen in the challenge players dialog: the server's
// `Private` fees, cheapest first, stepped through with minus and plus; send makes a two-seat
// private table at the chosen fee and challenges that player to it ("challangefriend" with the
// table's code, once the relay made the table). Built hidden with the social screens; main
// thread only.
#include <string>
#include <vector>

#include "engine/object.h"
#include "engine/ui.h"
#include "records/lobby.h"

namespace korvani::social {

class FeeDialogController : public engine::Behaviour<FeeDialogController> {
  public:
    using BetDataModel = records::RPCController::BetDataModel;
    using ChallengePlayerDataModel = records::RPCController::ChallengePlayerDataModel;
    static constexpr const char* kNoFees = "No entry fees right now";

    engine::GameObject* Root = nullptr;
    engine::Text* TxtName = nullptr;
    engine::Text* TxtBetAmount = nullptr;
    engine::Text* TxtWinAmount = nullptr;
    engine::Button* BtnMinus = nullptr;
    engine::Button* BtnPlus = nullptr;
    engine::Button* BtnSendRequest = nullptr;
    engine::Button* BtnClose = nullptr;
    engine::GameObject* DataLoader = nullptr;
    std::vector<BetDataModel> BetList;  // `Private` fees by fee, ascending
    int SelectedBetIndex = -1;
    ChallengePlayerDataModel Player;

    void InitDialog(const ChallengePlayerDataModel& player);
    void OnBetList(const std::vector<BetDataModel>& list);
    void SetBetOption(int index);
    // Balance check, then the table with the player challenged.
    void SendRequest();
    void Close();

    // "Entry     :    {0}Coins" and "Win       :    {0}Coins" (the prize of both seats).
    static std::string EntryText(double fee);
    static std::string WinText(double win_per_seat);

    void RemapReferences(const engine::CloneMap& map) override;
};

FeeDialogController* BuildFeeDialog(engine::GameObject* dialogs);

}  // namespace korvani::social
