/*
 * Chooses which pin a computer player moves for a dice value and turns that choice into a Move.
 * Decide sends the level to a list of rules, a search or a random draw. The list builds one View
 * of the position and tries six rules on it, from capturing down to plain advancing; the first to
 * return a decision wins. The rules share the View, and some take pins out of its movable list, so
 * a later rule sees only what earlier ones left and changing their order changes the play.
 */
#include "rules/computer.h"

#include <algorithm>

#include "rules/search.h"

namespace korvani::rules {
namespace {

// What one decision sees: the movable list M (shrinking as rules remove joint pins), the
// opponent set O and, for quick tests, how many pins of O stand on every cell.
struct View {
    // Held by reference, so the state must outlive the View.
    const MatchState& s;
    // The seat whose pins move, as MovingSeat gives it. Pin numbers in the movable list belong to
    // this seat, while opponents are told apart by the deciding seat.
    int owner;
    int dice;
    PinList movable;
    std::array<std::uint8_t, kPinCount> opponents{};  // PinIds of O, in board order
    int opponent_count = 0;
    std::array<std::uint8_t, kCellCount> opponents_on{};

    View(const MatchState& state, int seat, int value)
        : s(state), owner(MovingSeat(state, seat)), dice(value) {
        movable = GetMovablePins(state, seat, value);
        for (int id = 0; id < kPinCount; ++id) {
            const int other = PinSeat(id);
            if (!InPlay(s, other) || other == seat || (s.team_up && other == Partner(seat)))
                continue;
            const int index = s.board_index[id];
            // Leaves out pins in the yard (-1) and in the centre (57), so O holds board indexes 0
            // to 56 only.
            if (index < 0 || index > kCentreIndex - 1) continue;
            opponents[opponent_count++] = static_cast<std::uint8_t>(id);
            // Counted by cell because a board index means a different place on each route: seat 1
            // at index 3 stands on cell 13 + 3 - 1 = 15, which seat 0 reaches at index 16.
            ++opponents_on[RouteCell(other, index)];
        }
    }

    int Index(int pin) const { return s.board_index[PinId(owner, pin)]; }
    bool OpponentOnEntry(int board_index) const {
        const CellId cell = RouteCell(owner, board_index);
        // An index beyond the centre gives kNoCell (255), which lies outside the array; this test
        // lets callers add the dice value without a range check.
        return cell != kNoCell && opponents_on[cell] != 0;
    }
    bool NoOpponents() const { return opponent_count == 0; }
};

Decision Pick(int pin, ChoiceRule rule, bool back = false) {
    return Decision{static_cast<std::int8_t>(pin), back, rule};
}

// Pairs that "Master" would move together, as the computer sees them (see the rules header).
PinList GroupPins(const View& v) {
    PinList out;
    // The pins of a pair advance by half the dice value, so an odd value makes no pairs.
    if (v.movable.size < 2 || v.dice % 2 == 1) return out;
    std::uint8_t done = 0;
    for (int i = 0; i < v.movable.size; ++i) {
        const int first = v.movable.pins[i];
        if (((done >> first) & 1) || v.Index(first) == kYardIndex) continue;
        PinList cell;
        for (int j = i; j < v.movable.size; ++j) {
            const int pin = v.movable.pins[j];
            if (v.Index(pin) != v.Index(first)) continue;
            cell.Add(pin);
            done |= static_cast<std::uint8_t>(1u << pin);
        }
        if (cell.size < 2) continue;
        // Of three pins on a cell the first two form the pair and the third stays single; four
        // pins are all added, as two pairs.
        for (int j = 0; j < cell.size; ++j)
            if (!(cell.size == 3 && j == 2)) out.Add(cell.pins[j]);
    }
    return out;
}

void RemoveAll(View& v, const PinList& pins) {
    for (const std::uint8_t pin : pins)
        v.movable.Remove(pin);
}

std::optional<Decision> Capture(View& v) {
    if (v.NoOpponents()) return std::nullopt;
    const int half = v.dice / 2;
    if (v.s.mode == GameMode::Master) {
        for (const std::uint8_t g : GroupPins(v)) {
            // Removed before the test, so a paired pin that captures nothing is gone for the later
            // rules too. The loop runs over GroupPins' own copy, so removing here is harmless to
            // it.
            v.movable.Remove(g);
            if (v.OpponentOnEntry(v.Index(g) + half)) return Pick(g, ChoiceRule::Capture);
        }
    }
    if (v.s.mode == GameMode::FreeToPlay) {
        for (const std::uint8_t p : v.movable) {
            const int index = v.Index(p);
            for (int i = 0; i < v.opponent_count; ++i) {
                const int o = v.opponents[i];
                // Each opponent is tested forward, then back, before the next one, so a back
                // capture of an earlier opponent beats a forward capture of a later one. A forward
                // target beyond the route is kNoCell and matches no opponent's cell.
                const CellId at = RouteCell(PinSeat(o), v.s.board_index[o]);
                if (RouteCell(v.owner, index + v.dice) == at) return Pick(p, ChoiceRule::Capture);
                if (index - v.dice >= kStartIndex && RouteCell(v.owner, index - v.dice) == at)
                    return Pick(p, ChoiceRule::Capture, true);
            }
        }
        return std::nullopt;
    }
    // The target is index + value even for a pin in the yard, and safe cells count too.
    for (const std::uint8_t p : v.movable)
        if (v.OpponentOnEntry(v.Index(p) + v.dice)) return Pick(p, ChoiceRule::Capture);
    return std::nullopt;
}

// Takes the first yard pin in list order; whether the dice lets it out was settled by the movable
// list. When this rule declines, no yard pin is left in the list, so the rules after it deal only
// with pins on the route.
std::optional<Decision> LeaveYard(const View& v) {
    for (const std::uint8_t p : v.movable)
        if (v.Index(p) == kYardIndex) return Pick(p, ChoiceRule::LeaveYard);
    return std::nullopt;
}

// Smallest value wins, the first on ties.
struct Best {
    int pin = -1;
    int value = 0;
    void Offer(int candidate, int candidate_value) {
        if (pin < 0 || candidate_value < value) {
            pin = candidate;
            value = candidate_value;
        }
    }
};

// Considers pins from index 46 on and scores each by the first opponent at least the dice value
// ahead. With dice 3 and a pin at 47, an opponent at entry 51 scores 51, while one at 49 is
// ignored.
std::optional<Decision> FinalStretch(View& v) {
    if (v.NoOpponents()) return std::nullopt;
    if (v.s.mode == GameMode::Master) {
        for (const std::uint8_t g : GroupPins(v)) {
            v.movable.Remove(g);
            if (v.Index(g) + v.dice / 2 == kCentreIndex) return Pick(g, ChoiceRule::FinalStretch);
        }
    }
    Best best;
    int clear_count = 0;
    for (const std::uint8_t p : v.movable) {
        const int index = v.Index(p);
        if (index < 46) continue;
        int value = -1;
        for (int k = 0; index + k <= kCentreIndex; ++k) {
            if (k >= v.dice && v.OpponentOnEntry(index + k)) {
                value = index + k;
                break;
            }
        }
        // Clear pins score 1, 2 and so on in list order, below any entry number, so the first
        // clear pin beats every pin with an opponent ahead.
        if (value < 0) value = ++clear_count;
        best.Offer(p, value);
    }
    if (best.pin < 0) return std::nullopt;
    return Pick(best.pin, ChoiceRule::FinalStretch);
}

// Looks from each opponent's cell over up to five entries further along its route and stops at the
// first candidate met. With seat 1 at index 3, j runs from 3 to 8; a seat 0 pin at index 18 is on
// cell 17, found at j = 5. The lowest j wins, which is a position on the finder's route, not a
// distance.
std::optional<Decision> Flee(View& v) {
    if (v.NoOpponents()) return std::nullopt;
    if (v.s.mode == GameMode::Master) RemoveAll(v, GroupPins(v));
    PinList candidates;
    for (const std::uint8_t p : v.movable) {
        const int index = v.Index(p);
        if (index >= kStartIndex && !IsSafeIndex(v.owner, index)) candidates.Add(p);
    }
    // Recorded pins in recording order with the index (on the finder's route) that found them.
    PinList recorded;
    std::array<int, kPinsPerSeat> value{};
    for (int i = 0; i < v.opponent_count; ++i) {
        const int o = v.opponents[i];
        const int seat = PinSeat(o);
        const int start = v.s.board_index[o];
        if (start > 50) continue;
        const int limit = std::min(start + 6, 51);
        bool found = false;
        for (int j = start; j < limit && !found; ++j) {
            const CellId cell = RouteCell(seat, j);
            for (const std::uint8_t c : candidates) {
                if (RouteCell(v.owner, v.Index(c)) != cell) continue;
                // A pin found by several opponents keeps the index of the first, even if a later
                // one is lower.
                if (!recorded.Contains(c)) {
                    value[recorded.size] = j;
                    recorded.Add(c);
                }
                found = true;
                break;
            }
        }
    }
    Best best;
    for (int i = 0; i < recorded.size; ++i)
        best.Offer(recorded.pins[i], value[i]);
    if (best.pin < 0) return std::nullopt;
    return Pick(best.pin, ChoiceRule::Flee);
}

// Picks a pin that stays behind, or lands on, the nearest opponent ahead. With dice 2 and a pin at
// 10, an opponent at entry 14 offers the pin with value 14; one at entry 11 would be overtaken, so
// the pin is not offered. The lowest entry wins.
std::optional<Decision> Chase(View& v) {
    if (v.NoOpponents()) return std::nullopt;
    if (v.s.mode == GameMode::Master) RemoveAll(v, GroupPins(v));
    Best best;
    for (const std::uint8_t p : v.movable) {
        const int index = v.Index(p);
        if (index > 51) continue;
        const int limit = std::min(index + 6, 51);
        for (int k = 0; index + k < limit; ++k) {
            if (!v.OpponentOnEntry(index + k)) continue;
            if (k >= v.dice) best.Offer(p, index + k);
            break;
        }
    }
    if (best.pin < 0) return std::nullopt;
    return Pick(best.pin, ChoiceRule::Chase);
}

std::optional<Decision> Advance(View& v) {
    // Pairs are found here only when there are no opponents, since Capture has otherwise taken
    // them out of the list. A pair is chosen if half the dice value keeps it on the track.
    if (v.s.mode == GameMode::Master) {
        for (const std::uint8_t g : GroupPins(v)) {
            v.movable.Remove(g);
            if (v.Index(g) + v.dice / 2 <= 51) return Pick(g, ChoiceRule::Advance);
        }
    }
    PinList candidates;
    for (const std::uint8_t p : v.movable) {
        const int index = v.Index(p);
        // Matters only without opponents: with any on the board, FinalStretch has already chosen
        // among pins from 46 on. It holds back pins that stand on a safe cell or would leave the
        // track.
        if (index > 45 && (IsSafeIndex(v.owner, index) || index + v.dice > 51)) continue;
        candidates.Add(p);
    }
    if (candidates.empty()) return std::nullopt;
    // Most advanced first, keeping the list order on ties (an insertion sort of at most four,
    // which unlike std::stable_sort needs no buffer from the heap).
    PinList ordered = candidates;
    for (int i = 1; i < ordered.size; ++i)
        for (int j = i; j > 0 && v.Index(ordered.pins[j]) > v.Index(ordered.pins[j - 1]); --j)
            std::swap(ordered.pins[j], ordered.pins[j - 1]);
    // Ordering affects only this search for a clear way; if none is found, the pin moved is the
    // last in movable order, not the least advanced.
    for (const std::uint8_t c : ordered) {
        if (v.NoOpponents()) return Pick(c, ChoiceRule::Advance);
        bool blocked = false;
        // Checks the pin's own cell and those before the landing cell, but not the landing cell
        // itself.
        for (int k = 0; k < v.dice && !blocked; ++k)
            blocked = v.OpponentOnEntry(v.Index(c) + k);
        if (!blocked) return Pick(c, ChoiceRule::Advance);
    }
    // Every candidate has an opponent in its way: the last one moves anyway.
    return Pick(candidates.pins[candidates.size - 1], ChoiceRule::Advance);
}

}  // namespace

std::string_view LevelName(Level level) {
    switch (level) {
        case Level::Easy:
            return "easy";
        case Level::Hard:
            return "hard";
        case Level::Random:
            return "random";
    }
    return "easy";
}

std::string_view ChoiceRuleName(ChoiceRule rule) {
    switch (rule) {
        case ChoiceRule::None:
            return "none";
        case ChoiceRule::Capture:
            return "capture";
        case ChoiceRule::LeaveYard:
            return "leave_yard";
        case ChoiceRule::FinalStretch:
            return "final_stretch";
        case ChoiceRule::Flee:
            return "flee";
        case ChoiceRule::Chase:
            return "chase";
        case ChoiceRule::Advance:
            return "advance";
        case ChoiceRule::Fallback:
            return "fallback";
        case ChoiceRule::Search:
            return "search";
        case ChoiceRule::Random:
            return "random";
    }
    return "none";
}

std::optional<Level> ParseLevel(std::string_view name) {
    // Matches the exact names from LevelName, case included, and gives nothing for an unknown one.
    // A new level must be added to this list to be parsed.
    for (Level level : {Level::Easy, Level::Hard, Level::Random})
        if (LevelName(level) == name) return level;
    return std::nullopt;
}

Decision DecideSixRules(const MatchState& s, int seat, int dice) {
    View v(s, seat, dice);
    if (v.movable.empty()) return {};
    // Copied before the rules run, because they may empty the list. In Master this happens when
    // every movable pin is paired and none captures; the fallback then still has pins to choose
    // from.
    const PinList all = v.movable;
    if (auto d = Capture(v)) return *d;
    if (auto d = LeaveYard(v)) return *d;
    if (auto d = FinalStretch(v)) return *d;
    if (auto d = Flee(v)) return *d;
    if (auto d = Chase(v)) return *d;
    if (auto d = Advance(v)) return *d;
    // No rule named a pin (nothing of the opponents on the board and every pin deep in its own
    // stretch): move the most advanced pin rather than stall the match.
    int best = all.pins[0];
    for (const std::uint8_t p : all)
        if (v.Index(p) > v.Index(best)) best = p;
    return Pick(best, ChoiceRule::Fallback);
}

Decision DecideRandom(const MatchState& s, int seat, int dice, Rng& rng) {
    // The callback is the only use of `rng` in this group of functions; the other levels draw
    // nothing from it.
    const std::optional<Move> m =
        RandomLegalMove(s, seat, dice, [&](std::uint32_t size) { return rng.Below(size); });
    if (!m) return {};
    return Decision{static_cast<std::int8_t>(m->pin), m->direction == Direction::Back,
                    ChoiceRule::Random};
}

Decision Decide(Level level, const MatchState& s, int seat, int dice, Rng& rng) {
    return Decide(level, s, seat, dice, rng, nullptr);
}

Decision Decide(Level level, const MatchState& s, int seat, int dice, Rng& rng,
                SearchDeadline* hard_deadline) {
    switch (level) {
        case Level::Easy:
            return DecideSixRules(s, seat, dice);
        case Level::Hard: {
            SearchOptions options;
            // Only the search receives the deadline; the other levels ignore it.
            options.deadline = hard_deadline;
            return DecideHard(s, seat, dice, options);
        }
        case Level::Random:
            return DecideRandom(s, seat, dice, rng);
    }
    return {};
}

// Pass the same state, seat and dice the decision was made from: it holds just a pin number and a
// direction, which MoveForPin resolves against them. An empty decision gives no move.
std::optional<Move> DecisionMove(const MatchState& s, int seat, int dice, const Decision& d) {
    if (!d.has_value()) return std::nullopt;
    return MoveForPin(s, seat, dice, d.pin, d.is_back_move ? Direction::Back : Direction::Forward);
}

}  // namespace korvani::rules
