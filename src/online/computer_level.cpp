/*
 * Maps the computer's level to and from a stored string by exact comparison, so "hard" in lower
 * case reads back as Easy, like an absent key.
 */
#include "online/computer_level.h"

#include "engine/store.h"

namespace korvani::online {

rules::Level GetComputerLevel() {
    const std::string stored = engine::PlayerPrefs::GetString(kComputerLevelKey, "");
    return stored == kComputerLevelHard ? rules::Level::Hard : rules::Level::Easy;
}

void SetComputerLevel(rules::Level level) {
    engine::PlayerPrefs::SetString(
        kComputerLevelKey, level == rules::Level::Hard ? kComputerLevelHard : kComputerLevelEasy);
}

}  // namespace korvani::online
