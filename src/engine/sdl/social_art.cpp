/*
 * Paints a small set of named pictures straight onto a caller's pixmap: rounded cards, and round
 * badges with a white glyph. A static table maps each name to a painter that fixes the colours and
 * glyph; painting looks a name up there, and the public name list is read from the same table, so
 * a new entry shows up in both. Shapes are signed distances, negative inside, joined with min and
 * cut with max against a negated shape. The sprite table copies these names and has them painted
 * onto its untinted layer.
 */
#include "engine/sdl/social_art.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>

namespace korvani::engine::sdl {
namespace {

using Painter = std::function<void(Pixmap&)>;

Point Centre(const Pixmap& out) {
    return {static_cast<float>(out.Width()) / 2, static_cast<float>(out.Height()) / 2};
}

// A rounded card with a top-to-bottom blend and a lighter rim.
void Card(Pixmap& out, Rgba top, Rgba bottom) {
    // The corner radius is 30 % of the shorter side, less the margin, and stops at 48 pixels: a
    // 102 pixel square has half sizes of 50 and gets 30, while shorter sides above 162 get 48.
    const Point c = Centre(out);
    const Point half{c.x - 1, c.y - 1};
    const float r = std::min(0.3f * std::min(half.x, half.y) * 2, 48.0f);
    Fill(
        out, [=](Point p) { return shape::RoundBox(p, c, half, r); },
        paint::Vertical(0, top, static_cast<float>(out.Height()), bottom));
    Fill(
        out,
        [=](Point p) {
            // The absolute distance to a box 3 pixels smaller, less 1.5, is negative only in a 3
            // pixel line along that box's edge, so the rim lies within the card.
            return std::abs(shape::RoundBox(p, c, {half.x - 3, half.y - 3}, r)) - 1.5f;
        },
        paint::Solid(Rgba{1, 1, 1, 0.25f}));
}

// A round badge of `colour` with a white glyph on it, in the picture's smaller square.
void Badge(Pixmap& out, Rgba colour, const std::function<float(Point, Point, float)>& glyph) {
    const Point c = Centre(out);
    // This radius is also the glyph's unit: glyph coordinates are fractions of it, so the glyph
    // scales with the badge.
    const float s = static_cast<float>(std::min(out.Width(), out.Height())) / 2 - 1;
    Fill(
        out, [=](Point p) { return shape::Circle(p, c, s); },
        paint::Radial({c.x - s * 0.3f, c.y - s * 0.3f}, s * 1.6f, colour, colour));
    Fill(
        out, [=](Point p) { return glyph(p, c, s); }, paint::Solid(Rgba{1, 1, 1, 1}));
}

// A speech bubble with its tail at the lower left and a handset inside (cut out).
float ChatBubble(Point p, Point c, float s) {
    const float bubble = shape::Circle(p, c, s * 0.62f);
    const float tail = shape::Polygon(p, {{c.x - s * 0.52f, c.y + s * 0.2f},
                                          {c.x - s * 0.72f, c.y + s * 0.72f},
                                          {c.x - s * 0.12f, c.y + s * 0.55f}});
    // Bubble and tail are joined before taking the absolute value, so the stroke follows their
    // common outline and does not cross where they meet.
    const float outline = std::abs(std::min(bubble, tail)) - s * 0.08f;
    const float earpiece = shape::Circle(p, {c.x - s * 0.2f, c.y - s * 0.18f}, s * 0.11f);
    const float mouthpiece = shape::Circle(p, {c.x + s * 0.2f, c.y + s * 0.2f}, s * 0.11f);
    const float grip = shape::Segment(p, {c.x - s * 0.2f, c.y - s * 0.18f},
                                      {c.x + s * 0.2f, c.y + s * 0.2f}, s * 0.07f);
    return std::min(outline, std::min(grip, std::min(earpiece, mouthpiece)));
}

// A paper plane flying to the upper right.
float PaperPlane(Point p, Point c, float s) {
    const float wing = shape::Polygon(p, {{c.x - s * 0.55f, c.y + s * 0.02f},
                                          {c.x + s * 0.52f, c.y - s * 0.42f},
                                          {c.x + s * 0.18f, c.y + s * 0.5f}});
    const float fold = shape::Segment(p, {c.x - s * 0.06f, c.y + s * 0.14f},
                                      {c.x + s * 0.52f, c.y - s * 0.42f}, s * 0.05f);
    // Cuts the crease out of the wing, so the badge colour shows through it.
    return std::max(wing, -fold);
}

const std::map<std::string, Painter, std::less<>>& Painters() {
    static const std::map<std::string, Painter, std::less<>> table = {
        {"league_whatsapp_bg",
         [](Pixmap& o) {
             Card(o, Rgba{0.16f, 0.72f, 0.42f, 1}, Rgba{0.05f, 0.52f, 0.33f, 1});
         }},
        {"league_telegram_bg",
         [](Pixmap& o) {
             Card(o, Rgba{0.27f, 0.69f, 0.93f, 1}, Rgba{0.11f, 0.5f, 0.8f, 1});
         }},
        {"league_whatsapp_icon",
         [](Pixmap& o) {
             Badge(o, Rgba{0.15f, 0.83f, 0.4f, 1}, ChatBubble);
         }},
        {"league_telegram_icon",
         [](Pixmap& o) {
             Badge(o, Rgba{0.16f, 0.63f, 0.87f, 1}, PaperPlane);
         }},
        {"tab_green",
         [](Pixmap& o) {
             Card(o, Rgba{0.2f, 0.75f, 0.4f, 1}, Rgba{0.02f, 0.55f, 0.27f, 1});
         }},
        {"tab_red",
         [](Pixmap& o) {
             Card(o, Rgba{0.86f, 0.3f, 0.22f, 1}, Rgba{0.62f, 0.13f, 0.1f, 1});
         }},
    };
    return table;
}

}  // namespace

const std::vector<std::string>& SocialArtNames() {
    // Copied once from the table, so the order is the map's sorted key order.
    static const std::vector<std::string> names = [] {
        std::vector<std::string> out;
        for (const auto& [name, painter] : Painters())
            out.push_back(name);
        return out;
    }();
    return names;
}

bool PaintSocialArt(std::string_view name, Pixmap& out) {
    const auto it = Painters().find(name);
    // An empty pixmap also gives false, even for a known name.
    if (it == Painters().end() || out.Empty()) return false;
    it->second(out);
    return true;
}

}  // namespace korvani::engine::sdl
