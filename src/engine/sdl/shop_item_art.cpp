#include "engine/sdl/shop_item_art.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace korvani::engine::sdl {
namespace {

// One stack of coins: where its bottom coin lies (unit square, y down) and how many it holds.
struct Stack {
    float x, y;
    int coins;
};

// Picture n's stacks, back row first so the front ones cover them.
const std::array<std::vector<Stack>, kShopItemPictureCount>& Piles() {
    static const std::array<std::vector<Stack>, kShopItemPictureCount> piles{{
        {{0.5f, 0.78f, 2}},
        {{0.5f, 0.8f, 5}},
        {{0.36f, 0.8f, 4}, {0.64f, 0.82f, 6}},
        {{0.5f, 0.7f, 7}, {0.28f, 0.84f, 4}, {0.72f, 0.86f, 5}},
        {{0.36f, 0.68f, 8},
         {0.64f, 0.68f, 6},
         {0.22f, 0.86f, 4},
         {0.5f, 0.88f, 7},
         {0.78f, 0.86f, 5}},
        {{0.28f, 0.66f, 9},
         {0.5f, 0.64f, 11},
         {0.72f, 0.66f, 8},
         {0.2f, 0.86f, 5},
         {0.42f, 0.88f, 7},
         {0.64f, 0.88f, 6},
         {0.84f, 0.86f, 4}},
        {{0.26f, 0.64f, 10},
         {0.5f, 0.62f, 12},
         {0.74f, 0.64f, 10},
         {0.16f, 0.86f, 6},
         {0.38f, 0.88f, 8},
         {0.62f, 0.88f, 9},
         {0.84f, 0.86f, 7}},
    }};
    return piles;
}

}  // namespace

void PaintShopItem(int number, Pixmap& out) {
    const int n = std::clamp(number, 1, kShopItemPictureCount);
    const float w = static_cast<float>(out.Width());
    const float h = static_cast<float>(out.Height());
    const float m = std::min(w, h);
    const Point origin{(w - m) / 2, (h - m) / 2};
    auto P = [&](float u, float v) { return Point{origin.x + u * m, origin.y + v * m}; };

    const Rgba rim = ColourFromHex("#B9770E");
    const Rgba side = ColourFromHex("#D68910");
    const Rgba face = ColourFromHex("#F7C548");
    const Rgba shine = ColourFromHex("#FFE58A");
    const Rgba ink = ColourFromHex("#8A5A06");

    // Fewer, bigger coins for the small packs; the big packs fit more stacks.
    const float radius = (n <= 2 ? 0.2f : n <= 4 ? 0.15f : 0.12f) * m;
    const Point coin_r{radius, radius * 0.38f};
    const float thickness = radius * 0.26f;

    // A soft shadow under the pile.
    Fill(
        out,
        [&](Point p) {
            return shape::Ellipse(p, P(0.5f, 0.9f), {0.42f * m, 0.06f * m});
        },
        paint::Solid(Rgba{0, 0, 0, 0.18f}), 0.04f * m);

    // The biggest pack carries a sack of gold behind its stacks.
    if (n == kShopItemPictureCount) {
        const Point sack = P(0.5f, 0.42f);
        Fill(
            out,
            [&](Point p) {
                return shape::Ellipse(p, sack, {0.26f * m, 0.24f * m});
            },
            paint::Radial(P(0.42f, 0.34f), 0.3f * m, ColourFromHex("#C8A36A"),
                          ColourFromHex("#8C6A36")));
        Fill(
            out,
            [&](Point p) {
                return shape::RoundBox(p, P(0.5f, 0.2f), {0.08f * m, 0.04f * m}, 0.02f * m);
            },
            paint::Solid(ColourFromHex("#7A5A2C")));
        Fill(
            out,
            [&](Point p) {
                return shape::Polygon(p,
                                      shape::StarPoints(P(0.5f, 0.44f), 0.09f * m, 0.04f * m, 5));
            },
            paint::Solid(face));
    }

    for (const Stack& s : Piles()[static_cast<std::size_t>(n - 1)]) {
        const Point base = P(s.x, s.y);
        for (int i = 0; i < s.coins; ++i) {
            const Point c{base.x, base.y - static_cast<float>(i) * thickness};
            // The coin's edge: its lower rim and the band up to its face.
            Fill(
                out,
                [&](Point p) {
                    return shape::Ellipse(p, {c.x, c.y + thickness}, coin_r);
                },
                paint::Solid(rim));
            Fill(
                out,
                [&](Point p) {
                    return shape::RoundBox(p, {c.x, c.y + thickness / 2}, {coin_r.x, thickness / 2},
                                           0);
                },
                paint::Solid(side));
            Fill(
                out, [&](Point p) { return shape::Ellipse(p, c, coin_r); },
                paint::Vertical(c.y - coin_r.y, shine, c.y + coin_r.y, face));
            // Only the top coin shows its face's ring and mark.
            if (i + 1 == s.coins) {
                Fill(
                    out,
                    [&](Point p) {
                        return std::abs(
                                   shape::Ellipse(p, c, {coin_r.x * 0.72f, coin_r.y * 0.72f})) -
                               0.012f * m;
                    },
                    paint::Solid(ink));
            }
        }
    }
}

}  // namespace korvani::engine::sdl
