#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>

// JSON-lines inspection of the rules for people and scripts. A position line:
//   {"mode":"Classic","team_up":false,"seat":0,"dice":6,
//    "pins":{"0":[-1,-1,-1,-1],"2":[10,-1,-1,57]}}
// "pins" names the seats in play (0 and 2; 0, 1 and 2; or all four) with the board index of each
// of their four pins (-1 yard, 1..57). Every input line gives exactly one output line; a line
// that cannot be read gives {"error": "..."} and the next line is read as usual.
namespace korvani::sim {

// One line per seat with its corner and route (entries 0..57: track cell numbers, home cells by
// name), then one line with the safe cells.
std::string BoardLines();

std::string MovesLine(std::string_view position_line);
std::string DecideLine(std::string_view position_line, std::uint64_t seed);

// Applies `one` to every non-empty line of `in`, writing each answer to `out`. Returns the
// number of lines answered with an error.
int ProcessLines(std::istream& in, std::ostream& out,
                 std::string (*one)(std::string_view, std::uint64_t), std::uint64_t seed);

}  // namespace korvani::sim
