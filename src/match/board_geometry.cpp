#include "match/board_geometry.h"

#include <array>

namespace korvani::match {
namespace {

// Seat 0's quarter of the track, from its start cell: up the left column of the bottom arm,
// along the bottom row of the left arm, and up the left end to the top row of the left arm.
constexpr std::array<GridPos, rules::kSeatStartSpacing> kQuarter{{{6, 13},
                                                                  {6, 12},
                                                                  {6, 11},
                                                                  {6, 10},
                                                                  {6, 9},
                                                                  {5, 8},
                                                                  {4, 8},
                                                                  {3, 8},
                                                                  {2, 8},
                                                                  {1, 8},
                                                                  {0, 8},
                                                                  {0, 7},
                                                                  {0, 6}}};

constexpr float kCentre = (kGridSize - 1) / 2.0f;  // 7

}  // namespace

GridPos RotateForSeat(GridPos g, int seat) {
    for (int i = 0; i < (seat & 3); ++i)
        g = {2 * kCentre - g.row, g.col};
    return g;
}

GridPos CellGrid(rules::CellId cell) {
    if (rules::IsTrackCell(cell)) {
        const int seat = cell / rules::kSeatStartSpacing;
        return RotateForSeat(kQuarter[cell % rules::kSeatStartSpacing], seat);
    }
    if (cell < rules::kFirstCentreCell) {
        const int k = cell - rules::kFirstHomeCell;
        const int seat = k / rules::kHomeColumnLength;
        const int step = k % rules::kHomeColumnLength;  // 0 = first home-column cell
        return RotateForSeat({kCentre, 13.0f - static_cast<float>(step)}, seat);
    }
    if (cell < rules::kCellCount)
        return RotateForSeat({kCentre, 8.0f}, cell - rules::kFirstCentreCell);
    return {kCentre, kCentre};
}

engine::Vec3 GridToBoard(GridPos g, float height) {
    return {(g.col - kCentre) * kCellUnits, height, (kCentre - g.row) * kCellUnits};
}

bool IsVerticalCell(rules::CellId cell) {
    const GridPos g = CellGrid(cell);
    return g.col >= 6 && g.col <= 8 && (g.row < 6 || g.row > 8);
}

GridPos YardCentreGrid(int seat) {
    return RotateForSeat({2.5f, 11.5f}, seat);
}

GridPos YardSpotGrid(int seat, int pin) {
    constexpr float kSpread = 1.05f;
    const float dc = (pin % 2 == 0) ? -kSpread : kSpread;
    const float dr = (pin < 2) ? -kSpread : kSpread;
    const GridPos c = RotateForSeat({2.5f, 11.5f}, 0);
    return RotateForSeat({c.col + dc, c.row + dr}, seat);
}

// Seat 0's finished pins spread leftwards from a point right of the bottom triangle's middle and
// one unit above its base, so that the four-pin layout (+0.6 .. -3.8 units) stays inside it.
GridPos CentreAnchorGrid(int seat) {
    constexpr float kRightUnits = 1.6f;
    constexpr float kAboveBaseUnits = 1.0f;
    const float base_row = kCentre + 1.5f;  // lower edge of the centre square
    return RotateForSeat(
        {kCentre + kRightUnits / kCellUnits, base_row - kAboveBaseUnits / kCellUnits}, seat);
}

}  // namespace korvani::match
