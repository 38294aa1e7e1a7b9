#pragma once
// Uploaded pictures are decoded to pixels and written anew before they are stored: whatever an
// upload carried besides its pixels (a second file after the image data, text chunks, markup
// that a browser might sniff) never reaches the disk or another player. PNG stays PNG, JPEG
// stays JPEG. Pure functions, safe from any thread.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace korvani::api {

enum class PictureFormat { Png, Jpeg };

struct PictureLimits {
    int side_pixels_max = 2048;       // each side of the stored picture
    int jpeg_side_pixels_max = 8192;  // a larger JPEG is scaled down while it is decoded
};

// 8-bit pixels, rows top to bottom: RGBA for PNG, RGB for JPEG.
struct Pixels {
    int width = 0;
    int height = 0;
    int channels = 0;
    std::vector<std::uint8_t> data;
};

struct CleanPicture {
    bool ok = false;
    std::string error;  // player-facing reason when !ok
    PictureFormat format = PictureFormat::Png;
    std::string bytes;  // the re-encoded file
};

// Decodes an uploaded file (PNG or JPEG, told by its content) and encodes its pixels again.
CleanPicture Reencode(std::string_view upload, const PictureLimits& limits = {});

// The codecs on their own (tests build their fixtures with them).
bool DecodePicture(std::string_view bytes, const PictureLimits& limits, PictureFormat& format,
                   Pixels& out, std::string& error);
std::string EncodePng(const Pixels& pixels);
std::string EncodeJpeg(const Pixels& pixels, int quality = 90);

}  // namespace korvani::api
