// The match side of a simulated phone: it follows the referee's broadcasts the way the game does
// and answers them with the requests a player would make. It takes its seat from SET_POSITION
// and the seat data, rolls when SET_TURN (or the refresh after a return) names it, picks a pin
// with the computer's six rules over its own copy of the board when the roll leaves a choice, and
// applies every announced move, capture, place and refresh to that copy.
//
// Pure logic, no sockets and no clock: the owner feeds it every event of its room and raises what
// it returns (the load tool may hold a pick back, as a player's eyes follow the dice). One
// instance per player and match; not thread-safe (its owner's thread only). Bad or unexpected
// contents are ignored, never thrown on.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "rules/match.h"

namespace korvani::load {

struct Request {
    enum class Kind { Init, Roll, Pick };
    Kind kind = Kind::Init;
    std::uint8_t code = 0;
    std::string content;  // JSON text
};

class MatchFollower {
  public:
    explicit MatchFollower(std::string user_id, rules::GameMode mode = rules::GameMode::Classic);

    // SEND_GAME_INIT: asks the referee for a seat (and, after a return as a new member, for the
    // whole match again).
    Request Init() const;
    // Applies one event of the room; the requests to raise in answer, in order.
    std::vector<Request> Apply(std::uint8_t code, const std::string& content);

    // The copy of the board as a match state (for choosing, and for tests to compare).
    rules::MatchState Mirror() const;

    const std::string& user_id() const { return user_id_; }
    int position() const { return position_; }
    bool running() const { return running_; }
    bool over() const { return over_; }                       // NEW_GAME_WIN arrived
    bool aborted() const { return aborted_; }                 // NO_PLAYER_FOUND arrived
    bool removed() const { return removed_; }                 // LEAVE_PLAYER: out of the match
    const nlohmann::json& result() const { return result_; }  // the NEW_GAME_WIN list
    const std::map<std::string, int>& ranks() const { return ranks_; }
    const std::array<int, rules::kPinCount>& board() const { return board_; }
    int rolls() const { return rolls_; }
    int picks() const { return picks_; }
    int refreshes() const { return refreshes_; }  // FORE_GROUND_STATUS_OFF_UPDATE seen
    int warnings() const { return warnings_; }    // WARNING_MESSAGE: a request was refused
    // Answers to this player's own requests so far (its RESPONSE_DICE_NUMBER and
    // RESPONSE_PIN_SELECTED), so that an owner can time request to answer.
    int answers() const { return answers_; }

  private:
    Request Roll();
    std::vector<Request> PickFor(int dice);

    std::string user_id_;
    rules::GameMode mode_;
    int position_ = -1;
    std::map<std::string, int> pos_of_user_;
    std::array<int, rules::kPinCount> board_{};
    int turn_pos_ = -1;
    std::string turn_user_;
    bool running_ = false, over_ = false, aborted_ = false, removed_ = false;
    nlohmann::json result_;
    std::map<std::string, int> ranks_;
    int rolls_ = 0, picks_ = 0, refreshes_ = 0, warnings_ = 0, answers_ = 0;
};

}  // namespace korvani::load
