#pragma once
// The phone picture a player uploads as the profile picture: read from its file, scaled so its
// longer side is 560 pixels (bilinear), encoded as JPEG and then as Base64 for the upload. The
// backend decodes and re-encodes whatever arrives anyway; this keeps the upload small.
#include <optional>
#include <string>
#include <string_view>

namespace korvani::social {

struct ScaledPicture {
    int width = 0;
    int height = 0;
    std::string jpeg;  // the encoded file
};

inline constexpr int kUploadLongSidePixels = 560;
// A picked file larger than this is refused before it is decoded.
inline constexpr std::size_t kPickedFileBytesMax = 20 * 1024 * 1024;

// Decodes a PNG or JPEG file's bytes and scales them; nothing when they are no picture (the
// reason in `error`).
std::optional<ScaledPicture> ScaleForUpload(std::string_view file_bytes, std::string& error);

// Standard Base64 with padding.
std::string Base64(std::string_view bytes);

}  // namespace korvani::social
