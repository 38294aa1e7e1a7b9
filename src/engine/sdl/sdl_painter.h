#pragma once

#include <SDL2/SDL.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "engine/sdl/font_cache.h"
#include "engine/sdl/pixmap.h"

namespace korvani::engine::sdl {

// How much of a sprite is drawn (an image's fill). Origins: horizontal 0 left, 1 right;
// vertical 0 bottom, 1 top; radial 0 bottom, 1 right, 2 top, 3 left.
struct SpriteFill {
    enum class Method { kNone, kHorizontal, kVertical, kRadial360 };
    Method method = Method::kNone;
    float amount = 1;
    bool clockwise = true;
    int origin = 0;
};

enum class TextAlignH { kLeft, kCenter, kRight };
enum class TextAlignV { kTop, kMiddle, kBottom };

struct TextStyle {
    int pixel_size = 40;
    FontWeight weight = FontWeight::kRegular;
    TextAlignH align_h = TextAlignH::kCenter;
    TextAlignV align_v = TextAlignV::kMiddle;
    bool wrap = true;
};

// Draws sprites and text on an SDL renderer in window pixels. Sprites are painted once per name
// and pixel size (sizes rounded up to a step so a tween does not paint a new one every frame) and
// kept as textures; entries unused for a few seconds are dropped. Knows nothing of the object
// tree: the scene renderer decides what goes where. Owner: the SDL back end; main thread only.
class SdlPainter {
  public:
    static constexpr int kSpriteSidePxMax = 1024;
    static constexpr int kIdleFramesMax = 300;

    explicit SdlPainter(SDL_Renderer* renderer);
    ~SdlPainter();
    SdlPainter(const SdlPainter&) = delete;
    SdlPainter& operator=(const SdlPainter&) = delete;

    SDL_Renderer* Renderer() const { return renderer_; }
    FontCache& Fonts() { return fonts_; }

    void Clear(Rgba colour);
    void FillRect(const SDL_FRect& rect, Rgba colour);
    // Draws sprite `name` into `dst`, rotated by `angle_deg` (clockwise on screen) about its
    // centre. `tint` multiplies the sprite's tintable layer; its alpha and `alpha` fade all of it.
    // An unknown name is drawn as a magenta box with the name in it.
    void DrawSprite(std::string_view name, const SDL_FRect& dst, Rgba tint, float alpha,
                    float angle_deg = 0, const SpriteFill& fill = {});
    void DrawText(const std::string& utf8, const SDL_FRect& box, const TextStyle& style,
                  Rgba colour);
    // Where DrawText puts that text (its measured size aligned in `box`; it may pass the box),
    // or nothing when it draws nothing.
    std::optional<SDL_FRect> TextBounds(const std::string& utf8, const SDL_FRect& box,
                                        const TextStyle& style);
    // Limits drawing to `rect` (window pixels), or lifts the limit.
    void SetClip(const std::optional<SDL_Rect>& rect);
    // Drops idle cache entries; call once per frame.
    void EndFrame();

    std::size_t CachedSprites() const { return sprites_.size(); }

    // Run-time pictures (profile pictures, flags, banners) are decoded only up to this size.
    static constexpr int kPictureSidePxMax = 4096;

  private:
    struct SpriteTextures {
        SDL_Texture* under = nullptr;
        SDL_Texture* tinted = nullptr;
        SDL_Texture* over = nullptr;
        std::uint64_t last_used = 0;
    };
    const SpriteTextures* Sprite(std::string_view name, int width_px, int height_px);
    SDL_Texture* Upload(const Pixmap& pixmap);
    void DrawLayer(SDL_Texture* texture, const SDL_FRect& dst, SDL_Color colour, float angle_deg,
                   const SpriteFill& fill);
    void DrawMissing(std::string_view name, const SDL_FRect& dst, float alpha);
    // The texture of a run-time picture by that name (decoded again when its bytes change), or
    // null when there is none or it does not decode.
    SDL_Texture* Picture(std::string_view name, bool* known);

    struct PictureEntry {
        SDL_Texture* texture = nullptr;  // null: the bytes did not decode
        std::uint64_t version = 0;
        std::uint64_t last_used = 0;
    };
    std::map<std::string, PictureEntry, std::less<>> pictures_;

    SDL_Renderer* renderer_;
    FontCache fonts_;
    std::uint64_t frame_ = 0;
    std::map<std::tuple<std::string, int, int>, SpriteTextures, std::less<>> sprites_;
};

// Rounds a wanted sprite side up to the size the cache paints (shared with tests).
int SpriteCacheSide(float wanted_px);

// The triangle fan (as a polygon, first point the centre) that a radial fill of `amount` covers
// inside `rect`; y grows downwards.
std::vector<SDL_FPoint> RadialFillPolygon(const SDL_FRect& rect, float amount, bool clockwise,
                                          int origin);

}  // namespace korvani::engine::sdl
