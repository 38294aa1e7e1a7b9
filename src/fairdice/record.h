// The record of one online match as the referee keeps it and every checker reads it: the seats
// and their seeds, the commitment and the revealed server seed, and every step that changed the
// board (each roll with the seat on turn, each move, each turn lost), then the result and the
// money. `MatchRecorder` writes it on the referee's strand; `Verify` replays it through the rules
// and recomputes every roll. The JSON form is in docs/fair-dice.md.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "fairdice/derivation.h"
#include "rules/match.h"
#include "rules/moves.h"

namespace korvani::fairdice {

// Limits of a record a checker accepts (a real match stays far below them).
inline constexpr std::size_t kRecordEventsMax = 100000;

class MatchRecorder {
  public:
    explicit MatchRecorder(Bytes server_seed);

    const std::string& commitment() const { return commitment_; }
    const Bytes& server_seed() const { return server_seed_; }
    const SeatSeeds& seeds() const { return seeds_; }
    std::uint32_t rolls() const { return next_roll_ - 1; }
    bool seeds_open() const { return next_roll_ == 1; }

    enum class SeedAnswer { Accepted, Late, AlreadyGiven, Malformed };
    // A seat's seed (hex). Seeds count only until the first roll: after it the dice are fixed.
    SeedAnswer AcceptSeed(int pos, std::string_view hex);

    // The value of the next roll (1..6, before the rules' forced six); the first call closes
    // the seeds.
    int Draw();
    // Steps that change the board, in the order the referee applies them.
    void Rolled(int seat, int drawn, int value);
    void Moved(const rules::Move& move);
    void NoMove();    // the roll moved nothing (third six, or no legal move)
    void TakeBack();  // the board returns to before the last roll (undo, or the roller left)
    void TurnLost(int seat);  // the seat on turn loses its turn (time-out, or it left)
    void Left(int seat);

    struct SeatInfo {
        int pos = 0;
        std::string user_id, user_name;
        bool bot = false;
    };
    struct Header {
        std::string match_id, room_name, bet_id;
        rules::GameMode mode = rules::GameMode::Classic;
        int player_count = 0;
        bool team_up = false;
        double fee = 0;
        std::vector<SeatInfo> seats;
        std::string end;         // "Finished", "Aborted"
        nlohmann::json result;   // the NEW_GAME_WIN list, or null
        nlohmann::json payouts;  // [{UserId, Amount}] paid by the backend
        bool refunded = false;
    };
    // The whole record, server seed included: only for the end of the match.
    nlohmann::json Record(const Header& header) const;

  private:
    Bytes server_seed_;
    std::string commitment_;
    SeatSeeds seeds_{};
    std::array<bool, kSeats> given_{};
    std::array<bool, kSeats> late_{};
    std::optional<Derivation> derivation_;
    std::uint32_t next_roll_ = 1;
    nlohmann::json events_ = nlohmann::json::array();
};

struct VerifyResult {
    bool ok = false;
    int rolls = 0;        // rolls recomputed and found equal
    int failed_roll = 0;  // the roll the first disagreement concerns (0: none, or not a roll)
    std::string message;  // "all N rolls verified", or the first disagreement
};

// Checks a record: the server seed against the commitment (and against `announced`, the
// commitment the player saw during the match, when given), every seed's form, every roll
// recomputed and played through the rules, every move's legality, and the places the rules
// decided against the result. Never throws; anything malformed is a failure with its reason.
VerifyResult Verify(const nlohmann::json& record,
                    const std::optional<std::string>& announced = std::nullopt);

}  // namespace korvani::fairdice
