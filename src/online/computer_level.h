#pragma once

#include <string>

#include "rules/computer.h"

namespace korvani::online {

// The computer opponent's strength, chosen in the computer dialog and read by the match when it
// seats the computer. Kept in the engine's plain store as "Easy" or "Hard"; anything else there
// (absent, damaged, an older value) reads as Easy, the gentle default. Main thread only.
inline const std::string kComputerLevelKey = "computer_level";
inline const std::string kComputerLevelEasy = "Easy";
inline const std::string kComputerLevelHard = "Hard";

rules::Level GetComputerLevel();
// Only Easy and Hard are stored; any other level is stored as Easy.
void SetComputerLevel(rules::Level level);

}  // namespace korvani::online
