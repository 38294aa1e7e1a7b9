#pragma once

// Hand-made positions for the golden tables: the board indexes of every seat's four pins, with
// the finished flags and places that such a board implies.
#include <array>
#include <string>

#include "rules/match.h"
#include "rules/moves.h"

namespace korvani::rules::testing {

inline constexpr int Y = kYardIndex;
using SeatPins = std::array<int, kPinsPerSeat>;
struct Pins {
    SeatPins seat0, seat1, seat2, seat3;
    const SeatPins& operator[](int seat) const {
        return seat == 0 ? seat0 : seat == 1 ? seat1 : seat == 2 ? seat2 : seat3;
    }
};
inline constexpr SeatPins kYard{Y, Y, Y, Y};
inline constexpr SeatPins kHome{57, 57, 57, 57};

inline MatchState Position(GameMode mode, int players, int turn, const Pins& pins,
                           bool team_up = false) {
    MatchState s = *NewMatch(MatchSetup{players, mode, team_up});
    s.turn = static_cast<std::uint8_t>(turn);
    for (int seat = 0; seat < kSeatCount; ++seat)
        for (int pin = 0; pin < kPinsPerSeat; ++pin)
            s.board_index[PinId(seat, pin)] = static_cast<std::int8_t>(pins[seat][pin]);
    int place = 0;
    for (int seat = 0; seat < kSeatCount; ++seat) {
        const int home = PinsHome(s, seat);
        if (!InPlay(s, seat) || home < (mode == GameMode::Quick ? 1 : kPinsPerSeat)) continue;
        s.finished |= static_cast<std::uint8_t>(1u << seat);
        if (!team_up) s.rank[seat] = static_cast<std::uint8_t>(++place);
    }
    return s;
}

// "pins:from>to" per legal move, joints as "01", "B" for backward, "x<PinId>" for a capture.
inline std::string Describe(const MatchState& s, int seat, int dice) {
    std::string out;
    for (const Move& m : LegalMoves(s, seat, dice)) {
        if (!out.empty()) out += ' ';
        for (int pin = 0; pin < kPinsPerSeat; ++pin)
            if ((m.pin_mask >> pin) & 1) out += static_cast<char>('0' + pin);
        out += ':' + std::to_string(m.from) + '>' + std::to_string(m.to);
        if (m.direction == Direction::Back) out += 'B';
        const int captured = CaptureTarget(s, m);
        if (captured >= 0) out += 'x' + std::to_string(captured);
    }
    return out;
}

}  // namespace korvani::rules::testing
