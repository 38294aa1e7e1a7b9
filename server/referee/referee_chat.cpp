// The referee's part of the in-match chat. The relay hands the three chat codes to the referee
// instead of delivering them (TakesOverEvent), so a line reaches the table only in the name of
// the seat that really sent it: the referee checks the sender against its seats, the content's
// user id against the sender's authenticated id, the length and the seat's rate, and then raises
// the line as the room (actor 0) with the identity filled in from the seat. Members without a
// seat (spectators, players who left) are heard by nobody; a flood is dropped with one warning.
#include <algorithm>

#include <spdlog/spdlog.h>

#include "common/log_text.h"
#include "referee/referee.h"

namespace korvani::referee {
namespace {

using relay::ActorNr;
using relay::MemberInfo;

bool IsChatCode(std::uint8_t code) {
    return code == Code(Ev::SEND_MESSAGE_EVENT) || code == Code(Ev::SEND_TEXT_MESSAGE_EVENT) ||
           code == Code(Ev::SEND_EMOJI_MESSAGE_EVENT);
}

std::string ChatTextMember(const nlohmann::json& obj, const char* key) {
    auto it = obj.find(key);
    if (it == obj.end() || !it->is_string()) return {};
    return it->get<std::string>();
}

// A line shown on every board: printable text (the parser already refused broken UTF-8), no
// control characters that could break the chat log's layout.
bool PrintableLine(const std::string& text) {
    return std::none_of(text.begin(), text.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u < 0x20 || u == 0x7f;
    });
}

// A sticker key names a picture of the client's library: letters, digits, '_' and '-'.
bool StickerKey(const std::string& key) {
    return std::all_of(key.begin(), key.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '_' || c == '-';
    });
}

}  // namespace

bool Referee::TakesOverEvent(std::uint8_t code) const {
    return IsChatCode(code);
}

bool Referee::TakeChatToken(Seat& seat) {
    const auto now = room_.Now();
    const double burst = std::max(config_.chat_burst_max, 1);
    if (seat.chat_tokens < 0) {
        seat.chat_tokens = burst;
        seat.chat_refilled_at = now;
    }
    if (config_.chat_refill_ms > 0) {
        const double elapsed_ms =
            std::chrono::duration<double, std::milli>(now - seat.chat_refilled_at).count();
        seat.chat_tokens = std::min(burst, seat.chat_tokens + elapsed_ms / config_.chat_refill_ms);
    }
    seat.chat_refilled_at = now;
    // The flood is over once the burst has refilled: its next excess gets a warning again.
    if (seat.chat_tokens >= burst) seat.chat_warned = false;
    if (seat.chat_tokens < 1) return false;
    seat.chat_tokens -= 1;
    return true;
}

void Referee::HandleChat(const MemberInfo& member, std::uint8_t code, const std::string& content) {
    const int pos = SeatOfActor(member.actor);
    if (pos < 0 || seats_[pos].left || seats_[pos].bot || member.user_id.empty()) {
        // Spectators and players out of the match are heard by nobody; no warning either, so a
        // member outside the match learns nothing about the table from its refusals.
        spdlog::info("referee {}: chat from actor {} without a seat dropped", LogText(room_.Name()),
                     member.actor);
        return;
    }
    Seat& seat = seats_[pos];
    auto in = ParseObject(content);
    if (!in) return Refuse(member.actor, code, "malformed content");
    if (ChatTextMember(*in, "UserId") != member.user_id)
        return Refuse(member.actor, code, "user id is not the sender's");

    OrderedJson out;
    out["UserId"] = seat.user_id;
    if (code == Code(Ev::SEND_EMOJI_MESSAGE_EVENT)) {
        const std::string key = ChatTextMember(*in, "EmojIndex");
        if (key.empty() || static_cast<int>(key.size()) > config_.chat_sticker_key_bytes_max ||
            !StickerKey(key))
            return Refuse(member.actor, code, "unknown sticker");
        out["Emoji"] = nullptr;
        out["EmojIndex"] = key;
    } else {
        const std::string message = ChatTextMember(*in, "Message");
        if (message.empty()) return Refuse(member.actor, code, "empty message");
        if (static_cast<int>(message.size()) > config_.chat_message_bytes_max)
            return Refuse(member.actor, code, "message too long");
        if (!PrintableLine(message))
            return Refuse(member.actor, code, "message holds control characters");
        // The typed line's name is the seat's (the profile the relay vouched for).
        if (code == Code(Ev::SEND_MESSAGE_EVENT)) out["UserName"] = seat.name;
        out["Message"] = message;
    }
    if (!TakeChatToken(seat)) {
        if (seat.chat_warned) return;
        seat.chat_warned = true;
        return Refuse(member.actor, code, "too many chat messages, wait a moment");
    }
    room_.RaiseEvent(code, out.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace),
                     Audience());
}

}  // namespace korvani::referee
