#pragma once

#include <optional>
#include <string_view>

namespace korvani::engine::sdl {

struct PictureSize {
    int width = 0;
    int height = 0;
};

// Width and height read from a PNG's header or a JPEG's frame marker, without decoding. Run-time
// pictures come from the network: their size is checked before a decoder is allowed to allocate
// width x height pixels. Nullopt when the bytes are neither or the header is cut short.
std::optional<PictureSize> ReadPictureSize(std::string_view bytes);

}  // namespace korvani::engine::sdl
