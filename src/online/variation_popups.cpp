/*
 * Runs two lobby popups in which a player picks a stake and a mode and enters a four-seat game.
 * Open shows the popup, wires its buttons once and requests the fee list; OnBetList filters the
 * reply into the stepper, and ShowStake redraws from it. The team-up popup first asks the backend
 * for a room and enters it through the relay when the answer comes, while the four-player popup
 * goes straight to the relay. Choices travel to other code through the statics of Constants and
 * Utility, so these are written before the relay call. Replies find their popup again through
 * Instance.
 */
#include "online/variation_popups.h"

#include <spdlog/spdlog.h>

#include "backend/preferences.h"
#include "backend/rpc_controller.h"
#include "engine/scene.h"
#include "online/click_sound.h"
#include "online/lobby_controller.h"
#include "online/lobby_look.h"
#include "online/multiplayer_mode_dialog.h"
#include "online/relay_manager.h"
#include "records/constants.h"
#include "records/record.h"
#include "records/wire.h"
#include "ui/view_builder.h"

namespace korvani::online {

using engine::Color;
using engine::GameObject;
using records::Constants;
using records::Utility;
using ui::Layout;

namespace {

// The mode buttons' two looks ("Common/btn_darkgreen" chosen, "Common/btn_lightgreen" not).
const Color kModeChosen = Color::FromHex("#1E7B3A");
// Also the colour the mode buttons are built with, until ChooseMode marks one of them.
const Color kModeOther = Color::FromHex("#8FD19E");

// The cap for the plus button: deposit, winnings and bonus together. Without a profile it is 0, so
// a stake above 0 can't be stepped to.
double PlayerGold() {
    auto profile = Preferences::GetProfile();
    return profile ? profile->DepositBal + profile->WinningBal + profile->BonusBal : 0;
}

// Does nothing when no lobby is alive, so callers need no check of their own.
void ShowLobbyPopup(const std::string& message) {
    if (LobbyController::Instance) LobbyController::Instance->ShowMessagePopup(message);
}

void ShowLobbyLoader() {
    if (LobbyController::Instance) LobbyController::Instance->ShowLoader();
}

// Copies the entries of one kind and keeps the list's order, which the stepper's index then walks.
std::vector<FeeStepper::BetDataModel> OfKind(const std::vector<FeeStepper::BetDataModel>& list,
                                             Utility::GameMode kind) {
    std::vector<FeeStepper::BetDataModel> out;
    for (const auto& b : list)
        if (b.Type == kind) out.push_back(b);
    return out;
}

// Adds a handler that plays the click sound before it acts. It adds and does not replace, so
// wiring the same button twice would run the action twice per click. A missing button is skipped.
void OnClick(engine::Button* b, std::function<void()> action) {
    if (!b) return;
    b->on_click.Add([action = std::move(action)] {
        PlayButtonClick();
        action();
    });
}

// The stake stepper (capped at the player's gold) and the three mode buttons both popups have.
template <typename Popup>
void WireStakeAndModes(Popup* popup) {
    // The gold is read at the click, not at wiring, so a balance that changed since then counts.
    // The label is redrawn only when the step succeeded.
    OnClick(popup->AddGoldAmount, [popup] {
        if (popup->stakes.Plus(PlayerGold())) popup->ShowStake();
    });
    OnClick(popup->MinusGoldAmount, [popup] {
        if (popup->stakes.Minus()) popup->ShowStake();
    });
    OnClick(popup->ClassicMode,
            [popup] { popup->ChooseMode(std::string(Constants::GameMode_Classic)); });
    OnClick(popup->ClassicQuick,
            [popup] { popup->ChooseMode(std::string(Constants::GameMode_Quick)); });
    OnClick(popup->ClassicMaster,
            [popup] { popup->ChooseMode(std::string(Constants::GameMode_Master)); });
    OnClick(popup->ButtonClosePopup, [popup] { popup->Hide(); });
}

// A stake text from the backend read as a whole number (0 for none).
double WholeStake(const std::string& text) {
    // Reads leading digits and stops at the first other character: "250.75" goes 2, 25, 250 and
    // ends at the point with 250. Empty text gives 0, and so does a number above 1e12.
    double whole = 0;
    for (char c : text) {
        if (c < '0' || c > '9') break;
        whole = whole * 10 + (c - '0');
        if (whole > 1e12) return 0;
    }
    return whole;
}

}  // namespace

// Null for an empty list or an index outside it, which is how callers learn that there is no
// stake. The pointer leads into `fees`, so replacing the list ends its validity.
const FeeStepper::BetDataModel* FeeStepper::Current() const {
    if (index < 0 || index >= static_cast<int>(fees.size())) return nullptr;
    return &fees[static_cast<std::size_t>(index)];
}

bool FeeStepper::Plus(double gold) {
    // Also covers the empty list: 0 + 1 >= 0 refuses the step.
    if (index + 1 >= static_cast<int>(fees.size())) return false;
    // With fees 50, 100, 500, index 1 and 300 gold, the next fee of 500 is too high and the stake
    // stays at 100. A fee equal to the gold is allowed.
    if (fees[static_cast<std::size_t>(index + 1)].BetAmt > gold) return false;
    ++index;
    return true;
}

bool FeeStepper::Minus() {
    if (index <= 0) return false;
    --index;
    return true;
}

std::string FeeStepper::Label() const {
    const BetDataModel* fee = Current();
    return fee ? records::FormatAmount(fee->BetAmt) + "Coins" : std::string();
}

// Expects the buttons in the order classic, quick, master, the same as `modes` below. A mode that
// matches none of the three leaves every button present in the unchosen colour.
void MarkModeButtons(const std::array<engine::Button*, 3>& buttons, const std::string& mode) {
    // The names are compared as C strings further down, so these constants must end in a zero
    // character.
    const std::array<const char*, 3> modes = {Constants::GameMode_Classic.data(),
                                              Constants::GameMode_Quick.data(),
                                              Constants::GameMode_Master.data()};
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        if (!buttons[i]) continue;
        if (auto* image = buttons[i]->GetGameObject()->GetComponent<engine::Image>())
            image->color = mode == modes[i] ? kModeChosen : kModeOther;
    }
}

// ---- Team-up ----

void PopupVariationTeamUp::Awake() {
    Instance = this;
}

void PopupVariationTeamUp::OnDestroy() {
    // Clears the static only while it still points here, so a popup that registered later is not
    // unhooked by the end of an older one.
    if (Instance == this) Instance = nullptr;
}

// Resets the choice to the first stake and classic mode at each opening. The fee list of an
// earlier opening stays in use until the new one arrives; on the first opening the label shows
// "..." and Create table is disabled.
void PopupVariationTeamUp::Open() {
    GetGameObject()->SetActive(true);
    // Wires the buttons before the popup can be used; `wired_` makes further calls harmless.
    Start();
    Creat = false;
    stakes.index = 0;
    if (InputFieldRoomCode) InputFieldRoomCode->SetTextWithoutNotify("");
    ChooseMode(std::string(Constants::GameMode_Classic));
    ShowStake();
    if (RPCController::Instance)
        RPCController::Instance->GetBetList([](const std::vector<FeeStepper::BetDataModel>& list) {
            // The popup may be gone when the reply arrives, so the callback captures no pointer
            // and looks up Instance at that moment.
            if (Instance) Instance->OnBetList(list);
        });
}

void PopupVariationTeamUp::Hide() {
    GetGameObject()->SetActive(false);
}

void PopupVariationTeamUp::OnBetList(const std::vector<FeeStepper::BetDataModel>& list) {
    // A team-up table is a friends' table: its stakes are the private fee list's.
    stakes.fees = OfKind(list, Utility::GameMode::Private);
    // An index from the previous list could point past the end of this one or at another fee, so
    // it goes back to the first entry.
    stakes.index = 0;
    ShowStake();
}

// Redraws everything that depends on the stake and must follow each change of `stakes`. It also
// publishes the amount in Constants, which keeps its previous value while the list is empty.
void PopupVariationTeamUp::ShowStake() {
    if (TextGoldAmount) TextGoldAmount->text = stakes.Empty() ? std::string("...") : stakes.Label();
    if (const auto* fee = stakes.Current()) Constants::UserBetAmount = fee->BetAmt;
    if (CreateTable) CreateTable->interactable = !stakes.Empty();
}

// Stores the mode in Constants rather than in the popup; OnClickCreateTable reads it from there,
// so the last choice made in either popup counts.
void PopupVariationTeamUp::ChooseMode(const std::string& mode) {
    Constants::GameMode = mode;
    MarkModeButtons({ClassicMode, ClassicQuick, ClassicMaster}, mode);
}

// Asks the backend for a new team-up room at the current stake. The balance is checked before the
// loader appears and before a request goes out. The answer continues in Team_Up_Room.
void PopupVariationTeamUp::OnClickCreateTable() {
    const auto* fee = stakes.Current();
    if (!fee) return;
    if (Preferences::GetPlayingBal(fee->BetAmt) < fee->BetAmt)
        return ShowLobbyPopup(std::string(Constants::MESSAGE_INSUFFICIENT_BALANCE));
    ShowLobbyLoader();
    RoomCodeCreated = true;
    // Kept beyond this call: CreateTeamUpTable hands the same text to the relay once the reply is
    // in.
    string_betamount = records::FormatAmount(fee->BetAmt);
    Constants::UserBetAmount = fee->BetAmt;
    Constants::GameType = kLobbyName;
    if (!RPCController::Instance) return;
    // The fee's id goes along with the amount, because the server settles fees and prizes by id.
    RPCController::Instance->TeamUpRoom({{"lobby", kLobbyName},
                                         {"gameVariation", Constants::GameMode},
                                         {"bet", string_betamount},
                                         {"betId", fee->BetId},
                                         {"playerAction", "play"},
                                         {"userId", Preferences::GetUserId()}},
                                        [](const TeamUpData& data) {
                                            // Looks up Instance when the answer arrives, as the
                                            // popup may have been destroyed while waiting.
                                            if (Instance) Instance->Team_Up_Room(data);
                                        });
}

// Asks the backend which room the typed code belongs to. An empty code ends here with a message,
// before the loader and the request. The answer continues in Join_Room.
void PopupVariationTeamUp::OnClickJoinTable() {
    RoomCode = InputFieldRoomCode ? InputFieldRoomCode->GetText() : "";
    RoomCodeCreated = false;
    if (RoomCode.empty()) return ShowLobbyPopup(kEnterCode);
    ShowLobbyLoader();
    Constants::GameType = kLobbyName;
    if (!RPCController::Instance) return;
    // The code decides the stake and the mode; the popup's own stake is not sent as a choice.
    RPCController::Instance->TeamUpRoom({{"bet", string_betamount},
                                         {"playerAction", "join"},
                                         {"shareCode", RoomCode},
                                         {"userId", Preferences::GetUserId()}},
                                        [](const TeamUpData& data) {
                                            if (Instance) Instance->Join_Room(data);
                                        });
}

// Answer to a create request. It takes only the code and the room name, since stake and mode are
// the ones this popup sent.
void PopupVariationTeamUp::Team_Up_Room(const TeamUpData& data) {
    RoomCode = data.ShareCode.str();
    RoomName = data.RoomName.str();
    CreateTeamUpTable();
}

// Answer to a join request. Mode and stake come from the partner's table and replace the local
// choice; both must be stored before JoinTeamUpTable, which reads them.
void PopupVariationTeamUp::Join_Room(const TeamUpData& data) {
    RoomCode = data.ShareCode.str();
    RoomName = data.RoomName.str();
    Constants::GameMode = data.GameVariation.str();
    string_betamount = data.Bet.str();
    JoinTeamUpTable();
}

// Enters the room as the pair's creator, marked by `creator` "0"; a partner enters the same way
// with "1". The seat counts are set to 4 first, for two pairs of two.
void PopupVariationTeamUp::CreateTeamUpTable() {
    Creat = true;
    Constants::IsTeamUpEnabled = true;
    Utility::NumberOfPlayersPlaying = 4;
    Constants::Player_Max = 4;
    Constants::Player_Mode_Number = 4;
    RelayManager* relay = RelayManager::Instance;
    if (!relay) return;
    relay->creator = "0";
    relay->JoinOrCreateRoomTeamUp(kLobbyName, RoomName, 4, Constants::GameMode, string_betamount);
}

// Differs from CreateTeamUpTable in the `creator` mark and in the stake: no fee entry is at hand
// here, so the amount is read back from the reply's text.
void PopupVariationTeamUp::JoinTeamUpTable() {
    Constants::IsTeamUpEnabled = true;
    Utility::NumberOfPlayersPlaying = 4;
    Constants::Player_Max = 4;
    Constants::Player_Mode_Number = 4;
    Constants::UserBetAmount = WholeStake(string_betamount);
    RelayManager* relay = RelayManager::Instance;
    if (!relay) return;
    relay->creator = "1";
    relay->JoinOrCreateRoomTeamUp(kLobbyName, RoomName, 4, Constants::GameMode, string_betamount);
}

void PopupVariationTeamUp::Start() {
    // Open calls Start directly and the engine may call it too. Without this guard each click
    // would be handled twice, and one press of plus would move two stakes.
    if (wired_) return;
    wired_ = true;
    WireStakeAndModes(this);
    OnClick(CreateTable, [this] { OnClickCreateTable(); });
    OnClick(JoinTable, [this] { OnClickJoinTable(); });
}

// Passes each widget pointer through the clone map. A new pointer member needs an entry here, or a
// clone would keep the pointer it was copied with.
void PopupVariationTeamUp::RemapReferences(const engine::CloneMap& map) {
    map.RemapInPlace(TextGoldAmount);
    for (engine::Button** b : {&AddGoldAmount, &MinusGoldAmount, &ClassicMode, &ClassicQuick,
                               &ClassicMaster, &CreateTable, &JoinTable, &ButtonClosePopup})
        map.RemapInPlace(*b);
    map.RemapInPlace(InputFieldRoomCode);
    map.RemapInPlace(PopupTeamUp);
}

// ---- Four players ----

void PopupVariation4Players::Awake() {
    Instance = this;
}

void PopupVariation4Players::OnDestroy() {
    if (Instance == this) Instance = nullptr;
}

// Same sequence as the team-up popup's Open: show, wire, reset, draw, then request the fees. An
// earlier list stays usable until the new one arrives.
void PopupVariation4Players::Open() {
    GetGameObject()->SetActive(true);
    Start();
    stakes.index = 0;
    ChooseMode(std::string(Constants::GameMode_Classic));
    ShowStake();
    if (RPCController::Instance)
        RPCController::Instance->GetBetList([](const std::vector<FeeStepper::BetDataModel>& list) {
            if (Instance) Instance->OnBetList(list);
        });
}

void PopupVariation4Players::Hide() {
    GetGameObject()->SetActive(false);
}

void PopupVariation4Players::OnBetList(const std::vector<FeeStepper::BetDataModel>& list) {
    // This is a public table, so the stakes are the entries of the Online kind and not the private
    // ones.
    stakes.fees = OfKind(list, Utility::GameMode::Online);
    stakes.index = 0;
    ShowStake();
}

// Unlike the team-up version it leaves Constants::UserBetAmount alone; OnClickPlay writes that
// amount once the stake is final.
void PopupVariation4Players::ShowStake() {
    if (TextGoldAmount) TextGoldAmount->text = stakes.Empty() ? std::string("...") : stakes.Label();
    if (ButtonPlay) ButtonPlay->interactable = !stakes.Empty();
}

void PopupVariation4Players::ChooseMode(const std::string& mode) {
    Constants::GameMode = mode;
    MarkModeButtons({ClassicMode, ClassicQuick, ClassicMaster}, mode);
}

// Checks stake, balance and relay in this order, each failure leaving before the loader is shown.
// Then it publishes the choice and connects; the random join follows in the callback.
void PopupVariation4Players::OnClickPlay() {
    const auto* fee = stakes.Current();
    if (!fee) return;
    Utility::NumberOfPlayersPlaying = kSeats;
    if (Preferences::GetPlayingBal(fee->BetAmt) < fee->BetAmt)
        return ShowLobbyPopup(std::string(Constants::MESSAGE_INSUFFICIENT_BALANCE));
    RelayManager* relay = RelayManager::Instance;
    if (!relay) return ShowLobbyPopup(LobbyController::kNoInternet);
    ShowLobbyLoader();
    // A copy, not the pointer: a new fee list would replace the vector that `fee` points into
    // while the connection is still being made.
    betData = *fee;
    Constants::IsTeamUpEnabled = false;
    Constants::GameType = "four_player";
    Constants::GamePlay = std::string(Constants::GamePlay_MultiPlayer);
    Constants::Player_Mode_Number = kSeats;
    // The stake goes into the online dialog's statics as well, and the join below takes its amount
    // text from there.
    MultiplayerModeDialogController::string_BetAmount = records::FormatAmount(fee->BetAmt);
    MultiplayerModeDialogController::betData = *fee;
    Constants::UserBetAmount = fee->BetAmt;
    // The callback captures nothing and works from statics, so it does not depend on this popup
    // still being alive. They are all set before this call, in case the connection is ready and
    // the callback runs at once.
    relay->ConnectToRelay([] {
        if (!RelayManager::Instance) return;
        const auto& bet = betData;
        RelayManager::Instance->JoinRandomRoom("multiplayer", "", kSeats, Constants::GameMode,
                                               MultiplayerModeDialogController::string_BetAmount,
                                               std::string(records::EnumName(bet.Type)), bet.BetId);
    });
}

void PopupVariation4Players::Start() {
    // Guards against double wiring, since Open calls this as well as the engine.
    if (wired_) return;
    wired_ = true;
    WireStakeAndModes(this);
    OnClick(ButtonPlay, [this] { OnClickPlay(); });
}

void PopupVariation4Players::RemapReferences(const engine::CloneMap& map) {
    map.RemapInPlace(TextGoldAmount);
    for (engine::Button** b : {&AddGoldAmount, &MinusGoldAmount, &ClassicMode, &ClassicQuick,
                               &ClassicMaster, &ButtonPlay, &ButtonClosePopup})
        map.RemapInPlace(*b);
    map.RemapInPlace(Popup4Players);
}

// ---- Views ----

namespace {

// The widgets a popup has to keep. The plate and the coin are decoration and are not handed back.
struct StakeRow {
    engine::Text* label;
    engine::Button* minus;
    engine::Button* plus;
};

// The stake: a minus button, the stake on a gold plate, a plus button.
StakeRow MakeStakeRow(GameObject* panel, float top_y) {
    // `top_y` counts from the panel's top edge and is negative going down: -360 puts the row at
    // -450, below its caption.
    MakeCaption("CaptionStake", panel, top_y, "Stake");
    GameObject* row =
        ui::MakeUiObject("Stake", panel, Layout{{900, 150}, {0, top_y - 90}, {0.5f, 1}});
    StakeRow r{};
    r.minus =
        ui::MakeButton("MinusGoldAmount", row, Layout{{150, 130}, {-330, 0}}, "-", look::kRed);
    ui::MakeImage("Plate", row, Layout{{440, 130}, {0, 0}}, "rounded", look::kGold);
    ui::MakeImage("Coin", row, Layout{{70, 70}, {-160, 0}}, "icon_coins", Color::White());
    // The text is only a sample; ShowStake replaces it when the popup opens.
    r.label = ui::MakeText("TextGoldAmount", row, Layout{{300, 110}, {40, 0}}, "50Coins", 50,
                           Color::White(), engine::FontStyle::kBold);
    r.label->wrap = false;
    r.plus = ui::MakeButton("AddGoldAmount", row, Layout{{150, 130}, {330, 0}}, "+", look::kGreen);
    return r;
}

// Returns the buttons as classic, quick, master, and the builders below assign them by that index.
std::array<engine::Button*, 3> MakeModeButtons(GameObject* panel, float top_y) {
    MakeCaption("CaptionMode", panel, top_y, "Game mode");
    std::array<engine::Button*, 3> buttons{};
    const char* names[3] = {"ClassicMode", "ClassicQuick", "ClassicMaster"};
    const char* titles[3] = {"Classic", "Quick", "Master"};
    // The x positions are -300, 0 and 300; with a width of 270 this leaves gaps of 30.
    for (int i = 0; i < 3; ++i)
        buttons[static_cast<std::size_t>(i)] = ui::MakeButton(
            names[i], panel,
            Layout{{270, 120}, {-300.0f + 300.0f * static_cast<float>(i), top_y - 150}, {0.5f, 1}},
            titles[i], kModeOther);
    return buttons;
}

}  // namespace

// Creates the widgets and fills in the popup's pointers, but wires no clicks itself; that happens
// in Start. Offsets are measured from the panel's top edge, so a block that grows means moving
// those under it.
PopupVariationTeamUp* BuildPopupVariationTeamUp(GameObject* parent) {
    DialogFrame frame = MakeDialogFrame("PopupVariationTeamUp", parent, {960, 1560}, "Team Up");
    auto* popup = frame.root->AddComponent<PopupVariationTeamUp>();
    popup->PopupTeamUp = frame.root;
    popup->ButtonClosePopup = frame.close;
    ui::MakeText("TxtTeamHelp", frame.panel, Layout{{860, 110}, {0, -250}, {0.5f, 1}},
                 "You and a friend against another pair. Partners sit opposite each other.", 36,
                 look::kMuted);
    StakeRow stake = MakeStakeRow(frame.panel, -360);
    popup->TextGoldAmount = stake.label;
    popup->MinusGoldAmount = stake.minus;
    popup->AddGoldAmount = stake.plus;
    auto modes = MakeModeButtons(frame.panel, -640);
    popup->ClassicMode = modes[0];
    popup->ClassicQuick = modes[1];
    popup->ClassicMaster = modes[2];
    popup->CreateTable =
        ui::MakeButton("CreateTable", frame.panel, Layout{{600, 140}, {0, -960}, {0.5f, 1}},
                       "Create table", look::kGreen);
    ui::MakeImage("Divider", frame.panel, Layout{{820, 4}, {0, -1080}, {0.5f, 1}}, "square",
                  look::kChipOff);
    MakeCaption("CaptionCode", frame.panel, -1110, "Partner's code");
    engine::Image* back =
        ui::MakeImage("InputFieldRoomCode", frame.panel,
                      Layout{{500, 130}, {-180, -1200}, {0.5f, 1}}, "rounded", look::kChipOff);
    auto* input = back->GetGameObject()->AddComponent<engine::InputField>();
    // The field is for digits, at most 16, yet the code is read and sent as text, so leading zeros
    // survive.
    input->content_type = engine::InputContentType::kIntegerNumber;
    input->character_limit = 16;
    input->font_size = 50;
    input->text_color = look::kInk;
    input->alignment = engine::TextAnchor::kMiddleCenter;
    input->placeholder = "Code";
    popup->InputFieldRoomCode = input;
    popup->JoinTable =
        ui::MakeButton("JoinTable", frame.panel, Layout{{320, 130}, {270, -1200}, {0.5f, 1}},
                       "Join table", look::kBlue);
    return popup;
}

// Uses the same stake and mode blocks at the same heights as the team-up popup, on a shorter panel
// without the code section.
PopupVariation4Players* BuildPopupVariation4Players(GameObject* parent) {
    DialogFrame frame = MakeDialogFrame("PopupVariation4Players", parent, {960, 1100}, "4 Players");
    auto* popup = frame.root->AddComponent<PopupVariation4Players>();
    popup->Popup4Players = frame.root;
    popup->ButtonClosePopup = frame.close;
    ui::MakeText("TxtFourHelp", frame.panel, Layout{{860, 110}, {0, -250}, {0.5f, 1}},
                 "Four seats, one pot: the first home takes it.", 36, look::kMuted);
    StakeRow stake = MakeStakeRow(frame.panel, -360);
    popup->TextGoldAmount = stake.label;
    popup->MinusGoldAmount = stake.minus;
    popup->AddGoldAmount = stake.plus;
    auto modes = MakeModeButtons(frame.panel, -640);
    popup->ClassicMode = modes[0];
    popup->ClassicQuick = modes[1];
    popup->ClassicMaster = modes[2];
    // Anchored to the panel's bottom edge, unlike the blocks above it, so it moves along when the
    // panel's height changes.
    popup->ButtonPlay = ui::MakeButton(
        "ButtonPlay", frame.panel, Layout{{560, 150}, {0, 100}, {0.5f, 0}}, "Play", look::kGreen);
    return popup;
}

}  // namespace korvani::online
