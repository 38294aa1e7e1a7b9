/*
 * Drives one pin. Each frame it first handles a tap, if the pin is on offer, and then brings the
 * win flag and the yard base in line with the board index. An accepted tap ends the offer, marks
 * the pin as selected in PinMovement, and continues in the game controller when offline or in
 * PinMovement when online.
 */
#include "match/pin_handeller.h"

#include <cmath>

#include "engine/time.h"

#include "engine/input.h"
#include "engine/physics.h"
#include "engine/world_components.h"
#include "match/game_controller.h"
#include "match/match_settings.h"
#include "movement/pin_movement.h"
#include "rules/board.h"

namespace korvani::match {

engine::GameObject* PinHandeller::Ring() const {
    return GetGameObject() ? GetGameObject()->GetChild(1) : nullptr;
}

void PinHandeller::RemoveRings() {
    engine::GameObject* self = GetGameObject();
    while (self->ChildCount() > 1) {
        // Rings are taken from the end, so child 0, the model, stays. Detaching is what lowers the
        // child count: Destroy frees the ring later, and without SetParent(nullptr) this loop
        // would not end.
        engine::GameObject* ring = self->GetChild(self->ChildCount() - 1);
        ring->SetActive(false);
        ring->SetParent(nullptr);
        engine::GameObject::Destroy(ring);
    }
}

void PinHandeller::RecordAnchor() {
    const engine::Vec3 p = GetGameObject()->LocalPosition();
    CorrespondingPositionX = p.x;
    CorrespondingPositionZ = p.z;
}

void PinHandeller::PutInYard() {
    engine::GameObject* self = GetGameObject();
    if (PinHomePosition) self->SetPosition(PinHomePosition->Position());
    CurrentBoardIndex = rules::kYardIndex;
    CurrentBoardName = nullptr;
    PinWinStatus = false;
    self->SetLocalScale(1.0f);
    // Comes last, because the anchor must hold the local coordinates of the spot the pin has just
    // been moved to.
    RecordAnchor();
}

void PinHandeller::SetColliderEnabled(bool enabled) {
    if (auto* c = GetComponent<engine::Collider>()) c->SetEnabled(enabled);
}

void PinHandeller::Update() {
    // Runs before the checks below, so an index changed by the tap shows in the win flag and the
    // yard base in the same frame.
    HandleTap();
    // A pin index past the last home-column cell means the pin has finished.
    if (CurrentBoardIndex > rules::kCentreIndex - 1) PinWinStatus = true;
    if (BaseBoard) {
        const bool in_yard = CurrentBoardIndex == rules::kYardIndex;
        if (BaseBoard->ActiveSelf() != in_yard) BaseBoard->SetActive(in_yard);
    }
}

void PinHandeller::HandleTap() {
    if (!IsPinValidToClick || GameController::IsDiceTouchDeActive) return;
    GameController* gc = GameController::instance;
    if (!gc) return;
    const bool offline = gc->IsOffline();
    bool tappable = offline;
    if (!offline) {
        // Online, the pin takes taps only while the stored turn names this user; an absent turn or
        // an empty id counts as someone else's turn.
        const auto turn = settings::StoredTurn();
        tappable = turn && !turn->UserId.empty() && turn->UserId.str() == gc->OwnUserId();
    }
    // Set before the early returns, so a pin that may not be tapped also stops catching the
    // pointer ray.
    SetColliderEnabled(tappable);
    if (!tappable) return;
    // Against the computer, taps count only while the turn index is 0.
    if (gc->IsVsComputer() && GameController::PlayerTurnIndex != 0) return;
    // The offer ring pulses while the pin waits for a tap.
    if (engine::GameObject* ring = Ring()) {
        pulse_s_ += engine::Time::DeltaTime();
        // The sine keeps the scale between 0.88 and 1.12, at about one full swing a second.
        ring->SetLocalScale(1.0f + 0.12f * std::sin(pulse_s_ * 6.0f));
    }
    if (!engine::Input::GetMouseButton(0)) return;
    const auto hit = engine::Physics::RaycastFromPointer();
    if (!hit || hit->object != GetGameObject() || !hit->object->CompareTag("Pin")) return;
    // GetMouseButton stays true for as long as the button is held, so the flag is cleared before
    // the hand-over; otherwise one press would select the pin again in the next frame.
    IsPinValidToClick = false;
    if (movement::PinMovement::Instance) movement::PinMovement::Instance->SelectedPin = this;
    if (offline)
        gc->OnClickToken(this, false);
    else if (movement::PinMovement::Instance)
        movement::PinMovement::Instance->SetSelectedPin(false);
}

void PinHandeller::RemapReferences(const engine::CloneMap& map) {
    map.RemapInPlace(CurrentBoardName);
    map.RemapInPlace(PinHomePosition);
    map.RemapInPlace(BaseBoard);
}

}  // namespace korvani::match
