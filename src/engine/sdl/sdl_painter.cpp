/*
 * Draws sprites, run-time pictures and text on an SDL renderer, keeping the textures it makes
 * between frames. A draw looks for a run-time picture by that name first, then for a built-in
 * sprite painted at a rounded size, and falls back to a magenta box. Each texture found goes
 * through one layer routine that applies colour, rotation and partial fills. Cache entries carry
 * the number of the frame that last used them, and the end-of-frame call advances that number and
 * destroys the textures left idle too long.
 */
#include "engine/sdl/sdl_painter.h"

#include <SDL2/SDL2_gfxPrimitives.h>
#include <SDL2/SDL_image.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>

#include "engine/engine.h"
#include "engine/sdl/picture_size.h"
#include "engine/sdl/sprite_library.h"
#include "engine/sprites.h"

namespace korvani::engine::sdl {
namespace {

constexpr float kPi = 3.14159265f;

Uint8 Byte(float v) {
    return static_cast<Uint8>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
}

}  // namespace

// Steps grow with the size: 4 px up to 64, 8 px up to 256, then 32 px. So 50.2 becomes 51 and then
// 52, 100 becomes 104 and 300 becomes 320. The result is never below the wanted side, except at
// the upper limit.
int SpriteCacheSide(float wanted_px) {
    const int want =
        std::clamp(static_cast<int>(std::ceil(wanted_px)), 4, SdlPainter::kSpriteSidePxMax);
    const int step = want <= 64 ? 4 : want <= 256 ? 8 : 32;
    return std::min(SdlPainter::kSpriteSidePxMax, (want + step - 1) / step * step);
}

// Casts rays from the centre at sorted angles and takes the point where each one meets the rect's
// edge. A clockwise quarter from origin 2 starts at the middle of the top edge, passes the top
// right corner and ends at the middle of the right edge. A zero amount or an empty rect gives no
// points.
std::vector<SDL_FPoint> RadialFillPolygon(const SDL_FRect& rect, float amount, bool clockwise,
                                          int origin) {
    const float fill = std::clamp(amount, 0.0f, 1.0f);
    if (fill <= 0.0f || rect.w <= 0 || rect.h <= 0) return {};
    const float hw = rect.w / 2;
    const float hh = rect.h / 2;
    const SDL_FPoint c{rect.x + hw, rect.y + hh};
    // Indexed by origin: bottom, right, top, left. With y growing downwards, +90 degrees points to
    // the bottom and a growing angle turns clockwise on screen.
    static const float kStart[4] = {kPi / 2, 0, -kPi / 2, kPi};
    const float start = kStart[std::clamp(origin, 0, 3)];
    const float sweep = fill * 2 * kPi * (clockwise ? 1.0f : -1.0f);

    // Angles along the sweep (measured from its start), plus the rect's corners so the
    // straight edges between samples never cut a corner off.
    std::vector<float> offsets;
    // 64 steps for a full turn and at least 2, so a quarter takes 16.
    const int steps = std::max(2, static_cast<int>(std::ceil(fill * 64)));
    for (int i = 0; i <= steps; ++i)
        offsets.push_back(std::abs(sweep) * i / steps);
    for (float corner :
         {std::atan2(hh, hw), std::atan2(hh, -hw), std::atan2(-hh, -hw), std::atan2(-hh, hw)}) {
        // Distance from the start to the corner in the direction of the sweep, brought into one
        // turn. Clockwise from the bottom of a square, the bottom left corner lies at 45 degrees
        // and the bottom right one at -45, which becomes 315.
        float off = (corner - start) * (clockwise ? 1.0f : -1.0f);
        off = std::fmod(off, 2 * kPi);
        if (off < 0) off += 2 * kPi;
        if (off < std::abs(sweep)) offsets.push_back(off);
    }
    // Corners were appended after the samples. Without the sort the fan would jump back and forth
    // and its triangles would overlap.
    std::sort(offsets.begin(), offsets.end());

    std::vector<SDL_FPoint> poly{c};
    for (float off : offsets) {
        const float a = start + off * (clockwise ? 1.0f : -1.0f);
        const float dx = std::cos(a);
        const float dy = std::sin(a);
        // Ray lengths to the vertical and to the horizontal edges; the shorter one is where the
        // ray leaves the rect. A ray almost parallel to a pair of edges gets a huge length, so the
        // other pair decides and nothing is divided by zero.
        const float tx = std::abs(dx) > 1e-6f ? hw / std::abs(dx) : 1e9f;
        const float ty = std::abs(dy) > 1e-6f ? hh / std::abs(dy) : 1e9f;
        const float t = std::min(tx, ty);
        poly.push_back({c.x + dx * t, c.y + dy * t});
    }
    return poly;
}

SdlPainter::SdlPainter(SDL_Renderer* renderer) : renderer_(renderer), fonts_(renderer) {
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
}

// The textures belong to the renderer, so the painter has to be destroyed before it.
SdlPainter::~SdlPainter() {
    for (auto& [name, p] : pictures_) {
        if (p.texture) SDL_DestroyTexture(p.texture);
    }
    for (auto& [key, s] : sprites_) {
        if (s.under) SDL_DestroyTexture(s.under);
        if (s.tinted) SDL_DestroyTexture(s.tinted);
        if (s.over) SDL_DestroyTexture(s.over);
    }
}

void SdlPainter::Clear(Rgba colour) {
    SDL_SetRenderDrawColor(renderer_, Byte(colour.r), Byte(colour.g), Byte(colour.b), 255);
    SDL_RenderClear(renderer_);
}

void SdlPainter::FillRect(const SDL_FRect& rect, Rgba colour) {
    SDL_SetRenderDrawColor(renderer_, Byte(colour.r), Byte(colour.g), Byte(colour.b),
                           Byte(colour.a));
    SDL_RenderFillRectF(renderer_, &rect);
}

SDL_Texture* SdlPainter::Upload(const Pixmap& pixmap) {
    // An empty layer becomes a null texture, which DrawLayer skips, so sprites need not have all
    // three layers.
    if (pixmap.Empty()) return nullptr;
    SDL_Texture* texture =
        SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC,
                          pixmap.Width(), pixmap.Height());
    if (!texture) return nullptr;
    const auto bytes = pixmap.ToRgba8();
    SDL_UpdateTexture(texture, nullptr, bytes.data(), pixmap.Width() * 4);
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(texture, SDL_ScaleModeLinear);
    return texture;
}

// Returns a pointer into the map, whose nodes stay in place when others are added; it holds until
// EndFrame drops the entry. Null means that no sprite has that name, and this is not cached.
const SdlPainter::SpriteTextures* SdlPainter::Sprite(std::string_view name, int width_px,
                                                     int height_px) {
    // Keep the aspect when a side would pass the limit.
    float w = static_cast<float>(std::max(1, width_px));
    float h = static_cast<float>(std::max(1, height_px));
    const float longest = std::max(w, h);
    // Both sides shrink by the same factor: 2048 x 512 becomes 1024 x 256.
    if (longest > kSpriteSidePxMax) {
        w *= kSpriteSidePxMax / longest;
        h *= kSpriteSidePxMax / longest;
    }
    const int cw = SpriteCacheSide(w);
    const int ch = SpriteCacheSide(h);
    auto key = std::make_tuple(std::string(name), cw, ch);
    auto it = sprites_.find(key);
    if (it == sprites_.end()) {
        auto image = PaintSprite(name, cw, ch);
        if (!image) return nullptr;
        SpriteTextures textures;
        textures.under = Upload(image->under);
        textures.tinted = Upload(image->tinted);
        textures.over = Upload(image->over);
        it = sprites_.emplace(std::move(key), textures).first;
    }
    // Marked on hits as well as on new entries, since EndFrame judges idleness by this number
    // alone.
    it->second.last_used = frame_;
    return &it->second;
}

void SdlPainter::DrawLayer(SDL_Texture* texture, const SDL_FRect& dst, SDL_Color colour,
                           float angle_deg, const SpriteFill& fill) {
    if (!texture) return;
    int tw = 0, th = 0;
    SDL_QueryTexture(texture, nullptr, nullptr, &tw, &th);
    // Colour and alpha are state kept on the shared texture, so they are set again before each
    // draw; otherwise the tint of the last user would show.
    SDL_SetTextureColorMod(texture, colour.r, colour.g, colour.b);
    SDL_SetTextureAlphaMod(texture, colour.a);
    const float amount = std::clamp(fill.amount, 0.0f, 1.0f);
    switch (fill.method) {
        case SpriteFill::Method::kNone:
            SDL_RenderCopyExF(renderer_, texture, nullptr, &dst, angle_deg, nullptr, SDL_FLIP_NONE);
            return;
        case SpriteFill::Method::kHorizontal:
        case SpriteFill::Method::kVertical: {
            if (amount <= 0) return;
            // The far side is where texture coordinates end: the right for horizontal, the bottom
            // for vertical because rows run downwards. That is why origin 1 selects it in one case
            // and origin 0 in the other.
            const bool horizontal = fill.method == SpriteFill::Method::kHorizontal;
            // Origin 0 keeps the left (horizontal) or bottom (vertical) part.
            const bool from_far_side = horizontal ? fill.origin == 1 : fill.origin == 0;
            SDL_Rect src{0, 0, tw, th};
            SDL_FRect part = dst;
            if (horizontal) {
                // Source and destination are cut by the same share, so the picture is cropped and
                // not squeezed. With a 100 px texture, a 200 px wide target at x 0, amount 0.25
                // and origin 1, texture columns 75 to 99 go to x 150 to 200. At least one texture
                // pixel is kept.
                src.w = std::max(1, static_cast<int>(std::lround(tw * amount)));
                part.w = dst.w * amount;
                if (from_far_side) {
                    src.x = tw - src.w;
                    part.x = dst.x + dst.w - part.w;
                }
            } else {
                src.h = std::max(1, static_cast<int>(std::lround(th * amount)));
                part.h = dst.h * amount;
                if (from_far_side) {
                    src.y = th - src.h;
                    part.y = dst.y + dst.h - part.h;
                }
            }
            // SDL takes the pivot relative to the drawn part. Measuring the full target's centre
            // from there makes a partly filled sprite turn about the same point as a full one; in
            // the example above the pivot's x is 100 - 150 = -50.
            const SDL_FPoint centre{dst.x + dst.w / 2 - part.x, dst.y + dst.h / 2 - part.y};
            SDL_RenderCopyExF(renderer_, texture, &src, &part, angle_deg, &centre, SDL_FLIP_NONE);
            return;
        }
        case SpriteFill::Method::kRadial360: {
            const auto poly = RadialFillPolygon(dst, amount, fill.clockwise, fill.origin);
            if (poly.size() < 3) return;
            std::vector<SDL_Vertex> vertices;
            for (const SDL_FPoint& p : poly) {
                // SDL_RenderGeometry ignores the texture's colour and alpha modulation, so each
                // vertex carries the colour. Its texture coordinate is the point's relative place
                // in the target, from 0 to 1.
                vertices.push_back(SDL_Vertex{
                    p, colour, SDL_FPoint{(p.x - dst.x) / dst.w, (p.y - dst.y) / dst.h}});
            }
            std::vector<int> indices;
            // Fan around point 0, the centre: five points give the triangles 0-1-2, 0-2-3 and
            // 0-3-4.
            for (int i = 1; i + 1 < static_cast<int>(poly.size()); ++i) {
                indices.insert(indices.end(), {0, i, i + 1});
            }
            SDL_RenderGeometry(renderer_, texture, vertices.data(),
                               static_cast<int>(vertices.size()), indices.data(),
                               static_cast<int>(indices.size()));
            return;
        }
    }
}

// `known` tells two null results apart: false means no run-time picture has that name and a
// built-in sprite should be tried, true means the picture exists but could not be made into a
// texture.
SDL_Texture* SdlPainter::Picture(std::string_view name, bool* known) {
    *known = false;
    // Built-in names win; run-time pictures exist only while an engine does.
    if (IsKnownSprite(name) || !Engine::Current()) return nullptr;
    const std::string key(name);
    const std::uint64_t version = DynamicSprites::Version(key);
    auto it = pictures_.find(key);
    // Version 0 stands for a picture that does not exist, so a texture left from an earlier
    // version is released here.
    if (version == 0) {
        if (it != pictures_.end()) {
            if (it->second.texture) SDL_DestroyTexture(it->second.texture);
            pictures_.erase(it);
        }
        return nullptr;
    }
    *known = true;
    // Also hits for an entry with a null texture, so bytes that failed are not decoded and logged
    // again on each frame while the entry stays cached.
    if (it != pictures_.end() && it->second.version == version) {
        it->second.last_used = frame_;
        return it->second.texture;
    }
    PictureEntry entry{nullptr, version, frame_};
    const std::string* bytes = DynamicSprites::Bytes(key);
    const auto size = bytes ? ReadPictureSize(*bytes) : std::nullopt;
    // The size is checked before decoding, so a huge picture is refused without unpacking its
    // pixels. Null bytes give no size either, which is why the branch below may use the pointer.
    if (!size || size->width > kPictureSidePxMax || size->height > kPictureSidePxMax) {
        spdlog::warn("picture {}: refused (not a readable picture or larger than {} px)", key,
                     kPictureSidePxMax);
    } else if (SDL_RWops* rw = SDL_RWFromConstMem(bytes->data(), static_cast<int>(bytes->size()))) {
        if (SDL_Surface* surface = IMG_Load_RW(rw, 1)) {
            entry.texture = SDL_CreateTextureFromSurface(renderer_, surface);
            SDL_FreeSurface(surface);
            if (entry.texture) {
                SDL_SetTextureBlendMode(entry.texture, SDL_BLENDMODE_BLEND);
                SDL_SetTextureScaleMode(entry.texture, SDL_ScaleModeLinear);
            }
        } else {
            spdlog::warn("picture {}: cannot decode: {}", key, IMG_GetError());
        }
    }
    if (it != pictures_.end()) {
        if (it->second.texture) SDL_DestroyTexture(it->second.texture);
        it->second = entry;
    } else {
        pictures_.emplace(key, entry);
    }
    return entry.texture;
}

void SdlPainter::DrawSprite(std::string_view name, const SDL_FRect& dst, Rgba tint, float alpha,
                            float angle_deg, const SpriteFill& fill) {
    // The two alphas multiply, so 0.5 and 0.5 give 0.25, written as byte 64. Nothing is looked up
    // or painted for an invisible or empty target.
    const float a = std::clamp(alpha * tint.a, 0.0f, 1.0f);
    if (a <= 0.0f || dst.w <= 0.0f || dst.h <= 0.0f) return;
    bool is_picture = false;
    if (SDL_Texture* picture = Picture(name, &is_picture)) {
        DrawLayer(picture, dst, SDL_Color{Byte(tint.r), Byte(tint.g), Byte(tint.b), Byte(a)},
                  angle_deg, fill);
        return;
    }
    if (is_picture) {  // a picture that does not decode is shown as missing, like a bad name
        DrawMissing(name, dst, a);
        return;
    }
    const SpriteTextures* s =
        Sprite(name, static_cast<int>(std::ceil(dst.w)), static_cast<int>(std::ceil(dst.h)));
    if (!s) {
        DrawMissing(name, dst, a);
        return;
    }
    // The outer layers keep their own colours and take only the fade; the tint reaches the middle
    // layer alone.
    const SDL_Color plain{255, 255, 255, Byte(a)};
    const SDL_Color tinted{Byte(tint.r), Byte(tint.g), Byte(tint.b), Byte(a)};
    DrawLayer(s->under, dst, plain, angle_deg, fill);
    DrawLayer(s->tinted, dst, tinted, angle_deg, fill);
    DrawLayer(s->over, dst, plain, angle_deg, fill);
}

void SdlPainter::DrawMissing(std::string_view name, const SDL_FRect& dst, float alpha) {
    const Uint8 a = Byte(alpha);
    const auto x0 = static_cast<Sint16>(dst.x);
    const auto y0 = static_cast<Sint16>(dst.y);
    const auto x1 = static_cast<Sint16>(dst.x + dst.w);
    const auto y1 = static_cast<Sint16>(dst.y + dst.h);
    boxRGBA(renderer_, x0, y0, x1, y1, 255, 0, 255, a);
    rectangleRGBA(renderer_, x0, y0, x1, y1, 90, 0, 90, a);
    TextStyle style;
    // A quarter of the box's height, held between 8 and 28: a 40 px box gets 10 px text, a 200 px
    // one gets 28.
    style.pixel_size = std::clamp(static_cast<int>(dst.h * 0.25f), 8, 28);
    DrawText(std::string(name), dst, style, Rgba{1, 1, 1, alpha});
    // The SDL2_gfx calls above set the renderer's draw blend mode themselves, so the blending that
    // FillRect relies on is put back.
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
}

namespace {

// Shared by TextBounds and DrawText, so the reported place is the drawn one. `dst` is written only
// when there is a texture.
TextTexture MeasuredText(FontCache& fonts, const std::string& utf8, const SDL_FRect& box,
                         const TextStyle& style, SDL_FRect* dst) {
    const int wrap = style.wrap ? std::max(1, static_cast<int>(box.w)) : 0;
    const LineAlign lines = style.align_h == TextAlignH::kCenter  ? LineAlign::kCenter
                            : style.align_h == TextAlignH::kRight ? LineAlign::kRight
                                                                  : LineAlign::kLeft;
    const TextTexture t = fonts.Get(utf8, style.pixel_size, style.weight, wrap, lines);
    if (!t.texture) return t;
    *dst = SDL_FRect{box.x, box.y, static_cast<float>(t.width), static_cast<float>(t.height)};
    switch (style.align_h) {
        case TextAlignH::kLeft:
            break;
        case TextAlignH::kCenter:
            // The offset may be negative: text 140 px wide in a 100 px box starts 20 px left of it
            // and passes both sides equally.
            dst->x = box.x + (box.w - dst->w) / 2;
            break;
        case TextAlignH::kRight:
            dst->x = box.x + box.w - dst->w;
            break;
    }
    switch (style.align_v) {
        case TextAlignV::kTop:
            break;
        case TextAlignV::kMiddle:
            dst->y = box.y + (box.h - dst->h) / 2;
            break;
        case TextAlignV::kBottom:
            dst->y = box.y + box.h - dst->h;
            break;
    }
    return t;
}

}  // namespace

std::optional<SDL_FRect> SdlPainter::TextBounds(const std::string& utf8, const SDL_FRect& box,
                                                const TextStyle& style) {
    if (utf8.empty()) return std::nullopt;
    SDL_FRect dst{};
    if (!MeasuredText(fonts_, utf8, box, style, &dst).texture) return std::nullopt;
    return dst;
}

void SdlPainter::DrawText(const std::string& utf8, const SDL_FRect& box, const TextStyle& style,
                          Rgba colour) {
    if (utf8.empty() || colour.a <= 0.0f) return;
    SDL_FRect dst{};
    const TextTexture t = MeasuredText(fonts_, utf8, box, style, &dst);
    if (!t.texture) return;
    SDL_SetTextureColorMod(t.texture, Byte(colour.r), Byte(colour.g), Byte(colour.b));
    SDL_SetTextureAlphaMod(t.texture, Byte(colour.a));
    SDL_RenderCopyF(renderer_, t.texture, nullptr, &dst);
}

void SdlPainter::SetClip(const std::optional<SDL_Rect>& rect) {
    SDL_RenderSetClipRect(renderer_, rect ? &*rect : nullptr);
}

void SdlPainter::EndFrame() {
    ++frame_;
    fonts_.EndFrame();
    for (auto it = pictures_.begin(); it != pictures_.end();) {
        // An entry last used at frame 10 goes when the counter reaches 311. Erasing returns the
        // next iterator, so the loop steps by itself only when it keeps an entry.
        if (frame_ - it->second.last_used > kIdleFramesMax) {
            if (it->second.texture) SDL_DestroyTexture(it->second.texture);
            it = pictures_.erase(it);
        } else {
            ++it;
        }
    }
    for (auto it = sprites_.begin(); it != sprites_.end();) {
        if (frame_ - it->second.last_used > kIdleFramesMax) {
            if (it->second.under) SDL_DestroyTexture(it->second.under);
            if (it->second.tinted) SDL_DestroyTexture(it->second.tinted);
            if (it->second.over) SDL_DestroyTexture(it->second.over);
            it = sprites_.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace korvani::engine::sdl
