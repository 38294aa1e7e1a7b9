#include <gtest/gtest.h>

#include <cmath>

#include "engine/sdl/sdl_painter.h"

namespace korvani::engine::sdl {
namespace {

// Area of a polygon (shoelace), for checking how much of a rect a radial fill covers.
float Area(const std::vector<SDL_FPoint>& poly) {
    float sum = 0;
    for (std::size_t i = 0; i < poly.size(); ++i) {
        const SDL_FPoint& a = poly[i];
        const SDL_FPoint& b = poly[(i + 1) % poly.size()];
        sum += a.x * b.y - b.x * a.y;
    }
    return std::abs(sum) / 2;
}

TEST(RadialFill, CoversTheFilledShareOfTheRect) {
    const SDL_FRect rect{10, 20, 80, 40};
    const float full = rect.w * rect.h;
    for (float amount : {0.1f, 0.25f, 0.5f, 0.8f, 1.0f}) {
        for (int origin = 0; origin < 4; ++origin) {
            for (bool clockwise : {true, false}) {
                const auto poly = RadialFillPolygon(rect, amount, clockwise, origin);
                // Equal angles are not equal areas in a non-square rect, but the origins at
                // edge midpoints make half and full exact.
                if (amount == 0.5f || amount == 1.0f) {
                    EXPECT_NEAR(Area(poly), full * amount, full * 0.002f)
                        << amount << " " << origin << " " << clockwise;
                } else {
                    EXPECT_GT(Area(poly), 0.0f);
                    EXPECT_LT(Area(poly), full);
                }
            }
        }
    }
    EXPECT_TRUE(RadialFillPolygon(rect, 0.0f, true, 0).empty());
}

TEST(RadialFill, StartsAtTheOriginAndTurnsTheAskedWay) {
    const SDL_FRect rect{0, 0, 100, 100};
    // From the bottom, a quarter clockwise on screen (y down) sweeps over the bottom-left.
    const auto cw = RadialFillPolygon(rect, 0.25f, true, 0);
    ASSERT_GE(cw.size(), 3u);
    EXPECT_NEAR(cw[1].x, 50, 0.01);
    EXPECT_NEAR(cw[1].y, 100, 0.01);
    EXPECT_NEAR(cw.back().x, 0, 0.01);
    EXPECT_NEAR(cw.back().y, 50, 0.01);
    const auto ccw = RadialFillPolygon(rect, 0.25f, false, 0);
    EXPECT_NEAR(ccw.back().x, 100, 0.01);
    // From the top, clockwise goes to the right.
    const auto top = RadialFillPolygon(rect, 0.25f, true, 2);
    EXPECT_NEAR(top[1].y, 0, 0.01);
    EXPECT_NEAR(top.back().x, 100, 0.01);
}

TEST(SpriteCache, SizesAreSteppedAndBounded) {
    EXPECT_EQ(SpriteCacheSide(0), 4);
    EXPECT_EQ(SpriteCacheSide(33), 36);
    EXPECT_EQ(SpriteCacheSide(100.2f), 104);
    EXPECT_EQ(SpriteCacheSide(300), 320);
    EXPECT_EQ(SpriteCacheSide(5000), SdlPainter::kSpriteSidePxMax);
    // A tween growing a sprite by a pixel a frame reuses the same texture for a while.
    EXPECT_EQ(SpriteCacheSide(97), SpriteCacheSide(103));
}

}  // namespace
}  // namespace korvani::engine::sdl
