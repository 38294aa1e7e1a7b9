/*
 * Runs the SDL side of the engine: opens a window or an offscreen surface, feeds window events to
 * the input queue and draws the engine's draw list. Drawing compares the new list with the last
 * one and repairs only changed areas of a kept full-frame texture, above a second texture that
 * holds the bottom items that stay put. The kept frame is then copied to the current target, and
 * presenting is skipped when the window already shows it. If the textures cannot be used, the
 * whole list is drawn directly. A frame runs through BeginFrame, DrawTree and Present in that
 * order.
 */
#include "engine/sdl/sdl_render.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_ttf.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string_view>

#include "engine/coords.h"
#include "engine/device.h"
#include "engine/engine.h"
#include "engine/sdl/png_capture.h"
#include "engine/sdl/sdl_painter.h"
#include "engine/sdl/sprite_library.h"
#include "engine/sprites.h"
#include "engine/world_components.h"

namespace korvani::engine::sdl {
namespace {

Rgba ToRgba(Color c) {
    return Rgba{c.r, c.g, c.b, c.a};
}

SDL_FRect ToFRect(Rect r) {
    return SDL_FRect{r.x, r.y, r.w, r.h};
}

// Rounds outwards so that partly covered pixels stay inside: x 10.4 with width 5.2 becomes 10 to
// 16, six pixels wide.
SDL_Rect ToClip(Rect r) {
    const int x0 = static_cast<int>(std::floor(r.x));
    const int y0 = static_cast<int>(std::floor(r.y));
    const int x1 = static_cast<int>(std::ceil(r.x + r.w));
    const int y1 = static_cast<int>(std::ceil(r.y + r.h));
    return SDL_Rect{x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
}

SpriteFill ToFill(const DrawItem& item) {
    SpriteFill fill;
    // Other image types keep the default fill, which draws the whole sprite whatever the item's
    // fill fields say.
    if (item.image_type != ImageType::kFilled) return fill;
    switch (item.fill_method) {
        case FillMethod::kHorizontal:
            fill.method = SpriteFill::Method::kHorizontal;
            break;
        case FillMethod::kVertical:
            fill.method = SpriteFill::Method::kVertical;
            break;
        case FillMethod::kRadial360:
            fill.method = SpriteFill::Method::kRadial360;
            break;
    }
    fill.amount = item.fill_amount;
    fill.clockwise = item.fill_clockwise;
    fill.origin = item.fill_origin;
    return fill;
}

TextStyle ToStyle(const DrawItem& item) {
    TextStyle style;
    style.pixel_size = std::max(1, static_cast<int>(std::lround(item.font_px)));
    style.weight =
        (item.font_style == FontStyle::kBold || item.font_style == FontStyle::kBoldAndItalic)
            ? FontWeight::kBold
            : FontWeight::kRegular;
    style.wrap = item.wrap;
    // Read as a cell of a 3 x 3 grid counted row by row from the top left: 5 is column 2 and row
    // 1, so right and middle.
    const int a = static_cast<int>(item.alignment);
    style.align_h = a % 3 == 0   ? TextAlignH::kLeft
                    : a % 3 == 1 ? TextAlignH::kCenter
                                 : TextAlignH::kRight;
    style.align_v = a / 3 == 0   ? TextAlignV::kTop
                    : a / 3 == 1 ? TextAlignV::kMiddle
                                 : TextAlignV::kBottom;
    return style;
}

// Decides whether an item needs painting again. A DrawItem field that affects the picture has to
// be compared here, or a change to it would leave old pixels on screen.
bool SameLook(const DrawItem& a, const DrawItem& b) {
    return a.kind == b.kind && a.rect == b.rect && a.rotation_deg == b.rotation_deg &&
           a.color == b.color && a.clip == b.clip && a.sprite == b.sprite &&
           a.image_type == b.image_type && a.fill_method == b.fill_method &&
           a.fill_amount == b.fill_amount && a.fill_clockwise == b.fill_clockwise &&
           a.fill_origin == b.fill_origin && a.preserve_aspect == b.preserve_aspect &&
           a.text == b.text && a.font_px == b.font_px && a.font_style == b.font_style &&
           a.alignment == b.alignment && a.wrap == b.wrap;
}

// A run-time picture's bytes may change under the same name; built-in sprites never do.
std::uint64_t PictureVersion(const DrawItem& item) {
    // Zero for text, built-in sprites and the time without an engine, so that these compare by
    // their look alone.
    if (item.kind != DrawItem::Kind::kSprite || !Engine::Current() || IsKnownSprite(item.sprite))
        return 0;
    return DynamicSprites::Version(item.sprite);
}

Rect Intersection(const Rect& a, const Rect& b) {
    const float x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
    const float x1 = std::min(a.x + a.w, b.x + b.w), y1 = std::min(a.y + a.h, b.y + b.h);
    // Rects that do not meet give a zero width or height, which Empty recognises, and not a
    // negative one.
    return Rect{x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
}

Rect Union(const Rect& a, const Rect& b) {
    const float x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
    const float x1 = std::max(a.x + a.w, b.x + b.w), y1 = std::max(a.y + a.h, b.y + b.h);
    return Rect{x0, y0, x1 - x0, y1 - y0};
}

bool Overlap(const Rect& a, const Rect& b) {
    // Strict comparisons: rects that merely share an edge do not overlap.
    return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

bool Empty(const Rect& r) {
    return r.w <= 0 || r.h <= 0;
}

// Whole pixels around `r` and a margin for the edge pixels that rounding and filtering touch.
Rect Outward(const Rect& r) {
    constexpr float kMarginPx = 2;
    // With the margin of 2, x 10.5 and width 20 become 8 to 33.
    const float x0 = std::floor(r.x - kMarginPx), y0 = std::floor(r.y - kMarginPx);
    const float x1 = std::ceil(r.x + r.w + kMarginPx), y1 = std::ceil(r.y + r.h + kMarginPx);
    return Rect{x0, y0, x1 - x0, y1 - y0};
}

// Above this share of the window drawn again, drawing everything is as cheap and simpler.
constexpr float kDirtyShareMax = 0.6f;
// More areas than this are joined into one.
constexpr std::size_t kDirtyRectsMax = 12;
// The base layer is drawn again to take in this many more unchanged items.
constexpr std::size_t kBaseGrowItems = 24;

// Starts over after each join, because the larger rect may now touch one that was already passed.
// Spans 0-10, 20-30 and 5-25 show it: the first joins the third to 0-25, which then reaches the
// second and gives 0-30. The rects left do not overlap, so adding up their areas counts no pixel
// twice.
void JoinOverlapping(std::vector<Rect>& rects) {
    for (bool joined = true; joined;) {
        joined = false;
        for (std::size_t i = 0; i < rects.size() && !joined; ++i) {
            for (std::size_t j = i + 1; j < rects.size(); ++j) {
                if (!Overlap(rects[i], rects[j])) continue;
                rects[i] = Union(rects[i], rects[j]);
                rects.erase(rects.begin() + static_cast<std::ptrdiff_t>(j));
                joined = true;
                break;
            }
        }
    }
    if (rects.size() > kDirtyRectsMax) {
        Rect all = rects.front();
        for (const Rect& r : rects)
            all = Union(all, r);
        rects = {all};
    }
}

// Keys outside this list give nothing and are dropped by the event handler; typed characters
// arrive as text input events instead.
std::optional<Key> ToKey(SDL_Keycode code) {
    switch (code) {
        case SDLK_ESCAPE:
        case SDLK_AC_BACK:
            return Key::kEscape;
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            return Key::kEnter;
        case SDLK_BACKSPACE:
            return Key::kBackspace;
        case SDLK_TAB:
            return Key::kTab;
        case SDLK_LEFT:
            return Key::kLeft;
        case SDLK_RIGHT:
            return Key::kRight;
        case SDLK_UP:
            return Key::kUp;
        case SDLK_DOWN:
            return Key::kDown;
        case SDLK_SPACE:
            return Key::kSpace;
        default:
            return std::nullopt;
    }
}

// True when the window's GL renderer draws on the CPU (Mesa's llvmpipe, softpipe or swrast, as
// under Xvfb or without a graphics driver): then SDL's own software renderer is far cheaper, in
// time and in memory, than a software GL behind it.
bool OnSoftwareGl(SDL_Renderer* renderer) {
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(renderer, &info) != 0 || !info.name) return false;
    // Matches SDL's OpenGL and OpenGL ES renderers, whose names share this prefix; for others
    // there is no GL context to ask.
    if (std::string_view(info.name).rfind("opengl", 0) != 0) return false;
    using GetString = const unsigned char* (*)(unsigned int);
    // Fetched through SDL, so the program need not link to GL. The answer is about the current
    // context, so this is meant to be called right after the renderer is created.
    auto get_string = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    if (!get_string) return false;
    constexpr unsigned int kGlRenderer = 0x1F01;
    const unsigned char* name = get_string(kGlRenderer);
    if (!name) return false;
    const std::string_view text(reinterpret_cast<const char*>(name));
    return text.find("llvmpipe") != text.npos || text.find("softpipe") != text.npos ||
           text.find("swrast") != text.npos;
}

// No GPU render node (Xvfb, a container, a machine without a driver): GL would only be Mesa's
// software rasteriser, so it is not even loaded.
bool NoGpu() {
    std::error_code ec;
    // With the error code given, a missing directory yields an empty range instead of throwing,
    // and the function then reports no GPU.
    for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", ec))
        if (entry.path().filename().string().rfind("renderD", 0) == 0) return false;
    return true;
}

}  // namespace

// Tries the video subsystem and gives it back at once, so a probe leaves SDL's initialisation
// count as it was.
bool DisplayAvailable() {
    if (SDL_WasInit(SDL_INIT_VIDEO)) return true;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return true;
}

void ShutDownSdl() {
    if (TTF_WasInit() > 0) TTF_Quit();
    SDL_Quit();
}

// Tries an accelerated renderer first and falls back to software. On a failure after the object
// exists, its destructor releases whatever was opened so far, so it must cope with handles that
// are still null.
std::unique_ptr<SdlRender> SdlRender::OpenWindow(const WindowOptions& options, std::string* error) {
    auto fail = [error](const std::string& what) -> std::unique_ptr<SdlRender> {
        if (error) *error = what + ": " + SDL_GetError();
        return nullptr;
    };
    // Linear filtering for scaled sprites and text.
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) return fail("no display");
    std::unique_ptr<SdlRender> r(new SdlRender());
    // Set right after the initialisation succeeds, so the destructor balances it even if the
    // window or renderer then fails.
    r->video_initialised_ = true;
    r->window_ =
        SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                         std::max(64, options.width), std::max(64, options.height),
                         SDL_WINDOW_SHOWN | SDL_WINDOW_RESIZABLE);
    if (!r->window_) return fail("cannot open the window");
    const bool choose = !SDL_GetHint(SDL_HINT_RENDER_DRIVER);  // else the user's choice stands
    // Leaves the renderer null on purpose: the software fallback below picks that up. The hint has
    // to be set before that renderer asks for the window's surface.
    if (choose && NoGpu()) {
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    } else {
        r->renderer_ = SDL_CreateRenderer(r->window_, -1,
                                          SDL_RENDERER_ACCELERATED | SDL_RENDERER_TARGETTEXTURE);
    }
    if (r->renderer_ && choose && OnSoftwareGl(r->renderer_)) {
        SDL_DestroyRenderer(r->renderer_);
        r->renderer_ = nullptr;
        // The window's pixels go straight to the window system, not through GL either.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    }
    // Reached with no renderer in three cases: no GPU was found, GL turned out to run on the CPU,
    // or the accelerated renderer could not be created.
    if (!r->renderer_) r->renderer_ = SDL_CreateRenderer(r->window_, -1, SDL_RENDERER_SOFTWARE);
    if (!r->renderer_) return fail("cannot create a renderer");
    SDL_RendererInfo info{};
    SDL_GetRendererInfo(r->renderer_, &info);
    spdlog::debug("render: window {}x{} on the {} renderer", options.width, options.height,
                  info.name ? info.name : "?");
    r->painter_ = std::make_unique<SdlPainter>(r->renderer_);
    SDL_StartTextInput();
    return r;
}

// Draws into a plain surface and starts no video subsystem, so no display is needed. The window
// stays null, which the other methods use to tell this mode apart.
std::unique_ptr<SdlRender> SdlRender::OpenOffscreen(ScreenSize size, std::string* error) {
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "1");
    std::unique_ptr<SdlRender> r(new SdlRender());
    r->surface_ = SDL_CreateRGBSurfaceWithFormat(
        0, std::max(1, size.width), std::max(1, size.height), 32, SDL_PIXELFORMAT_RGBA32);
    if (r->surface_) r->renderer_ = SDL_CreateSoftwareRenderer(r->surface_);
    // One check covers both failures, since without a surface the renderer was never created.
    if (!r->renderer_) {
        if (error) *error = std::string("cannot create an offscreen renderer: ") + SDL_GetError();
        return nullptr;
    }
    r->painter_ = std::make_unique<SdlPainter>(r->renderer_);
    return r;
}

SdlRender::~SdlRender() {
    // Order matters: textures go first, the kept frames and those of the painter, then the
    // renderer, then the surface or window it draws on.
    if (kept_) SDL_DestroyTexture(kept_);
    if (base_) SDL_DestroyTexture(base_);
    painter_.reset();  // its textures belong to the renderer
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (surface_) SDL_FreeSurface(surface_);
    if (window_) {
        SDL_StopTextInput();
        SDL_DestroyWindow(window_);
    }
    if (video_initialised_) SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
}

bool SdlRender::PollEvents(InputQueue& queue) {
    if (!window_) return true;
    bool keep_running = true;
    SDL_Event e;
    while (SDL_PollEvent(&e))
        keep_running = HandleEvent(e, queue) && keep_running;
    return keep_running;
}

bool SdlRender::HandleEvent(const SDL_Event& e, InputQueue& queue) {
    switch (e.type) {
        case SDL_QUIT:
            return false;
        case SDL_MOUSEMOTION:
            queue.MovePointer({static_cast<float>(e.motion.x), static_cast<float>(e.motion.y)});
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            if (e.button.button != SDL_BUTTON_LEFT) break;
            InputEvent ev;
            ev.kind = e.type == SDL_MOUSEBUTTONDOWN ? InputEvent::Kind::kPointerDown
                                                    : InputEvent::Kind::kPointerUp;
            ev.position = {static_cast<float>(e.button.x), static_cast<float>(e.button.y)};
            queue.Push(ev);
            break;
        }
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            // A held key counts as one press: the system's repeats are dropped here.
            if (e.key.repeat) break;
            const auto key = ToKey(e.key.keysym.sym);
            if (!key) break;
            if (e.type == SDL_KEYDOWN) {
                queue.KeyDown(*key);
            } else {
                queue.KeyUp(*key);
            }
            break;
        }
        case SDL_TEXTINPUT:
            queue.TypeText(e.text.text);
            break;
        case SDL_MOUSEWHEEL: {
            const float notches = static_cast<float>(e.wheel.y);
            if (notches == 0) break;
            // A flipped wheel reports the opposite sign, so it is turned back and the queue gets
            // one direction for both settings.
            queue.Wheel(e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -notches : notches);
            break;
        }
        case SDL_WINDOWEVENT:
            // The window system may have lost what the window showed: present it again.
            if (e.window.event == SDL_WINDOWEVENT_EXPOSED ||
                e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
                e.window.event == SDL_WINDOWEVENT_RESTORED ||
                e.window.event == SDL_WINDOWEVENT_SHOWN)
                shown_ = false;
            // The flag pairs the calls: one pause per minimising, and a resume only after a pause.
            // The shown event of a newly opened window therefore resumes nothing.
            if (e.window.event == SDL_WINDOWEVENT_MINIMIZED && !minimised_) {
                minimised_ = true;
                Application::RaisePause(true);
            } else if ((e.window.event == SDL_WINDOWEVENT_RESTORED ||
                        e.window.event == SDL_WINDOWEVENT_SHOWN) &&
                       minimised_) {
                minimised_ = false;
                Application::RaisePause(false);
            }
            break;
        default:
            break;
    }
    return true;
}

std::pair<int, int> SdlRender::MeasureText(const std::string& utf8, int pixel_size, bool bold,
                                           int wrap_width_px) {
    return painter_->Fonts().MeasureWrapped(
        utf8, pixel_size, bold ? FontWeight::kBold : FontWeight::kRegular, wrap_width_px);
}

void SdlRender::BeginFrame() {
    // A window's frame is the kept frame copied whole (or nothing new at all).
    if (window_ && kept_valid_ && !SDL_GetRenderTarget(renderer_)) return;
    const Camera* camera = Camera::Main();
    painter_->Clear(camera ? ToRgba(camera->background) : Rgba{0.08f, 0.1f, 0.16f, 1});
}

namespace {

void DrawOne(SdlPainter& painter, const DrawItem& item) {
    if (item.kind == DrawItem::Kind::kText) {
        painter.DrawText(item.text, ToFRect(item.rect), ToStyle(item), ToRgba(item.color));
        return;
    }
    SDL_FRect dst = ToFRect(item.rect);
    if (item.preserve_aspect) {
        // Procedural sprites are square at heart: fit a square, centred.
        const float side = std::min(dst.w, dst.h);
        // A 100 x 40 rect gives a 40 px square moved right by 30.
        dst = {dst.x + (dst.w - side) / 2, dst.y + (dst.h - side) / 2, side, side};
    }
    const Color c = item.color;
    // The colour's alpha goes in once, with the tint's own at 1, because DrawSprite multiplies the
    // two.
    painter.DrawSprite(item.sprite, dst, Rgba{c.r, c.g, c.b, 1}, c.a, item.rotation_deg,
                       ToFill(item));
}

}  // namespace

void SdlRender::DrawItems(const std::vector<DrawItem>& items) {
    for (const DrawItem& item : items) {
        // Set for each item, as the clip of the item before would otherwise still apply.
        if (item.clip) {
            painter_->SetClip(ToClip(*item.clip));
        } else {
            painter_->SetClip(std::nullopt);
        }
        DrawOne(*painter_, item);
    }
    painter_->SetClip(std::nullopt);
}

// Gives the pixels an item may touch, or nothing when none are visible. It may be too large but
// never too small, because whatever falls outside is not repaired when the item changes or moves.
std::optional<Rect> SdlRender::ItemBounds(const DrawItem& item) {
    const ScreenSize size = WindowSize();
    const Rect screen{0, 0, static_cast<float>(size.width), static_cast<float>(size.height)};
    Rect r = item.rect;
    if (item.kind == DrawItem::Kind::kText) {
        const auto drawn = painter_->TextBounds(item.text, ToFRect(item.rect), ToStyle(item));
        if (!drawn) return std::nullopt;
        r = Rect{drawn->x, drawn->y, drawn->w, drawn->h};
    } else if (!IsKnownSprite(item.sprite) && PictureVersion(item) == 0) {
        // Drawn as a "missing" box with its name, whose text may pass the box.
        return screen;
    } else if (std::fmod(item.rotation_deg, 360.0f) != 0) {
        const float a = item.rotation_deg * 3.14159265f / 180.0f;
        const float c = std::abs(std::cos(a)), s = std::abs(std::sin(a));
        // Size of the upright box around the rotated rect, kept on the same centre. A 100 x 20
        // rect turned by 90 degrees has c = 0 and s = 1 and needs 20 x 100.
        const float w = r.w * c + r.h * s, h = r.w * s + r.h * c;
        r = Rect{r.x + (r.w - w) / 2, r.y + (r.h - h) / 2, w, h};
    }
    r = Intersection(Outward(r), screen);
    if (item.clip) r = Intersection(r, Outward(*item.clip));
    if (Empty(r)) return std::nullopt;
    return r;
}

// Repairs one area: items from `first` on that reach into it are drawn in list order, clipped to
// it, so the stacking stays right. The caller must have put the base layer's pixels there already.
// The bars are redrawn last, within the same area.
void SdlRender::DrawItemsIn(const std::vector<DrawItem>& items, std::size_t first,
                            const Rect& area) {
    for (std::size_t i = first; i < items.size(); ++i) {
        const DrawItem& item = items[i];
        const auto bounds = ItemBounds(item);
        if (!bounds || !Overlap(*bounds, area)) continue;
        const Rect clip = item.clip ? Intersection(*item.clip, area) : area;
        if (Empty(clip)) continue;
        painter_->SetClip(ToClip(clip));
        DrawOne(*painter_, item);
        ++last_frame_.drawn;
    }
    painter_->SetClip(ToClip(area));
    DrawLetterbox();
    painter_->SetClip(std::nullopt);
}

SDL_Texture* SdlRender::FrameTexture(SDL_Texture* texture, ScreenSize size) {
    int w = 0, h = 0;
    // Takes over the texture passed in: it is either returned or destroyed, so the caller must
    // store the result in its place.
    if (texture && SDL_QueryTexture(texture, nullptr, nullptr, &w, &h) == 0 && w == size.width &&
        h == size.height)
        return texture;
    if (texture) SDL_DestroyTexture(texture);
    // The window's own pixel format, so that a copy of a kept frame is that frame.
    const Uint32 format = surface_ ? surface_->format->format : SDL_GetWindowPixelFormat(window_);
    texture =
        SDL_CreateTexture(renderer_, format, SDL_TEXTUREACCESS_TARGET, size.width, size.height);
    // Copies from these textures replace what lies below; with blending, old pixels could show
    // through translucent ones.
    if (texture) SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_NONE);
    return texture;
}

// Finds which items differ from the last frame, repaints those areas of the kept texture, or all
// of it, and copies it to the current target. The saved items, versions and background always
// describe what the kept texture holds. False means that nothing usable was made and the caller
// has to draw the list itself.
bool SdlRender::UpdateKeptFrame(const std::vector<DrawItem>& items) {
    const ScreenSize size = WindowSize();
    if (size.width <= 0 || size.height <= 0 || !SDL_RenderTargetSupported(renderer_)) return false;
    if (!kept_ || kept_width_ != size.width || kept_height_ != size.height) {
        // New textures hold nothing yet, so neither the kept frame nor the base may be trusted.
        // The size is stored only after both textures exist, so a failure is tried again on the
        // next frame.
        kept_valid_ = false;
        base_count_ = 0;
        kept_ = FrameTexture(kept_, size);
        base_ = FrameTexture(base_, size);
        if (!kept_ || !base_) return false;
        kept_width_ = size.width;
        kept_height_ = size.height;
    }
    const Camera* camera = Camera::Main();
    const Rgba clear = camera ? ToRgba(camera->background) : Rgba{0.08f, 0.1f, 0.16f, 1};
    const auto byte = [](float v) {
        return static_cast<std::uint32_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
    };
    // Compared as bytes, so a background change too small to alter a pixel repaints nothing. Red
    // 1, green 0.5 and blue 0 pack to 0xFF8000.
    const std::uint32_t clear_rgb = byte(clear.r) << 16 | byte(clear.g) << 8 | byte(clear.b);
    std::vector<std::uint64_t> versions(items.size());
    for (std::size_t i = 0; i < items.size(); ++i)
        versions[i] = PictureVersion(items[i]);
    const auto same = [&](std::size_t i) {
        return SameLook(items[i], kept_items_[i]) && versions[i] == kept_versions_[i];
    };

    // How many items from the bottom are as they were: the base layer holds those of them that
    // stayed for a while, drawn whole, so that a change above them never paints them again.
    const bool comparable = kept_valid_ && clear_rgb == kept_clear_;
    std::size_t unchanged = 0;
    if (comparable) {
        const std::size_t n = std::min(items.size(), kept_items_.size());
        while (unchanged < n && same(unchanged))
            ++unchanged;
    }
    last_frame_ = FrameStats{};
    // Items are matched by index, so a list that grew or shrank is painted in full.
    bool full = !comparable || items.size() != kept_items_.size();
    std::vector<Rect> dirty;
    if (!full) {
        for (std::size_t i = unchanged; i < items.size(); ++i) {
            if (same(i)) continue;
            // Both places count: the old one has to be wiped and the new one drawn. For an item
            // that moved these are two separate areas.
            for (const DrawItem* item :
                 std::initializer_list<const DrawItem*>{&kept_items_[i], &items[i]})
                if (const auto bounds = ItemBounds(*item)) dirty.push_back(*bounds);
        }
        JoinOverlapping(dirty);
        float area = 0;
        for (const Rect& r : dirty)
            area += r.w * r.h;
        // In a 540 x 960 frame, one changed area of 200 x 200 is 40000 of 518400 pixels, about
        // 0.08, and is repaired alone.
        last_frame_.dirty_share = area / (static_cast<float>(size.width) * size.height);
        full = last_frame_.dirty_share > kDirtyShareMax;
    }
    // The base goes when one of its items changed, and grows once much more stays put.
    const bool base_stale = !comparable || unchanged < base_count_ ||
                            (full && unchanged > base_count_ + kBaseGrowItems) ||
                            (!dirty.empty() && unchanged > base_count_ + kBaseGrowItems);

    // Remembered because a capture may have set its own target, which must receive the finished
    // frame.
    SDL_Texture* previous = SDL_GetRenderTarget(renderer_);
    bool ok = true;
    if (base_stale) {
        // Without a comparable last frame nothing is known to stay put, so the base starts as bare
        // background and grows in a later frame.
        base_count_ = comparable ? unchanged : 0;
        ok = SDL_SetRenderTarget(renderer_, base_) == 0;
        if (ok) {
            painter_->Clear(clear);
            DrawItems(std::vector<DrawItem>(
                items.begin(), items.begin() + static_cast<std::ptrdiff_t>(base_count_)));
        }
        // The kept texture was made from the old base, so it is built up again from the new one.
        full = true;
    }
    if (ok && (full || !dirty.empty())) {
        ok = SDL_SetRenderTarget(renderer_, kept_) == 0;
        if (ok && full) {
            last_frame_.full = true;
            last_frame_.dirty_share = 1;
            // Items that lie in the base are not counted here, even if it was redrawn just now.
            last_frame_.drawn = items.size() - base_count_;
            SDL_RenderCopy(renderer_, base_, nullptr, nullptr);
            for (std::size_t i = base_count_; i < items.size(); ++i) {
                const DrawItem& item = items[i];
                painter_->SetClip(item.clip ? std::optional<SDL_Rect>(ToClip(*item.clip))
                                            : std::nullopt);
                DrawOne(*painter_, item);
            }
            painter_->SetClip(std::nullopt);
            DrawLetterbox();
        } else if (ok) {
            last_frame_.dirty_rects = static_cast<int>(dirty.size());
            for (const Rect& area : dirty) {
                const SDL_Rect pixels = ToClip(area);
                // Wipes the area back to background and base items first; translucent items drawn
                // over their own old pixels would grow darker or denser.
                SDL_RenderCopy(renderer_, base_, &pixels, &pixels);
                DrawItemsIn(items, base_count_, area);
            }
        }
        painter_->SetClip(std::nullopt);
        SDL_SetRenderTarget(renderer_, previous);
    }
    if (!ok) {
        SDL_SetRenderTarget(renderer_, previous);
        // The kept texture may be half painted, so the next frame must not compare against it.
        kept_valid_ = false;
        return false;
    }
    // A window already showing this very frame is left as it is: no copy and no present, so an
    // unchanged screen costs next to nothing (software GL pays for every presented pixel).
    skip_present_ = window_ && !previous && shown_ && !full && dirty.empty();
    if (!skip_present_) SDL_RenderCopy(renderer_, kept_, nullptr, nullptr);
    // Saved only once the texture matches the list, as these are what the next frame is compared
    // with.
    kept_items_ = items;
    kept_versions_ = std::move(versions);
    kept_clear_ = clear_rgb;
    kept_valid_ = true;
    return true;
}

void SdlRender::DrawLetterbox() {
    const ScreenSize size = WindowSize();
    const Rect canvas = CanvasRectOnScreen();
    const Rgba bar{0, 0, 0, 1};
    const float w = static_cast<float>(size.width);
    const float h = static_cast<float>(size.height);
    // Drawn after the items so that the bars cover what passes the canvas. A canvas 800 wide at x
    // 100 in a 1000 px window gets bars at 0 to 100 and 900 to 1000; a gap of half a pixel or less
    // gets none.
    if (canvas.x > 0.5f) {
        painter_->FillRect({0, 0, canvas.x, h}, bar);
        painter_->FillRect({canvas.x + canvas.w, 0, w - canvas.x - canvas.w, h}, bar);
    }
    if (canvas.y > 0.5f) {
        painter_->FillRect({0, 0, w, canvas.y}, bar);
        painter_->FillRect({0, canvas.y + canvas.h, w, h - canvas.y - canvas.h}, bar);
    }
}

void SdlRender::DrawTree() {
    const std::vector<DrawItem> items = BuildDrawList();
    if (UpdateKeptFrame(items)) return;
    // Cleared before BeginFrame is called below, which would otherwise take the kept frame as
    // valid and skip the clearing this direct draw needs.
    kept_valid_ = false;
    shown_ = false;
    skip_present_ = false;
    last_frame_ = FrameStats{true, 0, items.size(), 1};
    if (window_) BeginFrame();
    DrawItems(items);
    DrawLetterbox();
}

void SdlRender::Present() {
    if (window_ && !skip_present_) {
        SDL_RenderPresent(renderer_);
        // Only a presented kept frame lets the next one be skipped; after a direct draw the window
        // is always presented again.
        shown_ = kept_valid_;
    }
    // Runs even without a present, so the painter's count of idle frames goes on.
    painter_->EndFrame();
}

// Draws a window's frame into a texture of its own and reads it back from there. Offscreen, the
// surface itself is drawn and read.
std::optional<std::string> SdlRender::CaptureScreenPng(const std::string& path) {
    const ScreenSize size = WindowSize();
    SDL_Texture* target = nullptr;
    if (window_) {
        target = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_TARGET,
                                   size.width, size.height);
        if (!target || SDL_SetRenderTarget(renderer_, target) != 0) {
            if (target) SDL_DestroyTexture(target);
            target = nullptr;  // draw into the back buffer instead, before presenting
        }
    }
    BeginFrame();
    DrawTree();
    const CaptureResult result = CaptureToPng(renderer_, path);
    if (target) {
        // The target is released before its texture is destroyed, so later drawing goes to the
        // window again.
        SDL_SetRenderTarget(renderer_, nullptr);
        SDL_DestroyTexture(target);
    }
    if (!result.ok) return result.error;
    return std::nullopt;
}

std::optional<std::string> SdlRender::WriteSpritePng(const std::string& sprite, ScreenSize size,
                                                     const std::string& path) {
    const CaptureResult result = SpriteToPng(sprite, size.width, size.height, path);
    if (!result.ok) return result.error;
    return std::nullopt;
}

ScreenSize SdlRender::WindowSize() const {
    int w = 0, h = 0;
    if (renderer_ && SDL_GetRendererOutputSize(renderer_, &w, &h) == 0 && w > 0 && h > 0) {
        return ScreenSize{w, h};
    }
    // A default size stands in when there is no renderer or it reports no usable size.
    return ScreenSize{};
}

}  // namespace korvani::engine::sdl
