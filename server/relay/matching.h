// Pure helpers of the relay: the expected-property test of random joins, the room settings a
// create request asks for (checked against the service's limits), and the guards every message
// from a client passes. No state, no threads.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "relay/config.h"

namespace korvani::relay {

// A random join's expected properties match a room when every key both carry has equal values.
// Values that are JSON texts of objects (the game's "RoomProperties") are compared member by
// member over the members both carry, leaving out "GameRoom" (each room names itself there, so
// the texts are never equal). Keys only one side carries do not filter: the lobby pools rooms.
bool MatchesExpected(const nlohmann::json& expected, const nlohmann::json& room_properties);

// The settings of a room, after the service's limits were applied.
struct RoomSettings {
    std::string lobby;
    int max_members = 0;
    int player_ttl_ms = 0;  // effective: at least Config::player_ttl_min_ms
    int empty_room_ttl_ms = 0;
    std::string plugin;
    bool visible = true;
    bool open = true;
    std::set<std::string> lobby_properties;
    nlohmann::json properties = nlohmann::json::object();
};

struct SettingsResult {
    std::optional<RoomSettings> settings;
    std::string error;
};
SettingsResult ReadRoomSettings(const nlohmann::json& options, const Config& config);

// True for a lobby of the game's public tables (Config::refereed_lobby_prefixes): its rooms must
// run a plug-in.
bool IsRefereedLobby(const std::string& lobby, const Config& config);

// True for a lobby of tables entered by code (Config::unlisted_lobby_prefixes): no room lists,
// no random joins.
bool IsUnlistedLobby(const std::string& lobby, const Config& config);

// Names of rooms and lobbies: 1..bytes_max bytes of printable text (no control characters).
bool IsValidName(const std::string& name, std::size_t bytes_max);

// True when `text` nests arrays and objects at most `depth_max` deep (checked before parsing, so
// that a hostile message cannot make the parser or the printer recurse deeply).
bool NestingWithin(std::string_view text, int depth_max);

// JSON text that never throws (invalid UTF-8 from a plug-in is replaced).
std::string Dump(const nlohmann::json& value);

// The "event" message, byte for byte what Dump writes for
// {"op":"event","code":code,"content":content,"sender":sender}, written straight into its text:
// the most frequent message skips building a JSON object. (A content with bytes outside ASCII
// goes through Dump, which checks its UTF-8.)
std::string EventMessage(std::uint8_t code, const std::string& content, int sender);

}  // namespace korvani::relay
