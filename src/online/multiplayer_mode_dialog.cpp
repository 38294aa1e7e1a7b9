/*
 * Runs the lobby dialog for an online match, from the choice of seats, colour, mode and entry fee
 * to the request for a room. Init opens it with default choices and asks for the fee list,
 * OnBetList keeps the online fees, and SetBetDataList turns them into tables behind a free one.
 * Picking a table goes through SetBetData to GameJoin, which checks the balance and joins a room
 * once the relay is connected. The chosen table is static, and Constants and Preferences carry the
 * other choices onward, so replies and connections that finish late need no pointer to the dialog.
 * The builder at the end creates the views and must run before Init.
 */
#include "online/multiplayer_mode_dialog.h"

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "backend/preferences.h"
#include "backend/rpc_controller.h"
#include "online/click_sound.h"
#include "online/lobby_controller.h"
#include "online/lobby_look.h"
#include "online/relay_manager.h"
#include "records/constants.h"
#include "records/record.h"
#include "records/wire.h"
#include "ui/dialog_views.h"
#include "ui/view_builder.h"

namespace korvani::online {

using engine::Color;
using engine::GameObject;
using records::Constants;
using records::Utility;
using ui::Layout;

namespace {

constexpr std::size_t kFeeColumns = 3;

// Switches the toggle at index on before the others go off, so there is no moment with none on.
// With an index of N or more nothing is switched on and every toggle goes off.
template <std::size_t N>
void SwitchOnly(const std::array<engine::Toggle*, N>& toggles, std::size_t index) {
    if (index < N && toggles[index]) toggles[index]->SetIsOn(true);
    for (std::size_t i = 0; i < N; ++i)
        if (i != index && toggles[i]) toggles[i]->SetIsOn(false);
}

}  // namespace

// Reads the static betData, so the answer follows the last table picked. Play mode FREE leads to
// the free lobby even when that table has a fee.
std::string MultiplayerModeDialogController::LobbyName() {
    return Preferences::GetPlayMode() == Utility::PlayMode::FREE || IsFreeTable(betData)
               ? "multiplayer_free"
               : "multiplayer";
}

// BetId is left as constructed; IsFreeTable needs it empty to recognise this record.
MultiplayerModeDialogController::BetDataModel MultiplayerModeDialogController::FreeTable() {
    BetDataModel free;
    free.Type = Utility::GameMode::None;
    free.BetAmt = 0;
    free.WinAmt = 0;
    return free;
}

// Both conditions count: a listed table with a fee of 0 but an id of its own is not the free
// table. The exact comparison with 0 works because FreeTable assigns that very value.
bool MultiplayerModeDialogController::IsFreeTable(const BetDataModel& record) {
    return record.BetAmt == 0 && record.BetId.empty();
}

void MultiplayerModeDialogController::Init(int seats) {
    if (seats < 2 || seats > 4) seats = 2;
    if (TxtTitle) TxtTitle->text = fmt::format("{} Player Online", seats);
    GetGameObject()->SetActive(true);
    // Toggles follow their groups only once the whole dialog is enabled, so the shown state is
    // set here rather than in OnEnable.
    quiet_ = true;
    // Set directly because the toggle below changes while quiet_ is on, when a switch does not
    // count as the player's choice. Index 3 in ColourToggles is Blue, and the two must agree. The
    // mode is handled the same way, with toggle 0 and the Classic name.
    colorIndex = static_cast<int>(Utility::ColorIndex::Blue);
    SwitchOnly(ColourToggles(), 3);
    if (toggle3Player) toggle3Player->GetGameObject()->SetActive(false);
    SwitchOnly(ModeToggles(), 0);
    Constants::GameMode = std::string(Constants::GameMode_Classic);
    quiet_ = false;
    // The seat toggle follows the seats asked for (the 4-player button opens with four).
    ChooseSeats(seats);
    if (DataLoader) DataLoader->SetActive(true);
    // The reply looks the dialog up through Instance instead of capturing this, since the dialog
    // may be destroyed before the list arrives.
    if (RPCController::Instance)
        RPCController::Instance->GetBetList([](const std::vector<BetDataModel>& list) {
            if (Instance) Instance->OnBetList(list);
        });
}

void MultiplayerModeDialogController::Hide() {
    if (DataLoader) DataLoader->SetActive(false);
    // Deactivating leads to OnDisable, which removes the listeners; a later Init activates the
    // dialog and wires them again.
    GetGameObject()->SetActive(false);
}

void MultiplayerModeDialogController::OnBetList(const std::vector<BetDataModel>& list) {
    if (DataLoader) DataLoader->SetActive(false);
    BetList.clear();
    // Records of other types are dropped here, so BetList holds just what can be offered, and
    // ChooseSeats can rebuild the tables from it without a new request.
    for (const auto& b : list)
        if (b.Type == Utility::GameMode::Online) BetList.push_back(b);
    // The notice concerns fee tables alone; the free table is still offered when the list is
    // empty.
    if (TxtNoFees) TxtNoFees->GetGameObject()->SetActive(BetList.empty());
    SetBetDataList(BetList);
}

// Replaces all table views: the old ones are destroyed, then one copy of the template is made per
// table. Without a template the old views still go and nothing replaces them.
void MultiplayerModeDialogController::SetBetDataList(const std::vector<BetDataModel>& list) {
    for (BetItem* item : BetItems)
        if (item) GameObject::Destroy(item->GetGameObject());
    BetItems.clear();
    if (FreeItem) GameObject::Destroy(FreeItem->GetGameObject());
    FreeItem = nullptr;
    betID.clear();
    if (!betItem) return;
    // The free table comes first, whatever the fee list holds: the referee serves free rooms in
    // their own lobby, where nothing is staked.
    std::vector<BetDataModel> tables{FreeTable()};
    tables.insert(tables.end(), list.begin(), list.end());
    for (std::size_t i = 0; i < tables.size(); ++i) {
        const BetDataModel& record = tables[i];
        GameObject* copy = GameObject::Instantiate(betItem->GetGameObject(), BetPanel);
        // Tables fill the grid row by row. Index 4, for example, gives column 1 and row 1, so it
        // sits at x = -300 + 300 = 0 and y = 110 - 220 = -110.
        const float column = static_cast<float>(i % kFeeColumns);
        const float row = static_cast<float>(i / kFeeColumns);
        if (auto* rect = copy->GetComponent<engine::RectTransform>())
            rect->SetAnchoredPosition({-300.0f + 300.0f * column, 110.0f - 220.0f * row});
        copy->SetActive(true);
        auto* item = copy->GetComponent<BetItem>();
        if (!item) continue;
        // Cleared without notifying, so that resetting a copy is not taken for a pick, which would
        // join a room at once.
        if (item->Toggle) item->Toggle->SetIsOnWithoutNotify(false);
        item->SetData(record, player_total_Count, [](const BetDataModel& chosen) {
            if (Instance) Instance->SetBetData(chosen);
        });
        // These texts are set after SetData so that they stand whatever it wrote. The free view is
        // kept in FreeItem, apart from BetItems, and is therefore destroyed separately on the next
        // rebuild.
        if (i == 0) {
            copy->SetName("FreeTable");
            if (item->TxtBetAmount) item->TxtBetAmount->text = kFreeTableText;
            if (item->TxtWinAmount) item->TxtWinAmount->text = kFreeTablePrize;
            FreeItem = item;
            continue;
        }
        BetItems.push_back(item);
    }
}

// Picking a table is also the start: there is no further confirmation. The fields are filled first
// because GameJoin takes the fee from betData.
void MultiplayerModeDialogController::SetBetData(const BetDataModel& record) {
    betID = record.BetId;
    // Stays -1 when no listed table has the id, as for the free table. If two tables share an id,
    // the later one wins.
    SelectedBetIndex = -1;
    for (std::size_t i = 0; i < BetList.size(); ++i)
        if (BetList[i].BetId == record.BetId) SelectedBetIndex = static_cast<int>(i);
    BetAmount = record.BetAmt;
    WinAmount = record.WinAmt;
    betData = record;
    Constants::UserBetAmount = record.BetAmt;
    GameJoin(player_total_Count);
}

// Returns true once the connection has been requested, which does not yet mean that a room was
// joined. Colour and seat count are stored before the checks, so they remain changed after a false
// return.
bool MultiplayerModeDialogController::GameJoin(int seats) {
    Preferences::SetTokenColor(colorIndex);
    Constants::Player_Mode_Number = seats;
    Utility::NumberOfPlayersPlaying = seats;
    const double fee = betData.BetAmt;
    // A balance equal to the fee is enough; only a smaller one is refused.
    if (Preferences::GetPlayingBal(fee) < fee) {
        if (LobbyController::Instance)
            LobbyController::Instance->ShowMessagePopup(
                std::string(Constants::MESSAGE_INSUFFICIENT_BALANCE));
        return false;
    }
    RelayManager* relay = RelayManager::Instance;
    if (!relay) {
        if (LobbyController::Instance)
            LobbyController::Instance->ShowMessagePopup(LobbyController::kNoInternet);
        return false;
    }
    if (LobbyController::Instance) LobbyController::Instance->ShowLoader();
    // Seats and fee are captured as they were at the pick, while the mode and betData are read
    // when the connection is ready. Only static members are used, so the callback does not depend
    // on the dialog still existing. The relay manager is looked up again because it may have gone
    // in the meantime.
    relay->ConnectToRelay([seats, fee] {
        string_BetAmount = records::FormatAmount(fee);
        Constants::UserBetAmount = fee;
        if (!RelayManager::Instance) return;
        RelayManager::Instance->JoinRandomRoom(
            LobbyName(), "", seats, Constants::GameMode, string_BetAmount,
            std::string(records::EnumName(betData.Type)), betData.BetId);
    });
    return true;
}

void MultiplayerModeDialogController::ChooseSeats(int seats) {
    if (seats < 2 || seats > 4) return;
    // The earlier value is restored rather than false, so a caller that is already quiet stays
    // quiet. Without the quiet span, switching the seat toggles here could call this method again
    // through their listeners.
    const bool was_quiet = quiet_;
    quiet_ = true;
    SwitchOnly(SeatToggles(), static_cast<std::size_t>(seats - 2));
    quiet_ = was_quiet;
    player_total_Count = seats;
    // The title names the seats chosen, also when the seat toggles change them.
    if (TxtTitle) TxtTitle->text = fmt::format("{} Player Online", seats);
    // Must follow the new player_total_Count, which SetBetDataList hands to each table view; the
    // views made for the old seat count are thrown away.
    SetBetDataList(BetList);
}

void MultiplayerModeDialogController::OnEnable() {
    // Instance stays set while the dialog is hidden, so a list that arrives after Hide is still
    // stored. OnDestroy is what clears it.
    Instance = this;
    if (BetPanel) BetPanel->SetActive(true);
    Wire();
}

void MultiplayerModeDialogController::OnDisable() {
    Unwire();
}

void MultiplayerModeDialogController::OnDestroy() {
    // The check keeps a dialog that is being destroyed from clearing the entry of another one
    // enabled after it.
    if (Instance == this) Instance = nullptr;
}

void MultiplayerModeDialogController::Wire() {
    // Clearing first keeps a repeated call from attaching a second set, which would run each
    // choice twice.
    Unwire();
    listeners_.quiet = [this] { return quiet_; };
    const auto seats = SeatToggles();
    // Toggle position plus 2 is the seat count, so i = 2 chooses four seats. ChooseSeats uses the
    // reverse, seats - 2.
    for (int i = 0; i < 3; ++i)
        listeners_.OnToggleOn(seats[static_cast<std::size_t>(i)],
                              [this, i] { ChooseSeats(i + 2); });
    const auto colours = ColourToggles();
    for (int i = 0; i < 4; ++i)
        listeners_.OnToggleOn(colours[static_cast<std::size_t>(i)], [this, i] { colorIndex = i; });
    const auto modes = ModeToggles();
    for (std::size_t i = 0; i < kGameModes.size(); ++i) {
        // Each listener keeps its own copy of the name, as it outlives this loop. ModeToggles,
        // HelpButtons and kGameModes must share one order, or a button would open the wrong mode's
        // page.
        const std::string mode = kGameModes[i];
        listeners_.OnToggleOn(modes[i], [mode] { Constants::GameMode = mode; });
        listeners_.OnClick(HelpButtons[i], [this, mode] {
            if (GameModeHelpDialog* page = HelpPages.Find(mode)) page->InitDialog();
        });
    }
    listeners_.OnClick(ButtonClosePopup, [this] { Hide(); });
}

void MultiplayerModeDialogController::Unwire() {
    listeners_.Clear();
}

// After cloning, the copied pointers are exchanged for their counterparts in the clone. The loops
// work on the members themselves, through pointers or references, because remapping a local copy
// would change nothing. A new pointer to a view built inside the dialog belongs here too.
void MultiplayerModeDialogController::RemapReferences(const engine::CloneMap& map) {
    for (engine::Toggle** t :
         {&toggle2Player, &toggle3Player, &toggle4Player, &toggleRed, &toggleGreen, &toggleYellow,
          &toggleBlue, &toggleClassic, &toggleQuick, &toggleMaster, &toggleFreeToPlay})
        map.RemapInPlace(*t);
    for (engine::Button*& b : HelpButtons)
        map.RemapInPlace(b);
    for (GameModeHelpDialog*& page : HelpPages.pages)
        map.RemapInPlace(page);
    map.RemapInPlace(betItem);
    map.RemapInPlace(FreeItem);
    map.RemapInPlace(TxtTitle);
    map.RemapInPlace(DataLoader);
    map.RemapInPlace(BetPanel);
    map.RemapInPlace(TxtNoFees);
    map.RemapInPlace(ButtonClosePopup);
}

// ---- View ----

namespace {

constexpr float kPanelWidth = 960;

// One fee view: a gold chip with the fee, the prize below and the waiting players.
BetItem* MakeBetItemTemplate(GameObject* parent) {
    GameObject* body =
        ui::MakeImage("BetItem", parent, Layout{{270, 200}, {0, 0}}, "button", look::kGold)
            ->GetGameObject();
    auto* item = body->AddComponent<BetItem>();
    item->Button = body->AddComponent<engine::Button>();
    item->TxtBetAmount = ui::MakeText("TxtBetAmount", body, Layout{{260, 60}, {0, 55}}, "", 32,
                                      Color::White(), engine::FontStyle::kBold);
    item->TxtBetAmount->wrap = false;
    ui::MakeText("TxtWin", body, Layout{{250, 36}, {0, 14}}, "Win", 28, Color{1, 1, 1, 0.85f});
    item->TxtWinAmount = ui::MakeText("TxtWinAmount", body, Layout{{260, 56}, {0, -24}}, "", 38,
                                      Color::White(), engine::FontStyle::kBold);
    item->TxtWinAmount->wrap = false;
    item->TxtOnlinePlayer = ui::MakeText("TxtOnlinePlayer", body, Layout{{250, 36}, {0, -70}}, "",
                                         26, Color{1, 1, 1, 0.9f});
    // The template itself stays hidden; SetBetDataList activates each copy it makes.
    body->SetActive(false);
    return item;
}

}  // namespace

MultiplayerModeDialogController* BuildMultiplayerModeDialog(GameObject* parent) {
    DialogFrame frame =
        MakeDialogFrame("MultiplayerModeDialog", parent, {kPanelWidth, 1720}, "2 Player Online");
    auto* dialog = frame.root->AddComponent<MultiplayerModeDialogController>();
    dialog->TxtTitle = frame.title;
    dialog->ButtonClosePopup = frame.close;

    MakeCaption("CaptionPlayers", frame.panel, -240, "Players");
    engine::ToggleGroup* seats = MakeToggleRow("Seats", frame.panel, -340, 120);
    engine::Toggle** seat_slots[3] = {&dialog->toggle2Player, &dialog->toggle3Player,
                                      &dialog->toggle4Player};
    const float seat_x[3] = {-200, 0, 200};
    for (int i = 0; i < 3; ++i) {
        *seat_slots[i] =
            MakeChipToggle("toggle" + std::to_string(i + 2) + "Player", seats->GetGameObject(),
                           Layout{{360, 110}, {i == 2 ? 200.0f : seat_x[i], 0}},
                           std::to_string(i + 2) + " Players", seats, 42);
    }

    MakeCaption("CaptionColour", frame.panel, -460, "Your colour");
    engine::ToggleGroup* colours = MakeToggleRow("Colours", frame.panel, -560, 150);
    engine::Toggle** colour_slots[4] = {&dialog->toggleRed, &dialog->toggleGreen,
                                        &dialog->toggleYellow, &dialog->toggleBlue};
    const char* colour_names[4] = {"toggleRed", "toggleGreen", "toggleYellow", "toggleBlue"};
    for (int i = 0; i < 4; ++i) {
        *colour_slots[i] = MakeColourToggle(
            colour_names[i], colours->GetGameObject(),
            Layout{{150, 150}, {-300.0f + 200.0f * static_cast<float>(i), 0}}, i, colours);
    }

    MakeCaption("CaptionMode", frame.panel, -730, "Game mode");
    engine::ToggleGroup* modes = MakeToggleRow("Modes", frame.panel, -920, 270);
    engine::Toggle** mode_slots[4] = {&dialog->toggleClassic, &dialog->toggleQuick,
                                      &dialog->toggleMaster, &dialog->toggleFreeToPlay};
    for (std::size_t i = 0; i < kGameModes.size(); ++i) {
        const std::string mode = kGameModes[i];
        // Modes form two rows of two: index 3 lands at x = 200, y = -75. Its help button is
        // centred 210 further right, at 410; half a chip (160) and half a button (42) leave a gap
        // of 8.
        const float x = (i % 2 == 0) ? -250.0f : 200.0f;
        const float y = (i < 2) ? 75.0f : -75.0f;
        *mode_slots[i] = MakeChipToggle("toggle" + mode, modes->GetGameObject(),
                                        Layout{{320, 110}, {x, y}}, GameModeTitle(mode), modes, 40);
        dialog->HelpButtons[i] = MakeHelpButton("BtnHelp" + mode, modes->GetGameObject(),
                                                Layout{{84, 84}, {x + 210, y}});
    }

    MakeCaption("CaptionFee", frame.panel, -1100, "Entry fee");
    GameObject* fees =
        ui::MakeUiObject("BetPanel", frame.panel, Layout{{900, 440}, {0, -1400}, {0.5f, 1}});
    // The loader and the empty notice are children of this panel, so they can be seen only while
    // it is active; OnEnable sees to that.
    dialog->BetPanel = fees;
    dialog->betItem = MakeBetItemTemplate(frame.panel);
    dialog->TxtNoFees = ui::MakeText("TxtNoFees", fees, Layout{{900, 80}, {0, 0}},
                                     "No entry fees to choose from right now", 38, look::kMuted);
    dialog->TxtNoFees->GetGameObject()->SetActive(false);
    GameObject* loader =
        ui::MakeImage("DataLoader", fees, Layout{{110, 110}, {0, 0}}, "spinner", look::kGold)
            ->GetGameObject();
    loader->AddComponent<ui::Spin>();
    loader->SetActive(false);
    dialog->DataLoader = loader;
    return dialog;
}

}  // namespace korvani::online
