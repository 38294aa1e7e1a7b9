#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/sdl/pixmap.h"

namespace korvani::engine::sdl {

// One painted sprite in three layers, drawn in this order: `under` (never tinted: drop shadows and
// untinted art such as the dice), `tinted` (multiplied by the object's tint colour) and `over`
// (never tinted: white rims, highlights, dark borders). A layer nobody painted stays empty. All
// three have the size the sprite was painted at.
struct SpriteImage {
    Pixmap under;
    Pixmap tinted;
    Pixmap over;
};

// Every sprite name the drawing contract promises, in a stable order.
const std::vector<std::string>& KnownSpriteNames();
bool IsKnownSprite(std::string_view name);

// Paints sprite `name` at width x height pixels (both clamped to 1..4096). An unknown name gives
// nullopt: the caller draws its visible "missing sprite" placeholder instead. Pure CPU work.
std::optional<SpriteImage> PaintSprite(std::string_view name, int width, int height);

// The seat colours of the board, by seat colour index (Red 0, Green 1, Yellow 2, Blue 3).
Rgba SeatColour(int colour_index);

}  // namespace korvani::engine::sdl
