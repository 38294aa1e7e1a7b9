/*
 * Runs the home screen, from building its canvas and dialogs to reacting to the relay server.
 * BuildLobbyScene creates the objects and hands their pointers to a LobbyController, whose Start
 * connects the buttons. A play button writes the chosen game into the shared Constants (mode, play
 * kind, game type), and the relay handlers later branch on that game type to create a table, enter
 * the game scene or show an error. OnEnable attaches the lobby to the relay manager and starts the
 * profile refresh, and OnDisable undoes both. Callbacks that can outlive the lobby reach it
 * through Instance and do nothing when it is null.
 */
#include "online/lobby_controller.h"

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <chrono>
#include <ctime>
#include <string>

#include "backend/login_dialogs.h"
#include "backend/preferences.h"
#include "backend/rpc_controller.h"
#include "engine/device.h"
#include "engine/engine.h"
#include "engine/scene.h"
#include "lists/game_notification_dialog.h"
#include "lists/lobby_list_screens.h"
#include "match/match_popups.h"
#include "online/challenge_mode_dialog.h"
#include "online/click_sound.h"
#include "online/lobby_look.h"
#include "online/multiplayer_mode_dialog.h"
#include "online/recent_matches_dialog.h"
#include "online/table_code.h"
#include "online/variation_popups.h"
#include "records/constants.h"
#include "records/record.h"
#include "records/wire.h"
#include "relayclient/protocol.h"
#include "social/league_dialog.h"
#include "social/social_screens.h"
#include "ui/application_dialog_manager.h"
#include "ui/open_url.h"
#include "ui/view_builder.h"
#include "wallet/shop_dialog.h"
#include "wallet/wallet_dialog.h"

namespace korvani::online {

using engine::Color;
using engine::GameObject;
using records::Constants;
using records::Utility;
using ui::Layout;

namespace {

// JoinedRoom also compares the active scene with this name, to refuse a room that was joined
// during login.
constexpr const char* kLoginScene = "Login";
constexpr const char* kGameScene = "Game";
// RelayJoinRoomFailed looks for this as text inside the error's Text(); it is not compared with
// the numeric error code.
constexpr const char* kRoomFullCode = "32765";

using ui::Dialogs;

}  // namespace

// ---- Settings and popups ----

void LobbyController::SetPlayMode(PlayMode mode) {
    // The mode is kept in the preferences as well as in the member, because OnEnable reads it back
    // from there and applies it to the buttons again.
    playMode = mode;
    Preferences::SetPlayMode(mode);
    // The offline and computer buttons stay offered in every mode but a paid one.
    const bool offline_shown = mode != PlayMode::PAID;
    if (BtnPlayWithComputer) BtnPlayWithComputer->GetGameObject()->SetActive(offline_shown);
    if (BtnPlayOffline) BtnPlayOffline->GetGameObject()->SetActive(offline_shown);
}

void LobbyController::GameMode(const std::string& mode) {
    // This is shared state, not a lobby member: the value is read later, when a failed search
    // names and creates a new room.
    Constants::GameMode = mode;
}

void LobbyController::ShowLoader() {
    if (Dialogs()) Dialogs()->ShowLoader("");
}

void LobbyController::HideLoader() {
    if (Dialogs()) Dialogs()->HideLoader();
}

void LobbyController::ShowMessagePopup(const std::string& message) {
    // The loader goes first, so that a search that ended in an error does not leave it up together
    // with the message.
    HideLoader();
    if (TextMessage) TextMessage->text = message;
    if (ResponsePopup) ResponsePopup->SetActive(true);
}

// The OK button of the response popup ends here. It leaves the room only when the client is in
// one, so the same button serves messages shown before any room was joined.
void LobbyController::LeaveRoomMenu() {
    if (RelayManager* relay = RelayManager::Instance) {
        if (relay->Client().InRoom()) relay->OnLeaveRoom({});
    }
    if (ResponsePopup) ResponsePopup->SetActive(false);
}

void LobbyController::LoadMenuScene() {
    engine::SceneManager::LoadScene("Lobby");
}

// Without a signed-in profile there is nobody to report as present, so nothing is sent.
void LobbyController::UpdatePeer(bool active) {
    if (RPCController::Instance && Preferences::GetProfile())
        RPCController::Instance->UpdatePeer(active);
}

// Redraws the purse line from the stored profile. It is called when the lobby is shown, after each
// profile reply and after the details dialog, so it has to cope with a missing profile.
void LobbyController::ShowGold() {
    if (!txtGold) return;
    auto profile = Preferences::GetProfile();
    if (!profile) {
        txtGold->text = "Not signed in";
        return;
    }
    // The purse is one sum of three balances: a deposit of 100, winnings of 50 and a bonus of 25
    // show as 175, in the form FormatAmount gives it.
    const double gold = profile->DepositBal + profile->WinningBal + profile->BonusBal;
    txtGold->text =
        fmt::format("{}  Gold {}", profile->Nickname.str(), records::FormatAmount(gold));
}

// Asks the server for the player's current state and spreads the reply over the lobby: players
// online, unread badge and purse. OnEnable calls it once directly and then on a timer, and the
// chest and list screens call it after a change.
void LobbyController::RequestPlayerProfileData() {
    if (!RPCController::Instance || !Preferences::GetProfile()) return;
    RPCController::Instance->UpdateUserDataOnLobbyLoad(
        [](const records::ModelSocialProfile::UpdatePlayerProfile& update) {
            // The reply can arrive after the scene has changed, so the lobby is looked up now and
            // not captured when the request was sent.
            LobbyController* lobby = Instance;
            if (!lobby) return;
            if (lobby->txtOnlinePlayer)
                lobby->txtOnlinePlayer->text = fmt::format("Players: {}", update.OnlinePlayer);
            // The account is in use elsewhere. The stored login is cleared only when the player
            // presses Ok, and the rest of this reply is still applied behind the dialog.
            if (!update.IsLoggedIn && Dialogs()) {
                Dialogs()->ShowInfoDialog("Alert", "You have logged in from another device", "Ok",
                                          [] {
                                              Preferences::ClearLoginInfo();
                                              engine::SceneManager::LoadScene(kLoginScene);
                                          });
            }
            lobby->SetUnreadCount(update.UnreadMsg);
            Preferences::SetString("FacebookLogin", "false");
            // ShowGold takes its figures from the preferences, not from this reply.
            lobby->ShowGold();
        });
}

// ---- Mode buttons ----

void LobbyController::OnClickPlayOnline(int seats) {
    PlayButtonClick();
    // Online play needs an account: a player who went on offline signs in first.
    if (!Preferences::GetProfile()) {
        engine::SceneManager::LoadScene(kLoginScene);
        return;
    }
    Constants::GameMode = std::string(Constants::GameMode_Classic);
    // From here on the player is waiting for a game: ConnectedToMaster may open the mode dialog
    // and ConnectionFail may show its message. OnEnable resets the flag.
    AnyModeSelected = true;
    SelectedMaxPlayer = seats;
    Constants::GamePlay = std::string(Constants::GamePlay_MultiPlayer);
    Constants::GameType = "multiplayer";
    // The dialog opens at once, without waiting for the relay. The game type and the seat count
    // must be set before this call, since it picks the dialog by the first and passes on the
    // second.
    SuccessfullyConnectedToMaster();
}

// Either argument may be empty, as when OnClickShare finds no contact info or profile; the
// sentence is then sent with nothing after its label.
std::string LobbyController::ShareText(const std::string& web_address,
                                       const std::string& invite_code) {
    const std::string& brand = Constants::BRAND_NAME;
    return "I have gifted you exciting Bonus on " + brand + "\nDownload the " + brand +
           " App from here:" + web_address + "\nUse my invite code-- " + invite_code +
           "\nPlay Big ..Win More..Have Fun";
}

void LobbyController::OnClickShare() {
    PlayButtonClick();
    const std::string path = engine::Application::TemporaryCachePath() + "/" + kShareFile;
    // The share sheet is given a file path, so the icon must be written out first. If that fails
    // the click ends with a log line and nothing is shared.
    if (auto error = engine::Engine::Get().Render().WriteSpritePng(
            kShareIcon, {kShareIconPixels, kShareIconPixels}, path)) {
        spdlog::warn("share: the picture could not be written: {}", *error);
        return;
    }
    const auto contact = Preferences::GetContactInfo();
    const auto profile = Preferences::GetProfile();
    // ShareSheet is a hook that may be unset; the picture is then written but no sheet opens.
    if (match::ShareSheet)
        match::ShareSheet(path, "Let's play " + Constants::BRAND_NAME,
                          ShareText(contact ? contact->web.str() : "",
                                    profile ? profile->ReferralCode.str() : ""));
}

void LobbyController::OnClickOffers() {
    PlayButtonClick();
    ui::Toast(kComingSoon);
}

void LobbyController::OnClickYouTube() {
    PlayButtonClick();
    // The address comes with the server's contact info, so before that has been stored the click
    // only makes its sound.
    if (const auto contact = Preferences::GetContactInfo()) ui::OpenUrl(contact->youTube.str());
}

void LobbyController::OnClickPlayWithComputer() {
    PlayButtonClick();
    // No profile is asked for here, unlike online play. The shared values are set before the
    // dialog opens, and they replace what an earlier online choice left behind.
    Constants::GameMode = std::string(Constants::GameMode_Classic);
    Constants::GamePlay = std::string(Constants::GamePlay_Vs_Comp);
    Constants::GameType = "play_with_computer";
    if (ComputerModeDialog) ComputerModeDialog->InitDialog();
}

void LobbyController::OnClickPlayOffline() {
    PlayButtonClick();
    Constants::GameMode = std::string(Constants::GameMode_Classic);
    Constants::GamePlay = std::string(Constants::GamePlay_Local);
    // An empty type matches no branch in the relay handlers, so a late notification cannot act on
    // the game type of an earlier online choice.
    Constants::GameType = "";
    if (OfflineModeDialog) OfflineModeDialog->InitDialog();
}

// Opens the dialog that belongs to the current game type. It is reached straight from the play
// button and again from ConnectedToMaster when a connection comes up while a mode is chosen.
void LobbyController::SuccessfullyConnectedToMaster() {
    HideLoader();
    const std::string& type = Constants::GameType;
    if (type == "multiplayer") {
        if (MultiplayerModeDialog) MultiplayerModeDialog->Init(SelectedMaxPlayer);
    } else if (type == "multiplayer_free") {
        // This type only makes the dialog visible. Init is not called, so SelectedMaxPlayer does
        // not reach it.
        if (MultiplayerModeDialog) MultiplayerModeDialog->GetGameObject()->SetActive(true);
    }
    // Private tables, team-up and the four-player popup have their own dialogs (not in this
    // lobby yet); nothing opens for them here.
}

// ---- Relay notifications ----

bool LobbyController::ConnectedAndReady() const {
    // False also when there is no relay manager, so a caller that gets true may use
    // RelayManager::Instance without a further test.
    return RelayManager::Instance && RelayManager::Instance->Client().IsConnectedAndReady();
}

// Asks for a connection, waits kReconnectStepS seconds and looks again, until the client is ready.
// There is no limit on the attempts, and when the connection is already up it ends without doing
// anything. It restores the connection only; the join that failed is not repeated here.
engine::Coroutine LobbyController::ConnectToServer() {
    while (!ConnectedAndReady()) {
        if (RelayManager::Instance) RelayManager::Instance->ConnectToRelay({});
        co_await engine::WaitForSeconds(kReconnectStepS);
    }
}

void LobbyController::ConnectedToMaster() {
    // The relay also reconnects quietly behind the lobby. Without this test such a reconnect could
    // open a mode dialog that nobody asked for.
    if (AnyModeSelected) SuccessfullyConnectedToMaster();
}

// Builds a name that should not collide: mode, local time down to a ten-thousandth of a second,
// then the user id. The id at the end keeps apart two players who create a table at the same
// moment.
std::string LobbyController::NewRoomName(const std::string& game_mode, const std::string& user_id) {
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t seconds = system_clock::to_time_t(now);
    std::tm local{};
    // localtime_r fills the caller's own struct, so the result does not depend on the static
    // buffer that localtime shares between callers.
    localtime_r(&seconds, &local);
    // The remainder keeps the microseconds within the current second, and dividing by 100 leaves 0
    // to 9999. For 12345 microseconds that is 123, which the four-digit format below writes as
    // 0123.
    const auto ten_thousandths =
        duration_cast<microseconds>(now.time_since_epoch()).count() % 1000000 / 100;
    char stamp[32];
    // The order is year, day, month, then the hour on a twelve-hour clock, minute and second, two
    // digits each: 14:07:09 ends the stamp with 020709. The twelve characters and the terminator
    // fit the buffer easily.
    std::strftime(stamp, sizeof stamp, "%y%d%m%I%M%S", &local);
    return fmt::format("{}_{}{:04}{}", game_mode, stamp, ten_thousandths, user_id);
}

// A random search that finds nothing is the normal way to a new table: for the stake games the
// player opens one with the same mode, stake and seats and waits there. The game types joined by
// agreement get a message instead.
void LobbyController::OnJoinRandomFailed(const relayclient::ErrorInfo& error) {
    spdlog::debug("random join found no room: {}", error.Text());
    // A room cannot be created without a ready connection, so this only starts bringing it back.
    if (!ConnectedAndReady()) {
        StartCoroutine(ConnectToServer());
        return;
    }
    const std::string& type = Constants::GameType;
    if (type == "four_player") {
        // The four-player popup's table: none open at its stake, so a new one.
        const auto& bet = PopupVariation4Players::betData;
        // ConnectedAndReady was true above, so the manager exists. The stake's type and id come
        // from the four-player popup, while the amount text is the one the multiplayer dialog
        // holds.
        RelayManager::Instance->JoinOrCreateRoom(
            "multiplayer", NewRoomName(Constants::GameMode, Preferences::GetUserId()),
            PopupVariation4Players::kSeats, Constants::GameMode,
            MultiplayerModeDialogController::string_BetAmount,
            std::string(records::EnumName(bet.Type)), bet.BetId, false);
        return;
    }
    if (type == "multiplayer" || type == "multiplayer_free") {
        // The dialog's own count wins when there is a dialog, as the player may have changed it
        // there; the seats of the pressed button are the fallback.
        const int seats = MultiplayerModeDialogController::Instance
                              ? MultiplayerModeDialogController::Instance->player_total_Count
                              : SelectedMaxPlayer;
        const auto& bet = MultiplayerModeDialogController::betData;
        // Unlike the four-player table, whose lobby name is fixed, this one takes the lobby name
        // from the dialog. The room must go into the lobby that was searched, or other players'
        // searches would not find it.
        RelayManager::Instance->JoinOrCreateRoom(
            MultiplayerModeDialogController::LobbyName(),
            NewRoomName(Constants::GameMode, Preferences::GetUserId()), seats, Constants::GameMode,
            MultiplayerModeDialogController::string_BetAmount,
            std::string(records::EnumName(bet.Type)), bet.BetId, false);
        return;
    }
    // These tables are meant for particular people, so a failed search opens no table of its own.
    if (type == "private_table" || type == "private_table_Free" || type == "team_up")
        ShowMessagePopup(kNoPlayerFound);
}

void LobbyController::OnCreateRoomFailed(const relayclient::ErrorInfo& error) {
    // A taken name is retried only for the private table, where the name is a short code that can
    // be drawn again. The three conditions belong together: the same error in another game type
    // goes on to the message.
    spdlog::debug("room creation failed: {}", error.Text());
    // A table code somebody's table already has: the dialog draws another one.
    if (error.code == relayclient::error_code::kGameExists &&
        Constants::GameType == ChallengeModeDialogController::kLobbyName &&
        ChallengeModeDialogController::Instance)
        return ChallengeModeDialogController::Instance->OnCodeTaken();
    // The remaining failures end here, including a taken code when the dialog that could draw a
    // new one is gone.
    ShowMessagePopup(kCodeNotMatch);
}

// Picks this player's team from what the others have published and publishes the choice in turn.
// JoinedRoom calls it after the join, since the other players' properties can be read only inside
// the room.
void LobbyController::AssignTeam() {
    RelayManager* relay = RelayManager::Instance;
    if (!relay) return;
    // Properties are set by other clients and may be missing or of another type. Both cases read
    // as an empty string, so a player who has not chosen a team yet does not break the loop.
    auto text = [](const nlohmann::json& props, const char* key) {
        auto it = props.find(key);
        return it != props.end() && it->is_string() ? it->get<std::string>() : std::string();
    };
    std::vector<TeamMate> others;
    std::vector<std::string> names;
    for (const auto& p : relay->Client().OtherPlayers()) {
        // The struct is filled by position, room code first and team name second; swapping the two
        // would pair players by the wrong value.
        others.push_back({text(p.properties, "room_name"), text(p.properties, "team_name")});
        names.push_back(others.back().team_name);
    }
    const std::string& own_code = PopupVariationTeamUp::RoomCode;
    const std::string team = ChooseTeamName(own_code, others);
    // The player's own name is added after the choice, so that it counts in the completeness test
    // below but cannot influence the choice itself.
    names.push_back(team);
    // The room code and team name go out under the same keys that the loop above reads, because
    // the next player to join runs this method against them.
    records::Dict props{
        {"bet_amount", records::Text(text(relay->Client().RoomProperties(), "bet_amount"))},
        {"room_name", records::Text(own_code)},
        {"team_name", records::Text(team)},
        {"team_creator", records::Text(relay->creator)}};
    relay->SetLocalPlayerProperties(props);
    // Judged from the players present at this moment, this one included.
    TeamupGameStart = TeamsComplete(names);
}

void LobbyController::JoinedRoom() {
    const std::string& type = Constants::GameType;
    // The team names the others see; the referee seats by the backend's pairs, not by these.
    if (type == "team_up") AssignTeam();
    // The private table dialog hears of the room before the scene change below is asked for, while
    // it still exists.
    if (type == ChallengeModeDialogController::kLobbyName &&
        ChallengeModeDialogController::Instance)
        ChallengeModeDialogController::Instance->OnTableCreated();
    // These types go straight on to the game scene, where the match is played. Other types stay in
    // the lobby and only have the loader taken down.
    if (type == "multiplayer" || type == "four_player" || type == "private_table" ||
        type == "team_up") {
        if (engine::SceneManager::ActiveSceneName() != kLoginScene) {
            engine::SceneManager::LoadScene(kGameScene);
        } else if (RelayManager::Instance) {
            // A room joined while logging in is not entered.
            RelayManager::Instance->OnLeaveRoom({});
        }
    }
    HideLoader();
}

void LobbyController::RelayJoinRoomFailed(const relayclient::ErrorInfo& codeAndMsg) {
    // The join failed because the connection was lost, so there is no reason to show; reconnecting
    // comes first.
    if (!ConnectedAndReady()) {
        StartCoroutine(ConnectToServer());
        return;
    }
    // Outside joins by code the failure is silent: the loader goes and the player can choose
    // again.
    if (Constants::GameType != "private_table" && Constants::GameType != "team_up") {
        HideLoader();
        return;
    }
    // A failed join by code says why and creates nothing. The relay manager shows the lobby
    // afresh after a failed join, which would take the lobby's own popup with it: the message
    // goes to the dialog that outlives scenes.
    HideLoader();
    // The relay's own text is the fallback; an unknown code and a table that has already started
    // get the dialog's wording instead.
    std::string why = codeAndMsg.message;
    if (codeAndMsg.code == relayclient::error_code::kGameDoesNotExist)
        why = ChallengeModeDialogController::kInvalidCode;
    else if (codeAndMsg.code == relayclient::error_code::kGameClosed)
        why = ChallengeModeDialogController::kTableStarted;
    if (Dialogs()) Dialogs()->ShowInfoDialog("Message", why, "OK", [] {});
    // A full room also brings the lobby back after kRoomFullReturnS seconds, which leaves time to
    // read the message. The callback captures nothing, so it does not depend on this object's
    // members.
    if (codeAndMsg.Text().find(kRoomFullCode) != std::string::npos)
        Invoke("BackToLobby", kRoomFullReturnS, [] { engine::SceneManager::LoadScene("Lobby"); });
}

void LobbyController::RelayPlayerDisconnected(const relayclient::Player&) {
    // The popup's OK button goes through LeaveRoomMenu, so confirming this message also leaves the
    // room.
    ShowMessagePopup(kConnectionLost);
}

void LobbyController::ConnectionFail(relayclient::DisconnectCause cause) {
    // A disconnect that the client asked for itself is not a failure and must not raise a message.
    if (cause == relayclient::DisconnectCause::kClientRequest) return;
    // Only a search the player asked for hears about it; the lobby itself works offline.
    if (AnyModeSelected) ShowMessagePopup(kNoInternet);
}

// ---- Life ----

void LobbyController::Awake() {
    // Static callbacks and the hooks given to other screens find the lobby through this pointer.
    // When a newer lobby takes it over, OnDestroy of the older one leaves it alone.
    Instance = this;
}

// Brings the lobby up to date each time it is shown: saved mode, relay connection, purse,
// notifications and arrival notice. What is registered here with a capture of this has its
// counterpart in OnDisable.
void LobbyController::OnEnable() {
    shown_ = true;
    SetPlayMode(Preferences::GetPlayMode());
    RelayManager::ResetIntrnetCallback();
    RelayManager* relay = RelayManager::Instance;
    HideLoader();
    if (relay && relay->Client().OfflineMode()) {
        // Offline mode is switched off before the reconnect, which is meant to reach the real
        // relay. Without a profile the client only leaves offline mode.
        relay->Client().SetOfflineMode(false);
        // Back from an offline game: the connection comes back behind the lobby, which stays
        // usable (offline play needs none).
        if (Preferences::GetProfile()) relay->ReconnectQuietly({});
    }
    if (txtWelcome) txtWelcome->text = "Welcome to " + Constants::BRAND_NAME;
    ShowGold();
    RequestPlayerProfileData();
    // The direct call above fills the lobby at once, and this one keeps it fresh. The name is the
    // key by which OnDisable cancels the timer, so the two strings must stay equal.
    InvokeRepeating("RequestPlayerProfileData", kProfileFirstRepeatS, kProfileRepeatS,
                    [this] { RequestPlayerProfileData(); });
    // Returning to the lobby ends any earlier search, so connection trouble stays silent until the
    // player chooses a mode again.
    AnyModeSelected = false;
    if (relay) {
        // Whatever was attached before is dropped first, so the notifications go to this lobby.
        relay->Detach();
        relay->Attach(this);
        // These notifications are stored in the manager, which outlives the lobby's scene. They
        // therefore test Instance at the time of the call and do not capture this.
        relay->LobbyNotifications.OnJoinRandomFailed = [](const relayclient::ErrorInfo& e) {
            if (Instance) Instance->OnJoinRandomFailed(e);
        };
        relay->LobbyNotifications.OnCreateRoomFailed = [](const relayclient::ErrorInfo& e) {
            if (Instance) Instance->OnCreateRoomFailed(e);
        };
        // The answer to a lookup by code goes straight to the private table dialog; the lobby
        // itself has no use for it.
        relay->LobbyNotifications.OnRoomFound =
            [](const std::string& code, const std::optional<relayclient::RoomInfo>& room) {
                if (ChallengeModeDialogController::Instance)
                    ChallengeModeDialogController::Instance->OnRoomFound(code, room);
            };
    }
    UpdatePeer(true);
    if (RPCController::Instance && Preferences::GetProfile())
        RPCController::Instance->GetRulesData();
    // The listener captures this, so its id is kept and OnDisable must remove it, or a later count
    // would reach a lobby that is gone.
    unread_listener_ = lists::GameNotificationDialog::OnUpdateUnreadMessageCount.Add(
        [this](int count) { SetUnreadCount(count); });
    // A new account completes its details first.
    auto profile = Preferences::GetProfile();
    // An account counts as incomplete when it is new or has no mobile number. If there is no
    // details dialog to show, the condition fails and the arrival notice comes at once.
    if (profile && (profile->IsNewUser || profile->MobileNo.str().empty()) && loginDetailDialog)
        loginDetailDialog->InitDialog([] {
            if (!Instance) return;
            Instance->ShowGold();
            // For such an account the notice waits until the details are done, so the two do not
            // lie on top of each other.
            Instance->ShowArrivalNotice();
        });
    else if (profile)
        ShowArrivalNotice();
}

// Undoes what OnEnable set up. The timer and the unread listener both hold this, so they have to
// go before the object does.
void LobbyController::OnDisable() {
    shown_ = false;
    CancelInvoke("RequestPlayerProfileData");
    lists::GameNotificationDialog::OnUpdateUnreadMessageCount.Remove(unread_listener_);
    if (RelayManager* relay = RelayManager::Instance) {
        // A newer lobby may already have attached itself; detaching without this test would cut it
        // off from the relay.
        if (relay->RelayCallbacks == this) relay->Detach();
        relay->LobbyNotifications.OnJoinRandomFailed = nullptr;
        relay->LobbyNotifications.OnCreateRoomFailed = nullptr;
        relay->LobbyNotifications.OnRoomFound = nullptr;
    }
}

// Connects the buttons. This is done here and not in OnEnable because on_click.Add adds a listener
// on each call, so repeating it at each showing would make one click act several times. Buttons
// that were not built are skipped.
void LobbyController::Start() {
    social::StartLeagueGame::LeagueGame = false;  // a league table is over once back here
    // The same handler could serve other table sizes; this button asks for two seats.
    if (BtnPlayOnline) BtnPlayOnline->on_click.Add([this] { OnClickPlayOnline(2); });
    if (BtnPlay4Players) BtnPlay4Players->on_click.Add([this] { OnClickPlay4Players(); });
    if (BtnPlayWithComputer)
        BtnPlayWithComputer->on_click.Add([this] { OnClickPlayWithComputer(); });
    if (BtnPlayOffline) BtnPlayOffline->on_click.Add([this] { OnClickPlayOffline(); });
    if (BtnShare) BtnShare->on_click.Add([this] { OnClickShare(); });
    if (BtnOffers) BtnOffers->on_click.Add([this] { OnClickOffers(); });
    if (BtnYouTube) BtnYouTube->on_click.Add([this] { OnClickYouTube(); });
    // These handlers take no arguments and differ only in the method, so a table of member
    // pointers replaces a block for each. A new screen button needs its row here.
    const std::pair<engine::Button*, void (LobbyController::*)()> screens[] = {
        {BtnPrivateTable, &LobbyController::OnClickPrivateTable},
        {BtnTeamUp, &LobbyController::OnClickTeamUp},
        {BtnProfile, &LobbyController::OnClickProfile},
        {BtnAddGold, &LobbyController::OnClickAddGold},
        {BtnWallet, &LobbyController::OnClickWallet},
        {BtnNotifications, &LobbyController::OnClickNotifications},
        {BtnSettings, &LobbyController::OnClickSettings},
        {BtnLeaderboard, &LobbyController::OnClickLeaderboard},
        {BtnBuddy, &LobbyController::OnClickBuddy},
        {BtnChallenge, &LobbyController::OnClickChallenge},
        {BtnLeague, &LobbyController::OnClickLeague},
        {BtnTelegram, &LobbyController::OnClickTelegram},
        {BtnChest, &LobbyController::OnClickChest},
        {BtnVideoBonus, &LobbyController::OnClickVideoBonus},
        {BtnRules, &LobbyController::OnClickRules},
    };
    // The lambda copies the member pointer, so it does not depend on the local table after Start
    // has returned.
    for (const auto& [button, handler] : screens)
        if (button) button->on_click.Add([this, handler] { (this->*handler)(); });
    // The purse is for servers that take payments; one that says it does not hides it.
    if (BtnWallet)
        BtnWallet->GetGameObject()->SetActive(Preferences::GetString(PrefKeys::kIsPaymentActive) !=
                                              "false");
    if (BtnResponseOk)
        BtnResponseOk->on_click.Add([this] {
            PlayButtonClick();
            LeaveRoomMenu();
        });
    // The push token is sent only when there is both a token and an account to tie it to.
    if (RPCController::Instance && !Preferences::GetFcmToken().empty() && Preferences::GetProfile())
        RPCController::Instance->UpdateUserFcmToken();
}

void LobbyController::OnDestroy() {
    // Repeats the detach of OnDisable under the same test, which makes it harmless when that has
    // already run.
    if (RelayManager* relay = RelayManager::Instance) {
        if (relay->RelayCallbacks == this) relay->Detach();
    }
    // Cleared only while it still points here, so that destroying an old lobby does not hide its
    // successor from the callbacks.
    if (Instance == this) Instance = nullptr;
}

// After a clone these members still point at the original's objects, and the map replaces them
// with the copies. Without it the cloned lobby would write to the labels and open the dialogs of
// the original.
void LobbyController::RemapReferences(const engine::CloneMap& map) {
    map.RemapInPlace(txtWelcome);
    map.RemapInPlace(txtOnlinePlayer);
    map.RemapInPlace(txtGold);
    // The list holds the addresses of the members, so the loop changes the pointers themselves and
    // not copies of them.
    for (engine::Button** b : {&BtnPlayOnline,  &BtnPlay4Players,  &BtnPlayWithComputer,
                               &BtnPlayOffline, &BtnResponseOk,    &BtnShare,
                               &BtnOffers,      &BtnYouTube,       &BtnPrivateTable,
                               &BtnTeamUp,      &BtnProfile,       &BtnAddGold,
                               &BtnWallet,      &BtnNotifications, &BtnSettings,
                               &BtnLeaderboard, &BtnBuddy,         &BtnChallenge,
                               &BtnLeague,      &BtnTelegram,      &BtnChest,
                               &BtnVideoBonus,  &BtnRules})
        map.RemapInPlace(*b);
    map.RemapInPlace(ImgProfile);
    map.RemapInPlace(UnreadMessagePanel);
    map.RemapInPlace(TxtUnreadCount);
    map.RemapInPlace(DialogLayer);
    map.RemapInPlace(ComputerModeDialog);
    map.RemapInPlace(OfflineModeDialog);
    map.RemapInPlace(MultiplayerModeDialog);
    map.RemapInPlace(ChallengeModeDialog);
    map.RemapInPlace(VariationTeamUpDialog);
    map.RemapInPlace(Variation4PlayersDialog);
    map.RemapInPlace(loginDetailDialog);
    map.RemapInPlace(gameInfoDialog);
    map.RemapInPlace(ResponsePopup);
    map.RemapInPlace(TextMessage);
    // The reference to the pointer matters: a plain copy would be remapped and thrown away.
    for (GameModeHelpDialog*& page : HelpPages.pages)
        map.RemapInPlace(page);
}

namespace {

// A mode tile of the two-column grid: a coloured raised body, an icon disc on the left, a title
// and a subtitle.
engine::Button* MakeModeButton(const std::string& name, GameObject* parent, engine::Vec2 at,
                               const std::string& title, const std::string& subtitle, Color colour,
                               const std::string& icon) {
    GameObject* body =
        ui::MakeImage(name, parent, Layout{{500, 190}, at, {0.5f, 1}}, "button", colour)
            ->GetGameObject();
    auto* button = body->AddComponent<engine::Button>();
    // The disc and the icon share one centre, 78 from the left edge. The disc is 116 wide and ends
    // at 136, and the texts, 340 wide around 320, begin at 150, so the two do not touch.
    ui::MakeImage("IconBack", body, Layout{{116, 116}, {78, 6}, {0, 0.5f}}, "circle",
                  Color{1, 1, 1, 0.25f});
    ui::MakeImage("Icon", body, Layout{{74, 74}, {78, 6}, {0, 0.5f}}, icon, Color::White());
    engine::Text* label = ui::MakeText("Text", body, Layout{{340, 64}, {320, 34}, {0, 0.5f}}, title,
                                       44, Color::White(), engine::FontStyle::kBold);
    label->alignment = engine::TextAnchor::kMiddleLeft;
    // Without wrapping a long title stays on one line and cannot run down into the subtitle.
    label->wrap = false;
    engine::Text* sub = ui::MakeText("Subtitle", body, Layout{{340, 50}, {320, -28}, {0, 0.5f}},
                                     subtitle, 30, Color{1, 1, 1, 0.85f});
    sub->alignment = engine::TextAnchor::kMiddleLeft;
    sub->wrap = false;
    return button;
}

// A round button with an icon, and its caption below it.
engine::Button* MakeRoundButton(const std::string& name, GameObject* parent, float x,
                                const std::string& caption, const std::string& icon, Color colour) {
    GameObject* body =
        ui::MakeImage(name, parent, Layout{{112, 112}, {x, 30}}, "circle", colour)->GetGameObject();
    auto* button = body->AddComponent<engine::Button>();
    ui::MakeImage("Icon", body, Layout{{60, 60}, {0, 0}}, icon, Color::White());
    // The caption belongs to the row, not to the circle it lies under (it is wider than it).
    engine::Text* text = ui::MakeText(name + "Caption", parent, Layout{{176, 50}, {x, 30 - 88}},
                                      caption, 30, Color{1, 1, 1, 0.8f});
    text->wrap = false;
    return button;
}

// A small round button of the top bar.
engine::Button* MakeBarButton(const std::string& name, GameObject* bar, Layout layout,
                              const std::string& icon, Color colour) {
    GameObject* body = ui::MakeImage(name, bar, layout, "circle", colour)->GetGameObject();
    auto* button = body->AddComponent<engine::Button>();
    // The icon scales with the button to 58 percent of its size, so a 76 wide button gets an icon
    // of about 44.
    ui::MakeImage("Icon", body, Layout{{layout.size.x * 0.58f, layout.size.y * 0.58f}, {0, 0}},
                  icon, Color::White());
    return button;
}

}  // namespace

// Builds the whole lobby and connects it. The order of the calls matters, because children are
// drawn in the order they are made: what must lie on top is built later. The controller comes
// last, when the objects it points to exist.
void BuildLobbyScene() {
    GameObject* canvas = ui::MakeCanvas("Canvas", 0);
    ui::MakeImage("Background", canvas, Layout{.stretch = true}, "square", look::kNight);
    ui::MakeImage("Glow", canvas, Layout{{1500, 1500}, {0, 520}}, "glow",
                  Color{0.23f, 0.44f, 0.85f, 0.55f});
    ui::MakeImage("Logo", canvas, Layout{{180, 180}, {0, -215}, {0.5f, 1}}, "logo");
    ui::MakeText("Brand", canvas, Layout{{1000, 120}, {0, -355}, {0.5f, 1}}, Constants::BRAND_NAME,
                 90, Color::White(), engine::FontStyle::kBold);
    engine::Text* welcome =
        ui::MakeText("txtWelcome", canvas, Layout{{1000, 60}, {0, -430}, {0.5f, 1}}, "", 40,
                     Color{1, 1, 1, 0.75f});
    // The four pins stand 90 apart and centred: seats 0 to 3 get x = -135, -45, 45 and 135.
    for (int seat = 0; seat < 4; ++seat) {
        ui::MakeImage(
            "Pin" + std::to_string(seat), canvas,
            Layout{{54, 54}, {-135.0f + 90.0f * static_cast<float>(seat), -492}, {0.5f, 1}}, "pin",
            look::SeatColour(seat));
    }

    // Along the top: the player's picture, purse and wallet; the players online, the notices
    // with their unread badge, and the settings.
    GameObject* bar = ui::MakeImage("TopBar", canvas, Layout{{1080, 120}, {0, -60}, {0.5f, 1}},
                                    "square", Color{0, 0, 0, 0.3f})
                          ->GetGameObject();
    engine::Button* profile = MakeBarButton("BtnProfile", bar, Layout{{96, 96}, {70, 0}, {0, 0.5f}},
                                            "avatar", Color{1, 1, 1, 0.2f});
    // The picture is 88 wide and is added after the button's own smaller icon, so it covers that
    // icon. The social screens receive it further down.
    engine::Image* profile_picture =
        ui::MakeImage("ImgProfile", profile->GetGameObject(), Layout{{88, 88}, {0, 0}}, "avatar");
    engine::Text* gold = ui::MakeText("txtGold", bar, Layout{{360, 90}, {310, 0}, {0, 0.5f}}, "",
                                      36, look::kGold, engine::FontStyle::kBold);
    gold->alignment = engine::TextAnchor::kMiddleLeft;
    gold->wrap = false;  // a long name shrinks the line rather than pushing the gold below it
    engine::Button* add_gold = MakeBarButton(
        "BtnAddGold", bar, Layout{{64, 64}, {530, 0}, {0, 0.5f}}, "icon_plus", look::kGreen);
    engine::Button* wallet = MakeBarButton("BtnWallet", bar, Layout{{76, 76}, {610, 0}, {0, 0.5f}},
                                           "icon_wallet", look::kHeader);
    engine::Text* online =
        ui::MakeText("txtOnlinePlayer", bar, Layout{{190, 90}, {-325, 0}, {1, 0.5f}}, "", 30,
                     Color{1, 1, 1, 0.8f});
    online->alignment = engine::TextAnchor::kMiddleRight;
    engine::Button* notices =
        MakeBarButton("BtnNotifications", bar, Layout{{76, 76}, {-150, 0}, {1, 0.5f}}, "icon_bell",
                      look::kHeader);
    GameObject* badge = ui::MakeImage("UnreadMessagePanel", notices->GetGameObject(),
                                      Layout{{40, 40}, {26, 26}}, "circle", look::kRed)
                            ->GetGameObject();
    engine::Text* unread = ui::MakeText("TxtUnreadCount", badge, Layout{{40, 40}, {0, 0}}, "0", 22,
                                        Color::White(), engine::FontStyle::kBold);
    // The badge starts hidden, and SetUnreadCount shows it once there is something unread.
    badge->SetActive(false);
    engine::Button* settings = MakeBarButton(
        "BtnSettings", bar, Layout{{76, 76}, {-60, 0}, {1, 0.5f}}, "icon_gear", look::kHeader);

    // The tiles are 500 by 190 and stand at x = -260 and 260 with rows 210 apart, which leaves
    // gaps of 20 both ways. A fourth row would not fit the height of 640.
    GameObject* menu = ui::MakeUiObject("Menu", canvas, Layout{{1080, 640}, {0, -840}, {0.5f, 1}});
    engine::Button* play_online = MakeModeButton("BtnPlayOnline", menu, {-260, -100}, "Play Online",
                                                 "2 players, for gold", look::kRed, "crown");
    engine::Button* four_players =
        MakeModeButton("BtnPlay4Players", menu, {260, -100}, "4 Players", "Four seats, one pot",
                       Color::FromHex("#7B3FC4"), "icon_people");
    engine::Button* private_table =
        MakeModeButton("BtnPrivateTable", menu, {-260, -310}, "Private Table",
                       "Friends join by code", Color::FromHex("#1F6FD1"), "icon_key");
    engine::Button* team_up =
        MakeModeButton("BtnTeamUp", menu, {260, -310}, "Team Up", "Two against two",
                       Color::FromHex("#E07B1F"), "icon_team");
    engine::Button* computer = MakeModeButton("BtnPlayWithComputer", menu, {-260, -520}, "Computer",
                                              "Easy or Hard opponent", look::kGreen, "avatar");
    engine::Button* offline = MakeModeButton("BtnPlayOffline", menu, {260, -520}, "Offline",
                                             "Friends on one device", look::kBlue, "dice_6");

    GameObject* social =
        ui::MakeUiObject("Social", canvas, Layout{{1080, 220}, {0, -1320}, {0.5f, 1}});
    engine::Button* leaderboard =
        MakeRoundButton("BtnLeaderboard", social, -400, "Leaderboard", "icon_trophy", look::kGold);
    engine::Button* buddy =
        MakeRoundButton("BtnBuddy", social, -200, "Friends", "icon_people", look::kBlue);
    engine::Button* challenge =
        MakeRoundButton("BtnChallenge", social, 0, "Challenge", "icon_swords", look::kRed);
    engine::Button* league =
        MakeRoundButton("BtnLeague", social, 200, "League", "icon_league", look::kGreen);
    engine::Button* telegram = MakeRoundButton("BtnTelegram", social, 400, "Telegram", "icon_plane",
                                               Color::FromHex("#2AA3DF"));
    // Six buttons share this row, so they stand 180 apart and not 200 as in the row above. The
    // captions are 176 wide, which leaves 4 between neighbours.
    GameObject* extras =
        ui::MakeUiObject("Extras", canvas, Layout{{1080, 220}, {0, -1565}, {0.5f, 1}});
    engine::Button* chest = MakeRoundButton("BtnChest", extras, -450, "Free Chest", "icon_chest",
                                            Color::FromHex("#A0662A"));
    engine::Button* video = MakeRoundButton("BtnVideoBonus", extras, -270, "Free Video",
                                            "icon_video", Color::FromHex("#7B3FC4"));
    engine::Button* rules =
        MakeRoundButton("BtnRules", extras, -90, "Rules", "icon_book", look::kHeader);
    engine::Button* offers =
        MakeRoundButton("BtnOffers", extras, 90, "Offers", "star", look::kGold);
    engine::Button* share =
        MakeRoundButton("BtnShare", extras, 270, "Share", "arrow_up", look::kBlue);
    engine::Button* youtube =
        MakeRoundButton("BtnYouTube", extras, 450, "YouTube", "triangle_right", look::kRed);
    ui::MakeText("TxtVersion", canvas, Layout{{600, 60}, {-170, 90}, {0.5f, 0}},
                 "Version " + engine::Application::Version(), 32, Color{1, 1, 1, 0.55f});
    // The dice of past online matches, to check on the phone.
    engine::Button* recent =
        ui::MakeButton("BtnRecentMatches", canvas, Layout{{340, 80}, {-200, 90}, {1, 0}},
                       RecentMatchesDialog::kTitle, look::kBlue);

    // Dialogs above the screen, help pages above the dialogs that open them.
    GameObject* dialogs = ui::MakeCanvas("LobbyDialogs", 10);
    ComputerModeDialogController* computer_dialog = BuildComputerModeDialog(dialogs);
    OfflineModeDialogController* offline_dialog = BuildOfflineModeDialog(dialogs);
    MultiplayerModeDialogController* online_dialog = BuildMultiplayerModeDialog(dialogs);
    ChallengeModeDialogController* challenge_dialog = BuildChallengeModeDialog(dialogs);
    PopupVariationTeamUp* team_up_dialog = BuildPopupVariationTeamUp(dialogs);
    PopupVariation4Players* four_players_dialog = BuildPopupVariation4Players(dialogs);
    LoginDetailController* details = BuildLoginDetailDialog(dialogs);
    GameInfoDialog* info = BuildGameInfoDialog(dialogs);
    GameModeHelpPages pages = BuildGameModeHelpPages(dialogs);
    RecentMatchesDialog* recent_dialog = BuildRecentMatchesDialog(dialogs);
    lists::LobbyListHooks list_hooks;
    // The hooks are filled in before the list screens are built, since those receive them in the
    // call.
    list_hooks.HelpPages = pages;
    // The controller does not exist yet at this point, so the hook cannot capture it and looks for
    // Instance when it is used.
    list_hooks.Share = [] {
        if (LobbyController::Instance) LobbyController::Instance->OnClickShare();
    };
    list_hooks.RefreshProfile = [] {
        if (LobbyController::Instance) LobbyController::Instance->RequestPlayerProfileData();
    };
    lists::LobbyListScreens* list_screens = lists::BuildLobbyListScreens(dialogs, list_hooks);
    // The wallet below the shop it opens, the shop below its payment route and page.
    wallet::WalletDialogs wallet_dialogs = wallet::BuildWalletDialog(dialogs, nullptr);
    wallet::ShopDialogs shop_dialogs = wallet::BuildShopDialog(dialogs);
    // The wallet was built with a null shop because the shop has to come after it to be drawn
    // above it. This line closes the link.
    wallet_dialogs.wallet->ShopDialog = shop_dialogs.shop;
    social::BuildSocialScreens(dialogs, profile_picture);
    // This button is connected here, next to the dialog it opens, and not in
    // LobbyController::Start.
    recent->on_click.Add([recent_dialog] {
        PlayButtonClick();
        recent_dialog->Open();
    });
    // The pages must be drawn above these dialogs, so they are built later and can only be handed
    // over now. The struct holds plain pointers, so each copy refers to the same four pages.
    computer_dialog->controls.HelpPages = pages;
    offline_dialog->controls.HelpPages = pages;
    online_dialog->HelpPages = pages;
    challenge_dialog->HelpPages = pages;
    challenge_dialog->gameInfoDialog = info;

    // The message popup is the last child of the dialog layer, so it is drawn over whichever
    // dialog caused the message.
    DialogFrame popup = MakeDialogFrame("ResponsePopup", dialogs, {900, 640}, "Message");
    engine::Text* message = ui::MakeText(
        "TextMessage", popup.panel, Layout{{800, 220}, {0, -290}, {0.5f, 1}}, "", 44, look::kInk);
    engine::Button* ok = ui::MakeButton(
        "BtnOk", popup.panel, Layout{{400, 130}, {0, 110}, {0.5f, 0}}, "OK", look::kGreen);
    // Closing only hides the popup; the OK button, connected in Start, goes through LeaveRoomMenu
    // and also leaves a joined room.
    popup.close->on_click.Add([root = popup.root] { root->SetActive(false); });

    GameObject* object = GameObject::Create("LobbyController", canvas);
    // The members are filled in only after the component has been added, so code that ran during
    // that call would find them null. The null tests in the controller allow for that.
    auto* lobby = object->AddComponent<LobbyController>();
    lobby->txtWelcome = welcome;
    lobby->txtGold = gold;
    lobby->txtOnlinePlayer = online;
    lobby->BtnPlayOnline = play_online;
    lobby->BtnPlay4Players = four_players;
    lobby->BtnPrivateTable = private_table;
    lobby->BtnTeamUp = team_up;
    lobby->BtnPlayWithComputer = computer;
    lobby->BtnPlayOffline = offline;
    lobby->BtnProfile = profile;
    lobby->ImgProfile = profile_picture;
    lobby->BtnAddGold = add_gold;
    lobby->BtnWallet = wallet;
    lobby->BtnNotifications = notices;
    lobby->UnreadMessagePanel = badge;
    lobby->TxtUnreadCount = unread;
    lobby->BtnSettings = settings;
    lobby->BtnLeaderboard = leaderboard;
    lobby->BtnBuddy = buddy;
    lobby->BtnChallenge = challenge;
    lobby->BtnLeague = league;
    lobby->BtnTelegram = telegram;
    lobby->BtnChest = chest;
    lobby->BtnVideoBonus = video;
    lobby->BtnRules = rules;
    lobby->BtnShare = share;
    lobby->BtnOffers = offers;
    lobby->BtnYouTube = youtube;
    // The canvas that holds the dialogs is kept too, not only the dialogs themselves.
    lobby->DialogLayer = dialogs;
    lobby->ComputerModeDialog = computer_dialog;
    lobby->OfflineModeDialog = offline_dialog;
    lobby->MultiplayerModeDialog = online_dialog;
    lobby->ChallengeModeDialog = challenge_dialog;
    lobby->VariationTeamUpDialog = team_up_dialog;
    lobby->Variation4PlayersDialog = four_players_dialog;
    lobby->loginDetailDialog = details;
    lobby->gameInfoDialog = info;
    lobby->WalletDialog = wallet_dialogs.wallet;
    lobby->ShopDialog = shop_dialogs.shop;
    lobby->HelpPages = pages;
    lobby->ListScreens = list_screens;
    // The root is stored, not the panel, so that showing and hiding take the whole popup with its
    // frame.
    lobby->ResponsePopup = popup.root;
    lobby->TextMessage = message;
    lobby->BtnResponseOk = ok;
}

}  // namespace korvani::online
