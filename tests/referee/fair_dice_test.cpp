// Checkable dice in the referee: the commitment goes to every seat when the seats are fixed and
// before any seed is accepted (a seed sent during the search is refused), seeds are taken until
// the first roll and refused after it, every roll comes from the derivation, and at the end
// (finish or abort) the server seed is revealed to the seats and the record handed to the
// backend verifies, lost turns and a seat removed for them included.
#include <gtest/gtest.h>

#include "fairdice/record.h"
#include "table.h"

namespace korvani::referee::testing {
namespace {

namespace fd = korvani::fairdice;

const fd::Bytes kServerSeed(32, 0x5a);

// Production's dice source with a fixed seed: every roll must come from the derivation.
class SeededDice final : public DiceSource {
  public:
    int Roll() override {
        ADD_FAILURE() << "a match with a server seed drew a roll by itself";
        return 1;
    }
    std::string RandomHex(int bytes) override {
        std::string s = std::to_string(++counter_);
        return std::string(static_cast<size_t>(bytes) * 2 - s.size(), '0') + s;
    }
    std::optional<std::vector<std::uint8_t>> ServerSeed() override { return kServerSeed; }

  private:
    int counter_ = 0;
};

struct FairTable : Table {
    explicit FairTable(std::string lobby = "multiplayer_free_Classic_0_2", int seats = 2)
        : Table(std::move(lobby), seats) {
        referee = std::make_unique<Referee>(room, config, std::make_unique<SeededDice>());
        room.plugin = referee.get();
        referee->OnCreated();
        room.Advance(10);
    }
    void SendSeed(ActorNr actor, const std::string& user, const std::string& seed) {
        room.plugin->OnEvent(actor, fd::kDiceSeedEvent,
                             Json{{"UserId", user}, {"Seed", seed}}.dump());
    }
    // The index in room.sent of the first event of `code` reaching `actor`, or -1.
    int First(std::uint8_t code, ActorNr actor) const {
        for (size_t i = 0; i < room.sent.size(); ++i)
            if (room.sent[i].code == code && room.sent[i].Reaches(actor))
                return static_cast<int>(i);
        return -1;
    }
    std::vector<std::string> Warnings(ActorNr actor) const {
        std::vector<std::string> out;
        for (auto& s : room.Inbox(actor))
            if (s.code == Code(Ev::WARNING_MESSAGE)) out.push_back(s.content["Message"]);
        return out;
    }
    Json Record() const {
        for (auto& [path, body] : room.calls)
            if (path == "internal/match/record") return body["Record"];
        return nullptr;
    }
};

TEST(RefereeFairDice, CommitmentBeforeAnySeedAndNoSeedAfterTheFirstRoll) {
    FairTable t;
    const std::string seed1(32, '1'), seed2(64, '2');
    t.Seat(1, "u1");
    // Searching: nothing is committed yet, so nothing may be added to it.
    t.SendSeed(1, "u1", seed1);
    EXPECT_EQ(t.Warnings(1), std::vector<std::string>{"no dice commitment yet"});
    EXPECT_EQ(t.First(fd::kDiceCommitmentEvent, 1), -1);

    t.Seat(2, "u2");  // the table is full: the seats are fixed, the match starts
    const int commitment = t.First(fd::kDiceCommitmentEvent, 1);
    ASSERT_GE(commitment, 0);
    EXPECT_EQ(commitment, t.First(fd::kDiceCommitmentEvent, 2));
    const Json c = t.room.sent[static_cast<size_t>(commitment)].content;
    EXPECT_EQ(c["Commitment"], fd::Commitment(kServerSeed));
    EXPECT_EQ(c["MatchId"], t.referee->match_id());
    EXPECT_EQ(c["Scheme"], "korvani-dice-v1");
    EXPECT_LT(commitment, t.First(Code(Ev::START_GAME), 1));

    t.SendSeed(1, "u1", seed1);  // now it counts
    t.SendSeed(2, "u1", seed2);  // in another's name
    t.SendSeed(1, "u1", seed2);  // a second try
    EXPECT_EQ(t.Warnings(1), (std::vector<std::string>{"no dice commitment yet",
                                                       "your seed is already recorded"}));
    EXPECT_EQ(t.Warnings(2), std::vector<std::string>{"user id is not the sender's"});
    EXPECT_EQ(t.First(Code(Ev::RESPONSE_DICE_NUMBER), 1), -1);

    ASSERT_TRUE(t.PlayUntil([&] { return t.First(Code(Ev::RESPONSE_DICE_NUMBER), 1) >= 0; }));
    t.SendSeed(2, "u2", seed2);  // after the first roll: the dice are fixed
    EXPECT_EQ(t.Warnings(2).back(), "the first roll is made: the dice are fixed");

    ASSERT_TRUE(t.PlayUntil([&] { return t.referee->phase() == Referee::Phase::Over; }));
    t.Settle();
    // The reveal reaches both seats, after the result.
    for (ActorNr a : {1, 2}) {
        const int at = t.First(fd::kDiceRevealEvent, a);
        ASSERT_GE(at, 0) << a;
        const Sent reveal_copy = t.room.sent[static_cast<size_t>(at)];
        const Sent* reveal = &reveal_copy;
        EXPECT_EQ(reveal->content["ServerSeed"], fd::ToHex(kServerSeed));
        EXPECT_EQ(reveal->content["Seeds"][0]["Seed"], seed1);
        EXPECT_EQ(reveal->content["Seeds"][1]["Seed"], "");
        EXPECT_GT(t.First(fd::kDiceRevealEvent, a), t.First(Code(Ev::NEW_GAME_WIN), a));
    }
    const Json record = t.Record();
    ASSERT_TRUE(record.is_object());
    EXPECT_EQ(record["Seats"][1]["SeedState"], "Late");
    EXPECT_EQ(record["End"], "Finished");
    EXPECT_EQ(record["Result"].size(), 2u);
    const auto check = fd::Verify(record, c["Commitment"].get<std::string>());
    EXPECT_TRUE(check.ok) << check.message;
    // Every value the seats were shown is the record's, in order.
    std::vector<int> shown, recorded;
    for (auto& s : t.room.Inbox(1))
        if (s.code == Code(Ev::RESPONSE_DICE_NUMBER)) shown.push_back(s.content["Dice_Number"]);
    for (auto& e : record["Events"])
        if (e["Kind"] == "Roll") recorded.push_back(e["Value"]);
    EXPECT_EQ(shown, recorded);
    EXPECT_EQ(static_cast<int>(shown.size()), check.rolls);
}

TEST(RefereeFairDice, LostTurnsAndASeatRemovedForThemReplay) {
    FairTable t("multiplayer_free_Classic_0_3", 3);
    t.Seat(1, "u1");
    t.Seat(2, "u2").responsive = false;  // never rolls: loses its turns, then its seat
    t.Seat(3, "u3");
    ASSERT_TRUE(t.PlayUntil([&] { return t.referee->phase() == Referee::Phase::Over; }));
    t.Settle();
    const Json record = t.Record();
    ASSERT_TRUE(record.is_object());
    int lost = 0, left = 0;
    for (auto& e : record["Events"]) {
        lost += e["Kind"] == "TurnLost" ? 1 : 0;
        left += e["Kind"] == "Left" ? 1 : 0;
    }
    EXPECT_EQ(lost, t.config.skip_limit);
    EXPECT_EQ(left, 1);
    const auto check = fd::Verify(record);
    EXPECT_TRUE(check.ok) << check.message;
}

TEST(RefereeFairDice, AnAbortRevealsTheSeedAndHandsTheRecordOver) {
    FairTable t;
    t.Seat(1, "u1");
    t.Seat(2, "u2");
    t.room.Advance(100);  // nobody rolls
    // Before any pin moved, one player leaves: the match is called off.
    t.room.Raise(2, Ev::LEAVE_ROOM, Json{{"UserId", "u2"}, {"IsLeave", true}});
    t.Settle();
    EXPECT_EQ(t.referee->phase(), Referee::Phase::Aborted);
    ASSERT_GE(t.First(fd::kDiceRevealEvent, 1), 0);
    t.SendSeed(1, "u1", std::string(32, '1'));  // no roll was made, but the match is over
    EXPECT_EQ(t.Warnings(1).back(), "the match is over");
    const Json record = t.Record();
    ASSERT_TRUE(record.is_object());
    EXPECT_EQ(record["End"], "Aborted");
    const auto check = fd::Verify(record);
    EXPECT_TRUE(check.ok) << check.message;
}

}  // namespace
}  // namespace korvani::referee::testing
