/*
 * Turns taps into moves where joints matter, and gives out places when a seat finishes. The pins
 * on offer come from GetMovablePins, which calls ApplyJoints in Master; TapMove then works out
 * what one offered pin does. MoveForPin and MasterLegalMoves both go through TapMove, so a single
 * tap and the full list agree, and IsLegal compares against that same result. FinishSeat is the
 * way in to the places, which GivePlaces derives from those already given.
 */
#include "rules/moves.h"

#include <bit>

namespace korvani::rules {

void PinList::Remove(int pin) {
    // Compacts in place: `out` never runs ahead of `i`, so no unread entry is overwritten. A pin
    // that is not listed changes nothing.
    int out = 0;
    for (int i = 0; i < size; ++i)
        if (pins[i] != pin) pins[out++] = pins[i];
    size = static_cast<std::uint8_t>(out);
}

namespace detail {

PinList ApplyJoints(const MatchState& s, int owner, int dice, PinList list) {
    // Joints: pins of the seat out of the yard, grouped by cell in order of their first pin.
    // For one seat a cell and a board index are the same thing, so group by index.
    std::uint8_t grouped = 0;
    // Two pins at the centre form a group as well but change nothing: they are not on offer, and
    // any half value overshoots.
    for (int first = 0; first < kPinsPerSeat; ++first) {
        const int index = s.board_index[PinId(owner, first)];
        if (index == kYardIndex || ((grouped >> first) & 1)) continue;
        std::array<int, kPinsPerSeat> group{};
        int group_size = 0;
        for (int pin = first; pin < kPinsPerSeat; ++pin) {
            if (s.board_index[PinId(owner, pin)] != index) continue;
            group[group_size++] = pin;
            grouped |= static_cast<std::uint8_t>(1u << pin);
        }
        if (group_size < 2) continue;
        const bool safe = IsSafeIndex(owner, index);
        // Counts the group's pins from 1. With a 5 and pins 0, 1 and 3 on one unsafe cell, 0 and 1
        // are removed and 3 stays; a group of two or four loses all its pins.
        int k = 1;
        for (int i = 0; i < group_size; ++i) {
            const int pin = group[i];
            if (dice % 2 == 1 || safe) {
                // An odd value freezes a joint; of three pins only the third may go alone.
                if (list.Contains(pin) && !safe && !(k == 3 && group_size == 3)) list.Remove(pin);
                ++k;
            } else if (index + dice / 2 <= kCentreIndex) {
                // The test above uses half the value, so a pin that the base rule left out can be
                // added here, behind the others.
                if (!list.Contains(pin)) list.Add(pin);
            } else {
                // The whole group shares one index, so if the half value overshoots for one pin it
                // does for the rest.
                break;
            }
        }
    }
    return list;
}

}  // namespace detail

std::uint8_t JointMask(const MatchState& s, int owner, int pin) {
    const int index = s.board_index[PinId(owner, pin)];
    // Pins waiting in the yard share an index without being a joint.
    if (index < kStartIndex || IsSafeIndex(owner, index)) return 0;
    std::uint8_t mask = 0;
    for (int other = 0; other < kPinsPerSeat; ++other)
        if (s.board_index[PinId(owner, other)] == index)
            mask |= static_cast<std::uint8_t>(1u << other);
    return std::popcount(mask) >= 2 ? mask : 0;
}

namespace {

// The move a tap on an offered `pin` of `owner` makes; the offer itself is the caller's check.
std::optional<Move> TapMove(const MatchState& s, int owner, int dice, int pin,
                            Direction direction) {
    Move move;
    move.seat = static_cast<std::uint8_t>(owner);
    move.pin = static_cast<std::uint8_t>(pin);
    move.pin_mask = static_cast<std::uint8_t>(1u << pin);
    move.direction = direction;
    const int from = s.board_index[PinId(owner, pin)];
    move.from = static_cast<std::int8_t>(from);

    if (s.mode == GameMode::Master && dice % 2 == 0) {
        const std::uint8_t joint = JointMask(s, owner, pin);
        if (joint != 0) {
            // The joint comes before the plain cases because it changes both the pins that move
            // and the distance.
            if (direction != Direction::Forward) return std::nullopt;
            // The first two pins of the joint, whichever was tapped, go half the value.
            const std::uint8_t first = joint & static_cast<std::uint8_t>(-joint);
            // x & -x keeps the lowest set bit. For pins 1, 2 and 3 (0b1110), `first` is 0b0010,
            // `rest` 0b1100 and `second` 0b0100, so pins 1 and 2 move even if pin 3 was tapped.
            // With a 4 from index 20 they land on 22.
            const std::uint8_t rest = joint & static_cast<std::uint8_t>(~first);
            const std::uint8_t second = rest & static_cast<std::uint8_t>(-rest);
            move.pin_mask = first | second;
            move.to = static_cast<std::int8_t>(from + dice / 2);
            return move;
        }
    }
    if (from == kYardIndex) {
        if (direction != Direction::Forward) return std::nullopt;
        move.to = kStartIndex;
        return move;
    }
    // Overshoot is not tested here, as the offer has ruled it out for a plain pin; one that fits
    // only at half the value has returned above as a joint.
    if (direction == Direction::Forward) {
        move.to = static_cast<std::int8_t>(from + dice);
        return move;
    }
    // From index 5 a 4 goes back to 1, while a 5 would land on 0, an index no pin may have.
    if (s.mode != GameMode::FreeToPlay || dice >= from) return std::nullopt;
    move.to = static_cast<std::int8_t>(from - dice);
    return move;
}

}  // namespace

std::optional<Move> MoveForPin(const MatchState& s, int seat, int dice, int pin,
                               Direction direction) {
    // GetMovablePins does not check the dice value itself, and its mask arithmetic expects 1..6.
    if (dice < 1 || dice > 6 || pin < 0 || pin >= kPinsPerSeat) return std::nullopt;
    if (!GetMovablePins(s, seat, dice).Contains(pin)) return std::nullopt;
    return TapMove(s, MovingSeat(s, seat), dice, pin, direction);
}

// The general case, joints included (LegalMoves, moves.h, handles the modes without them).
MoveList detail::MasterLegalMoves(const MatchState& s, int seat, int dice) {
    MoveList out;
    const PinList offered = GetMovablePins(s, seat, dice);
    const int owner = MovingSeat(s, seat);
    const bool backward = s.mode == GameMode::FreeToPlay;
    for (const std::uint8_t pin : offered) {
        for (const Direction direction : {Direction::Forward, Direction::Back}) {
            if (direction == Direction::Back && !backward) continue;
            const std::optional<Move> move = TapMove(s, owner, dice, pin, direction);
            if (!move) continue;
            // Only a joint can be moved by two different taps.
            bool duplicate = false;
            // Three pins in a joint give three taps with the same mask and target, and the first
            // is kept. Two separate joints differ in mask, so both stay.
            if (move->pin_mask != (1u << pin))
                for (const Move& seen : out)
                    if (seen.pin_mask == move->pin_mask && seen.to == move->to) duplicate = true;
            if (!duplicate) out.moves[out.size++] = *move;
        }
    }
    return out;
}

bool IsLegal(const MatchState& s, int seat, int dice, const Move& move) {
    // Every field is compared, so a move built for an earlier board fails once its pin stands
    // elsewhere.
    const std::optional<Move> expected = MoveForPin(s, seat, dice, move.pin, move.direction);
    return expected && *expected == move;
}

namespace {

void GivePlaces(MatchState& s, int seat) {
    if (s.team_up) {
        // The first partner home gets no place, stays active and goes on with the other's pins.
        if (!HasFinished(s, Partner(seat))) return;
        for (int other = 0; other < kSeatCount; ++other)
            s.rank[other] = (other == seat || other == Partner(seat)) ? 1 : 2;
        s.over = true;
        return;
    }
    int ranked = 0;
    for (int other = 0; other < kSeatCount; ++other)
        if (s.rank[other] != 0) ++ranked;
    // Must precede the count below, since IsActive goes by the place. If two seats were placed
    // before, this one gets 3 and the only seat left gets 4, which is `ranked + 2`.
    s.rank[seat] = static_cast<std::uint8_t>(ranked + 1);
    int active = 0;
    int last = -1;
    for (int other = 0; other < kSeatCount; ++other) {
        if (!IsActive(s, other)) continue;
        ++active;
        last = other;
    }
    if (active > 1) return;
    if (last >= 0) s.rank[last] = static_cast<std::uint8_t>(ranked + 2);
    s.over = true;
}

}  // namespace

// Call it once per seat, as ApplyMove ensures by returning early for a finished one: a second call
// would count the seat's own place and push it further down.
void detail::FinishSeat(MatchState& s, int owner, MoveResult& result) {
    s.finished |= static_cast<std::uint8_t>(1u << owner);
    result.seat_finished = true;
    GivePlaces(s, owner);
    // Read after GivePlaces, which is what sets `over`.
    result.match_over = s.over;
}

}  // namespace korvani::rules
