#pragma once

#include <map>
#include <optional>
#include <string>
#include <tuple>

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
    // The pixel size of `utf8` as this back end draws it at `pixel_size`: one line, or broken
    // into lines no wider than `wrap_width_px` when that is above 0. The headless back end draws
    // nothing, so it answers with a fixed metric (every character 0.6 of the size wide, lines
    // 1.2 of it high, broken at spaces) that keeps the fitting of texts deterministic in tests.
    virtual std::pair<int, int> MeasureText(const std::string& utf8, int pixel_size, bool bold,
                                            int wrap_width_px);

    // What a text is drawn as after fitting it into its box (see TextFit): the pixel size, the
    // text (shortened with an ellipsis when even the smallest size did not fit) and the size it
    // takes. Remembered per request, since the same labels are fitted every frame.
    struct FittedText {
        int pixel_size = 0;
        std::string text;
        int width = 0;
        int height = 0;
    };
    const FittedText& FitText(const std::string& utf8, int pixel_size, bool bold, bool wrap,
                              int box_width_px, int box_height_px, int min_pixel_size,
                              bool ellipsis);

  private:
    using FitKey = std::tuple<std::string, int, bool, bool, int, int, int, bool>;
    std::map<FitKey, FittedText> fitted_;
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
