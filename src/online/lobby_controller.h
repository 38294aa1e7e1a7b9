#pragma once

#include <string>

#include "engine/object.h"
#include "engine/ui.h"
#include "online/game_info_dialog.h"
#include "online/game_mode_help_dialog.h"
#include "online/mode_dialogs.h"
#include "online/relay_manager.h"
#include "records/utility.h"

namespace korvani {
class LoginDetailController;
}
namespace korvani::lists {
class LobbyListScreens;
}
namespace korvani::wallet {
class WalletDialogController;
class ShopDialogController;
}  // namespace korvani::wallet

namespace korvani::online {

class MultiplayerModeDialogController;
class ChallengeModeDialogController;
class PopupVariationTeamUp;
class PopupVariation4Players;

// The Lobby scene's home screen: the welcome line and the player's gold, the mode buttons that
// set the match kind and open its dialog, the profile refresh every 30 s, and — while shown — the
// relay listener: a joined room loads "Game", a failed random join becomes a new room, failures
// show the lobby's message popup. Registers itself as `Instance` while it lives. Button
// listeners are wired once per Lobby scene (Start); the relay listener and the refresh run while
// the screen is shown. Owner: the Lobby scene. Main thread only.
class LobbyController : public engine::Behaviour<LobbyController>, public IRelayCallbacks {
  public:
    using PlayMode = records::Utility::PlayMode;

    static inline LobbyController* Instance = nullptr;
    static constexpr float kProfileFirstRepeatS = 5.0f;
    static constexpr float kProfileRepeatS = 30.0f;
    static constexpr float kRoomFullReturnS = 1.0f;
    static constexpr float kReconnectStepS = 1.0f;
    static inline const std::string kNoInternet = "No Internet Connection";
    static inline const std::string kNoPlayerFound =
        "No player found with the properties you select";
    static inline const std::string kCodeNotMatch = "Code Not Match";
    static inline const std::string kConnectionLost = "Other Player's Connection Lost";
    static inline const std::string kComingSoon = "Coming Soon!";
    static inline const std::string kPaymentsOff = "Payments are not available right now";
    // The picture resource the lobby shares, and the file it is written to.
    static inline const std::string kShareIcon = "ludo_share_icon";
    static inline const std::string kShareFile = "capture.png";
    static constexpr int kShareIconPixels = 512;

    bool AnyModeSelected = false;
    bool TeamupGameStart = false;  // two complete teams are in the joined team-up room
    int SelectedMaxPlayer = 2;
    PlayMode playMode = PlayMode::NONE;

    engine::Text* txtWelcome = nullptr;
    engine::Text* txtOnlinePlayer = nullptr;
    engine::Text* txtGold = nullptr;
    engine::Button* BtnPlayOnline = nullptr;
    engine::Button* BtnPlay4Players = nullptr;
    engine::Button* BtnPlayWithComputer = nullptr;
    engine::Button* BtnPlayOffline = nullptr;
    engine::Button* BtnShare = nullptr;
    engine::Button* BtnOffers = nullptr;
    engine::Button* BtnYouTube = nullptr;
    // The rest of the home screen; each opens its own screen (lobby_buttons.cpp).
    engine::Button* BtnPrivateTable = nullptr;
    engine::Button* BtnTeamUp = nullptr;
    engine::Button* BtnProfile = nullptr;
    engine::Image* ImgProfile = nullptr;
    engine::Button* BtnAddGold = nullptr;
    engine::Button* BtnWallet = nullptr;
    engine::Button* BtnNotifications = nullptr;
    engine::GameObject* UnreadMessagePanel = nullptr;
    engine::Text* TxtUnreadCount = nullptr;
    engine::Button* BtnSettings = nullptr;
    engine::Button* BtnLeaderboard = nullptr;
    engine::Button* BtnBuddy = nullptr;
    engine::Button* BtnChallenge = nullptr;
    engine::Button* BtnLeague = nullptr;
    engine::Button* BtnTelegram = nullptr;
    engine::Button* BtnChest = nullptr;
    engine::Button* BtnVideoBonus = nullptr;
    engine::Button* BtnRules = nullptr;
    // Where the lobby's own dialogs are built (above the screen, below the help pages).
    engine::GameObject* DialogLayer = nullptr;
    ComputerModeDialogController* ComputerModeDialog = nullptr;
    OfflineModeDialogController* OfflineModeDialog = nullptr;
    MultiplayerModeDialogController* MultiplayerModeDialog = nullptr;
    ChallengeModeDialogController* ChallengeModeDialog = nullptr;
    PopupVariationTeamUp* VariationTeamUpDialog = nullptr;
    PopupVariation4Players* Variation4PlayersDialog = nullptr;
    LoginDetailController* loginDetailDialog = nullptr;
    GameInfoDialog* gameInfoDialog = nullptr;
    wallet::WalletDialogController* WalletDialog = nullptr;
    wallet::ShopDialogController* ShopDialog = nullptr;
    GameModeHelpPages HelpPages;
    lists::LobbyListScreens* ListScreens = nullptr;
    engine::GameObject* ResponsePopup = nullptr;
    engine::Text* TextMessage = nullptr;
    engine::Button* BtnResponseOk = nullptr;

    void SetPlayMode(PlayMode mode);
    void GameMode(const std::string& mode);
    void SuccessfullyConnectedToMaster();
    void ShowMessagePopup(const std::string& message);
    void LeaveRoomMenu();
    void LoadMenuScene();
    void UpdatePeer(bool active);
    void RequestPlayerProfileData();
    // The gold button's text from the stored profile.
    void ShowGold();
    void ShowLoader();
    void HideLoader();

    void OnClickPlayOnline(int seats);
    // The four-player popup: its stake and mode, then a four-seat public table.
    void OnClickPlay4Players();
    // The invitation: the picture resource as a file, the brand, the download address and the
    // player's invite code, to the platform share sheet.
    void OnClickShare();
    void OnClickOffers();
    void OnClickYouTube();
    static std::string ShareText(const std::string& web_address, const std::string& invite_code);
    void OnClickPlayWithComputer();
    void OnClickPlayOffline();
    void OnClickPrivateTable();
    void OnClickTeamUp();
    void OnClickProfile();
    void OnClickAddGold();
    void OnClickWallet();
    void OnClickNotifications();
    void OnClickSettings();
    void OnClickLeaderboard();
    void OnClickBuddy();
    void OnClickChallenge();
    void OnClickLeague();
    void OnClickTelegram();
    void OnClickChest();
    void OnClickVideoBonus();
    void OnClickRules();
    // Joins the private table with this code as a typed code does (a challenge's notice, a
    // league's table): looks it up, checks the fee against the balance, asks, joins.
    void JoinTableByCode(const std::string& code);
    // The unread badge on the notifications button: hidden at 0.
    void SetUnreadCount(int count);
    // The operator's one-line notice, once per run (the first lobby after the login).
    void ShowArrivalNotice();

    // Relay notifications while the Lobby is shown.
    void ConnectedToMaster() override;
    void JoinedRoom() override;
    void RelayJoinRoomFailed(const relayclient::ErrorInfo& codeAndMsg) override;
    void RelayPlayerDisconnected(const relayclient::Player& otherPlayer) override;
    void ConnectionFail(relayclient::DisconnectCause cause) override;
    void OnJoinRandomFailed(const relayclient::ErrorInfo& error);
    void OnCreateRoomFailed(const relayclient::ErrorInfo& error);

    // The name of a room this player creates when no public room matched:
    // GameMode + "_" + local time "yyddMMhhmmssffff" + user id.
    static std::string NewRoomName(const std::string& game_mode, const std::string& user_id);

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void Start() override;
    void OnDestroy() override;
    void RemapReferences(const engine::CloneMap& map) override;

  private:
    // Team-up: the team name this player takes in the joined room, published with its code.
    void AssignTeam();
    engine::Coroutine ConnectToServer();
    bool ConnectedAndReady() const;
    bool shown_ = false;
    engine::ListenerId unread_listener_ = 0;
};

// Builds the Lobby scene (call from the builder registered for "Lobby").
void BuildLobbyScene();

}  // namespace korvani::online
