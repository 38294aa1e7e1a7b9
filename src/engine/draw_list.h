#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/math.h"
#include "engine/ui.h"

namespace korvani::engine {

class Engine;

// One thing to draw, already placed in window pixels (top-left origin). Items come in drawing
// order: world sprites by height, then canvases by sorting order, each in walking order.
struct DrawItem {
    enum class Kind { kSprite, kText };
    Kind kind = Kind::kSprite;
    const GameObject* object = nullptr;
    Rect rect;                 // pixels, before rotation
    float rotation_deg = 0;    // clockwise on screen, around the rect centre
    Color color;               // alpha already multiplied by canvas groups
    std::optional<Rect> clip;  // pixels; draw only inside
    // kSprite
    std::string sprite;
    ImageType image_type = ImageType::kSimple;
    FillMethod fill_method = FillMethod::kHorizontal;
    float fill_amount = 1;
    bool fill_clockwise = true;
    int fill_origin = 0;
    bool preserve_aspect = false;
    // kText
    std::string text;
    float font_px = 0;
    FontStyle font_style = FontStyle::kNormal;
    TextAnchor alignment = TextAnchor::kMiddleCenter;
    bool wrap = true;
    // The drawn text's size in pixels after fitting (font_px and text are the fitted ones).
    float text_width = 0;
    float text_height = 0;
};

// Where a text item's lines land: its measured size placed in its rect by its alignment, as the
// renderer places it.
Rect DrawnTextRect(const DrawItem& item);

// Everything visible this frame, in drawing order. Inputs show their display text, an open
// dropdown its rows on top of its canvas.
std::vector<DrawItem> BuildDrawList();

}  // namespace korvani::engine
