/*
 * Maps a pin count, and for finished pins also a seat, to a constant table of offsets and a scale.
 * The result holds a span into these static tables, so it stays valid for the whole run and no
 * offsets are copied. Each table has as many entries as the count it is returned for, which lets
 * callers index it by pin.
 */
#include "movement/pin_layout.h"

#include <array>

namespace korvani::movement {
namespace {

using O = LayoutOffset;

// The cell tables hold unit steps, not distances: ResizeAllPins multiplies them by a spread
// derived from the scale.
constexpr std::array<O, 2> kTwo{{{-1, 0}, {1, 0}}};
constexpr std::array<O, 3> kThree{{{-1, 0}, {1, 0}, {0, 1}}};
constexpr std::array<O, 4> kFour{{{-1, 0}, {1, 0}, {0, 1}, {0, -1}}};
constexpr std::array<O, 5> kFive{{{-1, -1}, {1, -1}, {0, 0}, {-1, 1}, {1, 1}}};
constexpr std::array<O, 6> kSix{{{-1, -1}, {1, -1}, {0, -1}, {-1, 1}, {1, 1}, {0, 1}}};
constexpr std::array<O, 7> kSeven{{{-1, -1}, {1, -1}, {0, -1}, {0, 0}, {-1, 1}, {1, 1}, {0, 1}}};
constexpr std::array<O, 8> kEight{
    {{-1, -1}, {1, -1}, {0, -1}, {-1, 1}, {-1, 0}, {0, 1}, {1, 0}, {1, 1}}};
constexpr std::array<O, 9> kNine{
    {{-1, -1}, {1, -1}, {0, -1}, {-1, 1}, {0, 0}, {-1, 0}, {0, 1}, {1, 0}, {1, 1}}};

// Finished pins by seat: each seat spreads its pins in its own direction from the anchor.
constexpr std::array<std::array<O, 1>, 4> kWinOne{
    {{{{-1.6f, 0}}}, {{{0, 1.6f}}}, {{{1.6f, 0}}}, {{{0, -1.6f}}}}};
// Unlike the cell tables, these offsets are added to the anchor as they stand. Seat 0 extends
// towards -x, seat 1 towards +z, seat 2 towards +x and seat 3 towards -z.
constexpr std::array<std::array<O, 2>, 4> kWinTwo{
    {{{{0, 0}, {-3, 0}}}, {{{0, 0}, {0, 3}}}, {{{0, 0}, {3, 0}}}, {{{0, 0}, {0, -3}}}}};
constexpr std::array<std::array<O, 3>, 4> kWinThree{{{{{0.6f, 0}, {-3.8f, 0}, {-1.6f, 0}}},
                                                     {{{0, -0.6f}, {0, 3.8f}, {0, 1.6f}}},
                                                     {{{-0.6f, 0}, {3.8f, 0}, {1.6f, 0}}},
                                                     {{{0, 0.6f}, {0, -3.8f}, {0, -1.6f}}}}};
constexpr std::array<std::array<O, 4>, 4> kWinFour{
    {{{{0.6f, -0.5f}, {-3.8f, -0.5f}, {-1.6f, 2.0f}, {-1.6f, -0.5f}}},
     {{{-0.5f, -0.6f}, {-0.5f, 3.8f}, {2.0f, 1.6f}, {-0.5f, 1.6f}}},
     {{{-0.6f, 0.5f}, {3.8f, 0.5f}, {1.6f, -2.0f}, {1.6f, 0.5f}}},
     {{{0.5f, 0.6f}, {0.5f, -3.8f}, {-2.0f, -1.6f}, {0.5f, -1.6f}}}}};

}  // namespace

std::optional<StackLayout> CellStackLayout(int count) {
    switch (count) {
        case 2:
            return StackLayout{0.6f, kTwo};
        case 3:
            return StackLayout{0.6f, kThree};
        case 4:
            return StackLayout{0.6f, kFour};
        case 5:
            return StackLayout{0.6f, kFive};
        case 6:
            return StackLayout{0.5f, kSix};
        case 7:
            return StackLayout{0.4f, kSeven};
        case 8:
            return StackLayout{0.4f, kEight};
        case 9:
            return StackLayout{0.4f, kNine};
        default:
            return std::nullopt;
    }
}

std::optional<FinishedLayout> FinishedPinsLayout(int seat, int count) {
    // Must come before the cast, which would turn -1 into a huge index.
    if (seat < 0 || seat > 3) return std::nullopt;
    const auto s = static_cast<std::size_t>(seat);
    switch (count) {
        case 1:
            return FinishedLayout{std::nullopt, kWinOne[s]};
        case 2:
            return FinishedLayout{0.8f, kWinTwo[s]};
        case 3:
            return FinishedLayout{0.65f, kWinThree[s]};
        case 4:
            return FinishedLayout{0.65f, kWinFour[s]};
        default:
            return std::nullopt;
    }
}

}  // namespace korvani::movement
