// The referee's part of the checkable dice (docs/fair-dice.md). The server seed is drawn and its
// commitment announced when the seats are fixed, before any seat's seed is accepted, so the
// referee cannot pick a seed that suits the seats' seeds; the seeds close with the first roll,
// so no seat can pick one after seeing a roll. At the end the seed is revealed to the seats and
// the whole record goes to the backend, where every player of the match can fetch it.
#include <spdlog/spdlog.h>

#include "common/log_text.h"
#include "referee/referee.h"

namespace korvani::referee {
namespace {

using relay::ActorNr;

std::string SeedText(const nlohmann::json& obj) {
    auto it = obj.find("Seed");
    if (it == obj.end() || !it->is_string()) return {};
    return it->get<std::string>();
}

}  // namespace

void Referee::OpenFairDice() {
    auto seed = dice_->ServerSeed();
    if (!seed || seed->size() != fairdice::kServerSeedBytes) return;
    fair_ = std::make_unique<fairdice::MatchRecorder>(std::move(*seed));
    revealed_ = false;
    SendCommitment(Audience());
}

void Referee::SendCommitment(std::vector<ActorNr> to) {
    if (!fair_ || to.empty()) return;
    OrderedJson content;
    content["MatchId"] = match_id_;
    content["Scheme"] = std::string(fairdice::kScheme);
    content["Commitment"] = fair_->commitment();
    content["SeedsOpen"] = fair_->seeds_open();
    room_.RaiseEvent(fairdice::kDiceCommitmentEvent, content.dump(), std::move(to));
}

void Referee::HandleSeed(const relay::MemberInfo& member, const std::string& content) {
    const auto code = fairdice::kDiceSeedEvent;
    auto obj = ParseObject(content);
    if (!obj) return Refuse(member.actor, code, "malformed content");
    auto user = ReadUserId(content);
    if (!user || user->user_id != member.user_id)
        return Refuse(member.actor, code, "user id is not the sender's");
    const int pos = SeatOfActor(member.actor);
    if (pos < 0 || seats_[pos].left) return Refuse(member.actor, code, "not seated");
    // Before the commitment there is nothing to add to: a seed accepted then would let the
    // referee draw its own seed knowing the seats'.
    if (!fair_) return Refuse(member.actor, code, "no dice commitment yet");
    // After the end the seed is revealed and the record handed over: nothing may join it.
    if (phase_ != Phase::Starting && phase_ != Phase::Playing)
        return Refuse(member.actor, code, "the match is over");
    switch (fair_->AcceptSeed(pos, SeedText(*obj))) {
        case fairdice::MatchRecorder::SeedAnswer::Accepted:
            spdlog::info("referee {}: dice seed of seat {} recorded",
                         logtext::LogText(room_.Name()), pos);
            return;
        case fairdice::MatchRecorder::SeedAnswer::Late:
            return Refuse(member.actor, code, "the first roll is made: the dice are fixed");
        case fairdice::MatchRecorder::SeedAnswer::AlreadyGiven:
            return Refuse(member.actor, code, "your seed is already recorded");
        case fairdice::MatchRecorder::SeedAnswer::Malformed:
            return Refuse(member.actor, code, "a seed is 16 to 64 bytes in hex");
    }
}

int Referee::DrawRoll() {
    if (!fair_) return dice_->Roll();
    return fair_->Draw();
}

void Referee::SendReveal(std::vector<ActorNr> to) {
    if (!fair_ || to.empty()) return;
    OrderedJson content;
    content["MatchId"] = match_id_;
    content["Commitment"] = fair_->commitment();
    content["ServerSeed"] = fairdice::ToHex(fair_->server_seed());
    OrderedJson seeds = OrderedJson::array();
    for (int p = 0; p < rules::kSeatCount; ++p) {
        if (!seats_[p].taken) continue;
        seeds.push_back(OrderedJson{{"Pos", p},
                                    {"UserId", seats_[p].user_id},
                                    {"Seed", fairdice::ToHex(fair_->seeds()[p])}});
    }
    content["Seeds"] = seeds;
    content["Rolls"] = fair_->rolls();
    room_.RaiseEvent(fairdice::kDiceRevealEvent, content.dump(), std::move(to));
}

void Referee::RevealFairDice(const std::string& end, const nlohmann::json& result,
                             const nlohmann::json& payouts, bool refunded) {
    if (!fair_ || revealed_) return;
    revealed_ = true;
    std::vector<ActorNr> to;
    for (auto& s : seats_)
        if (s.taken && !s.bot && s.actor != 0) to.push_back(s.actor);
    SendReveal(std::move(to));

    fairdice::MatchRecorder::Header h;
    h.match_id = match_id_;
    h.room_name = room_.Name();
    h.bet_id = money_ == Money::Paid ? bet_id_ : std::string();
    h.mode = mode_;
    h.player_count = state_.player_count > 0 ? state_.player_count : SeatedCount();
    h.team_up = kind_ == RoomKind::TeamUp;
    h.fee = money_ == Money::Paid ? fee_ : 0;
    for (int p = 0; p < rules::kSeatCount; ++p)
        if (seats_[p].taken)
            h.seats.push_back({p, seats_[p].user_id, seats_[p].name, seats_[p].bot});
    h.end = end;
    h.result = result;
    h.payouts = payouts;
    h.refunded = refunded;
    CallBackend("internal/match/record", {{"Record", fair_->Record(h)}},
                config_.backend_attempts_max, [this](std::optional<nlohmann::json> reply) {
                    if (!reply || !reply->is_object() || reply->value("Ok", false) != true)
                        spdlog::error("referee {}: the dice record of {} was not stored",
                                      logtext::LogText(room_.Name()), match_id_);
                });
}

}  // namespace korvani::referee
