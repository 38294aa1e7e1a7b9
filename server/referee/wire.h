// The referee's side of the match event protocol: the event codes and the JSON contents it
// sends, written with the exact member names and order the clients read, and the few request
// contents it reads. Pure functions, no state.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "records/constants.h"

namespace korvani::referee {

using OrderedJson = nlohmann::ordered_json;

using Ev = records::Constants::LudoEvent;
using records::Code;

inline std::string EvName(std::uint8_t code) {
    return records::Constants::GetEventName(code);
}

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
