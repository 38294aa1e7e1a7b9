/*
 * Creates the lobby's list screens under one stretched holder and connects them to each other and
 * to the hooks the lobby passes in. Build order matters, both for what lies on top and because
 * later steps use screens made earlier.
 */
#include "lists/lobby_list_screens.h"

#include "lists/game_notification_dialog.h"
#include "lists/leaderboard_dialog.h"
#include "lists/offer_dialog.h"
#include "lists/settings_popup.h"
#include "lists/video_bonus.h"
#include "ui/view_builder.h"

namespace korvani::lists {

LobbyListScreens* BuildLobbyListScreens(engine::GameObject* dialogs, LobbyListHooks hooks) {
    engine::GameObject* holder =
        ui::MakeUiObject("LobbyListScreens", dialogs, ui::Layout{.stretch = true});
    auto* screens = holder->AddComponent<LobbyListScreens>();
    screens->Leaderboard = BuildLeaderboardDialog(holder);
    screens->Notifications = BuildGameNotificationDialog(holder);
    screens->Chest = BuildOfferDialog(holder);
    screens->Info = BuildInfoDialogs(holder);
    screens->Settings = BuildSettingsPopup(holder);
    screens->Settings->HelpPages = hooks.HelpPages;
    screens->Settings->OnShare = hooks.Share;
    // The history opens above the settings it is reached from.
    screens->History = BuildHistoryDialog(holder);
    // The lambda keeps its own copy of History, taken at this moment, so this line must come after
    // BuildHistoryDialog.
    screens->Settings->OnHistory = [history = screens->History]() mutable { history.Open(); };
    screens->VideoBonus = BuildWatchVideoPopup(holder);
    screens->VideoBonus->OnRewarded = hooks.RefreshProfile;
    return screens;
}

}  // namespace korvani::lists
