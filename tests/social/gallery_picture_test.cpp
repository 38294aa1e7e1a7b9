// The gallery upload's scaling: a phone picture reaches the backend at 560 pixels on its longer
// side, read back as the backend reads an upload; anything that is not a picture stops here.
#include <gtest/gtest.h>

#include "api/picture.h"
#include "social/gallery_picture.h"

namespace korvani::social {
namespace {

api::Pixels Gradient(int w, int h, int channels) {
    api::Pixels p;
    p.width = w;
    p.height = h;
    p.channels = channels;
    p.data.resize(static_cast<std::size_t>(w * h * channels));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < channels; ++c)
                p.data[static_cast<std::size_t>((y * w + x) * channels + c)] =
                    static_cast<std::uint8_t>(c == 3 ? 255 : (x * 255 / w + c * 40) % 256);
    return p;
}

TEST(GalleryPicture, ScalesTheLongerSideTo560) {
    struct Case {
        std::string name, file;
        int width, height;
    };
    const std::vector<Case> cases = {
        {"a 1000 x 500 PNG", api::EncodePng(Gradient(1000, 500, 4)), 560, 280},
        {"a 500 x 1000 JPEG", api::EncodeJpeg(Gradient(500, 1000, 3)), 280, 560},
        {"a small 200 x 100 PNG grows", api::EncodePng(Gradient(200, 100, 4)), 560, 280},
        {"a 333 x 1000 JPEG", api::EncodeJpeg(Gradient(333, 1000, 3)), 186, 560},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        auto scaled = ScaleForUpload(c.file, error);
        ASSERT_TRUE(scaled) << error;
        EXPECT_EQ(scaled->width, c.width);
        EXPECT_EQ(scaled->height, c.height);
        // What the backend decodes from the upload.
        api::PictureFormat format;
        api::Pixels back;
        ASSERT_TRUE(api::DecodePicture(scaled->jpeg, {}, format, back, error)) << error;
        EXPECT_EQ(format, api::PictureFormat::Jpeg);
        EXPECT_EQ(back.width, c.width);
        EXPECT_EQ(back.height, c.height);
        // The gradient survives the bilinear scaling: left dark, right light in red.
        EXPECT_LT(back.data[0], 40);
        EXPECT_GT(back.data[static_cast<std::size_t>((back.width - 1) * back.channels)], 200);
    }
}

TEST(GalleryPicture, RefusesWhatIsNoPicture) {
    const std::string png_head = api::EncodePng(Gradient(20, 20, 4)).substr(0, 40);
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"a text file renamed .png", "hello, this is just text\n"},
        {"empty", ""},
        {"a PNG cut short", png_head},
        {"a JPEG header only", std::string("\xFF\xD8\xFF\xE0", 4)},
    };
    for (const auto& [name, bytes] : cases) {
        std::string error;
        EXPECT_FALSE(ScaleForUpload(bytes, error)) << name;
        EXPECT_FALSE(error.empty()) << name;
    }
}

TEST(GalleryPicture, Base64IsStandardWithPadding) {
    EXPECT_EQ(Base64(""), "");
    EXPECT_EQ(Base64("f"), "Zg==");
    EXPECT_EQ(Base64("foob"), "Zm9vYg==");
    EXPECT_EQ(Base64(std::string("\xFF\xFE", 2)), "//4=");
}

}  // namespace
}  // namespace korvani::social
