#pragma once

#include <string>

#include "engine/math.h"
#include "engine/object.h"
#include "engine/ui.h"
#include "ui/view_builder.h"

namespace korvani::online {

// The lobby's palette and the few composite controls its screens share, so the home screen and
// the mode dialogs look like one family with the splash and the application dialogs.
namespace look {
inline const engine::Color kNight = engine::Color::FromHex("#14213D");
inline const engine::Color kHeader = engine::Color::FromHex("#2B4C9B");
inline const engine::Color kInk = engine::Color::FromHex("#2A2F3A");
inline const engine::Color kMuted{0.16f, 0.18f, 0.23f, 0.65f};
inline const engine::Color kChipOff = engine::Color::FromHex("#E3E8F2");
inline const engine::Color kBackdrop{0, 0, 0, 0.6f};
inline const engine::Color kRed = engine::Color::FromHex("#B6291D");
inline const engine::Color kGreen = engine::Color::FromHex("#04A84D");
inline const engine::Color kYellow = engine::Color::FromHex("#E4D732");
inline const engine::Color kBlue = engine::Color::FromHex("#269AFF");
inline const engine::Color kGold = engine::Color::FromHex("#F2B630");
// Seat colours by `Utility::ColorIndex` (Red 0, Green 1, Yellow 2, Blue 3).
engine::Color SeatColour(int color_index);
}  // namespace look

// Draws a toggle's state: its chip is filled with `on_colour` and its label turns white while on,
// light with dark ink while off; an optional marker (a ring, a tick) shows only while on. Reads
// the toggle every frame, so code that sets toggles without notifying still shows right.
class ToggleLook : public engine::Behaviour<ToggleLook> {
  public:
    engine::Toggle* toggle = nullptr;
    engine::Image* chip = nullptr;
    engine::Text* label = nullptr;
    engine::GameObject* marker = nullptr;
    engine::Color on_colour = look::kHeader;
    engine::Color off_colour = look::kChipOff;
    bool tint_chip = true;

    void Update() override;
    void RemapReferences(const engine::CloneMap& map) override;
};

// Gives a chip toggle (MakeChipToggle) a visible box at its left with a tick while it is on, for
// yes/no choices such as an agreement; the label moves right to make room.
void AddTickBox(engine::Toggle* toggle);

// A modal dialog frame: a backdrop that takes the pointer, a panel with a title and a round
// close button in its corner. The root starts hidden.
struct DialogFrame {
    engine::GameObject* root = nullptr;
    engine::GameObject* panel = nullptr;
    engine::Text* title = nullptr;
    engine::Button* close = nullptr;
};
DialogFrame MakeDialogFrame(const std::string& name, engine::GameObject* parent,
                            engine::Vec2 panel_size, const std::string& title);

// A section caption inside a dialog panel (top-anchored, left-aligned).
engine::Text* MakeCaption(const std::string& name, engine::GameObject* panel, float top_y,
                          const std::string& text);

// A row of toggles across a mode dialog's panel (960 wide), `height` tall with its top at
// `top_y`; its toggle group makes the toggles placed in it exclusive.
engine::ToggleGroup* MakeToggleRow(const std::string& name, engine::GameObject* panel, float top_y,
                                   float height);

// A labelled chip toggle in `group` (may be null).
engine::Toggle* MakeChipToggle(const std::string& name, engine::GameObject* parent,
                               const ui::Layout& layout, const std::string& label,
                               engine::ToggleGroup* group, int font_size = 48);

// A colour toggle: a pin of that colour with a ring around it while chosen.
engine::Toggle* MakeColourToggle(const std::string& name, engine::GameObject* parent,
                                 const ui::Layout& layout, int color_index,
                                 engine::ToggleGroup* group);

// A small round "?" button.
engine::Button* MakeHelpButton(const std::string& name, engine::GameObject* parent,
                               const ui::Layout& layout);

}  // namespace korvani::online
