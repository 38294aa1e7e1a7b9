#pragma once
// A scene drawn offscreen by the SDL back end at a phone's size, written as a PNG and read back,
// so a test can ask which colour is drawn where.
#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>

#include <algorithm>
#include <string>

#include "engine/coords.h"
#include "engine/engine.h"
#include "engine/sdl/sdl_render.h"

namespace korvani::online::testing {

// The screen drawn offscreen at `size`, written to `path` and read back.
class DrawnScreen {
  public:
    DrawnScreen(engine::Engine& e, engine::ScreenSize size, const std::string& path) {
        std::string error;
        auto render = engine::sdl::SdlRender::OpenOffscreen(size, &error);
        if (!render) {
            error_ = error;
            return;
        }
        e.SetRenderBackend(std::move(render));
        e.RunFrames(2);
        if (auto failed = e.Render().CaptureScreenPng(path)) {
            error_ = *failed;
            return;
        }
        SDL_Surface* loaded = IMG_Load(path.c_str());
        if (!loaded) {
            error_ = IMG_GetError();
            return;
        }
        image_ = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
        SDL_FreeSurface(loaded);
    }
    ~DrawnScreen() {
        if (image_) SDL_FreeSurface(image_);
    }
    DrawnScreen(const DrawnScreen&) = delete;
    DrawnScreen& operator=(const DrawnScreen&) = delete;
    const std::string& error() const { return error_; }
    bool ok() const { return image_ != nullptr; }

    engine::Color Pixel(engine::Vec2 p) const {
        const int x = std::clamp(static_cast<int>(p.x), 0, image_->w - 1);
        const int y = std::clamp(static_cast<int>(p.y), 0, image_->h - 1);
        const auto* px = static_cast<const Uint8*>(image_->pixels) + y * image_->pitch + x * 4;
        return {px[0] / 255.0f, px[1] / 255.0f, px[2] / 255.0f, 1};
    }
    engine::Color At(engine::Vec3 world) const { return Pixel(engine::WorldToScreen(world)); }

  private:
    SDL_Surface* image_ = nullptr;
    std::string error_;
};

}  // namespace korvani::online::testing
