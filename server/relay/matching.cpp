/*
 * Holds the relay's rules for names, lobbies and properties, and its JSON reading and writing.
 * ReadRoomSettings turns a client's options into checked settings, relying on IsValidName,
 * IsRefereedLobby and Dump on the way. MatchesExpected compares the properties a player asks for
 * with those of a room, and EventMessage writes an event as Dump would, with a shorter path for
 * ASCII. The functions keep no state between calls; their results depend on the arguments alone.
 */
#include "relay/matching.h"

#include <algorithm>
#include <cstdio>

namespace korvani::relay {

using json = nlohmann::json;

namespace {

// Texts that differ may still match if both hold JSON objects: they are compared key by key,
// skipping GameRoom and keys that only one side has. So {"map":1,"GameRoom":"a"} matches
// {"map":1,"GameRoom":"b"} but not {"map":2}.
bool ValuesMatch(const json& expected, const json& actual) {
    if (expected == actual) return true;
    if (!expected.is_string() || !actual.is_string()) return false;
    // With exceptions off, text that is not JSON parses to a discarded value, which fails the
    // is_object test below.
    const json a = json::parse(expected.get_ref<const std::string&>(), nullptr, false);
    const json b = json::parse(actual.get_ref<const std::string&>(), nullptr, false);
    if (!a.is_object() || !b.is_object()) return false;
    for (auto it = a.begin(); it != a.end(); ++it) {
        if (it.key() == "GameRoom") continue;
        auto other = b.find(it.key());
        if (other == b.end()) continue;
        if (*other != it.value()) return false;
    }
    return true;
}

}  // namespace

// Only a contradiction rules a room out; a key the room lacks does not. Expecting {mode: 2, map:
// 5} accepts a room with {mode: 2} and refuses one with {mode: 3}.
bool MatchesExpected(const json& expected, const json& room_properties) {
    if (!expected.is_object() || expected.empty()) return true;
    if (!room_properties.is_object()) return true;
    for (auto it = expected.begin(); it != expected.end(); ++it) {
        auto actual = room_properties.find(it.key());
        if (actual == room_properties.end()) continue;
        if (!ValuesMatch(it.value(), *actual)) return false;
    }
    return true;
}

bool IsRefereedLobby(const std::string& lobby, const Config& config) {
    for (const auto& prefix : config.refereed_lobby_prefixes) {
        // Searching backwards from position 0 can match only at the start, so prefix pub fits pub1
        // but not mypub. An empty prefix is skipped because it would match every lobby.
        if (!prefix.empty() && lobby.rfind(prefix, 0) == 0) return true;
    }
    return false;
}

bool IsUnlistedLobby(const std::string& lobby, const Config& config) {
    for (const auto& prefix : config.unlisted_lobby_prefixes) {
        if (!prefix.empty() && lobby.rfind(prefix, 0) == 0) return true;
    }
    return false;
}

// The limit counts bytes, not characters: a two-byte UTF-8 letter uses two.
bool IsValidName(const std::string& name, std::size_t bytes_max) {
    if (name.empty() || name.size() > bytes_max) return false;
    // Read as unsigned, since with a signed char the bytes of UTF-8 letters would be negative and
    // fail the control character test.
    for (unsigned char c : name) {
        if (c < 0x20 || c == 0x7f) return false;
    }
    return true;
}

// Scans the text without parsing it. With depth_max 2, [[1]] passes and [[[1]]] fails at its third
// bracket. Whether the text is well-formed JSON is left to the parser.
bool NestingWithin(std::string_view text, int depth_max) {
    int depth = 0;
    bool in_string = false;
    bool escaped = false;
    for (char c : text) {
        if (in_string) {
            // The character after a backslash is skipped, so an escaped quote does not end the
            // string and brackets after it are still not counted.
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                in_string = false;
            }
            continue;
        }
        if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            if (++depth > depth_max) return false;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return true;
}

std::string Dump(const json& value) {
    // Invalid UTF-8 is written as the replacement character; the library's default handler would
    // throw instead.
    return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::string EventMessage(std::uint8_t code, const std::string& content, int sender) {
    // Bytes from 0x80 up may be invalid UTF-8 and need Dump's replacement. Pure ASCII cannot be,
    // so it is written directly below.
    const bool ascii = std::all_of(content.begin(), content.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (!ascii) {
        return Dump({{"op", "event"}, {"code", code}, {"content", content}, {"sender", sender}});
    }
    // The members in Dump's order (by name), the content escaped the way it escapes text.
    std::string out;
    // Everything around the content takes at most 59 bytes: 44 of fixed text, 3 for the code, 11
    // for the sender and 1 for the closing brace. Content without escapes thus needs no second
    // allocation.
    out.reserve(content.size() + 64);
    out += R"({"code":)";
    out += std::to_string(code);
    out += R"(,"content":")";
    for (const char c : content) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) {
                    char escaped[8];
                    std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
                    out += escaped;
                } else {
                    out += c;
                }
        }
    }
    out += R"(","op":"event","sender":)";
    out += std::to_string(sender);
    out += '}';
    return out;
}

// Stops at the first problem and returns its text without settings; on success the text is empty.
// Options that are missing or null count as not given.
SettingsResult ReadRoomSettings(const json& options, const Config& config) {
    if (!options.is_object()) return {std::nullopt, "options must be an object"};
    RoomSettings s;
    auto integer = [&](const char* key, int fallback, int& out) -> bool {
        auto found = options.find(key);
        if (found == options.end() || found->is_null()) {
            out = fallback;
            return true;
        }
        if (!found->is_number_integer()) return false;
        const auto v = found->get<std::int64_t>();
        // Checked while still 64 bits wide, so 3000000000 is refused rather than cut down to an
        // int.
        if (v < -1 || v > 1'000'000'000) return false;
        out = static_cast<int>(v);
        return true;
    };
    auto boolean = [&](const char* key, bool& out) -> bool {
        auto found = options.find(key);
        if (found == options.end() || found->is_null()) return true;
        if (!found->is_boolean()) return false;
        out = found->get<bool>();
        return true;
    };
    auto text = [&](const char* key, std::string& out) -> bool {
        auto found = options.find(key);
        if (found == options.end() || found->is_null()) return true;
        if (!found->is_string()) return false;
        out = found->get<std::string>();
        return true;
    };
    int player_ttl = 0;
    int empty_ttl = 0;
    if (!integer("max_members", 0, s.max_members))
        return {std::nullopt, "max_members must be a number"};
    if (!integer("player_ttl_ms", 0, player_ttl))
        return {std::nullopt, "player_ttl_ms must be a number"};
    if (!integer("empty_room_ttl_ms", 0, empty_ttl)) {
        return {std::nullopt, "empty_room_ttl_ms must be a number"};
    }
    if (!text("lobby", s.lobby) || !text("plugin", s.plugin)) {
        return {std::nullopt, "lobby and plugin must be texts"};
    }
    if (!boolean("visible", s.visible) || !boolean("open", s.open)) {
        return {std::nullopt, "visible and open must be true or false"};
    }
    // The reader above lets -1 through for the two times, so it has to be refused here for the
    // member count. A 0, also the value when nothing is given, becomes the service's maximum
    // below.
    if (s.max_members < 0 || s.max_members > config.members_max) {
        return {std::nullopt,
                "max_members must be between 1 and " + std::to_string(config.members_max)};
    }
    if (s.max_members == 0) s.max_members = config.members_max;
    // The game asks 1 ms, which would make every rejoin impossible; -1 ("for ever") and
    // anything above the maximum get the maximum.
    if (player_ttl < 0 || player_ttl > config.player_ttl_max_ms)
        player_ttl = config.player_ttl_max_ms;
    // With a minimum of 10000 and a maximum of 60000, a request for 1 gives 10000 and -1 gives
    // 60000; leaving it out reads as 0 and gives 10000.
    s.player_ttl_ms = std::max(player_ttl, config.player_ttl_min_ms);
    // There is no minimum here, so 0 stays 0.
    if (empty_ttl < 0 || empty_ttl > config.empty_room_ttl_max_ms) {
        empty_ttl = config.empty_room_ttl_max_ms;
    }
    s.empty_room_ttl_ms = empty_ttl;
    if (!s.lobby.empty() && !IsValidName(s.lobby, config.room_name_bytes_max)) {
        return {std::nullopt, "lobby name is not valid"};
    }
    if (s.plugin.empty() && IsRefereedLobby(s.lobby, config)) {
        return {std::nullopt, "rooms of a public game lobby must run the referee (plugin)"};
    }
    if (auto found = options.find("lobby_properties");
        found != options.end() && !found->is_null()) {
        if (!found->is_array()) return {std::nullopt, "lobby_properties must be a list of texts"};
        for (const auto& key : *found) {
            if (!key.is_string()) return {std::nullopt, "lobby_properties must be a list of texts"};
            s.lobby_properties.insert(key.get<std::string>());
        }
    }
    if (auto found = options.find("properties"); found != options.end() && !found->is_null()) {
        if (!found->is_object()) return {std::nullopt, "properties must be an object"};
        s.properties = *found;
        // A null property means not set. Dropping these before the size check means
        // {"a":1,"b":null} counts as the 7 bytes of {"a":1}.
        for (auto it = s.properties.begin(); it != s.properties.end();) {
            if (it.value().is_null()) {
                it = s.properties.erase(it);
            } else {
                ++it;
            }
        }
        if (Dump(s.properties).size() > config.properties_bytes_max) {
            return {std::nullopt, "properties are too large"};
        }
    }
    return {std::move(s), ""};
}

}  // namespace korvani::relay
