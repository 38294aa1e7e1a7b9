// Friends' tables the way players reach them: `korvani --headless --auto-play --private ...` and
// `--team-up ...` processes pass the start-up checks, sign in on the login screen and go through
// the private-table dialog (create at a fee, or join by the code the creator shares) or the
// team-up popup (a pair's share code from the backend). They play against the real relay,
// referee and backend; the accounts show the stakes and the prizes, and the ledger balances.
#include <gtest/gtest.h>
#include <soci/soci.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>

#include "online_fixture.h"

namespace korvani::online::testing {
namespace {

using nlohmann::json;

constexpr int kFriendsMatchMs = 240000;
constexpr int kFriendsCodeMs = 90000;
const char* const kFriendsPassword = "secret1";

class FriendsMatchTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(m.ok()) << m.error(); }

    double Gold(const api::test::SignedIn& who) {
        return static_cast<double>(m.backend.backend->BalancesOf(who.user_id)->Total()) / 100.0;
    }
    PlayerWay Way(double fee, std::vector<std::string> extra) const {
        PlayerWay way{.fee = fee, .backend_port = m.backend.port};
        way.extra = std::move(extra);
        way.timeout_s = 220;
        return way;
    }
    // The code a creator writes once it sits at its table.
    std::string CodeFrom(const std::string& file, Player& creator) {
        std::string code;
        WaitFor(
            [&] {
                std::ifstream in(file);
                return in && std::getline(in, code) && !code.empty();
            },
            kFriendsCodeMs);
        EXPECT_FALSE(code.empty()) << creator.Output();
        return code;
    }
    // The places the backend settled, by user (one match per test).
    std::map<std::string, int> Places() {
        std::map<std::string, int> places;
        m.backend.db->Read([&](soci::session& sql) {
            soci::rowset<soci::row> rows =
                (sql.prepare << "SELECT user_id, ranke FROM match_results");
            for (const auto& r : rows)
                places[r.get<std::string>(0)] = r.get<int>(1);
        });
        return places;
    }

    OnlineMatch m;
};

TEST_F(FriendsMatchTest, ATwoSeatPrivateTableJoinedByItsCodePlaysToThePrize) {
    const auto host = m.backend.NewPlayer("9500000101", kFriendsPassword);
    const auto guest = m.backend.NewPlayer("9500000102", kFriendsPassword);
    const double host_start = Gold(host), guest_start = Gold(guest);
    const std::string code_file = m.dir + "/code";
    Player creator(host.mobile, kFriendsPassword, m.relay->Port(),
                   Way(50, {"--private", "create", "--seats", "2", "--code-file", code_file}),
                   m.dir + "/host");
    const std::string code = CodeFrom(code_file, creator);
    ASSERT_EQ(code.size(), 8u);
    EXPECT_EQ(code[0], '2');
    Player joiner(guest.mobile, kFriendsPassword, m.relay->Port(),
                  Way(50, {"--private", "join", code}), m.dir + "/guest");
    EXPECT_EQ(creator.Wait(kFriendsMatchMs), 0) << creator.Output();
    EXPECT_EQ(joiner.Wait(kFriendsMatchMs), 0) << joiner.Output();

    const auto places = Places();
    ASSERT_EQ(places.size(), 2u) << "one table for both";
    // "pr-50": 50 from each, 45 a seat to the winner.
    for (const auto* who : {&host, &guest}) {
        const double start = who == &host ? host_start : guest_start;
        EXPECT_DOUBLE_EQ(Gold(*who) - start, places.at(who->user_id) == 1 ? 40.0 : -50.0)
            << who->mobile;
    }
    EXPECT_TRUE(m.backend.LedgerBalanced());
}

TEST_F(FriendsMatchTest, AFourSeatTableStartsEarlyWithThreeByItsCreator) {
    const auto host = m.backend.NewPlayer("9500000201", kFriendsPassword);
    const auto a = m.backend.NewPlayer("9500000202", kFriendsPassword);
    const auto b = m.backend.NewPlayer("9500000203", kFriendsPassword);
    const std::string code_file = m.dir + "/code";
    Player creator(host.mobile, kFriendsPassword, m.relay->Port(),
                   Way(50, {"--private", "create", "--seats", "4", "--start-with", "3",
                            "--code-file", code_file}),
                   m.dir + "/host");
    const std::string code = CodeFrom(code_file, creator);
    ASSERT_EQ(code[0], '4');
    Player first(a.mobile, kFriendsPassword, m.relay->Port(), Way(50, {"--private", "join", code}),
                 m.dir + "/a");
    ASSERT_TRUE(WaitFor([&] { return m.relay->metrics().members.load() == 2; }, kFriendsCodeMs))
        << first.Output();
    Player second(b.mobile, kFriendsPassword, m.relay->Port(), Way(50, {"--private", "join", code}),
                  m.dir + "/b");
    EXPECT_EQ(creator.Wait(kFriendsMatchMs), 0) << creator.Output();
    EXPECT_EQ(first.Wait(kFriendsMatchMs), 0) << first.Output();
    EXPECT_EQ(second.Wait(kFriendsMatchMs), 0) << second.Output();
    EXPECT_NE(creator.Output().find("starting the table with 3 seated"), std::string::npos)
        << creator.Output();
    EXPECT_EQ(Places().size(), 3u) << "three played";
    EXPECT_TRUE(m.backend.LedgerBalanced());
}

TEST_F(FriendsMatchTest, TwoPairsOfATeamUpTableReachATeamResultAndTheWinnersArePaid) {
    const api::test::SignedIn p[4] = {m.backend.NewPlayer("9500000301", kFriendsPassword),
                                      m.backend.NewPlayer("9500000302", kFriendsPassword),
                                      m.backend.NewPlayer("9500000303", kFriendsPassword),
                                      m.backend.NewPlayer("9500000304", kFriendsPassword)};
    double start[4];
    for (int i = 0; i < 4; ++i)
        start[i] = Gold(p[i]);
    std::vector<std::unique_ptr<Player>> players;
    auto pair = [&](int creator, const std::string& name) {
        const std::string file = m.dir + "/code-" + name;
        players.push_back(std::make_unique<Player>(
            p[creator].mobile, kFriendsPassword, m.relay->Port(),
            Way(50, {"--team-up", "create", "--code-file", file}), m.dir + "/" + name + "1"));
        const std::string code = CodeFrom(file, *players.back());
        players.push_back(std::make_unique<Player>(
            p[creator + 1].mobile, kFriendsPassword, m.relay->Port(),
            Way(50, {"--team-up", "join", code}), m.dir + "/" + name + "2"));
    };
    pair(0, "a");
    pair(2, "b");
    for (auto& player : players)
        EXPECT_EQ(player->Wait(kFriendsMatchMs), 0) << player->Output();

    const auto places = Places();
    ASSERT_EQ(places.size(), 4u);
    // Partners share their place: one pair first, the other second.
    EXPECT_EQ(places.at(p[0].user_id), places.at(p[1].user_id));
    EXPECT_EQ(places.at(p[2].user_id), places.at(p[3].user_id));
    EXPECT_NE(places.at(p[0].user_id), places.at(p[2].user_id));
    // "pr-50" from each of four; the winning pair shares 45 a seat of four seats: 90 each.
    for (int i = 0; i < 4; ++i)
        EXPECT_DOUBLE_EQ(Gold(p[i]) - start[i], places.at(p[i].user_id) == 1 ? 40.0 : -50.0) << i;
    EXPECT_TRUE(m.backend.LedgerBalanced());
}

}  // namespace
}  // namespace korvani::online::testing
