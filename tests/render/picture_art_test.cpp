// The built-in avatars and the country flags: every one paints, no two look alike at the size
// the seat panels and search rows show them, and the contact sheets are written for a look.
#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "backend/country_codes.h"
#include "engine/sdl/avatar_art.h"
#include "engine/sdl/sprite_library.h"

namespace korvani::engine::sdl {
namespace {

// The sprite flattened onto a mid-grey ground, as it would sit on a panel.
Pixmap Flat(const std::string& name, int w, int h) {
    Pixmap flat(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            flat.At(x, y) = Grey(0.5f);
    const auto img = PaintSprite(name, w, h);
    if (!img) return flat;
    for (const Pixmap* layer : {&img->under, &img->tinted, &img->over}) {
        if (layer->Empty()) continue;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                flat.BlendOver(x, y, layer->At(x, y), 1.0f);
    }
    return flat;
}

// Mean colour distance per pixel, 0..~1.7.
double Difference(const Pixmap& a, const Pixmap& b) {
    double sum = 0;
    for (int y = 0; y < a.Height(); ++y)
        for (int x = 0; x < a.Width(); ++x) {
            const Rgba p = a.At(x, y), q = b.At(x, y);
            sum += std::sqrt((p.r - q.r) * (p.r - q.r) + (p.g - q.g) * (p.g - q.g) +
                             (p.b - q.b) * (p.b - q.b));
        }
    return sum / (a.Width() * a.Height());
}

// Lays the sprites out in a grid and writes it as a PNG in the test's build folder.
void WriteSheet(const std::vector<std::string>& names, int w, int h, int columns,
                const std::string& file) {
    const int gap = 6;
    const int rows = (static_cast<int>(names.size()) + columns - 1) / columns;
    const int sw = columns * (w + gap) + gap, sh = rows * (h + gap) + gap;
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, sw, sh, 32, SDL_PIXELFORMAT_RGBA32);
    ASSERT_NE(s, nullptr);
    auto* px = static_cast<Uint8*>(s->pixels);
    std::memset(px, 0xEE, static_cast<std::size_t>(s->pitch) * sh);
    for (std::size_t i = 0; i < names.size(); ++i) {
        const Pixmap flat = Flat(names[i], w, h);
        const auto bytes = flat.ToRgba8();
        const int x0 = gap + static_cast<int>(i % columns) * (w + gap);
        const int y0 = gap + static_cast<int>(i / columns) * (h + gap);
        for (int y = 0; y < h; ++y)
            std::memcpy(px + (y0 + y) * s->pitch + x0 * 4,
                        bytes.data() + static_cast<std::size_t>(y) * w * 4,
                        static_cast<std::size_t>(w) * 4);
    }
    const std::string path = std::string(KORVANI_TEST_OUTPUT_DIR) + "/" + file;
    EXPECT_EQ(IMG_SavePNG(s, path.c_str()), 0) << path;
    SDL_FreeSurface(s);
}

std::vector<std::string> AvatarNames() {
    std::vector<std::string> names;
    for (int n = 1; n <= kBuiltInAvatarCount; ++n)
        names.push_back("avatar_" + std::to_string(n));
    return names;
}

TEST(PictureArt, BuiltInAvatarsAreFullColourAndDistinctAtThumbnailSize) {
    ASSERT_GE(kBuiltInAvatarCount, 12);
    const auto names = AvatarNames();
    std::vector<Pixmap> thumbs;
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(IsKnownSprite(name));
        const auto img = PaintSprite(name, 40, 40);
        ASSERT_TRUE(img.has_value());
        // The art is its own colours: a seat tint must not turn it into a coloured silhouette.
        EXPECT_TRUE(img->tinted.Empty());
        EXPECT_GT(img->under.AlphaSum(), 40 * 40 * 0.7);
        thumbs.push_back(Flat(name, 40, 40));
    }
    const Pixmap generic = Flat("avatar", 40, 40);
    for (std::size_t i = 0; i < thumbs.size(); ++i) {
        EXPECT_GT(Difference(thumbs[i], generic), 0.1) << names[i] << " looks like the silhouette";
        for (std::size_t j = i + 1; j < thumbs.size(); ++j)
            EXPECT_GT(Difference(thumbs[i], thumbs[j]), 0.08) << names[i] << " vs " << names[j];
    }
    WriteSheet(names, 96, 96, 8, "avatars_sheet.png");
    WriteSheet(names, 40, 40, 8, "avatars_sheet_small.png");
}

TEST(PictureArt, EveryListedCountryHasItsOwnFlag) {
    const auto list = nlohmann::json::parse(kCountryCodesJson);
    std::vector<std::string> names;
    for (const auto& country : list) {
        const std::string code = country.at("short_name").get<std::string>();
        SCOPED_TRACE(code);
        ASSERT_TRUE(IsKnownSprite("flag_" + code));
        const auto img = PaintSprite("flag_" + code, 36, 24);
        ASSERT_TRUE(img.has_value());
        EXPECT_GT(img->under.AlphaSum(), 36 * 24 * 0.8);
        names.push_back("flag_" + code);
    }
    EXPECT_EQ(names.size(), FlagCountryCodes().size());
    // Neighbours that are easily confused are still told apart.
    const std::vector<std::pair<const char*, const char*>> pairs{
        {"IN", "NE"}, {"IN", "IE"}, {"FR", "NL"}, {"DE", "BE"}, {"IT", "MX"},
        {"ID", "PL"}, {"RU", "SI"}, {"US", "LR"}, {"GB", "AU"}, {"AU", "NZ"}};
    for (const auto& [a, b] : pairs)
        EXPECT_GT(Difference(Flat(std::string("flag_") + a, 36, 24),
                             Flat(std::string("flag_") + b, 36, 24)),
                  0.03)
            << a << " vs " << b;
    // India: saffron over white over green.
    const Pixmap in = Flat("flag_IN", 36, 24);
    EXPECT_GT(in.At(18, 3).r, 0.9f);
    EXPECT_LT(in.At(18, 3).b, 0.4f);
    EXPECT_GT(in.At(18, 21).g, in.At(18, 21).r);
    EXPECT_FALSE(IsKnownSprite("flag_XX"));
    WriteSheet(names, 48, 32, 16, "flags_sheet.png");
}

}  // namespace
}  // namespace korvani::engine::sdl
