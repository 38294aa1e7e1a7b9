#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/sdl/pixmap.h"

namespace korvani::engine::sdl {

// The pictures of the friends and league screens, in full colour (never tinted): the WhatsApp
// and Telegram group rows' backgrounds and icons ("league_whatsapp_bg", "league_whatsapp_icon",
// "league_telegram_bg", "league_telegram_icon") and the friends popup's two tab pictures
// ("tab_green" for the tab not shown, "tab_red" for the one shown).
const std::vector<std::string>& SocialArtNames();
// Paints picture `name` over the whole of `out`; false (nothing painted) for an unknown name.
bool PaintSocialArt(std::string_view name, Pixmap& out);

}  // namespace korvani::engine::sdl
