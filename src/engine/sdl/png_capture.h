#pragma once

#include <string>

struct SDL_Renderer;

namespace korvani::engine::sdl {

struct CaptureResult {
    bool ok = false;
    std::string error;  // empty when ok
    int width = 0;
    int height = 0;
};

// Reads what has been drawn on `renderer` so far (call before presenting the frame) and writes it
// as a PNG file at `path`.
CaptureResult CaptureToPng(SDL_Renderer* renderer, const std::string& path);

// Paints the sprite `name` at width x height (its three layers, the tinted one in white) and
// writes it as a PNG file at `path`, transparent where nothing is painted.
CaptureResult SpriteToPng(const std::string& name, int width, int height, const std::string& path);

}  // namespace korvani::engine::sdl
