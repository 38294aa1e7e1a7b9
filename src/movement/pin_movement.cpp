/*
 * Moves pins along their seat's route and settles the board afterwards. OnPinClick either puts a
 * yard pin on its start cell at once or starts a hop coroutine. The last pin's move ends in
 * PinMoveDone, which offline looks for a capture, tests for a win and starts the next turn, and
 * online clears the move's flags instead. Running walks are recorded in walking_, walk_to_ and
 * walking_home_, and ResizeAllPins skips those pins so that it does not pull them off their path.
 * SelectedPin links these steps, so it must be set before PinMoveDone or PinBite runs.
 */
#include "movement/pin_movement.h"

#include <algorithm>

#include <spdlog/spdlog.h>

#include "engine/time.h"
#include "engine/tween.h"
#include "engine/world_components.h"
#include "match/board_geometry.h"
#include "match/dice_controller.h"
#include "match/game_controller.h"
#include "match/match_settings.h"
#include "match/pin_container_handller.h"
#include "match/pin_handeller.h"
#include "match/player_controller.h"
#include "movement/pin_layout.h"
#include "rules/board.h"

namespace korvani::movement {

PinMovement* PinMovement::Instance = nullptr;
bool PinMovement::PinMove = false;
bool PinMovement::IsRepeatMyTurn = false;

namespace {

using match::GameController;
namespace settings = match::settings;
using match::PinContainerHandller;

// A hop ends on the first frame at or after its time; frame times are floats, so a hop of
// nine 1/60 s frames must not miss 0.15 s by a rounding error.
constexpr float kHopEndToleranceSeconds = 1e-4f;
constexpr float kTrailY = -2.18f;
constexpr float kTrailOffset = 0.32f;
constexpr float kTrailSizeUnits = 1.1f;

// Same order as PinColorHex, where index 2 has no case of its own and falls to the default.
const char* kColorNames[4] = {"Red", "Green", "Yellow", "Blue"};

// The direction is read from the parent's name, and a cell without a parent counts as not
// vertical. LeaveTrail picks the axis of its offset from this.
bool IsVertical(const engine::GameObject* cell) {
    const engine::GameObject* parent = cell ? cell->Parent() : nullptr;
    return parent && parent->Name().find("Vertical") != std::string::npos;
}

// Null stands for a missing controller, a null pin or a seat index outside 0..3, so callers need
// only one test before they use the route.
PinContainerHandller* ContainerOf(const PinHandeller* pin) {
    GameController* gc = GameController::instance;
    if (!gc || !pin) return nullptr;
    const int c = pin->CorrespondingPinContainerIndex;
    if (c < 0 || c > 3) return nullptr;
    return gc->PinContainers[static_cast<std::size_t>(c)];
}

// The object's own renderer wins, then the first direct child that has one; deeper levels are not
// searched.
engine::SpriteRenderer* SurfaceOf(engine::GameObject* object) {
    if (!object) return nullptr;
    if (auto* r = object->GetComponent<engine::SpriteRenderer>()) return r;
    for (int i = 0; i < object->ChildCount(); ++i)
        if (auto* r = object->GetChild(i)->GetComponent<engine::SpriteRenderer>()) return r;
    return nullptr;
}

void PlaySound(const char* clip) {
    if (GameController::instance) GameController::instance->PlaySound(clip);
}

}  // namespace

const char* PinColorHex(int color_index) {
    switch (color_index) {
        case 0:
            return "#B6291D";
        case 1:
            return "#04A84D";
        case 3:
            return "#269AFF";
        default:
            return "#E4D732";
    }
}

void PinMovement::Awake() {
    Instance = this;
    // PinMove and IsRepeatMyTurn are static and outlive the object, so without this reset a new
    // scene would start with the values of the last match.
    PinMove = false;
    IsRepeatMyTurn = false;
    EmptyMovablePins = false;
}

void PinMovement::OnDestroy() {
    // If a newer instance has already registered itself, destroying the old one must not clear the
    // pointer to it.
    if (Instance == this) Instance = nullptr;
}

bool PinMovement::IsOnline() const {
    return GameController::instance && !GameController::instance->IsOffline();
}

// ---------------------------------------------------------------------------------------------
// Moves

void PinMovement::OnPinClick(const std::vector<PinHandeller*>& selectedPins, int PosFrom,
                             int PosTo) {
    for (std::size_t k = 0; k < selectedPins.size(); ++k) {
        PinHandeller* pin = selectedPins[k];
        if (!pin) continue;
        // Set before the branch because MovePinContainerToHome takes its pin from SelectedPin.
        SelectedPin = pin;
        if (pin->CurrentBoardIndex < 0) {
            MovePinContainerToHome();
        } else {
            // The walk is recorded before its coroutine starts, so RunningWalks and SettledIndex
            // count it from the first moment. A second walk of the same pin adds another entry to
            // walking_ but replaces the target in walk_to_.
            walking_.insert(pin);
            walk_to_[pin] = PosTo;
            // Only the last entry may end the turn: with two walking pins, k = 0 passes false and
            // k = 1 passes true.
            StartCoroutine(
                MovePinHomeToDestination01(pin, PosFrom, PosTo, k + 1 == selectedPins.size()));
        }
    }
    if (!selectedPins.empty()) SelectedPin = selectedPins.back();
}

// Erases through an iterator because erasing by value would remove all entries of this pin,
// including walks that still run. The target is dropped only with the last of them. The pin must
// be in walking_, since erasing the end iterator is undefined.
void PinMovement::WalkEnded(const PinHandeller* pin) {
    walking_.erase(walking_.find(pin));
    if (!walking_.count(pin)) walk_to_.erase(pin);
}

// The walk home is tested first because a pin may also have a target in walk_to_, and the capture
// overrides it. A pin hopping from 5 to 9 reports 9 from its first hop on; once it is captured it
// reports the yard index, whichever cell it is passing.
int PinMovement::SettledIndex(const PinHandeller* pin) const {
    if (walking_home_.count(pin)) return rules::kYardIndex;
    if (auto it = walk_to_.find(pin); it != walk_to_.end()) return it->second;
    return pin->CurrentBoardIndex;
}

// Despite its name, this puts SelectedPin on the start cell of its route, in one step and without
// hops, and then ends the move itself.
void PinMovement::MovePinContainerToHome() {
    PinHandeller* pin = SelectedPin;
    PinContainerHandller* c = ContainerOf(pin);
    if (!pin || !c || !c->RouteCell(rules::kStartIndex)) return;
    PlaySound("StopPoint");
    engine::GameObject* cell = c->RouteCell(rules::kStartIndex);
    engine::GameObject* obj = pin->GetGameObject();
    obj->SetPosition(cell->Position());
    obj->SetLocalScale(1.0f);
    pin->CurrentBoardIndex = rules::kStartIndex;
    pin->CurrentBoardName = cell;
    // The anchor must be taken while the pin stands exactly on the cell. ResizeAllPins places pins
    // relative to it, so the other order would lay this one out around its previous place.
    pin->RecordAnchor();
    ResizeAllPins();
    PinMoveDone();
}

// Walks from the pin's own CurrentBoardIndex to posTo, one route cell per hop and in either
// direction: from 5 to 3 it passes 4. posFrom is only stored in StartPos. A missing route entry
// ends the walk on the last cell reached, and the steps after the loop still run.
engine::Coroutine PinMovement::MovePinHomeToDestination01(PinHandeller* pin, int posFrom, int posTo,
                                                          bool IsFinalPin) {
    PinContainerHandller* c = ContainerOf(pin);
    GameController* gc = GameController::instance;
    if (!c || !gc) {
        // An exit without this call would leave the pin marked as walking, and ResizeAllPins would
        // go on skipping it.
        WalkEnded(pin);
        co_return;
    }
    StartPos = posFrom;
    engine::GameObject* obj = pin->GetGameObject();
    obj->SetLocalScale(1.0f);
    int i = pin->CurrentBoardIndex;
    if (!IsOnline()) {
        // The mask keeps the seat index within 0..3 for the array access.
        const auto seat = static_cast<std::size_t>(GameController::PlayerTurnIndex & 3);
        if (match::PlayerController* p = gc->gamePlayers[seat])
            settings::SetStoredColor(kColorNames[p->ColorIndex() & 3]);
    }
    const float d = IsOnline() ? online_hop_seconds : kOfflineHopSeconds;
    while (i != posTo) {
        const bool forward = i < posTo;
        const int next = forward ? i + 1 : i - 1;
        engine::GameObject* target = c->RouteCell(next);
        if (!target) {
            spdlog::warn("MovePinHomeToDestination01: no route entry {} for seat {}", next,
                         pin->CorrespondingPinContainerIndex);
            break;
        }
        PlaySound("PinMove");
        // The index changes when the hop starts but CurrentBoardName only when it lands, so in
        // mid-hop the two refer to different cells.
        pin->CurrentBoardIndex = next;
        float t = 0;
        while (true) {
            // With a hop time of zero there is no wait: k becomes 1 and the first pass ends the
            // hop.
            if (d > 0) {
                co_await engine::NextFrame();
                t += engine::Time::UnscaledDeltaTime();
            }
            // The change is per frame, not per second. In a 0.15 s hop of nine 1/60 s frames, four
            // frames add 0.02 and five subtract it, which leaves 0.98; hence the scale is set back
            // to 1 after landing.
            const float scale_step = t < d / 2 ? kHopScaleStep : -kHopScaleStep;
            obj->SetLocalScale(obj->LocalScale() +
                               engine::Vec3{scale_step, scale_step, scale_step});
            const float k = d > 0 ? std::clamp(t / d, 0.0f, 1.0f) : 1.0f;
            // Each frame covers the fraction k of the distance still left, not of the whole hop.
            // With nine frames, k is 1/9 and then 2/9, so two frames cover 1 - 8/9 * 7/9, about 31
            // percent, and the pin runs ahead of an even pace.
            const engine::Vec3 here = obj->Position();
            obj->SetPosition(here + (target->Position() - here) * k);
            if (t + kHopEndToleranceSeconds >= d) break;
        }
        // The tolerance can end the loop with k just under 1, so the pin is put exactly on the
        // cell.
        obj->SetPosition(target->Position());
        LeaveTrail(target, !forward);
        obj->SetLocalScale(1.0f);
        i = next;
        pin->CurrentBoardName = target;
    }
    // Must precede ResizeAllPins, which skips pins in walking_; otherwise this pin would not be
    // spread out with the others on its cell.
    WalkEnded(pin);

    pin->RecordAnchor();
    if (pin->CurrentBoardName && pin->CurrentBoardName->CompareTag("StopPoint"))
        PlaySound("StopPoint");
    // Both the target and the index reached are tested, so a walk that broke off before the centre
    // does not count as finished.
    if (posTo >= rules::kCentreIndex && pin->CurrentBoardIndex >= rules::kCentreIndex) {
        PinWin = true;
        IsRepeatMyTurn = true;
        gc->StartCoroutine(gc->PlayWinPartical());
        // Set before ResizeAllWinPins, which gathers only pins with this flag.
        pin->PinWinStatus = true;
        ResizeAllWinPins();
    } else {
        ResizeAllPins();
    }
    destination = posTo;
    if (IsFinalPin) PinMoveDone();
}

// The mark becomes a child of the cell, so its offset is local to that cell. Its colour comes from
// SelectedPin, not from the pin that is walking.
void PinMovement::LeaveTrail(engine::GameObject* cell, bool backward) {
    engine::GameObject* trail = nullptr;
    if (TrailTemplate) {
        trail = engine::GameObject::Instantiate(TrailTemplate, cell);
        trail->SetActive(true);
    } else {
        trail = engine::GameObject::Create("Trail", cell);
        auto* r = trail->AddComponent<engine::SpriteRenderer>();
        r->sprite = "circle";
        r->size = {kTrailSizeUnits, kTrailSizeUnits};
    }
    // The mark is shifted along local z on a vertical cell and along local x, with the sign
    // reversed, on others. A forward hop onto a horizontal cell gives x = -0.32, a backward one x
    // = 0.32.
    const float off = backward ? -kTrailOffset : kTrailOffset;
    trail->SetLocalPosition(IsVertical(cell) ? engine::Vec3{0, kTrailY, off}
                                             : engine::Vec3{-off, kTrailY, 0});
    if (auto* r = trail->GetComponent<engine::SpriteRenderer>())
        r->color = engine::Color::FromHex(GetCurrentPinColor()).WithAlpha(0.55f);
    // Shrinking and removal share one duration, so the mark disappears as its tween ends.
    engine::DOScale(trail, 0.2f, kTrailSeconds);
    engine::GameObject::Destroy(trail, kTrailSeconds);
}

void PinMovement::PinMoveDone() {
    GameController* gc = GameController::instance;
    if (!gc) return;
    if (PinContainerHandller* c = ContainerOf(SelectedPin))
        for (PinHandeller* p : c->Pins)
            if (p) p->RemoveRings();
    const bool offline = gc->IsOffline();
    // Captures are looked for before the turn passes on, but this method does not wait for the
    // walk home that PinBite may start.
    if (offline) GetMatchedPinsOnSameBoardCell();
    const bool won = CheckWinningStatus(GameController::PlayerTurnIndex);
    OffAllPinsCollider();
    if (!offline) {
        SendPositionOfPinsToServer();
        return;
    }
    // A decided game must not start another turn.
    if (won) return;
    if (match::DiceController* dice = match::DiceController::instance)
        gc->StartCoroutine(dice->AssignNextTurn());
}

// Offline only; online it returns false. Quick mode needs one finished pin, other modes four. A
// true result means that the result has already been shown, so the caller has only to stop the
// turn.
bool PinMovement::CheckWinningStatus(int playerTurnIndex) {
    GameController* gc = GameController::instance;
    if (!gc || playerTurnIndex < 0 || playerTurnIndex > 3) return false;
    PinContainerHandller* c = gc->PinContainers[static_cast<std::size_t>(playerTurnIndex)];
    if (!c) return false;
    if (!gc->IsOffline()) return false;
    const bool quick = gc->Mode() == rules::GameMode::Quick;
    int count = 0;
    for (PinHandeller* p : c->Pins) {
        if (p && p->PinWinStatus) ++count;
        if ((count == 1 && quick) || count == 4) {
            // In Quick mode the loop returns at the first finished pin, so count is 1 and the text
            // depends on the seat: seat 0 gets "Winner", seats 1 to 3 the other text. With four
            // finished pins any seat gets "Winner".
            const std::string status =
                count == 4 || playerTurnIndex == 0 ? "Winner" : "Better Luck Next Time";
            gc->ShowOfflineResult(playerTurnIndex, status);
            return true;
        }
    }
    return false;
}

// Selects nothing itself: it turns a click on the pin already in SelectedPin into a move, through
// OnClickToken offline and OnClickPin online.
void PinMovement::SetSelectedPin(bool IsBackMove) {
    PinHandeller* pin = SelectedPin;
    if (!pin || pin->GetGameObject()->ChildCount() < 2) return;
    GameController* gc = GameController::instance;
    if (!gc) return;
    if (gc->IsOffline()) {
        gc->OnClickToken(pin, IsBackMove);
        return;
    }
    // The flag is raised below and this class lowers it only in Awake, so further online clicks
    // are dropped until it is reset.
    if (PinMove) return;
    const auto turn = settings::StoredTurn();
    PinContainerHandller* c = turn ? gc->GetContainer(turn->Pos) : nullptr;
    PinMove = true;
    if (!c) return;
    int number = -1;
    // Finds the pin's number within the seat whose turn is stored. A pin of another seat leaves
    // -1, and no request goes out.
    for (int n = 0; n < 4; ++n)
        if (c->Pins[static_cast<std::size_t>(n)] == pin) number = n;
    if (number < 0) return;
    StartPos = pin->CurrentBoardIndex;
    // Here destination is not a route index as it is after a walk: it is 1 for a pin in the yard
    // and 0 for one on the board.
    destination = pin->InYard() ? 1 : 0;
    const int dice =
        match::DiceController::instance ? match::DiceController::instance->DiceNumber : 0;
    gc->OnClickPin(gc->OwnUserId(), std::to_string(number), std::to_string(StartPos),
                   std::to_string(destination), std::to_string(dice), PinMove, IsRepeatMyTurn);
}

const char* PinMovement::GetCurrentPinColor() const {
    return PinColorHex(SelectedPin ? SelectedPin->color : 2);
}

void PinMovement::DisableRoundAnimationFromPins() {
    if (PinContainerHandller* c = ContainerOf(SelectedPin))
        for (PinHandeller* p : c->Pins)
            if (p)
                if (engine::GameObject* ring = p->Ring()) ring->SetActive(false);
}

void PinMovement::DisableCircleAnimation() {
    DisableRoundAnimationFromPins();
    if (GameController* gc = GameController::instance)
        for (PinHandeller* p : gc->GameBoardPins)
            if (p) {
                p->SetColliderEnabled(false);
                // Only pins without a cell return to full size; those on a cell keep the scale
                // their stack gave them.
                if (!p->CurrentBoardName) p->GetGameObject()->SetLocalScale(1.0f);
            }
    OffAllPinsCollider();
}

// Clears the click flag only; the colliders themselves are switched off in DisableCircleAnimation.
void PinMovement::OffAllPinsCollider() {
    if (GameController* gc = GameController::instance)
        for (PinHandeller* p : gc->GameBoardPins)
            if (p) p->IsPinValidToClick = false;
}

// Sends nothing: it clears the flags of the finished move and leaves PinHit and PinMove as they
// are.
void PinMovement::SendPositionOfPinsToServer() {
    IsRepeatMyTurn = false;
    pinbite = false;
    PinWin = false;
    PinWinStatus = false;
}

// ---------------------------------------------------------------------------------------------
// Captures

void PinMovement::GetMatchedPinsOnSameBoardCell() {
    MatchedPinsList.clear();
    MatchedPinsPinList.clear();
    GameController* gc = GameController::instance;
    if (!gc) return;
    // Cells are compared by name, so two objects with the same name count as one cell. Pins on A,
    // A and B give A two and B one, and only the two on A reach MatchedPinsList.
    std::map<std::string, int> per_cell;
    for (PinHandeller* p : gc->GameBoardPins)
        if (p && p->CurrentBoardName && !p->PinWinStatus && !IsWalkingHome(p)) {
            MatchedPinsPinList[p] = p->CurrentBoardName;
            ++per_cell[p->CurrentBoardName->Name()];
        }
    bool shared = false;
    for (auto& [p, cell] : MatchedPinsPinList)
        if (per_cell[cell->Name()] >= 2) {
            MatchedPinsList[p] = cell;
            shared = true;
        }
    if (shared) PinBite();
}

void PinMovement::PinBite() {
    GameController* gc = GameController::instance;
    if (!gc || !SelectedPin || !SelectedPin->CurrentBoardName) return;
    // No pin is captured on a cell with this tag, whoever stands there.
    if (SelectedPin->CurrentBoardName->CompareTag("StopPoint")) return;
    std::vector<PinHandeller*> opponents;
    for (auto& [p, cell] : MatchedPinsList)
        if (cell->Name() == SelectedPin->CurrentBoardName->Name() &&
            p->CorrespondingPinContainerIndex != SelectedPin->CorrespondingPinContainerIndex)
            opponents.push_back(p);
    // The rules decided the capture when the move started; the board must agree with them.
    const int target = gc->last_move_result ? gc->last_move_result->captured : -1;
    PinHandeller* victim = nullptr;
    if (target >= 0) {
        PinContainerHandller* c =
            gc->PinContainers[static_cast<std::size_t>(rules::PinSeat(target))];
        victim = c ? c->Pins[static_cast<std::size_t>(rules::PinNumber(target))] : nullptr;
    }
    // Exactly one opponent counts as a capture. Two on the cell make this false, so the rules must
    // then name no pin either. On a mismatch, or when the two name different pins, nobody is sent
    // home.
    const bool board_says = opponents.size() == 1;
    if (board_says != (victim != nullptr) || (victim && opponents.front() != victim)) {
        spdlog::error(
            "PinBite: the board ({} opponents) and the rules (pin {}) disagree; no capture",
            opponents.size(), target);
        return;
    }
    if (!victim) return;
    auto set = std::make_shared<std::vector<PinHandeller*>>(1, victim);
    StartCoroutine(PinBackToHomeAnimation(set, 0));
}

engine::Coroutine PinMovement::PinBackToHomeAnimation(PinSet set, int) {
    pinbite = true;
    PinHit = true;
    if (!set || set->empty()) co_return;
    for (PinHandeller* p : *set) {
        p->GetGameObject()->SetLocalScale(1.0f);
        // Marked before the first step, so that IsWalkingHome and SettledIndex already treat the
        // pin as being in the yard while it is still drawn on the route.
        walking_home_.insert(p);
    }
    PlaySound("BiteSound");
    PinHandeller* lead = set->front();
    PinContainerHandller* c = ContainerOf(lead);
    int i = lead->CurrentBoardIndex;
    // The set is shared and may grow while this coroutine waits. The copy holds just the pins
    // entered above, so the clean-up removes its own entries and does not erase one that was never
    // inserted.
    std::vector<PinHandeller*> started = *set;
    // The pins follow the first one's route and stop after cell 1: from index 4 they visit 3, 2
    // and 1, then go to the yard.
    while (c && i > 1) {
        engine::GameObject* cell = c->RouteCell(i - 1);
        if (!cell) break;
        for (PinHandeller* p : *set)
            p->GetGameObject()->SetPosition(cell->Position());
        ResetCellColour(cell);
        co_await engine::WaitForSeconds(kWalkBackCellSeconds);
        --i;
    }
    for (PinHandeller* p : *set)
        p->PutInYard();
    for (PinHandeller* p : started)
        walking_home_.erase(walking_home_.find(p));
    ResizeAllPins();
    IsRepeatMyTurn = true;
}

void PinMovement::OnlinePinBackToHome(const records::ModelSocialProfile::Online_PinBite& r) {
    GameController* gc = GameController::instance;
    if (!gc) return;
    match::PlayerController* seat = gc->GetPlayer(r.UserId.str());
    if (!seat || r.BitePinIndex < 0 || r.BitePinIndex > 3 ||
        !seat->Pins[static_cast<std::size_t>(r.BitePinIndex)]) {
        spdlog::warn("OnlinePinBackToHome: pin {} of user {} not found; nothing moves",
                     r.BitePinIndex, r.UserId.str());
        return;
    }
    PinHandeller* pin = seat->Pins[static_cast<std::size_t>(r.BitePinIndex)];
    // Entered before the coroutine starts, which relies on finding this entry when it erases it at
    // the end.
    walking_home_.insert(pin);
    StartCoroutine(OnlineWalkBack(pin));
}

// Takes one cell per frame where the offline walk waits a fixed time, so its length depends on the
// frame rate: from index 31 it visits 30 cells, about half a second at 60 frames per second. It
// sets none of the capture flags.
engine::Coroutine PinMovement::OnlineWalkBack(PinHandeller* pin) {
    PlaySound("BiteSound");
    PinContainerHandller* c = ContainerOf(pin);
    int i = pin->CurrentBoardIndex;
    while (c && i > 1) {
        engine::GameObject* cell = c->RouteCell(i - 1);
        if (!cell) break;
        pin->GetGameObject()->SetPosition(cell->Position());
        ResetCellColour(cell);
        co_await engine::NextFrame();
        --i;
    }
    pin->PutInYard();
    walking_home_.erase(walking_home_.find(pin));
    ResizeAllPins();
}

// Looks the cell up again by name, so the object painted white may be another one with the same
// name. Objects without the "3D" tag keep their colour.
void PinMovement::ResetCellColour(engine::GameObject* cell) {
    engine::GameObject* same = engine::GameObject::Find(cell->Name());
    if (!same || !same->CompareTag("3D")) return;
    if (auto* r = SurfaceOf(same)) r->color = engine::Color::FromHex("#FFFFFFFF");
}

// ---------------------------------------------------------------------------------------------
// Stacking

void PinMovement::ResizeAllPins() {
    GameController* gc = GameController::instance;
    if (!gc) return;
    // A list instead of a map keeps pins in GameBoardPins order, so with the same pins on a cell
    // each one gets the same offset at the next layout.
    std::vector<std::pair<engine::GameObject*, std::vector<PinHandeller*>>> cells;
    for (PinHandeller* p : gc->GameBoardPins) {
        if (!p || !p->CurrentBoardName || p->PinWinStatus ||
            !p->GetGameObject()->ActiveInHierarchy())
            continue;
        // Moving a walking pin here would work against its coroutine, which sets the position
        // itself; the pin is laid out when its walk ends.
        if (walking_.count(p) || walking_home_.count(p)) continue;
        auto it = std::find_if(cells.begin(), cells.end(),
                               [p](const auto& e) { return e.first == p->CurrentBoardName; });
        if (it == cells.end())
            cells.push_back({p->CurrentBoardName, {p}});
        else
            it->second.push_back(p);
    }
    for (auto& [cell, pins] : cells) {
        if (pins.size() == 1) {
            PinHandeller* p = pins.front();
            p->GetGameObject()->SetLocalScale(1.0f);
            // Back to the anchor, which undoes the offset left from when the pin shared its cell.
            p->GetGameObject()->SetLocalPosition(
                {p->CorrespondingPositionX, kPinHeight, p->CorrespondingPositionZ});
            continue;
        }
        const auto layout = CellStackLayout(static_cast<int>(pins.size()));
        if (!layout) continue;
        const float spread = match::StackSpreadUnits(layout->scale);
        // With two pins, the first lands at its anchor x minus the spread and the second at its
        // anchor x plus the spread, with z unchanged. Offsets start from the anchor, not the
        // current position, so repeated calls do not add up.
        for (std::size_t k = 0; k < pins.size(); ++k) {
            PinHandeller* p = pins[k];
            const LayoutOffset o = layout->offsets[k];
            p->GetGameObject()->SetLocalScale(layout->scale);
            p->GetGameObject()->SetLocalPosition({p->CorrespondingPositionX + o.dx * spread,
                                                  kPinHeight,
                                                  p->CorrespondingPositionZ + o.dz * spread});
        }
    }
}

void PinMovement::ResizeAllWinPins() {
    GameController* gc = GameController::instance;
    if (!gc) return;
    std::array<std::vector<PinHandeller*>, 4> groups;
    for (PinHandeller* p : gc->GameBoardPins) {
        if (!p || !p->PinWinStatus) continue;
        const int c = p->CorrespondingPinContainerIndex;
        if (c < 0 || c > 3) continue;
        groups[static_cast<std::size_t>(c)].push_back(p);
    }
    // Seats are laid out separately because each has its own table. A seat with no finished pins
    // gets no layout and is passed over.
    for (int c = 0; c < 4; ++c) {
        auto& pins = groups[static_cast<std::size_t>(c)];
        const auto layout = FinishedPinsLayout(c, static_cast<int>(pins.size()));
        if (!layout) continue;
        for (std::size_t k = 0; k < pins.size(); ++k) {
            PinHandeller* p = pins[k];
            const LayoutOffset o = layout->offsets[k];
            // A single finished pin has no scale in its layout and keeps the one it has.
            if (layout->scale) p->GetGameObject()->SetLocalScale(*layout->scale);
            p->GetGameObject()->SetLocalPosition({p->CorrespondingPositionX + o.dx,
                                                  kFinishedPinHeight,
                                                  p->CorrespondingPositionZ + o.dz});
        }
    }
}

}  // namespace korvani::movement
