/*
 * Keeps one seat's route of cells and finds a cell by board index. When custom positions are
 * enabled, Awake first shifts the whole route.
 */
#include "match/pin_container_handller.h"

#include <string>

#include "match/pin_handeller.h"

namespace korvani::match {
namespace {
constexpr float kCustomShiftUnits = 0.32f;
}

void PinContainerHandller::Awake() {
    if (!IsEnableCustomPos || shifted_) return;
    // The shift is relative to the current position, so a second pass would move a cell by 0.64
    // instead of 0.32.
    shifted_ = true;
    for (engine::GameObject* cell : PinPath) {
        if (!cell) continue;
        engine::Vec3 p = cell->LocalPosition();
        const engine::GameObject* parent = cell->Parent();
        if (parent && parent->Name().find("Vertical") != std::string::npos)
            p.z -= kCustomShiftUnits;
        else
            p.x += kCustomShiftUnits;
        cell->SetLocalPosition(p);
    }
}

engine::GameObject* PinContainerHandller::RouteCell(int board_index) const {
    // A pin in the yard has index -1 and so gets null, as does an index past the end, such as 58
    // on a route of 58 cells.
    if (board_index < 0 || board_index >= static_cast<int>(PinPath.size())) return nullptr;
    return PinPath[static_cast<std::size_t>(board_index)];
}

void PinContainerHandller::RemapReferences(const engine::CloneMap& map) {
    for (auto*& cell : PinPath)
        map.RemapInPlace(cell);
    for (auto*& pin : Pins)
        map.RemapInPlace(pin);
}

}  // namespace korvani::match
