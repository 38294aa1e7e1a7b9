// The home screen's buttons that open a screen of their own. A screen that is not in this
// build yet says so with the lobby's "Coming Soon!" toast.
#include <string>

#include "backend/preferences.h"
#include "backend/rpc_controller.h"
#include "engine/scene.h"
#include "lists/game_notification_dialog.h"
#include "lists/leaderboard_dialog.h"
#include "lists/lobby_list_screens.h"
#include "lists/offer_dialog.h"
#include "lists/settings_popup.h"
#include "lists/video_bonus.h"
#include "online/challenge_mode_dialog.h"
#include "online/click_sound.h"
#include "online/lobby_controller.h"
#include "online/variation_popups.h"
#include "records/constants.h"
#include "social/friends_popup.h"
#include "social/league_dialog.h"
#include "social/profile_dialog.h"
#include "social/social_screens.h"
#include "ui/application_dialog_manager.h"
#include "wallet/shop_dialog.h"
#include "wallet/wallet_dialog.h"

namespace korvani::online {

// The number is capped for the small badge: 99 shows as "99" and 100 as "99+". Zero hides the
// panel, but the text is still written, so the label is current when the panel comes back.
void LobbyController::SetUnreadCount(int count) {
    if (UnreadMessagePanel) UnreadMessagePanel->SetActive(count > 0);
    if (TxtUnreadCount) TxtUnreadCount->text = count > 99 ? "99+" : std::to_string(count);
}

void LobbyController::ShowArrivalNotice() {
    // The notice belongs to a fresh login, marked by the value 1. The mark is cleared only once
    // the server controller and the list screens are known to exist, so a call that comes too
    // early leaves the notice for a later one.
    if (Preferences::GetIsFromLogin() != 1 || !RPCController::Instance || !ListScreens) return;
    Preferences::SetIsFromLogin(0);
    lists::LobbyListScreens* screens = ListScreens;
    // The reply may come after the screens are gone, so the callback holds a Ref and asks it again
    // instead of keeping the plain pointer.
    engine::Ref<lists::LobbyListScreens> alive(screens);
    RPCController::Instance->GetNoticeData([alive](const RPCController::NoticeDataModel& notice) {
        if (lists::LobbyListScreens* s = alive.Get()) s->Info.Notice->Init(notice.Notice.str());
    });
    // The banner slider shows the operator's banners (hidden when there are none).
    screens->Info.Banner->OnInit();
}

namespace {

// Friends' tables need an account: a player who went on offline signs in first.
bool SignedInForFriendsTables(const char* game_type) {
    // On false the login scene has already been requested and the caller must stop. The shared
    // game type and play kind are written only on success, so a refused click leaves the earlier
    // choice as it was.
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
    // The sign-in check stands first because it also sets the game type that the relay handlers
    // branch on when the join succeeds or fails.
    if (!SignedInForFriendsTables("private_table") || !ChallengeModeDialog) return;
    ChallengeModeDialog->Open(false);
    // The join takes the player's saved token colour, or 3 when none has been saved.
    ChallengeModeDialog->JoinByCode(
        code, static_cast<int>(Preferences::GetInt(PrefKeys::kTokenColor, 3)));
}

void LobbyController::OnClickPrivateTable() {
    PlayButtonClick();
    social::StartLeagueGame::LeagueGame = false;  // the start-league button sets it again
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
    // The seat count is set before the popup opens, and also when there is no popup to open.
    SelectedMaxPlayer = PopupVariation4Players::kSeats;
    if (Variation4PlayersDialog) Variation4PlayersDialog->Open();
}

void LobbyController::OnClickProfile() {
    PlayButtonClick();
    if (auto* social = social::SocialScreens::Instance) social->Profile->InitDialog();
}

void LobbyController::OnClickAddGold() {
    PlayButtonClick();
    // Gold is sold only while the server has payments on.
    if (!Preferences::GetIsPaymentActive()) return ui::Toast(kPaymentsOff);
    if (ShopDialog) ShopDialog->InitDialog();
}

void LobbyController::OnClickWallet() {
    PlayButtonClick();
    // Start hides this button only when the stored setting is the text "false", so the setting is
    // checked again at the click.
    if (!Preferences::GetIsPaymentActive()) return ui::Toast(kPaymentsOff);
    if (WalletDialog) WalletDialog->InitDialog();
}

void LobbyController::OnClickNotifications() {
    PlayButtonClick();
    if (ListScreens) ListScreens->Notifications->InitDialog();
}

void LobbyController::OnClickSettings() {
    PlayButtonClick();
    // The settings need the server (the links, the logout): offline they are not offered.
    if (records::Constants::Offline) {
        ui::Toast(kNoInternet);
        return;
    }
    if (ListScreens) ListScreens->Settings->Open();
}

void LobbyController::OnClickLeaderboard() {
    PlayButtonClick();
    if (ListScreens) ListScreens->Leaderboard->InitDialog();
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
    // OnClickTelegram opens this same dialog, with 0 in place of 1.
    if (auto* social = social::SocialScreens::Instance) social->League->InitDialog(1);
}

void LobbyController::OnClickTelegram() {
    PlayButtonClick();
    if (auto* social = social::SocialScreens::Instance) social->League->InitDialog(0);
}

void LobbyController::OnClickChest() {
    PlayButtonClick();
    if (ListScreens)
        ListScreens->Chest->InitDialog([] {
            // The callback looks the lobby up when it runs rather than capturing this: a lobby
            // that has gone by then is skipped, and one that replaced it gets the refresh.
            if (Instance) Instance->RequestPlayerProfileData();
        });
}

void LobbyController::OnClickVideoBonus() {
    PlayButtonClick();
    if (ListScreens) ListScreens->VideoBonus->OpenWatchVideoPopup();
}

void LobbyController::OnClickRules() {
    PlayButtonClick();
    if (ListScreens) ListScreens->Info.Rules->InitDialog();
}

}  // namespace korvani::online
