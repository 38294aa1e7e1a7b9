// The room referee ("CustomPlugin"): the authority of one online match.
//
// A Referee owns one room's match from the first SEND_GAME_INIT to NEW_GAME_WIN: seats (by user
// id, so a player who comes back as a new member gets the same seat), the search, the stakes and
// prizes through the backend, the dice, every move (the rules come from korvani_rules), the turn
// timers and the pacing of its broadcasts. It is a deterministic state machine driven only by the
// plug-in hooks, the room's timers and the backend's answers; the dice source is injected.
// Everything runs on the room's strand; nothing here locks or blocks. Callbacks of timers and
// backend calls hold a weak token, so an answer arriving after the plug-in is gone is dropped.
#pragma once

#include <array>
#include <chrono>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "fairdice/record.h"
#include "referee/config.h"
#include "referee/dice.h"
#include "referee/wire.h"
#include "relay/plugin.h"
#include "rules/match.h"
#include "rules/moves.h"
#include "rules/turn.h"

namespace korvani::referee {

class Referee final : public relay::IRoomPlugin {
  public:
    enum class Phase { Searching, Starting, Playing, Finishing, Over, Aborted };
    enum class RoomKind { Public, Private, TeamUp };
    enum class Money { Free, Pending, Paid, Invalid };

    Referee(relay::IRoom& room, RefereeConfig config, std::unique_ptr<DiceSource> dice);
    ~Referee() override;

    void OnCreated() override;
    void OnJoined(const relay::MemberInfo& member, bool rejoined) override;
    void OnLeft(const relay::MemberInfo& member, bool inactive) override;
    void OnEvent(relay::ActorNr sender, std::uint8_t code, const std::string& content) override;
    void OnCall(relay::ActorNr sender, const std::string& name, const nlohmann::json& args,
                std::function<void(relay::CallResult)> reply) override;
    void OnClosing() override;
    bool TakesOverEvent(std::uint8_t code) const override;

    // Inspection for tests and logs.
    Phase phase() const { return phase_; }
    Money money() const { return money_; }
    const rules::MatchState& state() const { return state_; }
    const std::string& match_id() const { return match_id_; }
    const fairdice::MatchRecorder* fair_dice() const { return fair_.get(); }
    int SeatedCount() const;
    // Replaces the board while the seat on turn has not rolled yet (tests and tools set up a
    // position this way); false, and nothing changes, at any other moment, for a broken state,
    // or in a match with checkable dice (its record could not be replayed).
    bool LoadPosition(const rules::MatchState& position);
    std::optional<int> PositionOf(const std::string& user_id) const;

  private:
    struct Seat {
        bool taken = false;
        std::string user_id;
        relay::ActorNr actor = 0;  // 0 while nobody holds the seat (dropped, or a computer seat)
        bool bot = false;
        bool initialized = false;  // SET_POSITION sent to the current actor
        bool left = false;         // out of the match for good
        int left_order = 0;
        int skips = 0;
        int bg_count = 0;
        int undo_left = 0;
        std::string name, pic, flag, country;
        double chips = 0;
        // Chat rate limit: lines left in the burst, when it was last refilled, and whether the
        // current flood has had its warning.
        double chat_tokens = -1;  // -1: not used yet (a full burst)
        std::chrono::steady_clock::time_point chat_refilled_at{};
        bool chat_warned = false;
    };
    enum class Step { None, AwaitRoll, Rolled, AwaitPin, Moving };
    enum class StartReason { Full, SearchExpired, MasterPlay, PrivateStart };

    // Set-up and seats.
    void EnsureSetup();
    void LookUpBet(int attempts_left);
    bool AcceptBet(const nlohmann::json& reply);  // false: the table is refused
    void RefuseTable(const std::string& why, const std::string& message = {});
    // Team-up: the room's two pairs and its fee entry come from the backend (internal/teamup),
    // asked again whenever somebody not in a known pair asks for a seat.
    void LookUpPairs();
    // Private tables: whether the room's code is a league's table (internal/league). A league
    // table is staked at the league's own fee and starts only on its master's request.
    void LookUpLeague();
    void AcceptLeague(const nlohmann::json& reply);
    int PairPosition(const std::string& user_id) const;  // -1: in no pair of this room
    int ChooseFreePosition(const relay::MemberInfo& member) const;
    void LoadProfile(Seat& seat, const relay::MemberInfo& member) const;
    std::optional<relay::MemberInfo> Member(relay::ActorNr actor) const;
    int SeatOfActor(relay::ActorNr actor) const;
    int SeatOfUser(const std::string& user_id) const;
    std::vector<relay::ActorNr> Audience() const;  // actors that have their position
    void UpdateRejoinUsers();

    // Requests.
    void HandleInit(const relay::MemberInfo& member, const std::string& content);
    void HandleRoll(const relay::MemberInfo& member, std::uint8_t code, const std::string& content);
    void HandlePin(const relay::MemberInfo& member, const std::string& content);
    void HandleUndo(const relay::MemberInfo& member, const std::string& content);
    void HandleLeave(const relay::MemberInfo& member, const std::string& content);
    void HandleForeground(const relay::MemberInfo& member, const std::string& content);
    void Refuse(relay::ActorNr actor, std::uint8_t code, const std::string& why);

    // Chat (referee_chat.cpp): a seated player's line, checked and relayed in its own name.
    void HandleChat(const relay::MemberInfo& member, std::uint8_t code, const std::string& content);
    bool TakeChatToken(Seat& seat);  // false: the seat is flooding

    // Search and start.
    void StartSearchClock();
    void OnSearchExpired();
    void TryStart(StartReason reason);
    bool LayoutValid(int players) const;
    void FillWithBots();
    void Start();
    void Begin();
    void NoPlayerFound(const std::string& message);

    // Turns.
    void StartTurn();
    void OnRollTimeout();
    void SkipTurn();
    void DoRoll();
    void ChooseAndMove(bool bot_level);
    void PlayMove(const rules::Move& move);
    void AfterWalk(const rules::MoveResult& result, const rules::Move& move, int captured_from);
    void FinishRoll(const rules::MoveResult* result);
    void PassTurnAfterLoss();
    void MarkLeft(int pos, const std::string& reason);
    bool ShouldEnd() const;
    bool ShouldAbortBeforeFirstMove() const;

    // End.
    void Finish();
    void Abort(const std::string& message);
    struct Place {
        int pos;
        int rank;
    };
    std::vector<Place> FinalPlaces() const;

    // Output.
    void Send(Ev ev, const OrderedJson& content, std::vector<relay::ActorNr> to);
    void SendAll(Ev ev, const OrderedJson& content);
    void SendPosition(int pos);
    void SendPlayerData(std::vector<relay::ActorNr> to);
    void SendRefresh(relay::ActorNr actor, int pos);
    void SendResync(relay::ActorNr actor, int pos);
    OrderedJson TurnContent(int remaining_s, int total_s) const;
    OrderedJson PlayerList() const;
    std::string TurnUser() const;
    int RemainingSeconds() const;

    // Backend.
    using Done = std::function<void(std::optional<nlohmann::json>)>;
    void CallBackend(const std::string& path, nlohmann::json body, int attempts_left, Done done);
    void SetCurrentRoom(const std::string& user_id, bool running);

    // Checkable dice (referee_dice.cpp): the commitment when the seats are fixed, the seats'
    // seeds until the first roll, the derived rolls, the reveal and the record at the end.
    void OpenFairDice();
    void SendCommitment(std::vector<relay::ActorNr> to);
    void HandleSeed(const relay::MemberInfo& member, const std::string& content);
    int DrawRoll();
    void RevealFairDice(const std::string& end, const nlohmann::json& result,
                        const nlohmann::json& payouts, bool refunded);
    void SendReveal(std::vector<relay::ActorNr> to);

    // Timers.
    void Arm(int delay_ms, std::function<void()> fire);
    void Disarm();
    relay::IRoom::TimerId StartGuarded(int delay_ms, std::function<void()> fire);

    relay::IRoom& room_;
    RefereeConfig config_;
    std::unique_ptr<DiceSource> dice_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);

    // Room set-up, read once from the relay's own room data and the backend.
    bool setup_done_ = false;
    RoomKind kind_ = RoomKind::Public;
    int max_players_ = 2;
    rules::GameMode mode_ = rules::GameMode::Classic;
    std::string bet_id_;
    Money money_ = Money::Free;
    double fee_ = 0;
    // In hundredths: the fee the lobby (or the private table's own properties) promised the
    // players; the bet's fee must be this one, or the table is refused. Once the bet is known it
    // is the table's fee, which every stake must take.
    std::optional<long long> expected_fee_;
    bool refused_ = false;         // the table did not match its lobby: nobody is seated or charged
    std::string refused_message_;  // what the members of a refused table are told
    // A private table is checked against the leagues before it may start: until the backend has
    // answered it starts neither full nor on request.
    bool league_known_ = false;
    bool league_ = false;
    int league_wait_s_ = 0;  // the league's waiting time, added to the table's wait to fill
    // Team-up pairs: [creator, partner] by the backend's order; pair k sits at k and k + 2.
    std::vector<std::vector<std::string>> pairs_;
    bool pairs_known_ = false;   // the backend answered at least once
    bool pairs_asking_ = false;  // a lookup is on its way
    bool pairs_replay_ = false;  // answering the inits that waited for the lookup
    std::vector<std::pair<relay::ActorNr, std::string>> awaiting_pairs_;  // inits held for it
    double prize1_ = 0, prize2_ = 0;

    Phase phase_ = Phase::Searching;
    std::array<Seat, rules::kSeatCount> seats_{};
    int left_counter_ = 0;
    std::string match_id_;
    bool first_move_done_ = false;
    std::optional<std::chrono::steady_clock::time_point> search_deadline_;
    relay::IRoom::TimerId search_timer_ = 0;
    relay::IRoom::TimerId wait_timer_ = 0;
    OrderedJson final_list_;

    // The match itself.
    rules::MatchState state_{};
    rules::MatchState before_roll_{};
    rules::RollOutcome roll_{};
    rules::MoveList moves_{};
    Step step_ = Step::None;
    bool extra_given_ = false;
    bool auto_move_ = false;
    bool last_bite_ = false;
    std::chrono::steady_clock::time_point step_deadline_{};
    std::chrono::steady_clock::time_point roll_landed_at_{};  // the clients' dice stop rolling
    int step_total_s_ = 0;
    relay::IRoom::TimerId step_timer_ = 0;
    std::uint64_t step_generation_ = 0;

    // Keys of the gifts this room has announced: a resent "SendGift" is not shown twice.
    std::set<std::string> gifts_announced_;

    // Null when the dice source has no server seed (scripted tests): no commitment, no record.
    std::unique_ptr<fairdice::MatchRecorder> fair_;
    bool revealed_ = false;
};

}  // namespace korvani::referee
