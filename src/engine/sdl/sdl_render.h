#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/backend.h"
#include "engine/draw_list.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Surface;
struct SDL_Texture;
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

    // How the last DrawTree came about (tests and benchmarks read it).
    struct FrameStats {
        bool full = false;      // everything drawn again
        int dirty_rects = 0;    // areas drawn again from the frame before
        std::size_t drawn = 0;  // items drawn
        float dirty_share = 0;  // share of the window drawn again (1 when full)
    };
    const FrameStats& LastFrame() const { return last_frame_; }

  private:
    SdlRender() = default;
    void DrawLetterbox();
    // Draws `items` into the kept frame, all of them or only where they differ from the last
    // frame's; false when the renderer cannot draw into a texture.
    bool UpdateKeptFrame(const std::vector<DrawItem>& items);
    // Draws the items from `first` on that reach into `area` (window pixels, whole), limited
    // to it.
    void DrawItemsIn(const std::vector<DrawItem>& items, std::size_t first, const Rect& area);
    // `texture` when it is a drawing target of that size, else a new one (the old one freed).
    SDL_Texture* FrameTexture(SDL_Texture* texture, ScreenSize size);
    // The window pixels an item may change, or nothing when it changes none.
    std::optional<Rect> ItemBounds(const DrawItem& item);

    SDL_Window* window_ = nullptr;
    SDL_Surface* surface_ = nullptr;  // offscreen only
    SDL_Renderer* renderer_ = nullptr;
    std::unique_ptr<SdlPainter> painter_;
    bool minimised_ = false;
    // The last frame as drawn, kept so that the next one draws again only what changed: most of
    // the board stays the same from frame to frame, and software rendering pays for every pixel.
    SDL_Texture* kept_ = nullptr;
    // The first base_count_ items of the kept frame alone, on the background: what a change
    // above them shows through.
    SDL_Texture* base_ = nullptr;
    std::size_t base_count_ = 0;
    int kept_width_ = 0, kept_height_ = 0;
    bool kept_valid_ = false;
    std::vector<DrawItem> kept_items_;
    std::vector<std::uint64_t> kept_versions_;  // run-time pictures' versions, per item
    std::uint32_t kept_clear_ = 0;              // RGB of the background it was drawn on
    FrameStats last_frame_;
    bool shown_ = false;         // the window shows the kept frame as it stands
    bool skip_present_ = false;  // this frame changed nothing the window shows
    bool video_initialised_ = false;
};

// True when a window can be opened here (a display, e.g. under xvfb-run).
bool DisplayAvailable();

// Closes SDL and its font library for good (and the session bus connection SDL opened); call
// once at exit, after every SDL object is gone.
void ShutDownSdl();

}  // namespace korvani::engine::sdl
