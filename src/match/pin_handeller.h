#pragma once

#include "engine/object.h"

namespace korvani::match {

// One pin (token) of a seat. A child of its seat's container (PinContainerHandller); its first
// child is its own model, every later child is an offer ring. Board index -1 means the yard,
// 1..51 the track, 52..56 the home column, 57 the centre (above 56: finished). The yard base
// (`BaseBoard`) is shown exactly while the pin is in the yard, and `PinWinStatus` follows the
// board index; both are kept in step every frame. Owner: the container object. Main thread.
class PinHandeller : public engine::Behaviour<PinHandeller> {
  public:
    int Index = 0;  // pin number 0..3 within its seat
    int color = 0;  // colour of the owning seat
    int CurrentBoardIndex = -1;
    engine::GameObject* CurrentBoardName = nullptr;  // the cell stood on; none in the yard
    bool PinWinStatus = false;
    bool IsPinValidToClick = false;
    bool ValidToMove = false;
    int CorrespondingPinContainerIndex = 0;
    engine::GameObject* PinHomePosition = nullptr;  // the yard spot
    engine::GameObject* BaseBoard = nullptr;        // the yard base shown while in the yard
    float CorrespondingPositionX = 0;
    float CorrespondingPositionZ = 0;

    engine::GameObject* Object() const { return GetGameObject(); }
    bool InYard() const { return CurrentBoardIndex == -1; }

    // The offer ring, when the pin carries one (child 1).
    engine::GameObject* Ring() const;
    // Takes every ring off at once (they are freed at the end of the frame), so the child count
    // tells at once whether the pin is still offered.
    void RemoveRings();
    // Records the pin's local x and z as its anchor (after every placement on a cell).
    void RecordAnchor();
    // Back to the yard spot: index -1, no cell, scale 1, anchor recorded.
    void PutInYard();
    // Hit area on or off (the pin's collider).
    void SetColliderEnabled(bool enabled);

    void Update() override;
    void RemapReferences(const engine::CloneMap& map) override;

  private:
    void HandleTap();
    float pulse_s_ = 0;
};

}  // namespace korvani::match
