#include "rules/search.h"

#include <algorithm>
#include <array>

#include "rules/turn.h"

namespace korvani::rules {
namespace {

using Values = std::array<double, kSeatCount>;

constexpr double kWinValue = 1000.0;
constexpr int kDiceFaces = 6;

double PinValue(int index, const EvalWeights& w) {
    if (index == kYardIndex) return 0.0;
    double value = w.out_of_yard + index;
    if (index >= kHomeColumnFirstIndex) value += w.home_column;
    if (index == kCentreIndex) value += w.centre;
    return value;
}

// Raw standing of every seat: progress, minus the expected loss from opponents behind its pins,
// plus the expected gain from its own pins behind lone opponents.
Values RawScores(const MatchState& s, const EvalWeights& w) {
    // Pins per track cell and seat: a pin is only exposed where it is the single pin of the
    // attacker's opponents on its cell (two or more protect each other).
    std::array<std::array<std::uint8_t, kSeatCount>, kTrackCellCount> on_cell{};
    for (int id = 0; id < kPinCount; ++id) {
        const int index = s.board_index[id];
        if (index < kStartIndex || index > kLastTrackIndex || !InPlay(s, PinSeat(id))) continue;
        ++on_cell[RouteCell(PinSeat(id), index)][PinSeat(id)];
    }
    // For every attacker seat and track cell: the distances (bit d-1) from which one of its
    // pins reaches the cell with one roll.
    std::array<std::array<std::uint8_t, kTrackCellCount>, kSeatCount> reach{};
    for (int id = 0; id < kPinCount; ++id) {
        const int owner = PinSeat(id);
        const int index = s.board_index[id];
        if (index < kStartIndex || index > kLastTrackIndex || !InPlay(s, owner)) continue;
        for (int d = 1; d <= kDiceFaces && index + d <= kLastTrackIndex; ++d)
            reach[owner][RouteCell(owner, index + d)] |= static_cast<std::uint8_t>(1u << (d - 1));
    }
    Values scores{};
    for (int seat = 0; seat < kSeatCount; ++seat) {
        if (!InPlay(s, seat)) continue;
        for (int pin = 0; pin < kPinsPerSeat; ++pin)
            scores[seat] += PinValue(s.board_index[PinId(seat, pin)], w);
    }
    for (int id = 0; id < kPinCount; ++id) {
        const int victim = PinSeat(id);
        const int index = s.board_index[id];
        if (index < kStartIndex || index > kLastTrackIndex || !InPlay(s, victim)) continue;
        const CellId cell = RouteCell(victim, index);
        if (IsSafeCell(cell)) continue;
        const double value = PinValue(index, w);
        for (int attacker = 0; attacker < kSeatCount; ++attacker) {
            if (!InPlay(s, attacker) || !AreOpponents(s, attacker, victim)) continue;
            int exposed = 0;
            for (int other = 0; other < kSeatCount; ++other)
                if (AreOpponents(s, attacker, other)) exposed += on_cell[cell][other];
            if (exposed != 1) continue;
            const int chances = __builtin_popcount(reach[attacker][cell]);
            if (chances == 0) continue;
            const double p = static_cast<double>(chances) / kDiceFaces;
            scores[victim] -= w.danger * value * p;
            scores[attacker] += w.attack * value * p;
        }
    }
    return scores;
}

// Every seat's view of the state: its (team's) standing against its opponents'.
Values Evaluation(const MatchState& s, const EvalWeights& w) {
    Values out{};
    if (s.over) {
        for (int seat = 0; seat < kSeatCount; ++seat)
            if (InPlay(s, seat)) out[seat] = kWinValue * (s.player_count - s.rank[seat]);
        return out;
    }
    const Values raw = RawScores(s, w);
    for (int seat = 0; seat < kSeatCount; ++seat) {
        if (!InPlay(s, seat)) continue;
        double own = raw[seat];
        if (s.team_up) own += raw[Partner(seat)];
        double sum = 0.0;
        double strongest = -1e300;
        int count = 0;
        for (int other = 0; other < kSeatCount; ++other) {
            if (!InPlay(s, other) || !AreOpponents(s, seat, other)) continue;
            sum += raw[other];
            strongest = std::max(strongest, raw[other]);
            ++count;
        }
        if (count > 0) {
            double mean = sum / count;
            if (s.team_up) {
                mean *= 2;  // one team against the other
                strongest = sum;
            }
            own -= (1.0 - w.opponent_max) * mean + w.opponent_max * strongest;
        }
        out[seat] = own;
        // A seat with its place keeps it: reward places as in the end state.
        if (s.rank[seat] != 0) out[seat] += kWinValue * (s.player_count - s.rank[seat]);
    }
    return out;
}

// What one decision's search carries down the tree: the weights and a budget of evaluated
// positions, so a wide position gives up the deeper search instead of taking too long.
struct Context {
    const EvalWeights& w;
    long long evaluations = 0;
    long long evaluations_max = 0;  // 0: unlimited
    bool Exhausted() const { return evaluations_max > 0 && evaluations > evaluations_max; }
    Values Leaf(const MatchState& s) {
        ++evaluations;
        return Evaluation(s, w);
    }
};

Values Chance(const MatchState& s, int plies, Context& c);

// The roller of `s` has rolled `roll` (counters applied); it picks the move best for itself.
Values AfterRoll(const MatchState& s, const RollOutcome& roll, int plies, Context& c) {
    const int seat = s.turn;
    const MoveList moves = roll.third_six ? MoveList{} : LegalMoves(s, seat, roll.value);
    if (moves.empty()) {
        MatchState next = s;
        FinishRoll(next, roll, nullptr);
        return plies > 0 ? Chance(next, plies, c) : c.Leaf(next);
    }
    Values best{};
    bool have = false;
    for (const Move& move : moves) {
        MatchState next = s;
        const MoveResult result = ApplyMove(next, move);
        FinishRoll(next, roll, &result);
        if (c.Exhausted()) break;
        const Values values = plies > 0 && !next.over ? Chance(next, plies, c) : c.Leaf(next);
        if (!have || values[seat] > best[seat]) {
            best = values;
            have = true;
        }
    }
    return best;
}

// Expected values over the next roll of the seat on turn, `plies` move layers deep.
Values Chance(const MatchState& s, int plies, Context& c) {
    if (s.over) return c.Leaf(s);
    Values sum{};
    for (int face = 1; face <= kDiceFaces; ++face) {
        MatchState rolled = s;
        const RollOutcome roll = ApplyRoll(rolled, face);
        const Values v = AfterRoll(rolled, roll, plies - 1, c);
        for (int seat = 0; seat < kSeatCount; ++seat)
            sum[seat] += v[seat];
    }
    for (double& v : sum)
        v /= kDiceFaces;
    return sum;
}

}  // namespace

double Evaluate(const MatchState& s, int seat, const EvalWeights& weights) {
    return Evaluation(s, weights)[seat];
}

namespace {

// Best root move at `depth_plies`; -1 when the budget ran out first.
int SearchRoot(const MatchState& s, int seat, int dice, const MoveList& moves, int depth_plies,
               Context& c) {
    // The root roll's counters were applied by the caller already; the root only plays it.
    RollOutcome roll;
    roll.value = static_cast<std::uint8_t>(dice);
    int best = 0;
    double best_value = 0.0;
    for (int i = 0; i < moves.size; ++i) {
        MatchState next = s;
        const MoveResult result = ApplyMove(next, moves[i]);
        FinishRoll(next, roll, &result);
        const int plies = depth_plies - 1;
        const double value =
            (plies > 0 && !next.over ? Chance(next, plies, c) : c.Leaf(next))[seat];
        if (c.Exhausted()) return -1;
        if (i == 0 || value > best_value) {
            best = i;
            best_value = value;
        }
    }
    return best;
}

}  // namespace

Decision DecideHard(const MatchState& s, int seat, int dice, const SearchOptions& options) {
    const MoveList moves = LegalMoves(s, seat, dice);
    if (moves.empty()) return {};
    int best = 0;
    if (moves.size > 1) {
        // Deepen one ply at a time; a depth whose search would pass the budget is dropped and
        // the previous depth's choice stands. Counting positions (not time) keeps it
        // deterministic.
        long long previous = 0;
        for (int depth = 1; depth <= options.depth_plies; ++depth) {
            // Each depth multiplies the positions by about six faces times the moves per roll,
            // which the previous depth shows: skip a depth predicted to pass the budget, and
            // stop one that passes twice the budget all the same.
            if (depth > 2 && options.evaluations_max > 0 &&
                previous * previous / moves.size > options.evaluations_max)
                break;
            Context c{options.weights, 0, depth == 1 ? 0 : 2 * options.evaluations_max};
            const int found = SearchRoot(s, seat, dice, moves, depth, c);
            if (found < 0) break;
            best = found;
            previous = c.evaluations;
        }
    }
    const Move& m = moves[best];
    return Decision{static_cast<std::int8_t>(m.pin), m.direction == Direction::Back,
                    ChoiceRule::Search};
}

}  // namespace korvani::rules
