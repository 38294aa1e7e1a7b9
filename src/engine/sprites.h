#pragma once

#include <cstdint>
#include <string>

namespace korvani::engine {

// Pictures that arrive at run time (downloaded profile pictures, flags, banners), kept under a
// name so an Image or SpriteRenderer shows them like a built-in sprite: set its sprite to the
// name. Only PNG and JPEG bytes are accepted (checked by signature); the render back end decodes
// them and decodes again when the version changes. Static facade over the current Engine.
class DynamicSprites {
  public:
    // False (and nothing kept) when the bytes are not a PNG or JPEG picture or are too large.
    static bool Put(const std::string& name, std::string encoded);
    static bool Has(const std::string& name);
    static void Remove(const std::string& name);
    // The encoded bytes, or null.
    static const std::string* Bytes(const std::string& name);
    // Changes every time the name gets new bytes; 0 when absent.
    static std::uint64_t Version(const std::string& name);

    static constexpr std::size_t kPictureBytesMax = 8 * 1024 * 1024;
};

}  // namespace korvani::engine
