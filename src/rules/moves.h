#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>

#include "rules/match.h"

// Move generation and application: which pins a seat may move with a dice value (the offer), what
// a tap on an offered pin moves (joints in "Master", the backward option in "FreeToPlay"), where
// it lands and what it captures. Pure functions over MatchState.
namespace korvani::rules {

enum class Direction : std::uint8_t { Forward, Back };

namespace detail {
// Number of set bits of a 4-bit mask, without a call to libgcc where the target has no popcnt.
constexpr int PinCount4(unsigned mask) {
    return static_cast<int>((0x4332322132212110ULL >> ((mask & 0xf) * 4)) & 0xf);
}

}  // namespace detail

// The offered pins in offer order (pin numbers 0..3 of MovingSeat). The order matters: the
// computer's rules scan it, and "Master" appends joint pins behind the plain ones.
struct PinList {
    std::array<std::uint8_t, kPinsPerSeat> pins{};
    std::uint8_t size = 0;

    constexpr bool Contains(int pin) const {
        for (int i = 0; i < size; ++i)
            if (pins[i] == pin) return true;
        return false;
    }
    void Remove(int pin);  // keeps the order of the others
    constexpr void Add(int pin) { pins[size++] = static_cast<std::uint8_t>(pin); }
    constexpr bool empty() const { return size == 0; }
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

    constexpr int PinCount() const { return detail::PinCount4(pin_mask); }
    friend bool operator==(const Move&, const Move&) = default;
};

// Distinct moves of one roll: one per offered pin and direction, joint moves that two taps would
// make alike listed once (by the first pin offered). At most 4 pins x 2 directions. Entries past
// `size` hold no meaning (LegalMoves writes candidates there without branching).
struct MoveList {
    std::array<Move, 2 * kPinsPerSeat> moves{};
    std::uint8_t size = 0;

    bool empty() const { return size == 0; }
    const Move* begin() const { return moves.data(); }
    const Move* end() const { return moves.data() + size; }
    const Move& operator[](int i) const { return moves[i]; }
};

struct MoveResult;

namespace detail {

// Byte-wise arithmetic on a seat word (four board indexes, byte k = pin k).
struct SeatBytes {
    static constexpr std::uint32_t kOnes = 0x01010101u;
    static constexpr std::uint32_t kHigh = 0x80808080u;
    static constexpr std::uint32_t kLow7 = 0x7f7f7f7fu;

    // Every index plus one (yard 0, route 2..58), without carries between the bytes.
    static constexpr std::uint32_t Biased(std::uint32_t word) {
        return ((word & kLow7) + kOnes) ^ (word & kHigh);
    }
    // The top bit of each byte of `biased` below `bound` (1..127).
    static constexpr std::uint32_t Below(std::uint32_t biased, int bound) {
        return ~(biased + kOnes * static_cast<std::uint32_t>(0x80 - bound)) & kHigh;
    }
    // Top bits to a 4-bit mask (bit n = byte n): the multiply puts the four bits side by side.
    static constexpr unsigned Mask(std::uint32_t high) {
        return static_cast<unsigned>(((static_cast<std::uint64_t>(high >> 7) * 0x204081u) >> 21) &
                                     0xf);
    }
};

// The pins a seat may move by the base rule (a six leaves the yard; no overshoot of the centre),
// as a mask (bit n = pin n). Branch-free, the four pins at once: with random dice a branch per
// pin would be a guess.
inline unsigned BaseMovableMask(const MatchState& s, int owner, int dice) {
    const std::uint32_t biased = SeatBytes::Biased(SeatWord(s, owner));
    // index + dice < kRouteLength, i.e. biased < kRouteLength + 1 - dice; and off the yard
    // (biased 0) unless the value is a six.
    const std::uint32_t fits = SeatBytes::Below(biased, kRouteLength + 1 - dice);
    const std::uint32_t out =
        ~SeatBytes::Below(biased, 1) | (SeatBytes::kHigh & (0u - static_cast<unsigned>(dice == 6)));
    return SeatBytes::Mask(fits & out & SeatBytes::kHigh);
}

// The pins that may also go back ("FreeToPlay": the value below the index), as a mask.
inline unsigned BackMask(const MatchState& s, int owner, int dice) {
    const std::uint32_t biased = SeatBytes::Biased(SeatWord(s, owner));
    return SeatBytes::Mask(~SeatBytes::Below(biased, dice + 2) & SeatBytes::kHigh);
}

// Pins 0..3 as a PinList, in pin order, for every mask. Filling a list pin by pin and then
// copying it whole made the copy wait for the single-byte stores (a store-forwarding stall on
// every call); one table entry is copied instead.
constexpr std::array<PinList, 1u << kPinsPerSeat> MakePinLists() {
    std::array<PinList, 1u << kPinsPerSeat> lists{};
    for (unsigned mask = 0; mask < lists.size(); ++mask)
        for (int pin = 0; pin < kPinsPerSeat; ++pin)
            if ((mask >> pin) & 1) lists[mask].Add(pin);
    return lists;
}
inline constexpr std::array<PinList, 1u << kPinsPerSeat> kPinLists = MakePinLists();

// The bytes of a seat word that a pin mask names (0xff per pin).
constexpr std::array<std::uint32_t, 16> MakePinBytes() {
    std::array<std::uint32_t, 16> bytes{};
    for (unsigned mask = 0; mask < bytes.size(); ++mask)
        for (int pin = 0; pin < kPinsPerSeat; ++pin)
            if ((mask >> pin) & 1) bytes[mask] |= 0xffu << (8 * pin);
    return bytes;
}
inline constexpr std::array<std::uint32_t, 16> kPinBytes = MakePinBytes();

// Writes a one-pin move field by field: the list's readers read fields, and building the six
// bytes in a register first costs more (the compiler assembles them through the stack).
inline void StoreMove(Move& move, int owner, int pin, int from, int to, Direction direction) {
    move.seat = static_cast<std::uint8_t>(owner);
    move.pin = static_cast<std::uint8_t>(pin);
    move.pin_mask = static_cast<std::uint8_t>(1u << pin);
    move.from = static_cast<std::int8_t>(from);
    move.to = static_cast<std::int8_t>(to);
    move.direction = direction;
}

// "Master": the base offer changed by the joints (moves.cpp).
PinList ApplyJoints(const MatchState& s, int owner, int dice, PinList list);
MoveList MasterLegalMoves(const MatchState& s, int seat, int dice);
// The places given when `owner` has just finished (moves.cpp).
void FinishSeat(MatchState& s, int owner, MoveResult& result);

}  // namespace detail

// Pins `seat` (the seat on turn) may move with `dice` (1..6): the base rule (a six leaves the
// yard; no overshoot of the centre), in "Master" changed by the joints.
inline PinList GetMovablePins(const MatchState& s, int seat, int dice) {
    const int owner = MovingSeat(s, seat);
    const PinList list = detail::kPinLists[detail::BaseMovableMask(s, owner, dice)];
    if (s.mode != GameMode::Master) return list;
    return detail::ApplyJoints(s, owner, dice, list);
}

// The pins of MovingSeat that stand together in a joint with `pin` (itself included), in pin
// order: two or more pins of one seat on one track cell that is not safe. Empty otherwise.
std::uint8_t JointMask(const MatchState& s, int owner, int pin);

// The move a tap on `pin` makes with `dice` in `direction`; no value when the pin is not offered
// or the direction is not open to it (backward: "FreeToPlay" only, and only when the dice value
// is below the pin's index, so a pin never goes back below index 1).
std::optional<Move> MoveForPin(const MatchState& s, int seat, int dice, int pin,
                               Direction direction);

// Every distinct move of the roll, in offer order (forward before backward for each pin).
inline MoveList LegalMoves(const MatchState& s, int seat, int dice) {
    // One object returned on every path, so that it is built in place: a copy of a list just
    // written byte by byte would wait for those stores (a store-forwarding stall).
    MoveList out;
    if (dice < 1 || dice > 6) return out;
    if (s.mode == GameMode::Master) {
        out = detail::MasterLegalMoves(s, seat, dice);
        return out;
    }
    // Without joints a tap moves the one pin: forward by the value (out of the yard to the
    // start), and in "FreeToPlay" also back when the value is below its index.
    const int owner = MovingSeat(s, seat);
    const unsigned mask = detail::BaseMovableMask(s, owner, dice);
    const bool backward = s.mode == GameMode::FreeToPlay;
    // Every candidate is written and counted only when it is a move: whether a pin may move
    // depends on the dice, so a branch here would be mispredicted about every other roll. No
    // write goes past the last entry: at most two per pin, each at the count so far.
    unsigned count = 0;
    for (int pin = 0; pin < kPinsPerSeat; ++pin) {
        const int from = s.board_index[PinId(owner, pin)];
        const unsigned take = (mask >> pin) & 1;
        const int forward_to = from == kYardIndex ? kStartIndex : from + dice;
        detail::StoreMove(out.moves[count], owner, pin, from, forward_to, Direction::Forward);
        count += take;
        detail::StoreMove(out.moves[count], owner, pin, from, from - dice, Direction::Back);
        count += take & backward & (dice < from);
    }
    out.size = static_cast<std::uint8_t>(count);
    return out;
}

namespace detail {

// Bit 2n of the result is bit n of a 4-bit mask (forward moves of pin n sit at 2n, backward
// moves at 2n + 1, the order LegalMoves lists them in).
constexpr std::array<std::uint8_t, 16> MakeSpread() {
    std::array<std::uint8_t, 16> spread{};
    for (unsigned mask = 0; mask < spread.size(); ++mask)
        for (int pin = 0; pin < kPinsPerSeat; ++pin)
            if ((mask >> pin) & 1) spread[mask] |= static_cast<std::uint8_t>(1u << (2 * pin));
    return spread;
}
inline constexpr std::array<std::uint8_t, 16> kSpread = MakeSpread();

// Position of the k-th set bit (k from 0) of every byte.
constexpr std::array<std::array<std::uint8_t, 8>, 256> MakeSelect() {
    std::array<std::array<std::uint8_t, 8>, 256> select{};
    for (unsigned bits = 0; bits < select.size(); ++bits) {
        int k = 0;
        for (int bit = 0; bit < 8; ++bit)
            if ((bits >> bit) & 1) select[bits][k++] = static_cast<std::uint8_t>(bit);
    }
    return select;
}
inline constexpr std::array<std::array<std::uint8_t, 8>, 256> kSelect = MakeSelect();

}  // namespace detail

// The same move as `LegalMoves(s, seat, dice)[draw(size)]`, with `draw` called only when there
// is a move (and once), without building the list: the random player's and the simulator's
// choice, once per roll of every random game.
template <typename Draw>
std::optional<Move> RandomLegalMove(const MatchState& s, int seat, int dice, Draw&& draw) {
    if (dice < 1 || dice > 6) return std::nullopt;
    if (s.mode == GameMode::Master) {
        const MoveList moves = detail::MasterLegalMoves(s, seat, dice);
        if (moves.empty()) return std::nullopt;
        return moves[static_cast<int>(draw(static_cast<std::uint32_t>(moves.size)))];
    }
    const int owner = MovingSeat(s, seat);
    const unsigned forward = detail::BaseMovableMask(s, owner, dice);
    const unsigned back =
        s.mode == GameMode::FreeToPlay ? detail::BackMask(s, owner, dice) & forward : 0;
    const unsigned bits = detail::kSpread[forward] | (detail::kSpread[back] << 1);
    const int count = detail::PinCount4(forward) + detail::PinCount4(back);
    if (count == 0) return std::nullopt;
    const int position = detail::kSelect[bits][draw(static_cast<std::uint32_t>(count))];
    const int pin = position / 2;
    const int from = s.board_index[PinId(owner, pin)];
    const bool backward = position & 1;
    // Arithmetic, not branches, on the drawn move; a pin in the yard has no backward move.
    const int to = from == kYardIndex ? kStartIndex : from + (1 - 2 * backward) * dice;
    return Move{
        static_cast<std::uint8_t>(owner),     static_cast<std::uint8_t>(pin),
        static_cast<std::uint8_t>(1u << pin), static_cast<std::int8_t>(from),
        static_cast<std::int8_t>(to),         backward ? Direction::Back : Direction::Forward};
}

// Whether `move` is one LegalMoves would list (any tapping pin of a joint accepted).
bool IsLegal(const MatchState& s, int seat, int dice, const Move& move);

namespace detail {

// For a mask of the seats that may be captured: the bits of CaptureTarget's combined word that
// stand for their pins (bit 8k + 7 for pin k of seats 0-1, bit 8k + 6 for pin k of seats 2-3).
constexpr std::array<std::uint64_t, 1u << kSeatCount> MakeCapturableBits() {
    std::array<std::uint64_t, 1u << kSeatCount> bits{};
    for (unsigned seats = 0; seats < bits.size(); ++seats)
        for (int seat = 0; seat < kSeatCount; ++seat)
            if ((seats >> seat) & 1)
                for (int pin = 0; pin < kPinsPerSeat; ++pin)
                    bits[seats] |= 1ULL << (8 * ((seat % 2) * kPinsPerSeat + pin) + 7 - seat / 2);
    return bits;
}
inline constexpr std::array<std::uint64_t, 1u << kSeatCount> kCapturableBits = MakeCapturableBits();

}  // namespace detail

// The pin (PinId) a move would capture: the single opponent pin on the landing cell, unless the
// cell is safe or two or more opponent pins stand there. -1 when none.
inline int CaptureTarget(const MatchState& s, const Move& move) {
    const CellId cell = detail::RouteCellOf(move.seat, move.to);
    // Seats whose pins the mover may capture: not its own nor, in team-up, its partner's. The
    // seats that are not in play need no mask: their pins are all in the yard, and no cell
    // wants the yard's index.
    const unsigned spared = (1u << move.seat) | ((s.team_up ? 1u : 0u) << Partner(move.seat));
    const unsigned victims = ~spared & 0xfu;
    // Branch-free, two seats' eight pins per 64-bit word: which pins stand where is as good as
    // random. A safe cell, a cell off the track or the cell before a seat's start cell has an
    // index that no pin ever has. The two words' zero bytes are then folded into one word (the
    // top bit of a byte for seats 0-1, the bit below it for seats 2-3), where the seats that
    // cannot be captured are masked out with one table load: a random game is bound by how
    // many instructions a roll takes, and the per-seat masks and counts took twice as many.
    constexpr std::uint64_t kLow7 = 0x7f7f7f7f7f7f7f7fULL;
    auto zero_bytes = [&](int pair) {
        const std::uint64_t pins =
            SeatWord(s, 2 * pair) | (static_cast<std::uint64_t>(SeatWord(s, 2 * pair + 1)) << 32);
        const std::uint64_t x = pins ^ detail::kBoard.capture_pair[pair][cell];
        // The top bit of every byte that is zero, exactly (no borrow between bytes).
        return ~(((x & kLow7) + kLow7) | x | kLow7);
    };
    const std::uint64_t found =
        (zero_bytes(0) | (zero_bytes(1) >> 1)) & detail::kCapturableBits[victims];
    // Two or more opponent pins on one cell protect each other: exactly one bit, or none.
    if (found == 0 || (found & (found - 1)) != 0) return -1;
    // Bit 8k + 7 is pin k of seats 0-1 (PinId k), bit 8k + 6 pin k of seats 2-3 (PinId 8 + k).
    const int bit = std::countr_zero(found);
    return (bit >> 3) + ((~bit & 1) << 3);
}

struct MoveResult {
    std::int8_t captured = -1;   // PinId sent back to its yard, or -1
    std::uint8_t pins_home = 0;  // pins that reached the centre with this move
    bool seat_finished = false;  // the moving pins' seat has finished with this move
    bool match_over = false;     // every place is decided now
    CellId landing = kNoCell;
};

// Plays a legal move (from LegalMoves or MoveForPin): moves the pins, captures, marks finished
// pins and seats and gives places. The turn itself is left to FinishRoll.
inline MoveResult ApplyMove(MatchState& s, const Move& move) {
    MoveResult result;
    result.captured = static_cast<std::int8_t>(CaptureTarget(s, move));
    result.landing = detail::RouteCellOf(move.seat, move.to);
    // The board is written a seat's word at a time: the word loads of the next rolls then find
    // one store to forward from (a byte store under a word load stalls). Which pins move is as
    // good as random, so the moving pins are merged in without a branch.
    const std::uint32_t moved = detail::kPinBytes[move.pin_mask & 0xf];
    SetSeatWord(s, move.seat,
                (SeatWord(s, move.seat) & ~moved) |
                    (moved & (0x01010101u * static_cast<std::uint8_t>(move.to))));
    // Only a capture writes a second word, behind a branch: captures are rare, and a store on
    // every move to an address known only once the capture is decided held up the next roll's
    // loads. kYardIndex is all ones: setting the byte sends the pin home.
    if (result.captured >= 0) {
        const int victim = PinSeat(result.captured);
        SetSeatWord(s, victim, SeatWord(s, victim) | (0xffu << (8 * PinNumber(result.captured))));
    }
    if (move.to == kCentreIndex) result.pins_home = static_cast<std::uint8_t>(move.PinCount());

    const int owner = move.seat;
    // Only a pin reaching the centre can finish a seat.
    if (move.to != kCentreIndex || HasFinished(s, owner)) return result;
    bool done = false;
    if (s.mode == GameMode::Quick) {
        done = true;
        // A seat that has its place leaves the board with its other pins.
        for (int pin = 0; pin < kPinsPerSeat; ++pin)
            if (s.board_index[PinId(owner, pin)] != kCentreIndex)
                s.board_index[PinId(owner, pin)] = kYardIndex;
    } else {
        done = AllHome(s, owner);
    }
    if (done) detail::FinishSeat(s, owner, result);
    return result;
}

}  // namespace korvani::rules
