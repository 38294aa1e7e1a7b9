/*
 * Pins down the board's geometry: how each seat's own route numbering maps onto cells, which cells
 * are safe, and where the seats sit. A route runs round the shared track first and then into the
 * seat's private home column and centre. Expected cells and names are written out by hand.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "rules/board.h"

namespace korvani::rules {
namespace {

TEST(RulesBoard, RoutesShareTheTrackAndOwnTheirHomeColumns) {
    std::set<std::string> names;
    for (int cell = 0; cell < kCellCount; ++cell)
        names.insert(std::string(CellName(static_cast<CellId>(cell))));
    EXPECT_EQ(names.size(), static_cast<size_t>(kCellCount)) << "cell names are unique";

    for (int seat = 0; seat < kSeatCount; ++seat) {
        std::set<CellId> track;
        for (int index = 0; index <= kLastTrackIndex; ++index)
            track.insert(RouteCell(seat, index));
        EXPECT_EQ(track.size(), static_cast<size_t>(kTrackCellCount))
            << "entries 0-51 cover the track";
        EXPECT_EQ(RouteCell(seat, kStartIndex), StartCell(seat));
        // Adding the track length before the modulo keeps the value from going negative: a start
        // cell of 0 gives 51.
        EXPECT_EQ(RouteCell(seat, 0), (StartCell(seat) + kTrackCellCount - 1) % kTrackCellCount)
            << "entry 0 is the cell before the start cell";
        for (int index = kHomeColumnFirstIndex; index <= kCentreIndex; ++index) {
            for (int other = 0; other < kSeatCount; ++other) {
                // The seat test sits in the loop condition, so a seat's route is not compared with
                // itself.
                for (int j = 0; j < kRouteLength && other != seat; ++j) {
                    EXPECT_NE(RouteCell(seat, index), RouteCell(other, j));
                }
            }
        }
        EXPECT_EQ(RouteCell(seat, kYardIndex), kNoCell);
        EXPECT_EQ(RouteCell(seat, kRouteLength), kNoCell);
    }
    // The next seat starts 13 cells further on: seat 1's start is seat 0's entry 14.
    EXPECT_EQ(RouteCell(0, 14), StartCell(1));
}

TEST(RulesBoard, SafeCellsAreStartsAndStars) {
    int safe = 0;
    for (int cell = 0; cell < kCellCount; ++cell)
        safe += IsSafeCell(static_cast<CellId>(cell));
    // Four start cells plus four star cells, one of each per seat.
    EXPECT_EQ(safe, 8);
    for (int seat = 0; seat < kSeatCount; ++seat) {
        EXPECT_TRUE(IsSafeIndex(seat, kStartIndex));
        EXPECT_TRUE(IsSafeIndex(seat, kStarIndex));
        EXPECT_FALSE(IsSafeIndex(seat, 2));
        EXPECT_FALSE(IsSafeIndex(seat, 53)) << "home column is private, not a StopPoint";
    }
    // Seat 2 has entry 1 on cell 26, so its entry 9 is cell 34.
    EXPECT_EQ(CellName(RouteCell(2, 9)), "T34");
    EXPECT_EQ(CellName(RouteCell(1, 52)), "H1.1");
    EXPECT_EQ(CellName(RouteCell(3, 57)), "C3");
}

TEST(RulesBoard, SeatCornersFollowTheAlignments) {
    EXPECT_EQ(SeatCorner(0), Corner::BottomLeft);
    EXPECT_EQ(SeatCorner(1), Corner::TopLeft);
    EXPECT_EQ(SeatCorner(2), Corner::TopRight);
    EXPECT_EQ(SeatCorner(3), Corner::BottomRight);
    // Both tables are indexed by seat: alignment splits left (0) from right (1), dice splits
    // bottom (0) from top (1).
    const int alignment[] = {0, 0, 1, 1};
    const int dice[] = {0, 1, 1, 0};
    for (int seat = 0; seat < kSeatCount; ++seat) {
        EXPECT_EQ(SeatAlignment(seat), alignment[seat]);
        EXPECT_EQ(SeatDiceAlignment(seat), dice[seat]);
    }
}

}  // namespace
}  // namespace korvani::rules
