// The match record and its replay: a match played the way the referee plays it (rolls drawn from
// the recorder, the rules' forced six and third six, undos, lost turns, a seat leaving) verifies;
// each kind of tampering is refused at the roll it concerns; malformed records are refused with
// a reason, never a crash.
#include <gtest/gtest.h>

#include "fairdice/record.h"
#include "rules/turn.h"

namespace korvani::fairdice {
namespace {

using json = nlohmann::json;

Bytes Filled(std::size_t n, std::uint8_t v) {
    return Bytes(n, v);
}

// Plays a whole match as the referee does and returns its record. Seat 1 sends no seed; every
// 17th roll with a choice is undone once; every 23rd turn is lost; seat 3 leaves at roll 150.
json PlayedRecord(int players = 4) {
    // Fixed seeds here, and always taking the last legal move below, make the match repeat from
    // call to call. The tampering test relies on this server seed when it builds a derivation from
    // Filled(32, 7).
    MatchRecorder rec(Filled(32, 7));
    EXPECT_EQ(rec.AcceptSeed(0, std::string(32, 'a')), MatchRecorder::SeedAnswer::Accepted);
    EXPECT_EQ(rec.AcceptSeed(2, std::string(64, 'b')), MatchRecorder::SeedAnswer::Accepted);
    // Two players sit at seats 0 and 2, so seat 3 only has a seed when four play. The seeds differ
    // in length: 32, 64 and 40 hex digits are 16, 32 and 20 bytes.
    if (players == 4) {
        EXPECT_EQ(rec.AcceptSeed(3, std::string(40, 'c')), MatchRecorder::SeedAnswer::Accepted);
    }
    rules::MatchState s = *rules::NewMatch({players, rules::GameMode::Classic, false});
    std::array<bool, 4> left{};
    int turns = 0;
    bool undone = false;
    while (!s.over && rec.rolls() < 2000) {
        // Seats that left are passed over, with their run of sixes cleared. Four steps go once
        // round the table, so the search ends even if no seat remains.
        for (int guard = 0; guard < 4 && left[s.turn]; ++guard) {
            s.six_count[s.turn] = 0;
            s.turn = static_cast<std::uint8_t>(rules::NextSeat(s, s.turn));
        }
        // A lost turn is recorded without a draw. The counter also goes up when a roll is repeated
        // after an undo.
        if (++turns % 23 == 0) {
            rec.TurnLost(s.turn);
            s.six_count[s.turn] = 0;
            s.turn = static_cast<std::uint8_t>(rules::NextSeat(s, s.turn));
            continue;
        }
        // Copied before ApplyRoll changes the state, since an undo or a departure must put back
        // exactly what stood before the roll.
        const rules::MatchState before = s;
        const int drawn = rec.Draw();
        const auto roll = rules::ApplyRoll(s, drawn);
        // The drawn face and the value played are recorded separately, since the rules may turn
        // one into another, as with a forced six; Verify checks both.
        rec.Rolled(s.turn, drawn, roll.value);
        if (players == 4 && rec.rolls() == 150) {
            rec.Left(3);
            // If seat 3 leaves on its own roll, that roll must not count: the state goes back, the
            // roll is taken back and the turn is recorded as lost before the next seat plays. On
            // another seat's roll, play goes on and seat 3 is skipped later.
            if (s.turn == 3) {
                s = before;
                rec.TakeBack();
                rec.TurnLost(3);
                s.turn = static_cast<std::uint8_t>(rules::NextSeat(s, s.turn));
                left[3] = true;
                continue;
            }
            left[3] = true;
        }
        // A third six allows no move, so the empty list sends it down the same NoMove path as a
        // roll with nothing to play.
        const auto moves =
            roll.third_six ? rules::MoveList{} : rules::LegalMoves(s, s.turn, roll.value);
        // Undoing needs a real choice, hence more than one move. The flag keeps the roll that
        // follows an undo from being undone too.
        if (moves.size > 1 && rec.rolls() % 17 == 0 && !undone) {
            undone = true;
            s = before;
            rec.TakeBack();
            continue;
        }
        undone = false;
        if (moves.empty()) {
            rec.NoMove();
            rules::FinishRoll(s, roll, nullptr);
            continue;
        }
        const rules::Move move = moves[moves.size - 1];
        const auto result = rules::ApplyMove(s, move);
        rec.Moved(move);
        rules::FinishRoll(s, roll, &result);
        // The state carries no mark that seat 3 has gone, so the end is worked out here: once at
        // most one of seats 0 to 2 is still active, play stops.
        if (left[3] && players == 4) {
            int active = 0;
            for (int p = 0; p < 3; ++p)
                active += rules::IsActive(s, p) ? 1 : 0;
            if (active <= 1) break;
        }
    }
    MatchRecorder::Header h;
    h.match_id = "room-1";
    h.player_count = players;
    const std::vector<int> seated =
        players == 2 ? std::vector<int>{0, 2} : std::vector<int>{0, 1, 2, 3};
    for (int p : seated)
        h.seats.push_back({p, "u" + std::to_string(p), "name", false});
    h.end = "Finished";
    json result = json::array();
    for (int p : seated)
        if (s.rank[p] > 0)
            result.push_back({{"UserId", "u" + std::to_string(p)}, {"Rank", s.rank[p]}});
    h.result = result;
    return rec.Record(h);
}

// Finds where roll n stands among the events, which also hold moves, undos and lost turns. It
// gives -1 for a roll that is not there, and callers use the result as an index unchecked, so n
// must be in the record.
int RollIndex(const json& record, int n) {
    for (std::size_t i = 0; i < record["Events"].size(); ++i)
        if (record["Events"][i]["Kind"] == "Roll" && record["Events"][i]["N"] == n)
            return static_cast<int>(i);
    return -1;
}

TEST(FairDiceRecord, APlayedMatchVerifies) {
    const json record = PlayedRecord();
    const auto result = Verify(record);
    ASSERT_TRUE(result.ok) << result.message;
    EXPECT_GT(result.rolls, 150);
    EXPECT_EQ(result.message, "all " + std::to_string(result.rolls) + " rolls verified");
    const auto two = Verify(PlayedRecord(2));
    EXPECT_TRUE(two.ok) << two.message;
    // What the player saw during the match is checked too.
    EXPECT_TRUE(Verify(record, record["Commitment"].get<std::string>()).ok);
    EXPECT_FALSE(Verify(record, std::string(64, '0')).ok);
}

TEST(FairDiceRecord, SeedsCountOnlyUntilTheFirstRoll) {
    MatchRecorder rec(Filled(32, 1));
    EXPECT_TRUE(rec.seeds_open());
    EXPECT_EQ(rec.AcceptSeed(0, "zz"), MatchRecorder::SeedAnswer::Malformed);
    // The malformed seed did not use up the seat's one chance.
    EXPECT_EQ(rec.AcceptSeed(0, std::string(32, '1')), MatchRecorder::SeedAnswer::Accepted);
    EXPECT_EQ(rec.AcceptSeed(0, std::string(32, '2')), MatchRecorder::SeedAnswer::AlreadyGiven);
    rec.Rolled(0, rec.Draw(), 1);
    EXPECT_FALSE(rec.seeds_open());
    EXPECT_EQ(rec.AcceptSeed(2, std::string(32, '3')), MatchRecorder::SeedAnswer::Late);
    MatchRecorder::Header h;
    h.match_id = "m";
    h.player_count = 2;
    h.seats = {{0, "a", "A", false}, {2, "b", "B", false}};
    const json record = rec.Record(h);
    EXPECT_EQ(record["Seats"][0]["Seed"], std::string(32, '1'));
    // A late seed leaves only its state behind: the seed itself stays empty, because it had no
    // part in the rolls.
    EXPECT_EQ(record["Seats"][1]["Seed"], "");
    EXPECT_EQ(record["Seats"][1]["SeedState"], "Late");
}

TEST(FairDiceRecord, TamperingIsRefusedAtTheRollItConcerns) {
    const json original = PlayedRecord();
    ASSERT_TRUE(Verify(original).ok);
    const Derivation honest(*FromHex(original["ServerSeed"].get<std::string>()),
                            SeatSeeds{*FromHex(original["Seats"][0]["Seed"].get<std::string>()),
                                      {},
                                      *FromHex(original["Seats"][2]["Seed"].get<std::string>()),
                                      *FromHex(original["Seats"][3]["Seed"].get<std::string>())});
    // The first roll a changed derivation gives differently: where a checker must stop.
    auto first_difference = [&](const Derivation& other) {
        // The loop has no bound, so it must be given a derivation that differs from the honest
        // one. Different seeds agree on a roll about one time in six, so it normally stops within
        // a few.
        for (std::uint32_t n = 1;; ++n)
            if (other.Roll(n) != honest.Roll(n)) return static_cast<int>(n);
    };
    const Bytes other_seed = Filled(32, 9);
    SeatSeeds dropped{*FromHex(original["Seats"][0]["Seed"].get<std::string>()),
                      {},
                      {},
                      *FromHex(original["Seats"][3]["Seed"].get<std::string>())};
    // The expected failed_roll is 0 where the record is refused before any roll is checked; says
    // is a piece of the expected message.
    struct Case {
        const char* name;
        std::function<void(json&)> tamper;
        int failed_roll;
        const char* says;
    };
    const std::vector<Case> cases = {
        {"a roll's value changed",
         [](json& r) {
             auto& e = r["Events"][RollIndex(r, 40)];
             // The next face, with 6 wrapping to 1, stays in range yet is always wrong: 3 becomes
             // 4, 6 becomes 1.
             e["Drawn"] = e["Drawn"].get<int>() % 6 + 1;
         },
         40, "roll 40: the seeds give"},
        {"a played value changed",
         [](json& r) {
             auto& e = r["Events"][RollIndex(r, 41)];
             e["Value"] = e["Value"].get<int>() % 6 + 1;
         },
         41, "roll 41: the rules make"},
        {"another server seed",
         [&](json& r) { r["ServerSeed"] = ToHex(other_seed); }, 0,
         "commitment: SHA-256 of the server seed is not the commitment"},
        {"another server seed with its own commitment",
         [&](json& r) {
             // With a matching commitment the first check passes, and only the rolls can betray
             // the other seed.
             r["ServerSeed"] = ToHex(other_seed);
             r["Commitment"] = Commitment(other_seed);
         },
         first_difference(Derivation(other_seed, SeatSeeds{
                                                     *FromHex(original["Seats"][0]["Seed"].get<std::string>()),
                                                     {},
                                                     *FromHex(original["Seats"][2]["Seed"].get<std::string>()),
                                                     *FromHex(original["Seats"][3]["Seed"].get<std::string>())})),
         "the seeds give"},
        {"a seat seed dropped", [](json& r) { r["Seats"][2]["Seed"] = ""; },
         first_difference(Derivation(Filled(32, 7), dropped)), "the seeds give"},
        {"a roll given to another seat",
         [](json& r) {
             auto& e = r["Events"][RollIndex(r, 5)];
             e["Seat"] = (e["Seat"].get<int>() + 1) % 4;
         },
         5, "roll 5: the record gives it to seat"},
        {"a roll and what it moved left out",
         [](json& r) {
             const auto at = static_cast<std::size_t>(RollIndex(r, 9));
             // The later event goes first; erasing the roll first would shift the rest down and at
             // + 1 would name the wrong one. Roll 10 then stands where 9 is expected.
             r["Events"].erase(at + 1);
             r["Events"].erase(at);
         },
         9,
         "roll 9: the record numbers it 10"},
    };
    for (const auto& c : cases) {
        json r = original;
        c.tamper(r);
        const auto result = Verify(r);
        EXPECT_FALSE(result.ok) << c.name;
        EXPECT_EQ(result.failed_roll, c.failed_roll) << c.name << ": " << result.message;
        EXPECT_NE(result.message.find(c.says), std::string::npos)
            << c.name << ": " << result.message;
    }
}

TEST(FairDiceRecord, AMoveThePlayedValueDoesNotAllowIsRefused) {
    json r = PlayedRecord(2);
    for (auto& e : r["Events"])
        if (e["Kind"] == "Move" && e["From"].get<int>() > 0) {
            // Only To is raised while the recorded value stays, so the two no longer agree. One
            // changed move is enough, hence the break.
            e["To"] = e["To"].get<int>() + 1;
            break;
        }
    const auto result = Verify(r);
    EXPECT_FALSE(result.ok);
    EXPECT_NE(result.message.find("cannot move"), std::string::npos) << result.message;
}

TEST(FairDiceRecord, MalformedRecordsAreRefusedWithAReason) {
    const json good = PlayedRecord(2);
    // Each breaker spoils one thing in an otherwise good record: a type, a missing member, a
    // range, a length or a count. The seed abcd, for one, is proper hex but only two bytes long.
    const std::vector<std::function<void(json&)>> breakers = {
        [](json& r) { r = json::array(); },
        [](json& r) { r.erase("Scheme"); },
        [](json& r) { r["ServerSeed"] = "xyz"; },
        [](json& r) { r["Seats"][0]["Seed"] = "abcd"; },
        [](json& r) { r["Seats"][0]["Pos"] = 9; },
        [](json& r) { r["Events"] = "none"; },
        [](json& r) {
            r["Events"][0] = json::array({1, 2});
        },
        [](json& r) { r["Events"][0]["Kind"] = "Teleport"; },
        [](json& r) { r["Events"][0]["N"] = "one"; },
        [](json& r) { r["PlayerCount"] = 7; },
        [](json& r) { r["Rolls"] = 3; },
    };
    for (std::size_t i = 0; i < breakers.size(); ++i) {
        json r = good;
        breakers[i](r);
        const auto result = Verify(r);
        EXPECT_FALSE(result.ok) << "case " << i;
        EXPECT_FALSE(result.message.empty()) << "case " << i;
    }
}

}  // namespace
}  // namespace korvani::fairdice

namespace korvani::fairdice {
namespace {

// Records changed at random (any member of any event or seat set to a value of another type or
// range) are checked without a crash, and every refusal says why.
TEST(FairDiceRecord, RandomlyBrokenRecordsAreRefusedNeverCrash) {
    const json good = PlayedRecord(2);
    // Besides wrong types there are numbers that break a careless conversion: 99999999999 does not
    // fit 32 bits, and 18446744073709551615 does not fit a signed 64-bit integer.
    const std::vector<json> values = {nullptr,
                                      true,
                                      -1,
                                      0,
                                      3,
                                      57,
                                      99999999999LL,
                                      18446744073709551615ULL,
                                      -9223372036854775807LL,
                                      2.5,
                                      "",
                                      "Roll",
                                      std::string(64, 'f'),
                                      json::array(),
                                      json::object()};
    // A fixed start makes a failing case repeat. The multiplication is meant to wrap, which is
    // well defined for unsigned integers, and the shift takes the high bits because the low bits
    // of such a generator repeat after short periods. The bound must not be 0.
    std::uint64_t rng = 12345;
    auto next = [&](std::uint64_t bound) {
        rng = rng * 6364136223846793005ULL + 1442695040888963407ULL;
        return (rng >> 33) % bound;
    };
    int refused = 0;
    for (int i = 0; i < 600; ++i) {
        json r = good;
        json* target = &r;
        switch (next(3)) {
            case 0:
                target = &r["Events"][next(r["Events"].size())];
                break;
            case 1:
                target = &r["Seats"][next(r["Seats"].size())];
                break;
            default:
                break;
        }
        std::vector<std::string> keys;
        for (auto it = target->begin(); it != target->end(); ++it)
            keys.push_back(it.key());
        (*target)[keys[next(keys.size())]] = values[next(values.size())];
        const auto result = Verify(r);
        // Not every change has to be refused: the new value may equal the old one or land in a
        // member that does not affect the check. So the test asks for a reason with each refusal
        // and for more than 300 refusals in 600 tries.
        if (!result.ok) {
            ++refused;
            EXPECT_FALSE(result.message.empty());
        }
    }
    EXPECT_GT(refused, 300);
}

}  // namespace
}  // namespace korvani::fairdice
