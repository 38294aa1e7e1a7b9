#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <tuple>

struct SDL_Renderer;
struct SDL_Texture;
typedef struct _TTF_Font TTF_Font;

namespace korvani::engine::sdl {

// A line or block of text rendered once into a white texture; tinted when drawn.
struct TextTexture {
    SDL_Texture* texture = nullptr;
    int width = 0;
    int height = 0;
};

enum class FontWeight { kRegular, kBold };
// How the lines of wrapped text line up with each other.
enum class LineAlign { kLeft, kCenter, kRight };

// Opens the DejaVu fonts per pixel size and keeps the rendered text textures, so a label that
// does not change costs one texture copy per frame. Entries unused for `idle_frames_max` frames
// are dropped at EndFrame. Owner: the SDL painter; main thread only. Without the font files it
// still works: every text simply renders as nothing (and says so once in the log).
class FontCache {
  public:
    static constexpr int kIdleFramesMax = 180;
    static constexpr int kPixelSizeMax = 400;

    explicit FontCache(SDL_Renderer* renderer);
    ~FontCache();
    FontCache(const FontCache&) = delete;
    FontCache& operator=(const FontCache&) = delete;

    // `wrap_width_px` 0 renders one line; otherwise lines are broken to that width.
    TextTexture Get(const std::string& utf8, int pixel_size, FontWeight weight, int wrap_width_px,
                    LineAlign line_align = LineAlign::kLeft);
    // Width and height the text would take, without making a texture.
    std::pair<int, int> Measure(const std::string& utf8, int pixel_size, FontWeight weight);
    // The same for text broken into lines of at most `wrap_width_px` (0: one line), as Get
    // renders it; slow (it renders), so callers remember the answer.
    std::pair<int, int> MeasureWrapped(const std::string& utf8, int pixel_size, FontWeight weight,
                                       int wrap_width_px);
    void EndFrame();
    std::size_t CachedTextures() const { return texts_.size(); }

    static const char* RegularFontPath();
    static const char* BoldFontPath();

  private:
    TTF_Font* Font(int pixel_size, FontWeight weight);

    struct Entry {
        TextTexture text;
        std::uint64_t last_used = 0;
    };
    SDL_Renderer* renderer_;
    bool ttf_ready_ = false;
    bool warned_ = false;
    std::uint64_t frame_ = 0;
    std::map<std::pair<int, FontWeight>, TTF_Font*> fonts_;
    std::map<std::tuple<std::string, int, FontWeight, int, LineAlign>, Entry> texts_;
};

}  // namespace korvani::engine::sdl
