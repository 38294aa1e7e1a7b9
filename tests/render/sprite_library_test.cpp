#include "engine/sdl/sprite_library.h"

#include "engine/sdl/avatar_art.h"
#include "engine/sdl/chat_art.h"
#include "engine/sdl/icon_art.h"
#include "engine/sdl/shop_item_art.h"
#include "engine/sdl/social_art.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

namespace korvani::engine::sdl {
namespace {

// Every name the game code may ask for; a missing one would show up as a magenta box.
const char* const kContractNames[] = {
    "square",        "rounded",         "circle",         "ring",          "triangle_up",
    "triangle_down", "triangle_left",   "triangle_right", "star",          "arrow_up",
    "arrow_down",    "arrow_left",      "arrow_right",    "lock",          "tick",
    "crown",         "shadow",          "gradient_panel", "button",        "spinner",
    "cell",          "cell_star",       "cell_safe",      "pin",           "pin_ring",
    "yard",          "yard_spot",       "home_centre_0",  "home_centre_1", "home_centre_2",
    "home_centre_3", "dice_1",          "dice_2",         "dice_3",        "dice_4",
    "dice_5",        "dice_6",          "dice_blank",     "flag",          "avatar",
    "no_avatar",     "banner_notfound", "rank_1",         "rank_2",        "rank_3",
    "logo",          "ludo_share_icon"};

double Coverage(const SpriteImage& img) {
    return img.under.AlphaSum() + img.tinted.AlphaSum() + img.over.AlphaSum();
}

TEST(SpriteLibrary, EveryContractNamePaintsSomethingAtSmallAndLargeSizes) {
    for (const char* name : kContractNames) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(IsKnownSprite(name));
        for (int side : {4, 48, 160}) {
            const auto img = PaintSprite(name, side, side);
            ASSERT_TRUE(img.has_value());
            EXPECT_GT(Coverage(*img), side * side * 0.02) << "at " << side;
        }
    }
    // Plus "glow", a soft light of our own, the built-in avatars and the country flags
}

// The line icons: each paints a glyph that covers a fair part of its square but not all of it
// (a filled square would read as nothing), and no two look the same at button size.
TEST(SpriteLibrary, EveryIconIsAGlyphOfItsOwn) {
    std::vector<std::vector<std::uint8_t>> seen;
    for (const std::string& name : IconNames()) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(IsKnownSprite(name));
        const auto img = PaintSprite(name, 48, 48);
        ASSERT_TRUE(img.has_value());
        const double cover = Coverage(*img) / (48.0 * 48.0);
        EXPECT_GT(cover, 0.08);
        EXPECT_LT(cover, 0.75);
        auto bytes = img->tinted.ToRgba8();
        for (const auto& other : seen)
            EXPECT_NE(bytes, other);
        seen.push_back(std::move(bytes));
    }
    Pixmap blank(8, 8);
    EXPECT_FALSE(PaintIcon("icon_nothing", blank));
    EXPECT_EQ(blank.AlphaSum(), 0);
}

TEST(SpriteLibrary, EveryPictureIsCounted) {
    // Plus "glow", a soft light of our own, the built-in avatars and the country flags
    // (picture_art_test.cpp), the line icons, the shop's pack pictures and the chat's stickers
    // and gift emojis, and the social screens' pictures.
    EXPECT_EQ(KnownSpriteNames().size(), std::size(kContractNames) + 1 + kBuiltInAvatarCount +
                                             FlagCountryCodes().size() + IconNames().size() +
                                             kShopItemPictureCount + kStickerCount +
                                             kGiftEmojiCount + SocialArtNames().size());
}

// The shop's pack pictures: each paints, and a bigger pack covers more of its picture.
TEST(SpriteLibrary, ShopPackPicturesGrowWithThePack) {
    double previous = 0;
    for (int n = 1; n <= kShopItemPictureCount; ++n) {
        const std::string name = "ShopItem/" + std::to_string(n);
        ASSERT_TRUE(IsKnownSprite(name)) << name;
        const auto img = PaintSprite(name, 160, 160);
        ASSERT_TRUE(img.has_value()) << name;
        const double coverage = Coverage(*img);
        EXPECT_GT(coverage, previous) << name;
        previous = coverage;
    }
    EXPECT_FALSE(IsKnownSprite("ShopItem/8"));
}

// Stickers and gift emojis are full-colour art that covers a good part of its square at phone
// size, and no two of a kind look alike.
TEST(SpriteLibrary, ChatPicturesAreDistinctFullColourArt) {
    std::vector<std::string> names;
    for (int n = 1; n <= kStickerCount; ++n)
        names.push_back("GamePlay/sticker_" + std::to_string(n));
    for (int n = 1; n <= kGiftEmojiCount; ++n)
        names.push_back("emoji/" + std::to_string(n));
    std::vector<std::vector<float>> looks;
    for (const auto& name : names) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(IsKnownSprite(name));
        const auto img = PaintSprite(name, 48, 48);
        ASSERT_TRUE(img.has_value());
        EXPECT_TRUE(img->tinted.Empty()) << "never tinted";
        EXPECT_GT(img->under.AlphaSum(), 48 * 48 * 0.25);
        std::vector<float> look;
        for (int y = 0; y < 48; y += 4)
            for (int x = 0; x < 48; x += 4) {
                const Rgba px = img->under.At(x, y);
                look.insert(look.end(), {px.r * px.a, px.g * px.a, px.b * px.a});
            }
        for (const auto& other : looks) {
            float diff = 0;
            for (std::size_t i = 0; i < look.size(); ++i)
                diff += std::fabs(look[i] - other[i]);
            EXPECT_GT(diff / static_cast<float>(look.size()), 0.02f) << "looks like another";
        }
        looks.push_back(look);
    }
}

TEST(SpriteLibrary, UnknownNamesGiveNothingInsteadOfCrashing) {
    for (const char* name : {"", "Pin", "dice_7", "home_centre_4", "rank_0"}) {
        EXPECT_FALSE(IsKnownSprite(name)) << name;
        EXPECT_FALSE(PaintSprite(name, 32, 32).has_value()) << name;
    }
}

TEST(SpriteLibrary, ExtremeSizesAreClampedNotTrusted) {
    const auto tiny = PaintSprite("pin", 0, -5);
    ASSERT_TRUE(tiny.has_value());
    EXPECT_EQ(tiny->tinted.Width(), 1);
    const auto huge = PaintSprite("square", 100000, 2);
    ASSERT_TRUE(huge.has_value());
    EXPECT_EQ(huge->tinted.Width(), 4096);
}

TEST(SpriteLibrary, UntintedSpritesKeepTheirArtOutOfTheTintedLayer) {
    // The dice and the shadow must look the same whatever colour an object carries.
    for (const char* name : {"dice_1", "dice_6", "dice_blank", "shadow"}) {
        const auto img = PaintSprite(name, 64, 64);
        ASSERT_TRUE(img.has_value());
        EXPECT_TRUE(img->tinted.Empty()) << name;
        EXPECT_FALSE(img->under.Empty()) << name;
    }
}

TEST(SpriteLibrary, PinIsATintedDiscWithAWhiteRimAndTransparentCorners) {
    const auto img = PaintSprite("pin", 100, 100);
    ASSERT_TRUE(img.has_value());
    // The corners are clear, the centre is the tinted body.
    EXPECT_LT(img->tinted.At(1, 1).a, 0.01f);
    EXPECT_GT(img->tinted.At(50, 47).a, 0.99f);
    // The rim (about 87 % of the radius from the centre) is white and opaque in the untinted
    // layer, so a red pin keeps a white rim.
    const Rgba rim = img->over.At(50, 47 + 36);
    EXPECT_GT(rim.a, 0.9f);
    EXPECT_GT(rim.r, 0.8f);
    // A soft shadow lies under the disc, offset downwards.
    EXPECT_GT(img->under.At(50, 95).a, img->under.At(50, 3).a);
}

TEST(SpriteLibrary, HomeCentreTrianglesTileTheCentreSquare) {
    // Drawn at one rect, the four triangles cover it once: no hole, no double cover.
    const int side = 64;
    std::vector<SpriteImage> parts;
    for (int seat = 0; seat < 4; ++seat) {
        parts.push_back(*PaintSprite("home_centre_" + std::to_string(seat), side, side));
    }
    for (auto [x, y] : {std::pair{32, 60}, {4, 32}, {32, 4}, {60, 32}, {10, 20}, {50, 45}}) {
        float total = 0;
        for (const auto& p : parts)
            total += p.tinted.At(x, y).a;
        EXPECT_NEAR(total, 1.0f, 0.02f) << x << "," << y;
    }
    // Seat 0's triangle lies on the bottom edge, seat 2's on the top edge.
    EXPECT_GT(parts[0].tinted.At(32, 60).a, 0.99f);
    EXPECT_GT(parts[2].tinted.At(32, 3).a, 0.99f);
}

TEST(SpriteLibrary, ArrowsPointTheWayTheirNamesSay) {
    // Each arrow's tip reaches the edge it is named after; the corners beside the shaft stay
    // clear.
    const int s = 64;
    auto alpha = [&](const char* name, int x, int y) {
        return PaintSprite(name, s, s)->tinted.At(x, y).a;
    };
    EXPECT_GT(alpha("arrow_up", 32, 4), 0.5f);
    EXPECT_LT(alpha("arrow_up", 4, 40), 0.1f);
    EXPECT_GT(alpha("arrow_down", 32, 59), 0.5f);
    EXPECT_GT(alpha("arrow_left", 4, 32), 0.5f);
    EXPECT_GT(alpha("arrow_right", 59, 32), 0.5f);
    EXPECT_LT(alpha("arrow_right", 4, 4), 0.1f);
}

TEST(SpriteLibrary, SeatColoursAreTheBoardColours) {
    const Rgba red = SeatColour(0);
    EXPECT_NEAR(red.r, 0xB6 / 255.0f, 1e-3);
    EXPECT_NEAR(SeatColour(3).b, 1.0f, 1e-3);
    // Out-of-range indices are clamped rather than read out of bounds.
    EXPECT_NEAR(SeatColour(9).b, 1.0f, 1e-3);
}

TEST(Pixmap, HexColoursParseAndBadTextGivesWhite) {
    const Rgba c = ColourFromHex("#04A84D80");
    EXPECT_NEAR(c.g, 0xA8 / 255.0f, 1e-4);
    EXPECT_NEAR(c.a, 0x80 / 255.0f, 1e-4);
    for (const char* bad : {"", "04A84D", "#04A84", "#GGGGGG", "#04A84D8"}) {
        const Rgba w = ColourFromHex(bad);
        EXPECT_EQ(w.r + w.g + w.b + w.a, 4.0f) << bad;
    }
}

}  // namespace
}  // namespace korvani::engine::sdl
