#pragma once

#include <optional>
#include <string>

#include "engine/coords.h"
#include "engine/input.h"

namespace korvani::engine {

// Puts frames on a screen. The SDL2 one is in engine/sdl; the headless one draws nothing.
// Called by the frame loop, main thread only.
class RenderBackend {
  public:
    virtual ~RenderBackend() = default;
    // Moves window and device events into the input queue; returns false when the user asked
    // to close the window. Pause/resume goes through Application::RaisePause.
    virtual bool PollEvents(InputQueue& queue) = 0;
    virtual void BeginFrame() = 0;
    // Draws the current tree (BuildDrawList gives it in order).
    virtual void DrawTree() = 0;
    virtual void Present() = 0;
    // Writes the last presented frame as PNG; error text when not possible.
    virtual std::optional<std::string> CaptureScreenPng(const std::string& path) = 0;
    // Writes the built-in picture `sprite`, untinted at `size` pixels, as a PNG file (a picture
    // resource to share); error text when not possible.
    virtual std::optional<std::string> WriteSpritePng(const std::string& sprite, ScreenSize size,
                                                      const std::string& path) {
        (void)sprite;
        (void)size;
        (void)path;
        return "pictures are not drawn without a display";
    }
    virtual ScreenSize WindowSize() const = 0;
};

class HeadlessRender final : public RenderBackend {
  public:
    explicit HeadlessRender(ScreenSize size = {}) : size_(size) {}
    bool PollEvents(InputQueue&) override { return true; }
    void BeginFrame() override {}
    void DrawTree() override {}
    void Present() override {}
    std::optional<std::string> CaptureScreenPng(const std::string&) override {
        return "screen capture is not supported without a display";
    }
    ScreenSize WindowSize() const override { return size_; }
    void SetWindowSize(ScreenSize s) { size_ = s; }

  private:
    ScreenSize size_;
};

}  // namespace korvani::engine
