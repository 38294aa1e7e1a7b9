#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "rules/match.h"

// Move generation and application: which pins a seat may move with a dice value (the offer), what
// a tap on an offered pin moves (joints in "Master", the backward option in "FreeToPlay"), where
// it lands and what it captures. Pure functions over MatchState.
namespace korvani::rules {

enum class Direction : std::uint8_t { Forward, Back };

// The offered pins in offer order (pin numbers 0..3 of MovingSeat). The order matters: the
// computer's rules scan it, and "Master" appends joint pins behind the plain ones.
struct PinList {
    std::array<std::uint8_t, kPinsPerSeat> pins{};
    std::uint8_t size = 0;

    bool Contains(int pin) const;
    void Remove(int pin);  // keeps the order of the others
    void Add(int pin) { pins[size++] = static_cast<std::uint8_t>(pin); }
    bool empty() const { return size == 0; }
    const std::uint8_t* begin() const { return pins.data(); }
    const std::uint8_t* end() const { return pins.data() + size; }
};

struct Move {
    std::uint8_t seat = 0;      // owner of the moving pins (MovingSeat of the seat on turn)
    std::uint8_t pin = 0;       // the pin tapped (0..3)
    std::uint8_t pin_mask = 0;  // the pins that move (bit n = pin n): one, or two for a joint
    std::int8_t from = 0;       // board index before the move (-1 from the yard)
    std::int8_t to = 0;         // board index after the move
    Direction direction = Direction::Forward;

    int PinCount() const { return __builtin_popcount(pin_mask); }
    friend bool operator==(const Move&, const Move&) = default;
};

// Distinct moves of one roll: one per offered pin and direction, joint moves that two taps would
// make alike listed once (by the first pin offered). At most 4 pins x 2 directions.
struct MoveList {
    std::array<Move, 2 * kPinsPerSeat> moves{};
    std::uint8_t size = 0;

    bool empty() const { return size == 0; }
    const Move* begin() const { return moves.data(); }
    const Move* end() const { return moves.data() + size; }
    const Move& operator[](int i) const { return moves[i]; }
};

// Pins `seat` (the seat on turn) may move with `dice` (1..6): the base rule (a six leaves the
// yard; no overshoot of the centre), in "Master" changed by the joints.
PinList GetMovablePins(const MatchState& s, int seat, int dice);

// The pins of MovingSeat that stand together in a joint with `pin` (itself included), in pin
// order: two or more pins of one seat on one track cell that is not safe. Empty otherwise.
std::uint8_t JointMask(const MatchState& s, int owner, int pin);

// The move a tap on `pin` makes with `dice` in `direction`; no value when the pin is not offered
// or the direction is not open to it (backward: "FreeToPlay" only, and only when the dice value
// is below the pin's index, so a pin never goes back below index 1).
std::optional<Move> MoveForPin(const MatchState& s, int seat, int dice, int pin,
                               Direction direction);

MoveList LegalMoves(const MatchState& s, int seat, int dice);

// Whether `move` is one LegalMoves would list (any tapping pin of a joint accepted).
bool IsLegal(const MatchState& s, int seat, int dice, const Move& move);

// The pin (PinId) a move would capture: the single opponent pin on the landing cell, unless the
// cell is safe or two or more opponent pins stand there. -1 when none.
int CaptureTarget(const MatchState& s, const Move& move);

struct MoveResult {
    std::int8_t captured = -1;   // PinId sent back to its yard, or -1
    std::uint8_t pins_home = 0;  // pins that reached the centre with this move
    bool seat_finished = false;  // the moving pins' seat has finished with this move
    bool match_over = false;     // every place is decided now
    CellId landing = kNoCell;
};

// Plays a legal move (from LegalMoves or MoveForPin): moves the pins, captures, marks finished
// pins and seats and gives places. The turn itself is left to FinishRoll.
MoveResult ApplyMove(MatchState& s, const Move& move);

}  // namespace korvani::rules
