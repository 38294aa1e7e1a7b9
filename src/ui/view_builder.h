#pragma once

#include <string>

#include "engine/math.h"
#include "engine/ui.h"

namespace korvani::ui {

// Small helpers that build UI objects in code, since our scenes are made in code rather than in
// an editor. Positions and sizes are reference-canvas units (1080 x 1920, y up); the anchor is
// the point of the parent's rect the position is measured from.
struct Layout {
    engine::Vec2 size{100, 100};
    engine::Vec2 position{0, 0};
    engine::Vec2 anchor{0.5f, 0.5f};
    bool stretch = false;  // fill the parent instead
};

engine::GameObject* MakeUiObject(const std::string& name, engine::GameObject* parent,
                                 const Layout& layout);
// A full-screen canvas root (its own sorting order, drawn above lower orders).
engine::GameObject* MakeCanvas(const std::string& name, int sorting_order);
engine::Image* MakeImage(const std::string& name, engine::GameObject* parent, const Layout& layout,
                         const std::string& sprite, engine::Color color = engine::Color::White());
engine::Text* MakeText(const std::string& name, engine::GameObject* parent, const Layout& layout,
                       const std::string& text, int font_size,
                       engine::Color color = engine::Color::White(),
                       engine::FontStyle style = engine::FontStyle::kNormal);
// A raised button with a centred label (the label is the child "Text").
engine::Button* MakeButton(const std::string& name, engine::GameObject* parent,
                           const Layout& layout, const std::string& label, engine::Color color);
// The label text of a button made by MakeButton (null for other buttons).
engine::Text* ButtonLabel(engine::Button* button);

}  // namespace korvani::ui
