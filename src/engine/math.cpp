/*
 * Converts colours between hex text and float components, with two hex digits standing for one
 * component in 1/255 steps.
 */
#include "engine/math.h"

#include <fmt/format.h>

namespace korvani::engine {
namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

Color Color::FromHex(std::string_view hex) {
    const Color kBad{1, 0, 1, 1};
    if (!hex.empty() && hex.front() == '#') hex.remove_prefix(1);
    if (hex.size() != 6 && hex.size() != 8) return kBad;
    // Alpha starts at 1, so six-digit text gives an opaque colour.
    float parts[4] = {1, 1, 1, 1};
    for (std::size_t i = 0; i < hex.size() / 2; ++i) {
        const int hi = HexDigit(hex[2 * i]), lo = HexDigit(hex[2 * i + 1]);
        // "80" gives hi 8 and lo 0, so 128 / 255, about 0.502.
        if (hi < 0 || lo < 0) return kBad;
        parts[i] = static_cast<float>(hi * 16 + lo) / 255.0f;
    }
    return {parts[0], parts[1], parts[2], parts[3]};
}

std::string Color::ToHex() const {
    // Clamping keeps each value within two digits; 0.5 becomes 127.5, rounds to 128 and prints as
    // 80.
    auto byte = [](float v) { return static_cast<int>(std::lround(Clamp01(v) * 255.0f)); };
    return fmt::format("#{:02X}{:02X}{:02X}{:02X}", byte(r), byte(g), byte(b), byte(a));
}

}  // namespace korvani::engine
