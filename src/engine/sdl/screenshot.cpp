#include "engine/sdl/screenshot.h"

#include <algorithm>

#include "engine/engine.h"
#include "engine/scene.h"
#include "engine/sdl/sdl_render.h"

namespace korvani::engine::sdl {

std::optional<std::string> RenderSceneToPng(Engine& engine, const std::string& scene,
                                            const std::string& path,
                                            const ScreenshotOptions& options) {
    std::string error;
    auto render = SdlRender::OpenOffscreen(options.size, &error);
    if (!render) return error;
    engine.SetRenderBackend(std::move(render));
    if (!scene.empty()) {
        if (!SceneManager::HasScene(scene)) return "no scene named " + scene;
        SceneManager::LoadScene(scene);
    }
    // At least one frame, so a scene asked for above is loaded and the layout uses the new size.
    engine.RunFrames(std::max(1, options.frames));
    return engine.Render().CaptureScreenPng(path);
}

}  // namespace korvani::engine::sdl
