// The pictures of the friends and league screens: each paints full-colour art of its own (the
// showing object's tint never changes them), and the WhatsApp and Telegram rows differ.
#include <gtest/gtest.h>

#include "engine/sdl/social_art.h"
#include "engine/sdl/sprite_library.h"

namespace korvani::engine::sdl {
namespace {

TEST(SocialArt, EachPictureIsKnownUntintedAndOfItsOwn) {
    ASSERT_EQ(SocialArtNames().size(), 6u);
    std::vector<std::vector<std::uint8_t>> seen;
    for (const std::string& name : SocialArtNames()) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(IsKnownSprite(name));
        const auto img = PaintSprite(name, 96, 96);
        ASSERT_TRUE(img.has_value());
        EXPECT_TRUE(img->tinted.Empty());
        EXPECT_GT(img->under.AlphaSum(), 96 * 96 * 0.3);
        auto bytes = img->under.ToRgba8();
        for (const auto& other : seen)
            EXPECT_NE(bytes, other);
        seen.push_back(std::move(bytes));
    }
    Pixmap blank(8, 8);
    EXPECT_FALSE(PaintSocialArt("league_nothing", blank));
    EXPECT_EQ(blank.AlphaSum(), 0);
}

}  // namespace
}  // namespace korvani::engine::sdl
