#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/sdl/pixmap.h"

namespace korvani::engine::sdl {

// The lobby's and the dialogs' line icons ("icon_gear", "icon_bell", ...): white glyphs on a
// transparent ground, tinted by the object that shows them, drawn to read at 48 pixels.
const std::vector<std::string>& IconNames();
// Paints icon `name` over the whole of `out`; false (nothing painted) for an unknown name.
bool PaintIcon(std::string_view name, Pixmap& out);

}  // namespace korvani::engine::sdl
