#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "rules/board.h"

// The match state shared by the client, the room referee, the simulator and the search: plain
// arrays small enough to copy for every node of a search (about 40 bytes). A MatchState is a value;
// it has no owner and no thread affinity. Every function in this header is pure.
namespace korvani::rules {

// Rules variant. Names travel as "Classic", "Master", "Quick", "FreeToPlay".
enum class GameMode : std::uint8_t { Classic, Master, Quick, FreeToPlay };

std::string_view GameModeName(GameMode mode);
std::optional<GameMode> ParseGameMode(std::string_view name);

struct MatchSetup {
    int player_count = 4;  // 2, 3 or 4; two players sit at seats 0 and 2
    GameMode mode = GameMode::Classic;
    bool team_up = false;  // seats p and p+2 play as one team; needs four players
};

inline constexpr int kThirdSix = 3;               // the third six in a row ends the turn
inline constexpr int kYardRollsForForcedSix = 4;  // the fourth roll without a six becomes a six

// Global pin id: seat * 4 + pin number (the pin's Index within its seat).
constexpr int PinId(int seat, int pin) {
    return seat * kPinsPerSeat + pin;
}
constexpr int PinSeat(int pin_id) {
    return pin_id / kPinsPerSeat;
}
constexpr int PinNumber(int pin_id) {
    return pin_id % kPinsPerSeat;
}
constexpr int Partner(int seat) {
    return (seat + 2) % kSeatCount;
}

// Seats occupied by a match of `player_count` players, as a bit mask (bit s = seat s).
constexpr std::uint8_t SeatsForPlayers(int player_count) {
    switch (player_count) {
        case 2:
            return 0b0101;
        case 3:
            return 0b0111;
        case 4:
            return 0b1111;
        default:
            return 0;
    }
}

struct MatchState {
    // CurrentBoardIndex of every pin by PinId: -1 yard, 1..51 track, 52..56 home column, 57 centre.
    std::array<std::int8_t, kPinCount> board_index{-1, -1, -1, -1, -1, -1, -1, -1,
                                                   -1, -1, -1, -1, -1, -1, -1, -1};
    // GetPlayerSixCount: sixes in a row in the seat's current turn (0..2 between rolls).
    std::array<std::uint8_t, kSeatCount> six_count{};
    // GetPlayerTurnCount: rolls without a six while all of the seat's pins are in the yard (0..3).
    std::array<std::uint8_t, kSeatCount> yard_roll_count{};
    // Place of each seat, 1 = first; 0 while the seat still plays (or is not in the match).
    std::array<std::uint8_t, kSeatCount> rank{};
    std::uint8_t seats_in_play = 0;  // bit mask
    std::uint8_t finished = 0;       // bit mask: the seat's own pins are home (Quick: its first)
    std::uint8_t player_count = 0;
    std::uint8_t turn = 0;  // seat on turn
    GameMode mode = GameMode::Classic;
    bool team_up = false;
    bool over = false;  // every place is decided

    friend bool operator==(const MatchState&, const MatchState&) = default;
};

// Why a set-up cannot start a match, or an empty view when it can.
std::string_view SetupError(const MatchSetup& setup);

// A fresh match: all pins in the yard, seat 0 on turn. No value when SetupError is not empty.
std::optional<MatchState> NewMatch(const MatchSetup& setup);

// A state from a board alone, as an inspection tool or a resynchronisation receives it: counters
// at 0, finished flags and places following from the pins (seats already home placed in seat
// order). No value when the board breaks an invariant; `error` (optional) then says which.
std::optional<MatchState> StateFromBoard(const MatchSetup& setup, int turn,
                                         const std::array<std::int8_t, kPinCount>& board,
                                         std::string* error = nullptr);

constexpr bool InPlay(const MatchState& s, int seat) {
    return (s.seats_in_play >> seat) & 1;
}
constexpr bool HasFinished(const MatchState& s, int seat) {
    return (s.finished >> seat) & 1;
}
// The seat still takes turns: in the match and without a place yet.
constexpr bool IsActive(const MatchState& s, int seat) {
    // Integer operands: both sides are evaluated, without a branch.
    return (((s.seats_in_play >> seat) & 1) & static_cast<int>(s.rank[seat] == 0)) != 0;
}

// Pins of `a` and `b` may capture each other: different seats, and not partners in team-up.
constexpr bool AreOpponents(const MatchState& s, int a, int b) {
    return a != b && !(s.team_up && Partner(a) == b);
}

// The seat whose pins `seat` moves: its own, or in team-up, once its own pins are home, its
// partner's.
constexpr int MovingSeat(const MatchState& s, int seat) {
    if (s.team_up && HasFinished(s, seat) && !HasFinished(s, Partner(seat))) return Partner(seat);
    return seat;
}

// The small queries below run for every roll of every simulated game and search node, so they
// are defined here, where every caller can inline them.

// Pins at the centre (index 57).
constexpr int PinsHome(const MatchState& s, int seat) {
    int home = 0;
    for (int pin = 0; pin < kPinsPerSeat; ++pin)
        home += s.board_index[PinId(seat, pin)] == kCentreIndex;
    return home;
}

// The four board indexes of a seat as one word (byte k = pin k), to test them all at once.
inline std::uint32_t SeatWord(const MatchState& s, int seat) {
    std::uint32_t word;
    std::memcpy(&word, s.board_index.data() + PinId(seat, 0), sizeof(word));
    return word;
}

inline void SetSeatWord(MatchState& s, int seat, std::uint32_t word) {
    std::memcpy(s.board_index.data() + PinId(seat, 0), &word, sizeof(word));
}

inline bool AllInYard(const MatchState& s, int seat) {
    return SeatWord(s, seat) == 0x01010101u * static_cast<std::uint8_t>(kYardIndex);
}
inline bool AllHome(const MatchState& s, int seat) {
    return SeatWord(s, seat) == 0x01010101u * static_cast<std::uint8_t>(kCentreIndex);
}

// The seat after `seat` in turn order (two players: 0 and 2 alternate; three or four: ascending,
// wrapping), skipping seats that no longer play. Returns `seat` itself when no other seat plays.
namespace detail {
// The seat after each seat for 0..4 players, before skipping seats that no longer play.
inline constexpr std::array<std::array<std::uint8_t, kSeatCount>, kSeatCount + 1> kSeatAfter{{
    {0, 0, 0, 0},
    {0, 0, 0, 0},
    {2, 2, 0, 2},
    {1, 2, 0, 0},
    {1, 2, 3, 0},
}};
}  // namespace detail

constexpr int NextSeat(const MatchState& s, int seat) {
    const auto& after = detail::kSeatAfter[s.player_count <= kSeatCount ? s.player_count : 0];
    int next = seat;
    for (int step = 0; step < kSeatCount; ++step) {
        next = after[next];
        if (IsActive(s, next)) return next;
    }
    return seat;
}

// Seat with place 1 (with team-up: the lower seat of the winning team), or -1.
int Winner(const MatchState& s);

// Whole-state invariant check, called by tests after every change. Returns an empty string when
// the state is consistent, else the first broken invariant.
std::string CheckState(const MatchState& s);
inline bool IsValid(const MatchState& s) {
    return CheckState(s).empty();
}

}  // namespace korvani::rules
