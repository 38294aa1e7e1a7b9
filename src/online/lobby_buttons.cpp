// The home screen's buttons that open a screen of their own. A screen that is not in this
// build yet says so with the lobby's "Coming Soon!" toast.
#include <string>

#include "backend/preferences.h"
#include "online/click_sound.h"
#include "online/lobby_controller.h"
#include "ui/application_dialog_manager.h"
#include "wallet/shop_dialog.h"
#include "wallet/wallet_dialog.h"

namespace korvani::online {

void LobbyController::SetUnreadCount(int count) {
    if (UnreadMessagePanel) UnreadMessagePanel->SetActive(count > 0);
    if (TxtUnreadCount) TxtUnreadCount->text = count > 99 ? "99+" : std::to_string(count);
}

void LobbyController::JoinTableByCode(const std::string&) {
    ui::Toast(kComingSoon);
}

void LobbyController::OnClickPrivateTable() {
    PlayButtonClick();
    ui::Toast(kComingSoon);
}

void LobbyController::OnClickTeamUp() {
    PlayButtonClick();
    ui::Toast(kComingSoon);
}

void LobbyController::OnClickProfile() {
    PlayButtonClick();
    ui::Toast(kComingSoon);
}

void LobbyController::OnClickAddGold() {
    PlayButtonClick();
    // Gold is sold only while the server has payments on.
    if (!Preferences::GetIsPaymentActive()) return ui::Toast(kPaymentsOff);
    if (ShopDialog) ShopDialog->InitDialog();
}

void LobbyController::OnClickWallet() {
    PlayButtonClick();
    if (!Preferences::GetIsPaymentActive()) return ui::Toast(kPaymentsOff);
    if (WalletDialog) WalletDialog->InitDialog();
}

void LobbyController::OnClickNotifications() {
    PlayButtonClick();
    ui::Toast(kComingSoon);
}

void LobbyController::OnClickSettings() {
    PlayButtonClick();
    ui::Toast(kComingSoon);
}

void LobbyController::OnClickLeaderboard() {
    PlayButtonClick();
    ui::Toast(kComingSoon);
}

void LobbyController::OnClickBuddy() {
    PlayButtonClick();
    ui::Toast(kComingSoon);
}

void LobbyController::OnClickChallenge() {
    PlayButtonClick();
    ui::Toast(kComingSoon);
}

void LobbyController::OnClickLeague() {
    PlayButtonClick();
    ui::Toast(kComingSoon);
}

void LobbyController::OnClickTelegram() {
    PlayButtonClick();
    ui::Toast(kComingSoon);
}

void LobbyController::OnClickChest() {
    PlayButtonClick();
    ui::Toast(kComingSoon);
}

void LobbyController::OnClickVideoBonus() {
    PlayButtonClick();
    ui::Toast(kComingSoon);
}

void LobbyController::OnClickRules() {
    PlayButtonClick();
    ui::Toast(kComingSoon);
}

}  // namespace korvani::online
