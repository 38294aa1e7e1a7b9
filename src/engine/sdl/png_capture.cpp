/*
 * Turns pixels into PNG files by two routes that end in the same save helper. One reads back what
 * a renderer has drawn and forces it opaque; the other paints a sprite's layers on the CPU, blends
 * them from the bottom up into one pixmap and keeps its alpha. Both go through a 32-bit surface
 * that the helper frees. A failure comes back as text in the result, with the sizes left at zero.
 */
#include "engine/sdl/png_capture.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>

#include <cstring>

#include "engine/sdl/sprite_library.h"

namespace korvani::engine::sdl {

namespace {

// Writes `surface` as a PNG file at `path` and frees it.
CaptureResult SaveAndFree(SDL_Surface* surface, const std::string& path) {
    CaptureResult result;
    if (IMG_SavePNG(surface, path.c_str()) != 0) {
        result.error = std::string("cannot write ") + path + ": " + IMG_GetError();
    } else {
        result.ok = true;
        result.width = surface->w;
        result.height = surface->h;
    }
    // Freed after the size is read and on both outcomes, so a caller must not touch the surface
    // once it has handed it over.
    SDL_FreeSurface(surface);
    return result;
}

}  // namespace

CaptureResult CaptureToPng(SDL_Renderer* renderer, const std::string& path) {
    CaptureResult result;
    if (!renderer) {
        result.error = "no renderer";
        return result;
    }
    int w = 0, h = 0;
    if (SDL_GetRendererOutputSize(renderer, &w, &h) != 0 || w <= 0 || h <= 0) {
        result.error = std::string("cannot read the output size: ") + SDL_GetError();
        return result;
    }
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
    if (!surface) {
        result.error = std::string("cannot make a surface: ") + SDL_GetError();
        return result;
    }
    if (SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_RGBA32, surface->pixels,
                             surface->pitch) != 0) {
        result.error = std::string("cannot read the pixels: ") + SDL_GetError();
        SDL_FreeSurface(surface);
        return result;
    }
    // The frame buffer's alpha is meaningless once drawn: write the picture opaque.
    auto* px = static_cast<Uint8*>(surface->pixels);
    // RGBA32 means R, G, B, A in memory order, so alpha is byte 3 of each pixel. Rows step by the
    // pitch, which may be wider than w * 4.
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x)
            px[y * surface->pitch + x * 4 + 3] = 255;
    }
    return SaveAndFree(surface, path);
}

CaptureResult SpriteToPng(const std::string& name, int width, int height, const std::string& path) {
    CaptureResult result;
    auto sprite = PaintSprite(name, width, height);
    if (!sprite) {
        result.error = "no picture named " + name;
        return result;
    }
    // The first layer that is not empty sets the picture's size, the tinted one being asked first;
    // a layer of another size is left out of the blend below.
    const Pixmap& size_of = !sprite->tinted.Empty()  ? sprite->tinted
                            : !sprite->under.Empty() ? sprite->under
                                                     : sprite->over;
    const int w = size_of.Width();
    const int h = size_of.Height();
    Pixmap flat(w, h);
    for (const Pixmap* layer : {&sprite->under, &sprite->tinted, &sprite->over}) {
        if (layer->Empty() || layer->Width() != w || layer->Height() != h) continue;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                flat.BlendOver(x, y, layer->At(x, y), 1.0f);
    }
    const std::vector<std::uint8_t> bytes = flat.ToRgba8();
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
    if (!surface) {
        result.error = std::string("cannot make a surface: ") + SDL_GetError();
        return result;
    }
    auto* px = static_cast<Uint8*>(surface->pixels);
    // Copied row by row because the pixmap's rows are packed at w * 4 bytes while the surface's
    // pitch may add padding.
    for (int y = 0; y < h; ++y)
        std::memcpy(px + y * surface->pitch, bytes.data() + static_cast<std::size_t>(y) * w * 4,
                    static_cast<std::size_t>(w) * 4);
    return SaveAndFree(surface, path);
}

}  // namespace korvani::engine::sdl
