/*
 * Turns JSON lines that describe a board position into JSON lines with the legal moves or the
 * computer's decisions, and can also print the board geometry. MovesLine and DecideLine both go
 * through ReadPosition, which checks the input and builds the match state; if it fails, they
 * return its reason as an error object. ProcessLines runs a function of this kind over a whole
 * stream and counts the error answers. Nothing is carried over from one line to the next.
 */
#include "sim/inspect.h"

#include <istream>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>

#include "rules/board.h"
#include "rules/computer.h"
#include "rules/match.h"
#include "rules/moves.h"
#include "rules/search.h"

namespace korvani::sim {
namespace {

using nlohmann::json;
namespace r = korvani::rules;

constexpr size_t kLineBytesMax = 64 * 1024;

struct Position {
    r::MatchState state;
    int seat = 0;
    int dice = 0;
};

std::string Error(std::string_view why) {
    // "error" is the only key, so the text starts with {"error", the prefix ProcessLines counts
    // by.
    return json{{"error", why}}.dump();
}

// Reads a position line; on failure `error` says why.
std::optional<Position> ReadPosition(std::string_view line, std::string& error) {
    // Checked before parsing, so an oversized line costs no parse.
    if (line.size() > kLineBytesMax) {
        error = "line too long";
        return std::nullopt;
    }
    const json doc = json::parse(line, nullptr, /*allow_exceptions=*/false);
    if (doc.is_discarded() || !doc.is_object()) {
        error = "not a JSON object";
        return std::nullopt;
    }
    // Missing mode and team_up fields keep the defaults of MatchSetup; a field that is present but
    // wrong is an error and does not fall back to them.
    r::MatchSetup setup;
    const auto mode_it = doc.find("mode");
    if (mode_it != doc.end()) {
        const std::optional<r::GameMode> mode =
            mode_it->is_string() ? r::ParseGameMode(mode_it->get<std::string>()) : std::nullopt;
        if (!mode) {
            error = "mode must be Classic, Master, Quick or FreeToPlay";
            return std::nullopt;
        }
        setup.mode = *mode;
    }
    if (const auto it = doc.find("team_up"); it != doc.end()) {
        if (!it->is_boolean()) {
            error = "team_up must be true or false";
            return std::nullopt;
        }
        setup.team_up = it->get<bool>();
    }
    const auto seat_it = doc.find("seat");
    const auto dice_it = doc.find("dice");
    if (seat_it == doc.end() || !seat_it->is_number_integer() || dice_it == doc.end() ||
        !dice_it->is_number_integer()) {
        error = "seat and dice must be integers";
        return std::nullopt;
    }
    // Read as 64-bit values so that the range checks see the real number: 4294967298 cut to 32
    // bits would pass as a dice of 2.
    const long long seat = seat_it->get<long long>();
    const long long dice = dice_it->get<long long>();
    if (dice < 1 || dice > 6) {
        error = "dice must be 1..6";
        return std::nullopt;
    }
    const auto pins_it = doc.find("pins");
    if (pins_it == doc.end() || !pins_it->is_object()) {
        error = "pins must be an object of seats";
        return std::nullopt;
    }
    std::array<std::int8_t, r::kPinCount> board;
    // Pins of seats the line does not list stay in the yard.
    board.fill(r::kYardIndex);
    std::uint8_t seats = 0;
    for (const auto& [key, value] : pins_it->items()) {
        // The key has to be exactly one digit, so "2" is seat 2 while "02" and "4" are refused.
        if (key.size() != 1 || key[0] < '0' || key[0] > '3') {
            error = "pins keys must be seats 0..3";
            return std::nullopt;
        }
        const int s = key[0] - '0';
        if (!value.is_array() || value.size() != r::kPinsPerSeat) {
            error = "each seat needs four board indexes";
            return std::nullopt;
        }
        for (int pin = 0; pin < r::kPinsPerSeat; ++pin) {
            if (!value[pin].is_number_integer()) {
                error = "board indexes must be integers";
                return std::nullopt;
            }
            const long long index = value[pin].get<long long>();
            // Zero lies inside the range but is not a board index, so it needs a test of its own.
            // What passes fits the int8_t cast below.
            if (index < r::kYardIndex || index > r::kCentreIndex || index == 0) {
                error = "board index must be -1 or 1..57";
                return std::nullopt;
            }
            board[r::PinId(s, pin)] = static_cast<std::int8_t>(index);
        }
        seats |= static_cast<std::uint8_t>(1u << s);
    }
    // Zero marks "no match" and replaces the default count, which would otherwise survive an
    // impossible set of seats. Keys "0" and "2" give the bits 1 | 4 = 5, the set for two players.
    setup.player_count = 0;
    for (int players = 2; players <= 4; ++players)
        if (r::SeatsForPlayers(players) == seats) setup.player_count = players;
    if (setup.player_count == 0) {
        error = "seats in play must be 0 and 2; 0, 1 and 2; or all four";
        return std::nullopt;
    }
    if (seat < 0 || seat >= r::kSeatCount) {
        error = "seat must be 0..3";
        return std::nullopt;
    }
    // Rules that go beyond the form of the input are left to StateFromBoard, which gets error so
    // that it can give its own reason.
    std::optional<r::MatchState> state =
        r::StateFromBoard(setup, static_cast<int>(seat), board, &error);
    if (!state) return std::nullopt;
    return Position{*state, static_cast<int>(seat), static_cast<int>(dice)};
}

// Bit n stands for pin n, and several can be set: mask 5 gives [0, 2].
json PinsOf(std::uint8_t mask) {
    json pins = json::array();
    for (int pin = 0; pin < r::kPinsPerSeat; ++pin)
        if ((mask >> pin) & 1) pins.push_back(pin);
    return pins;
}

const char* DirectionName(bool back) {
    return back ? "back" : "forward";
}

// Without a choice, pin and direction are null while the rule is still named, so the object has
// the same keys either way.
json DecisionJson(const r::Decision& d) {
    return {{"pin", d.has_value() ? json(d.pin) : json(nullptr)},
            {"direction", d.has_value() ? json(DirectionName(d.is_back_move)) : json(nullptr)},
            {"rule", r::ChoiceRuleName(d.rule)}};
}

}  // namespace

std::string BoardLines() {
    std::string out;
    for (int seat = 0; seat < r::kSeatCount; ++seat) {
        json route = json::array();
        for (int index = 0; index < r::kRouteLength; ++index) {
            const r::CellId cell = r::RouteCell(seat, index);
            // Track cells are written as numbers and the others by name, so a route array can mix
            // both kinds.
            if (r::IsTrackCell(cell))
                route.push_back(cell);
            else
                route.push_back(r::CellName(cell));
        }
        out += json{{"seat", seat},
                    {"corner", r::CornerName(r::SeatCorner(seat))},
                    {"alignment", r::SeatAlignment(seat)},
                    {"dice_alignment", r::SeatDiceAlignment(seat)},
                    {"start_cell", r::StartCell(seat)},
                    {"route", route}}
                   .dump();
        out += '\n';
    }
    // The safe cells follow the seat lines as one last line, since they do not depend on a seat.
    json safe = json::array();
    for (int cell = 0; cell < r::kTrackCellCount; ++cell)
        if (r::IsSafeCell(static_cast<r::CellId>(cell))) safe.push_back(cell);
    out += json{{"safe_cells", safe}}.dump();
    out += '\n';
    return out;
}

std::string MovesLine(std::string_view line) {
    std::string error;
    const std::optional<Position> p = ReadPosition(line, error);
    if (!p) return Error(error);
    json moves = json::array();
    for (const r::Move& m : r::LegalMoves(p->state, p->seat, p->dice)) {
        // A negative target means that the move captures nothing, which is written as null.
        const int captured = r::CaptureTarget(p->state, m);
        moves.push_back({{"seat", m.seat},
                         {"pins", PinsOf(m.pin_mask)},
                         {"from", m.from},
                         {"to", m.to},
                         {"direction", DirectionName(m.direction == r::Direction::Back)},
                         {"captures", captured < 0 ? json(nullptr)
                                                   : json{{"seat", r::PinSeat(captured)},
                                                          {"pin", r::PinNumber(captured)}}}});
    }
    json movable = json::array();
    for (const std::uint8_t pin : r::GetMovablePins(p->state, p->seat, p->dice))
        movable.push_back(pin);
    return json{{"seat", p->seat}, {"dice", p->dice}, {"movable", movable}, {"moves", moves}}
        .dump();
}

std::string DecideLine(std::string_view line, std::uint64_t seed) {
    std::string error;
    const std::optional<Position> p = ReadPosition(line, error);
    if (!p) return Error(error);
    // A fresh generator for each line makes the random choice depend only on the position and the
    // seed, not on where the line stands in the stream.
    r::Rng rng(seed);
    return json{{"seat", p->seat},
                {"dice", p->dice},
                {"easy", DecisionJson(r::DecideSixRules(p->state, p->seat, p->dice))},
                {"hard", DecisionJson(r::DecideHard(p->state, p->seat, p->dice))},
                {"random", DecisionJson(r::DecideRandom(p->state, p->seat, p->dice, rng))}}
        .dump();
}

// The callback takes a seed, so DecideLine fits as it is, while MovesLine needs a small wrapper
// that drops the argument.
int ProcessLines(std::istream& in, std::ostream& out,
                 std::string (*one)(std::string_view, std::uint64_t), std::uint64_t seed) {
    int errors = 0;
    std::string line;
    while (std::getline(in, line)) {
        // Blank lines give no answer and no error. "\r" is in the set so that an empty line with a
        // Windows ending counts as blank too.
        if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
        const std::string answer = one(line, seed);
        // rfind with position 0 tests only the start of the text. The JSON library sorts object
        // keys, so successful moves and decision lines start with "dice" and cannot be mistaken
        // for errors.
        if (answer.rfind("{\"error\"", 0) == 0) ++errors;
        out << answer << '\n';
    }
    return errors;
}

}  // namespace korvani::sim
