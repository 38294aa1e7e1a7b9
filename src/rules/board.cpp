/*
 * Builds the printable name of each board cell at compile time and hands it out as a string view.
 * The table's constructor appends characters cell by cell and counts them, and CellName returns a
 * view of just that many. The table has static lifetime, so a returned view stays valid and needs
 * no freeing.
 */
#include "rules/board.h"

namespace korvani::rules {
namespace {

// Fixed-size name buffers, filled at compile time, so reads need no initialisation order and are
// safe from any thread.
struct CellNameTable {
    std::array<std::array<char, 8>, kCellCount> text{};
    std::array<std::uint8_t, kCellCount> length{};

    constexpr void Append(int cell, char c) { text[cell][length[cell]++] = c; }
    // Writes one or two digits, so `number` must stay within 0 to 99; the highest here is 51.
    constexpr void AppendNumber(int cell, int number) {
        if (number >= 10) Append(cell, static_cast<char>('0' + number / 10));
        Append(cell, static_cast<char>('0' + number % 10));
    }
    constexpr CellNameTable() {
        for (int cell = 0; cell < kTrackCellCount; ++cell) {
            Append(cell, 'T');
            AppendNumber(cell, cell);
        }
        for (int seat = 0; seat < kSeatCount; ++seat) {
            for (int step = 0; step < kHomeColumnLength; ++step) {
                // Same layout as RouteCell: seat 1, step 0 gives 52 + 5 + 0 = 57, named "H1.1".
                const int cell = kFirstHomeCell + seat * kHomeColumnLength + step;
                Append(cell, 'H');
                AppendNumber(cell, seat);
                Append(cell, '.');
                AppendNumber(cell, step + 1);
            }
            const int centre = kFirstCentreCell + seat;
            Append(centre, 'C');
            AppendNumber(centre, seat);
        }
    }
};

constexpr CellNameTable kNames;

}  // namespace

std::string_view CellName(CellId cell) {
    // Keeps kNoCell (0xff) from indexing past the 76 entries.
    if (cell >= kCellCount) return "none";
    return std::string_view(kNames.text[cell].data(), kNames.length[cell]);
}

std::string_view CornerName(Corner corner) {
    switch (corner) {
        case Corner::BottomLeft:
            return "BottomLeft";
        case Corner::TopLeft:
            return "TopLeft";
        case Corner::TopRight:
            return "TopRight";
        case Corner::BottomRight:
            return "BottomRight";
    }
    return "none";
}

}  // namespace korvani::rules
