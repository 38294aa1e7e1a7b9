#pragma once

#include "engine/sdl/pixmap.h"

namespace korvani::engine::sdl {

// The shop's pack pictures "ShopItem/1" to "ShopItem/7": piles of gold coins that grow with the
// pack, from one short stack to a heap of stacks with a sack, so a bigger pack reads as more gold
// at a glance. Full-colour art on a transparent ground.
inline constexpr int kShopItemPictureCount = 7;
// Paints picture `number` (clamped to 1..kShopItemPictureCount) over the whole of `out`.
void PaintShopItem(int number, Pixmap& out);

}  // namespace korvani::engine::sdl
