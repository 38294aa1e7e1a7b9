#pragma once

#include <string>
#include <vector>

// The match's view of the process-wide settings chosen in the lobby (`Constants`, `Utility`) and
// of the stored values it reads (`Preferences`). One place, so the match code reads them by
// meaning and tests set them in one go. Main thread.
namespace korvani::match::settings {

inline constexpr const char* kGamePlayLocal = "GamePlay_Local";
inline constexpr const char* kGamePlayVsComp = "GamePlay_Vs_Comp";
inline constexpr const char* kGamePlayMultiPlayer = "GamePlay_MultiPlayer";
inline constexpr const char* kGameTypeComputer = "play_with_computer";

std::string GamePlay();
std::string GameType();
std::string GameMode();
bool IsTeamUpEnabled();
double UserBetAmount();
double UserWinningAmount();
void SetUserWinningAmount(double amount);
int NumberOfPlayersPlaying();
// The offline players' names, in list order.
std::vector<std::string> PlayerNames();
int TokenColor();
int UndoCount();
std::string OwnUserId();
std::string OwnPhoto();
// "false" when the server switched money wording off.
bool IsPaymentActive();
std::string BrandName();

// The player count an offline dialog stored under "Players" (2..4), read once: the key is deleted.
// Without one (or with a count out of range) the current count stays.
void TakeStoredPlayerCount();

// Sets the settings of a local match of `players` players (tests, tools and the --local flag).
void UseLocalMatch(int players);

}  // namespace korvani::match::settings

#include <optional>

#include "records/match_records.h"

namespace korvani::match::settings {
// The current turn as stored under "Turn" (online); none when absent or unreadable.
std::optional<records::ModelSocialProfile::TurnModel> StoredTurn();
void SetStoredColor(const std::string& color_name);
}  // namespace korvani::match::settings
