// The home screen's buttons that open a screen of their own. A screen that is not in this
// build yet says so with the lobby's "Coming Soon!" toast.
#include <string>

#include "online/click_sound.h"
#include "online/lobby_controller.h"
#include "social/friends_popup.h"
#include "social/league_dialog.h"
#include "social/profile_dialog.h"
#include "social/social_screens.h"
#include "ui/application_dialog_manager.h"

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
    if (auto* social = social::SocialScreens::Instance) social->Profile->InitDialog();
}

void LobbyController::OnClickAddGold() {
    PlayButtonClick();
    ui::Toast(kComingSoon);
}

void LobbyController::OnClickWallet() {
    PlayButtonClick();
    ui::Toast(kComingSoon);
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
    if (auto* social = social::SocialScreens::Instance) social->Friends->OpenProfilePopup();
}

void LobbyController::OnClickChallenge() {
    PlayButtonClick();
    if (auto* social = social::SocialScreens::Instance) social->ChallengePlayers->InitDialog();
}

void LobbyController::OnClickLeague() {
    PlayButtonClick();
    if (auto* social = social::SocialScreens::Instance) social->League->InitDialog(1);
}

void LobbyController::OnClickTelegram() {
    PlayButtonClick();
    if (auto* social = social::SocialScreens::Instance) social->League->InitDialog(0);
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
