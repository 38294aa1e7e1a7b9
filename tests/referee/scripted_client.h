// A client that follows the referee's broadcasts the way the phone does: it takes its position
// from SET_POSITION, rolls when SET_TURN names it, picks a legal pin from its own copy of the
// board when the roll leaves it a choice, and applies every announced move, capture and place to
// that copy. At the end its copy must equal the referee's board.
#pragma once

#include <array>
#include <map>
#include <string>

#include "fake_room.h"
#include "rules/match.h"
#include "rules/moves.h"

namespace korvani::referee::testing {

// Nothing here runs on its own: state follows the room only as far as the last Step, so a test has
// to keep calling Step to get its answers and a current board.
class ScriptedClient {
  public:
    ScriptedClient(FakeRoom& room, ActorNr actor, std::string user)
        : room_(room), actor_(actor), user_(std::move(user)) {
        board.fill(-1);
    }

    // Even when false, broadcasts are still applied, so the board copy stays comparable.
    bool responsive = true;         // false: the player is away and never answers
    bool choose_last_move = false;  // pick the last legal move instead of the first

    int position = -1;
    bool got_position = false;
    bool data_before_position = false;  // a SET_PLAYER_DATA came before SET_POSITION
    std::map<std::string, int> pos_of_user;
    // Indexed by rules::PinId(seat, pin); -1 is the starting value, and a captured pin returns to
    // it.
    std::array<int, rules::kPinCount> board{};
    std::string turn_user;
    int turn_pos = -1;
    int dice = 0;
    bool running = false, over = false, aborted = false, left = false;
    Json result;
    std::map<std::string, int> ranks;
    int rolls = 0, picks = 0;
    // No broadcast sets mode or team_up. They must match the room's match before a roll is
    // answered, or LegalMoves works from different rules.
    rules::GameMode mode = rules::GameMode::Classic;
    bool team_up = false;

    ActorNr actor() const { return actor_; }
    const std::string& user() const { return user_; }

    // Handles everything that reached this client since the last call; true when it raised
    // something.
    bool Step() {
        bool raised = false;
        while (cursor_ < room_.sent.size()) {
            // Taken by value, with the size read again on each pass, because Apply can raise a
            // request and room_.sent may grow during the call.
            const Sent s = room_.sent[cursor_++];
            // Skipped entries still advance the cursor, so nothing is looked at twice.
            if (!s.Reaches(actor_) || left) continue;
            raised |= Apply(s);
        }
        return raised;
    }

  private:
    // Rebuilds a rules state from the broadcasts alone. The player count is the size of
    // pos_of_user, so SET_PLAYER_DATA must come first; turn is left for the caller to set.
    rules::MatchState Mirror() const {
        rules::MatchState m;
        int players = static_cast<int>(pos_of_user.size());
        m.player_count = static_cast<std::uint8_t>(players);
        m.seats_in_play = rules::SeatsForPlayers(players);
        m.mode = mode;
        m.team_up = team_up;
        for (int i = 0; i < rules::kPinCount; ++i)
            m.board_index[i] = static_cast<std::int8_t>(board[i]);
        // A seat counts as finished once all its pins are home: seat 2 sets bit 2, adding 4 to the
        // mask.
        for (int seat = 0; seat < rules::kSeatCount; ++seat)
            if (rules::PinsHome(m, seat) == rules::kPinsPerSeat)
                m.finished |= static_cast<std::uint8_t>(1u << seat);
        return m;
    }

    bool Apply(const Sent& s) {
        const Json& c = s.content;
        switch (static_cast<Ev>(s.code)) {
            case Ev::SET_POSITION:
                position = c[0]["Pos"];
                got_position = true;
                return false;
            case Ev::SET_PLAYER_DATA:
                if (!got_position) data_before_position = true;
                for (auto& p : c)
                    pos_of_user[p["UserId"]] = p["position"];
                return false;
            case Ev::GAME_RUNNING:
                running = c["isGameRunning"];
                return false;
            case Ev::SET_TURN:
                turn_user = c["UserId"];
                turn_pos = c["Pos"];
                if (turn_user == user_ && responsive) {
                    ++rolls;
                    // The request carries no number; the dice value is learned only from
                    // RESPONSE_DICE_NUMBER.
                    room_.Raise(actor_, Ev::SEND_DICE_NUMBER, Json{{"UserId", user_}});
                    return true;
                }
                return false;
            case Ev::RESPONSE_DICE_NUMBER: {
                dice = c["Dice_Number"];
                // The dice value is stored for every player's roll, but only this user's own roll
                // that is not moved automatically needs a pick.
                if (c["UserId"] != user_ || c["IsAutoMove"] || !responsive) return false;
                const int seat = pos_of_user[user_];
                rules::MatchState m = Mirror();
                m.turn = static_cast<std::uint8_t>(seat);
                rules::MoveList moves = rules::LegalMoves(m, seat, dice);
                if (moves.empty()) return false;
                // With three legal moves this takes index 2 or index 0; the empty list has already
                // returned.
                const rules::Move& mv = choose_last_move ? moves[moves.size - 1] : moves[0];
                ++picks;
                // Numbers and flags travel as strings here. The board copy is not touched yet: it
                // changes only when RESPONSE_PIN_SELECTED announces the move.
                Json pick{{"UserId", user_},
                          {"PinName", std::to_string(mv.pin)},
                          {"PosFrom", std::to_string(mv.from)},
                          {"PosTo", "0"},
                          {"Dice_Number", std::to_string(dice)},
                          {"IsRepeatMyTurn", "False"},
                          {"IsMove", "True"},
                          {"IsBack", mv.direction == rules::Direction::Back ? "True" : "False"}};
                room_.Raise(actor_, Ev::PIN_SELECTED, pick);
                return true;
            }
            case Ev::RESPONSE_PIN_SELECTED:
                // The event's pins are placed under the seat from the latest SET_TURN, so that
                // must have been applied first. One PosTo serves the whole list: pins "0" and "1"
                // with PosTo 7 both land on 7.
                for (auto& p : c["PinStartEndPos"])
                    board[rules::PinId(turn_pos, std::stoi(p["PinIndex"].get<std::string>()))] =
                        c["PosTo"];
                return false;
            case Ev::RESPONSE_PIN_BITE:
                // The captured pin belongs to the named user's seat, not to the seat whose turn it
                // is.
                board[rules::PinId(pos_of_user[c["UserId"]], c["BitePinIndex"])] = -1;
                return false;
            case Ev::BOT_OPPONENT_CONTAINER_PIN_COUNT:
                for (auto& e : c)
                    board[rules::PinId(pos_of_user[e["UserId"]], e["PinName"])] = -1;
                return false;
            case Ev::SET_PLAYER_WIN_RANK:
                ranks[c["UserId"]] = c["Rank"];
                return false;
            case Ev::NEW_GAME_WIN:
                result = c;
                over = true;
                return false;
            case Ev::NO_PLAYER_FOUND:
                aborted = true;
                return false;
            // The content is not examined: receiving this event is enough, and Step ignores
            // everything after it.
            case Ev::LEAVE_PLAYER:
                left = true;
                return false;
            default:
                return false;
        }
    }

    // Held by reference, so the room must outlive the client.
    FakeRoom& room_;
    ActorNr actor_;
    std::string user_;
    // Starts at zero, so a client built late still reads earlier messages that reach its actor.
    size_t cursor_ = 0;
};

}  // namespace korvani::referee::testing
