#pragma once

#include <optional>
#include <string>

#include "engine/coords.h"

namespace korvani::engine {
class Engine;
}

namespace korvani::engine::sdl {

struct ScreenshotOptions {
    ScreenSize size{540, 960};  // the picture's size in pixels
    int frames = 30;            // frames run after loading the scene, so it settles
};

// For tests of any screen: gives `engine` an offscreen SDL renderer of options.size (replacing
// its render back end for good), loads `scene` when one is named and runs options.frames frames,
// then draws the tree and writes it to `path` as PNG. Needs no display. Returns the error text,
// or nullopt on success.
std::optional<std::string> RenderSceneToPng(Engine& engine, const std::string& scene,
                                            const std::string& path,
                                            const ScreenshotOptions& options = {});

}  // namespace korvani::engine::sdl
