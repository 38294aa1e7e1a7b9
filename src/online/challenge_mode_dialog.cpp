/*
 * Runs the private-table flow from fee choice to relay request, and builds its views. Open resets
 * the choices and asks for the fee list; OnBetList and SetBetDataList turn it into views, and
 * SetBetData records the chosen fee. Creating goes through CreatePrivateTable, with OnTableCreated
 * or OnCodeTaken as the relay's reply; joining goes through JoinByCode, OnRoomFound and a
 * confirmation. League tables start as a join and become a create when the look-up finds nothing.
 * Late answers find the dialog through Instance, and the statics RoomCode, RoomCodeCreated and
 * betData carry the table between these steps.
 */
#include "online/challenge_mode_dialog.h"

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <cmath>
#include <memory>
#include <utility>

#include "backend/preferences.h"
#include "backend/rpc_controller.h"
#include "online/click_sound.h"
#include "online/game_info_dialog.h"
#include "online/lobby_controller.h"
#include "online/lobby_look.h"
#include "online/relay_manager.h"
#include "online/table_code.h"
#include "records/constants.h"
#include "records/json.h"
#include "records/record.h"
#include "records/wire.h"
#include "social/freinddata_fields.h"
#include "ui/application_dialog_manager.h"
#include "ui/view_builder.h"

namespace korvani::online {

using engine::Color;
using engine::GameObject;
using records::Constants;
using records::Utility;
using ui::Layout;

namespace {

// Turns the chosen toggle on before the others go off, so a row with a valid choice is not left
// with none on in between. These calls notify listeners, which is why Open wraps them in quiet_.
// An index of N or more turns the whole row off.
template <std::size_t N>
void OnlyOn(const std::array<engine::Toggle*, N>& toggles, std::size_t index) {
    if (index < N && toggles[index]) toggles[index]->SetIsOn(true);
    for (std::size_t i = 0; i < N; ++i)
        if (i != index && toggles[i]) toggles[i]->SetIsOn(false);
}

// The fee a table's properties show; -1 for a text that is not a plain amount.
double WholeFee(const std::string& text) {
    // std::stod throws on text that does not start with a number and on values out of range; the
    // catch turns both into -1.
    if (text.empty() || text.size() > 16) return -1;
    std::size_t used = 0;
    double value = -1;
    try {
        value = std::stod(text, &used);
    } catch (...) {
        return -1;
    }
    // The used count rejects trailing text: "12abc" parses as 12 with used 2, but the size is 5,
    // so the result is -1. The finite test rejects "inf" and "nan", which std::stod accepts. With
    // negatives refused as well, -1 cannot be mistaken for a fee.
    if (used != text.size() || !std::isfinite(value) || value < 0) return -1;
    return value;
}

}  // namespace

// ---- Join-by-code panel ----

void GameJoinPanel::Init(JoinAction action) {
    // Each opening replaces the action and goes back to red, so nothing chosen in an earlier
    // opening carries over.
    action_ = std::move(action);
    SetActive(true);
    if (toggleRed) toggleRed->SetIsOn(true);
    for (engine::Toggle* t : {toggleGreen, toggleYellow, toggleBlue})
        if (t) t->SetIsOn(false);
}

void GameJoinPanel::SetActive(bool shown) {
    // The typed code is cleared on showing and on hiding alike, so a caller that needs it must
    // read it before hiding the panel.
    if (InputFieldRoomCode) InputFieldRoomCode->SetTextWithoutNotify("");
    GetGameObject()->SetActive(shown);
}

int GameJoinPanel::GetSelectedColor() const {
    // The order is the colour index used for the token colour: red 0, green 1, yellow 2, blue 3.
    // The host colour toggles of the dialog follow the same order.
    const engine::Toggle* toggles[] = {toggleRed, toggleGreen, toggleYellow, toggleBlue};
    for (int i = 0; i < 4; ++i)
        if (toggles[i] && toggles[i]->IsOn()) return i;
    return 0;
}

void GameJoinPanel::ClickPlay() {
    PlayButtonClick();
    const std::string code = InputFieldRoomCode ? InputFieldRoomCode->GetText() : "";
    if (code.empty()) {
        ui::Toast(kEmptyCode);
        return;
    }
    // Action, code and colour are all taken out before the panel hides, because hiding clears the
    // input field. Running a local copy of the action also keeps it alive if it calls Init again
    // and replaces action_.
    auto action = action_;
    const int colour = GetSelectedColor();
    SetActive(false);
    if (action) action(code, colour);
}

void GameJoinPanel::Start() {
    // A second Start must not add the listeners again, or one press on Play would run ClickPlay
    // twice.
    if (wired_) return;
    wired_ = true;
    if (BtnPlay) BtnPlay->on_click.Add([this] { ClickPlay(); });
    if (BtnClose)
        BtnClose->on_click.Add([this] {
            PlayButtonClick();
            SetActive(false);
        });
}

void GameJoinPanel::RemapReferences(const engine::CloneMap& map) {
    map.RemapInPlace(InputFieldRoomCode);
    for (engine::Toggle** t : {&toggleRed, &toggleGreen, &toggleYellow, &toggleBlue})
        map.RemapInPlace(*t);
    map.RemapInPlace(BtnPlay);
    map.RemapInPlace(BtnClose);
}

// ---- Challenge dialog ----

std::string ChallengeModeDialogController::PrizeLine(double win_amount, int seats) {
    // The win amount is per seat, so 9 at 2 seats gives a prize of 18 and at 4 seats 36.
    return fmt::format("Win      :   {}", records::FormatAmount(win_amount * seats));
}

void ChallengeModeDialogController::Open(bool create_tab) {
    GetGameObject()->SetActive(true);
    // While quiet_ is set the toggle listeners are held back, so resetting the rows does not run
    // PlayerCount and rebuild the fee views. The values those listeners would have stored are
    // therefore written by hand below, and must match the toggles: index 0 is 2 seats, colour 3 is
    // blue, mode 0 is Classic.
    quiet_ = true;
    OnlyOn(SeatToggles(), 0);
    OnlyOn(ColourToggles(), 3);
    OnlyOn(ModeToggles(), 0);
    quiet_ = false;
    colorIndex = static_cast<int>(Utility::ColorIndex::Blue);
    player_total_Count = 2;
    Utility::NumberOfPlayersPlaying = 2;
    Constants::GameMode = std::string(Constants::GameMode_Classic);
    // Create stays disabled until SetBetData has a fee to create with.
    if (BtnStartGame) BtnStartGame->interactable = false;
    // The tabs change without notifying, since InitPanel below shows the matching panel itself.
    if (toggleCreateTable) toggleCreateTable->SetIsOnWithoutNotify(create_tab);
    if (toggleJoinGame) toggleJoinGame->SetIsOnWithoutNotify(!create_tab);
    InitPanel(create_tab);
    if (TxtWinAmount) TxtWinAmount->text = "";
    if (DataLoader) DataLoader->SetActive(true);
    // The answer may come after this dialog is destroyed, so the callback captures nothing and
    // goes through Instance, which OnDestroy clears.
    if (RPCController::Instance)
        RPCController::Instance->GetBetList([](const std::vector<BetDataModel>& list) {
            if (Instance) Instance->OnBetList(list);
        });
}

void ChallengeModeDialogController::Hide() {
    if (DataLoader) DataLoader->SetActive(false);
    // The join-by-code panel is built beside the dialog, not inside it, so hiding the dialog's own
    // object would leave it on screen.
    if (gameJoinPanel) gameJoinPanel->SetActive(false);
    GetGameObject()->SetActive(false);
}

void ChallengeModeDialogController::InitPanel(bool create) {
    if (CreatePanel) CreatePanel->SetActive(create);
    if (JoinPanel) JoinPanel->SetActive(!create);
    // Changing tab also closes the join-by-code panel, which belongs to neither tab's object and
    // would otherwise stay over the new one.
    if (gameJoinPanel) gameJoinPanel->SetActive(false);
}

void ChallengeModeDialogController::OnBetList(const std::vector<BetDataModel>& list) {
    if (DataLoader) DataLoader->SetActive(false);
    BetList.clear();
    // Only `Private` fees are kept; records of other types in the same answer get no view here.
    for (const auto& b : list)
        if (b.Type == Utility::GameMode::Private) BetList.push_back(b);
    if (TxtNoFees) TxtNoFees->GetGameObject()->SetActive(BetList.empty());
    if (!BetList.empty()) SetBetDataList(BetList);
}

// Rebuilds the views from scratch and ends with the first fee chosen. Both OnBetList and
// PlayerCount pass BetList itself, so neither this method nor SetBetData may change BetList while
// the list is being read.
void ChallengeModeDialogController::SetBetDataList(const std::vector<BetDataModel>& list) {
    for (BetItem* item : BetItems)
        if (item) GameObject::Destroy(item->GetGameObject());
    BetItems.clear();
    // An empty betID marks that no fee is chosen; the check after the loop relies on it, and
    // OnClickedCreateTable does nothing while it is empty.
    betID.clear();
    if (!betItem || !BetPanel) return;
    auto* group = BetPanel->GetComponent<engine::ToggleGroup>();
    // Three views to a row: i = 4 is column 1 of the second row, at x = -300 + 300 = 0 and y =
    // -120 * 1.8 = -216.
    for (std::size_t i = 0; i < list.size(); ++i) {
        GameObject* copy = GameObject::Instantiate(betItem->GetGameObject(), BetPanel);
        if (auto* rect = copy->GetComponent<engine::RectTransform>())
            rect->SetAnchoredPosition(
                {-300.0f + 300.0f * static_cast<float>(i % 3), -120.0f * (i < 3 ? 0.0f : 1.8f)});
        copy->SetActive(true);
        auto* item = copy->GetComponent<BetItem>();
        if (!item) continue;
        // Set before SetData, which leaves the online count blank for private views. It also makes
        // the view report its choice from the toggle rather than from a button press.
        item->IsPrivate = true;
        if (item->Toggle) {
            // The copy is switched off silently before it joins the group, so adding a view does
            // not count as choosing it.
            item->Toggle->SetIsOnWithoutNotify(false);
            if (group) item->Toggle->SetGroup(group);
        }
        // player_total_Count is read now, so a view's prize is fixed for this seat count;
        // PlayerCount has to rebuild the views to change it.
        item->SetData(list[i], player_total_Count, [](const BetDataModel& chosen) {
            if (Instance) Instance->SetBetData(chosen);
        });
        BetItems.push_back(item);
    }
    // The first toggle is lit without notifying and SetBetData is called directly, so the default
    // choice is made once and works even for a view with no toggle.
    if (betID.empty() && !BetItems.empty()) {
        if (BetItems[0]->Toggle) BetItems[0]->Toggle->SetIsOnWithoutNotify(true);
        SetBetData(list[0]);
    }
}

void ChallengeModeDialogController::SetBetData(const BetDataModel& record) {
    betID = record.BetId;
    // Stays -1 when the record is not in BetList, which can happen for a fee handed to
    // CreateTableAtFee. When ids repeat, the last match wins.
    SelectedBetIndex = -1;
    for (std::size_t i = 0; i < BetList.size(); ++i)
        if (BetList[i].BetId == record.BetId) SelectedBetIndex = static_cast<int>(i);
    BetAmount = record.BetAmt;
    WinAmount = record.WinAmt;
    // The static copy supplies the fee type and id that CreatePrivateTable sends to the relay.
    betData = record;
    Constants::UserBetAmount = record.BetAmt;
    if (TxtWinAmount) TxtWinAmount->text = PrizeLine(WinAmount, player_total_Count);
    if (BtnStartGame) BtnStartGame->interactable = true;
}

void ChallengeModeDialogController::PlayerCount(int seats) {
    // Counts outside 2 to 4 are ignored and the earlier choice stays.
    if (seats < 2 || seats > 4) return;
    player_total_Count = seats;
    Utility::NumberOfPlayersPlaying = seats;
    if (TxtWinAmount) TxtWinAmount->text = PrizeLine(WinAmount, seats);
    // The views show the prizes for the new seat count, and the first fee is chosen again.
    SetBetDataList(BetList);
}

void ChallengeModeDialogController::ShowPopup(const std::string& message) {
    // Without a lobby controller to show the popup, the message still reaches the player as a
    // toast.
    if (LobbyController::Instance) {
        LobbyController::Instance->ShowMessagePopup(message);
    } else {
        ui::Toast(message);
    }
}

void ChallengeModeDialogController::OnClickedCreateTable() {
    // Marks this as an ordinary table, so OnCodeTaken answers a refusal with a new code instead of
    // joining the table that holds it.
    league_ = false;
    if (betID.empty()) return;
    // Checked before any table state is written, so a player who cannot pay leaves RoomCode and
    // RoomCodeCreated as they were.
    if (Preferences::GetPlayingBal(BetAmount) < BetAmount) {
        ShowPopup(std::string(Constants::MESSAGE_INSUFFICIENT_BALANCE));
        return;
    }
    Preferences::SetTokenColor(colorIndex);
    if (LobbyController::Instance) {
        LobbyController::Instance->UpdatePeer(false);
        LobbyController::Instance->ShowLoader();
    }
    // OnCodeTaken and OnTableCreated act on the relay's reply only while this is true; a join sets
    // it to false.
    RoomCodeCreated = true;
    Constants::IsTeamUpEnabled = false;
    // Each press starts a new count of refused codes, so earlier refusals do not use up this
    // table's tries.
    create_tries_ = 0;
    RoomCode = CreateRandomRoomCode(player_total_Count, CodeDigits);
    Constants::GameType = kLobbyName;
    CreatePrivateTable();
}

void ChallengeModeDialogController::CreateTableAtFee(const BetDataModel& fee) {
    // The relay's answer about the table reaches the live dialog through Instance.
    Instance = this;
    // The seats come before SetBetData, whose prize line uses them, and SetBetData comes before
    // OnClickedCreateTable, which needs betID and BetAmount.
    player_total_Count = 2;
    Utility::NumberOfPlayersPlaying = 2;
    Constants::GameMode = std::string(Constants::GameMode_Classic);
    SetBetData(fee);
    OnClickedCreateTable();
}

void ChallengeModeDialogController::OnTableCreated() {
    league_ = false;
    // Only a table this player created can carry a challenge; after a join RoomCodeCreated is
    // false and nothing is sent.
    if (!RoomCodeCreated || !social::FreinddataFields::FbFreindChallengeActive) return;
    // One table, one challenge: the next table made is not one unless a friend is chosen again.
    social::FreinddataFields::FbFreindChallengeActive = false;
    if (!RPCController::Instance) return;
    RPCController::Instance->GetChallenegeFriend(
        {{"TableCode", RoomCode},
         {"BetAmt", records::FormatAmount(BetAmount)},
         {"UserId", Preferences::GetUserId()},
         {"FromUserId", social::FreinddataFields::IdOfFreindToWhomChallenged}},
        [](const auto&) {});
}

void ChallengeModeDialogController::CreatePrivateTable() {
    RelayManager* relay = RelayManager::Instance;
    if (!relay) return ShowPopup(LobbyController::kNoInternet);
    // Seats and fee are captured by value because the connection may be ready later, after the
    // player has touched the dialog. The callback uses only these and statics, so it does not need
    // the dialog to be alive.
    const int seats = player_total_Count;
    const double fee = BetAmount;
    relay->ConnectToRelay([seats, fee] {
        Constants::UserBetAmount = fee;
        Constants::Player_Max = seats;
        Constants::Player_Mode_Number = seats;
        string_betamount = records::FormatAmount(fee);
        if (!RelayManager::Instance) return;
        RelayManager::Instance->CreateRoomPrivateTable(
            kLobbyName, RoomCode, seats, Constants::GameMode, string_betamount,
            std::string(records::EnumName(betData.Type)), betData.BetId);
    });
}

void ChallengeModeDialogController::JoinOrCreateLeagueTable(const std::string& code,
                                                            const std::string& bet_id) {
    // Counted from zero here and not in JoinByCode, because OnCodeTaken also calls JoinByCode and
    // must keep its count across the rounds.
    create_tries_ = 0;
    league_bet_id_ = bet_id;
    JoinByCode(code, Preferences::GetTokenColor());
    // Set after JoinByCode, which clears the flag. A text that is no table code was refused there
    // without a look-up, so it must not leave a league request pending.
    league_ = IsTableCode(code);
}

void ChallengeModeDialogController::CreateLeagueTable() {
    if (!RPCController::Instance) return ShowPopup(LobbyController::kNoInternet);
    // RoomCode is copied so the answer can tell whether the player has moved on to another table
    // since.
    const std::string code = RoomCode;
    const std::string bet_id = league_bet_id_;
    // The fee list of now: the league names its fee by id, the amount is the server's.
    // The fee list has one answer slot: the answer to the dialog's own request (sent when it
    // opened) reaches this callback too, and the table must be created once.
    auto answered = std::make_shared<bool>(false);
    RPCController::Instance->GetBetList(
        [code, bet_id, answered](const std::vector<BetDataModel>& list) {
            // std::exchange returns the old value and marks the request answered, so the first
            // answer passes and later ones stop here. The shared pointer makes copies of the
            // callback share that one mark.
            if (std::exchange(*answered, true)) return;
            ChallengeModeDialogController* d = Instance;
            // A different RoomCode means another create or join has begun, and this answer must
            // not overwrite it.
            if (!d || RoomCode != code) return;
            // Points into the answer's list, so the fee is copied into betData and the dialog's
            // fields before the callback returns.
            const BetDataModel* fee = nullptr;
            for (const auto& b : list)
                if (b.Type == Utility::GameMode::Private && b.BetId.str() == bet_id) fee = &b;
            if (!fee) {
                if (LobbyController::Instance) LobbyController::Instance->HideLoader();
                return d->ShowPopup(kInvalidCode);
            }
            if (Preferences::GetPlayingBal(fee->BetAmt) < fee->BetAmt) {
                if (LobbyController::Instance) LobbyController::Instance->HideLoader();
                return d->ShowPopup(std::string(Constants::MESSAGE_INSUFFICIENT_BALANCE));
            }
            betData = *fee;
            d->betID = fee->BetId.str();
            d->BetAmount = fee->BetAmt;
            d->WinAmount = fee->WinAmt;
            Constants::UserBetAmount = fee->BetAmt;
            // The code's first digit is the league table's seat count.
            d->player_total_Count = code[0] - '0';
            // A code that starts with 4 has just given '4' - '0' = 4 seats.
            Utility::NumberOfPlayersPlaying = d->player_total_Count;
            Constants::GameMode = std::string(Constants::GameMode_Classic);
            // JoinByCode set this to false for the look-up; now the table is being created, so a
            // taken code must get through to OnCodeTaken.
            RoomCodeCreated = true;
            Constants::GameType = kLobbyName;
            if (LobbyController::Instance) {
                LobbyController::Instance->UpdatePeer(false);
                LobbyController::Instance->ShowLoader();
            }
            d->CreatePrivateTable();
        });
}

void ChallengeModeDialogController::OnCodeTaken() {
    if (league_ && RoomCodeCreated) {
        // Another league player made the table first: join theirs, never a new code.
        if (++create_tries_ >= kCreateTriesMax) {
            league_ = false;
            if (LobbyController::Instance) LobbyController::Instance->HideLoader();
            return ShowPopup(kNoFreeCode);
        }
        const std::string code = RoomCode;
        JoinByCode(code, Preferences::GetTokenColor());
        // JoinByCode cleared the flag; without setting it again, a look-up that finds nothing
        // would end in "Invalid code" instead of another create.
        league_ = true;
        return;
    }
    // After a join this player is creating nothing, so there is no code to replace.
    if (!RoomCodeCreated) return;
    // With a limit of 5, refusals one to four each draw a new code and the fifth shows the
    // message.
    if (++create_tries_ >= kCreateTriesMax) {
        if (LobbyController::Instance) LobbyController::Instance->HideLoader();
        return ShowPopup(kNoFreeCode);
    }
    RoomCode = CreateRandomRoomCode(player_total_Count, CodeDigits);
    CreatePrivateTable();
}

void ChallengeModeDialogController::JoinByCode(const std::string& code, int colour) {
    // Any join starts as an ordinary one; the league callers set the flag again after this
    // returns.
    league_ = false;
    Preferences::SetTokenColor(colour);
    // From here on the player is a guest: a taken-code reply is ignored and no friend challenge
    // goes out.
    RoomCodeCreated = false;
    RoomCode = code;
    Constants::GameType = kLobbyName;
    Constants::IsTeamUpEnabled = false;
    // Nothing to ask about a text that cannot be a code.
    if (!IsTableCode(code)) return ShowPopup(kInvalidCode);
    // Remembers which look-up is awaited, so OnRoomFound can drop an answer about an earlier code.
    asked_code_ = code;
    RelayManager* relay = RelayManager::Instance;
    if (!relay) return ShowPopup(LobbyController::kNoInternet);
    relay->ConnectToRelay([code] {
        if (RelayManager::Instance) RelayManager::Instance->FindPrivateTable(code);
    });
}

void ChallengeModeDialogController::OnRoomFound(const std::string& code,
                                                const std::optional<relayclient::RoomInfo>& room) {
    // Drops answers nobody waits for: one for an older code, or a second one for the same code,
    // since asked_code_ is cleared just below.
    if (code.empty() || code != asked_code_) return;
    asked_code_.clear();
    if (LobbyController::Instance) LobbyController::Instance->HideLoader();
    // The league flag is used up by this answer. A league table that was found goes through the
    // same checks and confirmation as a typed code.
    const bool league = std::exchange(league_, false);
    if (!room && league) {
        league_ = true;  // a code taken meanwhile turns the create into a join
        return CreateLeagueTable();
    }
    if (!room) return ShowPopup(kInvalidCode);
    // The room's state is tested before its properties, so a started or full table gets its own
    // message rather than "Invalid code".
    if (!room->open) return ShowPopup(kTableStarted);
    if (room->member_count >= room->max_members) return ShowPopup(kTableFull);
    auto it = room->properties.find(RelayManager::kRoomPropertiesKey);
    // The settings travel as JSON text inside one string property, so the value must be a string
    // before it can be parsed a second time.
    if (it == room->properties.end() || !it->is_string()) return ShowPopup(kInvalidCode);
    auto read = records::Read<records::ModelJson::RoomProperties>(it->get<std::string>());
    if (!read) return ShowPopup(kInvalidCode);
    const records::ModelJson::RoomProperties props = *read;
    // The fee is read as a whole number, as the table shows it; a text that is no amount is no
    // table of ours.
    const double fee = std::floor(WholeFee(props.BetAmount.str()));
    // Rounding down turns "10.5" into 10 and leaves WholeFee's -1 at -1, so this one test catches
    // each text that could not be read.
    if (fee < 0) return ShowPopup(kInvalidCode);
    if (Preferences::GetPlayingBal(fee) < fee)
        return ShowPopup(std::string(Constants::MESSAGE_INSUFFICIENT_BALANCE));
    // The shared table settings are written only once each check has passed, so a refused table
    // leaves the earlier ones in place.
    string_betamount = props.BetAmount.str();
    Constants::GameMode = props.GameMode.str();
    Constants::UserBetAmount = fee;
    Constants::Player_Max = props.MaxPlayer;
    Constants::Player_Mode_Number = props.MaxPlayer;
    Utility::NumberOfPlayersPlaying = props.MaxPlayer;
    if (!gameInfoDialog) return;
    // Nothing is joined until the first callback runs. It may run long after the look-up, so it
    // fetches the relay again and goes through ConnectToRelay before joining; the second callback
    // does nothing.
    gameInfoDialog->Init(
        props,
        [] {
            RelayManager* relay = RelayManager::Instance;
            if (!relay) return;
            if (LobbyController::Instance) LobbyController::Instance->ShowLoader();
            relay->ConnectToRelay([] {
                if (LobbyController::Instance) LobbyController::Instance->UpdatePeer(false);
                if (RelayManager::Instance) RelayManager::Instance->JoinRoomPrivateTable(RoomCode);
            });
        },
        [] {});
}

void ChallengeModeDialogController::OnEnable() {
    // The dialog enabled last is the one that late answers reach.
    Instance = this;
    Wire();
}

void ChallengeModeDialogController::OnDisable() {
    // Only the listeners go; Instance stays, so an answer can still reach a dialog that is hidden
    // but alive.
    Unwire();
}

void ChallengeModeDialogController::OnDestroy() {
    // A newer dialog may already have taken Instance, and destroying this one must not clear it.
    if (Instance == this) Instance = nullptr;
}

void ChallengeModeDialogController::Wire() {
    // Clearing first means that enabling twice cannot leave two listeners on one control.
    Unwire();
    // Read at the moment a toggle changes, so Open can hold the listeners back without removing
    // them.
    listeners_.quiet = [this] { return quiet_; };
    auto on_toggle = [this](engine::Toggle* t, std::function<void()> action) {
        listeners_.OnToggleOn(t, std::move(action));
    };
    auto on_click = [this](engine::Button* b, std::function<void()> action) {
        listeners_.OnClick(b, std::move(action));
    };
    on_toggle(toggleCreateTable, [this] { InitPanel(true); });
    on_toggle(toggleJoinGame, [this] { InitPanel(false); });
    const auto seats = SeatToggles();
    // Index 0 is the two-player toggle, so i + 2 gives 2, 3 and 4 seats.
    for (int i = 0; i < 3; ++i)
        on_toggle(seats[static_cast<std::size_t>(i)], [this, i] { PlayerCount(i + 2); });
    const auto colours = ColourToggles();
    for (int i = 0; i < 4; ++i)
        on_toggle(colours[static_cast<std::size_t>(i)], [this, i] { colorIndex = i; });
    const auto modes = ModeToggles();
    for (std::size_t i = 0; i < kGameModes.size(); ++i) {
        // The listeners outlive this loop, so each captures its own copy of the mode name.
        const std::string mode = kGameModes[i];
        on_toggle(modes[i], [mode] { Constants::GameMode = mode; });
        on_click(HelpButtons[i], [this, mode] {
            if (GameModeHelpDialog* page = HelpPages.Find(mode)) page->InitDialog();
        });
    }
    on_click(ButtonClosePopup, [this] { Hide(); });
    on_click(BtnStartGame, [this] { OnClickedCreateTable(); });
    on_click(BtnJoinGame, [this] {
        if (!gameJoinPanel) return;
        // The panel keeps this action after the call, so it goes through Instance rather than
        // holding this dialog's address.
        gameJoinPanel->Init([](const std::string& code, int colour) {
            if (Instance) Instance->JoinByCode(code, colour);
        });
    });
}

void ChallengeModeDialogController::Unwire() {
    listeners_.Clear();
}

// A copied dialog starts with pointers into the original's objects; each is replaced in place with
// its counterpart in the copy. A new pointer member must be added here too, or the copy would
// drive the original's control.
void ChallengeModeDialogController::RemapReferences(const engine::CloneMap& map) {
    for (engine::Toggle** t :
         {&toggleCreateTable, &toggleJoinGame, &toggle2Player, &toggle3Player, &toggle4Player,
          &toggleHostRed, &toggleHostGreen, &toggleHostYellow, &toggleHostBlue, &toggleClassic,
          &toggleQuick, &toggleMaster, &toggleFreeToPlay})
        map.RemapInPlace(*t);
    // Taken by reference, because remapping a copy of the pointer would leave the array unchanged.
    for (engine::Button*& b : HelpButtons)
        map.RemapInPlace(b);
    for (GameModeHelpDialog*& page : HelpPages.pages)
        map.RemapInPlace(page);
    for (engine::Button** b : {&ButtonClosePopup, &BtnStartGame, &BtnJoinGame})
        map.RemapInPlace(*b);
    map.RemapInPlace(betItem);
    map.RemapInPlace(PopupPrivateTable);
    map.RemapInPlace(CreatePanel);
    map.RemapInPlace(JoinPanel);
    map.RemapInPlace(TxtWinAmount);
    map.RemapInPlace(TxtNoFees);
    map.RemapInPlace(DataLoader);
    map.RemapInPlace(BetPanel);
    map.RemapInPlace(gameJoinPanel);
    map.RemapInPlace(gameInfoDialog);
}

// ---- Views ----

namespace {

constexpr float kChallengeWidth = 960;

// A toggle-style fee view: a chip that turns gold while chosen, with the fee and the prize.
BetItem* MakeFeeToggleTemplate(GameObject* parent) {
    engine::Image* chip =
        ui::MakeImage("BetItem", parent, Layout{{270, 190}, {0, 0}}, "button", look::kChipOff);
    GameObject* body = chip->GetGameObject();
    // The view and its toggle sit on the root object of the chip, where SetBetDataList looks for
    // the BetItem on each copy. Button and TxtOnlinePlayer stay null, which BetItem allows for.
    auto* item = body->AddComponent<BetItem>();
    item->Toggle = body->AddComponent<engine::Toggle>();
    auto* view = body->AddComponent<ToggleLook>();
    view->toggle = item->Toggle;
    view->chip = chip;
    view->on_colour = look::kGold;
    item->TxtBetAmount = ui::MakeText("TxtBetAmount", body, Layout{{250, 60}, {0, 45}}, "", 34,
                                      look::kInk, engine::FontStyle::kBold);
    item->TxtBetAmount->wrap = false;
    ui::MakeText("TxtWin", body, Layout{{250, 36}, {0, 2}}, "Win", 28, look::kMuted);
    item->TxtWinAmount = ui::MakeText("TxtWinAmount", body, Layout{{250, 56}, {0, -40}}, "", 40,
                                      look::kInk, engine::FontStyle::kBold);
    item->TxtWinAmount->wrap = false;
    // The template stays hidden; SetBetDataList switches each copy on after placing it.
    body->SetActive(false);
    return item;
}

GameJoinPanel* BuildGameJoinPanel(GameObject* parent) {
    DialogFrame frame = MakeDialogFrame("GameJoinPanel", parent, {900, 1000}, "Join by code");
    auto* panel = frame.root->AddComponent<GameJoinPanel>();
    panel->BtnClose = frame.close;
    MakeCaption("CaptionCode", frame.panel, -230, "Table code");
    engine::Image* back =
        ui::MakeImage("InputFieldRoomCode", frame.panel, Layout{{780, 130}, {0, -320}, {0.5f, 1}},
                      "rounded", look::kChipOff);
    auto* input = back->GetGameObject()->AddComponent<engine::InputField>();
    input->content_type = engine::InputContentType::kIntegerNumber;
    // Typing stops at the length of a table code, but a shorter text can still be sent, so
    // JoinByCode checks the code itself.
    input->character_limit = static_cast<int>(kTableCodeChars);
    input->font_size = 60;
    input->text_color = look::kInk;
    input->alignment = engine::TextAnchor::kMiddleCenter;
    input->placeholder = "8 digits";
    panel->InputFieldRoomCode = input;
    MakeCaption("CaptionColour", frame.panel, -500, "Your colour");
    engine::ToggleGroup* colours = MakeToggleRow("Colours", frame.panel, -590, 150);
    // The slots are in colour index order, the one GetSelectedColor returns, and the loop passes
    // the same i as the colour to draw.
    engine::Toggle** slots[4] = {&panel->toggleRed, &panel->toggleGreen, &panel->toggleYellow,
                                 &panel->toggleBlue};
    const char* names[4] = {"toggleRed", "toggleGreen", "toggleYellow", "toggleBlue"};
    for (int i = 0; i < 4; ++i)
        *slots[i] = MakeColourToggle(
            names[i], colours->GetGameObject(),
            Layout{{150, 150}, {-300.0f + 200.0f * static_cast<float>(i), 0}}, i, colours);
    panel->BtnPlay = ui::MakeButton("BtnPlay", frame.panel, Layout{{520, 150}, {0, 90}, {0.5f, 0}},
                                    "Play", look::kGreen);
    return panel;
}

}  // namespace

ChallengeModeDialogController* BuildChallengeModeDialog(GameObject* parent) {
    DialogFrame frame =
        MakeDialogFrame("ChallengeModeDialog", parent, {kChallengeWidth, 1760}, "Private Table");
    auto* dialog = frame.root->AddComponent<ChallengeModeDialogController>();
    dialog->PopupPrivateTable = frame.root;
    dialog->ButtonClosePopup = frame.close;

    // The tabs.
    engine::ToggleGroup* tabs = MakeToggleRow("Tabs", frame.panel, -220, 120);
    dialog->toggleCreateTable = MakeChipToggle("toggleCreateTable", tabs->GetGameObject(),
                                               Layout{{420, 110}, {-215, 0}}, "Create", tabs, 44);
    dialog->toggleJoinGame = MakeChipToggle("toggleJoinGame", tabs->GetGameObject(),
                                            Layout{{420, 110}, {215, 0}}, "Join", tabs, 44);

    GameObject* create =
        ui::MakeUiObject("CreatePanel", frame.panel, Layout{{960, 1400}, {0, -1060}, {0.5f, 1}});
    dialog->CreatePanel = create;
    MakeCaption("CaptionPlayers", create, -50, "Players");
    engine::ToggleGroup* seats = MakeToggleRow("Seats", create, -150, 120);
    engine::Toggle** seat_slots[3] = {&dialog->toggle2Player, &dialog->toggle3Player,
                                      &dialog->toggle4Player};
    // The first pass makes "toggle2Player", labelled "2 Players", at x = -300; the next two stand
    // at 0 and 300.
    for (int i = 0; i < 3; ++i)
        *seat_slots[i] =
            MakeChipToggle("toggle" + std::to_string(i + 2) + "Player", seats->GetGameObject(),
                           Layout{{280, 110}, {-300.0f + 300.0f * static_cast<float>(i), 0}},
                           std::to_string(i + 2) + " Players", seats, 40);

    MakeCaption("CaptionColour", create, -240, "Your colour");
    engine::ToggleGroup* colours = MakeToggleRow("Colours", create, -370, 140);
    engine::Toggle** colour_slots[4] = {&dialog->toggleHostRed, &dialog->toggleHostGreen,
                                        &dialog->toggleHostYellow, &dialog->toggleHostBlue};
    const char* colour_names[4] = {"toggleHostRed", "toggleHostGreen", "toggleHostYellow",
                                   "toggleHostBlue"};
    // The order matches ColourToggles, so the i drawn here is the colorIndex stored when that
    // toggle turns on.
    for (int i = 0; i < 4; ++i)
        *colour_slots[i] = MakeColourToggle(
            colour_names[i], colours->GetGameObject(),
            Layout{{140, 140}, {-300.0f + 200.0f * static_cast<float>(i), 0}}, i, colours);

    MakeCaption("CaptionMode", create, -470, "Game mode");
    engine::ToggleGroup* modes = MakeToggleRow("Modes", create, -670, 250);
    engine::Toggle** mode_slots[4] = {&dialog->toggleClassic, &dialog->toggleQuick,
                                      &dialog->toggleMaster, &dialog->toggleFreeToPlay};
    for (std::size_t i = 0; i < kGameModes.size(); ++i) {
        const std::string mode = kGameModes[i];
        // Two columns by two rows: i = 2 is even and not below 2, so it lands at (-250, -65), and
        // its help button at x = -250 + 210 = -40.
        const float x = (i % 2 == 0) ? -250.0f : 200.0f;
        const float y = (i < 2) ? 65.0f : -65.0f;
        *mode_slots[i] = MakeChipToggle("toggle" + mode, modes->GetGameObject(),
                                        Layout{{320, 110}, {x, y}}, GameModeTitle(mode), modes, 40);
        // Stored at the same index as its mode, because Wire pairs HelpButtons[i] with
        // kGameModes[i].
        dialog->HelpButtons[i] = MakeHelpButton("BtnHelp" + mode, modes->GetGameObject(),
                                                Layout{{84, 84}, {x + 210, y}});
    }

    MakeCaption("CaptionFee", create, -830, "Entry fee");
    GameObject* fees =
        ui::MakeUiObject("BetPanel", create, Layout{{900, 220}, {0, -1010}, {0.5f, 1}});
    // SetBetDataList looks for this group on BetPanel and puts the fee toggles in it; without it
    // they would join no group.
    fees->AddComponent<engine::ToggleGroup>();
    dialog->BetPanel = fees;
    // Made under the create panel rather than BetPanel, so the template stays apart from the
    // copies that are destroyed on a rebuild.
    dialog->betItem = MakeFeeToggleTemplate(create);
    dialog->TxtNoFees = ui::MakeText("TxtNoFees", fees, Layout{{900, 80}, {0, 0}},
                                     "No entry fees to choose from right now", 38, look::kMuted);
    dialog->TxtNoFees->GetGameObject()->SetActive(false);
    GameObject* loader =
        ui::MakeImage("DataLoader", fees, Layout{{110, 110}, {0, 0}}, "spinner", look::kGold)
            ->GetGameObject();
    loader->AddComponent<ui::Spin>();
    // Open shows the spinner while the fee list is on its way; OnBetList and Hide switch it off.
    loader->SetActive(false);
    dialog->DataLoader = loader;
    dialog->TxtWinAmount =
        ui::MakeText("TxtWinAmount", create, Layout{{860, 80}, {0, -1150}, {0.5f, 1}}, "", 46,
                     look::kInk, engine::FontStyle::kBold);
    dialog->BtnStartGame = ui::MakeButton(
        "BtnStartGame", create, Layout{{560, 150}, {0, -1270}, {0.5f, 1}}, "Create", look::kGreen);

    GameObject* join =
        ui::MakeUiObject("JoinPanel", frame.panel, Layout{{960, 1400}, {0, -1060}, {0.5f, 1}});
    dialog->JoinPanel = join;
    ui::MakeImage("IconKey", join, Layout{{220, 220}, {0, -180}, {0.5f, 1}}, "icon_key",
                  look::kHeader);
    ui::MakeText("TxtJoinHelp", join, Layout{{820, 260}, {0, -470}, {0.5f, 1}},
                 "Got a table code from a friend? Type it in, check the table's entry fee and "
                 "take your seat.",
                 44, look::kInk);
    dialog->BtnJoinGame = ui::MakeButton(
        "BtnJoinGame", join, Layout{{560, 150}, {0, -700}, {0.5f, 1}}, "Enter code", look::kBlue);
    // The create tab is the one left showing; Open then picks the tab through InitPanel.
    join->SetActive(false);

    // Placed under the dialog's parent, so it has to be hidden separately. gameInfoDialog is not
    // set here, and while it is null OnRoomFound stops before the confirmation and no join
    // follows.
    dialog->gameJoinPanel = BuildGameJoinPanel(parent);
    return dialog;
}

}  // namespace korvani::online
