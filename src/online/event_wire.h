#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "records/constants.h"

// The wire form of the match events between a client and the room referee: the contents of the
// requests a client raises, and the check every broadcast passes before it may touch the board.
// Pure functions, no state; used by the event controller and its tests.
namespace korvani::online::wire {

using Ev = records::Constants::LudoEvent;

// ---- Request contents (members in the order written) ----
std::string GameInitContent(const std::string& user_id);    // SEND_GAME_INIT {"UserId"}
std::string DiceNumberContent(const std::string& user_id);  // SEND_DICE_NUMBER {"UserId"}
// PIN_SELECTED: every value a text, the booleans "True" / "False".
struct PinSelection {
    std::string user_id;
    int pin = 0;
    int pos_from = 0;
    int pos_to = 0;
    int dice = 0;
    bool repeat_my_turn = false;
    bool is_move = false;
    bool is_back = false;
};
std::string PinSelectedContent(const PinSelection& selection);
std::string SelectDiceContent(const std::string& user_id, int value);     // DiceNoSelected
std::string UndoDiceContent(const std::string& user_id);                  // {"UserId"}
std::string LeaveRoomContent(const std::string& user_id, bool is_leave);  // PinWinHome
std::string ForeGroundContent(const std::string& user_id);  // BackgroundUserId, counts 0
std::string PinWinContent(const std::string& user_id);      // PinWinHome {UserId}
inline constexpr const char* kNullContent = "null";  // ON_PRESS_PLAY_GAME, START_PRIVATE_GAME

// ---- Broadcast checks ----
// Limits a broadcast must keep before it reaches the board.
inline constexpr int kPositionMin = 0, kPositionMax = 3;
inline constexpr int kPinMin = 0, kPinMax = 3;
inline constexpr int kBoardIndexMin = -1, kBoardIndexMax = 57;
inline constexpr int kDiceMin = 1, kDiceMax = 6;
inline constexpr int kRankMin = 1, kRankMax = 4;
inline constexpr int kBgCountMax = 6;

// Whether a user id names a seat of the match; an empty function accepts every id.
using KnownUser = std::function<bool(const std::string& user_id)>;

// Empty when the content of broadcast or client event `code` reads as its record and keeps every
// limit above (a user id, where the record carries one for a seat, must be known); otherwise
// the reason, fit for a log line. Codes whose content is not read pass whatever they carry.
std::string CheckBroadcast(std::uint8_t code, const std::string& content, const KnownUser& known);

}  // namespace korvani::online::wire
