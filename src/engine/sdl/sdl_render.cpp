#include "engine/sdl/sdl_render.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_ttf.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>

#include "engine/coords.h"
#include "engine/device.h"
#include "engine/sdl/png_capture.h"
#include "engine/sdl/sdl_painter.h"
#include "engine/world_components.h"

namespace korvani::engine::sdl {
namespace {

Rgba ToRgba(Color c) {
    return Rgba{c.r, c.g, c.b, c.a};
}

SDL_FRect ToFRect(Rect r) {
    return SDL_FRect{r.x, r.y, r.w, r.h};
}

SDL_Rect ToClip(Rect r) {
    const int x0 = static_cast<int>(std::floor(r.x));
    const int y0 = static_cast<int>(std::floor(r.y));
    const int x1 = static_cast<int>(std::ceil(r.x + r.w));
    const int y1 = static_cast<int>(std::ceil(r.y + r.h));
    return SDL_Rect{x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
}

SpriteFill ToFill(const DrawItem& item) {
    SpriteFill fill;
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
    const int a = static_cast<int>(item.alignment);
    style.align_h = a % 3 == 0   ? TextAlignH::kLeft
                    : a % 3 == 1 ? TextAlignH::kCenter
                                 : TextAlignH::kRight;
    style.align_v = a / 3 == 0   ? TextAlignV::kTop
                    : a / 3 == 1 ? TextAlignV::kMiddle
                                 : TextAlignV::kBottom;
    return style;
}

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

}  // namespace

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

std::unique_ptr<SdlRender> SdlRender::OpenWindow(const WindowOptions& options, std::string* error) {
    auto fail = [error](const std::string& what) -> std::unique_ptr<SdlRender> {
        if (error) *error = what + ": " + SDL_GetError();
        return nullptr;
    };
    // Linear filtering for scaled sprites and text.
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) return fail("no display");
    std::unique_ptr<SdlRender> r(new SdlRender());
    r->video_initialised_ = true;
    r->window_ =
        SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                         std::max(64, options.width), std::max(64, options.height),
                         SDL_WINDOW_SHOWN | SDL_WINDOW_RESIZABLE);
    if (!r->window_) return fail("cannot open the window");
    r->renderer_ =
        SDL_CreateRenderer(r->window_, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_TARGETTEXTURE);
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

std::unique_ptr<SdlRender> SdlRender::OpenOffscreen(ScreenSize size, std::string* error) {
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "1");
    std::unique_ptr<SdlRender> r(new SdlRender());
    r->surface_ = SDL_CreateRGBSurfaceWithFormat(
        0, std::max(1, size.width), std::max(1, size.height), 32, SDL_PIXELFORMAT_RGBA32);
    if (r->surface_) r->renderer_ = SDL_CreateSoftwareRenderer(r->surface_);
    if (!r->renderer_) {
        if (error) *error = std::string("cannot create an offscreen renderer: ") + SDL_GetError();
        return nullptr;
    }
    r->painter_ = std::make_unique<SdlPainter>(r->renderer_);
    return r;
}

SdlRender::~SdlRender() {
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
        case SDL_WINDOWEVENT:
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
    const Camera* camera = Camera::Main();
    painter_->Clear(camera ? ToRgba(camera->background) : Rgba{0.08f, 0.1f, 0.16f, 1});
}

void SdlRender::DrawItems(const std::vector<DrawItem>& items) {
    for (const DrawItem& item : items) {
        if (item.clip) {
            painter_->SetClip(ToClip(*item.clip));
        } else {
            painter_->SetClip(std::nullopt);
        }
        if (item.kind == DrawItem::Kind::kText) {
            painter_->DrawText(item.text, ToFRect(item.rect), ToStyle(item), ToRgba(item.color));
            continue;
        }
        SDL_FRect dst = ToFRect(item.rect);
        if (item.preserve_aspect) {
            // Procedural sprites are square at heart: fit a square, centred.
            const float side = std::min(dst.w, dst.h);
            dst = {dst.x + (dst.w - side) / 2, dst.y + (dst.h - side) / 2, side, side};
        }
        const Color c = item.color;
        painter_->DrawSprite(item.sprite, dst, Rgba{c.r, c.g, c.b, 1}, c.a, item.rotation_deg,
                             ToFill(item));
    }
    painter_->SetClip(std::nullopt);
}

void SdlRender::DrawLetterbox() {
    const ScreenSize size = WindowSize();
    const Rect canvas = CanvasRectOnScreen();
    const Rgba bar{0, 0, 0, 1};
    const float w = static_cast<float>(size.width);
    const float h = static_cast<float>(size.height);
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
    DrawItems(BuildDrawList());
    DrawLetterbox();
}

void SdlRender::Present() {
    if (window_) SDL_RenderPresent(renderer_);
    painter_->EndFrame();
}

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
    return ScreenSize{};
}

}  // namespace korvani::engine::sdl
