#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/backend.h"
#include "engine/draw_list.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Surface;
union SDL_Event;

namespace korvani::engine::sdl {

class SdlPainter;

struct WindowOptions {
    // Portrait, half the reference canvas; the window may be resized freely.
    int width = 540;
    int height = 960;
    std::string title = "Korvani";
};

// The SDL2 render back end. Draws the engine's draw list (world sprites through the top-down
// camera, then the UI canvases, all already placed in window pixels) with the procedural
// sprites and the DejaVu fonts, and letterboxes the reference canvas in the window. Two kinds:
// a real window (events from SDL become engine input; minimise and restore become pause and
// resume notices), or an offscreen surface drawn by SDL's software renderer, which needs no
// display and serves screenshots in tests. Owner: the Engine; main thread only.
class SdlRender final : public RenderBackend {
  public:
    // A window, or null with `error` set when there is no display.
    static std::unique_ptr<SdlRender> OpenWindow(const WindowOptions& options,
                                                 std::string* error = nullptr);
    static std::unique_ptr<SdlRender> OpenOffscreen(ScreenSize size, std::string* error = nullptr);
    ~SdlRender() override;
    SdlRender(const SdlRender&) = delete;
    SdlRender& operator=(const SdlRender&) = delete;

    bool PollEvents(InputQueue& queue) override;
    void BeginFrame() override;
    void DrawTree() override;
    void Present() override;
    // Draws the current tree again into an offscreen target and writes it, so it works for
    // hidden and minimised windows too.
    std::optional<std::string> CaptureScreenPng(const std::string& path) override;
    std::optional<std::string> WriteSpritePng(const std::string& sprite, ScreenSize size,
                                              const std::string& path) override;
    ScreenSize WindowSize() const override;
    // With the DejaVu fonts' own metrics, as the painter draws.
    std::pair<int, int> MeasureText(const std::string& utf8, int pixel_size, bool bold,
                                    int wrap_width_px) override;

    // Turns one SDL event into engine input or a pause notice; false for a close request.
    // PollEvents runs it for every pending event (tests hand it events directly).
    bool HandleEvent(const SDL_Event& event, InputQueue& queue);
    // Draws items as the frame loop would (tests hand-build lists).
    void DrawItems(const std::vector<DrawItem>& items);
    SdlPainter& Painter() { return *painter_; }
    bool Offscreen() const { return window_ == nullptr; }

  private:
    SdlRender() = default;
    void DrawLetterbox();

    SDL_Window* window_ = nullptr;
    SDL_Surface* surface_ = nullptr;  // offscreen only
    SDL_Renderer* renderer_ = nullptr;
    std::unique_ptr<SdlPainter> painter_;
    bool minimised_ = false;
    bool video_initialised_ = false;
};

// True when a window can be opened here (a display, e.g. under xvfb-run).
bool DisplayAvailable();

// Closes SDL and its font library for good (and the session bus connection SDL opened); call
// once at exit, after every SDL object is gone.
void ShutDownSdl();

}  // namespace korvani::engine::sdl
