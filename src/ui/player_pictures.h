#pragma once

#include <string>
#include <string_view>

namespace korvani::engine {
class Image;
class SpriteRenderer;
}  // namespace korvani::engine

namespace korvani::ui {

// The pictures a player is shown with: the stored profile's picture (a built-in avatar's name or
// an uploaded picture's name) where there is one, else a built-in avatar picked from a stable
// key (the player's id or name, a computer seat's name), so the same player always looks the
// same and the seats of one match look different.

// "avatar_N" for `key`: the same key always gives the same avatar.
std::string StableAvatarSprite(std::string_view key);

// The built-in avatar after `sprite` ("avatar_16" is followed by "avatar_1"); `sprite` itself
// when it is no built-in avatar.
std::string NextAvatarSprite(const std::string& sprite);

// Shows `picture` in the holder: a built-in avatar at once; an uploaded picture is downloaded
// (the stable avatar of `key` shows meanwhile, "no_avatar" if it cannot be had); an empty
// picture shows the stable avatar of `key`. The holder's tint is reset to white: the art has its
// own colours.
void ShowPlayerPicture(engine::Image* image, const std::string& picture, std::string_view key);
void ShowPlayerPicture(engine::SpriteRenderer* sprite, const std::string& picture,
                       std::string_view key);

// The flag sprite ("flag_IN") for a country given by its flag file name ("in.png"), its
// two-letter code or its name in the packaged country list; empty when none is known.
std::string FlagSprite(std::string_view flag, std::string_view country_name);

}  // namespace korvani::ui
