#pragma once
// The lobby's list, notice, chest, bonus and settings screens, built together under the lobby's
// dialog layer; the lobby's buttons open them through this holder. Owner: the Lobby scene.
// Main thread only.
#include <functional>

#include "engine/object.h"
#include "lists/history_panel.h"
#include "lists/info_dialogs.h"
#include "online/game_mode_help_dialog.h"

namespace korvani::lists {

class LeaderboardDialogController;
class GameNotificationDialog;
class OfferDialogController;
class PopupWatchVideo;
class SettingPopupHandeller;

class LobbyListScreens : public engine::Behaviour<LobbyListScreens> {
  public:
    LeaderboardDialogController* Leaderboard = nullptr;
    GameNotificationDialog* Notifications = nullptr;
    OfferDialogController* Chest = nullptr;
    PopupWatchVideo* VideoBonus = nullptr;
    SettingPopupHandeller* Settings = nullptr;
    HistoryDialog History;
    InfoDialogs Info;
};

struct LobbyListHooks {
    online::GameModeHelpPages HelpPages;
    std::function<void()> Share;           // the lobby's share
    std::function<void()> RefreshProfile;  // after gold came in
};

LobbyListScreens* BuildLobbyListScreens(engine::GameObject* dialogs, LobbyListHooks hooks);

}  // namespace korvani::lists
