#pragma once

#include <functional>
#include <string>

#include "engine/object.h"
#include "engine/ui.h"
#include "records/lobby.h"

namespace korvani::online {

// The view of one entry fee: its fee, the prize for the seat count shown, and how many players
// wait at this fee. A button-style view (the online dialog) plays on a press; a toggle-style view
// (the challenge dialog) chooses when its toggle turns on. Copied from a template per fee; owner:
// the dialog that made it. Main thread only.
class BetItem : public engine::Behaviour<BetItem> {
  public:
    using BetDataModel = records::RPCController::BetDataModel;

    BetDataModel data;
    std::function<void(const BetDataModel&)> OnSelectBet;
    bool IsPrivate = false;
    engine::Text* TxtBetAmount = nullptr;
    engine::Text* TxtWinAmount = nullptr;
    engine::Text* TxtOnlinePlayer = nullptr;
    engine::Button* Button = nullptr;  // button-style views
    engine::Toggle* Toggle = nullptr;  // toggle-style views

    const std::string& BetId() const { return data.BetId; }
    void SetData(const BetDataModel& record, int seats,
                 std::function<void(const BetDataModel&)> action);
    void SetToggle(bool on);

    // The texts a view shows for a fee ("Entry:10" / "36", or with "Coins" while payments are off).
    static std::string FeeText(const BetDataModel& record, bool payment_active);
    static std::string PrizeText(const BetDataModel& record, int seats, bool payment_active);
    static std::string OnlineText(const BetDataModel& record, int seats);

    void Start() override;
    void RemapReferences(const engine::CloneMap& map) override;

  private:
    bool wired_ = false;
};

}  // namespace korvani::online
