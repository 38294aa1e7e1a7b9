// The home screen's buttons that open a screen of their own. A screen that is not in this
// build yet says so with the lobby's "Coming Soon!" toast.
#include <string>

#include "backend/preferences.h"
#include "engine/scene.h"
#include "online/challenge_mode_dialog.h"
#include "online/click_sound.h"
#include "online/lobby_controller.h"
#include "online/variation_popups.h"
#include "records/constants.h"
#include "ui/application_dialog_manager.h"

namespace korvani::online {

void LobbyController::SetUnreadCount(int count) {
    if (UnreadMessagePanel) UnreadMessagePanel->SetActive(count > 0);
    if (TxtUnreadCount) TxtUnreadCount->text = count > 99 ? "99+" : std::to_string(count);
}

namespace {

// Friends' tables need an account: a player who went on offline signs in first.
bool SignedInForFriendsTables(const char* game_type) {
    if (!Preferences::GetProfile()) {
        engine::SceneManager::LoadScene("Login");
        return false;
    }
    records::Constants::GameType = game_type;
    records::Constants::GamePlay = std::string(records::Constants::GamePlay_MultiPlayer);
    return true;
}

}  // namespace

void LobbyController::JoinTableByCode(const std::string& code) {
    if (!SignedInForFriendsTables("private_table") || !ChallengeModeDialog) return;
    ChallengeModeDialog->Open(false);
    ChallengeModeDialog->JoinByCode(
        code, static_cast<int>(Preferences::GetInt(PrefKeys::kTokenColor, 3)));
}

void LobbyController::OnClickPrivateTable() {
    PlayButtonClick();
    if (!SignedInForFriendsTables("private_table")) return;
    if (ChallengeModeDialog) ChallengeModeDialog->Open(true);
}

void LobbyController::OnClickTeamUp() {
    PlayButtonClick();
    if (!SignedInForFriendsTables("team_up")) return;
    if (VariationTeamUpDialog) VariationTeamUpDialog->Open();
}

void LobbyController::OnClickPlay4Players() {
    PlayButtonClick();
    if (!SignedInForFriendsTables("four_player")) return;
    SelectedMaxPlayer = PopupVariation4Players::kSeats;
    if (Variation4PlayersDialog) Variation4PlayersDialog->Open();
}

void LobbyController::OnClickProfile() {
    PlayButtonClick();
    ui::Toast(kComingSoon);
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
