/*
 * Holds one compile-time table of match event codes and the reset of the process-wide settings.
 * Name, kind and parse lookups scan the table from the front, so its order decides which entry
 * answers when two share a code. The table is read-only; Reset is the one function here that
 * writes shared state.
 */
#include "records/constants.h"

#include <array>

namespace korvani::records {
namespace {

using E = Constants::LudoEvent;
using K = Constants::LudoEventKind;

// Takes the text and the code from the same enumerator, so a listed name cannot drift from its
// value: PIN_SELECTED gives the text "PIN_SELECTED" and code 6.
#define KORVANI_EVENT(name, kind)     \
    Constants::LudoEventInfo {        \
#name, Code(E::name), K::kind \
    }
// RESPONSE_PIN_BITE must stay ahead of PIN_BITE: both have code 8, and a search by code stops at
// the first match. A new enumerator needs a line here too, or its code is reported as unknown.
constexpr std::array kEvents{
    KORVANI_EVENT(SEND_GAME_INIT, Request),
    KORVANI_EVENT(SET_PLAYER_DATA, Broadcast),
    KORVANI_EVENT(SET_POSITION, Broadcast),
    KORVANI_EVENT(SET_TURN, Broadcast),
    KORVANI_EVENT(GAME_RUNNING, Broadcast),
    KORVANI_EVENT(SEND_DICE_NUMBER, Request),
    KORVANI_EVENT(RESPONSE_DICE_NUMBER, Broadcast),
    KORVANI_EVENT(PIN_SELECTED, Request),
    KORVANI_EVENT(RESPONSE_PIN_SELECTED, Broadcast),
    KORVANI_EVENT(RESPONSE_TURN_SKIP, Broadcast),
    KORVANI_EVENT(RESPONSE_PIN_BITE, Broadcast),
    KORVANI_EVENT(PIN_BITE, Broadcast),
    KORVANI_EVENT(PLAYER_WIN, Client),
    KORVANI_EVENT(START_PRIVATE_GAME, Client),
    KORVANI_EVENT(WARNING_MESSAGE, Broadcast),
    KORVANI_EVENT(WINNER_DECLARED, Unused),
    KORVANI_EVENT(START_GAME, Broadcast),
    KORVANI_EVENT(PIN_WIN_HOME, Broadcast),
    KORVANI_EVENT(LEAVE_ROOM, Request),
    KORVANI_EVENT(FLASH_MESSAGE, Broadcast),
    KORVANI_EVENT(NEW_GAME_WIN, Broadcast),
    KORVANI_EVENT(BACKGROUND, Unused),
    KORVANI_EVENT(FOREGROUND, Request),
    KORVANI_EVENT(FORE_GROUND_STATUS_OFF_UPDATE, Broadcast),
    KORVANI_EVENT(FORE_GROUND_STATUS_ON_UPDATE, Broadcast),
    KORVANI_EVENT(FOREGROUND_COUNT, Broadcast),
    KORVANI_EVENT(DESTROY_PIN, Broadcast),
    KORVANI_EVENT(LEAVE_PLAYER, Broadcast),
    KORVANI_EVENT(EXTRA_TIMER, Broadcast),
    KORVANI_EVENT(UPDATED_PLAYER_DATA, Broadcast),
    KORVANI_EVENT(SEND_MESSAGE_EVENT, Client),
    KORVANI_EVENT(SEND_TEXT_MESSAGE_EVENT, Client),
    KORVANI_EVENT(SEND_EMOJI_MESSAGE_EVENT, Client),
    KORVANI_EVENT(BOT_OPPONENT_CONTAINER_PIN_COUNT, Broadcast),
    KORVANI_EVENT(NO_PLAYER_FOUND, Broadcast),
    KORVANI_EVENT(SET_WIN_AMOUNT_ON_START, Broadcast),
    KORVANI_EVENT(HIDE_PRIVATE_GAME_DIALOG, Broadcast),
    KORVANI_EVENT(SHOW_WAITING_TIMER, Broadcast),
    KORVANI_EVENT(SET_GAME_MODE_AND_TIMER, Broadcast),
    KORVANI_EVENT(ON_PRESS_PLAY_GAME, Request),
    KORVANI_EVENT(SET_PLAYER_WIN_RANK, Broadcast),
    KORVANI_EVENT(SELECT_DICE_NUMBER, Request),
    KORVANI_EVENT(UNDO_DICE_NUMBER, Request),
};
#undef KORVANI_EVENT

// The pointer leads into the static table and stays valid for the whole run; it is null for an
// unlisted code such as 0 or 19.
const Constants::LudoEventInfo* Find(std::uint8_t code) {
    for (const auto& info : kEvents)
        if (info.code == code) return &info;
    return nullptr;
}

}  // namespace

// Repeats the header's initialisers by hand, so a new start-up value must be changed in both
// places.
void Constants::Reset() {
    GamePlay = "GamePlay_Local";
    GameType = "four_player";
    GameMode = "Classic";
    IsTeamUpEnabled = false;
    UserBetAmount = 50;
    UserWinningAmount = 0;
    Player_Mode_Number = 2;
    Player_Max = 0;
    User_Type = "";
    Offline = false;
    BRAND_NAME = "Korvani";
    BASE_URL = "http://127.0.0.1:8080/";
    TERMS_CONDITION = "";
    PRIVACY_POLICY = "";
}

std::span<const Constants::LudoEventInfo> Constants::LudoEvents() {
    return kEvents;
}

std::string Constants::GetEventName(std::uint8_t code) {
    if (const auto* info = Find(code)) return std::string(info->name);
    return "UNKNOWN_" + std::to_string(code);
}

// No table entry has the kind Unknown, so that result means the code is not listed.
Constants::LudoEventKind Constants::GetEventKind(std::uint8_t code) {
    if (const auto* info = Find(code)) return info->kind;
    return LudoEventKind::Unknown;
}

// The spelling must match exactly, case included. PIN_BITE and RESPONSE_PIN_BITE both give the
// value 8, so GetEventName turns either one back into RESPONSE_PIN_BITE.
std::optional<Constants::LudoEvent> Constants::ParseLudoEvent(std::string_view name) {
    for (const auto& info : kEvents)
        if (info.name == name) return static_cast<LudoEvent>(info.code);
    return std::nullopt;
}

}  // namespace korvani::records
