/*
 * Checks that ReadPictureSize finds width and height in the leading bytes of PNG and JPEG data and
 * returns nothing when they are cut short or foreign. The inputs are real files made by Encode,
 * which the tests then cut or patch.
 */
#include "engine/sdl/picture_size.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace korvani::engine::sdl {
namespace {

// Encodes a w x h picture with SDL_image and returns the file's bytes.
std::string Encode(int w, int h, bool jpeg) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
    SDL_FillRect(s, nullptr, SDL_MapRGBA(s->format, 10, 200, 30, 255));
    const auto path = std::filesystem::temp_directory_path() /
                      ("korvani-picture-size" + std::string(jpeg ? ".jpg" : ".png"));
    // JPEG is lossy in its colours but not in its dimensions, so the tests can compare sizes
    // exactly.
    if (jpeg) {
        IMG_SaveJPG(s, path.c_str(), 80);
    } else {
        IMG_SavePNG(s, path.c_str());
    }
    SDL_FreeSurface(s);
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    std::filesystem::remove(path);
    return ss.str();
}

TEST(PictureSize, ReadsPngAndJpegHeaders) {
    const auto png = ReadPictureSize(Encode(37, 21, false));
    ASSERT_TRUE(png.has_value());
    EXPECT_EQ(png->width, 37);
    EXPECT_EQ(png->height, 21);
    const auto jpg = ReadPictureSize(Encode(64, 48, true));
    ASSERT_TRUE(jpg.has_value());
    EXPECT_EQ(jpg->width, 64);
    EXPECT_EQ(jpg->height, 48);
}

TEST(PictureSize, CutOrForeignBytesGiveNothing) {
    const std::string png = Encode(8, 8, false);
    const std::string jpg = Encode(8, 8, true);
    // The PNG cut at 20 bytes still holds the width (bytes 16 to 19) but not the height after it.
    // The last case passes its length, 6, because it contains a zero byte that would otherwise end
    // the string early.
    for (const std::string& bytes :
         {std::string(), std::string("GIF89a......"), png.substr(0, 20), jpg.substr(0, 2),
          jpg.substr(0, 10), std::string("\xFF\xD8\xFF\xDA\x00\x02", 6)}) {
        EXPECT_FALSE(ReadPictureSize(bytes).has_value()) << bytes.size();
    }
}

TEST(PictureSize, HugeDeclaredSizeIsReportedNotTrusted) {
    // A PNG header claiming 100000 x 100000 pixels: the size is read so the caller can refuse it.
    std::string png = Encode(8, 8, false);
    // Bytes 16 to 19 are the PNG width, high byte first: 0x000186A0 = 65536 + 34464 = 100000. The
    // chunk's checksum is not updated, so the reader must report the size without insisting on a
    // match.
    png[16] = 0x00;
    png[17] = 0x01;
    png[18] = static_cast<char>(0x86);
    png[19] = static_cast<char>(0xA0);
    const auto size = ReadPictureSize(png);
    ASSERT_TRUE(size.has_value());
    EXPECT_EQ(size->width, 100000);
}

}  // namespace
}  // namespace korvani::engine::sdl
