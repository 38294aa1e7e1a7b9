/*
 * Turns match data into the JSON the clients read, and request text back into checked values. The
 * writers fill an ordered object key by key, so the order of the assignments is the order on the
 * wire. The readers all go through ParseObject first, then pick out members with TextOf, IntOf and
 * BoolOf, and give up on the whole request at the first bad one. They check form and range only;
 * whether the user id belongs to the sender is left to the caller, as HandleSeed does.
 */
#include "referee/wire.h"

#include <charconv>
#include <string_view>

namespace korvani::referee {
namespace {

constexpr int kJsonDepthMax = 16;  // no request the clients send nests deeper than 2

// Counts levels with a scalar or an empty container as 1, so {"a":1} is 2. The limit falls by one
// per level and stops the recursion at 0, however deep the value goes.
int Depth(const nlohmann::json& j, int limit) {
    if (limit <= 0) return 1;
    int deepest = 0;
    if (j.is_structured())
        for (const auto& child : j)
            deepest = std::max(deepest, Depth(child, limit - 1));
    return deepest + 1;
}

// A missing member and one that is not a string look the same to the caller; an empty string is
// returned as it is, so callers that need text test for it.
std::optional<std::string> TextOf(const nlohmann::json& obj, const char* key) {
    auto it = obj.find(key);
    if (it == obj.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

}  // namespace

const char* ColorName(int position) {
    static const char* const kNames[] = {"Red", "Green", "Yellow", "Blue"};
    // The mask keeps the index inside the table for any int: 5 gives Green.
    return kNames[position & 3];
}

OrderedJson Playerdata(const PlayerdataOut& p) {
    OrderedJson j;
    j["ActorNr"] = std::to_string(p.actor);
    j["UserId"] = p.user_id;
    j["UserName"] = p.user_name;
    j["Chips"] = p.chips;
    j["CountryFlag"] = p.country_flag;
    j["ProfilePic"] = p.profile_pic;
    // The same seat number goes out twice, as text here and as a number in "position": seat 2 is
    // "2" and 2.
    j["ColorIndex"] = std::to_string(p.position);
    // The clients add the first record's BetAmount to the pot on every seat-data event; the
    // pot is already fee x players, so repeating the fee here would inflate it.
    j["BetAmount"] = 0.0;
    j["position"] = p.position;
    j["countryName"] = p.country_name;
    j["UndoCount"] = p.undo_count;
    return j;
}

OrderedJson TurnModel(const TurnOut& t) {
    OrderedJson j;
    j["UserId"] = t.user_id;
    j["Color"] = ColorName(t.pos);
    j["Pos"] = t.pos;
    j["Remainingtime"] = t.remaining_s;
    j["TotalActiontime"] = t.total_s;
    j["BgCount"] = t.bg_count;
    j["IsOpponentPinBite"] = t.opponent_pin_bite;
    j["PartnerUserId"] = t.partner_user_id;
    j["UndoCount"] = t.undo_count;
    return j;
}

OrderedJson DiceNumberModel(const DiceOut& d) {
    OrderedJson j;
    j["UserId"] = d.user_id;
    j["Position"] = d.position;
    j["Dice_Number"] = d.dice;
    j["Remainingtime"] = d.remaining_s;
    j["TotalActiontime"] = d.total_s;
    j["IsAutoMove"] = d.auto_move;
    j["IsDiceRotate"] = true;
    j["DiceUndoTime"] = d.undo_s;
    return j;
}

OrderedJson PinToMove(const std::string& user_id, int dice, int pin, int from, int to,
                      int action_time, const std::vector<int>& moving_pins) {
    OrderedJson j;
    j["UserId"] = user_id;
    j["Dice_Number"] = dice;
    j["PinIndex"] = pin;
    j["PosFrom"] = from;
    j["PosTo"] = to;
    j["ActionTime"] = std::to_string(action_time);
    // Starting from array() makes an empty list go out as [] and not as null. Pins 1 and 3 become
    // [{"PinIndex":"1"},{"PinIndex":"3"}], as text, unlike the numeric PinIndex above.
    OrderedJson list = OrderedJson::array();
    for (int p : moving_pins)
        list.push_back(OrderedJson{{"PinIndex", std::to_string(p)}});
    j["PinStartEndPos"] = std::move(list);
    return j;
}

OrderedJson OnlinePinBite(int pin, const std::string& owner, int action_time,
                          const std::string& by) {
    OrderedJson j;
    j["BitePinIndex"] = pin;
    j["UserId"] = owner;
    j["ActionTime"] = std::to_string(action_time);
    j["BiteBy_UserId"] = by;
    return j;
}

OrderedJson PinIndexList(const std::vector<std::pair<int, int>>& pins) {
    OrderedJson list = OrderedJson::array();
    for (auto [name, index] : pins) {
        OrderedJson p;
        p["PinName"] = name;
        p["_PinIndex"] = index;
        list.push_back(std::move(p));
    }
    return list;
}

std::optional<nlohmann::json> ParseObject(const std::string& text) {
    // With exceptions off, bad text yields a discarded value, which the next line turns into an
    // empty result.
    nlohmann::json j = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (j.is_discarded() || !j.is_object()) return std::nullopt;
    // The limit passed is one above the maximum, so a value that is too deep can still count past
    // 16 and be refused before the walk is cut short.
    if (Depth(j, kJsonDepthMax + 1) > kJsonDepthMax) return std::nullopt;
    return j;
}

// Accepts 4 and "4" alike; a fraction such as 4.0 is neither an integer nor text and is refused.
std::optional<int> IntOf(const nlohmann::json& value) {
    if (value.is_number_integer()) {
        const auto v = value.get<std::int64_t>();
        if (v < -1000000 || v > 1000000) return std::nullopt;
        return static_cast<int>(v);
    }
    if (!value.is_string()) return std::nullopt;
    const std::string& s = value.get_ref<const std::string&>();
    int out = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    // The whole text must be the number: "4x", " 4", "+4" and values too big for an int fail. Text
    // has no million bound here, so callers check their own range.
    if (ec != std::errc() || end != s.data() + s.size() || s.empty()) return std::nullopt;
    return out;
}

std::optional<bool> BoolOf(const nlohmann::json& value) {
    if (value.is_boolean()) return value.get<bool>();
    if (!value.is_string()) return std::nullopt;
    std::string s = value.get<std::string>();
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (s == "true") return true;
    if (s == "false") return false;
    return std::nullopt;
}

std::optional<UserOnly> ReadUserId(const std::string& content) {
    auto j = ParseObject(content);
    if (!j) return std::nullopt;
    auto uid = TextOf(*j, "UserId");
    if (!uid || uid->empty()) return std::nullopt;
    return UserOnly{*uid};
}

std::optional<PinSelectedIn> ReadPinSelected(const std::string& content) {
    auto j = ParseObject(content);
    if (!j) return std::nullopt;
    auto uid = TextOf(*j, "UserId");
    auto pin_it = j->find("PinName");
    if (!uid || uid->empty() || pin_it == j->end()) return std::nullopt;
    auto pin = IntOf(*pin_it);
    // Refusing anything outside 0 to 3 here lets callers use the pin as an index within a seat's
    // four pins.
    if (!pin || *pin < 0 || *pin > 3) return std::nullopt;
    PinSelectedIn in{*uid, *pin, false};
    // A missing or null IsBack means false, but one that is present and unreadable refuses the
    // whole request instead of passing as false.
    if (auto back = j->find("IsBack"); back != j->end() && !back->is_null()) {
        auto b = BoolOf(*back);
        if (!b) return std::nullopt;
        in.is_back = *b;
    }
    return in;
}

std::optional<DiceSelectIn> ReadDiceSelect(const std::string& content) {
    auto j = ParseObject(content);
    if (!j) return std::nullopt;
    auto uid = TextOf(*j, "UserId");
    auto no = j->find("DiceNo");
    if (!uid || uid->empty() || no == j->end()) return std::nullopt;
    auto value = IntOf(*no);
    // Only the faces of a die pass, so 0 and 7 are refused whether sent as numbers or as text.
    if (!value || *value < 1 || *value > 6) return std::nullopt;
    return DiceSelectIn{*uid, *value};
}

std::optional<LeaveIn> ReadLeave(const std::string& content) {
    auto j = ParseObject(content);
    if (!j) return std::nullopt;
    auto uid = TextOf(*j, "UserId");
    if (!uid || uid->empty()) return std::nullopt;
    LeaveIn in{*uid, false};
    // IsLeave follows the same rule as IsBack: absent or null leaves it false, "True" sets it, and
    // a value such as 1 voids the request.
    if (auto it = j->find("IsLeave"); it != j->end() && !it->is_null()) {
        auto b = BoolOf(*it);
        if (!b) return std::nullopt;
        in.is_leave = *b;
    }
    return in;
}

}  // namespace korvani::referee
