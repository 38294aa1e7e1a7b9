/*
 * Finds the dimensions of a PNG or JPEG from its leading bytes. ReadPictureSize picks the format
 * by signature and passes the bytes to PngSize, which reads fixed offsets, or to JpegSize, which
 * walks from marker to marker until a frame header turns up. Both check the remaining length
 * before they read numbers through Be.
 */
#include "engine/sdl/picture_size.h"

#include <cstdint>

namespace korvani::engine::sdl {
namespace {

// Reads a big-endian number of up to four bytes; 01 90 gives 1 * 256 + 144 = 400. The caller must
// make sure that at + bytes lies within b.
std::uint32_t Be(std::string_view b, std::size_t at, int bytes) {
    std::uint32_t v = 0;
    for (int i = 0; i < bytes; ++i)
        v = v << 8 | static_cast<unsigned char>(b[at + i]);
    return v;
}

std::optional<PictureSize> PngSize(std::string_view b) {
    // Signature (8), then the IHDR chunk: length (4), "IHDR" (4), width (4), height (4).
    if (b.size() < 24 || b.substr(12, 4) != "IHDR") return std::nullopt;
    const std::uint32_t w = Be(b, 16, 4);
    const std::uint32_t h = Be(b, 20, 4);
    // The upper limit keeps both values within int for the casts below.
    if (w == 0 || h == 0 || w > 1u << 30 || h > 1u << 30) return std::nullopt;
    return PictureSize{static_cast<int>(w), static_cast<int>(h)};
}

std::optional<PictureSize> JpegSize(std::string_view b) {
    std::size_t at = 2;  // after the start-of-image marker
    while (at + 4 <= b.size()) {
        if (static_cast<unsigned char>(b[at]) != 0xFF) return std::nullopt;
        const unsigned marker = static_cast<unsigned char>(b[at + 1]);
        if (marker == 0xFF) {  // padding
            // Moves a single byte, so that the second FF can itself begin the marker.
            ++at;
            continue;
        }
        if (marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) {
            at += 2;  // markers without a length
            continue;
        }
        const std::uint32_t length = Be(b, at + 2, 2);
        if (length < 2) return std::nullopt;
        // Start-of-frame markers (all but DHT C4, JPG C8 and DAC CC) carry the size.
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 &&
            marker != 0xCC) {
            // The frame header holds a precision byte at at + 4, then height before width, and the
            // last byte read is at + 8.
            if (at + 9 > b.size()) return std::nullopt;
            const std::uint32_t h = Be(b, at + 5, 2);
            const std::uint32_t w = Be(b, at + 7, 2);
            if (w == 0 || h == 0) return std::nullopt;
            return PictureSize{static_cast<int>(w), static_cast<int>(h)};
        }
        if (marker == 0xDA || marker == 0xD9) return std::nullopt;  // scan data before any frame
        // The length counts its own two bytes but not the marker's, so a segment at 2 with length
        // 16 is followed by one at 20.
        at += 2 + length;
    }
    return std::nullopt;
}

}  // namespace

std::optional<PictureSize> ReadPictureSize(std::string_view b) {
    if (b.size() >= 8 && b.substr(0, 8) == std::string_view("\x89PNG\r\n\x1a\n", 8))
        return PngSize(b);
    if (b.size() >= 3 && static_cast<unsigned char>(b[0]) == 0xFF &&
        static_cast<unsigned char>(b[1]) == 0xD8) {
        return JpegSize(b);
    }
    return std::nullopt;
}

}  // namespace korvani::engine::sdl
