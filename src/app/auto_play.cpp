#include "app/auto_play.h"

#include <spdlog/spdlog.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <sstream>
#include <thread>

#include "app/app_settings.h"
#include "app/scenes.h"
#include "backend/login.h"
#include "backend/login_dialogs.h"
#include "backend/preferences.h"
#include "backend/startup_checks.h"
#include "engine/backend.h"
#include "engine/coords.h"
#include "engine/device.h"
#include "engine/engine.h"
#include "engine/scene.h"
#include "engine/sdl/sdl_render.h"
#include "engine/ui.h"
#include "engine/world_components.h"
#include "match/dice_controller.h"
#include "match/game_controller.h"
#include "match/match_chat.h"
#include "match/match_driver.h"
#include "match/match_popups.h"
#include "match/match_settings.h"
#include "match/pin_container_handller.h"
#include "match/pin_handeller.h"
#include "match/player_controller.h"
#include "movement/pin_movement.h"
#include "online/challenge_mode_dialog.h"
#include "online/event_controller.h"
#include "online/game_info_dialog.h"
#include "online/lobby_controller.h"
#include "online/multiplayer_mode_dialog.h"
#include "online/private_table_panel.h"
#include "online/relay_manager.h"
#include "online/variation_popups.h"
#include "records/constants.h"
#include "records/json.h"
#include "records/match_records.h"
#include "records/web_call.h"
#include "records/wire.h"
#include "rules/computer.h"
#include "social/friends_popup.h"
#include "social/league_dialog.h"
#include "social/social_screens.h"
#include "ui/application_dialog_manager.h"
#include "ui/dialog_views.h"

namespace korvani::app {

namespace rec = records::ModelSocialProfile;
using Clock = std::chrono::steady_clock;
using records::Constants;

bool ParseHostPort(const std::string& text, std::string& host, int& port) {
    const auto colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0) return false;
    const auto number = records::ParseInt32(text.substr(colon + 1));
    if (!number || *number < 1 || *number > 65535) return false;
    host = text.substr(0, colon);
    if (host.size() > 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    port = *number;
    return true;
}

namespace {

constexpr const char* kFreeLobby = "multiplayer_free";
constexpr const char* kSignInCall = "createuserprofile";
// Without a new event after an action, the action is tried again after this long.
constexpr auto kActionRetry = std::chrono::milliseconds(1500);
constexpr auto kStuckReport = std::chrono::seconds(3);
// Frames left to the result popup and the leave before the program ends.
constexpr int kFramesAfterResult = 30;
// On the screens' way the start-up checks and the sign-in wait on the real services by the
// virtual clock; a short pause per frame keeps that clock within reach of the wall clock.
constexpr auto kScreenFramePause = std::chrono::milliseconds(8);
// A toast still shown this many frames after a sign-in tap, on the sign-in screen, is its answer.
constexpr int kSignInAnswerFrames = 60;
// Frames a screen is drawn before its picture is taken (its tweens settle).
constexpr int kFramesBeforePicture = 30;
// How long the way back to the lobby and its balance refresh may take after a paid result.
constexpr auto kLobbyWait = std::chrono::seconds(15);
// Exit status when the lobby refused the fee (its message popup says why).
constexpr int kExitRefused = 4;

std::string ReadPassword(const AutoPlayOptions& options, std::string& error) {
    if (!options.password_file.empty()) {
        std::ifstream in(options.password_file);
        std::string line;
        if (!in || !std::getline(in, line)) {
            error = "cannot read the password file " + options.password_file;
            return {};
        }
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
            line.pop_back();
        return line;
    }
    if (const char* env = std::getenv("KORVANI_PASSWORD"); env && *env) return env;
    error = "no password: set KORVANI_PASSWORD or pass --password-file";
    return {};
}

// The scripted player: lives for the whole run, drives the relay manager through sign-in and
// matchmaking (or, with a fee, the screens: sign-in, lobby, online dialog), taps the dice and the
// computer's pin in the Game scene exactly as a finger would, writes the board log and ends the
// program at the result (exit status 0; with a fee once back in the lobby, whose gold it writes
// down), when the lobby refuses the fee (status 4) or when the time runs out (status 3). Main
// thread; one per process.
class AutoPlayer final : public engine::Behaviour<AutoPlayer>, public online::IRelayCallbacks {
  public:
    AutoPlayOptions options;
    AppSettings* settings = nullptr;

    void Start() override {
        engine::GameObject::DontDestroyOnLoad(GetGameObject());
        started_ = Clock::now();
        std::string error;
        password_ = ReadPassword(options, error);
        std::string host;
        int port = 0;
        if (error.empty() && !ParseHostPort(options.relay, host, port))
            error = "--relay wants host:port, got " + options.relay;
        if (!error.empty()) return Fail(error);
        auto& connection = online::RelayManager::ConnectionSettings();
        connection.host = host;
        connection.port = static_cast<std::uint16_t>(port);
        connection.device_id = engine::Application::DeviceUniqueIdentifier();
        if (!online::RelayManager::Instance) online::CreateRelayManager();

        if (options.fee > 0 || !options.friends.empty()) {
            stage_ = Stage::kScreens;
        }
        if (!options.board_log.empty()) {
            log_->open(options.board_log, std::ios::trunc);
            if (!*log_) return Fail("cannot write the board log " + options.board_log);
        }
        if (!options.chat_log.empty()) {
            chat_log_->open(options.chat_log, std::ios::trunc);
            if (!*chat_log_) return Fail("cannot write the chat log " + options.chat_log);
        }
        for (std::size_t from = 0; !options.chat.empty() && from <= options.chat.size();) {
            const std::size_t bar = std::min(options.chat.find('|', from), options.chat.size());
            if (bar > from) chat_todo_.push_back(options.chat.substr(from, bar - from));
            from = bar + 1;
        }
        online::EventController::OnApplied = [this](std::uint8_t code, const std::string& c) {
            OnEvent(code, c);
        };
    }

    void OnDestroy() override { online::EventController::OnApplied = nullptr; }

    void Update() override {
        if (done_) {
            if (--frames_left_ <= 0) engine::Application::Quit();
            return;
        }
        if (Clock::now() - started_ > std::chrono::seconds(options.timeout_s))
            return Fail("no result within " + std::to_string(options.timeout_s) + " s");
        online::RelayManager* relay = online::RelayManager::Instance;
        if (!relay) return;
        const std::string scene = engine::SceneManager::ActiveSceneName();
        if (stage_ == Stage::kIdle) Connect(*relay);
        if (stage_ == Stage::kScreens) {
            WalkScreens(scene);
            std::this_thread::sleep_for(kScreenFramePause);
        }
        if (stage_ == Stage::kPlaying && scene == Constants::Scene_Game) {
            AtFriendsTable();
            PictureBoard();
            Play();
            Chat();
        }
        if (stage_ == Stage::kReturning) ReturnToLobby(scene);
        if (pending_ && Settled()) WriteDueLine(true);
    }

    // ---- Relay notifications before the Game scene takes them over ----
    void JoinedRoom() override {
        spdlog::info("auto-play: joined {}", online::RelayManager::Instance->RoomName);
        if (stage_ != Stage::kJoining) return;
        stage_ = Stage::kPlaying;
        engine::SceneManager::LoadScene(std::string(Constants::Scene_Game));
    }
    void RelayJoinRoomFailed(const relayclient::ErrorInfo& error) override {
        Fail("could not join: " + error.Text());
    }

  private:
    enum class Stage { kIdle, kConnecting, kSigningIn, kJoining, kScreens, kPlaying, kReturning };

    void Fail(const std::string& why, int exit_code = 3, const char* kind = "error") {
        spdlog::error("auto-play: {}", why);
        if (log_->is_open()) *log_ << kind << " " << why << "\n" << std::flush;
        if (settings) settings->exit_code = exit_code;
        done_ = true;
        frames_left_ = 1;
    }

    // ---- The screens' way to a paid table ----

    static std::string ShownToast() {
        ui::ApplicationDialogManager* dialogs = ui::ApplicationDialogManager::Instance;
        if (!dialogs) return {};
        for (auto& ref : dialogs->ToastObjectList) {
            engine::GameObject* toast = ref.Get();
            if (!toast || !toast->ActiveInHierarchy()) continue;
            if (auto* view = toast->GetComponent<ui::ToastController>(); view && view->TxtMessage)
                return view->TxtMessage->text;
        }
        return {};
    }

    // One step per frame, each on what the screen shows: sign in on "Login", open the online
    // dialog in "Lobby", choose the fee there; the lobby takes the table and loads "Game".
    void WalkScreens(const std::string& scene) {
        if (scene == Constants::Scene_Game) {
            own_ = Preferences::GetUserId();
            spdlog::info("auto-play: at the table as {}", own_);
            stage_ = Stage::kPlaying;
            return;
        }
        if (scene == kLoginScene) {
            if (Login::Instance && !Pictured("login")) return;
            return SignInOnScreen();
        }
        if (scene != kLobbyScene) return;
        online::LobbyController* lobby = online::LobbyController::Instance;
        if (!lobby) return;
        if (!options.friends.empty()) {
            if (fee_chosen_ && lobby->ResponsePopup && lobby->ResponsePopup->ActiveInHierarchy() &&
                lobby->TextMessage)
                return Fail(lobby->TextMessage->text, kExitRefused, "refused");
            if (!Preferences::GetProfile()) return;
            LoginDetailController* details = lobby->loginDetailDialog;
            if (details && details->GetGameObject()->ActiveInHierarchy()) {
                FillDetails(*details);
                return;
            }
            if (options.friends == "league") return WalkLeague(*lobby);
            return options.friends == "private" ? WalkPrivateTable(*lobby) : WalkTeamUp(*lobby);
        }
        if (fee_chosen_) {
            // The lobby answers a refused fee with its message popup and joins nothing.
            if (lobby->ResponsePopup && lobby->ResponsePopup->ActiveInHierarchy() &&
                lobby->TextMessage)
                Fail(lobby->TextMessage->text, kExitRefused, "refused");
            return;
        }
        auto* dialog = online::MultiplayerModeDialogController::Instance;
        if (!online_opened_) {
            if (!Preferences::GetProfile() || !lobby->BtnPlayOnline) return;
            // A new account is asked for its details first (closing it would sign out).
            LoginDetailController* details = lobby->loginDetailDialog;
            if (details && details->GetGameObject()->ActiveInHierarchy()) {
                FillDetails(*details);
                return;
            }
            if (!Pictured("lobby")) return;
            online_opened_ = true;
            lobby->BtnPlayOnline->Click();
            return;
        }
        if (!dialog || dialog->BetItems.empty()) return;
        if (!Pictured("online-dialog")) return;
        for (online::BetItem* item : dialog->BetItems) {
            if (!item || !item->Button || item->data.BetAmt != options.fee) continue;
            spdlog::info("auto-play: choosing the {} gold table", options.fee);
            fee_chosen_ = true;
            if (lobby->txtGold) gold_at_table_ = lobby->txtGold->text;
            item->Button->Click();
            return;
        }
        Fail("the online dialog offers no " + records::FormatAmount(options.fee) + " gold fee");
    }

    // The private-table dialog: create at the fee with the seats, or join by the code (the
    // join-by-code panel, then Yes in the table's confirmation).
    void WalkPrivateTable(online::LobbyController& lobby) {
        auto* dialog = lobby.ChallengeModeDialog;
        if (!dialog || !lobby.BtnPrivateTable) return;
        if (!online_opened_) {
            if (options.friends_action == "challenge") return ChallengeFromFriends(lobby);
            if (options.friends_action == "accept") return AcceptChallenge();
            if (!Pictured("lobby")) return;
            online_opened_ = true;
            lobby.BtnPrivateTable->Click();
            return;
        }
        if (confirmed_) return;
        if (Creates()) {
            if (fee_chosen_ || dialog->BetItems.empty()) return;
            engine::Toggle* seat = options.seats == 4   ? dialog->toggle4Player
                                   : options.seats == 3 ? dialog->toggle3Player
                                                        : dialog->toggle2Player;
            if (seat && !seat->IsOn()) return seat->SetIsOn(true);
            for (online::BetItem* item : dialog->BetItems) {
                if (!item || !item->Toggle || item->data.BetAmt != options.fee) continue;
                if (!item->Toggle->IsOn()) return item->Toggle->SetIsOn(true);
                if (!Pictured("challenge-create")) return;
                spdlog::info("auto-play: creating a private table of {} at {} gold", options.seats,
                             options.fee);
                fee_chosen_ = true;
                if (lobby.txtGold) gold_at_table_ = lobby.txtGold->text;
                dialog->BtnStartGame->Click();
                return;
            }
            return Fail("the private-table dialog offers no " + records::FormatAmount(options.fee) +
                        " gold fee");
        }
        if (options.friends_action == "accept") return ConfirmJoin(lobby);
        if (dialog->toggleJoinGame && !dialog->toggleJoinGame->IsOn())
            return dialog->toggleJoinGame->SetIsOn(true);
        online::GameJoinPanel* panel = dialog->gameJoinPanel;
        if (!panel) return;
        if (!join_typed_) {
            if (!Pictured("challenge-join")) return;
            if (!panel->GetGameObject()->ActiveInHierarchy()) return dialog->BtnJoinGame->Click();
            join_typed_ = true;
            panel->InputFieldRoomCode->SetText(options.code);
            return;
        }
        if (panel->GetGameObject()->ActiveInHierarchy()) {
            if (fee_chosen_) return;
            if (!Pictured("join-panel")) return;
            if (lobby.txtGold) gold_at_table_ = lobby.txtGold->text;
            fee_chosen_ = true;  // from here a refusal is the lobby's popup
            return panel->BtnPlay->Click();
        }
        ConfirmJoin(lobby);
    }

    bool Creates() const {
        return options.friends_action == "create" || options.friends_action == "challenge";
    }

    // Yes in the table's confirmation once the code has been looked up.
    void ConfirmJoin(online::LobbyController& lobby) {
        online::GameInfoDialog* confirm = lobby.gameInfoDialog;
        if (confirm && confirm->GetGameObject()->ActiveInHierarchy()) {
            if (!Pictured("join-confirm")) return;
            spdlog::info("auto-play: joining the private table {}", options.code);
            confirmed_ = true;
            confirm->btnYes->Click();
        }
    }

    // The buddy icon, the buddies' tab, and the challenge button of the friend's row: that opens
    // the private-table dialog, where the table is then made as with "create".
    void ChallengeFromFriends(online::LobbyController& lobby) {
        social::SocialScreens* screens = social::SocialScreens::Instance;
        if (!screens || !screens->Friends || !lobby.BtnBuddy) return;
        social::PopupFriendsActive* friends = screens->Friends;
        if (!friends->ImageFriendsActivePopup ||
            !friends->ImageFriendsActivePopup->ActiveInHierarchy()) {
            if (buddies_asked_ || !Pictured("lobby")) return;
            buddies_asked_ = true;
            return lobby.BtnBuddy->Click();
        }
        if (!friends->ShowingBuddies) {
            if (friends->Tabs.Buddy) friends->Tabs.Buddy->Click();
            return;
        }
        for (social::FreinddataFields* row : friends->Rows(true)) {
            if (!row || row->User_ID != options.code || !row->Btn_Challenge) continue;
            if (!Pictured("friends-buddies")) return;
            spdlog::info("auto-play: challenging {}", options.code);
            online_opened_ = true;
            row->Btn_Challenge->Click();
            return;
        }
    }

    // Join on the first challenge card the lobby shows: that looks the table's code up.
    void AcceptChallenge() {
        social::SocialScreens* screens = social::SocialScreens::Instance;
        if (!screens || !screens->ChallengeCard || !screens->BtnJoinChallenge) return;
        if (!screens->ChallengeCard->ActiveInHierarchy()) return;
        if (!Pictured("challenge-card")) return;
        options.code = screens->ShownTableCode;
        spdlog::info("auto-play: accepting the challenge to {}", options.code);
        online_opened_ = true;
        if (auto* lobby = online::LobbyController::Instance; lobby && lobby->txtGold)
            gold_at_table_ = lobby->txtGold->text;
        fee_chosen_ = true;  // from here a refusal is the lobby's popup
        screens->BtnJoinChallenge->Click();
    }

    // The league: the lobby's league button, the league players list from its dialog, and once
    // its heading says "League Time Complete", the start-league button. That creates the
    // league's table under its code, or joins it when another league player made it first; the
    // master's phone starts it when the league's waiting minutes are over.
    void WalkLeague(online::LobbyController& lobby) {
        // A player who finds the league's table made already joins it: Yes in its confirmation.
        if (online_opened_) return confirmed_ ? void() : ConfirmJoin(lobby);
        social::SocialScreens* screens = social::SocialScreens::Instance;
        if (!screens || !screens->League || !screens->LeaguePlayers || !lobby.BtnLeague) return;
        social::LeagueDialogController* league = screens->League;
        social::LeaguePlayersPanel* players = screens->LeaguePlayers;
        if (!players->Root || !players->Root->ActiveInHierarchy()) {
            if (!league->Root || !league->Root->ActiveInHierarchy()) {
                if (league_asked_ || !Pictured("lobby")) return;
                league_asked_ = true;
                return lobby.BtnLeague->Click();
            }
            if (players_asked_ || !league->BtnLeaguePlayers || !Pictured("league")) return;
            players_asked_ = true;
            return league->BtnLeaguePlayers->Click();
        }
        if (!players->Heading ||
            players->Heading->text != social::LeaguePlayersPanel::kTimeComplete)
            return;
        social::StartLeagueGame* start = players->StartButton;
        if (!start || !start->StartBtnLeague || !start->GetGameObject()->ActiveInHierarchy())
            return;
        if (!Pictured("league-players")) return;
        spdlog::info("auto-play: starting the league at {}", start->TableCode);
        options.code = start->TableCode;
        online_opened_ = true;
        fee_chosen_ = true;  // from here a refusal is the lobby's popup
        if (lobby.txtGold) gold_at_table_ = lobby.txtGold->text;
        start->StartBtnLeague->Click();
    }

    // The team-up popup: create at the fee (the stake stepper), or join with the partner's code.
    void WalkTeamUp(online::LobbyController& lobby) {
        auto* popup = lobby.VariationTeamUpDialog;
        if (!popup || !lobby.BtnTeamUp) return;
        if (!online_opened_) {
            if (!Pictured("lobby")) return;
            online_opened_ = true;
            lobby.BtnTeamUp->Click();
            return;
        }
        if (fee_chosen_) return;
        if (options.friends_action == "create") {
            if (popup->stakes.Empty()) return;
            const auto* stake = popup->stakes.Current();
            if (stake && stake->BetAmt < options.fee) {
                if (!popup->AddGoldAmount) return;
                const int before = popup->stakes.index;
                popup->AddGoldAmount->Click();
                if (popup->stakes.index == before)
                    Fail("the team-up popup offers no " + records::FormatAmount(options.fee) +
                         " gold stake");
                return;
            }
            if (!stake || stake->BetAmt != options.fee)
                return Fail("the team-up popup offers no " + records::FormatAmount(options.fee) +
                            " gold stake");
            if (!Pictured("team-up")) return;
            fee_chosen_ = true;
            if (lobby.txtGold) gold_at_table_ = lobby.txtGold->text;
            popup->CreateTable->Click();
            return;
        }
        if (!popup->InputFieldRoomCode) return;
        popup->InputFieldRoomCode->SetText(options.code);
        if (!Pictured("team-up-join")) return;
        fee_chosen_ = true;
        if (lobby.txtGold) gold_at_table_ = lobby.txtGold->text;
        popup->JoinTable->Click();
    }

    // At a friends' table: the creator writes the code down and, with --start-with, starts as
    // soon as that many are seated.
    void AtFriendsTable() {
        if (options.friends.empty()) return;
        online::PrivateTableCreated* table = online::PrivateTableCreated::Instance;
        const bool panel_shown = table && table->GetGameObject()->ActiveInHierarchy();
        if (panel_shown && !code_written_ && Creates()) {
            code_written_ = true;
            const std::string code = online::PrivateTableCreated::ShownCode();
            spdlog::info("auto-play: the table's code is {}", code);
            if (!options.code_file.empty()) {
                std::ofstream out(options.code_file + ".part", std::ios::trunc);
                out << code << '\n';
                out.close();
                std::rename((options.code_file + ".part").c_str(), options.code_file.c_str());
            }
        }
        if (!panel_shown) return;
        if (Creates() && !Pictured(options.friends + "-table")) return;
        online::RelayManager* relay = online::RelayManager::Instance;
        if (options.start_with <= 0 || started_early_ || !relay || !table->StartGame) return;
        // Seated means the referee's seat data names them (a member still loading the Game
        // scene has no seat yet).
        int seated = 0;
        if (match::GameController* gc = match::GameController::instance)
            for (match::PlayerController* seat : gc->gamePlayers)
                seated += seat && !seat->UserId.empty() ? 1 : 0;
        if (seated != options.start_with || !table->StartGame->GetGameObject()->ActiveInHierarchy())
            return;
        started_early_ = true;
        spdlog::info("auto-play: starting the table with {} seated", options.start_with);
        table->StartGame->Click();
    }

    // After a paid result: "Lobby" on the win or lose dialog, then the lobby's gold once its
    // refresh has brought the settled balance (or, failing that, what it shows after a while).
    void ReturnToLobby(const std::string& scene) {
        if (scene == Constants::Scene_Game) {
            match::GameController* gc = match::GameController::instance;
            match::WinLooseDialogCongroller* dialog = gc ? gc->WinLooseDialog : nullptr;
            if (!lobby_tapped_ && dialog && dialog->BtnLobby &&
                dialog->GetGameObject()->ActiveInHierarchy()) {
                lobby_tapped_ = true;
                dialog->BtnLobby->Click();
            }
            if (Clock::now() - returning_since_ > kLobbyWait)
                Fail("no way back to the lobby after the result");
            return;
        }
        online::LobbyController* lobby = online::LobbyController::Instance;
        if (scene != kLobbyScene || !lobby || !lobby->txtGold) return;
        const std::string& gold = lobby->txtGold->text;
        if (gold == gold_at_table_ && Clock::now() - returning_since_ < kLobbyWait) return;
        if (log_->is_open()) *log_ << "lobby " << gold << "\n" << std::flush;
        spdlog::info("auto-play: back in the lobby: {}", gold);
        done_ = true;
        frames_left_ = 1;
    }

    // With --screenshots: true once the screen as it is now has been drawn for a few frames and
    // written to DIR/<name>.png; false while that is under way. Always true without the option.
    bool Pictured(const std::string& name) {
        if (options.screenshots.empty() || pictured_.count(name)) return true;
        if (shot_name_ != name) {
            shot_name_ = name;
            shot_frames_ = kFramesBeforePicture;
            return false;
        }
        if (--shot_frames_ > 0) return false;
        const std::string path = options.screenshots + "/" + name + ".png";
        if (auto error = engine::Engine::Get().Render().CaptureScreenPng(path))
            Fail("screenshot " + path + " failed: " + *error);
        else
            spdlog::info("auto-play: picture of the {} screen in {}", name, path);
        pictured_.insert(name);
        return true;
    }

    // With --screenshots, once per match after the first turn is shown: board.png, and
    // board-seats.txt with one line per seat, "seat <n> position <p> user <id or -> yard <x> <y>
    // panel <x> <y>" (window pixels of a point on the yard's rim and on the panel's frame; the
    // panel as "- -" while the seat is empty). Headless, the picture is drawn offscreen.
    void PictureBoard() {
        if (options.screenshots.empty() || board_pictured_ || !turn_seen_ || !Settled()) return;
        match::GameController* gc = match::GameController::instance;
        if (!gc || (gc->SearchingPanel && gc->SearchingPanel->ActiveInHierarchy())) return;
        if (++board_frames_ < kFramesBeforePicture) return;
        board_pictured_ = true;
        engine::Engine& e = engine::Engine::Get();
        const bool headless = dynamic_cast<engine::HeadlessRender*>(&e.Render()) != nullptr;
        const engine::ScreenSize size = e.Render().WindowSize();
        if (headless) {
            std::string error;
            auto offscreen = engine::sdl::SdlRender::OpenOffscreen({540, 960}, &error);
            if (!offscreen) return Fail("no offscreen picture: " + error);
            // The capture draws the tree afresh, so the new back end needs no frame first.
            e.SetRenderBackend(std::move(offscreen));
        }
        const std::string path = options.screenshots + "/board.png";
        if (auto error = e.Render().CaptureScreenPng(path)) return Fail("board picture: " + *error);
        std::ofstream seats(options.screenshots + "/board-seats.txt", std::ios::trunc);
        for (int i = 0; i < 4; ++i) {
            match::PlayerController* seat = gc->gamePlayers[static_cast<std::size_t>(i)];
            if (!seat || !seat->PinsHome) continue;
            const engine::Vec3 yard = seat->PinsHome->Position();
            const engine::Vec2 y = engine::WorldToScreen({yard.x + 6.4f, yard.y, yard.z});
            seats << "seat " << i << " position " << seat->Position << " user "
                  << (seat->UserId.empty() ? "-" : seat->UserId) << " yard "
                  << static_cast<int>(y.x) << " " << static_cast<int>(y.y) << " panel ";
            if (seat->GetGameObject()->ActiveInHierarchy() && seat->ImgProfileContainer) {
                // The frame between the chips and the turn timer, clear of avatar and texts.
                const engine::Vec3 p = seat->ImgProfileContainer->GetGameObject()->Position();
                const engine::Vec2 at = engine::WorldToScreen({p.x, p.y, p.z - 2.0f});
                seats << static_cast<int>(at.x) << " " << static_cast<int>(at.y) << "\n";
            } else {
                seats << "- -\n";
            }
        }
        spdlog::info("auto-play: picture of the board in {}", path);
        if (headless) e.SetRenderBackend(std::make_unique<engine::HeadlessRender>(size));
    }

    // The login-details dialog: a name of the player's own, the number it signed in with, the
    // agreement; one submit, then the dialog's answer is awaited.
    void FillDetails(LoginDetailController& details) {
        if (details_sent_ || !details.BtnSubmit || !details.InputUsername) return;
        details_sent_ = true;
        details.InputUsername->SetText("auto" + options.user);
        if (details.InputMobileNumber) details.InputMobileNumber->SetText(options.user);
        if (details.toggleAgree && !details.toggleAgree->IsOn()) details.toggleAgree->SetIsOn(true);
        details.BtnSubmit->Click();
    }

    void SignInOnScreen() {
        Login* login = Login::Instance;
        if (!login || !login->InputUsername || !login->InputPassword || !login->BtnMain) return;
        if (signin_tapped_) {
            const std::string toast = ShownToast();
            if (toast.empty()) {
                answer_frames_ = 0;
            } else if (++answer_frames_ >= kSignInAnswerFrames) {
                Fail("the sign-in screen says: " + toast);
            }
            return;
        }
        if (login->IsSignUp) {
            if (login->BtnShowSignIn) login->BtnShowSignIn->Click();
            return;
        }
        login->InputUsername->SetText(options.user);
        login->InputPassword->SetText(password_);
        password_.assign(password_.size(), '\0');
        password_.clear();
        if (login->ToggleAggriment && !login->ToggleAggriment->IsOn())
            login->ToggleAggriment->SetIsOn(true);
        signin_tapped_ = true;
        login->BtnMain->Click();
    }

    void Connect(online::RelayManager& relay) {
        stage_ = Stage::kConnecting;
        // A scripted player needs none of the start-up checks (maintenance, version, the way to
        // the login screen): it signs in and joins by itself.
        if (engine::GameObject* checks = engine::GameObject::Find("LatLongEngine"))
            engine::GameObject::Destroy(checks);
        relay.Attach(this);
        relay.SetWebRpcResponse([this](const std::string& reply) { OnReply(reply); });
        relay.ConnectToRelay([this] { SignIn(); });
    }

    void SignIn() {
        if (stage_ != Stage::kConnecting) return;
        stage_ = Stage::kSigningIn;
        records::RPCController::RpcRequestModel request;
        request.Method = kSignInCall;
        request.Data = records::Json{
            {"registerType", "Login"}, {"userName", options.user}, {"password", password_}};
        // The password goes only into the request; it is never logged.
        online::RelayManager::Instance->SendWebRpc(kSignInCall, records::Write(request));
        password_.assign(password_.size(), '\0');
        password_.clear();
    }

    void OnReply(const std::string& text) {
        auto reply = records::Read<records::RPCController::RpcResponseModel>(text);
        if (!reply) return Fail("unreadable reply: " + reply.error());
        if (reply->Method.str() != kSignInCall || stage_ != Stage::kSigningIn) return;
        if (!reply->Status) return Fail("sign-in refused: " + reply->Message.str());
        auto profile = records::FromJson<rec::UserProfile>(reply->Data);
        if (!profile || profile->userId.empty()) return Fail("sign-in reply without a profile");
        Preferences::SetUserProfile(*profile);
        own_ = profile->userId.str();
        spdlog::info("auto-play: signed in as {}", own_);
        Join();
    }

    void Join() {
        stage_ = Stage::kJoining;
        Constants::GamePlay = std::string(Constants::GamePlay_MultiPlayer);
        Constants::GameType = std::string(Constants::GAMETYPE_MULTIPLAYER_FREE);
        Constants::GameMode = options.mode;
        Constants::Player_Mode_Number = 2;
        Constants::UserBetAmount = 0;
        Constants::UserWinningAmount = 0;
        online::RelayManager& relay = *online::RelayManager::Instance;
        if (!options.room.empty()) {
            relay.JoinOrCreateRoom(kFreeLobby, options.room, 2, options.mode, "0", "None", "",
                                   false);
            return;
        }
        // The lobby's own answer to a random join that found nothing: a table of our own.
        relay.LobbyNotifications.OnJoinRandomFailed = [this](const relayclient::ErrorInfo&) {
            online::RelayManager::Instance->LobbyNotifications.OnJoinRandomFailed = nullptr;
            const std::string room = "auto-" + engine::Application::DeviceUniqueIdentifier();
            online::RelayManager::Instance->JoinOrCreateRoom(kFreeLobby, room, 2, options.mode, "0",
                                                             "None", "", false);
        };
        relay.JoinRandomRoom(kFreeLobby, "", 2, options.mode, "0", "None", "");
    }

    // ---- Playing ----

    // ---- Chat ----

    // Sends the next chat item through the buttons a player would press, one every 2 s (the
    // boxes show 1.5 s each), once the match has begun.
    void Chat() {
        match::ChatHandeller* chat = match::ChatHandeller::Instance;
        if (!chat || !turn_seen_ || result_ || chat_todo_.empty()) return;
        if (Clock::now() - chat_sent_at_ < std::chrono::seconds(2)) return;
        chat_sent_at_ = Clock::now();
        const std::string item = chat_todo_.front();
        chat_todo_.erase(chat_todo_.begin());
        const std::size_t colon = item.find(':');
        const std::string kind = item.substr(0, colon);
        const std::string value = colon == std::string::npos ? "" : item.substr(colon + 1);
        engine::Button* button = nullptr;
        if (kind == "line") {
            chat->ChatButton->Click();
            chat->Message->SetText(value);
            button = chat->ButtonSendMessage;
        } else {
            chat->EmojiButton->Click();
            chat->EmojiPopup->Walk([&](engine::GameObject* g) {
                auto* b = g->GetComponent<engine::Button>();
                if (!b || button) return;
                if (kind == "sticker" && g->Name() == value) button = b;
                engine::GameObject* label = g->GetChild(0);
                auto* text = label ? label->GetComponent<engine::Text>() : nullptr;
                if (kind == "phrase" && text && text->text == value) button = b;
            });
        }
        if (!button) return Fail("no chat control for " + item);
        button->Click();
    }

    void LogChat(std::uint8_t code, const std::string& content) {
        match::ChatHandeller* chat = match::ChatHandeller::Instance;
        match::GameController* gc = match::GameController::instance;
        if (!chat_log_->is_open() || !chat || !gc) return;
        const auto said = nlohmann::json::parse(content, nullptr, false);
        if (!said.is_object()) return;
        const std::string user = said.value("UserId", "");
        const int seat = gc->SeatOf(gc->GetPlayer(user));
        if (seat < 0) return;
        auto shown = [](engine::GameObject* box, bool picture) -> std::string {
            if (!box || !box->ActiveSelf() || !box->GetChild(0)) return "(hidden)";
            if (picture) return box->GetChild(0)->GetComponent<engine::Image>()->sprite;
            return box->GetChild(0)->GetComponent<engine::Text>()->text;
        };
        const auto s = static_cast<std::size_t>(seat);
        const bool sticker = code == records::Code(Constants::LudoEvent::SEND_EMOJI_MESSAGE_EVENT);
        *chat_log_ << "chat " << user << " at seat of " << gc->gamePlayers[s]->UserId << ": "
                   << (sticker ? shown(chat->PlayerEmojiBox[s], true)
                               : shown(chat->PlayerChatBox[s], false))
                   << "\n";
        const auto lines = chat->LogLines();
        if (code == records::Code(Constants::LudoEvent::SEND_MESSAGE_EVENT) && !lines.empty())
            *chat_log_ << "log " << lines.back() << "\n";
        *chat_log_ << std::flush;
    }

    void OnEvent(std::uint8_t code, const std::string& content) {
        ++events_;
        event_at_ = Clock::now();
        if (pending_) WriteDueLine(false);
        using Ev = Constants::LudoEvent;
        if (code == records::Code(Ev::SEND_MESSAGE_EVENT) ||
            code == records::Code(Ev::SEND_TEXT_MESSAGE_EVENT) ||
            code == records::Code(Ev::SEND_EMOJI_MESSAGE_EVENT))
            LogChat(code, content);
        switch (static_cast<Ev>(code)) {
            case Ev::SET_TURN:
                turn_seen_ = true;
                BoardLineDue("turn");
                break;
            case Ev::SET_PLAYER_WIN_RANK:
                if (auto r = records::Read<rec::RankDataModel>(content))
                    ranks_[r->UserId.str()] = r->Rank;
                break;
            case Ev::NEW_GAME_WIN:
                if (auto list = records::Read<std::vector<rec::WinnerModel>>(content)) {
                    for (const auto& w : *list)
                        if (w.Rank > 0) ranks_[w.UserId.str()] = w.Rank;
                }
                result_ = true;
                BoardLineDue("result");
                break;
            default:
                break;
        }
    }

    // Nothing walks any more: the board shows the outcome of the last move.
    bool Settled() const {
        movement::PinMovement* mover = movement::PinMovement::Instance;
        return !mover || mover->RunningWalks() == 0;
    }

    // A board line is written once the walks of the moves before it have ended, from where the
    // pins then stand. When another event comes first (a slow frame took several at once, and a
    // later move may already have been walked), the line is written from where the pins were
    // bound for when it fell due: the board the screen was about to show.
    void BoardLineDue(const char* kind) { pending_ = PendingLine{kind, BoardLine(kind, true)}; }

    void WriteDueLine(bool settled) {
        const PendingLine due = *pending_;
        pending_.reset();
        WriteLine(due.kind, settled ? BoardLine(due.kind, false) : due.promised);
    }

    // "<kind> [<user on turn>] <user> i i i i ... rank <user> r", users in id order; `bound` reads
    // each pin's cell at the end of its running walk instead of where it is now.
    std::string BoardLine(const std::string& kind, bool bound) const {
        match::GameController* gc = match::GameController::instance;
        if (!gc) return kind;
        movement::PinMovement* mover = movement::PinMovement::Instance;
        std::map<std::string, std::array<int, 4>> pins;
        for (match::PlayerController* seat : gc->gamePlayers) {
            if (!seat || seat->UserId.empty()) continue;
            match::PinContainerHandller* c = gc->GetContainer(seat->Position);
            if (!c) continue;
            std::array<int, 4> board{};
            for (int n = 0; n < 4; ++n) {
                match::PinHandeller* p = c->Pins[static_cast<std::size_t>(n)];
                board[static_cast<std::size_t>(n)] = !p               ? -99
                                                     : bound && mover ? mover->SettledIndex(p)
                                                                      : p->CurrentBoardIndex;
            }
            pins[seat->UserId] = board;
        }
        std::ostringstream line;
        line << kind;
        if (kind == "turn") {
            const auto turn = match::settings::StoredTurn();
            line << " " << (turn ? turn->UserId.str() : "?");
        }
        for (const auto& [user, board] : pins) {
            line << " " << user;
            if (ranks_.count(user)) {
                line << " placed";  // its pins have left the board
                continue;
            }
            for (int i : board)
                line << " " << i;
        }
        for (const auto& [user, rank] : ranks_)
            line << " rank " << user << " " << rank;
        return line.str();
    }

    void WriteLine(const std::string& kind, const std::string& line) {
        if (log_->is_open()) *log_ << line << "\n" << std::flush;
        if (kind == "result") {
            spdlog::info("auto-play: {}", line);
            if (options.fee > 0) {
                stage_ = Stage::kReturning;
                returning_since_ = Clock::now();
                return;
            }
            done_ = true;
            frames_left_ = kFramesAfterResult;
        }
    }

    bool MyTurn() const {
        const auto turn = match::settings::StoredTurn();
        return turn && !own_.empty() && turn->UserId.str() == own_;
    }

    void Play() {
        match::GameController* gc = match::GameController::instance;
        if (!gc || result_ || !MyTurn()) return;
        if (!driver_) driver_ = std::make_shared<match::MatchDriver>(engine::Engine::Get());
        // One action per new event; the same one again only when nothing answered it.
        if (events_ == acted_at_events_ && Clock::now() - acted_at_ < kActionRetry) return;
        const auto offered = driver_->OfferedPins();
        if (!offered.empty()) {
            match::PinHandeller* pin = Choose(*gc, offered);
            if (pin && driver_->TapPin(pin->GetGameObject()->Name())) Acted();
            return;
        }
        if (driver_->CanRoll() && driver_->TapDice()) {
            Acted();
            return;
        }
        // Its turn and nothing to tap for a while since the last event: said once, with why, so
        // that a turn the referee ends up skipping can be read from the log.
        if (events_ != stuck_reported_at_ && Clock::now() - event_at_ > kStuckReport) {
            stuck_reported_at_ = events_;
            match::DiceController* dice = match::DiceController::instance;
            movement::PinMovement* mover = movement::PinMovement::Instance;
            spdlog::warn(
                "auto-play: my turn and nothing to tap: dice shown {} valid {} rolling {}, walks "
                "{}, result {}",
                dice && dice->GetGameObject()->ActiveInHierarchy(),
                match::DiceController::ValidToRoll, dice && dice->Rolling(),
                mover ? mover->RunningWalks() : -1, driver_->ResultShown());
        }
    }

    void Acted() {
        acted_at_events_ = events_;
        acted_at_ = Clock::now();
    }

    // The computer's pin among the offered ones (the six rules), else the first offered.
    match::PinHandeller* Choose(match::GameController& gc,
                                const std::vector<match::PinHandeller*>& offered) const {
        const int seat = gc.SeatOf(gc.GetPlayer(own_));
        match::DiceController* dice = match::DiceController::instance;
        if (seat >= 0 && dice) {
            const rules::Decision d =
                rules::DecideSixRules(gc.SnapshotState(), seat, dice->DiceNumber);
            if (d.has_value())
                for (match::PinHandeller* p : offered)
                    if (p->Index == d.pin && p->CorrespondingPinContainerIndex == seat) return p;
        }
        return offered.front();
    }

    Stage stage_ = Stage::kIdle;
    bool signin_tapped_ = false;
    int answer_frames_ = 0;
    bool online_opened_ = false;
    bool details_sent_ = false;
    bool fee_chosen_ = false;
    bool join_typed_ = false;
    bool confirmed_ = false;
    bool code_written_ = false;
    bool started_early_ = false;
    std::string gold_at_table_;
    std::set<std::string> pictured_;
    std::string shot_name_;
    int shot_frames_ = 0;
    Clock::time_point returning_since_{};
    bool lobby_tapped_ = false;
    Clock::time_point started_{};
    std::string password_;
    std::string own_;
    // Shared only so the engine can copy the component (a copy is never made).
    std::shared_ptr<std::ofstream> log_ = std::make_shared<std::ofstream>();
    std::shared_ptr<std::ofstream> chat_log_ = std::make_shared<std::ofstream>();
    std::vector<std::string> chat_todo_;
    Clock::time_point chat_sent_at_{};
    std::shared_ptr<match::MatchDriver> driver_;
    std::map<std::string, int> ranks_;
    std::uint64_t stuck_reported_at_ = ~std::uint64_t{0};
    Clock::time_point event_at_{};
    std::uint64_t events_ = 0;
    std::uint64_t acted_at_events_ = ~std::uint64_t{0};
    Clock::time_point acted_at_{};
    struct PendingLine {
        std::string kind;
        std::string promised;  // the board as it was bound to stand when the line fell due
    };
    std::optional<PendingLine> pending_;
    bool result_ = false;
    bool turn_seen_ = false;
    bool board_pictured_ = false;
    int board_frames_ = 0;
    bool done_ = false;
    int frames_left_ = 0;
    bool buddies_asked_ = false;
    bool league_asked_ = false, players_asked_ = false;
};

}  // namespace

void RegisterAutoPlayFlags(FlagRegistry& registry) {
    static AutoPlayOptions options;
    registry.Add(
        {"auto-play",
         [](CLI::App& cli, AppSettings& s) {
             cli.add_option("--frame-step", s.frame_step_s,
                            "Headless: virtual seconds per frame (default 1/60)")
                 ->check(CLI::Range(0.001, 0.25));
             cli.add_flag("--auto-play", options.enabled,
                          "Sign in, join a free online table of two and play it to the end");
             cli.add_option("--relay", options.relay, "Relay service address host:port");
             cli.add_option("--user", options.user, "Mobile number to sign in with (auto-play)");
             cli.add_option("--password-file", options.password_file,
                            "File holding the password (else $KORVANI_PASSWORD)");
             cli.add_option("--room", options.room, "Join or create this table (auto-play)");
             cli.add_option("--fee", options.fee,
                            "Sign in on the screen and choose this gold fee in the online dialog "
                            "(auto-play)")
                 ->check(CLI::PositiveNumber);
             cli.add_option_function<std::vector<std::string>>(
                    "--private",
                    [](const std::vector<std::string>& v) {
                        options.friends = "private";
                        options.friends_action = v.at(0);
                        if (v.size() > 1) options.code = v[1];
                    },
                    "A private table through its dialog: create (at --fee, --seats), join CODE, "
                    "challenge USER_ID (from the buddies' tab, then as create) or accept (Join "
                    "on the first challenge card) (auto-play)")
                 ->expected(1, 2);
             cli.add_option_function<std::vector<std::string>>(
                    "--team-up",
                    [](const std::vector<std::string>& v) {
                        options.friends = "team-up";
                        options.friends_action = v.at(0);
                        if (v.size() > 1) options.code = v[1];
                    },
                    "A team-up table through its popup: create (at --fee) or join CODE "
                    "(auto-play)")
                 ->expected(1, 2);
             cli.add_flag_callback(
                 "--league", [] { options.friends = "league"; },
                 "The league through its screens: the league players list, then the "
                 "start-league button once the league time has come (auto-play)");
             cli.add_option("--league-minute-seconds", options.league_minute_s,
                            "How long one of the league's waiting minutes lasts on this phone "
                            "(auto-play; a test's short wait)")
                 ->check(CLI::Range(0.1, 60.0));
             cli.add_option("--seats", options.seats, "Seats of a private table made (auto-play)")
                 ->check(CLI::Range(2, 4));
             cli.add_option("--start-with", options.start_with,
                            "Start the private table made as soon as this many are seated "
                            "(auto-play)")
                 ->check(CLI::Range(2, 4));
             cli.add_option("--code-file", options.code_file,
                            "Write the code of the friends' table made into this file (auto-play)");
             cli.add_option("--screenshots", options.screenshots,
                            "Pictures into this folder: of the board once the match has begun "
                            "and, with --fee, of the sign-in, lobby and online-dialog screens "
                            "(auto-play)");
             cli.add_option("--board-log", options.board_log,
                            "Write the board after every turn and the result (auto-play)");
             cli.add_option("--chat", options.chat,
                            "Chat to send during the match (auto-play): line:T|phrase:T|sticker:K");
             cli.add_option("--chat-log", options.chat_log,
                            "Write each chat line shown and where it shows (auto-play)");
             cli.add_option("--auto-play-timeout", options.timeout_s,
                            "Give up after this many seconds (auto-play)")
                 ->check(CLI::Range(1, 86400));
         },
         [](AppSettings& s) {
             std::string host;
             int port = 0;
             if (ParseHostPort(options.relay, host, port)) {
                 online::RelayManager::ConnectionSettings().host = host;
                 online::RelayManager::ConnectionSettings().port = static_cast<std::uint16_t>(port);
             }
             if (!options.enabled) return;
             const bool with_code =
                 options.friends_action == "join" ||
                 (options.friends == "private" && options.friends_action == "challenge");
             const bool known =
                 options.friends == "league" || options.friends_action == "create" ||
                 (with_code && !options.code.empty()) ||
                 (options.friends == "private" && options.friends_action == "accept");
             if (!options.friends.empty() && !known) {
                 spdlog::error(
                     "auto-play: --{} wants create or join CODE (private also "
                     "challenge USER_ID or accept)",
                     options.friends);
                 s.exit_code = 2;
                 return;
             }
             // Runs until the result ends it.
             if (s.frames <= 0) s.frames = std::numeric_limits<int>::max();
             s.keep_running = true;
             auto* player = engine::GameObject::Create("AutoPlayer")->AddComponent<AutoPlayer>();
             player->options = options;
             if (options.friends == "league")
                 social::StartLeagueGame::SecondsPerMinute =
                     static_cast<float>(options.league_minute_s);
             player->settings = &s;
         }});
}

}  // namespace korvani::app
