#include "engine/sdl/png_capture.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>

namespace korvani::engine::sdl {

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
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x)
            px[y * surface->pitch + x * 4 + 3] = 255;
    }
    if (IMG_SavePNG(surface, path.c_str()) != 0) {
        result.error = std::string("cannot write ") + path + ": " + IMG_GetError();
        SDL_FreeSurface(surface);
        return result;
    }
    SDL_FreeSurface(surface);
    result.ok = true;
    result.width = w;
    result.height = h;
    return result;
}

}  // namespace korvani::engine::sdl
