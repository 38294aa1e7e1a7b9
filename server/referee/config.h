// Settings of the room referee. One value per room plug-in, copied at creation; every limit
// carries its unit in its name. The defaults are the ones the relay uses in production.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace korvani::referee {

// How well the computer plays the seats it fills in free games.
enum class BotLevel { Easy, Hard };

struct RefereeConfig {
    // Public search: how long a room waits for people before it starts (free: computer seats fill
    // the rest) or gives up (paid: NO_PLAYER_FOUND).
    int search_seconds = 30;
    // Private tables and team-up rooms: how long the table may wait to fill (SHOW_WAITING_TIMER).
    int private_wait_seconds = 300;

    int turn_seconds = 15;  // to roll, and again to choose a pin after the roll
    int extra_seconds = 5;  // EXTRA_TIMER once a turn ran out without a roll
    int skip_limit = 3;     // turns lost (in all) before the seat is removed from the match
    int undo_count = 0;     // undos per player and match; 0 refuses UNDO_DICE_NUMBER
    int bg_count_max = 6;   // the client leaves by itself at this background count

    // ActionTime of a move announcement: every client walks a pin one cell per ActionTime/1200 s.
    int action_time = 240;
    // Pacing of the clients' animations (what the referee waits before its next broadcast).
    int roll_animation_ms = 1600;  // 0.8 s lead-in plus the roll clip
    int bite_cell_ms = 34;         // a captured pin walks back one cell per frame (30 fps)
    int bot_bite_cell_ms = 20;     // a computer capture walks back 0.02 s per cell
    int settle_pause_ms = 400;     // after the last walk, before the next turn
    int bot_roll_delay_ms = 1000;  // a computer seat "thinks" before it rolls
    int bot_move_delay_ms = 600;   // and before it moves after its roll animation

    BotLevel bot_level = BotLevel::Easy;
    std::vector<std::string> bot_names = {"Aarav", "Diya",   "Kabir", "Meera", "Rohan",
                                          "Isha",  "Vivaan", "Anaya", "Arjun", "Sara"};

    // Chat (SEND_MESSAGE_EVENT, SEND_TEXT_MESSAGE_EVENT, SEND_EMOJI_MESSAGE_EVENT): the referee
    // relays each line in the sender's name. A typed line or phrase may hold this many bytes,
    // a sticker key this many; each seat may send a burst of `chat_burst_max` lines, refilled by
    // one every `chat_refill_ms`. A flood beyond that is dropped with one warning to its sender
    // (the next warning only once the burst has refilled completely).
    int chat_message_bytes_max = 200;
    int chat_sticker_key_bytes_max = 32;
    int chat_burst_max = 5;
    int chat_refill_ms = 1000;
    // Gift keys remembered per room, so a gift is shown once however often its call is resent.
    int gifts_per_room_max = 1000;

    // Backend calls that must go through (stake, settle, refund) are retried this often.
    int backend_attempts_max = 4;
    int backend_retry_ms = 2000;
};

// The same settings with every animation pause scaled by `percent` (100 keeps them): load runs
// play more moves per minute this way. Timeouts and the search are not changed.
inline RefereeConfig ScaledPacing(RefereeConfig config, int percent) {
    auto scale = [percent](int& value) { value = value * percent / 100; };
    scale(config.action_time);
    scale(config.roll_animation_ms);
    scale(config.bite_cell_ms);
    scale(config.bot_bite_cell_ms);
    scale(config.settle_pause_ms);
    scale(config.bot_roll_delay_ms);
    scale(config.bot_move_delay_ms);
    if (config.action_time < 1) config.action_time = 1;  // it travels as the clients' walk speed
    return config;
}

}  // namespace korvani::referee
