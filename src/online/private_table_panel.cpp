/*
 * Runs the waiting room of a friends' table inside the search panel: its code, its start and the
 * question asked on leaving. Constants::GameType decides which kind of table it is, and from that
 * which code, caption and start rule apply. A table starts in one of three ways: the creator's
 * button, a full table after a short delay, or a league whose wait is over. The three share
 * start_sent_, which keeps a second start from following the first. Update advances the league
 * clock and then calls Refresh, which brings the views in line with that state.
 */
#include "online/private_table_panel.h"

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>

#include "backend/preferences.h"
#include "engine/time.h"
#include "match/game_controller.h"
#include "match/player_controller.h"
#include "online/challenge_mode_dialog.h"
#include "online/click_sound.h"
#include "online/lobby_look.h"
#include "online/player_searching.h"
#include "online/relay_manager.h"
#include "online/variation_popups.h"
#include "records/constants.h"
#include "records/utility.h"
#include "social/league_dialog.h"
#include "ui/view_builder.h"

namespace korvani::online {

using engine::Color;
using engine::GameObject;
using records::Constants;
using ui::Layout;

// The other methods rely on this to tell a friends' table from a public search, as both use the
// same search panel.
bool PrivateTableCreated::Serves() {
    return Constants::GameType == ChallengeModeDialogController::kLobbyName || IsTeamUp();
}

bool PrivateTableCreated::IsTeamUp() {
    return Constants::GameType == PopupVariationTeamUp::kLobbyName;
}

// The two kinds of table keep their codes in different dialogs, so the game type has to be right
// before the code is read.
std::string PrivateTableCreated::ShownCode() {
    return IsTeamUp() ? PopupVariationTeamUp::RoomCode : ChallengeModeDialogController::RoomCode;
}

// The league flag is not enough by itself: the game type must also be the challenge lobby's. A
// team-up or public match is thus not taken for a league while the flag is set.
bool PrivateTableCreated::IsLeague() {
    return social::StartLeagueGame::LeagueGame && !IsTeamUp() &&
           Constants::GameType == ChallengeModeDialogController::kLobbyName;
}

// Rounds up, so "00:00" appears only when the wait is really over: 0.2 seconds left read "00:01",
// and 59.2 read "01:00". Time past the end is held at zero, since a league short of players goes
// on waiting.
std::string PrivateTableCreated::WaitText(double seconds) {
    const long long s = std::max(0LL, static_cast<long long>(std::ceil(seconds)));
    return fmt::format("League starts in {:02}:{:02}", s / 60, s % 60);
}

const std::string& PrivateTableCreated::BackMessage(bool master) {
    return master ? kMasterLeaves : kMemberLeaves;
}

void PrivateTableCreated::Awake() {
    Instance = this;
}

// Leaves the pointer alone if a newer panel has already taken it over.
void PrivateTableCreated::OnDestroy() {
    if (Instance == this) Instance = nullptr;
}

// Safe to repeat: it derives the views from the current state and switches objects on or off only
// when that differs from what they show. Tables of other game types are left untouched.
void PrivateTableCreated::Refresh() {
    if (!Serves()) return;
    if (RoomCodeText) RoomCodeText->text = ShownCode();
    if (TxtCodeCaption)
        TxtCodeCaption->text =
            IsTeamUp() ? "Your team code: your partner types it" : "Table code: share it";
    RelayManager* relay = RelayManager::Instance;
    bool start = false;
    if (TextWait) {
        // Once the start is sent, the wait line gives way to the caption again.
        const bool league = IsLeague() && !start_sent_;
        if (TextWait->GetGameObject()->ActiveSelf() != league)
            TextWait->GetGameObject()->SetActive(league);
        // The wait takes the caption's line: a league's code is the league's, not one to share.
        if (TxtCodeCaption && TxtCodeCaption->GetGameObject()->ActiveSelf() == league)
            TxtCodeCaption->GetGameObject()->SetActive(!league);
        // What is shown is the rest of the wait. With a wait of 120 seconds and 45.5 gone, 74.5
        // are left, which reads "01:15".
        if (league)
            TextWait->text = WaitText(social::StartLeagueGame::LeagueWaitMinutes *
                                          social::StartLeagueGame::SecondsPerMinute -
                                      league_waited_s_);
    }
    if (relay && !IsTeamUp() && !IsLeague() && ChallengeModeDialogController::RoomCodeCreated &&
        !start_sent_) {
        // The creator may start early with two or three seated of more seats; a full table
        // starts by itself.
        const int members = relay->Client().RoomMemberCount();
        // For a table of four this is true with two or three members; for a table of two it cannot
        // be, as two members already fill it.
        start = relay->Client().IsMasterClient() && members >= 2 && members < Constants::Player_Max;
    }
    if (StartGame && StartGame->GetGameObject()->ActiveSelf() != start) {
        StartGame->GetGameObject()->SetActive(start);
        // Share in the middle alone, on the left beside the early start.
        if (Sharecode)
            if (auto* rect = Sharecode->GetGameObject()->GetComponent<engine::RectTransform>())
                rect->SetAnchoredPosition({start ? -200.0f : 0.0f, -120.0f});
    }
}

// Each phone counts the league wait for itself to show it, but only the master's acts on the end
// of it.
void PrivateTableCreated::Update() {
    if (IsLeague() && !start_sent_) {
        // Unscaled time, so a changed game speed does not stretch or shorten the wait.
        league_waited_s_ += engine::Time::UnscaledDeltaTime();
        RelayManager* relay = RelayManager::Instance;
        const double wait_s = social::StartLeagueGame::LeagueWaitMinutes *
                              static_cast<double>(social::StartLeagueGame::SecondsPerMinute);
        // The master's phone starts the league when its minutes are over and two are seated;
        // with fewer it waits on for the second. Seated is what the referee's seat data names:
        // a member still loading the Game scene has no seat yet, and the referee would answer
        // a start then with nothing (and this phone never ask again).
        int seated = 0;
        if (match::GameController* gc = match::GameController::instance)
            for (const match::PlayerController* seat : gc->gamePlayers)
                seated += seat && !seat->UserId.empty() ? 1 : 0;
        // Tested again on each frame after the wait, so the start follows as soon as the second
        // player is seated or this phone becomes the master. A closed room is not started.
        if (relay && league_waited_s_ >= wait_s && relay->Client().IsMasterClient() &&
            seated >= 2 && relay->Client().RoomOpen()) {
            spdlog::info("PrivateTableCreated: league wait over, starting with {} seated",
                         relay->Client().RoomMemberCount());
            // The event goes to the referee first, then OnClickStartGame raises start_sent_, which
            // ends this whole block for the next frames.
            StartGamePrivateTable_Events();
            OnClickStartGame();
        }
    }
    Refresh();
}

// Starts a full table by itself. Only the phone that created the code does it, so the others do
// not send the same event. Leagues are left to the clock in Update, however many have joined.
void PrivateTableCreated::CheckPlayerForPrivateTable() {
    if (IsTeamUp() || Constants::GameType != ChallengeModeDialogController::kLobbyName) return;
    RelayManager* relay = RelayManager::Instance;
    if (!relay) return;
    const int members = relay->Client().RoomMemberCount();
    Refresh();
    if (IsLeague() || members != Constants::Player_Max ||
        !ChallengeModeDialogController::RoomCodeCreated || start_sent_ ||
        !relay->Client().RoomOpen())
        return;
    // Raised before the delay, not after it: another call within the delay would otherwise queue a
    // second start.
    start_sent_ = true;
    Invoke("StartPrivateTable", kFullStartDelayS, [this] { StartGamePrivateTable_Events(); });
}

// Sends the start request and nothing more. It does not check or set start_sent_, so that is up to
// the callers. The payload is the text "null", and without a relay nothing is sent.
void PrivateTableCreated::StartGamePrivateTable_Events() {
    if (RelayManager* relay = RelayManager::Instance)
        relay->RaiseEvent(static_cast<std::uint8_t>(Constants::LudoEvent::START_PRIVATE_GAME),
                          "null");
}

// The local half of a start, without the event: it records how many play and which kind of game it
// is. Members in the room are counted here, not seats. A count outside 2 to 4, such as the 0 used
// without a relay, keeps the earlier number.
void PrivateTableCreated::OnClickStartGame() {
    start_sent_ = true;
    RelayManager* relay = RelayManager::Instance;
    const int members = relay ? relay->Client().RoomMemberCount() : 0;
    if (members >= 2 && members <= 4) {
        records::Utility::NumberOfPlayersPlaying = members;
        Preferences::SetInt(PrefKeys::kPlayers, members);
    }
    Constants::GamePlay = std::string(Constants::GamePlay_MultiPlayer);
    // Hides the start button at once, as start_sent_ is now set, and moves Share back to the
    // middle.
    Refresh();
}

void PrivateTableCreated::OnClickBackGame() {
    PlayButtonClick();
    RelayManager* relay = RelayManager::Instance;
    // In a team-up even the room's master is asked the member's question.
    const bool master = relay && relay->Client().IsMasterClient() && !IsTeamUp();
    if (txtDialogMessage) txtDialogMessage->text = BackMessage(master);
    if (Popup_Msg) Popup_Msg->SetActive(true);
}

// The match controller's own way back to the lobby is preferred; leaving the room directly is for
// when there is no controller.
void PrivateTableCreated::LeaveTable() {
    if (Popup_Msg) Popup_Msg->SetActive(false);
    if (match::GameController* gc = match::GameController::instance) {
        gc->Lobby();
    } else if (RelayManager* relay = RelayManager::Instance) {
        relay->OnLeaveRoom({});
    }
}

void PrivateTableCreated::Start() {
    // Wiring twice would add each handler twice, and one tap on the start button would then send
    // two start events.
    if (wired_) return;
    wired_ = true;
    if (StartGame)
        StartGame->on_click.Add([this] {
            PlayButtonClick();
            StartGamePrivateTable_Events();
            OnClickStartGame();
        });
    if (Yes)
        Yes->on_click.Add([this] {
            PlayButtonClick();
            LeaveTable();
        });
    if (No)
        No->on_click.Add([this] {
            PlayButtonClick();
            if (Popup_Msg) Popup_Msg->SetActive(false);
        });
}

// Lets a cloned table work on its own views instead of the original's. New view pointers have to
// be added here.
void PrivateTableCreated::RemapReferences(const engine::CloneMap& map) {
    map.RemapInPlace(RoomCodeText);
    map.RemapInPlace(TxtCodeCaption);
    map.RemapInPlace(TextWait);
    for (engine::Button** b : {&StartGame, &Sharecode, &Yes, &No})
        map.RemapInPlace(*b);
    map.RemapInPlace(Popup_Msg);
    map.RemapInPlace(txtDialogMessage);
}

// Needs the search panel from AddSearchPanel to exist already and returns null without it. The
// table is an addition to that panel's private half, not a panel of its own.
PrivateTableCreated* AddPrivateTablePanel() {
    PlayerSearchingScript* search = PlayerSearchingScript::Instance;
    if (!search) search = GameObject::FindObjectOfType<PlayerSearchingScript>(true);
    if (!search || !search->PrivatePanel) return nullptr;
    GameObject* panel = search->PrivatePanel;
    auto* table = panel->AddComponent<PrivateTableCreated>();
    // The label is shared, not copied: InitSearchPanel writes the room name into it, and Refresh
    // then replaces that with the table's code.
    table->RoomCodeText = search->TxtRoomCode;
    table->TxtCodeCaption = ui::MakeText("TxtCodeCaption", panel, Layout{{860, 50}, {0, 82}},
                                         "Table code: share it", 32, look::kMuted);
    table->TxtCodeCaption->wrap = false;
    // Lies exactly where the caption does, so one of the two has to be hidden; it starts hidden
    // and Refresh swaps them.
    table->TextWait = ui::MakeText("TextWait", panel, Layout{{860, 50}, {0, 82}},
                                   "League starts in 00:00", 32, look::kInk);
    table->TextWait->wrap = false;
    table->TextWait->GetGameObject()->SetActive(false);
    if (search->TxtRoomCode) {
        search->TxtRoomCode->font_size = 72;
        search->TxtRoomCode->font_style = engine::FontStyle::kBold;
    }
    // The creator's early start goes on the right of Share when it shows.
    table->Sharecode = search->BtnShare;
    // Spans 30 to 370 across, which a centred Share (-150 to 150) would overlap. Refresh therefore
    // moves Share to -200, where it ends at -50.
    table->StartGame = ui::MakeButton("StartGame", panel, Layout{{340, 110}, {200, -120}},
                                      "Start now", look::kGreen);
    table->StartGame->GetGameObject()->SetActive(false);

    // A canvas of its own with order 25, above the search canvas at 20, so the question covers the
    // panel.
    GameObject* canvas = ui::MakeCanvas("PrivateTableCanvas", 25);
    DialogFrame popup = MakeDialogFrame("Popup_Msg", canvas, {860, 640}, "Leave table");
    table->Popup_Msg = popup.root;
    table->txtDialogMessage =
        ui::MakeText("txtDialogMessage", popup.panel, Layout{{760, 220}, {0, -300}, {0.5f, 1}}, "",
                     42, look::kInk);
    table->Yes = ui::MakeButton("Yes", popup.panel, Layout{{300, 120}, {-170, 100}, {0.5f, 0}},
                                "Yes", look::kRed);
    table->No = ui::MakeButton("No", popup.panel, Layout{{300, 120}, {170, 100}, {0.5f, 0}}, "No",
                               look::kGreen);
    // Closing the popup means the same as No: the player stays at the table.
    popup.close->on_click.Add([root = popup.root] {
        PlayButtonClick();
        root->SetActive(false);
    });
    if (match::GameController* gc = match::GameController::instance) gc->PrivateTablePanel = panel;
    return table;
}

}  // namespace korvani::online
