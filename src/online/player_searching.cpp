/*
 * Runs the screen a player watches while an online room fills, from building its views to ending a
 * search that gets no answer. AddSearchPanel puts the script on the canvas, not on the panel, so
 * Update can follow a panel that other code shows and hides. InitSearchPanel picks the public or
 * private variant and, for a public search, starts Countdown, which hands over to
 * EndUnansweredSearch. Names, pictures and the Play button are polled by RefreshRows from the
 * match controller, the profile and the relay. The waiting dialog keeps a countdown of its own,
 * and the unanswered search stands aside while it shows.
 */
#include "online/player_searching.h"

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "backend/picture_cache.h"
#include "backend/preferences.h"
#include "engine/device.h"
#include "engine/engine.h"
#include "engine/scene.h"
#include "engine/world_components.h"
#include "match/game_controller.h"
#include "match/match_popups.h"
#include "match/player_controller.h"
#include "online/click_sound.h"
#include "online/lobby_controller.h"
#include "online/lobby_look.h"
#include "online/private_table_panel.h"
#include "online/relay_manager.h"
#include "online/sound_manager.h"
#include "records/constants.h"
#include "records/json.h"
#include "records/utility.h"
#include "ui/application_dialog_manager.h"
#include "ui/player_pictures.h"
#include "ui/view_builder.h"

namespace korvani::online {

using engine::Color;
using engine::GameObject;
using records::Constants;
using ui::Layout;

// Negative input reads as "00:00". There is no hours field, so the minutes simply grow: 3661
// seconds give "61:01". The waiting dialog uses this text too.
std::string PlayerSearchingScript::CountdownText(std::int64_t seconds) {
    if (seconds < 0) seconds = 0;
    return fmt::format("{:02}:{:02}", seconds / 60, seconds % 60);
}

// The placeholders are numbered, so the arguments must keep their order: {1} is the web address
// and {2} the room code, the reverse of this method's parameters. An empty address leaves its line
// blank and the rest of the text intact.
std::string PlayerSearchingScript::ShareText(const std::string& room_code,
                                             const std::string& web_address,
                                             const records::ModelJson::RoomProperties& room) {
    return fmt::format(
        "I want to play {0} with you! Please install from \n{1}\n Start game and go to Private "
        "Mode and enter Room code \"{2}\".\nMax Player :{3}\n Game Mode : {4}\n Bet Amount : {5}",
        Constants::BRAND_NAME, web_address, room_code, room.MaxPlayer, room.GameMode.str(),
        room.BetAmount.str());
}

// The friends' table branch returns before the click sound because OnClickBackGame plays it
// itself. Otherwise this just raises the exit popup's flag; nothing is left or unloaded here.
void PlayerSearchingScript::ClickBack() {
    // A friends' table asks its own question (whether the others go too).
    if (PrivateTableCreated::Instance && PrivateTableCreated::Serves())
        return PrivateTableCreated::Instance->OnClickBackGame();
    PlayButtonClick();
    match::ExitGameHandeller::ExitPopupEnabled = true;
}

void PlayerSearchingScript::ClickShare() {
    PlayButtonClick();
    // Each share writes its picture to the same file, so the earlier coroutine is stopped before a
    // second one can start on that path.
    share_.Stop();
    share_ = StartCoroutine(Share());
}

// Takes the picture first and gathers the text afterwards. If the capture fails, the coroutine
// ends there and no share sheet opens, since the sheet is given the path of that picture.
engine::Coroutine PlayerSearchingScript::Share() {
    co_await engine::WaitForEndOfFrame();
    const std::string path = engine::Application::TemporaryCachePath() + "/" + kShareFile;
    if (auto error = engine::Engine::Get().Render().CaptureScreenPng(path)) {
        spdlog::warn("share: screen capture failed: {}", *error);
        co_return;
    }
    // Stays a default record when there is no relay or the room has no properties; the invitation
    // is still built, from the default seats, mode and fee.
    records::ModelJson::RoomProperties room;
    if (RelayManager::Instance)
        if (auto props = RelayManager::Instance->CurrentRoomProperties()) room = *props;
    const auto contact = Preferences::GetContactInfo();
    // The code is read back from the label, so the invitation carries what the player sees. At a
    // friends' table PrivateTableCreated::Refresh writes that same label.
    const std::string code = TxtRoomCode ? TxtRoomCode->text : "";
    if (match::ShareSheet)
        match::ShareSheet(path, "Let's play " + Constants::BRAND_NAME,
                          ShareText(code, contact ? contact->web.str() : "", room));
}

void PlayerSearchingScript::Awake() {
    Instance = this;
}

// Clears the shared pointer only if it still names this panel, so a panel destroyed late cannot
// erase its successor. The searching loop is stopped here because Update, which otherwise switches
// it off, will not run again for this object.
void PlayerSearchingScript::OnDestroy() {
    if (Instance == this) Instance = nullptr;
    if (sound_playing_ && SoundManager::Instance) SoundManager::Instance->PlaySearching(false);
}

// Called by Update the first time the panel is seen, when the room's properties can be read. It
// copies them to the match controller as written JSON and fills the fee line; without properties
// both keep what they had.
void PlayerSearchingScript::SearchingPlayerAnimationSetup() {
    // Raised before the lookups and whatever they find, so Update does not repeat the setup on the
    // next frame.
    set_up_ = true;
    if (RelayManager::Instance) {
        if (auto props = RelayManager::Instance->CurrentRoomProperties()) {
            if (match::GameController::instance)
                match::GameController::instance->roomProperties = records::Write(*props);
            if (TxtBetAmount)
                TxtBetAmount->text =
                    (Preferences::GetIsPaymentActive() ? "Bet Amount :" : "Bet Coins :") +
                    props->BetAmount.str();
        }
    }
    const int seats = Constants::Player_Mode_Number;
    // Rows 0 and 1 are left alone, as a match has at least two players. With two seats rows 2 and
    // 3 are both hidden; with three seats row 2 shows and row 3 is hidden.
    if (Constants::GameType == "multiplayer" || Constants::GameType == "private_table") {
        if (Playerlist[2]) Playerlist[2]->SetActive(seats >= 3);
        if (Playerlist[3]) Playerlist[3]->SetActive(seats >= 4);
    }
    RefreshRows();
}

// Resets the panel for a new search. Both coroutines of an earlier search are stopped before the
// private return, so a private table cannot inherit a public search's timer or be sent to the
// lobby by it.
void PlayerSearchingScript::InitSearchPanel(
    const records::ModelSocialProfile::GameInfoDataModel& data) {
    if (TxtRoomCode) TxtRoomCode->text = data.RoomName;
    SetPlayButton(false);
    if (OnlinePanel) OnlinePanel->SetActive(!data.IsPrivate);
    if (PrivatePanel) PrivatePanel->SetActive(data.IsPrivate);
    countdown_.Stop();
    search_end_.Stop();
    if (data.IsPrivate) return;
    // The countdown shows N, N-1, ..., 0 a second each, so it ends after N + 1 seconds.
    search_answer_due_ = WallClock() + std::chrono::seconds(data.TotalSecond + 1) +
                         std::chrono::milliseconds(static_cast<int>(kSearchAnswerGraceS * 1000));
    // For a TotalSecond of 30 the texts run from "00:30" to "00:00" in 31 seconds, and the due
    // time set above lies 36 seconds ahead: 31 plus the grace of 5. The due time must be set
    // before this start, since the end of the countdown leads straight to the wait for it.
    countdown_ = StartCoroutine(Countdown(data.TotalSecond));
}

// Shows zero for a full second as well, hence the test for >= 0. A negative total skips the loop
// and goes directly to the wait for an answer.
engine::Coroutine PlayerSearchingScript::Countdown(std::int64_t total_s) {
    for (std::int64_t left = total_s; left >= 0; --left) {
        if (TxtTimer) TxtTimer->text = CountdownText(left);
        co_await engine::WaitForSeconds(1.0f);
    }
    // Kept in a handle of its own, so CountdownRunning turns false once the countdown is over,
    // while InitSearchPanel can still stop the wait that follows.
    search_end_ = StartCoroutine(EndUnansweredSearch());
}

// Ends a public search that got no answer. After the wait it looks for signs that something else
// has already settled the search, and returns without touching the room if it finds one. Otherwise
// it leaves the room, tells the player and loads the lobby.
engine::Coroutine PlayerSearchingScript::EndUnansweredSearch() {
    // The referee answers the end of its search at once: the match starts, or NO_PLAYER_FOUND.
    // A search that nobody ends would hold the player on this panel for good, so after a grace
    // it ends here the way NO_PLAYER_FOUND does.
    co_await engine::WaitUntil([this] { return WallClock() >= search_answer_due_; });
    match::GameController* gc = match::GameController::instance;
    if (!gc || !gc->IsCanShowSearching) co_return;  // the match started
    // An open waiting dialog has its own countdown and cancel action; ending the search here too
    // would give the player two endings.
    if (WaitingDialog && WaitingDialog->GetGameObject()->ActiveSelf()) co_return;  // its own end
    auto* dialogs = ui::ApplicationDialogManager::Instance;
    if (dialogs && dialogs->InfoDialog && dialogs->InfoDialog->GetGameObject()->ActiveInHierarchy())
        co_return;  // the referee's answer is already on the screen
    spdlog::info("search: no answer {} s after the search time, back to the lobby",
                 kSearchAnswerGraceS);
    RelayManager* relay = RelayManager::Instance;
    // The room is left before the popup opens, so the seat is not held while the player reads the
    // message. The lobby loads after OK.
    if (relay && relay->Client().InRoom()) relay->OnLeaveRoom(nullptr);
    // Captures nothing from the panel, so the popup's OK action can keep a copy and run it without
    // needing this object. The hook, when set, replaces the plain scene load.
    auto to_lobby = [] {
        if (match::GameController::LoadSceneHook)
            match::GameController::LoadSceneHook(std::string(Constants::Scene_Lobby));
        else
            engine::SceneManager::LoadScene(std::string(Constants::Scene_Lobby));
    };
    // Without a dialog manager there is nothing to show the message or wait for OK, so the lobby
    // loads at once.
    if (!dialogs) {
        to_lobby();
        co_return;
    }
    // Titled by the search it ends, so its header is not an empty bar.
    dialogs->ShowInfoDialog(kTitle, LobbyController::kNoPlayerFound, "OK", [to_lobby] {
        ui::ApplicationDialogManager::ClickSound();
        to_lobby();
    });
}

// Visibility alone. Whether the button answers a tap is a separate switch, SetPlayButtonEnable,
// and both must be on for an early start.
void PlayerSearchingScript::SetPlayButton(bool shown) {
    if (BtnPlay) BtnPlay->GetGameObject()->SetActive(shown);
}

void PlayerSearchingScript::SetPlayButtonEnable(bool enabled) {
    if (BtnPlay) BtnPlay->interactable = enabled;
}

// Covers the case where AddSearchPanel found no controller, or the controller holds a different
// panel by now. The old panel's shown state is copied before the pointer is swapped; otherwise a
// search already on screen would vanish, as this panel is built hidden.
void PlayerSearchingScript::Start() {
    // The match controller is awake now: the panel becomes its searching panel.
    match::GameController* gc = match::GameController::instance;
    if (!gc || gc->SearchingPanel == SearchingPlayer) return;
    if (gc->SearchingPanel) SearchingPlayer->SetActive(gc->SearchingPanel->ActiveSelf());
    gc->SearchingPanel = SearchingPlayer;
}

// Works from the panel's real visibility rather than from calls, since other code switches it
// directly. Once hidden, only the sound is handled and the rows keep their last contents.
void PlayerSearchingScript::Update() {
    const bool shown = SearchingPlayer && SearchingPlayer->ActiveInHierarchy();
    // The searching loop plays while the panel shows.
    if (shown != sound_playing_ && SoundManager::Instance) {
        // Called on a change of visibility, not each frame. Without a sound manager sound_playing_
        // stays as it was, so the switch is tried again on the next frame.
        SoundManager::Instance->PlaySearching(shown);
        sound_playing_ = shown;
    }
    if (!shown) return;
    // The event handling shows the panel with the first seat data; it is set up then.
    if (!set_up_) SearchingPlayerAnimationSetup();
    RefreshRows();
}

// The rows follow the match controller's search slots and seats; reading them every frame keeps
// the panel right whichever event changed them.
void PlayerSearchingScript::RefreshRows() {
    // May be null; the own row then falls back to the profile and the other rows read as waiting.
    match::GameController* gc = match::GameController::instance;
    // Each row shows the face its player's seat shows (downloaded once, by the seat).
    auto show_seat_picture = [](engine::Image* picture, const match::PlayerController* seat) {
        // False means the seat has no picture to give: a view is missing, or the seat still holds
        // its placeholder. The row's image is then untouched, and the caller decides on a
        // substitute.
        if (!picture || !seat || !seat->ImgProfilePic) return false;
        if (seat->ImgProfilePic->sprite == match::PlayerController::kNoPictureYet) return false;
        picture->sprite = seat->ImgProfilePic->sprite;
        // The rows are built in their seat colours; white replaces that, so the picture shows in
        // its own colours.
        picture->color = engine::Color::White();
        return true;
    };
    if (SearchingNameList[0]) {
        auto profile = Preferences::GetProfile();
        // The own row reads like the own seat; a profile without a nickname (a fresh sign-up,
        // say) shows its name, never an empty row.
        std::string own;
        // The name is tried in order: the seat's label, the profile's nickname, its user name, and
        // finally "You". Each step runs only if the one before left the text empty.
        if (gc && profile)
            if (const match::PlayerController* seat = gc->GetPlayer(profile->userId.str()))
                if (seat->TxtName) own = seat->TxtName->text;
        if (own.empty() && profile) own = profile->Nickname.str();
        if (own.empty() && profile) own = profile->userName.str();
        SearchingNameList[0]->text = own.empty() ? std::string("You") : own;
    }
    if (engine::Image* own = SearchingImageList[0]) {
        const match::PlayerController* mine = nullptr;
        if (gc)
            for (const match::PlayerController* seat : gc->gamePlayers)
                if (seat && seat->IsMine) mine = seat;
        // The own row is given a face even before the seat has one: the built-in avatar named by
        // the profile's photo, or else one chosen from the user id. Since this runs again each
        // frame, the seat's picture takes over as soon as it is there.
        if (!show_seat_picture(own, mine)) {
            auto profile = Preferences::GetProfile();
            const std::string photo = profile ? profile->photo.str() : std::string();
            const std::string built_in = ApplicationManager::BuiltInAvatarSprite(photo);
            own->sprite = !built_in.empty() ? built_in
                                            : ui::StableAvatarSprite(profile ? profile->userId.str()
                                                                             : std::string());
            own->color = engine::Color::White();
        }
    }
    bool any_active = false;
    // Rows are matched to slots by the slot's Index, not by its place in the list. The slot's
    // Position then leads to the seat whose name and picture the row shows, so the two numbers
    // need not agree.
    for (int row = 1; row <= 3; ++row) {
        engine::Text* name = SearchingNameList[static_cast<std::size_t>(row)];
        engine::Image* picture = SearchingImageList[static_cast<std::size_t>(row)];
        const match::SearchingSlot* slot = nullptr;
        if (gc)
            for (const auto& s : gc->searchingInfoList)
                if (s.Index == row) slot = &s;
        const bool active = slot && slot->Active;
        any_active = any_active || active;
        // Starting from the waiting text on each pass means a slot that turns inactive loses its
        // old name without any clearing step.
        std::string shown = kWaiting;
        if (active && gc) {
            if (match::PlayerController* seat = gc->GetPlayer(slot->Position)) {
                if (seat->TxtName) shown = seat->TxtName->text;
                // The result is ignored on purpose here: with no picture yet, the row keeps the
                // sprite it already has.
                show_seat_picture(picture, seat);
            }
        }
        if (name) name->text = shown;
        if (picture) picture->GetGameObject()->SetActive(active);
    }
    RelayManager* relay = RelayManager::Instance;
    const bool master =
        relay && relay->Client().LocalPlayer() && relay->Client().LocalPlayer()->is_master;
    // This line can show Play but not hide it; InitSearchPanel does the hiding. With two players
    // playing the button stays as it was, with three or four the master gets it.
    if (master && records::Utility::NumberOfPlayersPlaying > 2) SetPlayButton(true);
    // Set on each refresh, so the button answers only while at least one of rows 1 to 3 has an
    // active slot. A value set elsewhere lasts until the next refresh.
    SetPlayButtonEnable(any_active);
}

// When the object is cloned, these pointers must lead to the copy's own views. A view pointer
// added to the class needs a line here too, or the copy would go on changing the original's view.
void PlayerSearchingScript::RemapReferences(const engine::CloneMap& map) {
    map.RemapInPlace(SearchingPlayer);
    map.RemapInPlace(OnlinePanel);
    map.RemapInPlace(PrivatePanel);
    map.RemapInPlace(TxtRoomCode);
    map.RemapInPlace(TxtTimer);
    map.RemapInPlace(TxtBetAmount);
    map.RemapInPlace(BtnPlay);
    map.RemapInPlace(BtnBack);
    map.RemapInPlace(BtnShare);
    for (auto& o : Playerlist)
        map.RemapInPlace(o);
    for (auto& t : SearchingNameList)
        map.RemapInPlace(t);
    for (auto& i : SearchingImageList)
        map.RemapInPlace(i);
    map.RemapInPlace(WaitingDialog);
}

// ---- Waiting dialog ----

void WaitingDialogController::Init(int seconds, std::function<void()> cancel) {
    countdown_.Stop();
    GetGameObject()->SetActive(true);
    OnCancelRequest = std::move(cancel);
    countdown_ = StartCoroutine(Countdown(seconds));
}

// Stops the countdown in both directions and does not run the cancel action. Showing the dialog
// this way therefore gives one without a running timer; Init is the way to open it with one.
void WaitingDialogController::SetActive(bool shown) {
    countdown_.Stop();
    GetGameObject()->SetActive(shown);
}

// Unlike the panel's countdown this one does not show zero: 3 seconds read "00:03", "00:02",
// "00:01", and the cancel action runs as the third second ends. With 0 the loop is skipped and the
// timer text is left as it was.
engine::Coroutine WaitingDialogController::Countdown(int seconds) {
    while (seconds > 0) {
        if (TxtTimer) TxtTimer->text = PlayerSearchingScript::CountdownText(seconds);
        co_await engine::WaitForSeconds(1.0f);
        --seconds;
    }
    if (OnCancelRequest) OnCancelRequest();
}

void WaitingDialogController::RemapReferences(const engine::CloneMap& map) {
    map.RemapInPlace(TxtTimer);
    map.RemapInPlace(BtnCancelRequest);
}

// ---- Views ----

PlayerSearchingScript* AddSearchPanel() {
    GameObject* canvas = ui::MakeCanvas("SearchCanvas", 20);
    GameObject* root = ui::MakeUiObject("SearchingPlayer", canvas, Layout{.stretch = true});
    ui::MakeImage("Backdrop", root, Layout{.stretch = true}, "square", look::kBackdrop);
    GameObject* panel = ui::MakeImage("Panel", root, Layout{{960, 1300}, {0, 0}}, "gradient_panel")
                            ->GetGameObject();
    ui::MakeImage("Header", panel, Layout{{960, 190}, {0, -95}, {0.5f, 1}}, "rounded",
                  look::kHeader);
    // Between the Back button (left) and the header's mirror of it, so neither covers the other.
    ui::MakeText("TxtTitle", panel, Layout{{440, 170}, {0, -95}, {0.5f, 1}},
                 PlayerSearchingScript::kTitle, 60, Color::White(), engine::FontStyle::kBold)
        ->wrap = false;  // one line, shrunk to fit
    // On the canvas, because the panel below it is switched off at the end of the build and Update
    // has to notice when it comes on.
    auto* script = canvas->AddComponent<PlayerSearchingScript>();
    script->SearchingPlayer = root;
    script->TxtBetAmount =
        ui::MakeText("TxtBetAmount", panel, Layout{{900, 80}, {0, -240}, {0.5f, 1}}, "", 44,
                     look::kInk, engine::FontStyle::kBold);
    for (int row = 0; row < 4; ++row) {
        // Measured down from the panel's top edge: the row centres lie at -360, -530, -700 and
        // -870. Rows are 150 high in steps of 170, which leaves a gap of 20 between them.
        const float y = -360.0f - 170.0f * static_cast<float>(row);
        GameObject* line =
            ui::MakeImage("Row" + std::to_string(row), panel, Layout{{860, 150}, {0, y}, {0.5f, 1}},
                          "rounded", look::kChipOff)
                ->GetGameObject();
        script->Playerlist[static_cast<std::size_t>(row)] = line;
        script->SearchingImageList[static_cast<std::size_t>(row)] =
            ui::MakeImage("Picture", line, Layout{{110, 110}, {80, 0}, {0, 0.5f}}, "avatar",
                          look::SeatColour(row));
        engine::Text* name =
            ui::MakeText("Name", line, Layout{{620, 100}, {60, 0}}, PlayerSearchingScript::kWaiting,
                         46, look::kInk, engine::FontStyle::kBold);
        name->alignment = engine::TextAnchor::kMiddleLeft;
        script->SearchingNameList[static_cast<std::size_t>(row)] = name;
    }
    script->OnlinePanel =
        ui::MakeUiObject("OnlinePanel", panel, Layout{{900, 120}, {0, 250}, {0.5f, 0}});
    script->TxtTimer = ui::MakeText("TxtTimer", script->OnlinePanel, Layout{{900, 120}, {0, 0}}, "",
                                    72, look::kInk, engine::FontStyle::kBold);
    // Takes the same place as OnlinePanel, so just one of the two may show at a time;
    // InitSearchPanel switches them as a pair.
    script->PrivatePanel =
        ui::MakeUiObject("PrivatePanel", panel, Layout{{900, 120}, {0, 250}, {0.5f, 0}});
    script->TxtRoomCode = ui::MakeText("TxtRoomCode", script->PrivatePanel,
                                       Layout{{900, 120}, {0, 0}}, "", 60, look::kInk);
    script->BtnShare = ui::MakeButton("BtnShare", script->PrivatePanel,
                                      Layout{{300, 110}, {0, -120}}, "Share", look::kBlue);
    script->BtnShare->on_click.Add([script] { script->ClickShare(); });
    script->PrivatePanel->SetActive(false);
    script->BtnBack = ui::MakeButton("BtnBack", panel, Layout{{220, 100}, {-340, -95}, {0.5f, 1}},
                                     "Back", look::kRed);
    script->BtnBack->on_click.Add([script] { script->ClickBack(); });
    script->BtnPlay = ui::MakeButton("BtnPlay", panel, Layout{{420, 130}, {0, 90}, {0.5f, 0}},
                                     "Play", look::kGreen);
    script->BtnPlay->GetGameObject()->SetActive(false);
    script->BtnPlay->on_click.Add([script] {
        PlayButtonClick();
        // Disabled before the event goes out, and before the relay check, so the tap is
        // acknowledged even without a relay.
        script->SetPlayButtonEnable(false);
        RelayManager* relay = RelayManager::Instance;
        if (!relay) return;
        relay->RaiseEvent(static_cast<std::uint8_t>(Constants::LudoEvent::ON_PRESS_PLAY_GAME), "");
        const int members = relay->Client().RoomMemberCount();
        // Takes the real number of members as the player count, for this run and in the
        // preferences: three members in a four-seat room give 3. A count outside 2 to 4 leaves
        // both values alone.
        if (members >= 2 && members <= 4) {
            records::Utility::NumberOfPlayersPlaying = members;
            Preferences::SetInt(PrefKeys::kPlayers, members);
        }
        Constants::GamePlay = std::string(Constants::GamePlay_MultiPlayer);
    });
    // Built hidden; the match controller's side shows it through SearchingPanel, which is set
    // below.
    root->SetActive(false);

    // The waiting dialog above the panel.
    DialogFrame waiting = MakeDialogFrame("WaitingDialog", canvas, {860, 560}, "Please wait");
    auto* wait = waiting.root->AddComponent<WaitingDialogController>();
    wait->TxtTimer =
        ui::MakeText("TxtTimer", waiting.panel, Layout{{800, 160}, {0, -300}, {0.5f, 1}}, "", 80,
                     look::kInk, engine::FontStyle::kBold);
    wait->BtnCancelRequest = waiting.close;
    script->WaitingDialog = wait;

    match::GameController* gc = match::GameController::instance;
    // The controller's Instance may not be set while the scene is still being built, so the object
    // itself is looked for. If that fails too, Start makes the link later.
    if (!gc) gc = GameObject::FindObjectOfType<match::GameController>(true);
    if (gc) gc->SearchingPanel = root;
    return script;
}

}  // namespace korvani::online
