// The codes of friends' tables and the team-up team assignment: pure functions, no state.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace korvani::online {

// A private table's code: eight decimal characters, the first the seat count (2, 3 or 4), each
// of the other seven uniform in 0..8. The code is the table's only key (nobody can list private
// tables), so the draws come from a cryptographic source unless a test hands in its own.
inline constexpr std::size_t kTableCodeChars = 8;
using DigitSource = std::function<std::uint32_t(std::uint32_t upper_exclusive)>;
std::string CreateRandomRoomCode(int seats, const DigitSource& draw = {});
// True for text of the code's form (what a join by code may ask the relay about).
bool IsTableCode(const std::string& code);

// Another member of a team-up room as the relay lists it: its "room_name" (the pair's share
// code) and "team_name" member properties.
struct TeamMate {
    std::string room_name;
    std::string team_name;
};
// The team name a player takes on joining a team-up room: `own_code` is its pair's share code,
// `others` the other members in the relay's order. The default is "Team_" + member count.
std::string ChooseTeamName(const std::string& own_code, const std::vector<TeamMate>& others);
// Two complete teams: grouped by team name, exactly two groups of exactly two members.
bool TeamsComplete(const std::vector<std::string>& team_names);

}  // namespace korvani::online
