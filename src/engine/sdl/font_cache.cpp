/*
 * Renders UTF-8 text through SDL_ttf into white textures and keeps them between frames. Get looks
 * a request up in texts_ and, on a miss, asks Font for an opened font, renders a surface and
 * uploads it. Font keeps its own map, so texts of the same size and weight share one TTF_Font.
 * Both maps are tied together by frame_: Get stamps an entry with the current value, and EndFrame
 * advances it and drops what has gone stale, so EndFrame has to run once per frame for the ageing
 * to work.
 */
#include "engine/sdl/font_cache.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_ttf.h>
#include <spdlog/spdlog.h>

#include <algorithm>

namespace korvani::engine::sdl {

FontCache::FontCache(SDL_Renderer* renderer) : renderer_(renderer) {
    ttf_ready_ = TTF_WasInit() > 0 || TTF_Init() == 0;
    if (!ttf_ready_) spdlog::warn("font: TTF_Init failed: {}", TTF_GetError());
}

FontCache::~FontCache() {
    // The renderer must still exist here, because destroying an SDL renderer frees its textures as
    // well.
    for (auto& [key, entry] : texts_)
        SDL_DestroyTexture(entry.text.texture);
    for (auto& [key, font] : fonts_) {
        // A size that failed to open is stored as null, hence the test.
        if (font) TTF_CloseFont(font);
    }
}

const char* FontCache::RegularFontPath() {
    return "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
}
const char* FontCache::BoldFontPath() {
    return "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
}

TTF_Font* FontCache::Font(int pixel_size, FontWeight weight) {
    if (!ttf_ready_) return nullptr;
    // Clamping before the lookup makes out-of-range sizes share a font: 0 opens size 1, and 1000
    // opens size 400.
    const int size = std::clamp(pixel_size, 1, kPixelSizeMax);
    const auto key = std::make_pair(size, weight);
    auto it = fonts_.find(key);
    if (it != fonts_.end()) return it->second;
    const char* path = weight == FontWeight::kBold ? BoldFontPath() : RegularFontPath();
    TTF_Font* font = TTF_OpenFont(path, size);
    if (!font && !warned_) {
        warned_ = true;
        spdlog::warn("font: cannot open {}: {}", path, TTF_GetError());
    }
    fonts_[key] = font;  // a failure is remembered too, so it is not retried every frame
    return font;
}

TextTexture FontCache::Get(const std::string& utf8, int pixel_size, FontWeight weight,
                           int wrap_width_px, LineAlign line_align) {
    if (utf8.empty()) return {};
    if (wrap_width_px <= 0) line_align = LineAlign::kLeft;  // one line: nothing to line up
    // Widths of zero or less mean one line, so -5 and 0 are folded into the same key, just as the
    // alignment was above.
    const auto key =
        std::make_tuple(utf8, pixel_size, weight, std::max(0, wrap_width_px), line_align);
    auto it = texts_.find(key);
    if (it != texts_.end()) {
        it->second.last_used = frame_;
        return it->second.text;
    }
    TTF_Font* font = Font(pixel_size, weight);
    if (!font) return {};
    const SDL_Color white{255, 255, 255, 255};
    // Alignment is a setting of the shared font, not of the render call, so it is set before each
    // render here; otherwise a previous text's alignment would carry over.
    TTF_SetFontWrappedAlign(font, line_align == LineAlign::kCenter  ? TTF_WRAPPED_ALIGN_CENTER
                                  : line_align == LineAlign::kRight ? TTF_WRAPPED_ALIGN_RIGHT
                                                                    : TTF_WRAPPED_ALIGN_LEFT);
    SDL_Surface* surface = wrap_width_px > 0
                               ? TTF_RenderUTF8_Blended_Wrapped(font, utf8.c_str(), white,
                                                                static_cast<Uint32>(wrap_width_px))
                               : TTF_RenderUTF8_Blended(font, utf8.c_str(), white);
    if (!surface) return {};
    TextTexture out;
    out.texture = SDL_CreateTextureFromSurface(renderer_, surface);
    out.width = surface->w;
    out.height = surface->h;
    SDL_FreeSurface(surface);
    // Failures from here up leave texts_ untouched, so the next call with the same text tries
    // again.
    if (!out.texture) return {};
    SDL_SetTextureBlendMode(out.texture, SDL_BLENDMODE_BLEND);
    texts_[key] = Entry{out, frame_};
    // The cache still owns the returned texture. Callers must not destroy it, nor hold it across
    // frames without asking again, since only Get refreshes the entry's age.
    return out;
}

std::pair<int, int> FontCache::Measure(const std::string& utf8, int pixel_size, FontWeight weight) {
    TTF_Font* font = Font(pixel_size, weight);
    int w = 0, h = 0;
    if (font && !utf8.empty()) TTF_SizeUTF8(font, utf8.c_str(), &w, &h);
    return {w, h};
}

std::pair<int, int> FontCache::MeasureWrapped(const std::string& utf8, int pixel_size,
                                              FontWeight weight, int wrap_width_px) {
    if (wrap_width_px <= 0) return Measure(utf8, pixel_size, weight);
    TTF_Font* font = Font(pixel_size, weight);
    if (!font || utf8.empty()) return {0, 0};
    // SDL_ttf has no size query for wrapped text: render it (no texture) and read the size.
    SDL_Surface* surface = TTF_RenderUTF8_Blended_Wrapped(
        font, utf8.c_str(), SDL_Color{255, 255, 255, 255}, static_cast<Uint32>(wrap_width_px));
    if (!surface) return {0, 0};
    const std::pair<int, int> size{surface->w, surface->h};
    SDL_FreeSurface(surface);
    return size;
}

void FontCache::EndFrame() {
    ++frame_;
    for (auto it = texts_.begin(); it != texts_.end();) {
        // An entry last used at frame 10 survives while frame_ is at most 190 and is destroyed
        // when it reaches 191, as 191 - 10 = 181 exceeds 180.
        if (frame_ - it->second.last_used > kIdleFramesMax) {
            SDL_DestroyTexture(it->second.text.texture);
            it = texts_.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace korvani::engine::sdl
