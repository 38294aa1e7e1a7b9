/*
 * Builds the lobby's shared controls from plain engine objects and keeps each toggle's look in
 * step with its state. The builders create the objects, add the components and return the part the
 * caller works with; click and change listeners are left to the caller. Chip and colour toggles
 * carry a ToggleLook on the same object as the toggle, which is where AddTickBox looks for it.
 * Offsets run from the anchor to a control's centre, so places below a panel's top edge are
 * negative.
 */
#include "online/lobby_look.h"

namespace korvani::online {

using engine::Color;
using engine::GameObject;
using ui::Layout;

// Blue is also the fallback: 3 reaches the default branch, and so does an index outside 0 to 3.
Color look::SeatColour(int color_index) {
    switch (color_index) {
        case 0:
            return kRed;
        case 1:
            return kGreen;
        case 2:
            return kYellow;
        default:
            return kBlue;
    }
}

void ToggleLook::Update() {
    if (!toggle) return;
    const bool on = toggle->IsOn();
    if (chip && tint_chip) chip->color = on ? on_colour : off_colour;
    if (label) label->color = on ? Color::White() : look::kInk;
    // The marker is switched just when its state differs from the toggle's, so an unchanged toggle
    // costs no SetActive call per frame.
    if (marker && marker->ActiveSelf() != on) marker->SetActive(on);
}

// A cloned control would otherwise go on reading and painting the original's parts. A new pointer
// field in ToggleLook needs its own line here.
void ToggleLook::RemapReferences(const engine::CloneMap& map) {
    map.RemapInPlace(toggle);
    map.RemapInPlace(chip);
    map.RemapInPlace(label);
    map.RemapInPlace(marker);
}

// Meant to be called once per toggle: another call would add a second box and narrow the label
// again. A toggle without a ToggleLook on its object is left as it was.
void AddTickBox(engine::Toggle* toggle) {
    if (!toggle) return;
    GameObject* object = toggle->GetGameObject();
    auto* view = object->GetComponent<ToggleLook>();
    if (!view) return;
    const float side = 60;
    engine::Image* box =
        ui::MakeImage("TickBox", object, Layout{{side, side}, {24 + side / 2, 0}, {0, 0.5f}},
                      "rounded", Color::White());
    // The box and tick don't take the pointer, so a press on them is left to the chip underneath.
    box->raycast_target = false;
    engine::Image* tick = ui::MakeImage("Tick", box->GetGameObject(), Layout{{side - 8, side - 8}},
                                        "tick", look::kGreen);
    tick->raycast_target = false;
    view->marker = tick->GetGameObject();
    view->marker->SetActive(toggle->IsOn());
    if (view->label) {
        if (auto* rect = view->label->GetGameObject()->GetComponent<engine::RectTransform>()) {
            // 60 + 36 = 96: the label becomes 96 narrower and its centre moves 48 to the right, so
            // its right edge stays put and the left edge clears the box, which spans 24 to 84.
            const float room = side + 36;
            rect->size.x -= room;
            rect->SetAnchoredPosition(
                {rect->AnchoredPosition().x + room / 2, rect->AnchoredPosition().y});
        }
    }
}

DialogFrame MakeDialogFrame(const std::string& name, GameObject* parent, engine::Vec2 panel_size,
                            const std::string& title) {
    DialogFrame frame;
    frame.root = ui::MakeUiObject(name, parent, Layout{.stretch = true});
    ui::MakeImage("Backdrop", frame.root, Layout{.stretch = true}, "square", look::kBackdrop);
    ui::MakeImage("Shadow", frame.root, Layout{{panel_size.x + 80, panel_size.y + 120}, {0, -30}},
                  "shadow");
    frame.panel = ui::MakeImage("DialogPanel", frame.root, Layout{panel_size}, "gradient_panel")
                      ->GetGameObject();
    ui::MakeImage("Header", frame.panel, Layout{{panel_size.x, 190}, {0, -95}, {0.5f, 1}},
                  "rounded", look::kHeader);
    // The title is 260 narrower than the panel, 130 at either side. The close button reaches 40 +
    // 65 = 105 in from the right edge, so the two stay 25 apart.
    frame.title = ui::MakeText("TxtTitle", frame.panel,
                               Layout{{panel_size.x - 260, 170}, {0, -95}, {0.5f, 1}}, title, 60,
                               Color::White(), engine::FontStyle::kBold);
    frame.title->wrap = false;
    GameObject* close = ui::MakeImage("BtnClose", frame.panel,
                                      Layout{{130, 130}, {-40, -40}, {1, 1}}, "circle", look::kRed)
                            ->GetGameObject();
    frame.close = close->AddComponent<engine::Button>();
    ui::MakeText("Text", close, Layout{{130, 130}, {0, 4}}, "X", 64, Color::White(),
                 engine::FontStyle::kBold);
    // Hidden before it is returned, so the caller can add its controller and fill in the controls
    // before the dialog is first shown.
    frame.root->SetActive(false);
    return frame;
}

engine::Text* MakeCaption(const std::string& name, GameObject* panel, float top_y,
                          const std::string& text) {
    engine::Text* caption = ui::MakeText(name, panel, Layout{{860, 70}, {0, top_y}, {0.5f, 1}},
                                         text, 44, look::kMuted, engine::FontStyle::kBold);
    caption->alignment = engine::TextAnchor::kMiddleLeft;
    return caption;
}

// `top_y` places the row's centre, not its top edge: a 150 tall row at -560 covers -485 to -635
// below the panel's top.
engine::ToggleGroup* MakeToggleRow(const std::string& name, GameObject* panel, float top_y,
                                   float height) {
    GameObject* row = ui::MakeUiObject(name, panel, Layout{{960, height}, {0, top_y}, {0.5f, 1}});
    return row->AddComponent<engine::ToggleGroup>();
}

engine::Toggle* MakeChipToggle(const std::string& name, GameObject* parent, const Layout& layout,
                               const std::string& label, engine::ToggleGroup* group,
                               int font_size) {
    engine::Image* chip = ui::MakeImage(name, parent, layout, "rounded", look::kChipOff);
    GameObject* object = chip->GetGameObject();
    auto* toggle = object->AddComponent<engine::Toggle>();
    if (group) toggle->SetGroup(group);
    auto* view = object->AddComponent<ToggleLook>();
    view->toggle = toggle;
    view->chip = chip;
    view->label = ui::MakeText("Label", object, Layout{layout.size}, label, font_size, look::kInk,
                               engine::FontStyle::kBold);
    return toggle;
}

// The chip and label stay null and tinting is off, so the ring alone shows the state. The ring
// isn't hidden here; ToggleLook's next Update does that for a toggle that is off.
engine::Toggle* MakeColourToggle(const std::string& name, GameObject* parent, const Layout& layout,
                                 int color_index, engine::ToggleGroup* group) {
    GameObject* object = ui::MakeUiObject(name, parent, layout);
    auto* toggle = object->AddComponent<engine::Toggle>();
    if (group) toggle->SetGroup(group);
    auto* view = object->AddComponent<ToggleLook>();
    view->toggle = toggle;
    view->tint_chip = false;
    // The hit area: an invisible square over the whole control.
    ui::MakeImage("Hit", object, Layout{.stretch = true}, "square", Color{1, 1, 1, 0});
    view->marker =
        ui::MakeImage("Ring", object, Layout{{layout.size.x, layout.size.y}}, "ring", look::kHeader)
            ->GetGameObject();
    ui::MakeImage("Pin", object, Layout{{layout.size.x * 0.7f, layout.size.y * 0.7f}}, "pin",
                  look::SeatColour(color_index));
    return toggle;
}

engine::Button* MakeHelpButton(const std::string& name, GameObject* parent, const Layout& layout) {
    GameObject* object =
        ui::MakeImage(name, parent, layout, "circle", look::kGold)->GetGameObject();
    auto* button = object->AddComponent<engine::Button>();
    // The mark is sized from the button's height and cut to a whole number: 84 high gives 50.
    ui::MakeText("Text", object, Layout{layout.size, {0, 3}}, "?",
                 static_cast<int>(layout.size.y * 0.6f), Color::White(), engine::FontStyle::kBold);
    return button;
}

}  // namespace korvani::online
