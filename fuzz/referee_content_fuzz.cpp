// The referee's reading of the event contents players raise: a real referee in a room of the
// referee tests' fake room (virtual timers, scripted backend), two players seated, and then
// whatever events, time steps, drops and rejoins the input asks for. Every event content reaches
// the referee's readers (server/referee/wire.*) in the state a real match would be in, and
// everything the referee sends must be valid JSON (the fake room parses it).
//
// Input: one command per line.
//   E <actor> <code> <content>   actor (1..3) raises event <code> with <content>
//   T <ms>                       the clock moves on (timers fire)
//   D <actor> / I <actor>        the member leaves for good / drops and stays inactive
//   R <actor>                    an inactive member comes back
//   J <actor> <user>             another member joins
//   L <lobby> <seats>            (first line only) the room's lobby and size
//   P <properties json>          (first line only) the room's properties
//   X <digits>                   dice values to roll next
// Anything else is ignored.
#include <charconv>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <spdlog/spdlog.h>

#include "../tests/referee/fake_room.h"
#include "referee/referee.h"

namespace {

using namespace korvani::referee;
using namespace korvani::referee::testing;

constexpr int kLinesPerInputMax = 64;
constexpr int kStepMsMax = 120'000;

std::optional<int> Number(std::string_view& rest) {
    while (!rest.empty() && rest.front() == ' ')
        rest.remove_prefix(1);
    int value = 0;
    const auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), value);
    if (ec != std::errc()) return std::nullopt;
    rest.remove_prefix(static_cast<std::size_t>(end - rest.data()));
    if (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
    return value;
}

std::string_view Word(std::string_view& rest) {
    const auto space = rest.find(' ');
    std::string_view word = rest.substr(0, space);
    rest = space == std::string_view::npos ? std::string_view() : rest.substr(space + 1);
    return word;
}

// The relay hands the referee only names it read from JSON text (so valid UTF-8) without control
// characters; other bytes cannot reach it and would only make the harness report its own input.
bool RelayWouldPass(std::string_view name) {
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7f) return false;
    try {
        (void)Json(std::string(name)).dump();
    } catch (const Json::exception&) {
        return false;
    }
    return !name.empty();
}

struct Match {
    FakeRoom room;
    std::unique_ptr<Referee> referee;
    ScriptedDice* dice = nullptr;

    void Create() {
        auto d = std::make_unique<ScriptedDice>();
        dice = d.get();
        // Without a script the dice cycle, so a match moves on.
        dice->fallback_ = [n = 0]() mutable { return (n++ * 5) % 6 + 1; };
        referee = std::make_unique<Referee>(room, RefereeConfig{}, std::move(d));
        room.plugin = referee.get();
        referee->OnCreated();
        room.Advance(10);
        room.Join(1, "u1", true);
        room.Join(2, "u2");
    }
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    spdlog::set_level(spdlog::level::off);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    Match m;
    bool created = false;
    for (int n = 0; n < kLinesPerInputMax && !input.empty(); ++n) {
        const auto eol = input.find('\n');
        std::string_view line = input.substr(0, eol);
        input = eol == std::string_view::npos ? std::string_view() : input.substr(eol + 1);
        if (line.size() < 2 || line[1] != ' ') continue;
        const char command = line[0];
        std::string_view rest = line.substr(2);
        if (!created && command == 'L') {
            const auto lobby = Word(rest);
            if (!RelayWouldPass(lobby)) continue;
            m.room.lobby = std::string(lobby);
            if (auto seats = Number(rest); seats && *seats >= 2 && *seats <= 4)
                m.room.max_members = *seats;
            continue;
        }
        if (!created && command == 'P') {
            auto props = Json::parse(rest, nullptr, false);
            if (props.is_object()) m.room.props = props;
            continue;
        }
        if (!created) {
            m.Create();
            created = true;
        }
        if (command == 'E') {
            auto actor = Number(rest);
            auto code = Number(rest);
            if (!actor || !code || *code < 0 || *code > 255) continue;
            if (!m.room.members.count(*actor)) continue;
            m.room.Raise(*actor, static_cast<Ev>(*code), std::string(rest));
        } else if (command == 'T') {
            if (auto ms = Number(rest); ms && *ms > 0) m.room.Advance(std::min(*ms, kStepMsMax));
        } else if (command == 'D' || command == 'I') {
            if (auto actor = Number(rest); actor && m.room.members.count(*actor))
                m.room.Drop(*actor, command == 'I');
        } else if (command == 'R') {
            if (auto actor = Number(rest);
                actor && m.room.members.count(*actor) && !m.room.members[*actor].active)
                m.room.Rejoin(*actor);
        } else if (command == 'J') {
            auto actor = Number(rest);
            if (!actor || *actor < 1 || *actor > 8 || m.room.members.count(*actor)) continue;
            if (static_cast<int>(m.room.members.size()) >= m.room.max_members) continue;
            if (!RelayWouldPass(rest.substr(0, 64))) continue;
            m.room.Join(*actor, std::string(rest.substr(0, 64)));
        } else if (command == 'X') {
            std::vector<int> rolls;
            for (char c : rest)
                if (c >= '1' && c <= '6') rolls.push_back(c - '0');
            m.dice->Push(rolls);
        }
    }
    if (!created) m.Create();
    // Whatever was left running finishes: timeouts, computer turns, the end of the match.
    m.room.Advance(60'000);
    m.referee->OnClosing();
    return 0;
}
