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

// What one iteration's search carries down the tree: the weights, the count of evaluated
// positions and what stops it (the count's limit, the deadline). Once stopped, every node
// returns at once and its values are thrown away.
struct Context {
    const EvalWeights& w;
    long long evaluations_max = 0;  // 0: unlimited
    SearchDeadline* deadline = nullptr;
    // Positions the earlier deadline-polled iterations evaluated: the polls keep their spacing
    // from one iteration to the next.
    long long polled_before = 0;
    long long evaluations = 0;
    bool stopped = false;
    bool deadline_passed = false;

    bool Exhausted() const { return stopped; }
    Values Leaf(const MatchState& s) {
        if (stopped) return {};
        ++evaluations;
        if (evaluations_max > 0 && evaluations > evaluations_max) stopped = true;
        if (deadline && (polled_before + evaluations) % kDeadlinePollEvaluations == 0 &&
            deadline->Passed()) {
            stopped = true;
            deadline_passed = true;
        }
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
    for (int face = 1; face <= kDiceFaces && !c.Exhausted(); ++face) {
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

// One iteration at `depth_plies` over the root moves in `order` (indexes into `moves`). Fills
// `values` for each move it finished and returns how many of `order` it finished.
int SearchRoot(const MatchState& s, int seat, int dice, const MoveList& moves,
               const std::array<int, 2 * kPinsPerSeat>& order, int depth_plies, Context& c,
               std::array<double, 2 * kPinsPerSeat>& values) {
    // The root roll's counters were applied by the caller already; the root only plays it.
    RollOutcome roll;
    roll.value = static_cast<std::uint8_t>(dice);
    int finished = 0;
    for (int k = 0; k < moves.size; ++k) {
        const int i = order[k];
        MatchState next = s;
        const MoveResult result = ApplyMove(next, moves[i]);
        FinishRoll(next, roll, &result);
        const int plies = depth_plies - 1;
        const double value =
            (plies > 0 && !next.over ? Chance(next, plies, c) : c.Leaf(next))[seat];
        if (c.Exhausted()) break;
        values[i] = value;
        ++finished;
    }
    return finished;
}

// The best of the first `finished` moves of `order`; ties go to the move listed first.
int BestOf(const std::array<int, 2 * kPinsPerSeat>& order, int finished,
           const std::array<double, 2 * kPinsPerSeat>& values) {
    int best = order[0];
    for (int k = 1; k < finished; ++k) {
        const int i = order[k];
        if (values[i] > values[best] || (values[i] == values[best] && i < best)) best = i;
    }
    return best;
}

}  // namespace

Decision DecideHard(const MatchState& s, int seat, int dice, const SearchOptions& options) {
    SearchReport report;
    const MoveList moves = LegalMoves(s, seat, dice);
    if (moves.empty()) {
        if (options.report) *options.report = report;
        return {};
    }
    int best = 0;
    if (moves.size > 1) {
        std::array<int, 2 * kPinsPerSeat> order{};
        std::array<double, 2 * kPinsPerSeat> values{};
        long long previous = 0;
        long long polled = 0;
        for (int depth = 1; depth <= options.depth_plies; ++depth) {
            // Each depth multiplies the positions by about six faces times the moves per roll,
            // which the previous depth shows: skip a depth predicted to pass the count.
            if (depth > 2 && options.evaluations_max > 0 &&
                previous * previous / moves.size > options.evaluations_max)
                break;
            // The previous choice first, then the others in list order: a stopped iteration
            // can then still compare its finished moves with that choice.
            int n = 0;
            order[n++] = best;
            for (int i = 0; i < moves.size; ++i)
                if (i != best) order[n++] = i;
            // Depth 1 evaluates one position per move and always runs whole, so that there is a
            // choice however early the deadline passes.
            Context c{options.weights, depth == 1 ? 0 : 2 * options.evaluations_max,
                      depth == 1 ? nullptr : options.deadline, polled};
            const int finished = SearchRoot(s, seat, dice, moves, order, depth, c, values);
            report.evaluations += c.evaluations;
            if (depth > 1) polled += c.evaluations;
            report.deadline_passed |= c.deadline_passed;
            if (finished == moves.size) {
                best = BestOf(order, finished, values);
                report.depth_completed = depth;
                previous = c.evaluations;
                continue;
            }
            if (finished > 0) {
                best = BestOf(order, finished, values);
                report.depth_partial = depth;
            }
            break;
        }
    }
    if (options.report) *options.report = report;
    const Move& m = moves[best];
    return Decision{static_cast<std::int8_t>(m.pin), m.direction == Direction::Back,
                    ChoiceRule::Search};
}

}  // namespace korvani::rules
