#pragma once

#include "engine/math.h"
#include "rules/board.h"

// Where everything sits on the 15 x 15 board: the grid square of every cell of the rules' board,
// the yard spots, the centre places and the seat corners, in board units (x to the right, z up
// the screen, the board centred on the origin). Seat 0 owns the bottom arm and the bottom-left
// yard; each further seat is the previous one turned a quarter clockwise, as the track runs.
// Pure functions; any thread.
namespace korvani::match {

inline constexpr int kGridSize = 15;
// Side of one board square. The stacking offsets (one unit either way) and the trail offsets
// (0.32) are laid out for a square of this size.
inline constexpr float kCellUnits = 2.5f;
inline constexpr float kBoardUnits = kGridSize * kCellUnits;
// Width of a pin's picture at scale 1.
inline constexpr float kPinSizeUnits = 1.9f;
// How far from its anchor a pin of a group sharing a square stands, per unit of the stacking
// table's offsets, at the group's scale: the whole group stays inside its square (a pin's edge a
// little short of the square's), so a stack never spills over the neighbouring cells.
inline constexpr float StackSpreadUnits(float scale) {
    const float spread = kCellUnits / 2 - kPinSizeUnits * scale / 2 - 0.05f;
    return spread < 1 ? spread : 1;
}

struct GridPos {
    float col = 0;  // 0 left .. 14 right
    float row = 0;  // 0 top .. 14 bottom
    friend bool operator==(GridPos, GridPos) = default;
};

// The grid square of a cell of the rules' board (track, home column or centre place).
GridPos CellGrid(rules::CellId cell);

// Turns a seat-0 grid position a quarter clockwise `seat` times about the board centre.
GridPos RotateForSeat(GridPos seat0, int seat);

// Board units of a grid position (the centre of its square for whole numbers).
engine::Vec3 GridToBoard(GridPos g, float height = 0);

// The cell lies in an up-down arm of the board (the top or the bottom arm, home columns of
// seats 0 and 2 included).
bool IsVerticalCell(rules::CellId cell);

// Spot `pin` (0..3) of `seat`'s yard, and the centre of that yard.
GridPos YardSpotGrid(int seat, int pin);
GridPos YardCentreGrid(int seat);

// The anchor of `seat`'s centre place: the finished-pin layout spreads the pins from here.
GridPos CentreAnchorGrid(int seat);

}  // namespace korvani::match
