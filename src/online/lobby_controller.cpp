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
#include "match/match_popups.h"
#include "online/click_sound.h"
#include "online/lobby_look.h"
#include "online/multiplayer_mode_dialog.h"
#include "online/recent_matches_dialog.h"
#include "records/constants.h"
#include "records/record.h"
#include "records/wire.h"
#include "ui/application_dialog_manager.h"
#include "ui/open_url.h"
#include "ui/view_builder.h"

namespace korvani::online {

using engine::Color;
using engine::GameObject;
using records::Constants;
using records::Utility;
using ui::Layout;

namespace {

constexpr const char* kLoginScene = "Login";
constexpr const char* kGameScene = "Game";
constexpr const char* kRoomFullCode = "32765";

using ui::Dialogs;

}  // namespace

// ---- Settings and popups ----

void LobbyController::SetPlayMode(PlayMode mode) {
    playMode = mode;
    Preferences::SetPlayMode(mode);
    // The offline and computer buttons stay offered in every mode but a paid one.
    const bool offline_shown = mode != PlayMode::PAID;
    if (BtnPlayWithComputer) BtnPlayWithComputer->GetGameObject()->SetActive(offline_shown);
    if (BtnPlayOffline) BtnPlayOffline->GetGameObject()->SetActive(offline_shown);
}

void LobbyController::GameMode(const std::string& mode) {
    Constants::GameMode = mode;
}

void LobbyController::ShowLoader() {
    if (Dialogs()) Dialogs()->ShowLoader("");
}

void LobbyController::HideLoader() {
    if (Dialogs()) Dialogs()->HideLoader();
}

void LobbyController::ShowMessagePopup(const std::string& message) {
    HideLoader();
    if (TextMessage) TextMessage->text = message;
    if (ResponsePopup) ResponsePopup->SetActive(true);
}

void LobbyController::LeaveRoomMenu() {
    if (RelayManager* relay = RelayManager::Instance) {
        if (relay->Client().InRoom()) relay->OnLeaveRoom({});
    }
    if (ResponsePopup) ResponsePopup->SetActive(false);
}

void LobbyController::LoadMenuScene() {
    engine::SceneManager::LoadScene("Lobby");
}

void LobbyController::UpdatePeer(bool active) {
    if (RPCController::Instance && Preferences::GetProfile())
        RPCController::Instance->UpdatePeer(active);
}

void LobbyController::ShowGold() {
    if (!txtGold) return;
    auto profile = Preferences::GetProfile();
    if (!profile) {
        txtGold->text = "Not signed in";
        return;
    }
    const double gold = profile->DepositBal + profile->WinningBal + profile->BonusBal;
    txtGold->text =
        fmt::format("{}  Gold {}", profile->Nickname.str(), records::FormatAmount(gold));
}

void LobbyController::RequestPlayerProfileData() {
    if (!RPCController::Instance || !Preferences::GetProfile()) return;
    RPCController::Instance->UpdateUserDataOnLobbyLoad(
        [](const records::ModelSocialProfile::UpdatePlayerProfile& update) {
            LobbyController* lobby = Instance;
            if (!lobby) return;
            if (lobby->txtOnlinePlayer)
                lobby->txtOnlinePlayer->text = fmt::format("Players: {}", update.OnlinePlayer);
            if (!update.IsLoggedIn && Dialogs()) {
                Dialogs()->ShowInfoDialog("Alert", "You have logged in from another device", "Ok",
                                          [] {
                                              Preferences::ClearLoginInfo();
                                              engine::SceneManager::LoadScene(kLoginScene);
                                          });
            }
            Preferences::SetString("FacebookLogin", "false");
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
    AnyModeSelected = true;
    SelectedMaxPlayer = seats;
    Constants::GamePlay = std::string(Constants::GamePlay_MultiPlayer);
    Constants::GameType = "multiplayer";
    SuccessfullyConnectedToMaster();
}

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
    if (auto error = engine::Engine::Get().Render().WriteSpritePng(
            kShareIcon, {kShareIconPixels, kShareIconPixels}, path)) {
        spdlog::warn("share: the picture could not be written: {}", *error);
        return;
    }
    const auto contact = Preferences::GetContactInfo();
    const auto profile = Preferences::GetProfile();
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
    if (const auto contact = Preferences::GetContactInfo()) ui::OpenUrl(contact->youTube.str());
}

void LobbyController::OnClickPlayWithComputer() {
    PlayButtonClick();
    Constants::GameMode = std::string(Constants::GameMode_Classic);
    Constants::GamePlay = std::string(Constants::GamePlay_Vs_Comp);
    Constants::GameType = "play_with_computer";
    if (ComputerModeDialog) ComputerModeDialog->InitDialog();
}

void LobbyController::OnClickPlayOffline() {
    PlayButtonClick();
    Constants::GameMode = std::string(Constants::GameMode_Classic);
    Constants::GamePlay = std::string(Constants::GamePlay_Local);
    Constants::GameType = "";
    if (OfflineModeDialog) OfflineModeDialog->InitDialog();
}

void LobbyController::SuccessfullyConnectedToMaster() {
    HideLoader();
    const std::string& type = Constants::GameType;
    if (type == "multiplayer") {
        if (MultiplayerModeDialog) MultiplayerModeDialog->Init(SelectedMaxPlayer);
    } else if (type == "multiplayer_free") {
        if (MultiplayerModeDialog) MultiplayerModeDialog->GetGameObject()->SetActive(true);
    }
    // Private tables, team-up and the four-player popup have their own dialogs (not in this
    // lobby yet); nothing opens for them here.
}

// ---- Relay notifications ----

bool LobbyController::ConnectedAndReady() const {
    return RelayManager::Instance && RelayManager::Instance->Client().IsConnectedAndReady();
}

engine::Coroutine LobbyController::ConnectToServer() {
    while (!ConnectedAndReady()) {
        if (RelayManager::Instance) RelayManager::Instance->ConnectToRelay({});
        co_await engine::WaitForSeconds(kReconnectStepS);
    }
}

void LobbyController::ConnectedToMaster() {
    if (AnyModeSelected) SuccessfullyConnectedToMaster();
}

std::string LobbyController::NewRoomName(const std::string& game_mode, const std::string& user_id) {
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t seconds = system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&seconds, &local);
    const auto ten_thousandths =
        duration_cast<microseconds>(now.time_since_epoch()).count() % 1000000 / 100;
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%y%d%m%I%M%S", &local);
    return fmt::format("{}_{}{:04}{}", game_mode, stamp, ten_thousandths, user_id);
}

void LobbyController::OnJoinRandomFailed(const relayclient::ErrorInfo& error) {
    spdlog::debug("random join found no room: {}", error.Text());
    if (!ConnectedAndReady()) {
        StartCoroutine(ConnectToServer());
        return;
    }
    const std::string& type = Constants::GameType;
    if (type == "multiplayer" || type == "multiplayer_free") {
        const int seats = MultiplayerModeDialogController::Instance
                              ? MultiplayerModeDialogController::Instance->player_total_Count
                              : SelectedMaxPlayer;
        const auto& bet = MultiplayerModeDialogController::betData;
        RelayManager::Instance->JoinOrCreateRoom(
            MultiplayerModeDialogController::LobbyName(),
            NewRoomName(Constants::GameMode, Preferences::GetUserId()), seats, Constants::GameMode,
            MultiplayerModeDialogController::string_BetAmount,
            std::string(records::EnumName(bet.Type)), bet.BetId, false);
        return;
    }
    if (type == "private_table" || type == "private_table_Free" || type == "team_up")
        ShowMessagePopup(kNoPlayerFound);
}

void LobbyController::OnCreateRoomFailed(const relayclient::ErrorInfo& error) {
    spdlog::debug("room creation failed: {}", error.Text());
    ShowMessagePopup(kCodeNotMatch);
}

void LobbyController::JoinedRoom() {
    const std::string& type = Constants::GameType;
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
    if (!ConnectedAndReady()) {
        StartCoroutine(ConnectToServer());
        return;
    }
    if (Constants::GameType != "private_table") {
        HideLoader();
        return;
    }
    if (codeAndMsg.Text().find(kRoomFullCode) != std::string::npos) {
        // The relay manager shows the lobby afresh after a failed join, which would take the
        // lobby's own popup with it: the message goes to the dialog that outlives scenes.
        HideLoader();
        if (Dialogs()) Dialogs()->ShowInfoDialog("Message", codeAndMsg.message, "OK", [] {});
        Invoke("BackToLobby", kRoomFullReturnS, [] { engine::SceneManager::LoadScene("Lobby"); });
    }
}

void LobbyController::RelayPlayerDisconnected(const relayclient::Player&) {
    ShowMessagePopup(kConnectionLost);
}

void LobbyController::ConnectionFail(relayclient::DisconnectCause cause) {
    if (cause == relayclient::DisconnectCause::kClientRequest) return;
    // Only a search the player asked for hears about it; the lobby itself works offline.
    if (AnyModeSelected) ShowMessagePopup(kNoInternet);
}

// ---- Life ----

void LobbyController::Awake() {
    Instance = this;
}

void LobbyController::OnEnable() {
    shown_ = true;
    SetPlayMode(Preferences::GetPlayMode());
    RelayManager::ResetIntrnetCallback();
    RelayManager* relay = RelayManager::Instance;
    HideLoader();
    if (relay && relay->Client().OfflineMode()) {
        relay->Client().SetOfflineMode(false);
        // Back from an offline game: the connection comes back behind the lobby, which stays
        // usable (offline play needs none).
        if (Preferences::GetProfile()) relay->ReconnectQuietly({});
    }
    if (txtWelcome) txtWelcome->text = "Welcome to " + Constants::BRAND_NAME;
    ShowGold();
    RequestPlayerProfileData();
    InvokeRepeating("RequestPlayerProfileData", kProfileFirstRepeatS, kProfileRepeatS,
                    [this] { RequestPlayerProfileData(); });
    AnyModeSelected = false;
    if (relay) {
        relay->Detach();
        relay->Attach(this);
        relay->LobbyNotifications.OnJoinRandomFailed = [](const relayclient::ErrorInfo& e) {
            if (Instance) Instance->OnJoinRandomFailed(e);
        };
        relay->LobbyNotifications.OnCreateRoomFailed = [](const relayclient::ErrorInfo& e) {
            if (Instance) Instance->OnCreateRoomFailed(e);
        };
    }
    UpdatePeer(true);
    if (RPCController::Instance && Preferences::GetProfile())
        RPCController::Instance->GetRulesData();
    // A new account completes its details first.
    auto profile = Preferences::GetProfile();
    if (profile && (profile->IsNewUser || profile->MobileNo.str().empty()) && loginDetailDialog)
        loginDetailDialog->InitDialog([] {
            if (Instance) Instance->ShowGold();
        });
}

void LobbyController::OnDisable() {
    shown_ = false;
    CancelInvoke("RequestPlayerProfileData");
    if (RelayManager* relay = RelayManager::Instance) {
        if (relay->RelayCallbacks == this) relay->Detach();
        relay->LobbyNotifications.OnJoinRandomFailed = nullptr;
        relay->LobbyNotifications.OnCreateRoomFailed = nullptr;
    }
}

void LobbyController::Start() {
    if (BtnPlayOnline) BtnPlayOnline->on_click.Add([this] { OnClickPlayOnline(2); });
    if (BtnPlay4Players) BtnPlay4Players->on_click.Add([this] { OnClickPlayOnline(4); });
    if (BtnPlayWithComputer)
        BtnPlayWithComputer->on_click.Add([this] { OnClickPlayWithComputer(); });
    if (BtnPlayOffline) BtnPlayOffline->on_click.Add([this] { OnClickPlayOffline(); });
    if (BtnShare) BtnShare->on_click.Add([this] { OnClickShare(); });
    if (BtnOffers) BtnOffers->on_click.Add([this] { OnClickOffers(); });
    if (BtnYouTube) BtnYouTube->on_click.Add([this] { OnClickYouTube(); });
    if (BtnResponseOk)
        BtnResponseOk->on_click.Add([this] {
            PlayButtonClick();
            LeaveRoomMenu();
        });
    if (RPCController::Instance && !Preferences::GetFcmToken().empty() && Preferences::GetProfile())
        RPCController::Instance->UpdateUserFcmToken();
}

void LobbyController::OnDestroy() {
    if (RelayManager* relay = RelayManager::Instance) {
        if (relay->RelayCallbacks == this) relay->Detach();
    }
    if (Instance == this) Instance = nullptr;
}

void LobbyController::RemapReferences(const engine::CloneMap& map) {
    map.RemapInPlace(txtWelcome);
    map.RemapInPlace(txtOnlinePlayer);
    map.RemapInPlace(txtGold);
    for (engine::Button** b : {&BtnPlayOnline, &BtnPlay4Players, &BtnPlayWithComputer,
                               &BtnPlayOffline, &BtnResponseOk, &BtnShare, &BtnOffers, &BtnYouTube})
        map.RemapInPlace(*b);
    map.RemapInPlace(ComputerModeDialog);
    map.RemapInPlace(OfflineModeDialog);
    map.RemapInPlace(MultiplayerModeDialog);
    map.RemapInPlace(loginDetailDialog);
    map.RemapInPlace(gameInfoDialog);
    map.RemapInPlace(ResponsePopup);
    map.RemapInPlace(TextMessage);
    for (GameModeHelpDialog*& page : HelpPages.pages)
        map.RemapInPlace(page);
}

namespace {

// A wide mode button: a coloured raised body, an icon disc on the left, a title and a subtitle.
engine::Button* MakeModeButton(const std::string& name, GameObject* parent, float y,
                               const std::string& title, const std::string& subtitle, Color colour,
                               const std::string& icon) {
    GameObject* body =
        ui::MakeImage(name, parent, Layout{{880, 230}, {0, y}}, "button", colour)->GetGameObject();
    auto* button = body->AddComponent<engine::Button>();
    ui::MakeImage("IconBack", body, Layout{{150, 150}, {120, 8}, {0, 0.5f}}, "circle",
                  Color{1, 1, 1, 0.25f});
    ui::MakeImage("Icon", body, Layout{{100, 100}, {120, 8}, {0, 0.5f}}, icon, Color::White());
    engine::Text* label = ui::MakeText("Text", body, Layout{{620, 90}, {90, 40}}, title, 56,
                                       Color::White(), engine::FontStyle::kBold);
    label->alignment = engine::TextAnchor::kMiddleLeft;
    label->wrap = false;
    engine::Text* sub = ui::MakeText("Subtitle", body, Layout{{620, 60}, {90, -38}}, subtitle, 38,
                                     Color{1, 1, 1, 0.85f});
    sub->alignment = engine::TextAnchor::kMiddleLeft;
    return button;
}

// A small round button with an icon, and its caption below it.
engine::Button* MakeRoundButton(const std::string& name, GameObject* parent, float x,
                                const std::string& caption, const std::string& icon, Color colour) {
    GameObject* body =
        ui::MakeImage(name, parent, Layout{{120, 120}, {x, 30}}, "circle", colour)->GetGameObject();
    auto* button = body->AddComponent<engine::Button>();
    ui::MakeImage("Icon", body, Layout{{60, 60}, {0, 0}}, icon, Color::White());
    // The caption belongs to the row, not to the circle it lies under (it is wider than it).
    ui::MakeText(name + "Caption", parent, Layout{{240, 56}, {x, 30 - 95}}, caption, 34,
                 Color{1, 1, 1, 0.8f});
    return button;
}

}  // namespace

void BuildLobbyScene() {
    GameObject* canvas = ui::MakeCanvas("Canvas", 0);
    ui::MakeImage("Background", canvas, Layout{.stretch = true}, "square", look::kNight);
    ui::MakeImage("Glow", canvas, Layout{{1500, 1500}, {0, 420}}, "glow",
                  Color{0.23f, 0.44f, 0.85f, 0.55f});
    ui::MakeImage("Logo", canvas, Layout{{300, 300}, {0, -280}, {0.5f, 1}}, "logo");
    ui::MakeText("Brand", canvas, Layout{{1000, 150}, {0, -510}, {0.5f, 1}}, Constants::BRAND_NAME,
                 110, Color::White(), engine::FontStyle::kBold);
    engine::Text* welcome =
        ui::MakeText("txtWelcome", canvas, Layout{{1000, 80}, {0, -610}, {0.5f, 1}}, "", 48,
                     Color{1, 1, 1, 0.75f});
    // The player's purse and the players online, along the top.
    GameObject* bar = ui::MakeImage("TopBar", canvas, Layout{{1080, 110}, {0, -55}, {0.5f, 1}},
                                    "square", Color{0, 0, 0, 0.3f})
                          ->GetGameObject();
    engine::Text* gold = ui::MakeText("txtGold", bar, Layout{{640, 90}, {350, 0}, {0, 0.5f}}, "",
                                      40, look::kGold, engine::FontStyle::kBold);
    gold->alignment = engine::TextAnchor::kMiddleLeft;
    engine::Text* online =
        ui::MakeText("txtOnlinePlayer", bar, Layout{{360, 90}, {-210, 0}, {1, 0.5f}}, "", 38,
                     Color{1, 1, 1, 0.8f});
    online->alignment = engine::TextAnchor::kMiddleRight;
    for (int seat = 0; seat < 4; ++seat) {
        ui::MakeImage(
            "Pin" + std::to_string(seat), canvas,
            Layout{{76, 76}, {-195.0f + 130.0f * static_cast<float>(seat), -710}, {0.5f, 1}}, "pin",
            look::SeatColour(seat));
    }

    GameObject* menu = ui::MakeUiObject("Menu", canvas, Layout{{1080, 1000}, {0, -260}});
    engine::Button* play_online = MakeModeButton("BtnPlayOnline", menu, 330, "Play Online",
                                                 "2 or 4 players, for gold", look::kRed, "crown");
    engine::Button* computer = MakeModeButton("BtnPlayWithComputer", menu, 60, "Play with Computer",
                                              "Easy or Hard opponent", look::kGreen, "avatar");
    engine::Button* offline = MakeModeButton("BtnPlayOffline", menu, -210, "Play Offline",
                                             "Friends on one device", look::kBlue, "dice_6");
    GameObject* extras =
        ui::MakeUiObject("Extras", canvas, Layout{{1080, 220}, {0, 240}, {0.5f, 0}});
    engine::Button* share =
        MakeRoundButton("BtnShare", extras, -260, "Share", "arrow_up", look::kBlue);
    engine::Button* offers = MakeRoundButton("BtnOffers", extras, 0, "Offers", "star", look::kGold);
    engine::Button* youtube =
        MakeRoundButton("BtnYouTube", extras, 260, "YouTube", "triangle_right", look::kRed);
    ui::MakeText("TxtVersion", canvas, Layout{{1000, 70}, {0, 90}, {0.5f, 0}},
                 "Version " + engine::Application::Version(), 36, Color{1, 1, 1, 0.55f});
    // The dice of past online matches, to check on the phone.
    engine::Button* recent =
        ui::MakeButton("BtnRecentMatches", canvas, Layout{{340, 80}, {-200, 90}, {1, 0}},
                       RecentMatchesDialog::kTitle, look::kBlue);

    // Dialogs above the screen, help pages above the dialogs that open them.
    GameObject* dialogs = ui::MakeCanvas("LobbyDialogs", 10);
    ComputerModeDialogController* computer_dialog = BuildComputerModeDialog(dialogs);
    OfflineModeDialogController* offline_dialog = BuildOfflineModeDialog(dialogs);
    MultiplayerModeDialogController* online_dialog = BuildMultiplayerModeDialog(dialogs);
    LoginDetailController* details = BuildLoginDetailDialog(dialogs);
    GameInfoDialog* info = BuildGameInfoDialog(dialogs);
    GameModeHelpPages pages = BuildGameModeHelpPages(dialogs);
    RecentMatchesDialog* recent_dialog = BuildRecentMatchesDialog(dialogs);
    recent->on_click.Add([recent_dialog] {
        PlayButtonClick();
        recent_dialog->Open();
    });
    computer_dialog->controls.HelpPages = pages;
    offline_dialog->controls.HelpPages = pages;
    online_dialog->HelpPages = pages;

    DialogFrame popup = MakeDialogFrame("ResponsePopup", dialogs, {900, 640}, "Message");
    engine::Text* message = ui::MakeText(
        "TextMessage", popup.panel, Layout{{800, 220}, {0, -290}, {0.5f, 1}}, "", 44, look::kInk);
    engine::Button* ok = ui::MakeButton(
        "BtnOk", popup.panel, Layout{{400, 130}, {0, 110}, {0.5f, 0}}, "OK", look::kGreen);
    popup.close->on_click.Add([root = popup.root] { root->SetActive(false); });

    GameObject* object = GameObject::Create("LobbyController", canvas);
    auto* lobby = object->AddComponent<LobbyController>();
    lobby->txtWelcome = welcome;
    lobby->txtGold = gold;
    lobby->txtOnlinePlayer = online;
    lobby->BtnPlayOnline = play_online;
    lobby->BtnPlayWithComputer = computer;
    lobby->BtnPlayOffline = offline;
    lobby->BtnShare = share;
    lobby->BtnOffers = offers;
    lobby->BtnYouTube = youtube;
    lobby->ComputerModeDialog = computer_dialog;
    lobby->OfflineModeDialog = offline_dialog;
    lobby->MultiplayerModeDialog = online_dialog;
    lobby->loginDetailDialog = details;
    lobby->gameInfoDialog = info;
    lobby->HelpPages = pages;
    lobby->ResponsePopup = popup.root;
    lobby->TextMessage = message;
    lobby->BtnResponseOk = ok;
}

}  // namespace korvani::online
