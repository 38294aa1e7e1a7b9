/*
 * Gathers a match's seeds and steps into one JSON record, and checks such a record by playing it
 * again from the start. On the writing side each step appends one object to events_; the order is
 * Draw, Rolled, then one of Moved, NoMove or TakeBack, and only Rolled moves the roll number on.
 * Record joins the events with the seats and seeds at the end. On the checking side one rules
 * state is led through the same events, dice values come from the seeds rather than from the
 * record, and the first disagreement ends the replay.
 */
#include "fairdice/record.h"

#include <algorithm>
#include <exception>

#include "rules/turn.h"

namespace korvani::fairdice {
namespace {

using json = nlohmann::json;

// A missing key, a value of another type and a non-object all read as empty text, so callers need
// only one test for absence.
std::string Text(const json& obj, const char* key) {
    if (!obj.is_object()) return {};
    auto it = obj.find(key);
    if (it == obj.end() || !it->is_string()) return {};
    return it->get<std::string>();
}

// Optional because 0 is a real value here, such as seat 0. A number written as 3.0 is a float to
// the JSON library and gives no value.
std::optional<long long> Whole(const json& obj, const char* key) {
    if (!obj.is_object()) return std::nullopt;
    auto it = obj.find(key);
    if (it == obj.end() || !it->is_number_integer()) return std::nullopt;
    return it->get<long long>();
}

}  // namespace

// ---------------------------------------------------------------- recorder

MatchRecorder::MatchRecorder(Bytes server_seed)
    : server_seed_(std::move(server_seed)), commitment_(Commitment(server_seed_)) {}

// The position is tested first because it indexes the arrays below. A seed refused as malformed
// leaves given_ unset, so the seat may try again while seeds are open.
MatchRecorder::SeedAnswer MatchRecorder::AcceptSeed(int pos, std::string_view hex) {
    if (pos < 0 || pos >= kSeats) return SeedAnswer::Malformed;
    if (!seeds_open()) {
        // A seat whose seed was already taken is not marked late, whatever it sends afterwards.
        if (!given_[pos]) late_[pos] = true;
        return SeedAnswer::Late;
    }
    if (given_[pos]) return SeedAnswer::AlreadyGiven;
    auto seed = ParseSeatSeed(hex);
    if (!seed) return SeedAnswer::Malformed;
    seeds_[pos] = std::move(*seed);
    given_[pos] = true;
    return SeedAnswer::Accepted;
}

int MatchRecorder::Draw() {
    // Built once and then kept. Derivation takes its own copy of the server seed and wipes that
    // copy, so server_seed_ is still there for Record to reveal.
    if (!derivation_) derivation_.emplace(server_seed_, seeds_);
    // The roll number does not advance here: a second Draw before Rolled gives the same value
    // again.
    return derivation_->Roll(next_roll_);
}

// Both numbers are kept because Verify checks them separately: drawn against the seeds, value
// against the rules.
void MatchRecorder::Rolled(int seat, int drawn, int value) {
    events_.push_back(
        {{"Kind", "Roll"}, {"N", next_roll_}, {"Seat", seat}, {"Drawn", drawn}, {"Value", value}});
    ++next_roll_;
}

// From and To could be worked out from the pin and the roll; they are written so that Verify can
// compare them with the move it computes itself.
void MatchRecorder::Moved(const rules::Move& move) {
    events_.push_back({{"Kind", "Move"},
                       {"Seat", move.seat},
                       {"Pin", move.pin},
                       {"From", move.from},
                       {"To", move.to},
                       {"Back", move.direction == rules::Direction::Back}});
}

void MatchRecorder::NoMove() {
    events_.push_back({{"Kind", "NoMove"}});
}

// The roll number is not given back. If roll 7 is taken back, the next one is roll 8 with a new
// value from the seeds.
void MatchRecorder::TakeBack() {
    events_.push_back({{"Kind", "TakeBack"}});
}

void MatchRecorder::TurnLost(int seat) {
    events_.push_back({{"Kind", "TurnLost"}, {"Seat", seat}});
}

void MatchRecorder::Left(int seat) {
    events_.push_back({{"Kind", "Left"}, {"Seat", seat}});
}

json MatchRecorder::Record(const Header& h) const {
    json seats = json::array();
    for (const SeatInfo& s : h.seats) {
        // The clamp only keeps the array lookups in range; Pos is written as it was given.
        const int p = std::clamp(s.pos, 0, kSeats - 1);
        // The order decides: a bot is "Computer" even if a seed is held for its position, and an
        // accepted seed outranks a late one.
        const char* state = s.bot ? "Computer" : given_[p] ? "Sent" : late_[p] ? "Late" : "None";
        seats.push_back({{"Pos", s.pos},
                         {"UserId", s.user_id},
                         {"UserName", s.user_name},
                         {"Bot", s.bot},
                         {"Seed", ToHex(seeds_[p])},
                         {"SeedState", state}});
    }
    // Verify looks these keys up by name, so a renamed key needs the same change there. A null
    // result or payout list is written as an empty array.
    return json{{"Scheme", std::string(kScheme)},
                {"MatchId", h.match_id},
                {"RoomName", h.room_name},
                {"GameMode", std::string(rules::GameModeName(h.mode))},
                {"PlayerCount", h.player_count},
                {"TeamUp", h.team_up},
                {"BetId", h.bet_id},
                {"Fee", h.fee},
                {"Seats", seats},
                {"Commitment", commitment_},
                {"ServerSeed", ToHex(server_seed_)},
                {"Rolls", rolls()},
                {"Events", events_},
                {"End", h.end},
                {"Result", h.result.is_null() ? json::array() : h.result},
                {"Payouts", h.payouts.is_null() ? json::array() : h.payouts},
                {"Refunded", h.refunded}};
}

// ---------------------------------------------------------------- verification

namespace {

// The first number counts the rolls that stood, the second names the roll at fault. A bad roll 5
// gives 4 and 5; a bad move after roll 5 gives 5 and 5.
VerifyResult Fail(int rolls, int at, std::string message) {
    return {false, rolls, at, std::move(message)};
}

// Works from the outside in: seed and commitment, set-up, seats, then the events one by one, as
// each stage needs the values of the one before. Exceptions are left to Verify.
VerifyResult VerifyUnchecked(const json& r, const std::optional<std::string>& announced) {
    if (!r.is_object()) return Fail(0, 0, "the record is not a JSON object");
    if (Text(r, "Scheme") != kScheme)
        return Fail(0, 0, "the record's scheme is not " + std::string(kScheme));
    const std::string commitment = Text(r, "Commitment");
    // A missing seed reads as empty hex, which FromHex accepts as zero bytes; the size test is
    // what rejects it.
    auto server_seed = FromHex(Text(r, "ServerSeed"));
    if (!server_seed || server_seed->size() != kServerSeedBytes)
        return Fail(0, 0, "commitment: the server seed is not 32 bytes of hex");
    // Compared as text, and Commitment writes lowercase, so a commitment in capitals fails even
    // when its bytes are right.
    if (Commitment(*server_seed) != commitment)
        return Fail(0, 0, "commitment: SHA-256 of the server seed is not the commitment");
    // The test above shows only that the record agrees with itself; this one ties it to what the
    // player saw during the match.
    if (announced && *announced != commitment)
        return Fail(0, 0,
                    "commitment: the record's commitment is not the one announced in the match");

    auto mode = rules::ParseGameMode(Text(r, "GameMode"));
    const auto players = Whole(r, "PlayerCount");
    if (!mode || !players) return Fail(0, 0, "the record names no game mode or player count");
    // A missing or non-boolean TeamUp counts as false. The contains test must come first, since
    // operator[] on a const JSON object may not be used with an absent key.
    const bool team_up =
        r.contains("TeamUp") && r["TeamUp"].is_boolean() && r["TeamUp"].get<bool>();
    auto fresh = rules::NewMatch({static_cast<int>(*players), *mode, team_up});
    if (!fresh) return Fail(0, 0, "the record's set-up is not a match the rules can play");

    SeatSeeds seeds{};
    std::array<std::string, kSeats> users{};
    if (!r.contains("Seats") || !r["Seats"].is_array() || r["Seats"].size() > kSeats)
        return Fail(0, 0, "the record's seats are not a list of at most four");
    // Seeds are stored by Pos, not by their order in the list, because the derivation hashes them
    // by position.
    for (const json& s : r["Seats"]) {
        const auto pos = Whole(s, "Pos");
        if (!pos || *pos < 0 || *pos >= kSeats) return Fail(0, 0, "a seat has no position 0..3");
        const std::string hex = Text(s, "Seed");
        const std::string where = "seat " + std::to_string(*pos);
        // No seed is a valid state, though ParseSeatSeed would refuse it as too short. The seat's
        // entry stays empty and adds just a zero length byte to the hashed message.
        if (!hex.empty()) {
            auto seed = ParseSeatSeed(hex);
            if (!seed) return Fail(0, 0, where + ": the seed is not 16 to 64 bytes of hex");
            seeds[*pos] = std::move(*seed);
        }
        users[*pos] = Text(s, "UserId");
    }

    if (!r.contains("Events") || !r["Events"].is_array() || r["Events"].size() > kRecordEventsMax)
        return Fail(0, 0, "the record has no list of events");
    const Derivation derivation(*server_seed, seeds);
    rules::MatchState state = *fresh;
    // The state to return to on TakeBack.
    rules::MatchState before = state;
    rules::RollOutcome roll{};
    std::array<bool, kSeats> left{};
    // True from a Roll until the Move, NoMove or TakeBack that closes it; a new roll or a lost
    // turn is refused in between.
    bool rolled = false;
    int n = 0;
    int step = 0;
    for (const json& e : r["Events"]) {
        ++step;
        const std::string kind = Text(e, "Kind");
        const std::string at = n > 0 ? "after roll " + std::to_string(n) : "before the first roll";
        // The referee's turn start: seats that left take no turns.
        auto skip_left = [&] {
            // At most one pass per seat, so the loop ends even when every seat has left.
            for (int guard = 0; guard < kSeats && left[state.turn]; ++guard) {
                state.six_count[state.turn] = 0;
                state.turn = static_cast<std::uint8_t>(rules::NextSeat(state, state.turn));
            }
        };
        if (kind == "Roll") {
            skip_left();
            // Counted before the checks so that messages name this roll; the failures below
            // therefore report n - 1 good ones.
            ++n;
            const std::string here = "roll " + std::to_string(n);
            const auto number = Whole(e, "N");
            const auto seat = Whole(e, "Seat");
            const auto drawn = Whole(e, "Drawn");
            const auto value = Whole(e, "Value");
            if (!number || !seat || !drawn || !value)
                return Fail(n - 1, n, here + ": the entry is incomplete");
            if (*number != n)
                return Fail(n - 1, n, here + ": the record numbers it " + std::to_string(*number));
            if (rolled) return Fail(n - 1, n, here + ": the previous roll was never played");
            if (*seat != state.turn)
                return Fail(n - 1, n,
                            here + ": the record gives it to seat " + std::to_string(*seat) +
                                ", but seat " + std::to_string(state.turn) + " is on turn");
            // Uses the replay's own count, which the check above has already matched with the
            // recorded number.
            const int derived = derivation.Roll(static_cast<std::uint32_t>(n));
            if (*drawn != derived)
                return Fail(n - 1, n,
                            here + ": the seeds give " + std::to_string(derived) +
                                ", the record says " + std::to_string(*drawn));
            // Taken after skip_left, so a roll taken back leaves the turn with the seat that
            // rolled.
            before = state;
            roll = rules::ApplyRoll(state, derived);
            // The rules may play another value than the one drawn. If the seeds give 3 and the
            // rules turn it into a 6, the record must say Drawn 3 and Value 6.
            if (*value != roll.value)
                return Fail(n - 1, n,
                            here + ": the rules make " + std::to_string(derived) + " a " +
                                std::to_string(roll.value) + ", the record played " +
                                std::to_string(*value));
            rolled = true;
        } else if (kind == "Move") {
            // A third six may not be played, so only NoMove or TakeBack can follow it.
            if (!rolled || roll.third_six)
                return Fail(n, n, at + ": a move without a roll to play");
            const auto pin = Whole(e, "Pin");
            const auto from = Whole(e, "From");
            const auto to = Whole(e, "To");
            const bool back = e.contains("Back") && e["Back"].is_boolean() && e["Back"].get<bool>();
            if (!pin || !from || !to || *pin < 0 || *pin >= rules::kPinsPerSeat)
                return Fail(n, n, at + ": the move entry is incomplete");
            // The rules work out the move from pin, direction and roll value. The recorded squares
            // are only compared with it, and the rules' own move is what gets applied.
            auto move =
                rules::MoveForPin(state, state.turn, roll.value, static_cast<int>(*pin),
                                  back ? rules::Direction::Back : rules::Direction::Forward);
            if (!move || move->from != *from || move->to != *to)
                return Fail(n, n,
                            at + ": pin " + std::to_string(*pin) + " cannot move from " +
                                std::to_string(*from) + " to " + std::to_string(*to) + " with " +
                                std::to_string(roll.value));
            const rules::MoveResult result = rules::ApplyMove(state, *move);
            rules::FinishRoll(state, roll, &result);
            rolled = false;
        } else if (kind == "NoMove") {
            if (!rolled) return Fail(n, n, at + ": a passed roll without a roll");
            // A pass is accepted only when the rules allow nothing else, so a record cannot leave
            // out a move that was possible.
            if (!roll.third_six && !rules::LegalMoves(state, state.turn, roll.value).empty())
                return Fail(n, n, at + ": a pin could move, but the record moves none");
            rules::FinishRoll(state, roll, nullptr);
            rolled = false;
        } else if (kind == "TakeBack") {
            if (!rolled) return Fail(n, n, at + ": a roll taken back that was not made");
            // Only the board goes back; n stays, matching the recorder, which does not reuse roll
            // numbers.
            state = before;
            rolled = false;
        } else if (kind == "TurnLost") {
            // A seat that leaves after rolling must have its roll taken back before its turn is
            // lost.
            if (rolled) return Fail(n, n, at + ": a turn lost in the middle of a roll");
            const auto seat = Whole(e, "Seat");
            if (!seat || *seat < 0 || *seat >= kSeats)
                return Fail(n, n, at + ": a lost turn of no seat");
            // A seat that leaves on its turn loses that turn; any other lost turn comes after
            // the turn start has passed over the seats that left.
            if (*seat != state.turn) skip_left();
            if (*seat != state.turn)
                return Fail(n, n,
                            at + ": seat " + std::to_string(*seat) + " loses a turn, but seat " +
                                std::to_string(state.turn) + " is on turn");
            // The same step as in skip_left, done once for this seat: its six count must not carry
            // over into its next turn.
            state.six_count[state.turn] = 0;
            state.turn = static_cast<std::uint8_t>(rules::NextSeat(state, state.turn));
        } else if (kind == "Left") {
            const auto seat = Whole(e, "Seat");
            if (!seat || *seat < 0 || *seat >= kSeats)
                return Fail(n, n, at + ": a seat left that is not at the table");
            // Only a mark. The turn passes on at the next Roll or TurnLost, so a seat can leave
            // while another's roll is still waiting to be played.
            left[*seat] = true;
        } else {
            // An unknown event is refused rather than passed over, since it may stand for a step
            // that changed the board.
            return Fail(n, n, at + ": event " + std::to_string(step) + " is of no known kind");
        }
        // Run after every event, so a broken board is reported at the step that broke it.
        if (const std::string broken = rules::CheckState(state); !broken.empty())
            return Fail(n, n, at + ": the board breaks the rules (" + broken + ")");
    }
    // The count may be missing, but a wrong one fails. Rolls that were taken back are included on
    // both sides.
    if (const auto rolls = Whole(r, "Rolls"); rolls && *rolls != n)
        return Fail(n, 0,
                    "the record counts " + std::to_string(*rolls) + " rolls but lists " +
                        std::to_string(n));
    // Places the rules decided (pins home) must be the ones paid.
    if (r.contains("Result") && r["Result"].is_array() && !team_up)
        for (const json& entry : r["Result"]) {
            const std::string user = Text(entry, "UserId");
            // Entries are matched to seats by user id. A seat still at rank 0 was given no place
            // by the moves, so there is nothing to compare.
            for (int p = 0; p < kSeats; ++p) {
                if (users[p].empty() || users[p] != user || state.rank[p] == 0) continue;
                const auto rank = Whole(entry, "Rank");
                if (!rank || *rank != state.rank[p])
                    return Fail(n, 0,
                                "result: the moves place seat " + std::to_string(p) + " " +
                                    std::to_string(state.rank[p]) + ", the record says " +
                                    (rank ? std::to_string(*rank) : std::string("nothing")));
            }
        }
    return {true, n, 0, "all " + std::to_string(n) + " rolls verified"};
}

}  // namespace

// Turns exceptions into a failed result, so callers have one way to learn of a bad record. The
// roll count is then 0, however far the replay had come.
VerifyResult Verify(const json& record, const std::optional<std::string>& announced) {
    try {
        return VerifyUnchecked(record, announced);
    } catch (const std::exception& e) {
        return Fail(0, 0, std::string("the record cannot be read: ") + e.what());
    }
}

}  // namespace korvani::fairdice
