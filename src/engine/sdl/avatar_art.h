#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/sdl/pixmap.h"

namespace korvani::engine::sdl {

// The built-in avatars: painted faces that differ at thumbnail size by background colour, face
// shape, skin tone, hair and accessories. Numbered 1..kBuiltInAvatarCount.
inline constexpr int kBuiltInAvatarCount = 16;
// Paints avatar `number` (clamped to 1..kBuiltInAvatarCount) over the whole of `out`, a round
// picture on a transparent ground.
void PaintBuiltInAvatar(int number, Pixmap& out);

// The country flags, by two-letter country code in capitals ("IN", "GB"), every code of the
// packaged country list. Flags are simplified so they stay recognisable at 24 pixels.
const std::vector<std::string>& FlagCountryCodes();
// False (nothing painted) for a code without a flag.
bool PaintCountryFlag(std::string_view code, Pixmap& out);

}  // namespace korvani::engine::sdl
