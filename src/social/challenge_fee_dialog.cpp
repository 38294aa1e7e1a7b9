/*
 * Lets the player pick an entry fee and sends a challenge at that fee. Opening the dialog resets
 * it and asks the backend for fees; the answer is filtered and sorted into BetList, and
 * SelectedBetIndex says which entry is shown as the minus and plus buttons step through it.
 * Sending checks the balance, leaves the challenged player in the statics of FreinddataFields and
 * hands the fee to the lobby's table dialog. BuildFeeDialog has to run first, because the other
 * methods use the widget pointers unchecked.
 */
#include "social/challenge_fee_dialog.h"

#include <spdlog/spdlog.h>

#include <algorithm>

#include "backend/preferences.h"
#include "backend/rpc_controller.h"
#include "online/challenge_mode_dialog.h"
#include "online/click_sound.h"
#include "online/lobby_controller.h"
#include "online/lobby_look.h"
#include "records/constants.h"
#include "records/utility.h"
#include "records/wire.h"
#include "social/freinddata_fields.h"
#include "ui/application_dialog_manager.h"
#include "ui/dialog_views.h"
#include "ui/view_builder.h"

namespace korvani::social {
namespace {

using engine::Color;
using engine::GameObject;
using online::PlayButtonClick;
using ui::Layout;
namespace look = online::look;

}  // namespace

std::string FeeDialogController::EntryText(double fee) {
    return "Entry     :    " + records::NumberText(fee) + "Coins";
}

// The amount comes in per seat and a table has two, so a value of 95 is shown as 190.
std::string FeeDialogController::WinText(double win_per_seat) {
    return "Win       :    " + records::NumberText(win_per_seat * 2) + "Coins";
}

void FeeDialogController::InitDialog(const ChallengePlayerDataModel& player) {
    Player = player;
    Root->SetActive(true);
    Root->SetAsLastSibling();
    TxtName->text = player.Name.str();
    TxtBetAmount->text = "";
    TxtWinAmount->text = "";
    // An empty list with index -1 means that nothing is selected. Until a list arrives,
    // SendRequest returns on that index and the three disabled buttons give the player nothing to
    // press but close.
    BetList.clear();
    SelectedBetIndex = -1;
    BtnMinus->interactable = false;
    BtnPlus->interactable = false;
    BtnSendRequest->interactable = false;
    DataLoader->SetActive(true);
    RPCController* rpc = RPCController::Instance;
    if (!rpc) return;
    // The answer may come after the dialog has gone or was closed. The callback therefore holds a
    // Ref instead of `this`, tests it for null and drops the list when the root is hidden.
    engine::Ref<FeeDialogController> self(this);
    rpc->GetBetList([self](const std::vector<BetDataModel>& list) {
        if (FeeDialogController* d = self.Get(); d && d->Root->ActiveSelf()) d->OnBetList(list);
    });
}

void FeeDialogController::OnBetList(const std::vector<BetDataModel>& list) {
    DataLoader->SetActive(false);
    BetList.clear();
    for (const auto& b : list)
        if (b.Type == records::Utility::GameMode::Private) BetList.push_back(b);
    // Sorting makes index 0 the cheapest fee, which is what OnBetList selects: 500, 100, 250
    // becomes 100, 250, 500 and 100 is shown. Equal fees keep the order in which they arrived.
    std::stable_sort(
        BetList.begin(), BetList.end(),
        [](const BetDataModel& a, const BetDataModel& b) { return a.BetAmt < b.BetAmt; });
    // Without a private fee the index stays -1 and the buttons stay disabled, as InitDialog left
    // them.
    if (BetList.empty()) {
        TxtBetAmount->text = kNoFees;
        return;
    }
    // Selecting comes before enabling send, so the button is live only with a valid index.
    SetBetOption(0);
    BtnSendRequest->interactable = true;
}

void FeeDialogController::SetBetOption(int index) {
    // The minus and plus handlers pass the current index plus or minus one without checking it, so
    // the range is enforced here and a step too far changes nothing. With three fees, index 0
    // disables minus and index 2 disables plus.
    if (index < 0 || index >= static_cast<int>(BetList.size())) return;
    SelectedBetIndex = index;
    BtnMinus->interactable = index > 0;
    BtnPlus->interactable = index + 1 < static_cast<int>(BetList.size());
    const BetDataModel& fee = BetList[static_cast<std::size_t>(index)];
    TxtBetAmount->text = EntryText(fee.BetAmt);
    TxtWinAmount->text = WinText(fee.WinAmt);
    // This value is shared beyond the dialog and changes with each step, before anything is sent.
    records::Constants::UserBetAmount = fee.BetAmt;
}

void FeeDialogController::SendRequest() {
    PlayButtonClick();
    if (SelectedBetIndex < 0 || SelectedBetIndex >= static_cast<int>(BetList.size())) return;
    const BetDataModel fee = BetList[static_cast<std::size_t>(SelectedBetIndex)];
    online::LobbyController* lobby = online::LobbyController::Instance;
    spdlog::info("challenge to player {} at fee {}", Player.UserId.str(), fee.BetId.str());
    // A balance equal to the fee is enough: at a fee of 100, 100 passes and 99 is refused. After a
    // refusal the dialog stays open, so a lower fee can still be chosen.
    if (Preferences::GetPlayingBal(fee.BetAmt) < fee.BetAmt) {
        const std::string message(records::Constants::MESSAGE_INSUFFICIENT_BALANCE);
        if (lobby)
            lobby->ShowMessagePopup(message);
        else
            ui::Toast(message);
        return;
    }
    online::ChallengeModeDialogController* tables = lobby ? lobby->ChallengeModeDialog : nullptr;
    // This test comes before the marks below are set, so a missing table dialog leaves no
    // challenge mark behind.
    if (!tables) return;
    // The table made next is this player's challenge, as a friend row's challenge marks it.
    FreinddataFields::FbFreindChallengeActive = true;
    // Both marks must be in place before the table is requested. Filling a friends row clears
    // them, so no such fill may come between here and the table's creation.
    FreinddataFields::IdOfFreindToWhomChallenged = Player.UserId.str();
    Close();
    tables->CreateTableAtFee(fee);
}

void FeeDialogController::Close() {
    DataLoader->SetActive(false);
    Root->SetActive(false);
}

// Points a clone's fields at its own widgets instead of the original's. A new pointer field needs
// its line here too.
void FeeDialogController::RemapReferences(const engine::CloneMap& map) {
    map.RemapInPlace(Root);
    map.RemapInPlace(TxtName);
    map.RemapInPlace(TxtBetAmount);
    map.RemapInPlace(TxtWinAmount);
    map.RemapInPlace(BtnMinus);
    map.RemapInPlace(BtnPlus);
    map.RemapInPlace(BtnSendRequest);
    map.RemapInPlace(BtnClose);
    map.RemapInPlace(DataLoader);
}

FeeDialogController* BuildFeeDialog(GameObject* dialogs) {
    online::DialogFrame f =
        online::MakeDialogFrame("FeeDialog", dialogs, {900, 1000}, "Challenge Fee");
    auto* d = f.root->AddComponent<FeeDialogController>();
    d->Root = f.root;
    d->BtnClose = f.close;
    engine::Text* caption =
        ui::MakeText("TxtVersus", f.panel, Layout{{780, 56}, {0, -250}, {0.5f, 1}}, "Challenge", 34,
                     look::kMuted);
    caption->wrap = false;
    d->TxtName = ui::MakeText("TxtName", f.panel, Layout{{780, 80}, {0, -320}, {0.5f, 1}}, "", 50,
                              look::kInk, engine::FontStyle::kBold);
    d->TxtName->wrap = false;

    // Positions are the centres of the widgets. On this card of width 800, minus covers 25 to 135
    // and plus 665 to 775, which leaves room for the centred texts at 150 to 650.
    GameObject* stepper =
        ui::MakeImage("FeeCard", f.panel, Layout{{800, 260}, {0, -540}, {0.5f, 1}}, "rounded",
                      Color{1, 1, 1, 0.8f})
            ->GetGameObject();
    d->BtnMinus = ui::MakeButton("BtnMinus", stepper, Layout{{110, 110}, {80, 0}, {0, 0.5f}}, "-",
                                 look::kHeader);
    d->BtnPlus = ui::MakeButton("BtnPlus", stepper, Layout{{110, 110}, {-80, 0}, {1, 0.5f}}, "+",
                                look::kHeader);
    d->TxtBetAmount = ui::MakeText("TxtBetAmount", stepper, Layout{{500, 70}, {0, 45}}, "", 38,
                                   look::kInk, engine::FontStyle::kBold);
    d->TxtBetAmount->wrap = false;
    d->TxtWinAmount = ui::MakeText("TxtWinAmount", stepper, Layout{{500, 70}, {0, -45}}, "", 38,
                                   look::kGreen, engine::FontStyle::kBold);
    d->TxtWinAmount->wrap = false;
    d->DataLoader = ui::MakeImage("DataLoader", stepper, Layout{{90, 90}}, "spinner", look::kGold)
                        ->GetGameObject();
    d->DataLoader->AddComponent<ui::Spin>();
    d->DataLoader->SetActive(false);

    d->BtnSendRequest =
        ui::MakeButton("BtnSendRequest", f.panel, Layout{{480, 120}, {0, 90}, {0.5f, 0}},
                       "Send challenge", look::kRed);
    d->BtnMinus->on_click.Add([d] {
        PlayButtonClick();
        d->SetBetOption(d->SelectedBetIndex - 1);
    });
    d->BtnPlus->on_click.Add([d] {
        PlayButtonClick();
        d->SetBetOption(d->SelectedBetIndex + 1);
    });
    d->BtnSendRequest->on_click.Add([d] { d->SendRequest(); });
    f.close->on_click.Add([d] {
        PlayButtonClick();
        d->Close();
    });
    return d;
}

}  // namespace korvani::social
