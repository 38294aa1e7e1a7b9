#pragma once

#include <string>

namespace korvani::app {

class FlagRegistry;

// What `korvani --headless --auto-play` is asked to do: sign in, join a free online table of
// two through the relay manager and play it out with the computer's choice. With a fee it goes
// the way a player's finger would instead: the start-up checks, the sign-in screen, "Play
// Online" in the lobby and that fee in the online dialog, then plays the paid table it is given.
struct AutoPlayOptions {
    bool enabled = false;
    std::string relay = "127.0.0.1:5055";  // host:port of the relay service
    std::string user;                      // the mobile number to sign in with
    std::string password_file;             // else the password comes from $KORVANI_PASSWORD
    std::string room;                      // join-or-create this table instead of a random one
    std::string mode = "Classic";
    double fee = 0;  // gold; above 0 takes the screens' way to a paid table of two
    // A folder for pictures: with a fee, of the screens on the way; always, of the board once
    // the match has begun (board.png, with board-seats.txt saying where each seat is drawn).
    std::string screenshots;
    std::string board_log;  // one line per turn and one for the result
    int timeout_s = 300;    // wall-clock limit of the whole run
    // Friends' tables, through their screens: "private" (the private-table dialog) or "team-up"
    // (the team-up popup), with "create" (at --fee, with --seats for a private table) or "join"
    // and the code. A creator writes its table's code (a private table's, or the pair's share
    // code) to --code-file once it sits at the table, and with --start-with N taps the creator's
    // "Start now" when N are seated.
    std::string friends;
    std::string friends_action;
    std::string code;
    int seats = 2;
    int start_with = 0;
    std::string code_file;
    // "league" in `friends`: the league players list and its start-league button; one of the
    // league's waiting minutes lasts this long on this phone.
    double league_minute_s = 60;
    // Chat to send once the match runs, through the chat's own buttons, items separated by '|':
    // "line:<text>" (typed), "phrase:<text>" (a ready-made phrase), "sticker:<key>". Every
    // line the room relays is written to `chat_log` with what the board shows for it.
    std::string chat;
    std::string chat_log;
};

// Adds --auto-play and its options, and the start of the player once the engine runs.
void RegisterAutoPlayFlags(FlagRegistry& registry);

// "host:port" into its parts; false for anything else (the port must be 1..65535).
bool ParseHostPort(const std::string& text, std::string& host, int& port);

}  // namespace korvani::app
