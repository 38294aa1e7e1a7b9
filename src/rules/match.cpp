/*
 * Builds match states and decides whether a state is consistent. A set-up is judged first:
 * NewMatch gives no value for one that SetupError names. StateFromBoard starts from NewMatch, lays
 * the given pins on the board, derives finished flags and places from them, and passes the result
 * through CheckState before handing it out. The order of derivation matters, since places follow
 * from the finished seats and who still plays follows from the places.
 */
#include "rules/match.h"

#include <bit>

namespace korvani::rules {

std::string_view GameModeName(GameMode mode) {
    switch (mode) {
        case GameMode::Classic:
            return "Classic";
        case GameMode::Master:
            return "Master";
        case GameMode::Quick:
            return "Quick";
        case GameMode::FreeToPlay:
            return "FreeToPlay";
    }
    // Reached only by a value that no enumerator has, such as one cast from a raw byte.
    return "Classic";
}

std::optional<GameMode> ParseGameMode(std::string_view name) {
    // The match is exact and case-sensitive. A mode missing from this list cannot be parsed, even
    // if GameModeName knows it.
    for (GameMode mode :
         {GameMode::Classic, GameMode::Master, GameMode::Quick, GameMode::FreeToPlay})
        if (GameModeName(mode) == name) return mode;
    return std::nullopt;
}

std::string_view SetupError(const MatchSetup& setup) {
    if (SeatsForPlayers(setup.player_count) == 0) return "player count must be 2, 3 or 4";
    if (setup.team_up && setup.player_count != 4) return "team-up needs four players";
    // The last enumerator is the upper bound, so a mode appended after it is refused until this
    // line follows.
    if (static_cast<int>(setup.mode) > static_cast<int>(GameMode::FreeToPlay))
        return "unknown mode";
    return {};
}

std::optional<MatchState> NewMatch(const MatchSetup& setup) {
    if (!SetupError(setup).empty()) return std::nullopt;
    MatchState s;
    s.seats_in_play = SeatsForPlayers(setup.player_count);
    s.player_count = static_cast<std::uint8_t>(setup.player_count);
    s.mode = setup.mode;
    s.team_up = setup.team_up;
    s.turn = 0;
    return s;
}

std::optional<MatchState> StateFromBoard(const MatchSetup& setup, int turn,
                                         const std::array<std::int8_t, kPinCount>& board,
                                         std::string* error) {
    auto fail = [&](std::string_view why) -> std::optional<MatchState> {
        if (error) *error = std::string(why);
        return std::nullopt;
    };
    if (const std::string_view why = SetupError(setup); !why.empty()) return fail(why);
    // The dereference relies on the test above: NewMatch has no value only when SetupError is not
    // empty.
    MatchState s = *NewMatch(setup);
    // The range comes before InPlay, which shifts by the seat number; a negative shift would be
    // undefined.
    if (turn < 0 || turn >= kSeatCount || !InPlay(s, turn)) return fail("seat on turn not in play");
    s.turn = static_cast<std::uint8_t>(turn);
    s.board_index = board;
    for (const std::int8_t index : board)
        if (index < kYardIndex || index > kCentreIndex || index == 0)
            return fail("board index must be -1 or 1..57");
    int place = 0;
    for (int seat = 0; seat < kSeatCount; ++seat) {
        if (!InPlay(s, seat)) continue;
        const int home = PinsHome(s, seat);
        // One pin at the centre finishes a seat in Quick, all four elsewhere. A finished Quick
        // seat with other pins still on the route is not tidied up here; CheckState refuses that
        // board below.
        if (home < (s.mode == GameMode::Quick ? 1 : kPinsPerSeat)) continue;
        s.finished |= static_cast<std::uint8_t>(1u << seat);
        // With seats 1 and 3 home in a four-player match, seat 1 gets place 1 and seat 3 place 2.
        // In team-up a finished seat has no place yet, because places go to whole teams.
        if (!s.team_up) s.rank[seat] = static_cast<std::uint8_t>(++place);
    }
    if (s.team_up) {
        // Seats 0 and 1 stand for the two teams, 0 with 2 and 1 with 3. If both teams are home,
        // the break leaves first place with seats 0 and 2.
        for (int seat = 0; seat < 2; ++seat) {
            if (!HasFinished(s, seat) || !HasFinished(s, Partner(seat))) continue;
            for (int other = 0; other < kSeatCount; ++other)
                s.rank[other] = (other == seat || other == Partner(seat)) ? 1 : 2;
            s.over = true;
            break;
        }
    } else {
        int active = 0;
        int last = -1;
        for (int seat = 0; seat < kSeatCount; ++seat) {
            if (!IsActive(s, seat)) continue;
            ++active;
            last = seat;
        }
        // One seat left takes the last place: with seats 0, 1 and 3 home, seat 2 gets 4. If every
        // seat is home, `last` stays -1 and the places are already complete.
        if (active <= 1) {
            if (last >= 0) s.rank[last] = static_cast<std::uint8_t>(++place);
            s.over = true;
        }
    }
    // IsActive looks at the place, not the finished flag, so a team-up seat that is home may still
    // be on turn to move its partner's pins.
    if (!s.over && !IsActive(s, turn)) return fail("seat on turn has already finished");
    std::string problem = CheckState(s);
    if (!problem.empty()) return fail(problem);
    return s;
}

// A place 1 can exist before the match is over, so a result other than -1 does not mean play has
// ended.
int Winner(const MatchState& s) {
    for (int seat = 0; seat < kSeatCount; ++seat)
        if (InPlay(s, seat) && s.rank[seat] == 1) return seat;
    return -1;
}

std::string CheckState(const MatchState& s) {
    if (SeatsForPlayers(s.player_count) == 0) return "player count out of range";
    if (s.seats_in_play != SeatsForPlayers(s.player_count))
        return "seats do not match player count";
    if (s.team_up && s.player_count != 4) return "team-up without four players";
    // This holds after the end too: `turn` must still name a seat of the match.
    if (s.turn >= kSeatCount || !InPlay(s, s.turn)) return "seat on turn not in play";
    if ((s.finished & ~s.seats_in_play) != 0) return "finished seat not in play";
    const bool quick = s.mode == GameMode::Quick;
    for (int seat = 0; seat < kSeatCount; ++seat) {
        const std::string who = "seat " + std::to_string(seat) + ": ";
        if (s.six_count[seat] >= kThirdSix) return who + "six counter at 3 or more";
        if (s.yard_roll_count[seat] >= kYardRollsForForcedSix)
            return who + "yard roll counter at 4 or more";
        for (int pin = 0; pin < kPinsPerSeat; ++pin) {
            const int index = s.board_index[PinId(seat, pin)];
            if (index < kYardIndex || index > kCentreIndex) return who + "board index out of range";
            if (index == 0) return who + "pin on route entry 0";
            if (!InPlay(s, seat) && index != kYardIndex) return who + "pin of an empty seat";
        }
        const int home = PinsHome(s, seat);
        const bool done = HasFinished(s, seat);
        // The flag is compared both ways: set too early and not set in time are both errors.
        if (!quick && done != (home == kPinsPerSeat)) return who + "finished flag wrong";
        if (quick) {
            if (done != (home >= 1)) return who + "finished flag wrong (Quick)";
            if (home > 1) return who + "more than one pin home (Quick)";
            if (done && home < kPinsPerSeat) {
                for (int pin = 0; pin < kPinsPerSeat; ++pin) {
                    const int index = s.board_index[PinId(seat, pin)];
                    if (index != kYardIndex && index != kCentreIndex)
                        return who + "finished seat keeps pins on the board (Quick)";
                }
            }
        }
        if (!InPlay(s, seat) && s.rank[seat] != 0) return who + "rank of an empty seat";
    }
    // Places: team-up gives 1 and 2 to the two teams at the end; otherwise 1..k in finishing
    // order, each once, to finished seats, plus the last place to the last seat when over.
    int ranked = 0;
    // Bit p stands for place p. Team-up leaves this at 0, since partners share a place and would
    // look like duplicates.
    std::uint8_t places_seen = 0;
    for (int seat = 0; seat < kSeatCount; ++seat) {
        const int place = s.rank[seat];
        if (place == 0) continue;
        ++ranked;
        if (s.team_up) {
            if (!s.over) return "team-up place before the end";
            if (s.rank[Partner(seat)] != place) return "partners with different places";
            continue;
        }
        // Tested before the shift, which keeps the bit within the byte.
        if (place > s.player_count) return "place beyond the player count";
        if ((places_seen >> place) & 1) return "place given twice";
        places_seen |= static_cast<std::uint8_t>(1u << place);
        // The one seat that may hold a place without finishing is the last one, and only once the
        // match is over.
        if (!HasFinished(s, seat) && !(s.over && place == s.player_count))
            return "place for a seat that has not finished";
    }
    // Places 1 and 2 set bits 1 and 2, which is 6, and (1 << 3) - 2 is 6 as well. Places 1 and 3
    // give 10 and fail.
    if (!s.team_up && places_seen != 0 && places_seen != ((1u << (ranked + 1)) - 2))
        return "places not consecutive from 1";
    // Empty seats with a place were refused above, so equal counts mean that each seat in play has
    // one.
    if (s.over != (ranked == std::popcount(s.seats_in_play)))
        return "over flag and places disagree";
    // Team-up is exempt: a finished seat waits without a place until its partner is home too.
    if (!s.team_up) {
        for (int seat = 0; seat < kSeatCount; ++seat)
            if (HasFinished(s, seat) && s.rank[seat] == 0) return "finished seat without a place";
    }
    if (!s.over && !IsActive(s, s.turn)) return "seat on turn no longer plays";
    return {};
}

}  // namespace korvani::rules
