/*
 * Runs one room from seating to payout: clients ask, and the referee draws the dice, applies the
 * rules and announces the result. OnEvent and OnCall check requests against the sender's seat,
 * phase_ and step_, and broadcasts go to the initialized seats. A match goes from Searching
 * through Starting, Playing and Finishing to Over, or ends as Aborted. A turn is a chain of
 * StartTurn, DoRoll, PlayMove, AfterWalk and FinishRoll, linked by one step timer. There are no
 * locks, so the room must run hooks, timers and backend replies one at a time.
 */
#include "referee/referee.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

#include <spdlog/spdlog.h>

#include "common/log_text.h"
#include "records/match_records.h"
#include "rules/computer.h"
#include "rules/random.h"
#include "rules/wall_deadline.h"

namespace korvani::referee {
namespace {

using logtext::LogText;
using relay::ActorNr;
using relay::MemberInfo;

// Also the general answer when a table fails for another reason, such as an unknown bet, a stake
// without an answer or another seat's missing chips.
constexpr const char* kNoPlayerMessage = "No player found with the properties you select";
constexpr const char* kShortMessage =
    "Insufficient chips to play game!\n Please check your balance";
constexpr const char* kAbortMessage =
    "The game could not start. Every entry fee of this table has been returned.";
constexpr const char* kClosedMessage =
    "The game was stopped by the server. Every entry fee of this table has been returned.";
constexpr const char* kStartMessage = "Welcome! The game has started.";
constexpr const char* kNotPairedMessage =
    "This team-up table is for the two pairs whose codes made it. Enter your partner's code.";
constexpr const char* kMismatchMessage =
    "This table does not match its lobby's entry fee and seats. Nobody was charged.";
constexpr const char* kLeagueFeeMessage =
    "This league's table is played at the league's own entry fee and seats. Nobody was charged.";
constexpr const char* kNotCheckedMessage = "The table could not be checked. Nobody was charged.";

// Seats in the order they are handed out: any prefix of it is a layout the rules can play
// (two players at 0 and 2, three at 0, 1, 2).
constexpr std::array<int, 4> kSeatOrder = {0, 2, 1, 3};

// Names and texts come from players and the backend: text that is not UTF-8 is sent with
// U+FFFD in its place instead of throwing out of the room.
template <class Json>
std::string SafeDump(const Json& j) {
    return j.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// A number comes back as its JSON text, so an id sent as 250 and one sent as "250" compare equal.
// A missing key, null, a boolean or a nested value gives the empty string, which callers take as
// absent.
std::string TextMember(const nlohmann::json& obj, const char* key) {
    if (!obj.is_object()) return {};
    auto it = obj.find(key);
    if (it == obj.end()) return {};
    if (it->is_string()) return it->get<std::string>();
    if (it->is_number()) return it->dump();
    return {};
}

// A property the clients publish either as an object or as its JSON text.
nlohmann::json ObjectProperty(const nlohmann::json& props, const char* key) {
    // Whatever cannot be used ends as an empty object, so callers can look up members without
    // testing the type first.
    if (!props.is_object()) return nlohmann::json::object();
    auto it = props.find(key);
    if (it == props.end()) return nlohmann::json::object();
    if (it->is_object()) return *it;
    if (it->is_string()) {
        // The last argument makes a parse error return a discarded value instead of throwing; that
        // is no object, so the empty one is returned.
        auto parsed = nlohmann::json::parse(it->get<std::string>(), nullptr, false);
        if (parsed.is_object()) return parsed;
    }
    return nlohmann::json::object();
}

// Takes a number, or a text that is a number to its last character. Anything else, "12abc" and
// "inf" included, gives 0, so a caller cannot tell a missing member from a real zero.
double NumberOf(const nlohmann::json& obj, const char* key) {
    if (!obj.is_object()) return 0;
    auto it = obj.find(key);
    if (it == obj.end()) return 0;
    if (it->is_number()) return it->get<double>();
    if (it->is_string()) {
        try {
            size_t used = 0;
            const std::string& s = it->get_ref<const std::string&>();
            double v = std::stod(s, &used);
            if (used == s.size() && std::isfinite(v)) return v;
        } catch (...) {
        }
    }
    return 0;
}

// An amount in hundredths, the unit the backend keeps money in; nothing for a text that is not
// a plain non-negative number.
std::optional<long long> Hundredths(double value) {
    // The upper bound keeps the rounding in range: 1e12 becomes 1e14 hundredths, which fits a long
    // long. Rounding also removes binary error: 2.3 * 100 is slightly below 230 as a double and
    // still gives 230.
    if (!std::isfinite(value) || value < 0 || value > 1e12) return std::nullopt;
    return std::llround(value * 100);
}
// Fees are compared in this form, so "10", "10.0" and "10.00" are one fee of 1000. Trailing
// characters make the whole text unusable instead of being cut off.
std::optional<long long> Hundredths(const std::string& text) {
    if (text.empty() || text.size() > 32) return std::nullopt;
    try {
        size_t used = 0;
        const double v = std::stod(text, &used);
        if (used != text.size()) return std::nullopt;
        return Hundredths(v);
    } catch (...) {
        return std::nullopt;
    }
}

// What a composite public lobby "<kind>_<mode>_<fee>_<seats>" promises every player who matched
// in it (kind "multiplayer", "multiplayer_free" or "private_table").
struct LobbyTerms {
    bool free = false;
    std::string mode, fee;
    int seats = 0;
};
std::optional<LobbyTerms> ReadLobbyTerms(const std::string& lobby) {
    std::vector<std::string> parts;
    size_t start = 0;
    // The loop goes one step past the end so that the last part is cut as well:
    // "multiplayer_free_Classic_10_4" gives five parts.
    for (size_t i = 0; i <= lobby.size(); ++i)
        if (i == lobby.size() || lobby[i] == '_') {
            parts.push_back(lobby.substr(start, i - start));
            start = i + 1;
        }
    if (parts.size() < 4) return std::nullopt;
    // The last three parts are mode, fee and seats, and all before them is the kind, which may
    // hold an underscore itself. Of those five parts the first two are joined again to
    // "multiplayer_free".
    std::string kind;
    for (size_t i = 0; i + 3 < parts.size(); ++i)
        kind += (i ? "_" : "") + parts[i];
    if (kind != "multiplayer" && kind != "multiplayer_free" && kind != "private_table")
        return std::nullopt;
    const std::string& seats = parts.back();
    // Exactly one digit from 2 to 4: "10" fails on its length and "1" on its value, and the name
    // then counts as no composite lobby at all.
    if (seats.size() != 1 || seats[0] < '2' || seats[0] > '4') return std::nullopt;
    return LobbyTerms{kind == "multiplayer_free", parts[parts.size() - 3], parts[parts.size() - 2],
                      seats[0] - '0'};
}

// A gift's idempotency key, as "sendemoji" hands it out or the client chose it.
bool GiftKeyValid(const std::string& key) {
    // An empty key fails here; OnCall deals with a gift that has no key before it asks.
    if (key.empty() || key.size() > 64) return false;
    return std::all_of(key.begin(), key.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '_' || c == '-' || c == ':';
    });
}

bool IsOk(const std::optional<nlohmann::json>& reply) {
    // No reply, a reply that is no object and Ok false all count as failure. Callers that treat a
    // refusal differently from silence test the reply itself as well.
    return reply && reply->is_object() && reply->value("Ok", false) == true;
}

std::string Amount(double value) {
    // Two decimals at most, no grouping, no trailing zeros: the amount form the clients show.
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2f", std::round(value * 100) / 100);
    std::string s = buf;
    // Stripping stops at the decimal point, so 100.00 loses its decimals and keeps its hundreds,
    // and 12.50 becomes "12.5". A tiny negative value prints as "-0.00", shrinks to "-0" and is
    // then shown as "0".
    while (!s.empty() && s.back() == '0')
        s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
    if (s == "-0") s = "0";
    return s;
}

}  // namespace

Referee::Referee(relay::IRoom& room, RefereeConfig config, std::unique_ptr<DiceSource> dice)
    : room_(room), config_(std::move(config)), dice_(std::move(dice)) {
    // Passing no source selects libsodium's generator, so dice_ can be used without a null test
    // from here on.
    if (!dice_) dice_ = MakeSodiumDice();
}

Referee::~Referee() {
    // The token goes first: replies and timers that outlive the referee hold a weak copy of it,
    // find it expired and return without touching the destroyed object.
    alive_.reset();
    if (step_timer_) room_.CancelTimer(step_timer_);
    if (search_timer_) room_.CancelTimer(search_timer_);
    if (wait_timer_) room_.CancelTimer(wait_timer_);
}

// ---------------------------------------------------------------- set-up

void Referee::OnCreated() {
    EnsureSetup();
}

void Referee::EnsureSetup() {
    // OnCreated, OnJoined and OnEvent all come through here, and the first of them does the work.
    // A later call must not run it again, since that would reset the fee state of a table already
    // in use.
    if (setup_done_) return;
    setup_done_ = true;
    const std::string& lobby = room_.Lobby();
    const nlohmann::json props = ObjectProperty(room_.Properties(), "RoomProperties");
    // Only the seat count used for play is clamped. The comparisons with the lobby and the
    // properties below take the room's own number, so a room of an unplayable size does not pass
    // as a smaller one.
    max_players_ = std::clamp(room_.MaxMembers(), 2, 4);
    if (lobby == "team_up") {
        kind_ = RoomKind::TeamUp;
        max_players_ = 4;
    } else if (lobby.rfind("private_table", 0) == 0) {
        kind_ = RoomKind::Private;
    }
    // The fee, the seats and the mode are fixed here, once, and only this referee may change the
    // room afterwards (the relay refuses members' room changes). A composite lobby
    // "<kind>_<mode>_<fee>_<seats>" is what every joiner matched on, so it decides them: its mode
    // wins over the creator's property text, and a table whose seats or fee differ from it is
    // refused rather than charging a joiner what they never chose.
    std::string mode_text = TextMember(props, "GameMode");
    const auto terms = ReadLobbyTerms(lobby);
    bool free_lobby = lobby.rfind("multiplayer_free", 0) == 0;
    std::string mismatch;
    if (terms) {
        mode_text = terms->mode;
        free_lobby = terms->free;
        if (room_.MaxMembers() != terms->seats) mismatch = "seats differ from the lobby's";
        if (!free_lobby) {
            expected_fee_ = Hundredths(terms->fee);
            // A paid lobby whose fee part is no plain number cannot say what its players agreed
            // to, so the table is refused rather than treated as free.
            if (!expected_fee_) mismatch = "the lobby names no fee";
        }
    } else if (kind_ == RoomKind::Public) {
        // Not a lobby of the game's public tables: nobody matched on a fee here.
        free_lobby = true;
    } else if (kind_ == RoomKind::Private) {
        // A table joined by its code shows the fee of its "RoomProperties"; that is the fee.
        expected_fee_ = Hundredths(TextMember(props, "BetAmount"));
    }
    // An unknown mode text is no reason to refuse the table: it is played as Classic.
    mode_ = rules::ParseGameMode(mode_text).value_or(rules::GameMode::Classic);
    bet_id_ = TextMember(props, "BetId");
    if (kind_ == RoomKind::TeamUp) {
        // A team-up room's fee entry and mode are the ones its share codes were made for; what
        // its creator wrote in the room properties counts for nothing.
        bet_id_.clear();
        // Stays Pending until LookUpPairs has brought the bet id and LookUpBet its fee.
        money_ = Money::Pending;
    } else if (free_lobby) {
        // A free lobby wins over a bet id in the creator's properties, so nobody is charged at
        // such a table.
        bet_id_.clear();
        money_ = Money::Free;
    } else if (bet_id_.empty()) {
        // No bet id means a free table, which contradicts a lobby that names a fee:
        // "multiplayer_Classic_50_2" expects 5000 hundredths, so without a bet id the table is
        // refused. An expected fee of 0 passes.
        money_ = Money::Free;
        if (expected_fee_ && *expected_fee_ > 0) mismatch = "a paid lobby's table names no fee";
    } else {
        money_ = Money::Pending;
    }
    spdlog::info("referee {}: lobby {} seats {} mode {} bet '{}'", LogText(room_.Name()),
                 LogText(lobby), max_players_, rules::GameModeName(mode_), LogText(bet_id_));
    if (kind_ == RoomKind::Private) {
        // The joiner's phone waits for the seats the properties name: they must be the room's.
        const double shown_seats = NumberOf(props, "MaxPlayer");
        // Zero stands for a missing or unreadable MaxPlayer and is let through; any other number
        // must match exactly.
        if (shown_seats != 0 && shown_seats != room_.MaxMembers())
            mismatch = "the seats its properties show are not the room's";
    }
    // A mismatch ends the set-up before the backend is asked anything. Of the questions below only
    // one is started here: for a private table AcceptLeague goes on to the bet, and for a team-up
    // room the pairs' answer does, since the bet id comes with it.
    if (!mismatch.empty()) return RefuseTable(mismatch);
    if (kind_ == RoomKind::TeamUp) return LookUpPairs();
    if (kind_ == RoomKind::Private) return LookUpLeague();
    if (money_ == Money::Pending) LookUpBet(config_.backend_attempts_max);
}

void Referee::LookUpLeague() {
    CallBackend("internal/league", {{"RoomName", room_.Name()}}, config_.backend_attempts_max,
                [this](std::optional<nlohmann::json> reply) {
                    if (refused_) return;
                    if (!IsOk(reply)) {
                        // Unchecked, a league's code could be played at any fee its creator
                        // chose: the table is closed instead.
                        return RefuseTable("the leagues could not be asked", kNotCheckedMessage);
                    }
                    AcceptLeague(*reply);
                });
}

void Referee::AcceptLeague(const nlohmann::json& reply) {
    // Until this is set TryStart holds a private table back, both when it fills and when its
    // master starts it.
    league_known_ = true;
    const auto is_league = reply.find("League");
    league_ = is_league != reply.end() && is_league->is_boolean() && is_league->get<bool>();
    if (league_) {
        // The league decides the table's fee and seats; a creator's phone that made its code at
        // another fee (or for other seats) made no league table, and nobody sits down at it.
        const std::string league_bet = TextMember(reply, "BetId");
        const double seats = NumberOf(reply, "MaxPlayer");
        if (league_bet.empty() || league_bet != bet_id_)
            return RefuseTable("a league's table made at bet '" + LogText(bet_id_) +
                                   "' instead of the league's '" + LogText(league_bet) + "'",
                               kLeagueFeeMessage);
        // A reply without MaxPlayer reads as 0 and is refused here too.
        if (seats != room_.MaxMembers())
            return RefuseTable("a league's table made for other seats than the league's",
                               kLeagueFeeMessage);
        // The wait is kept between 0 and 1440 minutes and rounded up to whole seconds: 2.5 minutes
        // give 150. StartSearchClock adds it to the normal private wait.
        const double wait_min = std::clamp(NumberOf(reply, "WaitMinutes"), 0.0, 24.0 * 60);
        league_wait_s_ = static_cast<int>(std::ceil(wait_min * 60));
        spdlog::info("referee {}: league table, bet '{}', wait {} s", LogText(room_.Name()),
                     LogText(bet_id_), league_wait_s_);
        if (search_deadline_) {
            // Seated before the answer came: the wait to fill starts again, with the league's.
            if (search_timer_) room_.CancelTimer(search_timer_), search_timer_ = 0;
            // Must be cleared first, because StartSearchClock does nothing while a deadline is
            // set.
            search_deadline_.reset();
            StartSearchClock();
        }
    }
    // The fee is asked for only after the league check, so a league table made at another bet is
    // refused without this call.
    if (money_ == Money::Pending) LookUpBet(config_.backend_attempts_max);
    // A plain table that filled while the backend was asked starts now.
    if (!league_ && SeatedCount() == max_players_) TryStart(StartReason::Full);
}

void Referee::LookUpPairs() {
    // One question is out at a time. Requests that arrive meanwhile collect in awaiting_pairs_,
    // and the end of the reply handler asks again for them.
    if (pairs_asking_) return;
    pairs_asking_ = true;
    // The inits that reached the referee before this question are answered by its answer;
    // later ones wait for the next question (the partner may have typed the code meanwhile).
    std::vector<std::pair<ActorNr, std::string>> asked = std::move(awaiting_pairs_);
    // A moved-from vector has no defined content, so it is emptied before new requests are added.
    awaiting_pairs_.clear();
    CallBackend(
        "internal/teamup", {{"RoomName", room_.Name()}}, 1,
        [this, asked = std::move(asked)](std::optional<nlohmann::json> reply) {
            pairs_asking_ = false;
            // Silence refuses only the requests that were waiting. The table stays open, and the
            // next init from a user it does not know puts the question again.
            if (!reply) {
                for (auto& [actor, content] : asked)
                    Refuse(actor, Code(Ev::SEND_GAME_INIT), "the table could not be checked");
            } else if (!IsOk(reply)) {
                // Not a room the backend made for two pairs: nobody can be seated here.
                RefuseTable("no team-up codes name this room");
            } else {
                // A pair keeps the place it was first given (by its code's creator), whatever
                // order a later answer lists the pairs in: its players may be seated already.
                if (reply->contains("Pairs") && (*reply)["Pairs"].is_array())
                    for (const auto& pair : (*reply)["Pairs"]) {
                        std::vector<std::string> users;
                        if (pair.is_object() && pair.contains("Users") && pair["Users"].is_array())
                            for (const auto& u : pair["Users"])
                                if (u.is_string() && users.size() < 2)
                                    users.push_back(u.get<std::string>());
                        if (users.empty()) continue;
                        // A pair is recognised by its first user, so [A] becomes [A, B] in the
                        // same slot once B has joined it. Moving it to another slot would change
                        // the seats PairPosition derives. With two pairs known, a third is
                        // ignored.
                        auto known = std::find_if(pairs_.begin(), pairs_.end(),
                                                  [&](auto& p) { return p[0] == users[0]; });
                        if (known != pairs_.end())
                            *known = users;
                        else if (pairs_.size() < 2)
                            pairs_.push_back(users);
                    }
                // Mode and bet come from the first good answer only. Later questions are about
                // partners, and a changed answer must not alter the fee of a table where people
                // already sit.
                if (!pairs_known_) {
                    pairs_known_ = true;
                    mode_ = rules::ParseGameMode(TextMember(*reply, "GameMode")).value_or(mode_);
                    bet_id_ = TextMember(*reply, "BetId");
                    if (bet_id_.empty()) {
                        money_ = Money::Free;
                    } else {
                        LookUpBet(config_.backend_attempts_max);
                    }
                }
            }
            if (reply) {
                // While the flag is set, HandleInit turns away a user the new answer does not name
                // instead of queueing the request again, which would ask without end. If the table
                // was just refused, the replay is also how each sender gets the refusal message.
                pairs_replay_ = true;
                for (auto& [actor, content] : asked)
                    if (auto member = Member(actor)) HandleInit(*member, content);
                pairs_replay_ = false;
            }
            // These requests came while the question was out, so this answer may be too old for
            // them.
            if (!awaiting_pairs_.empty()) LookUpPairs();
        });
}

int Referee::PairPosition(const std::string& user_id) const {
    // Pair 0 gets seats 0 and 2, pair 1 seats 1 and 3: the second user of pair 1 sits at 1 + 2 * 1
    // = 3. A user in no known pair gives -1.
    for (std::size_t k = 0; k < pairs_.size(); ++k)
        for (std::size_t i = 0; i < pairs_[k].size(); ++i)
            if (pairs_[k][i] == user_id) return static_cast<int>(k) + 2 * static_cast<int>(i);
    return -1;
}

// Returns false when it has refused the table, so that Start knows not to go on.
bool Referee::AcceptBet(const nlohmann::json& reply) {
    const double fee = NumberOf(reply, "BetAmt");
    // Friends' tables are paid from the private fee list, whose prizes the players chose.
    if (kind_ != RoomKind::Public && TextMember(reply, "Type") != "Private") {
        RefuseTable("bet '" + LogText(bet_id_) + "' is not a private table's fee");
        return false;
    }
    const auto fee_hundredths = Hundredths(fee);
    // Without an expected fee, as in a team-up room, the backend's fee is simply taken over.
    // Otherwise both must agree to the hundredth, so players are not charged an amount they were
    // not shown.
    if (!fee_hundredths || (expected_fee_ && *expected_fee_ != *fee_hundredths)) {
        RefuseTable("the fee of bet '" + LogText(bet_id_) + "' is not the table's");
        return false;
    }
    fee_ = fee;
    expected_fee_ = fee_hundredths;  // from now on the table's fee, whatever the lobby said
    // A bet whose fee is 0 makes the table free. Its id is then dropped, and Start goes to Begin
    // without asking for stakes.
    money_ = fee_ > 0 ? Money::Paid : Money::Free;
    if (money_ == Money::Free) bet_id_.clear();
    return true;
}

void Referee::RefuseTable(const std::string& why, const std::string& message) {
    spdlog::warn("referee {}: table refused: {}", LogText(room_.Name()), why);
    // Invalid makes HandleInit answer anyone who still arrives with the stored message instead of
    // a seat.
    money_ = Money::Invalid;
    refused_ = true;
    refused_message_ = message.empty() ? kMismatchMessage : message;
    room_.SetOpen(false);
    // With nobody seated there is no one to tell yet, and the phase stays Searching.
    if (phase_ == Phase::Searching && SeatedCount() > 0) NoPlayerFound(refused_message_);
}

void Referee::LookUpBet(int attempts_left) {
    CallBackend("internal/bet", {{"BetId", bet_id_}}, attempts_left,
                [this](std::optional<nlohmann::json> reply) {
                    if (!reply) {
                        // Unreachable: stay Pending; the start asks again.
                        spdlog::warn("referee {}: bet lookup failed", LogText(room_.Name()));
                        return;
                    }
                    // Unlike silence, a refusal is final: the bet is unknown, so the table becomes
                    // Invalid and those already seated are told that the search is over.
                    if (!IsOk(reply)) {
                        money_ = Money::Invalid;
                        spdlog::warn("referee {}: unknown bet '{}'", LogText(room_.Name()),
                                     LogText(bet_id_));
                        if (phase_ == Phase::Searching && SeatedCount() > 0)
                            NoPlayerFound(kNoPlayerMessage);
                        return;
                    }
                    AcceptBet(*reply);
                });
}

std::optional<MemberInfo> Referee::Member(ActorNr actor) const {
    for (auto& m : room_.Members())
        if (m.actor == actor) return m;
    return std::nullopt;
}

int Referee::SeatOfActor(ActorNr actor) const {
    // Actor 0 marks a seat without a connected player, so it must not match the first such seat.
    if (actor == 0) return -1;
    for (int p = 0; p < rules::kSeatCount; ++p)
        if (seats_[p].taken && seats_[p].actor == actor) return p;
    return -1;
}

int Referee::SeatOfUser(const std::string& user_id) const {
    // Computer seats are passed over, so nobody can take one by sending its id.
    for (int p = 0; p < rules::kSeatCount; ++p)
        if (seats_[p].taken && !seats_[p].bot && seats_[p].user_id == user_id) return p;
    return -1;
}

std::optional<int> Referee::PositionOf(const std::string& user_id) const {
    // Finds computer seats as well, which may be the target of a gift.
    for (int p = 0; p < rules::kSeatCount; ++p)
        if (seats_[p].taken && seats_[p].user_id == user_id) return p;
    return std::nullopt;
}

bool Referee::LoadPosition(const rules::MatchState& position) {
    if (phase_ != Phase::Playing || step_ != Step::AwaitRoll) return false;
    // A board set from outside cannot be replayed from the dice record.
    if (fair_) return false;
    // Player count, team form and turn must stay the same, because the turn already announced and
    // its running timer remain in force for the new board.
    if (!rules::IsValid(position) || position.player_count != state_.player_count ||
        position.team_up != state_.team_up || position.turn != state_.turn)
        return false;
    state_ = position;
    return true;
}

int Referee::SeatedCount() const {
    int n = 0;
    for (auto& s : seats_)
        n += s.taken ? 1 : 0;
    return n;
}

std::vector<ActorNr> Referee::Audience() const {
    // A seat is in the audience only while its player is connected and its client has been given
    // its position or a refresh. Broadcasts before that would reach a client that does not yet
    // know where it sits.
    std::vector<ActorNr> to;
    for (auto& s : seats_)
        if (s.taken && s.actor != 0 && s.initialized) to.push_back(s.actor);
    return to;
}

int Referee::ChooseFreePosition(const MemberInfo& member) const {
    auto free = [&](int p) { return p < rules::kSeatCount && !seats_[p].taken; };
    if (kind_ == RoomKind::TeamUp) {
        // Partners sit opposite each other: pair k at k and k + 2, as the backend's codes pair
        // them (a "team_name" a client publishes decides nothing).
        const int p = PairPosition(member.user_id);
        // The test of p comes first, since a user without a pair gives -1 and free() would read
        // before the array.
        return p >= 0 && free(p) ? p : -1;
    }
    // The search starts from the front each time, so a place freed by a leaver is filled before a
    // later one. This closes gaps that LayoutValid would reject.
    for (int i = 0; i < max_players_; ++i)
        if (free(kSeatOrder[i])) return kSeatOrder[i];
    return -1;
}

void Referee::LoadProfile(Seat& seat, const MemberInfo& member) const {
    // All of this is what the client published about itself and serves for display. The chips
    // value in particular is not what decides whether a stake can be paid; the backend's answer
    // does that.
    const nlohmann::json profile = ObjectProperty(member.properties, "user_profile");
    seat.name = TextMember(profile, "userName");
    if (seat.name.empty()) seat.name = TextMember(profile, "Nickname");
    if (seat.name.empty()) seat.name = "Player";
    seat.pic = TextMember(profile, "photo");
    seat.flag = TextMember(profile, "countryFlag");
    seat.country = TextMember(profile, "countryName");
    seat.chips = NumberOf(profile, "currentGold");
}

void Referee::UpdateRejoinUsers() {
    // The list is built from the seats each time and replaces the old one. Outside Starting and
    // Playing it is empty, which withdraws the right to rejoin; a seat is also off it once its
    // player is back or has left for good.
    std::vector<std::string> users;
    if (phase_ == Phase::Playing || phase_ == Phase::Starting)
        for (auto& s : seats_)
            if (s.taken && !s.bot && !s.left && s.actor == 0) users.push_back(s.user_id);
    room_.SetRejoinUsers(std::move(users));
}

// ---------------------------------------------------------------- hooks

void Referee::OnJoined(const MemberInfo& member, bool rejoined) {
    EnsureSetup();
    const int pos = SeatOfUser(member.user_id);
    if (pos < 0) {
        // During the search an unknown member may stay, as its SEND_GAME_INIT will ask for a seat.
        // Once the table has started there is no seat to ask for.
        if (phase_ != Phase::Searching)
            room_.RemoveMember(member.actor, "The game has already started");
        return;
    }
    Seat& seat = seats_[pos];
    if (seat.left) {
        room_.RemoveMember(member.actor, "You have left this game");
        return;
    }
    seat.actor = member.actor;
    // Keeps broadcasts away from the new connection until it has been sent a position or a
    // refresh.
    seat.initialized = false;
    if (phase_ == Phase::Searching) return;  // its SEND_GAME_INIT seats it again
    UpdateRejoinUsers();
    // The same member coming back keeps its scene and missed the broadcasts; a new member raises
    // FOREGROUND or SEND_GAME_INIT itself, and is answered then.
    if (rejoined) {
        seat.initialized = true;
        SendRefresh(member.actor, pos);
    }
}

void Referee::OnLeft(const MemberInfo& member, bool inactive) {
    const int pos = SeatOfActor(member.actor);
    if (pos < 0) return;
    Seat& seat = seats_[pos];
    // The seat stays taken with actor 0, so the player can come back to it by user id.
    seat.actor = 0;
    seat.initialized = false;
    spdlog::info("referee {}: {} dropped (inactive {})", LogText(room_.Name()),
                 LogText(seat.user_id), inactive);
    if (phase_ == Phase::Searching) {
        // An inactive member may return, so its place is held for now. If the table starts first,
        // TryStart clears it.
        if (inactive) return;
        seat = Seat{};  // never staked: the place is free again
        // The others' search panels and the master's Play follow the seat data.
        SendPlayerData(Audience());
        return;
    }
    // In a running match the seat keeps its turns. They run out unanswered, and SkipTurn counts
    // them until the limit removes the player.
    UpdateRejoinUsers();
}

void Referee::OnEvent(ActorNr sender, std::uint8_t code, const std::string& content) {
    EnsureSetup();
    auto member = Member(sender);
    if (!member) return;  // not (or no longer) in the room
    if (code == fairdice::kDiceSeedEvent) return HandleSeed(*member, content);
    switch (static_cast<Ev>(code)) {
        case Ev::SEND_GAME_INIT:
            return HandleInit(*member, content);
        case Ev::SEND_DICE_NUMBER:
        case Ev::SELECT_DICE_NUMBER:
            return HandleRoll(*member, code, content);
        case Ev::PIN_SELECTED:
            return HandlePin(*member, content);
        case Ev::UNDO_DICE_NUMBER:
            return HandleUndo(*member, content);
        case Ev::LEAVE_ROOM:
            return HandleLeave(*member, content);
        case Ev::FOREGROUND:
            return HandleForeground(*member, content);
        case Ev::ON_PRESS_PLAY_GAME:
            // Being the master is not enough: one that has not been seated yet cannot start the
            // game for the others.
            if (!member->is_master || SeatOfActor(sender) < 0)
                return Refuse(sender, code, "only the master client starts the game");
            return TryStart(StartReason::MasterPlay);
        case Ev::SEND_MESSAGE_EVENT:
        case Ev::SEND_TEXT_MESSAGE_EVENT:
        case Ev::SEND_EMOJI_MESSAGE_EVENT:
            return HandleChat(*member, code, content);
        case Ev::START_PRIVATE_GAME:
            // Only the table's master starts it early: anyone else's request changes nothing.
            if (kind_ != RoomKind::Private || !member->is_master || SeatOfActor(sender) < 0)
                return Refuse(sender, code, "only the table's creator starts it");
            return TryStart(StartReason::PrivateStart);
        default:
            // The other client-to-client events are delivered by the relay; a client
            // announcing its own win or raising a broadcast code changes nothing.
            return;
    }
}

void Referee::Refuse(ActorNr actor, std::uint8_t code, const std::string& why) {
    spdlog::info("referee {}: refused {} from actor {}: {}", LogText(room_.Name()), EvName(code),
                 actor, why);
    // Tells only the sender and changes no state. The user id is empty for somebody who has no
    // seat.
    const int pos = SeatOfActor(actor);
    OrderedJson warning;
    warning["UserId"] = pos >= 0 ? seats_[pos].user_id : std::string();
    warning["Message"] = why;
    Send(Ev::WARNING_MESSAGE, warning, {actor});
}

// ---------------------------------------------------------------- requests

void Referee::HandleInit(const MemberInfo& member, const std::string& content) {
    // Covers three cases: a new player gets a seat, a searcher who dropped gets its old one back,
    // and a player of a started match gets everything it missed. Identity, phase and fee are
    // checked before any seat is written, so a refused request leaves the table as it was.
    const auto code = Code(Ev::SEND_GAME_INIT);
    auto in = ReadUserId(content);
    if (!in) return Refuse(member.actor, code, "malformed content");
    // The member's user id comes from the relay, and the one in the content must equal it;
    // otherwise a client could claim another player's seat. An empty id is refused, as it names
    // nobody.
    if (member.user_id.empty() || in->user_id != member.user_id)
        return Refuse(member.actor, code, "user id is not the sender's");
    int pos = SeatOfUser(member.user_id);
    if (phase_ == Phase::Aborted) {
        OrderedJson msg{{"Msg", kNoPlayerMessage}, {"LobbyName", room_.Lobby()}};
        return Send(Ev::NO_PLAYER_FOUND, msg, {member.actor});
    }
    if (phase_ != Phase::Searching) {
        if (pos < 0 || seats_[pos].left)
            return Refuse(member.actor, code, "the game has already started");
        // The new actor number has to be stored before the rejoin list is rebuilt, because that
        // list names the seats whose actor is 0.
        seats_[pos].actor = member.actor;
        UpdateRejoinUsers();
        return SendResync(member.actor, pos);
    }
    if (money_ == Money::Invalid) {
        OrderedJson msg{{"Msg", refused_ ? refused_message_ : kNoPlayerMessage},
                        {"LobbyName", room_.Lobby()}};
        return Send(Ev::NO_PLAYER_FOUND, msg, {member.actor});
    }
    if (pos < 0 && kind_ == RoomKind::TeamUp && PairPosition(member.user_id) < 0) {
        // Somebody the known pairs do not name: the backend may know of a newer pair (or of the
        // partner who just typed the code). Asked once per request; then the answer stands.
        if (!pairs_replay_) {
            awaiting_pairs_.emplace_back(member.actor, content);
            if (!pairs_asking_) LookUpPairs();
            return;
        }
        Refuse(member.actor, code, "your team-up code does not name this table");
        room_.RemoveMember(member.actor, kNotPairedMessage);
        return;
    }
    if (pos < 0) {
        pos = ChooseFreePosition(member);
        if (pos < 0) return Refuse(member.actor, code, "the table is full");
        // Starts from a fresh seat, so no counter or profile of somebody who sat here earlier
        // during the search remains.
        seats_[pos] = Seat{};
        seats_[pos].taken = true;
        seats_[pos].user_id = member.user_id;
        seats_[pos].undo_left = config_.undo_count;
    }
    Seat& seat = seats_[pos];
    // Runs for a returning searcher too, whose actor number is new and whose profile may have
    // changed.
    seat.actor = member.actor;
    LoadProfile(seat, member);
    // Must come before the broadcast of the seat data below: SendPosition marks the seat
    // initialized, and only then does Audience include it.
    SendPosition(pos);
    // The first seated player starts the clock; for later ones this does nothing, so newcomers do
    // not prolong the wait.
    StartSearchClock();
    OrderedJson info;
    info["RoomName"] = room_.Name();
    info["IsPrivate"] = kind_ != RoomKind::Public;
    info["TotalSecond"] =
        static_cast<std::int64_t>(kind_ == RoomKind::Public ? RemainingSeconds() : 0);
    Send(Ev::SET_GAME_MODE_AND_TIMER, info, {member.actor});
    SendPlayerData(Audience());
    int humans = 0;
    for (auto& s : seats_)
        humans += (s.taken && s.actor != 0) ? 1 : 0;
    // Counts connected players, not taken seats, so the held place of a dropped searcher does not
    // start the match.
    if (humans == max_players_) TryStart(StartReason::Full);
}

void Referee::HandleRoll(const MemberInfo& member, std::uint8_t code, const std::string& content) {
    // Both roll events end up here and differ only in how their content is read.
    std::string user_id;
    if (code == Code(Ev::SELECT_DICE_NUMBER)) {
        auto in = ReadDiceSelect(content);
        if (!in) return Refuse(member.actor, code, "malformed content");
        user_id = in->user_id;
    } else {
        auto in = ReadUserId(content);
        if (!in) return Refuse(member.actor, code, "malformed content");
        user_id = in->user_id;
    }
    if (user_id != member.user_id) return Refuse(member.actor, code, "user id is not the sender's");
    const int pos = SeatOfActor(member.actor);
    // Also stops repeated and late requests: DoRoll moves step_ on, so a second tap finds no roll
    // to make.
    if (phase_ != Phase::Playing || pos < 0 || pos != state_.turn || step_ != Step::AwaitRoll)
        return Refuse(member.actor, code, "not your roll");
    // A chosen value is never accepted: the turn goes on with a value the referee draws.
    DoRoll();
}

void Referee::HandlePin(const MemberInfo& member, const std::string& content) {
    const auto code = Code(Ev::PIN_SELECTED);
    auto in = ReadPinSelected(content);
    if (!in) return Refuse(member.actor, code, "malformed content");
    if (in->user_id != member.user_id)
        return Refuse(member.actor, code, "user id is not the sender's");
    const int pos = SeatOfActor(member.actor);
    if (phase_ != Phase::Playing || pos < 0 || pos != state_.turn || step_ != Step::AwaitPin)
        return Refuse(member.actor, code, "not your move");
    // The backward wish counts in FreeToPlay alone; in other modes it is ignored and the pin is
    // tried forward.
    const auto direction = (mode_ == rules::GameMode::FreeToPlay && in->is_back)
                               ? rules::Direction::Back
                               : rules::Direction::Forward;
    // The client names a pin and a direction, and the move itself is computed from the referee's
    // board and roll. Where the client believes its pin stands makes no difference.
    auto move = rules::MoveForPin(state_, state_.turn, roll_.value, in->pin, direction);
    if (!move) {
        Refuse(member.actor, code, "that pin cannot move");
        // PLAYER_WIN clears the client's pending-move flag, so it may pick another pin.
        Send(Ev::PLAYER_WIN, OrderedJson(nullptr), {member.actor});
        return;
    }
    // A quick client may answer before the others have seen the dice land: the move waits.
    const auto early =
        std::chrono::duration_cast<std::chrono::milliseconds>(roll_landed_at_ - room_.Now());
    // With a roll animation of 1600 ms, an answer after 600 ms waits another 1000. Step Moving
    // blocks a second choice or an undo in that time, and Arm replaces the timer that would have
    // chosen for the player.
    if (early.count() > 0) {
        step_ = Step::Moving;
        const rules::Move chosen = *move;
        Arm(static_cast<int>(early.count()), [this, chosen] { PlayMove(chosen); });
        return;
    }
    PlayMove(*move);
}

void Referee::HandleUndo(const MemberInfo& member, const std::string& content) {
    const auto code = Code(Ev::UNDO_DICE_NUMBER);
    auto in = ReadUserId(content);
    if (!in) return Refuse(member.actor, code, "malformed content");
    if (in->user_id != member.user_id)
        return Refuse(member.actor, code, "user id is not the sender's");
    const int pos = SeatOfActor(member.actor);
    if (phase_ != Phase::Playing || pos < 0 || pos != state_.turn || step_ != Step::AwaitPin)
        return Refuse(member.actor, code, "nothing to undo");
    Seat& seat = seats_[pos];
    if (seat.undo_left <= 0) return Refuse(member.actor, code, "no undo left");
    // The count is kept in the seat and not in the match state, so restoring that state does not
    // give the undo back.
    --seat.undo_left;
    state_ = before_roll_;
    // The dice record has to follow the board, or a replay of it would contain a roll that was
    // withdrawn.
    if (fair_) fair_->TakeBack();
    step_ = Step::AwaitRoll;
    step_total_s_ = config_.turn_seconds;
    // The player gets the full time to roll again. The flag for extra time is not reset, so extra
    // seconds already used in this turn are not granted twice.
    step_deadline_ = room_.Now() + std::chrono::seconds(config_.turn_seconds);
    SendAll(Ev::SET_TURN, TurnContent(config_.turn_seconds, config_.turn_seconds));
    Arm(config_.turn_seconds * 1000, [this] { OnRollTimeout(); });
}

void Referee::HandleLeave(const MemberInfo& member, const std::string& content) {
    const auto code = Code(Ev::LEAVE_ROOM);
    auto in = ReadLeave(content);
    if (!in) return Refuse(member.actor, code, "malformed content");
    if (in->user_id != member.user_id)
        return Refuse(member.actor, code, "user id is not the sender's");
    const int pos = SeatOfActor(member.actor);
    if (pos < 0) return;
    if (!in->is_leave) return;  // signed in elsewhere: a drop, the seat is kept
    Send(Ev::LEAVE_PLAYER, OrderedJson(nullptr), {member.actor});
    if (phase_ == Phase::Searching) {
        // During the search nothing is staked, so the place is freed completely. Later the seat
        // has to stay, marked as left, because its pins remain on the board and FinalPlaces still
        // ranks it.
        seats_[pos] = Seat{};
        // The others' search panels and the master's Play follow the seat data.
        SendPlayerData(Audience());
        return;
    }
    MarkLeft(pos, "left the game");
}

void Referee::HandleForeground(const MemberInfo& member, const std::string& content) {
    const auto code = Code(Ev::FOREGROUND);
    auto in = ReadUserId(content);
    if (!in) return Refuse(member.actor, code, "malformed content");
    if (in->user_id != member.user_id)
        return Refuse(member.actor, code, "user id is not the sender's");
    int pos = SeatOfActor(member.actor);
    // A client that reconnected may have a new actor number not yet tied to the seat, so the user
    // id is tried next.
    if (pos < 0) pos = SeatOfUser(member.user_id);
    if (pos < 0) return;
    Seat& seat = seats_[pos];
    if (seat.left) return;
    seat.actor = member.actor;
    seat.initialized = true;
    if (phase_ == Phase::Playing) {
        // Counts the times this player came back to the foreground during the match, up to the
        // limit. The others hear of the new value here, and the player itself reads it in the
        // refresh that follows.
        seat.bg_count = std::min(seat.bg_count + 1, config_.bg_count_max);
        std::vector<ActorNr> others;
        for (ActorNr a : Audience())
            if (a != member.actor) others.push_back(a);
        OrderedJson destroy;
        destroy["UserId"] = seat.user_id;
        destroy["BgCount"] = seat.bg_count;
        destroy["Pos"] = pos;
        destroy["BetAmount"] = 0.0;
        if (!others.empty()) Send(Ev::DESTROY_PIN, destroy, others);
    }
    SendRefresh(member.actor, pos);
    // During the search the refresh carries an empty player list, so the seat data is sent
    // separately.
    if (phase_ == Phase::Searching) SendPlayerData({member.actor});
}

// ---------------------------------------------------------------- search and start

int Referee::RemainingSeconds() const {
    std::chrono::steady_clock::time_point deadline;
    if (phase_ == Phase::Searching) {
        // Nobody has been seated yet, so the whole search time is still ahead.
        if (!search_deadline_) return config_.search_seconds;
        deadline = *search_deadline_;
    } else {
        deadline = step_deadline_;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - room_.Now());
    if (left.count() <= 0) return 0;
    // Rounds up, so a client sees 0 only when the deadline has passed: 14001 ms give 15 and a
    // single millisecond gives 1.
    return static_cast<int>((left.count() + 999) / 1000);
}

void Referee::StartSearchClock() {
    if (search_deadline_) return;
    // With the defaults a public table waits 30 s and a private one 300 s. A league wait of 10
    // minutes adds 600 to the latter, making 900.
    const int seconds = kind_ == RoomKind::Public
                            ? config_.search_seconds
                            : config_.private_wait_seconds + (league_ ? league_wait_s_ : 0);
    search_deadline_ = room_.Now() + std::chrono::seconds(seconds);
    search_timer_ = StartGuarded(seconds * 1000, [this] {
        // The timer has fired, so its id is cleared before anything below could try to cancel it.
        search_timer_ = 0;
        OnSearchExpired();
    });
}

void Referee::OnSearchExpired() {
    if (phase_ != Phase::Searching) return;
    // Private and team-up tables do not start on a timeout: if they have not begun by then, the
    // wait ends for everyone.
    if (kind_ != RoomKind::Public) return NoPlayerFound(kNoPlayerMessage);
    TryStart(StartReason::SearchExpired);
}

bool Referee::LayoutValid(int players) const {
    // Compares the occupied seats as a bit mask. Players at 0 and 2 give binary 101, the layout
    // for two; players at 0 and 1 give 011 and fail although the number is right. A count the
    // rules do not know gives 0 and fails as well.
    const std::uint8_t want = rules::SeatsForPlayers(players);
    std::uint8_t have = 0;
    for (int p = 0; p < rules::kSeatCount; ++p)
        if (seats_[p].taken) have |= static_cast<std::uint8_t>(1u << p);
    return want != 0 && have == want;
}

void Referee::TryStart(StartReason reason) {
    // A full table, the timer and a master can all ask for a start; the first to succeed leaves
    // Searching and the others end here. A request that does not meet its conditions below mostly
    // just returns, and the search goes on.
    if (phase_ != Phase::Searching) return;
    // Only members that are here count; a dropped searcher is never staked.
    for (auto& s : seats_)
        if (s.taken && !s.bot && s.actor == 0) s = Seat{};
    // Must be counted after the dropped searchers are cleared, as the tests below compare this
    // number with the layout that is left.
    const int humans = SeatedCount();
    if (humans == 0) return;
    switch (reason) {
        case StartReason::Full:
            if (humans < max_players_) return;
            // A league table waits for its players until its master starts it, full or not.
            if (kind_ == RoomKind::Private && (!league_known_ || league_)) return;
            // Four taken seats are the only layout for two pairs, so a team-up table does not
            // start with a partner missing.
            if (kind_ == RoomKind::TeamUp && !LayoutValid(4)) return;
            break;
        case StartReason::SearchExpired:
            // Computer players join only free tables. A paid table starts with the people it has,
            // if there are at least two in a valid layout and the fee is known, and otherwise
            // gives up.
            if (money_ == Money::Free) {
                FillWithBots();
                break;
            }
            if (humans < 2 || !LayoutValid(humans) || money_ != Money::Paid)
                return NoPlayerFound(kNoPlayerMessage);
            break;
        case StartReason::MasterPlay:
            // For tables of three or four seats that would rather begin than wait. A table for two
            // is full with its second player and starts by itself.
            if (kind_ != RoomKind::Public || max_players_ <= 2 || humans < 2 ||
                !LayoutValid(humans))
                return;
            break;
        case StartReason::PrivateStart:
            if (humans < 2 || !LayoutValid(humans)) return;
            // Until the leagues are asked the table's fee is only what its creator wrote.
            if (!league_known_) return;
            break;
    }
    Start();
}

void Referee::FillWithBots() {
    // One random byte selects where in the name list to begin, and each further computer takes the
    // next name. With the ten default names, hex 1f is 31 and starts at index 1, so the names at
    // one table differ.
    int next_name = std::stoi(dice_->RandomHex(1), nullptr, 16);
    for (int i = 0; i < max_players_; ++i) {
        // Uses the same order as the seating of people, so the filled table is a layout the rules
        // accept.
        const int p = kSeatOrder[i];
        if (seats_[p].taken) continue;
        Seat& seat = seats_[p];
        seat = Seat{};
        seat.taken = true;
        seat.bot = true;
        // The prefix marks the id as a computer's, and the random part keeps two of them apart.
        seat.user_id = std::string(records::kComputerUserIdPrefix) + dice_->RandomHex(6);
        const auto& names = config_.bot_names;
        seat.name =
            names.empty() ? "Player" : names[static_cast<size_t>(next_name++) % names.size()];
        seat.chips = 1000;
    }
}

void Referee::Start() {
    if (money_ == Money::Pending) {
        // The fee is not known yet (the backend was unreachable): ask again before staking.
        phase_ = Phase::Starting;
        room_.SetOpen(false);
        CallBackend("internal/bet", {{"BetId", bet_id_}}, config_.backend_attempts_max,
                    [this](std::optional<nlohmann::json> reply) {
                        if (!IsOk(reply)) {
                            // Silence leaves the fee open, while an explicit refusal marks the
                            // table Invalid. Either way the start is given up.
                            money_ = reply ? Money::Invalid : Money::Pending;
                            return Abort(kNoPlayerMessage);
                        }
                        // Back to Searching, because RefuseTable informs the seated players only
                        // in that phase. After a success money_ is Paid or Free, so the second
                        // Start does not come through this branch again.
                        phase_ = Phase::Searching;
                        if (!AcceptBet(*reply)) return;
                        Start();
                    });
        return;
    }
    phase_ = Phase::Starting;
    room_.SetOpen(false);
    if (search_timer_) room_.CancelTimer(search_timer_), search_timer_ = 0;
    // The random part of 16 hex digits keeps matches apart when a room name is used again. Stake,
    // settle and refund all name this id, so it has to be fixed before the first of them goes out.
    match_id_ = room_.Name() + "-" + dice_->RandomHex(8);
    SendPlayerData(Audience());
    // The seats are final by now, which the match's checkable dice need.
    OpenFairDice();
    // A free table has nothing to stake and starts without waiting for the backend.
    if (money_ != Money::Paid) return Begin();

    nlohmann::json players = nlohmann::json::array();
    for (auto& s : seats_)
        if (s.taken && !s.bot) players.push_back(s.user_id);
    // MaxPlayer is the number of seats taken, not the room's size, since a table for four may
    // start with two or three.
    nlohmann::json body{
        {"MatchId", match_id_},       {"RoomName", room_.Name()},
        {"BetId", bet_id_},           {"GameMode", std::string(rules::GameModeName(mode_))},
        {"MaxPlayer", SeatedCount()}, {"Players", players}};
    // A slow backend shows the waiting dialog; its end (on the client) leaves the table, which
    // the abort below matches.
    wait_timer_ = StartGuarded(1000, [this] {
        wait_timer_ = 0;
        if (phase_ != Phase::Starting) return;
        // The time shown is what the retries can take in pauses: 4 attempts at 2000 ms give 8
        // seconds.
        OrderedJson wait{
            {"TotalSeconds", config_.backend_attempts_max * config_.backend_retry_ms / 1000}};
        SendAll(Ev::SHOW_WAITING_TIMER, wait);
    });
    CallBackend(
        "internal/match/stake", body, config_.backend_attempts_max,
        [this](std::optional<nlohmann::json> reply) {
            if (wait_timer_) room_.CancelTimer(wait_timer_), wait_timer_ = 0;
            if (!reply) {
                // The stake may have gone through unanswered: Abort refunds it.
                spdlog::error("referee {}: stake of {} unanswered", room_.Name(), match_id_);
                return Abort(kNoPlayerMessage);
            }
            // A refusal is treated as nothing taken, so no refund is asked for. Each seat gets its
            // own reason: those listed in Short are told to check their balance, and the rest that
            // the table did not come about.
            if (!IsOk(reply)) {
                std::vector<std::string> short_users;
                if (reply->contains("Short") && (*reply)["Short"].is_array())
                    for (auto& u : (*reply)["Short"])
                        if (u.is_string()) short_users.push_back(u.get<std::string>());
                for (auto& s : seats_) {
                    if (!s.taken || s.actor == 0) continue;
                    bool is_short = std::find(short_users.begin(), short_users.end(), s.user_id) !=
                                    short_users.end();
                    OrderedJson msg{{"Msg", is_short ? kShortMessage : kNoPlayerMessage},
                                    {"LobbyName", room_.Lobby()}};
                    Send(Ev::NO_PLAYER_FOUND, msg, {s.actor});
                }
                RevealFairDice("Aborted", nullptr, nullptr, false);
                phase_ = Phase::Aborted;
                Disarm();
                return;
            }
            prize1_ = NumberOf(*reply, "Winner1st");
            prize2_ = NumberOf(*reply, "Winner2nd");
            // What was really staked replaces the amount looked up earlier, and Begin compares it
            // with the table's fee.
            if (double bet = NumberOf(*reply, "BetAmt"); bet > 0) fee_ = bet;
            Begin();
        });
}

void Referee::Begin() {
    // The fee list may have changed since the table was made: a stake of anything but the
    // table's fee goes back at once.
    if (money_ == Money::Paid && Hundredths(fee_) != expected_fee_) {
        spdlog::error("referee {}: stake of {} took {}, not the table's fee", LogText(room_.Name()),
                      LogText(match_id_), fee_);
        return Abort(kAbortMessage);
    }
    int players = SeatedCount();
    rules::MatchSetup setup{players, mode_, kind_ == RoomKind::TeamUp};
    auto fresh = rules::NewMatch(setup);
    // A last check that the rules have a board for this number of players and that they sit where
    // it expects them. Failing here still returns the stakes, as Abort sees the phase Starting.
    if (!fresh || !LayoutValid(players)) {
        spdlog::error("referee {}: cannot set up {} players", LogText(room_.Name()), players);
        return Abort(kAbortMessage);
    }
    state_ = *fresh;
    phase_ = Phase::Playing;
    // Records for each person that a match is running in this room. MarkLeft, Finish and Abort
    // take the entry back.
    for (auto& s : seats_)
        if (s.taken && !s.bot) SetCurrentRoom(s.user_id, true);
    if (money_ == Money::Paid) {
        OrderedJson win;
        win["Winner1st"] = prize1_;
        win["Winner2nd"] = prize2_;
        SendAll(Ev::SET_WIN_AMOUNT_ON_START, win);
    }
    if (kind_ != RoomKind::Public) SendAll(Ev::HIDE_PRIVATE_GAME_DIALOG, OrderedJson(nullptr));
    SendAll(Ev::GAME_RUNNING, OrderedJson{{"isGameRunning", true}});
    SendAll(Ev::START_GAME, OrderedJson{{"Message", kStartMessage}});
    // Players who left while the stakes were taken are out from the first turn on.
    if (ShouldAbortBeforeFirstMove()) return Abort(kAbortMessage);
    StartTurn();
}

void Referee::NoPlayerFound(const std::string& message) {
    // Used only while searching, before stakes are taken, so unlike Abort it asks for no refund.
    OrderedJson msg{{"Msg", message}, {"LobbyName", room_.Lobby()}};
    SendAll(Ev::NO_PLAYER_FOUND, msg);
    phase_ = Phase::Aborted;
    room_.SetOpen(false);
    Disarm();
    if (search_timer_) room_.CancelTimer(search_timer_), search_timer_ = 0;
}

// ---------------------------------------------------------------- turns

std::string Referee::TurnUser() const {
    return seats_[state_.turn].user_id;
}

OrderedJson Referee::TurnContent(int remaining_s, int total_s) const {
    // The user id is that of the player whose turn it is, but the position is the seat whose pins
    // move. The two differ when a team player plays its partner's pins.
    const int seat = state_.turn;
    TurnOut t;
    t.user_id = seats_[seat].user_id;
    t.pos = rules::MovingSeat(state_, seat);
    t.remaining_s = remaining_s;
    t.total_s = total_s;
    t.bg_count = seats_[seat].bg_count;
    t.opponent_pin_bite = last_bite_;
    if (state_.team_up) t.partner_user_id = seats_[rules::Partner(seat)].user_id;
    t.undo_count = seats_[seat].undo_left;
    return TurnModel(t);
}

bool Referee::ShouldEnd() const {
    if (state_.over) return true;
    // Counts two things among the seats that have not left: people, and seats still racing,
    // computers included.
    int humans = 0, playing = 0;
    for (int p = 0; p < rules::kSeatCount; ++p) {
        const Seat& s = seats_[p];
        if (!s.taken || s.left) continue;
        if (!s.bot) ++humans;
        if (rules::IsActive(state_, p)) ++playing;
    }
    // Computers do not play on among themselves once the last person has gone.
    if (humans == 0) return true;
    if (state_.team_up) {
        // Seats 0 and 1 stand for the two teams, their partners being 2 and 3. A team is out only
        // when both have left; one player alone carries on.
        for (int p : {0, 1})
            if (seats_[p].left && seats_[rules::Partner(p)].left) return true;
        return false;
    }
    // With one racer remaining the order is settled. At a table of four where one has finished and
    // two have left, the fourth does not have to play to the end.
    return playing <= 1;
}

bool Referee::ShouldAbortBeforeFirstMove() const {
    // Until a pin has moved, a departure cancels the match and returns the fees instead of making
    // the others winners. Afterwards ShouldEnd alone decides.
    if (first_move_done_) return false;
    int staying = 0, humans = 0;
    for (auto& s : seats_)
        if (s.taken && !s.left) {
            ++staying;
            humans += s.bot ? 0 : 1;
        }
    // Computer seats count as opponents here, so one person against computers is enough to go on,
    // but computers without a person are not.
    return staying < 2 || humans == 0 || (state_.team_up && ShouldEnd());
}

void Referee::StartTurn() {
    if (ShouldEnd()) return Finish();
    // Seats that left keep their pins on the board but take no turns.
    for (int guard = 0; guard < rules::kSeatCount && seats_[state_.turn].left; ++guard) {
        // A seat passed over does not keep its run of sixes.
        state_.six_count[state_.turn] = 0;
        state_.turn = static_cast<std::uint8_t>(rules::NextSeat(state_, state_.turn));
    }
    // The loop takes at most one step per seat, so a table that everybody has left comes out here
    // instead of circling for ever.
    if (seats_[state_.turn].left) return Finish();
    step_ = Step::AwaitRoll;
    extra_given_ = false;
    step_total_s_ = config_.turn_seconds;
    // The deadline is what clients are shown through RemainingSeconds; the timer armed below is
    // what acts. Both have to be set from the same value.
    step_deadline_ = room_.Now() + std::chrono::seconds(config_.turn_seconds);
    SendAll(Ev::SET_TURN, TurnContent(config_.turn_seconds, config_.turn_seconds));
    const Seat& seat = seats_[state_.turn];
    // A team-up player who plays its partner's pins cannot tap the partner's dice: the referee
    // rolls for it, and it still chooses the pin.
    const bool referee_rolls = seat.bot || rules::MovingSeat(state_, state_.turn) != state_.turn;
    if (referee_rolls)
        Arm(config_.bot_roll_delay_ms, [this] { DoRoll(); });
    else
        Arm(config_.turn_seconds * 1000, [this] { OnRollTimeout(); });
}

void Referee::OnRollTimeout() {
    if (phase_ != Phase::Playing || step_ != Step::AwaitRoll) return;
    // The first timeout of a turn grants the extra time and the second one loses the turn, so with
    // the defaults a silent player holds the table for 15 + 5 = 20 seconds.
    if (!extra_given_ && config_.extra_seconds > 0) {
        extra_given_ = true;
        step_total_s_ = config_.extra_seconds;
        step_deadline_ = room_.Now() + std::chrono::seconds(config_.extra_seconds);
        SendAll(Ev::EXTRA_TIMER, TurnContent(config_.extra_seconds, config_.extra_seconds));
        Arm(config_.extra_seconds * 1000, [this] { OnRollTimeout(); });
        return;
    }
    SkipTurn();
}

void Referee::SkipTurn() {
    const int pos = state_.turn;
    Seat& seat = seats_[pos];
    // Skips add up over the whole match and a later roll does not clear them: with the default
    // limit the third lost turn removes the player even if there were good turns in between.
    ++seat.skips;
    OrderedJson list = OrderedJson::array();
    for (int p = 0; p < rules::kSeatCount; ++p) {
        if (!seats_[p].taken) continue;
        OrderedJson skip;
        skip["Pos"] = p;
        skip["UserId"] = seats_[p].user_id;
        skip["TurnSkip"] = seats_[p].skips;
        list.push_back(std::move(skip));
    }
    SendAll(Ev::RESPONSE_TURN_SKIP, list);
    if (seat.skips >= config_.skip_limit) {
        if (seat.actor != 0) Send(Ev::LEAVE_PLAYER, OrderedJson(nullptr), {seat.actor});
        // MarkLeft sees that the seat is in turn and passes the turn on, or ends the match, so
        // nothing more is done here.
        return MarkLeft(pos, "missed too many turns");
    }
    PassTurnAfterLoss();
}

void Referee::PassTurnAfterLoss() {
    step_ = Step::None;
    // Needs the seat that lost its turn, so it has to run before state_.turn moves on.
    if (fair_) fair_->TurnLost(state_.turn);
    state_.six_count[state_.turn] = 0;
    state_.turn = static_cast<std::uint8_t>(rules::NextSeat(state_, state_.turn));
    last_bite_ = false;
    StartTurn();
}

void Referee::DoRoll() {
    if (phase_ != Phase::Playing || step_ != Step::AwaitRoll) return;
    // Kept for an undo and for a player who leaves between roll and move; both put the board back
    // to this point.
    before_roll_ = state_;
    const int drawn = DrawRoll();
    roll_ = rules::ApplyRoll(state_, drawn);
    // The record gets the value drawn as well as the one the rules returned, because the latter is
    // what is played.
    if (fair_) fair_->Rolled(state_.turn, drawn, roll_.value);
    // A third six leaves the list empty, so the roll is shown and then ends without a move through
    // the first branch below.
    moves_ =
        roll_.third_six ? rules::MoveList{} : rules::LegalMoves(state_, state_.turn, roll_.value);
    const Seat& seat = seats_[state_.turn];
    // The clients offer pins only when there is a real choice; otherwise the referee moves (or
    // passes) by itself, so a client's own idea of the moves never matters.
    auto_move_ = seat.bot || moves_.size <= 1;
    // An undo is offered only where the player has a choice to make; after an automatic move there
    // is no moment to use it.
    const bool undo = !auto_move_ && seat.undo_left > 0;
    DiceOut d;
    d.user_id = seat.user_id;
    d.position = rules::MovingSeat(state_, state_.turn);
    d.dice = roll_.value;
    d.remaining_s = config_.turn_seconds;
    d.total_s = config_.turn_seconds;
    d.auto_move = auto_move_;
    d.undo_s = undo ? 2 : 0;
    SendAll(Ev::RESPONSE_DICE_NUMBER, DiceNumberModel(d));
    // HandlePin holds back a move chosen before this moment.
    roll_landed_at_ = room_.Now() + std::chrono::milliseconds(config_.roll_animation_ms);
    if (moves_.empty()) {
        step_ = Step::Rolled;
        Arm(config_.roll_animation_ms, [this] { FinishRoll(nullptr); });
    } else if (auto_move_) {
        step_ = Step::Rolled;
        // A computer's move starts 1600 + 600 = 2200 ms after the roll, the single move of a
        // person after 1600.
        const int delay = config_.roll_animation_ms + (seat.bot ? config_.bot_move_delay_ms : 0);
        Arm(delay, [this] { ChooseAndMove(true); });
    } else {
        step_ = Step::AwaitPin;
        step_total_s_ = config_.turn_seconds;
        // The time to choose begins when the dice have landed, so it ends 1.6 + 15 = 16.6 seconds
        // after the roll. Then ChooseAndMove picks for the player, and the turn is not counted as
        // skipped.
        step_deadline_ = room_.Now() + std::chrono::milliseconds(config_.roll_animation_ms) +
                         std::chrono::seconds(config_.turn_seconds);
        Arm(config_.roll_animation_ms + config_.turn_seconds * 1000,
            [this] { ChooseAndMove(false); });
    }
}

void Referee::ChooseAndMove(bool bot_level) {
    if (phase_ != Phase::Playing || (step_ != Step::Rolled && step_ != Step::AwaitPin)) return;
    if (moves_.empty()) return FinishRoll(nullptr);
    // The fallback in case the decision below yields nothing usable.
    rules::Move move = moves_[0];
    if (moves_.size > 1) {
        const bool is_bot = seats_[state_.turn].bot;
        // The hard level is for computer seats only; a person whose time ran out gets the easy
        // choice whatever the table's setting.
        const auto level = (bot_level && is_bot && config_.bot_level == BotLevel::Hard)
                               ? rules::Level::Hard
                               : rules::Level::Easy;
        rules::Rng rng(0);
        // "Hard" thinks within the game's wall budget, on the room's clock: on a slow or busy
        // server it answers in time with the best move found so far instead of holding the
        // room's strand longer. Where time allows, its count of positions decides, as in the game.
        rules::WallDeadline deadline([this] { return room_.Now(); });
        auto decision = rules::Decide(level, state_, state_.turn, roll_.value, rng, &deadline);
        // The decision is turned into a move and tested for legality before it replaces the
        // fallback, so the board only ever gets a legal move.
        if (auto chosen = rules::DecisionMove(state_, state_.turn, roll_.value, decision);
            chosen && rules::IsLegal(state_, state_.turn, roll_.value, *chosen))
            move = *chosen;
    }
    PlayMove(move);
}

void Referee::PlayMove(const rules::Move& move) {
    step_ = Step::Moving;
    first_move_done_ = true;
    const int mover = state_.turn;
    // The captured pin and the cell it stood on have to be read before ApplyMove changes the
    // board. Its old cell later sets how long the walk back takes.
    const int target = rules::CaptureTarget(state_, move);
    const int captured_from = target >= 0 ? state_.board_index[target] : -1;
    // The chosen pin comes first, followed by others that move with it according to the mask: pin
    // 2 with mask binary 0101 gives the list 2, 0.
    std::vector<int> pins{move.pin};
    for (int p = 0; p < rules::kPinsPerSeat; ++p)
        if (((move.pin_mask >> p) & 1) && p != move.pin) pins.push_back(p);
    const rules::MoveResult result = rules::ApplyMove(state_, move);
    if (fair_) fair_->Moved(move);
    SendAll(Ev::RESPONSE_PIN_SELECTED, PinToMove(seats_[mover].user_id, roll_.value, move.pin,
                                                 move.from, move.to, config_.action_time, pins));
    // Every client walks the pin one cell per ActionTime/1200 s; leaving the yard is a jump.
    const int cells = move.from < 0 ? 0 : std::abs(move.to - move.from);
    // Milliseconds per cell are action_time * 1000 / 1200. Six cells at the default 240 take 6 *
    // 240 * 10 / 12 = 1200 ms, and the settle pause brings the wait to 1600.
    const int walk_ms = cells * config_.action_time * 10 / 12;
    Arm(walk_ms + config_.settle_pause_ms,
        [this, result, move, captured_from] { AfterWalk(result, move, captured_from); });
}

void Referee::AfterWalk(const rules::MoveResult& result, const rules::Move& move,
                        int captured_from) {
    // Still the seat that moved: a player leaving while a move is under way does not pass the
    // turn.
    const int mover = state_.turn;
    const Seat& seat = seats_[mover];
    int wait_ms = config_.settle_pause_ms;
    // Shown to the clients in the next turn announcement and in a refresh.
    last_bite_ = result.captured >= 0;
    if (result.captured >= 0) {
        const int owner = rules::PinSeat(result.captured);
        const int pin = rules::PinNumber(result.captured);
        // Captures by computers and by people have their own messages and walking speeds. A pin
        // sent back from cell 20 adds 20 * 20 = 400 ms to the pause for a computer, and 20 * 34 =
        // 680 for a person.
        if (seat.bot) {
            OrderedJson list = OrderedJson::array();
            OrderedJson entry;
            entry["PinName"] = pin;
            entry["_PinIndex"] = captured_from;
            entry["UserId"] = seats_[owner].user_id;
            list.push_back(std::move(entry));
            SendAll(Ev::BOT_OPPONENT_CONTAINER_PIN_COUNT, list);
            wait_ms += std::max(captured_from, 0) * config_.bot_bite_cell_ms;
        } else {
            SendAll(Ev::RESPONSE_PIN_BITE,
                    OnlinePinBite(pin, seats_[owner].user_id, config_.action_time, seat.user_id));
            wait_ms += std::max(captured_from, 0) * config_.bite_cell_ms;
        }
    }
    // The list holds the pins of the seat that was moved, which can be the partner's, while the
    // user id is that of the player in turn.
    if (result.pins_home > 0) {
        std::vector<std::pair<int, int>> pins;
        for (int p = 0; p < rules::kPinsPerSeat; ++p)
            pins.emplace_back(p, state_.board_index[rules::PinId(move.seat, p)]);
        OrderedJson done;
        done["PinIndexes"] = PinIndexList(pins);
        done["UserId"] = seat.user_id;
        done["Dice_Number"] = roll_.value;
        done["IsMove"] = true;
        done["IsRepeatMyTurn"] = true;
        SendAll(Ev::PIN_WIN_HOME, done);
    }
    // In single play a rank is final as soon as the seat finishes and is announced at once. Team
    // places wait for the end of the match.
    if (result.seat_finished && !state_.team_up) {
        const int owner = move.seat;
        OrderedJson rank;
        rank["UserId"] = seats_[owner].user_id;
        rank["Pos"] = owner;
        rank["Rank"] = state_.rank[owner];
        SendAll(Ev::SET_PLAYER_WIN_RANK, rank);
    }
    // The timer's function owns a copy of the result, so the address passed on stays valid for the
    // length of the call.
    Arm(wait_ms, [this, result] { FinishRoll(&result); });
}

void Referee::FinishRoll(const rules::MoveResult* result) {
    if (phase_ != Phase::Playing) return;
    step_ = Step::None;
    // A null result means the roll led to no move, so the capture flag of an earlier move must not
    // carry over into the next turn.
    if (!result) last_bite_ = false;
    if (fair_ && !result) fair_->NoMove();
    // The rules decide from the roll and the result who plays next and write that into state_,
    // which StartTurn then reads.
    const rules::NextTurn next = rules::FinishRoll(state_, roll_, result);
    if (next == rules::NextTurn::MatchOver || ShouldEnd()) return Finish();
    StartTurn();
}

void Referee::MarkLeft(int pos, const std::string& reason) {
    Seat& seat = seats_[pos];
    // A second call for the same seat does nothing, so the order of leaving and the dice record
    // get one entry per player.
    if (seat.left) return;
    seat.left = true;
    // Counts upwards, and FinalPlaces ranks a higher number better: the later somebody leaves, the
    // better the place.
    seat.left_order = ++left_counter_;
    if (fair_) fair_->Left(pos);
    spdlog::info("referee {}: {} out of the match ({})", LogText(room_.Name()),
                 LogText(seat.user_id), reason);
    if (!seat.bot) SetCurrentRoom(seat.user_id, false);
    UpdateRejoinUsers();
    if (phase_ == Phase::Starting) return;  // Begin() looks at it
    if (phase_ != Phase::Playing) return;
    // Tested before ShouldEnd, because a departure before the first move often meets both
    // conditions and the fees should then go back instead of being paid out as a prize.
    if (ShouldAbortBeforeFirstMove()) return Abort(kAbortMessage);
    if (ShouldEnd()) return Finish();
    if (state_.turn == pos) {
        // A move already announced is played out; the next turn skips the seat.
        if (step_ == Step::Moving) return;
        Disarm();
        // A roll without its move is taken back, so the board and the dice record show a turn that
        // was lost and not one that stopped half way.
        if (step_ == Step::AwaitPin || step_ == Step::Rolled) {
            state_ = before_roll_;
            if (fair_) fair_->TakeBack();
        }
        PassTurnAfterLoss();
    }
}

// ---------------------------------------------------------------- end

std::vector<Referee::Place> Referee::FinalPlaces() const {
    // Ranks the rules have already given are kept, and the other seats are placed behind them.
    std::vector<Place> places;
    std::vector<int> unplaced;
    for (int p = 0; p < rules::kSeatCount; ++p) {
        if (!seats_[p].taken) continue;
        if (state_.rank[p] > 0)
            places.push_back({p, state_.rank[p]});
        else
            unplaced.push_back(p);
    }
    if (state_.team_up) {
        if (!state_.over) {
            // A team whose two players left loses; otherwise the team that is further ahead wins.
            auto team_out = [&](int p) { return seats_[p].left && seats_[rules::Partner(p)].left; };
            auto progress = [&](int p) {
                // A pin still in the yard has a negative index and counts as 0, so it does not
                // reduce the sum: pins at -1, 5, 20 and 0 give 25.
                int sum = 0;
                for (int q : {p, rules::Partner(p)})
                    for (int i = 0; i < rules::kPinsPerSeat; ++i)
                        sum += std::max<int>(state_.board_index[rules::PinId(q, i)], 0);
                return sum;
            };
            int winner = 0;
            if (team_out(0))
                winner = 1;
            else if (team_out(1))
                winner = 0;
            else
                winner = progress(1) > progress(0) ? 1 : 0;
            // The whole table is ranked afresh by team, with p % 2 naming the team: if team 1
            // wins, seats 1 and 3 get rank 1 and seats 0 and 2 rank 2.
            places.clear();
            for (int p = 0; p < rules::kSeatCount; ++p)
                places.push_back({p, (p % 2 == winner) ? 1 : 2});
        }
        return places;
    }
    // Numbering continues behind those who finished: with two of them, the best of the rest is
    // third.
    int next = static_cast<int>(places.size()) + 1;
    // Players still in the match, furthest ahead first, then those who left, the last to leave
    // first.
    auto progress = [&](int p) {
        int sum = 0;
        for (int i = 0; i < rules::kPinsPerSeat; ++i)
            sum += std::max<int>(state_.board_index[rules::PinId(p, i)], 0);
        return sum;
    };
    // If seat 0 left first, seat 1 left after it and seat 2 still plays, the order is 2, 1, 0.
    // Seats with equal progress stay in seat order, since the sort is stable.
    std::stable_sort(unplaced.begin(), unplaced.end(), [&](int a, int b) {
        if (seats_[a].left != seats_[b].left) return !seats_[a].left;
        if (seats_[a].left) return seats_[a].left_order > seats_[b].left_order;
        return progress(a) > progress(b);
    });
    for (int p : unplaced)
        places.push_back({p, next++});
    std::sort(places.begin(), places.end(), [](auto& a, auto& b) { return a.rank < b.rank; });
    return places;
}

void Referee::Finish() {
    // Several paths can reach the end of a match; leaving Playing here makes sure the settlement
    // is sent once.
    if (phase_ != Phase::Playing) return;
    phase_ = Phase::Finishing;
    Disarm();
    step_ = Step::None;
    const std::vector<Place> places = FinalPlaces();
    nlohmann::json ranks = nlohmann::json::array();
    for (auto& pl : places) {
        const Seat& s = seats_[pl.pos];
        // The backend hears about people only; computer seats appear in the clients' result list
        // alone.
        if (s.bot) continue;
        ranks.push_back({{"UserId", s.user_id}, {"Rank", pl.rank}, {"IsLeft", s.left}});
    }
    // Runs when the settlement is answered or its retries are used up, so the result is shown even
    // without the backend. The places are copied in because Finish has returned by then.
    auto announce = [this, places](std::optional<nlohmann::json> reply) {
        std::map<std::string, double> payouts;
        const bool settled = IsOk(reply);
        if (settled && reply->contains("Payouts") && (*reply)["Payouts"].is_array())
            for (auto& p : (*reply)["Payouts"])
                payouts[TextMember(p, "UserId")] += NumberOf(p, "Amount");
        if (money_ == Money::Paid && !settled)
            spdlog::error("referee {}: settle of {} failed; prizes are owed", LogText(room_.Name()),
                          LogText(match_id_));
        OrderedJson list = OrderedJson::array();
        for (auto& pl : places) {
            const Seat& s = seats_[pl.pos];
            double won = 0;
            if (money_ == Money::Paid) {
                // With a settlement the amounts are the backend's. Without one, the prizes named
                // when the stakes were taken are shown for ranks 1 and 2, and the log keeps what
                // is owed.
                if (settled)
                    won = payouts.count(s.user_id) ? payouts[s.user_id] : 0;
                else
                    won = pl.rank == 1 ? prize1_ : (pl.rank == 2 ? prize2_ : 0);
            }
            // At a paid table whoever receives money is a winner, so there can be more than one. A
            // free table has no amounts, and rank 1 decides.
            const bool winner = money_ == Money::Paid ? won > 0 : pl.rank == 1;
            OrderedJson w;
            w["UserId"] = s.user_id;
            w["UserName"] = s.name;
            w["Rank"] = pl.rank;
            // A loser is shown the fee and a winner the prize: at a fee of 10 with 18 won, the two
            // entries read "10" and "18".
            w["Amount"] = money_ == Money::Paid ? Amount(winner ? won : fee_) : std::string("0");
            w["IsLeftRoom"] = s.left;
            w["IsWinner"] = winner;
            w["Pos"] = pl.pos;
            list.push_back(std::move(w));
        }
        // Kept for players who come back after the end; SendResync sends them this list.
        final_list_ = list;
        SendAll(Ev::NEW_GAME_WIN, list);
        nlohmann::json paid = nlohmann::json::array();
        for (auto& [user, amount] : payouts)
            paid.push_back({{"UserId", user}, {"Amount", amount}});
        RevealFairDice("Finished", nlohmann::json::parse(list.dump()), paid, false);
        // Seats that left were already cleared by MarkLeft, and their players may be in another
        // room by now.
        for (auto& s : seats_)
            if (s.taken && !s.bot && !s.left) SetCurrentRoom(s.user_id, false);
        phase_ = Phase::Over;
    };
    // Players who left are in the ranks too, so the list is empty only if no person sat at the
    // table, and then there is nothing to settle.
    if (ranks.empty()) return announce(std::nullopt);
    nlohmann::json body{{"MatchId", match_id_},
                        {"Ranks", ranks},
                        {"GameMode", std::string(rules::GameModeName(mode_))},
                        {"MaxPlayer", static_cast<int>(state_.player_count)},
                        {"BetId", money_ == Money::Paid ? bet_id_ : std::string()}};
    CallBackend("internal/match/settle", body, config_.backend_attempts_max, announce);
}

void Referee::Abort(const std::string& message) {
    // Decided before phase_ changes below. It is also true when the stake call got no answer,
    // since money_ is Paid and the match id set by then, so a stake that went through unseen is
    // asked back as well.
    const bool staked = money_ == Money::Paid && !match_id_.empty() &&
                        (phase_ == Phase::Playing || phase_ == Phase::Starting);
    Disarm();
    step_ = Step::None;
    if (staked)
        CallBackend("internal/match/refund", {{"MatchId", match_id_}}, config_.backend_attempts_max,
                    [this](std::optional<nlohmann::json> reply) {
                        if (!IsOk(reply))
                            spdlog::error("referee {}: refund of {} failed", LogText(room_.Name()),
                                          LogText(match_id_));
                    });
    for (auto& s : seats_)
        if (s.taken && !s.bot) SetCurrentRoom(s.user_id, false);
    RevealFairDice("Aborted", nullptr, nullptr, staked);
    OrderedJson msg{{"Msg", message}, {"LobbyName", room_.Lobby()}};
    // Not the Audience: a connected player whose client is not initialized yet must also hear that
    // the match is off. Those who left are not told.
    std::vector<ActorNr> to;
    for (auto& s : seats_)
        if (s.taken && !s.left && s.actor != 0) to.push_back(s.actor);
    if (!to.empty()) Send(Ev::NO_PLAYER_FOUND, msg, to);
    phase_ = Phase::Aborted;
}

void Referee::OnClosing() {
    // Covers a stake still under way, which Abort then asks to have refunded. A room that closes
    // while searching or after the end of play asks for no refund and only stops its timers.
    if ((phase_ == Phase::Playing && !first_move_done_) || phase_ == Phase::Starting) {
        Abort(kAbortMessage);
    } else if (phase_ == Phase::Playing) {
        // The room goes away with the match unfinished (the relay stops, or every member stayed
        // away past the room's time to live): nobody can win it any more, so the stakes held for
        // it go back rather than staying in escrow for good.
        spdlog::warn("referee {}: room closing mid-match {}, returning the stakes",
                     LogText(room_.Name()), LogText(match_id_));
        Abort(kClosedMessage);
    }
    Disarm();
    if (search_timer_) room_.CancelTimer(search_timer_), search_timer_ = 0;
}

// ---------------------------------------------------------------- output

void Referee::Send(Ev ev, const OrderedJson& content, std::vector<ActorNr> to) {
    // An empty list would reach every member, also those not yet seated: never send that way.
    if (to.empty()) return;
    room_.RaiseEvent(Code(ev), SafeDump(content), to);
}

void Referee::SendAll(Ev ev, const OrderedJson& content) {
    Send(ev, content, Audience());
}

void Referee::SendPosition(int pos) {
    Seat& seat = seats_[pos];
    // The client in seat 2 gets the positions 2, 3, 0, 1.
    OrderedJson list = OrderedJson::array();
    // Each client sees itself in seat 0: seat i shows position pos + i.
    for (int i = 0; i < rules::kSeatCount; ++i)
        list.push_back(OrderedJson{{"Pos", (pos + i) % rules::kSeatCount}});
    Send(Ev::SET_POSITION, list, {seat.actor});
    // From now on the seat belongs to the Audience and receives the broadcasts.
    seat.initialized = true;
}

OrderedJson Referee::PlayerList() const {
    OrderedJson list = OrderedJson::array();
    for (int p = 0; p < rules::kSeatCount; ++p) {
        const Seat& s = seats_[p];
        // Free seats are left out, so a client has to go by the position in each entry and not by
        // its place in the list.
        if (!s.taken) continue;
        PlayerdataOut d;
        d.actor = s.actor;
        d.user_id = s.user_id;
        d.user_name = s.name;
        d.chips = s.chips;
        d.country_flag = s.flag;
        d.profile_pic = s.pic;
        d.country_name = s.country;
        d.position = p;
        d.undo_count = s.undo_left;
        list.push_back(Playerdata(d));
    }
    return list;
}

void Referee::SendPlayerData(std::vector<ActorNr> to) {
    Send(Ev::SET_PLAYER_DATA, PlayerList(), std::move(to));
}

void Referee::SendRefresh(ActorNr actor, int pos) {
    // The ON and OFF events enclose the snapshot and are sent even when there is no board to show.
    Send(Ev::FORE_GROUND_STATUS_ON_UPDATE, OrderedJson(nullptr), {actor});
    OrderedJson players = OrderedJson::array();
    // Before Begin, and at a table that was called off, there is no board in play, so the list is
    // sent empty.
    if (phase_ != Phase::Searching && phase_ != Phase::Starting && phase_ != Phase::Aborted) {
        for (int p = 0; p < rules::kSeatCount; ++p) {
            const Seat& s = seats_[p];
            if (!s.taken) continue;
            std::vector<std::pair<int, int>> pins;
            for (int i = 0; i < rules::kPinsPerSeat; ++i)
                pins.emplace_back(i, state_.board_index[rules::PinId(p, i)]);
            OrderedJson entry;
            entry["UserId"] = s.user_id;
            entry["PinIndexes"] = PinIndexList(pins);
            entry["BgCount"] = s.bg_count;
            // A computer seat has no connection either, but must not be shown as a player who is
            // away.
            entry["IsBackGround"] = !s.bot && s.actor == 0;
            players.push_back(std::move(entry));
        }
    }
    Send(Ev::UPDATED_PLAYER_DATA, players, {actor});
    if (phase_ == Phase::Playing) {
        OrderedJson count;
        count["BgCount"] = seats_[pos].bg_count;
        count["Remainingtime"] = RemainingSeconds();
        count["Pos"] = rules::MovingSeat(state_, state_.turn);
        count["Color"] = ColorName(rules::MovingSeat(state_, state_.turn));
        count["UserId"] = TurnUser();
        count["TotalActiontime"] = step_total_s_;
        // The dice are enabled only for the player in turn, and only while a roll is awaited, so a
        // client coming back in the middle of a move cannot tap them.
        count["IsDiceEnable"] = state_.turn == pos && step_ == Step::AwaitRoll;
        count["IsOpponentPinBite"] = last_bite_;
        Send(Ev::FOREGROUND_COUNT, count, {actor});
    }
    Send(Ev::FORE_GROUND_STATUS_OFF_UPDATE, OrderedJson(nullptr), {actor});
}

void Referee::SendResync(ActorNr actor, int pos) {
    // Sends one client what the table was told since the start, in the same order. The position
    // comes first, since it also brings the seat back into the Audience.
    SendPosition(pos);
    SendPlayerData({actor});
    SendCommitment({actor});
    if (money_ == Money::Paid) {
        OrderedJson win;
        win["Winner1st"] = prize1_;
        win["Winner2nd"] = prize2_;
        Send(Ev::SET_WIN_AMOUNT_ON_START, win, {actor});
    }
    // The match has not begun yet. Begin will announce the start, and the position sent above
    // makes sure that this client is included.
    if (phase_ == Phase::Starting) return;
    Send(Ev::GAME_RUNNING, OrderedJson{{"isGameRunning", true}}, {actor});
    Send(Ev::START_GAME, OrderedJson{{"Message", kStartMessage}}, {actor});
    if (!state_.team_up)
        for (int p = 0; p < rules::kSeatCount; ++p)
            if (seats_[p].taken && rules::HasFinished(state_, p) && state_.rank[p] > 0) {
                OrderedJson rank;
                rank["UserId"] = seats_[p].user_id;
                rank["Pos"] = p;
                rank["Rank"] = state_.rank[p];
                Send(Ev::SET_PLAYER_WIN_RANK, rank, {actor});
            }
    SendRefresh(actor, pos);
    // While the settlement is still being waited for, the phase is Finishing and the result
    // follows as a broadcast.
    if (phase_ == Phase::Over && !final_list_.is_null())
        Send(Ev::NEW_GAME_WIN, final_list_, {actor});
    if (revealed_) SendReveal({actor});
}

// ---------------------------------------------------------------- gifts

void Referee::OnCall(ActorNr sender, const std::string& name, const nlohmann::json& args,
                     std::function<void(relay::CallResult)> reply) {
    if (name != "SendGift") return reply({false, nullptr, "Unknown room call " + name});
    auto member = Member(sender);
    nlohmann::json gift = args;
    // The gift may come as an object, as the only element of an array, or as JSON text, each
    // unwrapped in turn. Text that does not parse is no object and is refused below.
    if (gift.is_array() && gift.size() == 1) gift = gift[0];
    if (gift.is_string()) gift = nlohmann::json::parse(gift.get<std::string>(), nullptr, false);
    if (!member || !gift.is_object()) return reply({false, nullptr, "Invalid gift"});
    const std::string from = TextMember(gift, "FromUserId");
    const std::string to = TextMember(gift, "ToUserId");
    // -1 stands for a missing or unreadable type (an optional here trips g++ 12's
    // maybe-uninitialized warning in optimised builds).
    const int type = gift.contains("type") ? IntOf(gift["type"]).value_or(-1) : -1;
    // The sender in the gift must be the member the relay knows, so nobody can send, or pay, in
    // another player's name.
    if (from != member->user_id || from.empty())
        return reply({false, nullptr, "A gift is sent in your own name only"});
    if (SeatOfUser(to) < 0 && !PositionOf(to))
        return reply({false, nullptr, "Nobody with that id plays at this table"});
    if (type != 0 && type != 1) return reply({false, nullptr, "Invalid gift"});
    // The gift's key: the one "sendemoji" paid under, so the backend finds that payment and
    // charges nothing more; a call without one is a gift of its own, paid here.
    std::string key = TextMember(gift, "GiftKey");
    if (!key.empty() && !GiftKeyValid(key)) return reply({false, nullptr, "Invalid gift key"});
    if (key.empty()) key = "room:" + dice_->RandomHex(16);
    // Checked before the payment but recorded only after it, so a gift whose payment failed can be
    // tried again under the same key.
    if (gifts_announced_.count(key)) return reply({false, nullptr, "This gift was already sent"});
    if (static_cast<int>(gifts_announced_.size()) >= config_.gifts_per_room_max)
        return reply({false, nullptr, "No more gifts at this table"});
    // What the table is shown is built here, never passed through: only the members of the
    // gift record, the sender as authenticated, and the phrase within the chat limit.
    const std::string message = type == 0 ? TextMember(gift, "Message") : std::string();
    if (type == 0 &&
        (message.empty() || static_cast<int>(message.size()) > config_.chat_message_bytes_max))
        return reply({false, nullptr, "Invalid gift"});
    // A phrase has item 0, and so does a type 1 gift without an Id; an Id that cannot be read
    // becomes -1 and is refused.
    const int item = type == 1 && gift.contains("Id") ? IntOf(gift["Id"]).value_or(-1) : 0;
    if (item < 0 || item > 999) return reply({false, nullptr, "Invalid gift"});
    nlohmann::json shown{{"Id", item},         {"Message", message}, {"type", type},  {"Cost", 0},
                         {"FromUserId", from}, {"ToUserId", to},     {"GiftKey", key}};
    nlohmann::json body{{"FromUserId", from},
                        {"ToUserId", to},
                        {"GiftType", type == 0 ? "Chat" : "Emoji"},
                        {"RoomName", room_.Name()},
                        {"IdempotencyKey", key}};
    // Goes to the room directly and not through CallBackend, which drops the answer when the
    // referee is gone: the caller here is to get a reply in that case too. There is no retry.
    std::weak_ptr<int> alive = alive_;
    room_.CallBackend(
        "internal/gift", body,
        [this, alive, key, shown, reply](std::optional<nlohmann::json> answer) mutable {
            // Uses nothing of the referee, so it may run before the test that the referee still
            // exists.
            if (!IsOk(answer)) {
                std::string msg = "Insufficient Chips to send gift! Please buy chips";
                if (answer && answer->is_object() && !TextMember(*answer, "Message").empty())
                    msg = TextMember(*answer, "Message");
                return reply({false, nullptr, msg});
            }
            if (alive.expired()) return reply({false, nullptr, "The room is closing"});
            // A resent call that raced the first: the payment is one, the showing too.
            if (!gifts_announced_.insert(key).second)
                return reply({false, nullptr, "This gift was already sent"});
            // The price is the server's, whatever the caller wrote.
            shown["Cost"] = static_cast<int>(std::lround(NumberOf(*answer, "Cost")));
            reply({true, SafeDump(shown), ""});
        });
}

// ---------------------------------------------------------------- backend and timers

void Referee::CallBackend(const std::string& path, nlohmann::json body, int attempts_left,
                          Done done) {
    // The count includes this call: 4 means up to three repeats, 2 seconds apart by default. Only
    // silence is repeated, with the same body and so the same match id; a refusal goes to done at
    // once. If the referee is gone, done is not called at all.
    std::weak_ptr<int> alive = alive_;
    room_.CallBackend(path, body,
                      [this, alive, path, body, attempts_left,
                       done = std::move(done)](std::optional<nlohmann::json> reply) mutable {
                          if (alive.expired()) return;
                          if (!reply && attempts_left > 1) {
                              StartGuarded(config_.backend_retry_ms,
                                           [this, path, body, attempts_left, done]() mutable {
                                               CallBackend(path, body, attempts_left - 1,
                                                           std::move(done));
                                           });
                              return;
                          }
                          done(std::move(reply));
                      });
}

void Referee::SetCurrentRoom(const std::string& user_id, bool running) {
    // Empty room and lobby texts take the entry back.
    nlohmann::json body{{"UserId", user_id},
                        {"Room", running ? room_.Name() : std::string()},
                        {"Lobby", running ? room_.Lobby() : std::string()},
                        {"MaxPlayer", max_players_},
                        {"GameMode", std::string(rules::GameModeName(mode_))},
                        {"Boot", Amount(fee_)}};
    // The reply is ignored and nothing is retried; the match does not depend on this call.
    room_.CallBackend("internal/currentroom", body, [](auto) {});
}

relay::IRoom::TimerId Referee::StartGuarded(int delay_ms, std::function<void()> fire) {
    // A timer can still fire after the referee is destroyed. The weak copy shows that without
    // touching the object, and fire, which uses it, is then left out.
    std::weak_ptr<int> alive = alive_;
    return room_.StartTimer(std::chrono::milliseconds(std::max(delay_ms, 0)),
                            [alive, fire = std::move(fire)] {
                                if (!alive.expired()) fire();
                            });
}

void Referee::Arm(int delay_ms, std::function<void()> fire) {
    // There is one step timer, so arming a new one replaces what was planned before, such as the
    // timeout of a choice the player has just made.
    Disarm();
    const std::uint64_t generation = ++step_generation_;
    step_timer_ = StartGuarded(delay_ms, [this, generation, fire = std::move(fire)] {
        // A cancelled timer may already be on its way to run. It carries the number it was armed
        // with, and any Arm or Disarm since then has raised the counter, so the old step is
        // dropped.
        if (generation != step_generation_) return;
        // Cleared before fire runs, because fire usually arms the next step, and clearing
        // afterwards would erase the new timer's id.
        step_timer_ = 0;
        fire();
    });
}

void Referee::Disarm() {
    // Raised even when no timer is set, so that a callback already on its way loses its validity
    // too.
    ++step_generation_;
    if (step_timer_) room_.CancelTimer(step_timer_);
    step_timer_ = 0;
}

}  // namespace korvani::referee
