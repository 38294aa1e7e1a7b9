#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <string_view>

// The hot paths read several pins' board indexes as one word, byte k being pin k.
static_assert(std::endian::native == std::endian::little, "the rules assume little-endian");

// Board geometry of the four-seat board: the 52 shared track cells, every seat's private home
// column and centre place, the safe cells and each seat's 58-entry route. Everything here is a
// compile-time table; the functions are pure and may be called from any thread.
namespace korvani::rules {

inline constexpr int kSeatCount = 4;
inline constexpr int kPinsPerSeat = 4;
inline constexpr int kPinCount = kSeatCount * kPinsPerSeat;

inline constexpr int kTrackCellCount = 52;
inline constexpr int kSeatStartSpacing = kTrackCellCount / kSeatCount;  // 13 cells per arm
inline constexpr int kHomeColumnLength = 5;

// Board indexes of a pin along its own seat's route.
inline constexpr int kYardIndex = -1;
inline constexpr int kStartIndex = 1;
inline constexpr int kLastTrackIndex = 51;
inline constexpr int kHomeColumnFirstIndex = 52;
inline constexpr int kCentreIndex = 57;
inline constexpr int kRouteLength = 58;  // entries 0 to 57
inline constexpr int kStarIndex = 9;     // the star cell, eight cells past the start cell

// A cell of the board. Track cells are 0..51 (shared by every route), then each seat's five
// home-column cells, then the four centre places.
using CellId = std::uint8_t;
inline constexpr CellId kFirstHomeCell = kTrackCellCount;
inline constexpr CellId kFirstCentreCell = kFirstHomeCell + kSeatCount * kHomeColumnLength;
inline constexpr int kCellCount = kFirstCentreCell + kSeatCount;  // 76
inline constexpr CellId kNoCell = 0xff;

// Board corner of a seat, from the seat's panel alignment (Left/Right) and dice alignment
// (Bottom/Top). Seats follow each other clockwise, as the track runs.
enum class Corner : std::uint8_t { BottomLeft, TopLeft, TopRight, BottomRight };

constexpr Corner SeatCorner(int seat) {
    return static_cast<Corner>(seat & 3);
}
constexpr int SeatAlignment(int seat) {
    return seat > 1 ? 1 : 0;
}  // 0 Left
constexpr int SeatDiceAlignment(int seat) {
    return (seat == 1 || seat == 2) ? 1 : 0;
}  // 0 Bottom
std::string_view CornerName(Corner corner);

// The track cell a seat's pin enters when it leaves the yard (route entry 1).
constexpr int StartCell(int seat) {
    return seat * kSeatStartSpacing;
}

// Route entry `board_index` (0..57) of `seat`; kNoCell for the yard or an index out of range.
constexpr CellId RouteCell(int seat, int board_index) {
    if (seat < 0 || seat >= kSeatCount || board_index < 0 || board_index >= kRouteLength)
        return kNoCell;
    if (board_index <= kLastTrackIndex)
        return static_cast<CellId>((StartCell(seat) + board_index - 1 + kTrackCellCount) %
                                   kTrackCellCount);
    if (board_index < kCentreIndex)
        return static_cast<CellId>(kFirstHomeCell + seat * kHomeColumnLength +
                                   (board_index - kHomeColumnFirstIndex));
    return static_cast<CellId>(kFirstCentreCell + seat);
}

constexpr bool IsTrackCell(CellId cell) {
    return cell < kTrackCellCount;
}

// Safe cells ("StopPoint"): the four start cells and the four star cells. No capture happens on
// them and pins of one seat standing there never form a joint.
constexpr bool IsSafeCell(CellId cell) {
    if (!IsTrackCell(cell)) return false;
    const int offset = cell % kSeatStartSpacing;
    return offset == 0 || offset == kStarIndex - 1;
}

constexpr bool IsSafeIndex(int seat, int board_index) {
    return IsSafeCell(RouteCell(seat, board_index));
}

// Lookup tables of the functions above for the hot paths (move generation, captures, the
// search's evaluation), which call them for every pin of every position: a load instead of the
// divisions and range checks. Indexes must be in range; the checked functions stay the interface.
namespace detail {

struct BoardTables {
    // RouteCell(seat, board_index) for board_index 0..57.
    std::array<std::array<CellId, kRouteLength>, kSeatCount> route{};
    // The board index (1..51) a seat's pin has on the track cell `cell` where a capture can
    // happen there; kNotOnRoute for a safe cell, a cell off the track and the cell before the
    // seat's start cell (which none of its pins ever stands on).
    std::array<std::array<std::int8_t, kCellCount>, kSeatCount> capture_index{};

    // capture_index of seats 2p and 2p + 1 repeated in the bytes of a 64-bit word (seat 2p in
    // the low half), to compare the eight pins of two seats at once.
    std::array<std::array<std::uint64_t, kCellCount>, kSeatCount / 2> capture_pair{};

    static constexpr std::int8_t kNotOnRoute = 100;  // no board index is ever 100

    constexpr BoardTables() {
        for (int seat = 0; seat < kSeatCount; ++seat) {
            for (int index = 0; index < kRouteLength; ++index)
                route[seat][index] = RouteCell(seat, index);
            for (int cell = 0; cell < kCellCount; ++cell) {
                const int index = (cell - StartCell(seat) + kTrackCellCount) % kTrackCellCount + 1;
                const bool open = IsTrackCell(static_cast<CellId>(cell)) &&
                                  !IsSafeCell(static_cast<CellId>(cell)) &&
                                  index <= kLastTrackIndex;
                capture_index[seat][cell] = open ? static_cast<std::int8_t>(index) : kNotOnRoute;
                capture_pair[seat / 2][cell] |=
                    (0x01010101ULL * static_cast<std::uint8_t>(capture_index[seat][cell]))
                    << (32 * (seat % 2));
            }
        }
    }
};

inline constexpr BoardTables kBoard;

// RouteCell for a seat 0..3 and a board index 0..57.
inline CellId RouteCellOf(int seat, int board_index) {
    return kBoard.route[seat][board_index];
}

}  // namespace detail

// Unique, stable name of a cell: "T0".."T51" on the track, "H<seat>.<1..5>" in a home column,
// "C<seat>" for a centre place.
std::string_view CellName(CellId cell);

}  // namespace korvani::rules
