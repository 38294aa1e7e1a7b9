/*
 * Turns a fee record into the texts of one view and hands the record back through a callback when
 * the player chooses it. SetData wires the controls, stores the record and callback, then fills
 * the texts; the listeners read those stored members at the moment of the press, so a refilled
 * view delivers its new record without new wiring.
 */
#include "online/bet_item.h"

#include <fmt/format.h>

#include "backend/preferences.h"
#include "online/click_sound.h"
#include "records/wire.h"

namespace korvani::online {

std::string BetItem::FeeText(const BetDataModel& record, bool payment_active) {
    const std::string fee = records::FormatAmount(record.BetAmt);
    return payment_active ? fmt::format("Entry:{}", fee) : fmt::format("Entry:{}Coins", fee);
}

std::string BetItem::PrizeText(const BetDataModel& record, int seats, bool payment_active) {
    // WinAmt counts once per seat: 9 at 4 seats shows 36.
    const std::string prize = records::FormatAmount(record.WinAmt * seats);
    return payment_active ? prize : prize + "Coins";
}

std::string BetItem::OnlineText(const BetDataModel& record, int seats) {
    const int online = seats == 2 ? record.TwoPlayerOnline : record.FourPlayerOnline;
    return online >= 1 ? fmt::format("Players: {}", online) : std::string();
}

void BetItem::SetData(const BetDataModel& record, int seats,
                      std::function<void(const BetDataModel&)> action) {
    // Wired here rather than in Start: a view made this frame takes a press at once.
    Start();
    data = record;
    OnSelectBet = std::move(action);
    const bool payment_active = Preferences::GetIsPaymentActive();
    if (TxtBetAmount) TxtBetAmount->text = FeeText(record, payment_active);
    if (TxtWinAmount) TxtWinAmount->text = PrizeText(record, seats, payment_active);
    if (TxtOnlinePlayer) TxtOnlinePlayer->text = IsPrivate ? "" : OnlineText(record, seats);
}

void BetItem::SetToggle(bool on) {
    if (Toggle) Toggle->SetIsOn(on);
}

void BetItem::Start() {
    // SetData comes through here on each fill; without the guard a refilled view would run its
    // action several times per press.
    if (wired_) return;
    wired_ = true;
    if (Button)
        Button->on_click.Add([this] {
            PlayButtonClick();
            if (!IsPrivate && OnSelectBet) OnSelectBet(data);
        });
    if (Toggle)
        Toggle->on_value_changed.Add([this](bool on) {
            if (on && IsPrivate && OnSelectBet) OnSelectBet(data);
        });
}

void BetItem::RemapReferences(const engine::CloneMap& map) {
    // A copied view still points at the template's texts and controls until these are remapped.
    map.RemapInPlace(TxtBetAmount);
    map.RemapInPlace(TxtWinAmount);
    map.RemapInPlace(TxtOnlinePlayer);
    map.RemapInPlace(Button);
    map.RemapInPlace(Toggle);
}

}  // namespace korvani::online
