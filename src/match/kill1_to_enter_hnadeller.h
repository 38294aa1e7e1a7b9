#pragma once

#include <array>
#include <string>

#include "engine/math.h"
#include "engine/object.h"

namespace korvani::match {

// A block cell: the mark that closes a seat's way into its home column on the "Classic" board,
// with a hint popup that a press on it opens. It is a display only (the move rules ignore it).
// In every other mode the cell trades its block material for the normal cell material of the
// same colour, so only the Classic board shows blocks. A material is known by its instance name
// ("Red_Block (Instance)" …); the drawn colour and sprite follow it. Owner: the cell it lies on.
// Main thread.
class Kill1ToEnterHnadeller : public engine::Behaviour<Kill1ToEnterHnadeller> {
  public:
    std::string Material;  // instance name of the material shown
    int ColorIndex = 0;    // Red 0, Green 1, Yellow 2, Blue 3
    engine::GameObject* PopupOpenkill1enter = nullptr;
    // Normal cell material colours by colour index (set by the scene).
    std::array<engine::Color, 4> MaterialsCellnormalcolor{};
    std::array<engine::Color, 4> BlockColors{};

    static std::string BlockMaterialName(int color_index);
    static std::string CellMaterialName(int color_index);
    static bool IsBlockMaterial(const std::string& name);

    // Gives the cell the block material of the colour (the seat's colour is set at the start).
    void SetBlockColor(int color_index);
    void Update() override;
    void RemapReferences(const engine::CloneMap& map) override;

  private:
    void ShowMaterial(const std::string& sprite, engine::Color color);
};

}  // namespace korvani::match
