#pragma once

#include <optional>
#include <span>

// Where pins that share a cell, or that have finished in the centre, are drawn relative to
// their anchors (the local x and z recorded when they were last placed). Pure tables; any thread.
namespace korvani::movement {

// Height of a pin standing on a cell, and of a finished pin in the centre (local y).
inline constexpr float kPinHeight = 2.0f;
inline constexpr float kFinishedPinHeight = 2.8f;
// More pins than this on one cell are left where they are.
inline constexpr int kStackedPinsMax = 9;

struct LayoutOffset {
    float dx = 0;
    float dz = 0;
};

struct StackLayout {
    float scale = 1;
    std::span<const LayoutOffset> offsets;  // one per pin, in the pins' order
};

// Layout of `count` pins on one cell: for 2..9 pins a scale and one offset per pin; no value for
// a single pin (scale 1 at its anchor) or for more than kStackedPinsMax.
std::optional<StackLayout> CellStackLayout(int count);

struct FinishedLayout {
    std::optional<float> scale;  // none: the pins keep their scale
    std::span<const LayoutOffset> offsets;
};

// Layout of `count` (1..4) finished pins of `seat` (0..3) in that seat's centre place; no value
// for any other seat or count.
std::optional<FinishedLayout> FinishedPinsLayout(int seat, int count);

}  // namespace korvani::movement
