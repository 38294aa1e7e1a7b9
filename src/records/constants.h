#pragma once

// Constants: the match settings chosen in the lobby and read by the match, the fixed names of
// game types, modes and scenes, the configuration settings, and the match event codes with
// their kinds. Pure data, shared by the client and the room referee.
//
// The settings are process-wide statics because every screen of the client reads them; they
// live only on the client's main thread. Tests restore the initial values with Reset().

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace korvani::records {

struct Constants {
    // ---- Match settings (initial values as at start-up). ----
    static inline std::string GamePlay = "GamePlay_Local";
    static inline std::string GameType = "four_player";
    static inline std::string GameMode = "Classic";
    static inline bool IsTeamUpEnabled = false;
    static inline double UserBetAmount = 50;
    static inline double UserWinningAmount = 0;
    static inline int Player_Mode_Number = 2;
    // Seat count of the private table being created or joined.
    static inline int Player_Max = 0;
    // The current login kind, for example "Guest"; becomes a new profile's registerType.
    static inline std::string User_Type = "";
    // Never set by this application; screens that need the network check it.
    static inline bool Offline = false;

    // ---- Configuration settings. ----
    static inline std::string BRAND_NAME = "Korvani";
    // The backend's base address; always ends with "/".
    static inline std::string BASE_URL = "http://127.0.0.1:8080/";
    static inline std::string TERMS_CONDITION = "";
    static inline std::string PRIVACY_POLICY = "";

    // ---- Fixed names. ----
    static constexpr std::string_view GamePlay_Local = "GamePlay_Local";
    static constexpr std::string_view GamePlay_Vs_Comp = "GamePlay_Vs_Comp";
    static constexpr std::string_view GamePlay_MultiPlayer = "GamePlay_MultiPlayer";

    static constexpr std::string_view GAMETYPE_MULTIPLAYER = "multiplayer";
    static constexpr std::string_view GAMETYPE_MULTIPLAYER_FREE = "multiplayer_free";
    static constexpr std::string_view GAMETYPE_PRIVATE_TABLE = "private_table";
    static constexpr std::string_view GAMETYPE_PRIVATE_TABLE_FREE = "private_table_Free";
    static constexpr std::string_view GAMETYPE_TEAM_UP = "team_up";
    static constexpr std::string_view GAMETYPE_4_PLAYER = "four_player";
    static constexpr std::string_view GAMETYPE_PLAY_WITH_COMPUTER = "play_with_computer";

    static constexpr std::string_view GameMode_Classic = "Classic";
    static constexpr std::string_view GameMode_Master = "Master";
    static constexpr std::string_view GameMode_Quick = "Quick";
    static constexpr std::string_view GameMode_FreeToPlay = "FreeToPlay";

    static constexpr std::string_view Scene_Splash = "Splash";
    static constexpr std::string_view Scene_Login = "Login";
    static constexpr std::string_view Scene_Lobby = "Lobby";
    static constexpr std::string_view Scene_Game = "Game";

    // The relay connection's game version.
    static constexpr std::string_view GAME_VERSION = "v2.1";

    static constexpr std::string_view MESSAGE_INSUFFICIENT_BALANCE =
        "Insufficient chips to play game!\n Please check your balance";

    // Offline means played on this device: locally or against the computer.
    static bool IsOfflineGamePlay() {
        return GamePlay == GamePlay_Local || GamePlay == GamePlay_Vs_Comp;
    }

    // Restores every setting above to its initial value.
    static void Reset();

    // ---- Match event codes. ----
    enum class LudoEvent : std::uint8_t {
        SEND_GAME_INIT = 1,
        SET_PLAYER_DATA = 2,
        SET_POSITION = 3,
        SET_TURN = 4,
        SEND_DICE_NUMBER = 5,
        PIN_SELECTED = 6,
        RESPONSE_TURN_SKIP = 7,
        RESPONSE_PIN_BITE = 8,
        PIN_BITE = 8,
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

    // Who raises a code and who applies it.
    enum class LudoEventKind {
        Request,    // a client asks the room referee
        Broadcast,  // the room referee tells every client
        Client,     // a client raises it, every client applies it
        Unused,     // defined, neither raised nor applied
        Unknown,    // not a code of the protocol
    };

    struct LudoEventInfo {
        std::string_view name;
        std::uint8_t code;
        LudoEventKind kind;
    };

    // Every code in protocol order; code 8 appears under both of its names.
    static std::span<const LudoEventInfo> LudoEvents();
    // The name of a code for logs: the first name listed for it ("RESPONSE_PIN_BITE" for 8), or
    // "UNKNOWN_<code>" for a code outside the protocol.
    static std::string GetEventName(std::uint8_t code);
    static LudoEventKind GetEventKind(std::uint8_t code);
    static std::optional<LudoEvent> ParseLudoEvent(std::string_view name);
};

constexpr std::uint8_t Code(Constants::LudoEvent event) {
    return static_cast<std::uint8_t>(event);
}

}  // namespace korvani::records
