/*
 * Plays one simulated player's side of a match: Apply parses an event, updates the stored state
 * and returns the requests to raise in answer. A turn event that names this user leads to Roll,
 * and the dice answer for this user leads to PickFor, which turns the board copy into a match
 * state through Mirror and lets the six rules choose. The board changes only when an event
 * announces it, not when a pick is built. Order matters: the seat list has to arrive before picks,
 * captures and refreshes can be resolved, and a turn event before announced moves can be.
 */
#include "load/match_follower.h"

#include <charconv>

#include "records/constants.h"
#include "rules/computer.h"
#include "rules/moves.h"

namespace korvani::load {

namespace {

using json = nlohmann::json;
using Ev = records::Constants::LudoEvent;

// The result points into j, so it is valid only while j lives unchanged. A value that is not an
// object gives null, which lets callers pass array elements of any kind without checking them
// first.
const json* Find(const json& j, const char* key) {
    if (!j.is_object()) return nullptr;
    auto found = j.find(key);
    return found == j.end() ? nullptr : &*found;
}

// The referee sends some numbers as text ("PinIndex"); both forms are read.
int IntOf(const json& j, const char* key, int fallback) {
    const json* v = Find(j, key);
    if (!v) return fallback;
    if (v->is_number_integer()) return v->get<int>();
    if (v->is_string()) {
        const auto& s = v->get_ref<const std::string&>();
        // The whole text has to be a number: "3" gives 3, while "", "3x", "+3" or a value too
        // large for an int gives the fallback.
        int out = fallback;
        auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
        if (ec == std::errc() && end == s.data() + s.size()) return out;
    }
    return fallback;
}

std::string TextOf(const json& j, const char* key) {
    const json* v = Find(j, key);
    return v && v->is_string() ? v->get<std::string>() : std::string();
}

// Only the exact text "True" counts as true, the same spelling PickFor writes; "true" or a number
// reads as false.
bool BoolOf(const json& j, const char* key) {
    const json* v = Find(j, key);
    if (!v) return false;
    if (v->is_boolean()) return v->get<bool>();
    return v->is_string() && v->get_ref<const std::string&>() == "True";
}

// Zero is not a board index, and neither is the -2 that callers use as the fallback for a missing
// field, so an absent index fails here and leaves the board alone.
bool IsBoardIndex(int index) {
    return index == -1 || (index >= 1 && index <= 57);
}

}  // namespace

MatchFollower::MatchFollower(std::string user_id, rules::GameMode mode)
    : user_id_(std::move(user_id)), mode_(mode) {
    // The member initialiser leaves zeros, which IsBoardIndex does not accept, so each pin is set
    // to -1, the value a captured pin also gets.
    board_.fill(-1);
}

Request MatchFollower::Init() const {
    return {Request::Kind::Init, records::Code(Ev::SEND_GAME_INIT),
            json{{"UserId", user_id_}}.dump()};
}

Request MatchFollower::Roll() {
    ++rolls_;
    return {Request::Kind::Roll, records::Code(Ev::SEND_DICE_NUMBER),
            json{{"UserId", user_id_}}.dump()};
}

// The player count is the number of users in the seat map, so the state is complete only once
// SET_PLAYER_DATA has listed everyone. The turn is left for PickFor to set.
rules::MatchState MatchFollower::Mirror() const {
    rules::MatchState m;
    const int players = static_cast<int>(pos_of_user_.size());
    m.player_count = static_cast<std::uint8_t>(players);
    m.seats_in_play = rules::SeatsForPlayers(players);
    m.mode = mode_;
    for (int i = 0; i < rules::kPinCount; ++i)
        m.board_index[i] = static_cast<std::int8_t>(board_[i]);
    // Finished seats are worked out from the pins, not from announced ranks, so the board has to
    // be copied first. Seat 2 with all its pins home sets bit 1 << 2, which is 4.
    for (int seat = 0; seat < rules::kSeatCount; ++seat)
        if (rules::PinsHome(m, seat) == rules::kPinsPerSeat)
            m.finished |= static_cast<std::uint8_t>(1u << seat);
    return m;
}

// Gives one pick or nothing. Nothing comes back when this user has no seat yet, when the dice is
// outside 1..6 (a missing Dice_Number reads as 0) or when the rules find no move.
std::vector<Request> MatchFollower::PickFor(int dice) {
    auto own = pos_of_user_.find(user_id_);
    if (own == pos_of_user_.end() || dice < 1 || dice > 6) return {};
    const int seat = own->second;
    rules::MatchState m = Mirror();
    m.turn = static_cast<std::uint8_t>(seat);
    const rules::Decision decision = rules::DecideSixRules(m, seat, dice);
    const auto move = rules::DecisionMove(m, seat, dice, decision);
    if (!move) return {};
    ++picks_;
    // Numbers and flags all go out as text. PosTo is a constant "0" here; the mirror takes the
    // landing index from the PosTo of RESPONSE_PIN_SELECTED.
    json pick{{"UserId", user_id_},
              {"PinName", std::to_string(move->pin)},
              {"PosFrom", std::to_string(move->from)},
              {"PosTo", "0"},
              {"Dice_Number", std::to_string(dice)},
              {"IsRepeatMyTurn", "False"},
              {"IsMove", "True"},
              {"IsBack", move->direction == rules::Direction::Back ? "True" : "False"}};
    return {{Request::Kind::Pick, records::Code(Ev::PIN_SELECTED), pick.dump()}};
}

std::vector<Request> MatchFollower::Apply(std::uint8_t code, const std::string& content) {
    // The false argument turns parse exceptions off, so malformed text becomes a discarded value
    // and the event is dropped.
    const json c = json::parse(content, nullptr, false);
    if (c.is_discarded()) return {};
    switch (static_cast<Ev>(code)) {
        case Ev::SET_POSITION:
            if (c.is_array() && !c.empty()) position_ = IntOf(c[0], "Pos", position_);
            return {};
        case Ev::SET_PLAYER_DATA:
            if (!c.is_array()) return {};
            for (const auto& p : c) {
                const int pos = IntOf(p, "position", -1);
                // A repeated list overwrites a user's seat instead of adding an entry, which keeps
                // the player count in Mirror right.
                if (pos >= 0 && pos < rules::kSeatCount) pos_of_user_[TextOf(p, "UserId")] = pos;
            }
            return {};
        case Ev::GAME_RUNNING:
            running_ = BoolOf(c, "isGameRunning");
            return {};
        case Ev::SET_TURN:
            turn_user_ = TextOf(c, "UserId");
            turn_pos_ = IntOf(c, "Pos", -1);
            if (turn_user_ == user_id_ && !removed_) return {Roll()};
            return {};
        case Ev::RESPONSE_DICE_NUMBER:
            if (TextOf(c, "UserId") != user_id_) return {};
            // Counted before the early returns, so an automatic move still ends the owner's
            // request-to-answer timing.
            ++answers_;
            if (BoolOf(c, "IsAutoMove") || removed_) return {};
            return PickFor(IntOf(c, "Dice_Number", 0));
        case Ev::RESPONSE_PIN_SELECTED: {
            if (TextOf(c, "UserId") == user_id_) ++answers_;
            const int to = IntOf(c, "PosTo", -2);
            const json* moving = Find(c, "PinStartEndPos");
            // The pins carry no seat of their own here: they belong to the seat whose turn it is,
            // so without a known turn_pos_ the move is skipped. Each listed pin lands on the same
            // index.
            if (!IsBoardIndex(to) || turn_pos_ < 0 || !moving || !moving->is_array()) return {};
            for (const auto& p : *moving) {
                const int pin = IntOf(p, "PinIndex", -1);
                if (pin >= 0 && pin < rules::kPinsPerSeat)
                    board_[rules::PinId(turn_pos_, pin)] = to;
            }
            return {};
        }
        case Ev::RESPONSE_PIN_BITE: {
            // UserId selects the seat whose pin goes back to -1, so it is read as the owner of the
            // captured pin.
            auto owner = pos_of_user_.find(TextOf(c, "UserId"));
            const int pin = IntOf(c, "BitePinIndex", -1);
            if (owner != pos_of_user_.end() && pin >= 0 && pin < rules::kPinsPerSeat)
                board_[rules::PinId(owner->second, pin)] = -1;
            return {};
        }
        case Ev::BOT_OPPONENT_CONTAINER_PIN_COUNT:
            if (!c.is_array()) return {};
            for (const auto& e : c) {
                auto owner = pos_of_user_.find(TextOf(e, "UserId"));
                const int pin = IntOf(e, "PinName", -1);
                if (owner != pos_of_user_.end() && pin >= 0 && pin < rules::kPinsPerSeat)
                    board_[rules::PinId(owner->second, pin)] = -1;
            }
            return {};
        case Ev::UPDATED_PLAYER_DATA:
            // The refresh after a return: where every pin stands now.
            if (!c.is_array()) return {};
            for (const auto& p : c) {
                auto owner = pos_of_user_.find(TextOf(p, "UserId"));
                const json* pins = Find(p, "PinIndexes");
                // An unusable entry is skipped by itself; its pins keep the index they had while
                // the others are refreshed.
                if (owner == pos_of_user_.end() || !pins || !pins->is_array()) continue;
                for (const auto& pin : *pins) {
                    const int nr = IntOf(pin, "PinName", -1);
                    const int index = IntOf(pin, "_PinIndex", -2);
                    if (nr >= 0 && nr < rules::kPinsPerSeat && IsBoardIndex(index))
                        board_[rules::PinId(owner->second, nr)] = index;
                }
            }
            return {};
        case Ev::FOREGROUND_COUNT:
            turn_user_ = TextOf(c, "UserId");
            // A missing Pos keeps the known turn seat here, whereas SET_TURN falls back to -1 and
            // so blocks announced moves until a position arrives.
            turn_pos_ = IntOf(c, "Pos", turn_pos_);
            if (BoolOf(c, "IsDiceEnable") && turn_user_ == user_id_ && !removed_) return {Roll()};
            return {};
        case Ev::FORE_GROUND_STATUS_OFF_UPDATE:
            ++refreshes_;
            return {};
        case Ev::SET_PLAYER_WIN_RANK:
            ranks_[TextOf(c, "UserId")] = IntOf(c, "Rank", 0);
            return {};
        case Ev::NEW_GAME_WIN:
            result_ = c;
            over_ = true;
            return {};
        case Ev::NO_PLAYER_FOUND:
            aborted_ = true;
            return {};
        case Ev::LEAVE_PLAYER:
            // Nothing clears this flag again: rolls and picks stop for good, while board, rank and
            // result events are still applied.
            removed_ = true;
            return {};
        case Ev::WARNING_MESSAGE:
            ++warnings_;
            return {};
        default:
            return {};
    }
}

}  // namespace korvani::load
