/*
 * Runs a match on the client, from seating the players to showing the result. Offline it is its
 * own referee: TurnIndicator asks the rules library who plays next, FindMovablePins offers pins
 * for the rolled value, and OnClickToken computes the move, keeps its result and hands the pins to
 * PinMovement; the next GetPlayerTurn consumes that roll and result. Online, received records
 * drive the same seats through SetPlayerData, GetPlayerTurn(turnModel) and PinMove, while the
 * player's choices leave as RaiseEvent messages. Both ways share SnapshotState, which rebuilds the
 * rules' board from the scene's pins. SetPlayerPositions must come before lookups by position,
 * since GetPlayer and GetContainer compare the numbers it stores.
 */
#include "match/game_controller.h"

#include <algorithm>
#include <random>
#include <set>

#include <spdlog/spdlog.h>
#include <nlohmann/json.hpp>

#include "backend/picture_cache.h"
#include "computer/bot_movement.h"
#include "engine/audio.h"
#include "engine/scene.h"
#include "engine/time.h"
#include "engine/ui.h"
#include "engine/world_components.h"
#include "match/action_time_controller.h"
#include "match/dice_controller.h"
#include "match/kill1_to_enter_hnadeller.h"
#include "match/match_popups.h"
#include "match/match_settings.h"
#include "match/mode_controls.h"
#include "match/pin_container_handller.h"
#include "match/pin_handeller.h"
#include "match/player_controller.h"
#include "match/waiting_dialog_controller.h"
#include "movement/pin_movement.h"
#include "online/relay_manager.h"
#include "records/wire.h"
#include "rules/computer.h"
#include "ui/player_pictures.h"

namespace korvani::match {

// Set in Awake and cleared in OnDestroy. Callbacks that may fire after a scene change go through
// this pointer and test it, instead of holding `this`.
GameController* GameController::instance = nullptr;
bool GameController::IsDiceTouchDeActive = false;
int GameController::PlayerTurnIndex = 0;
int GameController::NumberOfMovablePins = 0;
bool GameController::IsFirstTurn = true;
int GameController::CurrentTurn = 0;
// Goes up with accepted turns and moves from the authority. The dice keep the value from the start
// of a roll, so a difference tells them the room has decided something since. Start does not set
// it back.
std::uint64_t GameController::RoomDecisions = 0;
bool GameController::IsGameStart = false;
engine::Event<> GameController::OnUndoDiceTimeOut;
// Takes the event name and its JSON body. It may be empty, so each use tests it first.
std::function<void(const std::string&, const std::string&)> GameController::RaiseEvent;
std::function<void(const std::string&)> GameController::LoadSceneHook;

namespace {

// The sprite a seat's picture shows, for the result dialogs to show the same face.
std::string SeatPictureSprite(const PlayerController* seat) {
    return seat && seat->ImgProfilePic ? seat->ImgProfilePic->sprite : std::string();
}

using movement::PinMovement;

constexpr float kWinParticleSeconds = 1.5f;
constexpr float kHighlightHigh = 0.9f;
constexpr float kHighlightLow = 0.4f;
constexpr float kHighlightStep = 0.03f;
// Where an offer ring sits under its pin.
constexpr float kRingY = -1.48f;
constexpr float kRingZ = -0.51f;

// The object's own renderer wins, then the first one found on a direct child; deeper levels are
// not searched. Null means there is nothing to tint.
engine::SpriteRenderer* SurfaceOf(engine::GameObject* object) {
    if (!object) return nullptr;
    if (auto* r = object->GetComponent<engine::SpriteRenderer>()) return r;
    for (int i = 0; i < object->ChildCount(); ++i)
        if (auto* r = object->GetChild(i)->GetComponent<engine::SpriteRenderer>()) return r;
    return nullptr;
}

// A missing colour, object or renderer leaves everything as it was, so callers can pass the result
// of GetMaterialTexture without checking it.
void Tint(engine::GameObject* object, std::optional<engine::Color> c) {
    if (!c) return;
    if (auto* r = SurfaceOf(object)) r->color = *c;
}

// Accepts a text only when all of it is one number that fits an int: "12" gives 12, while "",
// "12a" and "abc" give none. Callers choose between a fallback and dropping the message.
std::optional<int> ParseInt(const std::string& text) {
    if (text.empty()) return std::nullopt;
    std::size_t used = 0;
    try {
        const long v = std::stol(text, &used);
        // `used` is where parsing stopped, so "12a" fails with 2 against a length of 3. The range
        // test matters where long has 64 bits: 3000000000 parses there but does not fit an int.
        if (used != text.size() || v < INT32_MIN || v > INT32_MAX) return std::nullopt;
        return static_cast<int>(v);
    } catch (...) {
        return std::nullopt;
    }
}

// -1 is the yard and anything above 56 counts as finished, which leaves 57 as the last valid
// index.
constexpr bool ValidBoardIndex(int i) {
    return i >= -1 && i <= 57;
}

// Booleans travel in the events as these capitalised words inside strings, not as JSON true and
// false.
std::string BoolText(bool b) {
    return b ? "True" : "False";
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Scene life

void GameController::Awake() {
    instance = this;
    // Three slots, one for each seat besides the player's own. Position -1 means no seat, and
    // false marks the slot as free.
    searchingInfoList = {{1, -1, false}, {2, -1, false}, {3, -1, false}};
    IsCanShowSearching = true;
    // A source that is already set is kept, so rolls can be made predictable from outside. The
    // generator sits behind a shared pointer, so copies of the function continue one sequence
    // instead of each repeating it.
    if (!DiceSource) {
        DiceSource = [rng = std::make_shared<std::mt19937>(std::random_device{}())] {
            return std::uniform_int_distribution<int>(1, 6)(*rng);
        };
    }
    if (IsOffline()) {
        if (PrivateTablePanel) PrivateTablePanel->SetActive(false);
        if (SearchingPanel) SearchingPanel->SetActive(false);
        PlaySound("GameStart");
    }
    // The dice picker belongs to the "Master" variant, and only offline, where this client draws
    // the dice: a chosen number is the next roll of the person on turn. Online the referee draws
    // every value and reads no chosen one, so the picker would promise what it cannot do.
    if (MasterDicePanel)
        MasterDicePanel->SetActive(IsOffline() && Mode() == rules::GameMode::Master);
}

void GameController::OnEnable() {
    // Start reads this list for the offline colours. Until it holds four entries, SetColor skips
    // offline seats and Start falls back to the seat number.
    ColorIndexList = GetBoardColorOrder(settings::TokenColor());
}

void GameController::OnDisable() {
    // The warning sound loops, so it would not end by itself.
    StopTurnWarning();
}

void GameController::OnDestroy() {
    // Another controller may have taken over `instance` by now; its claim must not be wiped.
    if (instance == this) instance = nullptr;
}

void GameController::Start() {
    // The static fields outlive the scene, so values left by the previous match are put back
    // before the offline set-up below reaches TurnIndicator. With IsFirstTurn set, GetPlayerTurn
    // returns seat 0 without asking the rules about a roll that never happened.
    IsFirstTurn = true;
    PlayerTurnIndex = 0;
    NumberOfMovablePins = 0;
    CurrentTurn = 0;
    IsDiceTouchDeActive = false;
    Allow = true;
    ValidToBlinkContainer = true;
    DiceController::ValidToRoll = true;
    DiceController::LastDiceNumber = 0;
    if (MoveModeDialog) MoveModeDialog->Hide();
    if (WinAmountPanel) WinAmountPanel->SetActive(false);
    if (UndoControl) UndoControl->GetGameObject()->SetActive(false);
    // Comes before the player count is read, for the pot and again for the seats.
    if (IsOffline()) settings::TakeStoredPlayerCount();
    // The bet of each player added up: a bet of 50 with 4 players makes 200.
    const double pot = settings::UserBetAmount() * settings::NumberOfPlayersPlaying();
    settings::SetUserWinningAmount(pot);
    // Only a paid online match has a pot: offline no gold is at stake, whatever fee the last
    // online match left in the settings.
    const bool at_stake = !IsOffline() && pot > 0;
    if (WinningAmount) {
        WinningAmount->text = at_stake ? records::FormatAmount(pot) + " k Gold" : std::string();
        if (engine::GameObject* panel = WinningAmount->GetGameObject()->Parent())
            panel->SetActive(at_stake);
    }
    // Online the seats are left as they are here; SetPlayerData fills them from the received
    // records.
    if (!IsOffline()) return;

    // Offline set-up: names to seats by player count, every seat coloured, seat 0 begins.
    const std::vector<std::string> names = settings::PlayerNames();
    const int players = settings::NumberOfPlayersPlaying();
    // Two players sit opposite each other, so the second name goes to seat 2, not seat 1. A count
    // other than 2 or 3 fills all four seats.
    std::vector<int> seats;
    if (players == 2)
        seats = {0, 2};
    else if (players == 3)
        seats = {0, 1, 2};
    else
        seats = {0, 1, 2, 3};
    std::vector<rec::PlayerdataOffline> records;
    for (std::size_t k = 0; k < seats.size(); ++k) {
        rec::PlayerdataOffline r;
        // Missing names are made up from the running number, not the seat: in a match of two, the
        // second player becomes "Player 2" although it sits on seat 2.
        r.UserName = k < names.size() ? names[k] : "Player " + std::to_string(k + 1);
        r.position = seats[k];
        // The colour goes by seat. With token colour 2 the list is 2, 3, 0, 1, so seat 0 gets
        // colour 2 and seat 2 gets colour 0.
        r.ColorIndex = ColorIndexList.size() == 4
                           ? ColorIndexList[static_cast<std::size_t>(seats[k])]
                           : seats[k];
        records.push_back(r);
    }
    // Offline, position and seat number are the same, which lets the turn cycle pass a seat index
    // to GetPlayer. The positions must be set first, because the data step below finds each pin
    // container by its position.
    std::vector<rec::PositionModel> positions(4);
    for (int i = 0; i < 4; ++i)
        positions[static_cast<std::size_t>(i)].Pos = i;
    SetPlayerPositions(positions);
    SetPlayerDataForOfflineMode(records);
    // Comes last to colour the seats nobody plays as well, such as 1 and 3 in a match of two.
    SetColor(positions);
    TurnIndicator();
}

// ---------------------------------------------------------------------------------------------
// Set-up

std::vector<int> GameController::GetBoardColorOrder(int color) {
    // Rotates 0..3 so that the chosen colour comes first and the rest follow in board order: 2
    // gives 2, 3, 0, 1. A colour outside 0..3 gives the plain order 0, 1, 2, 3.
    std::vector<int> out;
    for (int c = 0; c < 4; ++c)
        if (c >= color) out.push_back(c);
    for (int c = 0; c < 4; ++c)
        if (c < color) out.push_back(c);
    return out;
}

void GameController::SetPlayerPositions(const std::vector<rec::PositionModel>& list) {
    // The place in the list is the seat's array index, and Pos is the board position it stands
    // for. A short list leaves the remaining seats alone, and entries past the fourth are ignored.
    for (std::size_t i = 0; i < 4 && i < list.size(); ++i) {
        const int pos = list[i].Pos;
        if (pos < 0 || pos > 3) {
            spdlog::warn("SetPlayerPositions: position {} for seat {} is outside 0..3; skipped",
                         pos, i);
            continue;
        }
        PlayerController* seat = gamePlayers[i];
        if (!seat) continue;
        seat->Position = pos;
        // The seat and its pin container must carry the same number, or GetPlayer and GetContainer
        // would return pieces of different players for one position.
        if (PinContainers[i]) PinContainers[i]->ContanerIndex = pos;
        // Seats 2 and 3 take the right-hand info panels, see GetPlayerInfoPanel. The dice are
        // split differently: seats 1 and 2 share one side.
        seat->Alignment = i > 1 ? 1 : 0;
        seat->DiceAlignment = (i == 1 || i == 2) ? 1 : 0;
    }
}

void GameController::SetColor(const std::vector<rec::PositionModel>& list) {
    for (std::size_t i = 0; i < list.size() && i < 4; ++i) {
        PlayerController* seat = gamePlayers[i];
        if (!seat) continue;
        // A seat that carries an online player keeps the colour its seat data gave it.
        if (!records::Text(seat->UserId).IsBlank()) continue;
        if (IsOffline()) {
            if (ColorIndexList.size() != 4) continue;
            PaintSeat(seat, ColorIndexList[i]);
            continue;
        }
        // Online the referee colours every position by its number (its seat data and turns
        // name them so); an empty seat shows the colour of the position it stands for, which
        // is the same on every player's screen.
        const int pos = list[i].Pos;
        if (pos < 0 || pos > 3) {
            spdlog::warn("SetColor: position {} for seat {} is outside 0..3; skipped", pos, i);
            continue;
        }
        PaintSeat(seat, pos);
    }
}

void GameController::PaintSeat(PlayerController* seat, int c) {
    // A colour outside 0..3 leaves the seat fully untouched, never half painted.
    if (!seat || c < 0 || c > 3) return;
    // Stored as well as painted, because StopBlinking and TurnHighlight later ask the seat for its
    // colour to restore or dim its cells.
    seat->SetColorIndex(c);
    for (engine::GameObject* cell : seat->Cell)
        Tint(cell, GetMaterialTexture(MaterialType::Cell, c));
    for (engine::GameObject* spot : seat->PinBottom)
        Tint(spot, GetMaterialTexture(MaterialType::Pin_Box, c));
    // A pin's surface is looked for from its first child, not from the pin object itself.
    for (PinHandeller* pin : seat->Pins)
        if (pin)
            Tint(pin->GetGameObject()->GetChild(0),
                 GetMaterialTexture(MaterialType::PinTexture, c));
    Tint(seat->CellHome, GetMaterialTexture(MaterialType::Cell_Home, c));
    Tint(seat->WinBox, GetMaterialTexture(MaterialType::WinBox, c));
    Tint(seat->PinsHome, GetMaterialTexture(MaterialType::Pin_Home_Bg, c));
    Tint(seat->ArrowCell, GetMaterialTexture(MaterialType::Arrow, c));
    Tint(seat->LockCell, GetMaterialTexture(MaterialType::Lock, c));
    if (seat->LockCell)
        if (auto* block = seat->LockCell->GetComponent<Kill1ToEnterHnadeller>())
            block->SetBlockColor(c);
    // The seat's panel and the frame of its dice wear the player's colour too.
    if (seat->ImgProfileContainer) {
        // The sprite depends on Alignment, so SetPlayerPositions has to run before a seat is
        // painted.
        seat->ImgProfileContainer->sprite = GetPlayerInfoPanel(seat->Alignment, c);
        if (auto colour = GetMaterialTexture(MaterialType::Cell, c))
            seat->ImgProfileContainer->color = *colour;
    }
    if (seat->DiceObject)
        Tint(seat->DiceObject->FindChild("DiceFrame"), GetMaterialTexture(MaterialType::Cell, c));
}

// Fills the seats named in the list and switches them on together with their pin containers. Seats
// that are not listed are not touched.
void GameController::SetPlayerDataForOfflineMode(const std::vector<rec::PlayerdataOffline>& list) {
    for (const rec::PlayerdataOffline& r : list) {
        if (r.position < 0 || r.position > 3) {
            spdlog::warn("SetPlayerDataForOfflineMode: position {} outside 0..3", r.position);
            continue;
        }
        PlayerController* seat = gamePlayers[static_cast<std::size_t>(r.position)];
        if (!seat) continue;
        if (PinContainerHandller* c = GetContainer(r.position)) c->GetGameObject()->SetActive(true);
        seat->GetGameObject()->SetActive(true);
        records::ModelSocialProfile::Playerdata data;
        data.UserName = r.UserName;
        data.position = r.position;
        data.ColorIndex = std::to_string(r.ColorIndex);
        // Seat 0 is the person at this device, so only that seat gets the stored photo; the others
        // pass an empty picture.
        data.ProfilePic = r.position == 0 ? records::Text(settings::OwnPhoto()) : records::Text();
        seat->SetData(data, true);
        PaintSeat(seat, r.ColorIndex);
    }
    // The computer seats' avatars follow their names, but no two seats of a match share a face.
    std::set<std::string> shown;
    // A second pass, because a face can be compared with the others only once the seats have their
    // data.
    for (const rec::PlayerdataOffline& r : list) {
        if (r.position < 0 || r.position > 3) continue;
        PlayerController* seat = gamePlayers[static_cast<std::size_t>(r.position)];
        if (!seat || !seat->ImgProfilePic) continue;
        // A reference, so stepping to the next avatar changes the shown picture directly.
        std::string& sprite = seat->ImgProfilePic->sprite;
        // The count ends the search after one full round of the built-in avatars. If all of them
        // were taken, the loop would otherwise never stop; a repeated face is accepted then.
        for (int n = 0; n < ApplicationManager::kBuiltInAvatarCount && shown.contains(sprite); ++n)
            sprite = ui::NextAvatarSprite(sprite);
        shown.insert(sprite);
    }
}

void GameController::SetPlayerData(const std::vector<rec::Playerdata>& list) {
    // While the room fills, the seat data is the whole table: a player it no longer lists has
    // left the search, and the seat and the panel's row are free again.
    if (IsCanShowSearching) {
        for (PlayerController* seat : gamePlayers) {
            // The own seat is never freed here, even when the list does not name it.
            if (!seat || seat->UserId.empty() || seat->IsMine) continue;
            const bool listed = std::any_of(list.begin(), list.end(), [seat](const auto& r) {
                return r.UserId.str() == seat->UserId;
            });
            if (listed) continue;
            spdlog::info("SetPlayerData: {} left the search", seat->UserId);
            // Needs the seat's Position to give its row in the searching panel back, and clears
            // pins from the board only when IsGameStart is set.
            PlayerLeftImagesOpen(seat);
            seat->UserId.clear();
            seat->UserName.clear();
            if (seat->TxtName) seat->TxtName->text.clear();
            if (seat->TxtNameShadow) seat->TxtNameShadow->text.clear();
            if (PinContainerHandller* c = GetContainer(seat->Position))
                c->GetGameObject()->SetActive(false);
            seat->GetGameObject()->SetActive(false);
        }
    }
    // Seats are found by position, since array index and position can differ online.
    for (const rec::Playerdata& r : list) {
        PlayerController* seat = GetPlayer(r.position);
        if (!seat) {
            spdlog::warn("SetPlayerData: no seat at position {}", r.position);
            continue;
        }
        // The seat may have shown an earlier player as gone; whoever is listed now is present.
        for (engine::GameObject* overlay : seat->PlayerLeftImages)
            if (overlay) overlay->SetActive(false);
        if (PinContainerHandller* c = GetContainer(r.position)) c->GetGameObject()->SetActive(true);
        seat->GetGameObject()->SetActive(true);
        // The searching panel's slots: the own record in slot 0, others by position.
        if (r.UserId.str() != OwnUserId()) {
            SearchingSlot* slot = nullptr;
            // Looks first for the slot that already holds this position, so repeated seat data for
            // one player does not use up a second slot.
            for (SearchingSlot& s : searchingInfoList)
                if (s.Active && s.Position == r.position) slot = &s;
            // Otherwise the first free slot is taken. When all three are in use nothing is
            // recorded, and the seat is still filled below.
            if (!slot)
                for (SearchingSlot& s : searchingInfoList)
                    if (!s.Active) {
                        s.Active = true;
                        s.Position = r.position;
                        slot = &s;
                        break;
                    }
        }
        seat->SetData(r, false);
        // The referee's colour for this player, on every screen the same.
        const int c = ParseInt(r.ColorIndex.str()).value_or(r.position);
        if (c >= 0 && c <= 3)
            PaintSeat(seat, c);
        else
            spdlog::warn("SetPlayerData: colour {} of {} is outside 0..3", r.ColorIndex.str(),
                         r.UserId.str());
    }
    // Players without a stored picture get a face from their id; at one table none repeats
    // another's (a stored picture is the player's own choice and stays).
    std::set<std::string> faces;
    // Faces from stored pictures are reserved first, so the generated ones below have to give way
    // to them, whatever the seat order.
    for (const PlayerController* seat : gamePlayers)
        if (seat && seat->ImgProfilePic && !seat->UserId.empty() && !seat->ProfilePic.empty())
            faces.insert(seat->ImgProfilePic->sprite);
    for (PlayerController* seat : gamePlayers) {
        if (!seat || !seat->ImgProfilePic || seat->UserId.empty() || !seat->ProfilePic.empty())
            continue;
        std::string& sprite = seat->ImgProfilePic->sprite;
        // Bounded by the number of avatars, as in the offline set-up, so a full set of taken faces
        // cannot loop forever.
        for (int n = 0; n < ApplicationManager::kBuiltInAvatarCount && faces.contains(sprite); ++n)
            sprite = ui::NextAvatarSprite(sprite);
        faces.insert(sprite);
    }
    if (!list.empty()) {
        const double pot = settings::UserWinningAmount() + list.front().BetAmount;
        settings::SetUserWinningAmount(pot);
        if (WinningAmount) WinningAmount->text = records::NumberText(pot) + " k Chips";
    }
}

void GameController::OnGameStart() {
    // The sound plays only while the search is still open, so a repeated call is silent.
    if (IsCanShowSearching) PlaySound("Got6OnDice");
    // From here on SetPlayerData no longer treats a player missing from the list as gone.
    IsCanShowSearching = false;
    searchingInfoList = {{1, -1, false}, {2, -1, false}, {3, -1, false}};
    if (SearchingPanel) SearchingPanel->SetActive(false);
    if (WaitingDialog) WaitingDialog->Hide();
}

// Compares the stored Position and not the array index. Returns null when no seat has it, which
// callers report or skip.
PlayerController* GameController::GetPlayer(int pos) const {
    for (PlayerController* p : gamePlayers)
        if (p && p->Position == pos) return p;
    return nullptr;
}

// Ids are compared as they are, so an empty id finds the first seat that has none.
PlayerController* GameController::GetPlayer(const std::string& UserId) const {
    for (PlayerController* p : gamePlayers)
        if (p && p->UserId == UserId) return p;
    return nullptr;
}

PinContainerHandller* GameController::GetContainer(int pos) const {
    for (PinContainerHandller* c : PinContainers)
        if (c && c->ContanerIndex == pos) return c;
    return nullptr;
}

// The array index is the seat number the rules work with; online it may differ from the seat's
// Position. -1 when the seat is not in this match.
int GameController::SeatOf(const PlayerController* seat) const {
    for (int i = 0; i < 4; ++i)
        if (gamePlayers[static_cast<std::size_t>(i)] == seat) return i;
    return -1;
}

std::optional<engine::Color> GameController::GetMaterialTexture(MaterialType type, int c) const {
    // No colour instead of a default, so that Tint leaves the object as it is.
    if (c < 0 || c > 3) return std::nullopt;
    const auto i = static_cast<std::size_t>(c);
    switch (type) {
        case MaterialType::Cell:
        case MaterialType::Cell_Home:
        case MaterialType::Pin_Box:
        case MaterialType::Pin_Home_Bg:
        case MaterialType::WinBox:
            // All five of these parts share the cell colour; only pins, locks and arrows have sets
            // of their own.
            return CellMaterial[i];
        case MaterialType::PinTexture:
            return PinMaterial[i];
        case MaterialType::Lock:
            return LockMaterials[i];
        case MaterialType::Arrow:
            return ArrowMaterials[i];
    }
    return std::nullopt;
}

std::string GameController::GetPlayerInfoPanel(int align, int c) const {
    // An empty name stands for a colour outside 0..3. Any alignment other than 1 means the
    // left-hand panel.
    if (c < 0 || c > 3) return {};
    return align == 1 ? PlayerInfoPanelRight[static_cast<std::size_t>(c)]
                      : PlayerInfoPanelLeft[static_cast<std::size_t>(c)];
}

// ---------------------------------------------------------------------------------------------
// Offline turn cycle

void GameController::TurnIndicator() {
    // Online this only settles the finished roll. The next seat is shown when
    // GetPlayerTurn(turnModel) receives it from the authority.
    if (!IsOffline()) {
        GetPlayerTurn();
        return;
    }
    // Must come before GetPlayerTurn, which may move PlayerTurnIndex on; afterwards the index
    // would name the next seat and the old dice would stay visible.
    HideDice(PlayerTurnIndex);
    CurrentTurn = GetPlayerTurn();
    StopBlinking();
    AssignPlayerTurn(CurrentTurn);
    // SetDiceColor has switched `instance` by now, so this clears a six effect left on the dice
    // that is about to be rolled.
    if (DiceController::instance && DiceController::instance->ParticlesOnSix)
        DiceController::instance->ParticlesOnSix->SetActive(false);
}

int GameController::GetPlayerTurn() {
    // No roll has been played yet, so there is nothing to settle and the starting seat stays on
    // turn.
    if (IsFirstTurn) return PlayerTurnIndex;
    PinMovement* mover = PinMovement::Instance;
    rules::MatchState s = SnapshotState();
    // With no recorded roll a plain 1 stands in, so the rules always have a value to judge.
    const rules::RollOutcome roll =
        last_roll.value_or(rules::RollOutcome{static_cast<std::uint8_t>(1), false});
    // A move counts only if its result was kept and the mover did not report that there was
    // nothing to move. Otherwise the rules get null, meaning the roll ended without a move.
    const bool moved = last_move_result && !(mover && mover->EmptyMovablePins);
    const rules::NextTurn next = rules::FinishRoll(s, roll, moved ? &*last_move_result : nullptr);
    // The roll and its move are used up here. Left in place, they would be judged a second time
    // after the next roll.
    last_roll.reset();
    last_move_result.reset();
    last_move.reset();
    // Another roll for the same seat. Its six count is kept on purpose, so that sixes in a row add
    // up; only the mover's flags are cleared.
    if (next == rules::NextTurn::SameSeat) {
        if (mover) {
            mover->PinHit = false;
            mover->PinWin = false;
            mover->EmptyMovablePins = false;
        }
        return PlayerTurnIndex;
    }
    // The turn passes: no seat carries sixes into a later turn.
    for (PinContainerHandller* c : PinContainers)
        if (c) c->GetPlayerSixCount = 0;
    // FinishRoll advanced the turn in the local copy `s`, and only the turn is taken over from it.
    // Any result other than Passed leaves the index where it was.
    if (next == rules::NextTurn::Passed) PlayerTurnIndex = s.turn;
    if (mover) {
        mover->PinHit = false;
        mover->PinWin = false;
    }
    return PlayerTurnIndex;
}

// Opens a turn: the dice are shown and made current, rolling is allowed, the seat's cells start to
// pulse and the picker is prepared. The computer's roll comes last because it needs the current
// dice that SetDiceColor sets.
void GameController::AssignPlayerTurn(int turn) {
    if (MoveModeDialog) MoveModeDialog->Hide();
    SetDiceColor(turn);
    DiceController::ValidToRoll = true;
    PinMovement::PinMove = false;
    if (PinMovement::Instance) PinMovement::Instance->SelectedPin = nullptr;
    // Runs before the new highlight, while CurrentPlayerIndex still names the previous seat, so
    // that seat's cells get their full colour back.
    StopBlinking();
    highlight_ = StartCoroutine(TurnHighlight(turn));
    // The picker is the person's on turn (a computer seat rolls by itself).
    if (MasterDice && MasterDicePanel && MasterDicePanel->ActiveSelf()) {
        // On a computer seat an older choice is wiped, so it cannot decide the computer's roll.
        // For a person the callback is empty, because TakeChosenDiceNumber reads SelectedNumber
        // when the dice is rolled.
        if (IsVsComputer() && turn != 0) {
            MasterDice->ResetToggles();
            MasterDice->SelectedNumber = 0;
        } else
            MasterDice->OnInit([](int) {});
    }
    // Against the computer seat 0 is the person, who rolls by hand.
    if (IsVsComputer() && turn != 0 && DiceController::instance)
        DiceController::instance->CheckToRollDice();
}

// Hands out the chosen number once. Reading it also clears it, so one choice decides one roll; 0
// means nothing valid was chosen and the value has to be drawn.
int GameController::TakeChosenDiceNumber() {
    if (!IsOffline() || !MasterDice || !MasterDicePanel || !MasterDicePanel->ActiveSelf()) return 0;
    const int chosen = MasterDice->SelectedNumber;
    MasterDice->ResetToggles();
    MasterDice->SelectedNumber = 0;
    return chosen >= 1 && chosen <= 6 ? chosen : 0;
}

// Shows the dice of the seat at this position and makes it DiceController::instance. When a lookup
// fails, the previous dice stays current although PlayerOnTurnPosition already has the new value.
void GameController::SetDiceColor(int position) {
    PlayerOnTurnPosition = position;
    PlayerController* seat = GetPlayer(position);
    if (!seat || !seat->DiceObject) {
        spdlog::warn("SetDiceColor: no seat or dice at position {}", position);
        return;
    }
    seat->DiceObject->SetActive(true);
    // The first child of the holder carries the DiceController and the collider.
    engine::GameObject* dice_object = seat->DiceObject->GetChild(0);
    if (!dice_object) return;
    dice_object->SetActive(true);
    auto* dice = dice_object->GetComponent<DiceController>();
    if (!dice) return;
    DiceController::instance = dice;
    // The dice serves whoever is on turn, so it is told its player each time it becomes current.
    dice->PlayerOnTurn = seat;
    if (dice->Dice) dice->Dice->SetLocalEulerAngles({0, 0, 0});
    dice->SetLastDiceNumber();
    // ManageTimerOnEndOfTimer_ThreeSeconds switches this collider off; without this line the
    // seat's dice could not be clicked in its next turn.
    if (auto* col = dice_object->GetComponent<engine::Collider>()) col->SetEnabled(true);
}

void GameController::HideDice(int position) {
    PlayerController* seat = GetPlayer(position);
    if (!seat || !seat->DiceObject) return;
    // The marker keeps its own active flag while its parent is hidden, so it is switched off
    // separately; otherwise it would reappear together with the dice.
    if (engine::GameObject* marker = seat->DiceObject->GetChild(2))
        if (marker->ActiveSelf()) marker->SetActive(false);
    seat->DiceObject->SetActive(false);
}

void GameController::StopBlinking() {
    // Ends the loop in TurnHighlight should it resume once more; the coroutine is also stopped
    // directly.
    ValidToBlinkContainer = false;
    if (highlight_) highlight_.Stop();
    // The mask keeps the array index within 0..3.
    const auto seat = static_cast<std::size_t>(CurrentPlayerIndex & 3);
    // The cells get their own colour back: the colour of the seat, which offline is not the
    // seat number unless the token colour is Red.
    const int colour = gamePlayers[seat] ? gamePlayers[seat]->ColorIndex() : CurrentPlayerIndex;
    for (engine::GameObject* cell : BoardContainerCells[seat])
        Tint(cell, GetMaterialTexture(MaterialType::Cell, colour));
}

engine::Coroutine GameController::TurnHighlight(int seat) {
    // StopBlinking left this false, so it must be set before the loop condition is tested.
    // CurrentPlayerIndex follows, so that StopBlinking later knows which cells to restore.
    ValidToBlinkContainer = true;
    CurrentPlayerIndex = seat;
    float level = 1;
    bool falling = true;
    const auto s = static_cast<std::size_t>(seat & 3);
    while (ValidToBlinkContainer) {
        // Asked anew in every round, so a seat repainted during its turn pulses in its new colour.
        const int colour = gamePlayers[s] ? gamePlayers[s]->ColorIndex() : seat;
        const engine::Color base =
            GetMaterialTexture(MaterialType::Cell, colour).value_or(engine::Color::White());
        // The brightness scales the stored base colour, not the one on show, so the dimming does
        // not build up from frame to frame. Alpha stays as it is.
        for (engine::GameObject* cell : BoardContainerCells[s])
            Tint(cell, engine::Color{base.r * level, base.g * level, base.b * level, base.a});
        co_await engine::NextFrame();
        // Unscaled time keeps the pulse going when game time is slowed or paused.
        const float d = engine::Time::UnscaledDeltaTime() + kHighlightStep;
        // Above 0.9 the level starts to fall and below 0.4 it starts to rise; in between it keeps
        // its direction. A level of 0.6 therefore falls on the way down and rises on the way up.
        if (level > kHighlightHigh) {
            falling = true;
            level -= d;
        } else if (level < kHighlightLow) {
            falling = false;
            level += d;
        } else {
            level += falling ? -d : d;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Online turn

void GameController::GetPlayerTurn(const rec::TurnModel& turnModel) {
    // The position is checked before anything changes, so a record for an unknown seat leaves the
    // running turn as it is.
    if (!GetPlayer(turnModel.Pos)) {
        spdlog::warn("GetPlayerTurn: no seat at position {}; turn ignored", turnModel.Pos);
        return;
    }
    // A new seat on turn: nobody's sixes carry over (a six that could not be played would
    // otherwise count towards a later third six).
    if (turnModel.Pos != last_turn_pos)
        for (PinContainerHandller* c : PinContainers)
            if (c) c->GetPlayerSixCount = 0;
    // Stored after the comparison: a second turn in a row for the same position does not count as
    // a new seat and skips the reset above.
    last_turn_pos = turnModel.Pos;
    ++RoomDecisions;
    if (MoveModeDialog) MoveModeDialog->Hide();
    // An own id that is empty would equal an empty id in the record, so it never counts as the own
    // turn.
    if (TurnAnimation)
        TurnAnimation->SetActive(!OwnUserId().empty() && turnModel.UserId.str() == OwnUserId());
    SetPlayerTurnTimer(turnModel);
    DiceController::ValidToRoll = true;
    SetDiceColor(turnModel.Pos);
    PinMovement::PinMove = false;
}

// Brings back only the timer and the picker. Dice, current seat and RoomDecisions stay, because
// this does not count as a new turn.
void GameController::ForeGround_GetPlayerTurn(const rec::TurnModel& turnModel) {
    SetPlayerTurnTimer(turnModel);
}

void GameController::SetPlayerTurnTimer(const rec::TurnModel& turnModel) {
    // Stopped before the checks, so the previous turn's warning ends even when this record is
    // rejected.
    StopTurnWarning();
    PlayerController* seat = GetPlayer(turnModel.UserId.str());
    if (!seat) {
        spdlog::warn("SetPlayerTurnTimer: no seat for user {}", turnModel.UserId.str());
        return;
    }
    if (turnModel.TotalActiontime <= 0) {
        spdlog::warn("SetPlayerTurnTimer: total {} is not positive; timer not started",
                     turnModel.TotalActiontime);
        return;
    }
    // Starting another player's timer drops that player's six count; the own count is left to the
    // change of turn.
    if (!seat->IsMine)
        if (PinContainerHandller* c = GetContainer(seat->Position)) c->GetPlayerSixCount = 0;
    if (MasterDice && MasterDicePanel && MasterDicePanel->ActiveSelf()) {
        if (seat->IsMine) {
            // A copy, because the callback runs later and OwnUserId returns a reference to a
            // string that its next call overwrites.
            const std::string own = OwnUserId();
            MasterDice->OnInit([own](int n) {
                if (RaiseEvent)
                    RaiseEvent("SELECT_DICE_NUMBER",
                               nlohmann::ordered_json{{"UserId", own}, {"DiceNo", n}}.dump());
            });
        } else {
            MasterDice->ResetToggles();
        }
    }
    ManageTimer(true, seat);
    if (seat->PlayerTimer)
        seat->PlayerTimer->OnStartActionTime(
            [] {
                // The timer may run out after this controller is gone, so the callback looks up
                // the current instance and does nothing without one.
                if (GameController::instance) GameController::instance->StartTurnWarning();
            },
            static_cast<float>(turnModel.TotalActiontime),
            static_cast<float>(turnModel.Remainingtime));
}

// Restarts the same timer for the time after a roll. It passes no callback, so running low on this
// timer does not start the warning sound.
void GameController::SetDiceTimer(const rec::DiceNumberModel& model) {
    PlayerController* seat = GetPlayer(model.UserId.str());
    if (!seat) {
        spdlog::warn("SetDiceTimer: no seat for user {}", model.UserId.str());
        return;
    }
    if (model.TotalActiontime <= 0) {
        spdlog::warn("SetDiceTimer: total {} is not positive", model.TotalActiontime);
        return;
    }
    ManageTimer(true, seat);
    if (seat->PlayerTimer)
        seat->PlayerTimer->OnStartActionTime(nullptr, static_cast<float>(model.TotalActiontime),
                                             static_cast<float>(model.Remainingtime));
}

void GameController::TurnSkipResponse(const std::vector<rec::TurnSkipModel>& list) {
    if (MoveModeDialog) MoveModeDialog->Hide();
    for (const rec::TurnSkipModel& r : list) {
        PlayerController* seat = GetPlayer(r.UserId.str());
        if (!seat) {
            spdlog::warn("TurnSkipResponse: no seat for user {}", r.UserId.str());
            continue;
        }
        // Limited to the balls the seat has, and a negative count shows none. A TurnSkip of 2
        // lights the first two; balls that are already lit are not switched off.
        const int n = std::min<int>(r.TurnSkip, static_cast<int>(seat->RedBall.size()));
        for (int i = 0; i < n; ++i)
            if (seat->RedBall[static_cast<std::size_t>(i)])
                seat->RedBall[static_cast<std::size_t>(i)]->SetActive(true);
    }
}

// The object, its component and the IsActiveTimer flag change together, so a timer is never
// visible without running or the reverse.
void GameController::ManageTimer(bool status, PlayerController* seat) {
    if (!seat || !seat->PlayerTimer) return;
    seat->PlayerTimer->GetGameObject()->SetActive(status);
    seat->PlayerTimer->SetEnabled(status);
    seat->PlayerTimer->IsActiveTimer = status;
}

// Acts only on false: it takes all input away from the seat by ending its pin offers and making
// the dice unclickable. OfferPin and SetDiceColor give both back later.
void GameController::ManageTimerOnEndOfTimer_ThreeSeconds(bool status, PlayerController* seat) {
    if (status || !seat) return;
    for (PinHandeller* pin : seat->Pins) {
        if (!pin) continue;
        pin->IsPinValidToClick = false;
        pin->RemoveRings();
    }
    if (seat->DiceObject)
        if (engine::GameObject* d = seat->DiceObject->GetChild(0))
            if (auto* col = d->GetComponent<engine::Collider>()) col->SetEnabled(false);
}

void GameController::DestroyRoundCircleOfPins(const rec::BackgroundUserId& data) {
    // The seat whose input ends is found by user id and the missed turns below by position. The
    // two lookups are independent, so a record without an id still updates the missed turns.
    if (!data.UserId.empty()) {
        PlayerController* seat = GetPlayer(data.UserId.str());
        if (seat)
            ManageTimerOnEndOfTimer_ThreeSeconds(false, seat);
        else
            spdlog::warn("DestroyRoundCircleOfPins: no seat for user {}", data.UserId.str());
    }
    if (DiceController::instance && DiceController::instance->ParticlesOnSix)
        DiceController::instance->ParticlesOnSix->SetActive(false);
    if (PlayerController* seat = GetPlayer(data.Pos)) seat->ShowMissedTurns(data.BgCount);
}

void GameController::UpdatePlayerDataOnReturningForeground(
    const std::vector<rec::UpdatedPlayerPosition>& list) {
    for (const rec::UpdatedPlayerPosition& r : list) {
        PlayerController* seat = GetPlayer(r.UserId.str());
        if (!seat) {
            spdlog::warn("UpdatePlayerDataOnReturningForeground: no seat for user {}",
                         r.UserId.str());
            continue;
        }
        UpdatePinsPosition(seat, r);
    }
}

// Puts the pins straight onto the indexes the authority reports, without animation. Missed turns
// are updated even when the record holds no pins.
void GameController::UpdatePinsPosition(PlayerController* seat,
                                        const rec::UpdatedPlayerPosition& record) {
    seat->ShowMissedTurns(record.BgCount);
    PinContainerHandller* container = GetContainer(seat->Position);
    if (!container || record.PinIndexes.empty()) return;
    bool moved = false;
    bool finished = false;
    for (const rec::PinIndex& e : record.PinIndexes) {
        // A bad entry is skipped by itself; the other pins of the record are still placed.
        if (e.PinName < 0 || e.PinName > 3 || !ValidBoardIndex(e._PinIndex)) {
            spdlog::warn("UpdatePinsPosition: pin {} at index {} is out of range; skipped",
                         e.PinName, e._PinIndex);
            continue;
        }
        PinHandeller* pin = seat->Pins[static_cast<std::size_t>(e.PinName)];
        // Pins already in place are left alone, so a record without news triggers no resizing.
        if (!pin || pin->CurrentBoardIndex == e._PinIndex) continue;
        if (e._PinIndex < 0) {
            pin->PutInYard();
        } else {
            // With no cell for this index the pin keeps its old place instead of getting an index
            // that does not match where it stands.
            engine::GameObject* cell = container->RouteCell(e._PinIndex);
            if (!cell) continue;
            pin->GetGameObject()->SetPosition(cell->Position());
            // Index and cell change together, since CheckBoard expects the cell to be the route
            // cell of the index. The anchor is recorded after the pin has been moved.
            pin->CurrentBoardIndex = e._PinIndex;
            pin->CurrentBoardName = cell;
            pin->RecordAnchor();
            if (e._PinIndex > 56) {
                pin->PinWinStatus = true;
                finished = true;
            }
        }
        moved = true;
    }
    // Resizing waits until all pins are placed, because a pin's size depends on which others share
    // its cell.
    if (finished && PinMovement::Instance) PinMovement::Instance->ResizeAllWinPins();
    if (moved && PinMovement::Instance) PinMovement::Instance->ResizeAllPins();
}

// ---------------------------------------------------------------------------------------------
// Move legality and choice

std::vector<PinHandeller*> GameController::GetMovablePins(int seat) const {
    // Asks the rules which pins the seat may move with the value on the current dice and turns the
    // pin numbers into scene pins. An empty list also covers a bad seat and missing dice.
    std::vector<PinHandeller*> out;
    if (seat < 0 || seat > 3 || !gamePlayers[static_cast<std::size_t>(seat)]) return out;
    const int dice = DiceController::instance ? DiceController::instance->DiceNumber : 0;
    if (dice < 1 || dice > 6) return out;
    rules::MatchState s = SnapshotState();
    // The question may concern a seat that is not on turn, so the turn is set in the copy; the
    // match itself is not changed.
    s.turn = static_cast<std::uint8_t>(seat);
    const rules::PinList list = rules::GetMovablePins(s, seat, dice);
    // The seat whose pins are moved need not be the one that rolled, so the numbers in the list
    // are looked up on this seat.
    const int owner = rules::MovingSeat(s, seat);
    for (std::uint8_t n : list)
        if (PinHandeller* pin = gamePlayers[static_cast<std::size_t>(owner)]->Pins[n])
            out.push_back(pin);
    return out;
}

void GameController::OfferPin(PinHandeller* pin) {
    engine::GameObject* obj = pin->GetGameObject();
    // Old rings go first, so offering a pin twice does not stack two rings on it.
    pin->RemoveRings();
    if (PinRingTemplate) {
        engine::GameObject* ring = engine::GameObject::Instantiate(PinRingTemplate, obj);
        ring->SetActive(true);
        const engine::Vec3 p = PinRingTemplate->LocalPosition();
        // Only x comes from the template; y and z are fixed so the ring lies under the pin.
        ring->SetLocalPosition({p.x, kRingY, kRingZ});
        ring->SetAsLastSibling();
    }
    pin->IsPinValidToClick = true;
    pin->SetEnabled(true);
    pin->SetColliderEnabled(true);
    obj->SetLocalScale(1.0f);
    // A yard pin must not point to a cell: CheckBoard treats that as an error, and FindMovablePins
    // groups pins by cell.
    if (pin->InYard()) pin->CurrentBoardName = nullptr;
}

// Undoes OfferPin for all four pins of one container. The parameter is the array index, not the
// board position.
void GameController::ClearOffers(int container_index) {
    if (container_index < 0 || container_index > 3) return;
    PinContainerHandller* c = PinContainers[static_cast<std::size_t>(container_index)];
    if (!c) return;
    for (PinHandeller* pin : c->Pins) {
        if (!pin) continue;
        pin->IsPinValidToClick = false;
        engine::GameObject* obj = pin->GetGameObject();
        pin->RemoveRings();
        pin->SetColliderEnabled(false);
        // Finished pins keep the size they were given at home.
        if (!pin->PinWinStatus) {
            // Stacked pins keep their stack scale; only a lone pin returns to 1.
            if (!pin->CurrentBoardName) obj->SetLocalScale(1.0f);
        }
    }
}

// Offers every pin that can move with the current dice value. A computer seat also passes the list
// to BotMovement to choose from; offline, pins that amount to a single choice go on to
// PlaySingleOffer.
void GameController::FindMovablePins(int seat, bool IsRollOnClick) {
    NumberOfMovablePins = 0;
    TokenGroup = 0;
    const std::vector<PinHandeller*> list = GetMovablePins(seat);
    PinMovement::PinMove = false;
    for (PinHandeller* pin : list)
        OfferPin(pin);
    const bool offline = IsOffline();
    if (offline && seat != 0 && IsVsComputer()) {
        if (computer::BotMovement* bot = computer::BotMovement::Instance)
            bot->StartCoroutine(bot->OnAutoPlayBotSelectPinToMove01(list));
        else
            spdlog::warn("FindMovablePins: no computer player in the scene; seat {} waits", seat);
    }
    NumberOfMovablePins = static_cast<int>(list.size());
    // Cleared before any return, so PlayDefaultToken cannot play a pin left over from an earlier
    // roll.
    defaultToken = nullptr;
    // Online a pin waits for a click, even when it is the only one.
    if (!offline || list.empty()) return;
    // Counts the different places to move from. All yard pins share the null entry: three in the
    // yard make one group, two in the yard and one on a cell make two. In a single group it does
    // not matter which pin is played.
    std::set<engine::GameObject*> cells;
    for (PinHandeller* pin : list)
        cells.insert(pin->InYard() ? nullptr : pin->CurrentBoardName);
    TokenGroup = static_cast<int>(cells.size());
    if (list.size() == 1 || TokenGroup == 1) PlaySingleOffer(seat, list, IsRollOnClick);
}

void GameController::PlaySingleOffer(int, const std::vector<PinHandeller*>& list,
                                     bool IsRollOnClick) {
    PinHandeller* first = list.front();
    // After a click on the dice the pin is only remembered; the time-out in StartUndoTimer plays
    // it through PlayDefaultToken.
    if (IsRollOnClick) {
        defaultToken = first;
        return;
    }
    // In this mode a pin with room to go back leaves the player a choice, so it waits for a click.
    // Index 10 with a 3 waits; a yard pin at -1 with a 6 is played at once. Index 1 with a 1 is
    // the one equal case played directly, while index 3 with a 3 waits.
    if (Mode() == rules::GameMode::FreeToPlay) {
        const int dice = DiceController::instance ? DiceController::instance->DiceNumber : 0;
        const bool forward_only =
            first->CurrentBoardIndex < dice || (first->CurrentBoardIndex == 1 && dice == 1);
        if (!forward_only) return;
    }
    OnClickToken(first, false);
}

void GameController::OnClickToken(PinHandeller* pin, bool IsBackMove) {
    if (!pin) return;
    PinMovement* mover = PinMovement::Instance;
    if (UndoControl) UndoControl->SetInteractable(false);
    const int seat = PlayerTurnIndex;
    // Offers end before the move starts, so a second click cannot start another one.
    ClearOffers(seat);
    const int dice = DiceController::instance ? DiceController::instance->DiceNumber : 0;
    // Taken now and copied into hand_over, which may run only after the player has answered the
    // dialog.
    rules::MatchState s = SnapshotState();
    const int owner = pin->CorrespondingPinContainerIndex;

    // Turns a pin and a direction into a move. When the rules refuse it, the pins are offered
    // again, so the turn does not get stuck without a choice.
    auto hand_over = [this, mover, s, seat, dice, owner](PinHandeller* p, rules::Direction dir) {
        const std::optional<rules::Move> move = rules::MoveForPin(s, seat, dice, p->Index, dir);
        if (!move) {
            spdlog::warn("OnClickToken: pin {} of seat {} cannot move {} with {}; offers renewed",
                         p->Index, owner, dir == rules::Direction::Back ? "back" : "forward", dice);
            FindMovablePins(seat, false);
            return;
        }
        // The rules are applied to a copy, only for the result that GetPlayerTurn needs later. The
        // pins in the scene are moved by PinMovement.
        rules::MatchState after = s;
        last_move = *move;
        last_move_result = rules::ApplyMove(after, *move);
        posFrom = move->from;
        posTo = move->to;
        std::vector<PinHandeller*> pins;
        // Each bit stands for one pin: a mask of 5 moves pins 0 and 2 together.
        for (int n = 0; n < 4; ++n)
            if (move->pin_mask & (1 << n))
                if (PinHandeller* q = gamePlayers[static_cast<std::size_t>(move->seat)]
                                          ->Pins[static_cast<std::size_t>(n)])
                    pins.push_back(q);
        if (mover) mover->OnPinClick(pins, posFrom, posTo);
    };

    const bool free_to_play = Mode() == rules::GameMode::FreeToPlay;
    // Going back needs an index larger than the dice value: index 10 with a 4 may go either way,
    // index 3 with a 4 only forward.
    if (free_to_play && dice < pin->CurrentBoardIndex) {
        // In local play every seat is a person; against the computer only seat 0 is. A computer
        // seat brings its direction in IsBackMove and sees no dialog.
        const bool human = settings::GamePlay() == settings::kGamePlayLocal || seat == 0;
        if (!human) {
            hand_over(pin, IsBackMove ? rules::Direction::Back : rules::Direction::Forward);
            return;
        }
        if (!MoveModeDialog) {
            hand_over(pin, rules::Direction::Forward);
            return;
        }
        // The first callback plays the chosen direction. The second offers the pins again, with
        // true so that a lone pin is only remembered and not played at once.
        MoveModeDialog->Init(
            pin->CurrentBoardIndex, dice,
            [hand_over, pin](bool back) {
                hand_over(pin, back ? rules::Direction::Back : rules::Direction::Forward);
            },
            [this] { FindMovablePins(PlayerTurnIndex, true); });
        return;
    }
    hand_over(pin, rules::Direction::Forward);
}

void GameController::PlayDefaultToken() {
    // With more than one group the player still has a real choice, so nothing is played.
    if (!defaultToken || TokenGroup != 1) return;
    if (Mode() == rules::GameMode::FreeToPlay) {
        const int dice = DiceController::instance ? DiceController::instance->DiceNumber : 0;
        const int i = defaultToken->CurrentBoardIndex;
        // The same test as in PlaySingleOffer: a pin that might go back is left for the player to
        // click.
        if (!(i < dice || (i == 1 && dice == 1))) return;
    }
    OnClickToken(defaultToken, false);
}

// Reports a clicked pin to the authority and moves nothing here; pins move when PinMove receives
// the decision.
void GameController::OnClickPin(const std::string& UserID, const std::string& SelectedPinIndex,
                                const std::string& PosFrom, const std::string& PosTo,
                                const std::string& DiceNumber, bool flag, bool IsRepeatMyTurn) {
    if (UndoControl) UndoControl->SetInteractable(false);
    // Copies all values, because the dialog may call this long after the arguments are gone.
    auto send = [=](bool back) {
        if (!RaiseEvent) return;
        const nlohmann::ordered_json json{
            {"UserId", UserID},          {"PinName", SelectedPinIndex},
            {"PosFrom", PosFrom},        {"PosTo", PosTo},
            {"Dice_Number", DiceNumber}, {"IsRepeatMyTurn", BoolText(IsRepeatMyTurn)},
            {"IsMove", BoolText(flag)},  {"IsBack", BoolText(back)}};
        RaiseEvent("PIN_SELECTED", json.dump());
    };
    const auto dice = ParseInt(DiceNumber);
    const auto from = ParseInt(PosFrom);
    // The texts are read only to decide whether to ask for a direction; they are sent on
    // unchanged. If one is unreadable, the question cannot be decided and nothing goes out.
    if (!dice || !from) {
        spdlog::warn("OnClickPin: unreadable dice '{}' or position '{}'; nothing sent", DiceNumber,
                     PosFrom);
        return;
    }
    // A pin in the yard never asks, since no dice value is below -1.
    if (Mode() == rules::GameMode::FreeToPlay && *dice < *from && MoveModeDialog) {
        if (PinMovement::Instance) PinMovement::Instance->DisableCircleAnimation();
        MoveModeDialog->Init(
            *from, *dice, [send](bool back) { send(back); },
            [this] { FindMovablePins(PlayerTurnIndex, true); });
        return;
    }
    send(false);
}

// Plays a move the authority has decided. Positions, dice value and pin numbers are checked before
// anything changes, so a record rejected by those checks leaves the board and the offers as they
// were.
void GameController::PinMove(const records::ModelJson::PinToMove& move) {
    // The moving seat comes from the stored turn, not from the move record.
    const auto turn = settings::StoredTurn();
    PinContainerHandller* container = turn ? GetContainer(turn->Pos) : nullptr;
    if (!container) {
        spdlog::warn("PinMove: no container for the stored turn; move ignored");
        return;
    }
    // A pin leaves the yard only onto index 1: -1 to 1 passes, -1 to 7 is refused.
    if (!ValidBoardIndex(move.PosFrom) || !ValidBoardIndex(move.PosTo) ||
        (move.PosFrom == -1 && move.PosTo != 1)) {
        spdlog::warn("PinMove: move {} -> {} is out of range; ignored", move.PosFrom, move.PosTo);
        return;
    }
    if (move.Dice_Number < 1 || move.Dice_Number > 6) {
        spdlog::warn("PinMove: dice value {} is outside 1..6; ignored", move.Dice_Number);
        return;
    }
    std::vector<PinHandeller*> pins;
    for (const auto& e : move.PinStartEndPos) {
        const auto n = ParseInt(e.PinIndex.str());
        // One bad pin number drops the whole move, because playing part of a group would split it.
        // A valid number without a pin object is merely left out.
        if (!n || *n < 0 || *n > 3) {
            spdlog::warn("PinMove: pin '{}' is not a pin number 0..3; ignored", e.PinIndex.str());
            return;
        }
        if (PinHandeller* p = container->Pins[static_cast<std::size_t>(*n)]) pins.push_back(p);
    }
    ++RoomDecisions;
    const auto action = ParseInt(move.ActionTime.str());
    if (!action) {
        spdlog::warn("PinMove: unreadable ActionTime '{}'; ignored", move.ActionTime.str());
        return;
    }
    if (MoveModeDialog) MoveModeDialog->Hide();
    // The container was found by position, but ClearOffers wants its array index.
    int index = 0;
    for (int i = 0; i < 4; ++i)
        if (PinContainers[static_cast<std::size_t>(i)] == container) index = i;
    ClearOffers(index);
    posFrom = move.PosFrom;
    posTo = move.PosTo;
    if (PinMovement* mover = PinMovement::Instance) {
        // Set before the move starts, so the hops of this move run at the speed the authority
        // asked for.
        mover->online_hop_seconds = static_cast<float>(*action) / movement::kHopTimeDivisor;
        mover->OnPinClick(pins, move.PosFrom, move.PosTo);
    }
    PinMovement::PinMove = false;
}

void GameController::StartUndoTimer(const std::string& UserId, int seconds) {
    // Offline without a signed-in player both ids are empty: seat 0 is still that player's.
    if (seconds <= 0 || UserId != OwnUserId()) return;
    // The offer is never shown: its time-out runs at once, a roll is never taken back.
    auto time_out = [this] {
        // Only games against the computer continue from here. With movable pins the default pin is
        // tried; with none, the event reaches the shown dice, which listens to it.
        if (settings::GameType() != settings::kGameTypeComputer) return;
        if (NumberOfMovablePins > 0)
            PlayDefaultToken();
        else
            OnUndoDiceTimeOut.Invoke();
    };
    if (UndoControl)
        UndoControl->SetUndoTimer(time_out);
    else
        time_out();
}

void GameController::ResetMasterPanel() {
    if (MasterDice) MasterDice->ResetToggles();
}

void GameController::SetWaitTimer(const rec::WaitTimerDataModel& data) {
    if (!WaitingDialog) return;
    // When the wait runs out the room is told first, then the relay is left, and the menu loads
    // once the relay has answered. Without a relay the menu loads at once.
    WaitingDialog->Init(data.TotalSeconds, [this] {
        if (RaiseEvent)
            RaiseEvent("LEAVE_ROOM",
                       nlohmann::ordered_json{{"UserId", OwnUserId()}, {"IsLeave", BoolText(true)}}
                           .dump());
        if (online::RelayManager* relay = online::RelayManager::Instance) {
            relay->OnLeaveRoom([] {
                // The answer may arrive after the scene has changed, so the controller is looked
                // up again.
                if (GameController::instance) GameController::instance->LoadMenuScene();
            });
            return;
        }
        LoadMenuScene();
    });
}

void GameController::SetBotPinBiteData(const std::vector<rec::BotPinList>& list) {
    PinMovement* mover = PinMovement::Instance;
    if (!mover) return;
    // Shared ownership, because the animation coroutines use the list after this method has
    // returned.
    auto set = std::make_shared<std::vector<PinHandeller*>>();
    for (const rec::BotPinList& r : list) {
        PlayerController* seat = GetPlayer(r.UserId.str());
        if (!seat || r.PinName < 0 || r.PinName > 3) {
            spdlog::warn("SetBotPinBiteData: pin {} of user {} not found", r.PinName,
                         r.UserId.str());
            continue;
        }
        // Pins are found by the end of their object name, which counts from 1: PinName 0 looks for
        // "_1".
        const std::string suffix = "_" + std::to_string(r.PinName + 1);
        PinHandeller* found = nullptr;
        for (PinHandeller* p : seat->Pins) {
            if (!p) continue;
            const std::string& name = p->GetGameObject()->Name();
            // The length test keeps the subtraction from wrapping below zero on names shorter than
            // the suffix.
            if (name.size() >= suffix.size() &&
                name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
                found = p;
        }
        if (!found) continue;
        set->push_back(found);
        mover->StartCoroutine(mover->PinBackToHomeAnimation(set, 0));
    }
}

// ---------------------------------------------------------------------------------------------
// Match end

void GameController::SetFinalWinAmount(const rec::WinAmountData& data) {
    if (WinAmountPanel) WinAmountPanel->SetActive(true);
    if (txt1stWinAmount) txt1stWinAmount->text = records::FormatAmount(data.Winner1st);
    if (txt2ndWinAmount) txt2ndWinAmount->text = records::FormatAmount(data.Winner2nd);
}

void GameController::ClearSeatFromBoard(PlayerController* seat) {
    for (PinHandeller* pin : seat->Pins) {
        if (!pin) continue;
        // Hiding alone is not enough: SnapshotState reads the index of hidden pins too, so they
        // must be in the yard or they would still occupy cells for the rules.
        pin->PutInYard();
        pin->GetGameObject()->SetActive(false);
    }
    // Pins that shared a cell with the removed ones get their size back.
    if (PinMovement::Instance) PinMovement::Instance->ResizeAllPins();
}

void GameController::SetPlayerWinRank(const rec::RankDataModel& data) {
    PlayerController* seat = GetPlayer(data.UserId.str());
    if (!seat) {
        spdlog::warn("SetPlayerWinRank: no seat for user {}", data.UserId.str());
        return;
    }
    // Only ranks 1 to 3 have a badge, "rank_2" for example; with any other rank the seat is still
    // cleared below.
    if (data.Rank >= 1 && data.Rank <= 3 && seat->ImgWinRank) {
        seat->ImgWinRank->sprite = "rank_" + std::to_string(data.Rank);
        seat->ImgWinRank->GetGameObject()->SetActive(true);
    }
    ClearSeatFromBoard(seat);
}

void GameController::NewGameWin(const std::vector<rec::WinnerModel>& list) {
    const rec::WinnerModel* own = nullptr;
    for (const rec::WinnerModel& r : list) {
        PlayerController* seat = GetPlayer(r.UserId.str());
        if (!seat) {
            spdlog::warn("NewGameWin: no seat for user {}", r.UserId.str());
            continue;
        }
        // Has to be set before PlayerLeftImagesOpen, which clears the pins and shows the overlay
        // of a player who left only when this is true.
        IsGameStart = true;
        if (seat->PlayerTimer) seat->PlayerTimer->IsActiveTimer = false;
        if (seat->DiceObject) seat->DiceObject->SetActive(false);
        if (TurnAnimation) TurnAnimation->SetActive(false);
        if (r.IsLeftRoom) PlayerLeftImagesOpen(seat);
        // Points into `list`, which outlives its use here. The dialog waits until all seats have
        // been handled.
        if (!own && !OwnUserId().empty() && r.UserId.str() == OwnUserId()) own = &r;
    }
    // Without an own record, no result dialog is shown.
    if (!own) return;
    if (own->IsWinner)
        SetWinningData(*own);
    else
        SetLoseData(*own);
}

void GameController::SetWinningData(const rec::WinnerModel& data) {
    PlaySound("GameWin");
    PlayerController* seat = GetPlayer(data.UserId.str());
    if (WinLooseDialog)
        WinLooseDialog->Init(true, data.Amount.str(), SeatPictureSprite(seat), data.Rank);
}

void GameController::SetLoseData(const rec::WinnerModel& data) {
    PlaySound("GameLoose");
    PlayerController* seat = GetPlayer(data.UserId.str());
    // A losing player gets no rank, so 0 is passed.
    if (WinLooseDialog) WinLooseDialog->Init(false, data.Amount.str(), SeatPictureSprite(seat), 0);
}

void GameController::PlayerLeftImagesOpen(PlayerController* seat) {
    // Comes before the null check, so the warning stops whether or not a seat was given.
    StopTurnWarning();
    if (!seat) return;
    // Before that point there is nothing on the board to clear; only the searching slot and the
    // timer are given back.
    if (IsGameStart) {
        // The overlays are chosen by the seat's colour, not its position.
        const int c = seat->ColorIndex();
        if (c >= 0 && c < static_cast<int>(seat->PlayerLeftImages.size()))
            if (engine::GameObject* overlay = seat->PlayerLeftImages[static_cast<std::size_t>(c)])
                overlay->SetActive(true);
        if (seat->BtnGift) seat->BtnGift->GetGameObject()->SetActive(false);
        for (engine::GameObject* ball : seat->RedBall)
            if (ball) ball->SetActive(false);
        if (seat->ChipsPanel) seat->ChipsPanel->SetActive(false);
        ClearSeatFromBoard(seat);
    }
    // Gives the row in the searching panel back, so the next player to join can take it.
    for (SearchingSlot& s : searchingInfoList)
        if (s.Position == seat->Position) {
            s.Active = false;
            s.Position = -1;
        }
    if (seat->PlayerTimer) seat->PlayerTimer->GetGameObject()->SetActive(false);
}

engine::Coroutine GameController::PlayWinPartical() {
    if (WinPartical) WinPartical->SetActive(true);
    PlaySound("WinBox");
    // The effect stays on for 1.5 seconds while the match goes on.
    co_await engine::WaitForSeconds(kWinParticleSeconds);
    if (WinPartical) WinPartical->SetActive(false);
}

void GameController::ShowOfflineResult(int seat, const std::string& status) {
    if (!WinLosePopupForOfflineAndComp) return;
    WinLosePopupForOfflineAndComp->SetActive(true);
    // The search includes inactive children, so a popup that is still hidden is found as well.
    if (auto* popup = WinLosePopupForOfflineAndComp->GetComponentInChildren<RankingPopup>(true)) {
        // A seat outside 0..3 still shows the popup, with an empty name, colour 0 and no picture.
        PlayerController* p =
            (seat >= 0 && seat < 4) ? gamePlayers[static_cast<std::size_t>(seat)] : nullptr;
        popup->Show(status, p ? p->UserName : "", p ? p->ColorIndex() : 0,
                    p && p->ImgProfilePic ? p->ImgProfilePic->sprite : "");
    }
    StopBlinking();
}

void GameController::Lobby() {
    // Online only the request to leave is sent and the scene stays. Offline, or with no event hook
    // set, the menu loads at once.
    if (!IsOffline() && RaiseEvent) {
        RaiseEvent(
            "LEAVE_ROOM",
            nlohmann::ordered_json{{"UserId", OwnUserId()}, {"IsLeave", BoolText(true)}}.dump());
        return;
    }
    LoadMenuScene();
}

void GameController::LoadMenuScene() {
    // A hook takes the place of the scene manager entirely. Without a hook and without a
    // registered scene the call only writes a log line.
    if (LoadSceneHook)
        LoadSceneHook("Lobby");
    else if (engine::SceneManager::HasScene("Lobby"))
        engine::SceneManager::LoadScene("Lobby");
    else
        spdlog::info("LoadMenuScene: no \"Lobby\" scene registered");
}

// ---------------------------------------------------------------------------------------------
// The rules' view of the board

rules::MatchState GameController::SnapshotState() const {
    // Built from the scene on every call, so the pins remain the one record of the board and
    // callers may change their copy freely.
    rules::MatchState s;
    // Offline the settings know the number of players; online the active pin containers are
    // counted. Anything outside 2..4 is treated as a full table of 4.
    int players = IsOffline() ? settings::NumberOfPlayersPlaying() : 0;
    if (!IsOffline()) {
        for (PinContainerHandller* c : PinContainers)
            if (c && c->GetGameObject()->ActiveSelf()) ++players;
    }
    if (players < 2 || players > 4) players = 4;
    s.player_count = static_cast<std::uint8_t>(players);
    s.seats_in_play = rules::SeatsForPlayers(players);
    s.mode = Mode();
    // Teams need a full online table; offline the setting has no effect.
    s.team_up = !IsOffline() && settings::IsTeamUpEnabled() && players == 4;
    for (int seat = 0; seat < 4; ++seat) {
        PinContainerHandller* c = PinContainers[static_cast<std::size_t>(seat)];
        if (!c) continue;
        for (int n = 0; n < 4; ++n) {
            PinHandeller* pin = c->Pins[static_cast<std::size_t>(n)];
            // A missing pin counts as in the yard, and other values are held within -1..57 before
            // they are narrowed to 8 bits.
            int index = pin ? std::clamp(pin->CurrentBoardIndex, -1, 57) : -1;
            // A captured pin walking home is already back in its yard for the rules.
            if (pin && PinMovement::Instance && PinMovement::Instance->IsWalkingHome(pin))
                index = -1;
            // Routes begin at index 1, so 0 is read as the yard.
            if (index == 0) index = -1;
            s.board_index[static_cast<std::size_t>(rules::PinId(seat, n))] =
                static_cast<std::int8_t>(index);
        }
        // Clamped before narrowing, because a count of -1 would turn into 255.
        s.six_count[static_cast<std::size_t>(seat)] =
            static_cast<std::uint8_t>(std::clamp(c->GetPlayerSixCount, 0, 2));
        s.yard_roll_count[static_cast<std::size_t>(seat)] =
            static_cast<std::uint8_t>(std::clamp(c->GetPlayerTurnCount, 0, 3));
        // Needs the four indexes filled in just above. A seat is finished with all pins home, or
        // with one in Quick mode; seat 2 then sets bit 2, the value 4.
        const int home = rules::PinsHome(s, seat);
        if (home == 4 || (s.mode == rules::GameMode::Quick && home >= 1))
            s.finished |= static_cast<std::uint8_t>(1u << seat);
    }
    s.turn = static_cast<std::uint8_t>(std::clamp(PlayerTurnIndex, 0, 3));
    return s;
}

// Returns the first broken rule as text, or an empty text when the board is consistent. It changes
// nothing, so it can be called between any two steps.
std::string GameController::CheckBoard() const {
    for (int seat = 0; seat < 4; ++seat) {
        PinContainerHandller* c = PinContainers[static_cast<std::size_t>(seat)];
        if (!c) return "container " + std::to_string(seat) + " missing";
        for (int n = 0; n < 4; ++n) {
            PinHandeller* pin = c->Pins[static_cast<std::size_t>(n)];
            const std::string who =
                "seat " + std::to_string(seat) + " pin " + std::to_string(n) + ": ";
            if (!pin) return who + "missing";
            if (pin->Index != n) return who + "wrong Index";
            if (pin->CorrespondingPinContainerIndex != seat) return who + "wrong owner";
            const int i = pin->CurrentBoardIndex;
            if (!ValidBoardIndex(i)) return who + "board index out of range";
            // The yard and the cells exclude each other: index -1 goes with no cell, and from
            // index 1 on the cell must be the one the container's route gives.
            if (i == -1 && pin->CurrentBoardName) return who + "in the yard but on a cell";
            if (i >= 1 && pin->CurrentBoardName != c->RouteCell(i))
                return who + "cell does not match index";
            // The flag must be set exactly for indexes above 56: 57 without it fails, and so does
            // 20 with it. A yard pin is not checked.
            if ((i > 56) != pin->PinWinStatus && i != -1) return who + "finished flag wrong";
        }
    }
    return {};
}

rules::GameMode GameController::Mode() const {
    // An unknown mode text plays as Classic, so the rules always have a mode.
    return rules::ParseGameMode(settings::GameMode()).value_or(rules::GameMode::Classic);
}

bool GameController::IsOffline() const {
    // Two settings are in use: this one tells where the match is played, while IsVsComputer reads
    // the game type. Code that needs an offline computer match tests both.
    const std::string gp = settings::GamePlay();
    return gp == settings::kGamePlayLocal || gp == settings::kGamePlayVsComp;
}

bool GameController::IsVsComputer() const {
    return settings::GameType() == settings::kGameTypeComputer;
}

const std::string& GameController::OwnUserId() const {
    // Gives the returned reference something to point to. The next call on the same thread
    // overwrites it, so a caller that needs the id later must copy it.
    static thread_local std::string id;
    id = settings::OwnUserId();
    return id;
}

void GameController::PlaySound(const std::string& clip) {
    // One-shot clips use the first audio source; without one the call is silent.
    if (auto* src = GetComponent<engine::AudioSource>()) src->PlayOneShot(clip);
}

void GameController::StartTurnWarning() {
    auto sources = GetGameObject()->GetComponents<engine::AudioSource>();
    // The warning needs a second source of its own, so its loop can be stopped without cutting off
    // other sounds. With fewer than two there is no warning.
    if (sources.size() < 2) return;
    engine::AudioSource* loop = sources[1];
    loop->clip = "TurnWarning";
    loop->loop = true;
    loop->Play();
}

void GameController::StopTurnWarning() {
    auto sources = GetGameObject()->GetComponents<engine::AudioSource>();
    if (sources.size() >= 2) sources[1]->Stop();
}

}  // namespace korvani::match
