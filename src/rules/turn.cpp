#include "rules/turn.h"

namespace korvani::rules {

RollOutcome ApplyRoll(MatchState& s, int drawn) {
    const int seat = s.turn;
    RollOutcome roll;
    int value = drawn;
    // A seat with nothing out never sees more than three rolls in a row without a six.
    if (AllInYard(s, MovingSeat(s, seat))) {
        std::uint8_t& count = s.yard_roll_count[seat];
        count = value == 6 ? 0 : static_cast<std::uint8_t>(count + 1);
        if (count >= kYardRollsForForcedSix) {
            value = 6;
            count = 0;
        }
    }
    roll.value = static_cast<std::uint8_t>(value);
    std::uint8_t& sixes = s.six_count[seat];
    sixes = value == 6 ? static_cast<std::uint8_t>(sixes + 1) : 0;
    if (sixes >= kThirdSix) {
        roll.third_six = true;
        sixes = 0;
    }
    return roll;
}

NextTurn FinishRoll(MatchState& s, const RollOutcome& roll, const MoveResult* move) {
    if (s.over) return NextTurn::MatchOver;
    const int seat = s.turn;
    const bool again = !roll.third_six && move != nullptr &&
                       (roll.value == 6 || move->captured >= 0 || move->pins_home > 0) &&
                       IsActive(s, seat);
    if (again) return NextTurn::SameSeat;
    // The counter belongs to one turn: a six that could not be played must not count towards a
    // third six in the seat's next turn.
    s.six_count[seat] = 0;
    s.turn = static_cast<std::uint8_t>(NextSeat(s, seat));
    return NextTurn::Passed;
}

}  // namespace korvani::rules
