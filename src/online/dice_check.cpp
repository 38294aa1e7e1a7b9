/*
 * Answers the room's dice commitment with a random seed of this device and later checks a match's
 * record against both. OnEvent fills one process-wide State that the getters and CheckRecord read;
 * Check fetches the record's text and passes it to CheckRecord. The remembered commitment and seed
 * count only while the match ids agree, so the record of another match is verified without them.
 */
#include "online/dice_check.h"

#include <sodium.h>
#include <spdlog/spdlog.h>

#include <array>
#include <nlohmann/json.hpp>

#include "backend/rpc_controller.h"
#include "fairdice/record.h"
#include "match/match_settings.h"

namespace korvani::online {
namespace {

constexpr std::size_t kOwnSeedBytes = 32;

// own_seed stays empty when the room takes no seeds or sodium fails to start, and CheckRecord then
// skips the seed comparison.
struct State {
    std::string match_id, commitment, own_seed;
    nlohmann::json reveal;
};

State& Current() {
    static State state;
    return state;
}

std::string Text(const nlohmann::json& obj, const char* key) {
    auto it = obj.find(key);
    if (it == obj.end() || !it->is_string()) return {};
    return it->get<std::string>();
}

}  // namespace

bool DiceCheck::OnEvent(std::uint8_t code, const std::string& content, int sender,
                        const std::function<void(std::uint8_t, const std::string&)>& raise) {
    // False hands the event back to the caller; from here on a dice code returns true even when
    // its content is refused, so it is not taken for a board event.
    if (code != fairdice::kDiceCommitmentEvent && code != fairdice::kDiceRevealEvent &&
        code != fairdice::kDiceSeedEvent)
        return false;
    // Only the room speaks for the dice; other players' seeds are theirs to send.
    if (sender != 0) return true;
    // With exceptions off, broken JSON gives a discarded value, which is not an object and is
    // dropped by the next test.
    const auto c = nlohmann::json::parse(content, nullptr, false);
    if (!c.is_object()) return true;
    State& s = Current();
    if (code == fairdice::kDiceCommitmentEvent) {
        const std::string match_id = Text(c, "MatchId");
        const std::string commitment = Text(c, "Commitment");
        if (match_id.empty() || commitment.size() != 64) return true;
        if (match_id == s.match_id) return true;  // a resync repeats it: the seed went already
        // Stored before the seed is considered, so the commitment is kept even if no seed follows,
        // and the previous match's seed and reveal are gone.
        s = State{match_id, commitment, {}, nullptr};
        if (!c.value("SeedsOpen", true)) return true;
        if (sodium_init() < 0) return true;
        std::array<std::uint8_t, kOwnSeedBytes> raw{};
        randombytes_buf(raw.data(), raw.size());
        s.own_seed = fairdice::ToHex(raw);
        const std::string user = match::settings::OwnUserId();
        if (raise)
            raise(fairdice::kDiceSeedEvent,
                  nlohmann::json{{"UserId", user}, {"Seed", s.own_seed}}.dump());
        spdlog::debug("DiceCheck: commitment {} for {}, own seed sent", commitment, match_id);
        return true;
    }
    if (code == fairdice::kDiceRevealEvent && Text(c, "MatchId") == s.match_id) s.reveal = c;
    return true;
}

bool DiceCheck::Available() {
    return !Current().commitment.empty();
}
const std::string& DiceCheck::MatchId() {
    return Current().match_id;
}
const std::string& DiceCheck::Commitment() {
    return Current().commitment;
}
const std::string& DiceCheck::OwnSeed() {
    return Current().own_seed;
}

std::string DiceCheck::CheckRecord(const std::string& record_text, const std::string& match_id) {
    const auto record = nlohmann::json::parse(record_text, nullptr, false);
    if (record.is_discarded() || !record.is_object())
        return "Dice check failed: the record cannot be read.";
    const State& s = Current();
    // Left empty for a match other than the remembered one, so Verify is given no commitment to
    // hold the record to.
    std::optional<std::string> announced;
    if (match_id == s.match_id && !s.commitment.empty()) announced = s.commitment;
    const auto result = fairdice::Verify(record, announced);
    if (!result.ok) return "Dice check failed: " + result.message;
    // The seed this device sent must be the one the record counts.
    if (match_id == s.match_id && !s.own_seed.empty()) {
        const std::string own = match::settings::OwnUserId();
        for (const auto& seat : record["Seats"])
            if (Text(seat, "UserId") == own && Text(seat, "Seed") != s.own_seed)
                return "Dice check failed: the record does not hold the seed this phone sent.";
    }
    return "Dice verified: " + result.message + ".";
}

void DiceCheck::Check(const std::string& match_id, std::function<void(const std::string&)> done) {
    RPCController* rpc = RPCController::Instance;
    if (match_id.empty() || !rpc) {
        if (done) done(kNoRecordText);
        return;
    }
    // The id and the callback are captured by value, as the reply may come after this call has
    // returned.
    rpc->GetDiceRecord(match_id, [match_id, done](bool ok, const std::string& text) {
        if (!done) return;
        done(ok ? CheckRecord(text, match_id) : "Dice check failed: " + text);
    });
}

void DiceCheck::Reset() {
    Current() = State{};
}

}  // namespace korvani::online
