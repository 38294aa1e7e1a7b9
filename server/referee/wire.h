// The referee's side of the match event protocol: the event codes and the JSON contents it
// sends, written with the exact member names and order the clients read, and the few request
// contents it reads. Pure functions, no state.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace korvani::referee {

using OrderedJson = nlohmann::ordered_json;

// Match event codes, as the clients number them.
enum class Ev : std::uint8_t {
    SEND_GAME_INIT = 1,
    SET_PLAYER_DATA = 2,
    SET_POSITION = 3,
    SET_TURN = 4,
    SEND_DICE_NUMBER = 5,
    PIN_SELECTED = 6,
    RESPONSE_TURN_SKIP = 7,
    RESPONSE_PIN_BITE = 8,
    START_PRIVATE_GAME = 9,
    PLAYER_WIN = 10,
    WARNING_MESSAGE = 11,
    WINNER_DECLARED = 12,
    START_GAME = 13,
    PIN_WIN_HOME = 14,
    LEAVE_ROOM = 15,
    FLASH_MESSAGE = 16,
    BACKGROUND = 17,
    FOREGROUND = 18,
    FOREGROUND_COUNT = 20,
    DESTROY_PIN = 21,
    LEAVE_PLAYER = 22,
    EXTRA_TIMER = 23,
    SEND_MESSAGE_EVENT = 25,
    SEND_TEXT_MESSAGE_EVENT = 26,
    SEND_EMOJI_MESSAGE_EVENT = 27,
    BOT_OPPONENT_CONTAINER_PIN_COUNT = 28,
    NO_PLAYER_FOUND = 29,
    SET_WIN_AMOUNT_ON_START = 30,
    HIDE_PRIVATE_GAME_DIALOG = 31,
    SHOW_WAITING_TIMER = 32,
    SET_GAME_MODE_AND_TIMER = 33,
    ON_PRESS_PLAY_GAME = 34,
    SET_PLAYER_WIN_RANK = 35,
    SELECT_DICE_NUMBER = 36,
    UNDO_DICE_NUMBER = 37,
    NEW_GAME_WIN = 50,
    RESPONSE_DICE_NUMBER = 105,
    RESPONSE_PIN_SELECTED = 106,
    FORE_GROUND_STATUS_OFF_UPDATE = 118,
    FORE_GROUND_STATUS_ON_UPDATE = 119,
    UPDATED_PLAYER_DATA = 180,
    GAME_RUNNING = 181,
};

constexpr std::uint8_t Code(Ev ev) {
    return static_cast<std::uint8_t>(ev);
}
const char* EvName(std::uint8_t code);  // "SET_TURN", or "UNKNOWN"

// Colour names by position (the clients colour seats themselves; the name rides along).
const char* ColorName(int position);

struct PlayerdataOut {
    int actor = 0;
    std::string user_id, user_name, country_flag, profile_pic, country_name;
    double chips = 0;
    int position = 0;
    int undo_count = 0;
};
OrderedJson Playerdata(const PlayerdataOut& p);

struct TurnOut {
    std::string user_id;
    int pos = 0;
    int remaining_s = 0;
    int total_s = 0;
    int bg_count = 0;
    bool opponent_pin_bite = false;
    std::string partner_user_id;
    int undo_count = 0;
};
OrderedJson TurnModel(const TurnOut& t);

struct DiceOut {
    std::string user_id;
    int position = 0;
    int dice = 0;
    int remaining_s = 0;
    int total_s = 0;
    bool auto_move = false;
    int undo_s = 0;
};
OrderedJson DiceNumberModel(const DiceOut& d);

// PinToMove: the tapped pin first, every moving pin in PinStartEndPos.
OrderedJson PinToMove(const std::string& user_id, int dice, int pin, int from, int to,
                      int action_time, const std::vector<int>& moving_pins);
OrderedJson OnlinePinBite(int pin, const std::string& owner, int action_time,
                          const std::string& by);
OrderedJson PinIndexList(const std::vector<std::pair<int, int>>& pins);  // (PinName, _PinIndex)

// Request contents. Each returns nothing when the content is not what the client sends.
struct UserOnly {
    std::string user_id;
};
std::optional<UserOnly> ReadUserId(const std::string& content);

struct PinSelectedIn {
    std::string user_id;
    int pin = -1;
    bool is_back = false;
};
std::optional<PinSelectedIn> ReadPinSelected(const std::string& content);

struct DiceSelectIn {
    std::string user_id;
    int dice_no = 0;
};
std::optional<DiceSelectIn> ReadDiceSelect(const std::string& content);

struct LeaveIn {
    std::string user_id;
    bool is_leave = false;
};
std::optional<LeaveIn> ReadLeave(const std::string& content);

// Values the clients send as text or as JSON values alike.
std::optional<int> IntOf(const nlohmann::json& value);
std::optional<bool> BoolOf(const nlohmann::json& value);
std::optional<nlohmann::json> ParseObject(const std::string& text);

}  // namespace korvani::referee
