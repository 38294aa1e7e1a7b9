/*
 * Shows a cell as a coloured lock and, in Classic mode, opens a hint popup when the lock is
 * pressed. The `Material` name is the state: SetBlockColor gives it a block name, and in other
 * modes Update swaps that for a cell name, which also stops the cell from answering presses.
 */
#include "match/kill1_to_enter_hnadeller.h"

#include "engine/input.h"
#include "engine/physics.h"
#include "engine/world_components.h"
#include "match/game_controller.h"

namespace korvani::match {
namespace {

constexpr std::array<const char*, 4> kColourNames{"Red", "Green", "Yellow", "Blue"};

// Out-of-range colours become 0 (red), not the nearest end: -1 and 7 both give 0.
int Clamp(int c) {
    return c < 0 || c > 3 ? 0 : c;
}

}  // namespace

std::string Kill1ToEnterHnadeller::BlockMaterialName(int c) {
    return std::string(kColourNames[static_cast<std::size_t>(Clamp(c))]) + "_Block (Instance)";
}

std::string Kill1ToEnterHnadeller::CellMaterialName(int c) {
    return std::string(kColourNames[static_cast<std::size_t>(Clamp(c))]) + "_Cell (Instance)";
}

bool Kill1ToEnterHnadeller::IsBlockMaterial(const std::string& name) {
    for (int c = 0; c < 4; ++c)
        if (name == BlockMaterialName(c)) return true;
    return false;
}

void Kill1ToEnterHnadeller::SetBlockColor(int c) {
    // Stored clamped, because Update later uses it as an array index without checking.
    ColorIndex = Clamp(c);
    Material = BlockMaterialName(ColorIndex);
    ShowMaterial("lock", BlockColors[static_cast<std::size_t>(ColorIndex)]);
}

void Kill1ToEnterHnadeller::ShowMaterial(const std::string& sprite, engine::Color color) {
    if (auto* r = GetComponent<engine::SpriteRenderer>()) {
        r->sprite = sprite;
        r->color = color;
    }
}

void Kill1ToEnterHnadeller::Update() {
    GameController* gc = GameController::instance;
    if (!gc) return;
    // Happens once per SetBlockColor: after the swap the name no longer matches a block, so the
    // press test below returns.
    if (gc->Mode() != rules::GameMode::Classic && IsBlockMaterial(Material)) {
        Material = CellMaterialName(ColorIndex);
        ShowMaterial("cell", MaterialsCellnormalcolor[static_cast<std::size_t>(ColorIndex)]);
    }
    // Only a press that starts here: a finger still held after playing a pin that stood on
    // this cell must not open the hint once the pin stops taking taps.
    if (!engine::Input::GetMouseButtonDown(0) || !IsBlockMaterial(Material)) return;
    const auto hit = engine::Physics::RaycastFromPointer();
    if (!hit || hit->object != GetGameObject()) return;
    if (PopupOpenkill1enter && !PopupOpenkill1enter->ActiveSelf())
        PopupOpenkill1enter->SetActive(true);
}

// Points a cloned cell at its own copy of the popup, as the clone map records it.
void Kill1ToEnterHnadeller::RemapReferences(const engine::CloneMap& map) {
    map.RemapInPlace(PopupOpenkill1enter);
}

}  // namespace korvani::match
