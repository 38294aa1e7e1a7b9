#pragma once

#include "engine/sdl/pixmap.h"

namespace korvani::engine::sdl {

// The in-match chat pictures: stickers (faces and signs sent free, "GamePlay/sticker_<n>") and the
// paid gift emojis ("emoji/<n>"), both numbered from 1. Full-colour art on a transparent ground,
// drawn with bold shapes and dark outlines so each reads at 40 pixels on a phone.
inline constexpr int kStickerCount = 8;
inline constexpr int kGiftEmojiCount = 8;
// Paint picture `number` (clamped to the range) over the whole of `out`.
void PaintSticker(int number, Pixmap& out);
void PaintGiftEmoji(int number, Pixmap& out);

}  // namespace korvani::engine::sdl
