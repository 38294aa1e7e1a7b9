#include "rules/search.h"

#include <array>

#include "rules/turn.h"

namespace korvani::rules {
namespace {

using Values = std::array<double, kSeatCount>;

constexpr double kOutOfYard = 10.0;
constexpr double kHomeColumnBonus = 8.0;
constexpr double kCentreBonus = 15.0;
constexpr double kDangerWeight = 1.0;
constexpr double kWinValue = 1000.0;
constexpr int kDiceFaces = 6;

double PinValue(int index) {
    if (index == kYardIndex) return 0.0;
    double value = kOutOfYard + index;
    if (index >= kHomeColumnFirstIndex) value += kHomeColumnBonus;
    if (index == kCentreIndex) value += kCentreBonus;
    return value;
}

// Raw standing of every seat: progress minus the expected loss from opponents behind it.
Values RawScores(const MatchState& s) {
    // Which track cells an opponent of each seat can reach with one value 1..6, as a mask of the
    // distances (bit d-1) per cell and per seat that would suffer.
    std::array<std::array<std::uint8_t, kTrackCellCount>, kSeatCount> reach{};
    for (int id = 0; id < kPinCount; ++id) {
        const int owner = PinSeat(id);
        if (!InPlay(s, owner)) continue;
        const int index = s.board_index[id];
        if (index < kStartIndex || index > kLastTrackIndex) continue;
        for (int d = 1; d <= kDiceFaces && index + d <= kLastTrackIndex; ++d) {
            const CellId cell = RouteCell(owner, index + d);
            for (int victim = 0; victim < kSeatCount; ++victim)
                if (AreOpponents(s, owner, victim))
                    reach[victim][cell] |= static_cast<std::uint8_t>(1u << (d - 1));
        }
    }
    Values scores{};
    for (int seat = 0; seat < kSeatCount; ++seat) {
        if (!InPlay(s, seat)) continue;
        double score = 0.0;
        for (int pin = 0; pin < kPinsPerSeat; ++pin) {
            const int index = s.board_index[PinId(seat, pin)];
            const double value = PinValue(index);
            score += value;
            if (index < kStartIndex || index > kLastTrackIndex) continue;
            const CellId cell = RouteCell(seat, index);
            if (IsSafeCell(cell)) continue;
            const int threats = __builtin_popcount(reach[seat][cell]);
            score -= kDangerWeight * value * threats / kDiceFaces;
        }
        scores[seat] = score;
    }
    return scores;
}

// Every seat's view of the state: its (team's) standing against the mean of its opponents'.
Values Evaluation(const MatchState& s) {
    Values out{};
    if (s.over) {
        for (int seat = 0; seat < kSeatCount; ++seat)
            if (InPlay(s, seat)) out[seat] = kWinValue * (s.player_count - s.rank[seat]);
        return out;
    }
    const Values raw = RawScores(s);
    for (int seat = 0; seat < kSeatCount; ++seat) {
        if (!InPlay(s, seat)) continue;
        double own = raw[seat];
        if (s.team_up) own += raw[Partner(seat)];
        double others = 0.0;
        int count = 0;
        for (int other = 0; other < kSeatCount; ++other) {
            if (!InPlay(s, other) || !AreOpponents(s, seat, other)) continue;
            others += raw[other];
            ++count;
        }
        if (s.team_up) count /= 2;  // compare one team with the other team
        out[seat] = own - (count > 0 ? others / count : 0.0);
        // A seat with its place keeps it: reward places as in the end state.
        if (s.rank[seat] != 0) out[seat] += kWinValue * (s.player_count - s.rank[seat]);
    }
    return out;
}

Values Chance(const MatchState& s, int plies);

// The roller of `s` has rolled `roll` (counters applied); it picks the move best for itself.
Values AfterRoll(const MatchState& s, const RollOutcome& roll, int plies) {
    const int seat = s.turn;
    const MoveList moves = roll.third_six ? MoveList{} : LegalMoves(s, seat, roll.value);
    if (moves.empty()) {
        MatchState next = s;
        FinishRoll(next, roll, nullptr);
        return plies > 0 ? Chance(next, plies) : Evaluation(next);
    }
    Values best{};
    bool have = false;
    for (const Move& move : moves) {
        MatchState next = s;
        const MoveResult result = ApplyMove(next, move);
        FinishRoll(next, roll, &result);
        const Values values = plies > 0 && !next.over ? Chance(next, plies) : Evaluation(next);
        if (!have || values[seat] > best[seat]) {
            best = values;
            have = true;
        }
    }
    return best;
}

// Expected values over the next roll of the seat on turn, `plies` move layers deep.
Values Chance(const MatchState& s, int plies) {
    if (s.over) return Evaluation(s);
    Values sum{};
    for (int face = 1; face <= kDiceFaces; ++face) {
        MatchState rolled = s;
        const RollOutcome roll = ApplyRoll(rolled, face);
        const Values v = AfterRoll(rolled, roll, plies - 1);
        for (int seat = 0; seat < kSeatCount; ++seat)
            sum[seat] += v[seat];
    }
    for (double& v : sum)
        v /= kDiceFaces;
    return sum;
}

}  // namespace

double Evaluate(const MatchState& s, int seat) {
    return Evaluation(s)[seat];
}

Decision DecideHard(const MatchState& s, int seat, int dice, const SearchOptions& options) {
    const MoveList moves = LegalMoves(s, seat, dice);
    if (moves.empty()) return {};
    // The root roll's counters were applied by the caller already; the root only plays it.
    RollOutcome roll;
    roll.value = static_cast<std::uint8_t>(dice);
    int best = 0;
    double best_value = 0.0;
    for (int i = 0; i < moves.size; ++i) {
        MatchState next = s;
        const MoveResult result = ApplyMove(next, moves[i]);
        FinishRoll(next, roll, &result);
        const int plies = options.depth_plies - 1;
        const double value =
            (plies > 0 && !next.over ? Chance(next, plies) : Evaluation(next))[seat];
        if (i == 0 || value > best_value) {
            best = i;
            best_value = value;
        }
    }
    const Move& m = moves[best];
    return Decision{static_cast<std::int8_t>(m.pin), m.direction == Direction::Back,
                    ChoiceRule::Search};
}

}  // namespace korvani::rules
