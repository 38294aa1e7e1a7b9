// Dice records in the backend: the referee's hand-over is stored once and checked on arrival; a
// player of the match reads the record by HTTP and by web call, nobody else does; the day's face
// counts of verified rolls with their chi-square p-value are public and korvani-admin prints
// them; a record that does not verify is kept but not counted.
#include <gtest/gtest.h>

#include <cstdio>

#include "api_harness.h"
#include "fairdice/record.h"
#include "fairdice/stats.h"
#include "rules/turn.h"

namespace korvani::api::test {
namespace {

namespace fd = korvani::fairdice;

// A record of `rolls` rolls of a two-player match between `a` (seat 0) and `b` (seat 2), played
// by the rules with the first legal move.
json Record(const std::string& match_id, const std::string& a, const std::string& b, int rolls,
            std::uint8_t seed_byte = 3) {
    fd::MatchRecorder rec(fd::Bytes(32, seed_byte));
    rec.AcceptSeed(0, std::string(32, 'a'));
    rules::MatchState s = *rules::NewMatch({2, rules::GameMode::Classic, false});
    while (static_cast<int>(rec.rolls()) < rolls && !s.over) {
        const int drawn = rec.Draw();
        const auto roll = rules::ApplyRoll(s, drawn);
        rec.Rolled(s.turn, drawn, roll.value);
        const auto moves =
            roll.third_six ? rules::MoveList{} : rules::LegalMoves(s, s.turn, roll.value);
        if (moves.empty()) {
            rec.NoMove();
            rules::FinishRoll(s, roll, nullptr);
            continue;
        }
        const auto result = rules::ApplyMove(s, moves[0]);
        rec.Moved(moves[0]);
        rules::FinishRoll(s, roll, &result);
    }
    fd::MatchRecorder::Header h;
    h.match_id = match_id;
    h.player_count = 2;
    h.seats = {{0, a, "A", false}, {2, b, "B", false}};
    h.end = "Finished";
    return rec.Record(h);
}

class DiceRecordsTest : public ::testing::TestWithParam<Store> {
  protected:
    void SetUp() override {
        h = std::make_unique<Harness>(GetParam());
        if (!h->ok() && GetParam() == Store::Postgres && PgCluster::Get() == nullptr)
            GTEST_SKIP() << "PostgreSQL tests skipped: " << PgCluster::Why();
        ASSERT_TRUE(h->ok()) << h->error();
    }
    std::unique_ptr<Harness> h;
};

TEST_P(DiceRecordsTest, OnlyThePlayersReadTheRecordAndTheFiguresCountVerifiedRollsOnce) {
    const SignedIn a = h->NewPlayer("9300000001");
    const SignedIn b = h->NewPlayer("9300000002");
    const SignedIn c = h->NewPlayer("9300000003");
    const json record = Record("room-1-00000001", a.user_id, b.user_id, 60);
    json answer = h->Internal("match/record", {{"Record", record}});
    EXPECT_EQ(answer, json({{"Ok", true}, {"Verified", true}}));
    // A repeated hand-over (the referee's retry after a lost answer) changes nothing.
    EXPECT_EQ(h->Internal("match/record", {{"Record", record}})["Ok"], true);

    const std::string target = "/api/dicerecord?MatchId=room-1-00000001";
    EXPECT_EQ(h->Get(target, a.token).Json(), record);
    EXPECT_EQ(h->Get(target, b.token).Json(), record);
    EXPECT_EQ(h->Get(target, c.token).status, 404);
    EXPECT_EQ(h->Get("/api/dicerecord?MatchId=room-9", a.token).status, 404);
    EXPECT_EQ(h->Get(target).status, 401);
    EXPECT_EQ(h->Get(target + "&UserId=" + a.user_id, c.token).status, 403);
    const json mine = h->Rpc("dicerecord", {{"MatchId", "room-1-00000001"}}, b);
    EXPECT_TRUE(mine["Status"].get<bool>());
    EXPECT_EQ(mine["Data"], record);
    const json theirs = h->Rpc("dicerecord", {{"MatchId", "room-1-00000001"}}, c);
    EXPECT_FALSE(theirs["Status"].get<bool>());
    EXPECT_EQ(theirs["Message"], "No record of this match is yours");
    const json list = h->Rpc("dicerecordlist", json::object(), a);
    ASSERT_EQ(list["Data"].size(), 1u);
    EXPECT_EQ(list["Data"][0]["MatchId"], "room-1-00000001");
    EXPECT_EQ(list["Data"][0]["Rolls"], 60);
    EXPECT_TRUE(h->Rpc("dicerecordlist", json::object(), c)["Data"].empty());

    // A record whose rolls do not follow from its seeds is kept but left out of the figures.
    json forged = Record("room-2-00000002", a.user_id, b.user_id, 40);
    for (auto& e : forged["Events"])
        if (e["Kind"] == "Roll" && e["N"] == 7) e["Drawn"] = e["Drawn"].get<int>() % 6 + 1;
    EXPECT_EQ(h->Internal("match/record", {{"Record", forged}})["Verified"], false);
    EXPECT_EQ(h->Get("/api/dicerecord?MatchId=room-2-00000002", a.token).status, 200);

    const json stats = h->Get("/api/dicestats").Json();
    ASSERT_EQ(stats["data"].size(), 1u) << stats.dump();
    const json& day = stats["data"][0];
    EXPECT_EQ(day["Rolls"], 60);
    long long sum = 0;
    std::array<long long, 6> faces{};
    for (int f = 0; f < 6; ++f)
        sum += faces[f] = day["Faces"][f].get<long long>();
    EXPECT_EQ(sum, 60);
    std::array<long long, 6> want{};
    for (const auto& e : record["Events"])
        if (e["Kind"] == "Roll") ++want[e["Drawn"].get<int>() - 1];
    EXPECT_EQ(faces, want);
    EXPECT_NEAR(day["PValue"].get<double>(), fd::ChiSquarePValue5(day["ChiSquare"].get<double>()),
                1e-12);
}

TEST_P(DiceRecordsTest, BadHandOversAreRefusedWithAReason) {
    const SignedIn a = h->NewPlayer("9300000011");
    const std::vector<json> bodies = {
        json::object(),
        {{"Record", "text"}},
        {{"Record", {{"MatchId", ""}}}},
        {{"Record", {{"MatchId", std::string(200, 'm')}}}},
        {{"Record", {{"MatchId", "m"}, {"Seats", json::array()}}}},
    };
    for (const auto& body : bodies) {
        const json answer = h->Internal("match/record", body);
        EXPECT_EQ(answer["Ok"], false) << body.dump();
        EXPECT_FALSE(answer.value("Message", "").empty()) << body.dump();
    }
    EXPECT_TRUE(h->Get("/api/dicestats").Json()["data"].empty());
}

INSTANTIATE_TEST_SUITE_P(Stores, DiceRecordsTest, ::testing::Values(Store::Sqlite, Store::Postgres),
                         [](const auto& info) { return StoreName(info.param); });

// The operator's figures come from the same database (SQLite here: the admin tool opens the
// data directory the server uses).
TEST(DiceStatsAdmin, PrintsEachDaysFacesAndPValue) {
    Harness h(Store::Sqlite);
    ASSERT_TRUE(h.ok()) << h.error();
    const SignedIn a = h.NewPlayer("9300000021");
    const SignedIn b = h.NewPlayer("9300000022");
    ASSERT_EQ(h.Internal("match/record",
                         {{"Record", Record("room-3-1", a.user_id, b.user_id, 30)}})["Verified"],
              true);
    const std::string command =
        std::string(KORVANI_ADMIN_BINARY) + " --data-dir " + h.dir + " dice-stats 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string out;
    char buf[256];
    while (std::fgets(buf, sizeof buf, pipe))
        out += buf;
    EXPECT_EQ(pclose(pipe), 0) << out;
    EXPECT_NE(out.find("chi2"), std::string::npos) << out;
    EXPECT_NE(out.find(" 30 "), std::string::npos) << out;  // the day's rolls
}

}  // namespace
}  // namespace korvani::api::test
