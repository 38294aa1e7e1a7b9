/*
 * Makes and checks room codes and settles team names for a four-seat team game.
 * CreateRandomRoomCode and IsTableCode share one format, so a change to the digit ranges must be
 * made in both. ChooseTeamName puts two members with the same share code under one name, and
 * TeamsComplete later counts those names.
 */
#include "online/table_code.h"

#include <sodium.h>

#include <algorithm>
#include <map>

namespace korvani::online {

std::string CreateRandomRoomCode(int seats, const DigitSource& draw) {
    if (seats < 2 || seats > 4) seats = 2;
    // A supplied source is reduced modulo `upper`, so a test may return numbers of any size: 23
    // with upper 9 gives 5.
    auto next = [&](std::uint32_t upper) -> std::uint32_t {
        if (draw) return draw(upper) % upper;
        // libsodium's generator is the system's CSPRNG; randombytes_uniform has no modulo bias.
        return randombytes_uniform(upper);
    };
    std::string code = std::to_string(seats);
    while (code.size() < kTableCodeChars)
        code.push_back(static_cast<char>('0' + next(9)));
    return code;
}

bool IsTableCode(const std::string& code) {
    if (code.size() != kTableCodeChars) return false;
    if (code[0] < '2' || code[0] > '4') return false;
    return std::all_of(code.begin() + 1, code.end(), [](char c) { return c >= '0' && c <= '8'; });
}

std::string ChooseTeamName(const std::string& own_code, const std::vector<TeamMate>& others) {
    const std::size_t n = others.size() + 1;
    const std::string fallback = "Team_" + std::to_string(n);
    auto r = [&](std::size_t i) -> const std::string& { return others[i].room_name; };
    auto t = [&](std::size_t i) -> const std::string& { return others[i].team_name; };
    switch (n) {
        case 2:
            return r(0) == own_code ? t(0) : fallback;
        case 3:
            // Codes joining in the order X, Y, X: the third player has r(0) == X and r(1) == Y, so
            // it takes the first player's name.
            if (r(0) == own_code) return r(0) != r(1) ? t(0) : fallback;
            if (r(1) == own_code) return r(1) != r(0) ? t(1) : fallback;
            // A finished first pair makes the newcomer open the second team: n is 3, the name
            // "Team_2".
            return r(0) == r(1) ? "Team_" + std::to_string(n - 1) : fallback;
        case 4:
            if (r(0) == own_code) return (r(1) == r(2) && r(1) != r(0)) ? t(0) : fallback;
            if (r(1) == own_code) return (r(1) != r(0) && r(1) != r(2)) ? t(1) : fallback;
            return (r(2) == own_code && r(2) != r(1) && r(2) != r(0)) ? t(2) : fallback;
        default:
            return fallback;
    }
}

bool TeamsComplete(const std::vector<std::string>& team_names) {
    std::map<std::string, int> groups;
    for (const auto& name : team_names)
        ++groups[name];
    return groups.size() == 2 &&
           std::all_of(groups.begin(), groups.end(), [](const auto& g) { return g.second == 2; });
}

}  // namespace korvani::online
