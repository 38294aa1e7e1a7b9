// Friends' tables the way players reach them: `korvani --headless --auto-play --private ...` and
// `--team-up ...` processes pass the start-up checks, sign in on the login screen and go through
// the private-table dialog (create at a fee, or join by the code the creator shares) or the
// team-up popup (a pair's share code from the backend). They play against the real relay,
// referee and backend; the accounts show the stakes and the prizes, and the ledger balances.
#include <gtest/gtest.h>
#include <soci/soci.h>

#include <ctime>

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

// A buddy challenged from the friends popup: the challenger's row button opens the private-table
// dialog, whose create sends the challenge with the table's code; the friend's lobby shows the
// card, and its Join looks the code up and sits down at the challenger's table. Both profiles
// (the own one, and the one a buddy sees) count the settled match.
TEST_F(FriendsMatchTest, ABuddysChallengeIsJoinedFromTheCardAndBothProfilesCountTheMatch) {
    const auto host = m.backend.NewPlayer("9500000401", kFriendsPassword);
    const auto guest = m.backend.NewPlayer("9500000402", kFriendsPassword);
    ASSERT_TRUE(m.backend.Rpc("addbuddy", {{"BuddyID", guest.user_id}}, host)["Status"]);
    ASSERT_TRUE(m.backend.Rpc("addbuddy", {{"BuddyID", host.user_id}}, guest)["Status"]);
    struct Figures {
        int won, private_won;
        double earning;
    };
    auto own = [&](const api::test::SignedIn& who) {
        const json d = m.backend.Rpc("getuserdata", {}, who)["Data"];
        return Figures{std::stoi(d.value("GamesWon", "-1")),
                       std::stoi(d.value("PrivateTableWin", "-1")),
                       std::stod(d.value("TotalEarning", "-1"))};
    };
    auto seen_by_buddy = [&](const api::test::SignedIn& viewer, const api::test::SignedIn& who) {
        const json d =
            m.backend.Rpc("buddyplayerdetails",
                          {{"TableName", ""}, {"UserID", viewer.user_id}, {"BuddyID", who.user_id}},
                          viewer)["Data"];
        return Figures{std::stoi(d.value("gamesWon", "-1")),
                       std::stoi(d.value("privateTableWin", "-1")),
                       std::stod(d.value("totalEarning", "-1"))};
    };
    // The players' own sign-ins end the sessions the accounts were made with: the figures after
    // the match are read on a sign-in of their own, as another device would.
    auto sign_in_again = [&](const api::test::SignedIn& who) {
        const json login = m.backend.RpcRaw("createuserprofile", {{"registerType", "Login"},
                                                                  {"userName", who.mobile},
                                                                  {"password", kFriendsPassword},
                                                                  {"deviceId", "test-desk"}});
        api::test::SignedIn again = who;
        again.token = login["Bind"].value("Token", "");
        again.device = "test-desk";
        return again;
    };
    const double host_start = Gold(host), guest_start = Gold(guest);
    const Figures host_before = own(host), guest_before = own(guest);

    const std::string code_file = m.dir + "/code";
    Player challenger(host.mobile, kFriendsPassword, m.relay->Port(),
                      Way(50, {"--private", "challenge", guest.user_id, "--seats", "2",
                               "--code-file", code_file}),
                      m.dir + "/host");
    const std::string code = CodeFrom(code_file, challenger);
    ASSERT_EQ(code.size(), 8u);
    // The friend signs in after the challenge went out; its lobby offers the card at once.
    Player friend_(guest.mobile, kFriendsPassword, m.relay->Port(),
                   Way(50, {"--private", "accept"}), m.dir + "/guest");
    EXPECT_EQ(challenger.Wait(kFriendsMatchMs), 0) << challenger.Output();
    EXPECT_EQ(friend_.Wait(kFriendsMatchMs), 0) << friend_.Output();
    EXPECT_NE(challenger.Output().find("challenging " + guest.user_id), std::string::npos)
        << challenger.Output();
    EXPECT_NE(friend_.Output().find("accepting the challenge to " + code), std::string::npos)
        << friend_.Output();

    const auto places = Places();
    ASSERT_EQ(places.size(), 2u) << "one table for both";
    const auto host_now = sign_in_again(host), guest_now = sign_in_again(guest);
    for (const auto* who : {&host_now, &guest_now}) {
        const bool won = places.at(who->user_id) == 1;
        const double start = who == &host_now ? host_start : guest_start;
        EXPECT_DOUBLE_EQ(Gold(*who) - start, won ? 40.0 : -50.0) << who->mobile;
        const Figures before = who == &host_now ? host_before : guest_before;
        const auto* other = who == &host_now ? &guest_now : &host_now;
        // "pr-50" at two seats: the winner earns the 90 prize.
        for (const Figures& now : {own(*who), seen_by_buddy(*other, *who)}) {
            EXPECT_EQ(now.won - before.won, won ? 1 : 0) << who->mobile;
            EXPECT_EQ(now.private_won - before.private_won, won ? 1 : 0) << who->mobile;
            EXPECT_DOUBLE_EQ(now.earning - before.earning, won ? 90.0 : 0.0) << who->mobile;
        }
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

// A league played to its result: the operator lists two players in a league whose time has just
// come, at the "pr-50" fee and one waiting minute (five seconds on these phones). Each opens the
// league players list from the lobby's league button and presses the start-league button: the
// first creates the league's table under its code, the second joins it; the full table waits for
// the league's minute, then the master's phone starts it, and it is played to the result.
TEST_F(FriendsMatchTest, TwoLeaguePlayersMeetAtTheLeaguesTableAndPlayItForTheLeaguesFee) {
    const auto a = m.backend.NewPlayer("9500000501", kFriendsPassword);
    const auto b = m.backend.NewPlayer("9500000502", kFriendsPassword);
    const std::string code = "21357246";
    const std::time_t t = static_cast<std::time_t>(m.backend.clock.NowMs() / 1000 - 5);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char past[32];
    std::strftime(past, sizeof past, "%Y/%m/%d %H:%M:%S", &tm);
    json league = json::array();
    for (const auto* who : {&a, &b})
        league.push_back({{"userId", who->user_id},
                          {"userName", who->mobile},
                          {"leagueDate", past},
                          {"roomName", code},
                          {"goldPrize", "90"},
                          {"waitMinute", 1},
                          {"BetId", "pr-50"}});
    std::string error;
    ASSERT_TRUE(m.backend.backend->SetContent("league_players", league, error)) << error;
    const double a_start = Gold(a), b_start = Gold(b);

    const std::vector<std::string> way = {"--league", "--league-minute-seconds", "5"};
    Player first(a.mobile, kFriendsPassword, m.relay->Port(), Way(50, way), m.dir + "/a");
    ASSERT_TRUE(WaitFor([&] { return m.relay->metrics().members.load() == 1; }, kFriendsCodeMs))
        << first.Output();
    Player second(b.mobile, kFriendsPassword, m.relay->Port(), Way(50, way), m.dir + "/b");
    EXPECT_EQ(first.Wait(kFriendsMatchMs), 0) << first.Output();
    EXPECT_EQ(second.Wait(kFriendsMatchMs), 0) << second.Output();
    for (Player* p : {&first, &second}) {
        EXPECT_NE(p->Output().find("starting the league at " + code), std::string::npos)
            << p->Output();
    }
    EXPECT_EQ(first.Output().find("refused create"), std::string::npos)
        << "the league's table is created once" << first.Output();
    // The creator is the table's master: its phone started the league after the wait.
    EXPECT_NE(first.Output().find("league wait over, starting with 2 seated"), std::string::npos)
        << first.Output();

    // The match was the league's table's.
    std::vector<std::string> matches;
    m.backend.db->Read([&](soci::session& sql) {
        soci::rowset<std::string> rows = (sql.prepare << "SELECT match_id FROM matches");
        for (const auto& id : rows)
            matches.push_back(id);
    });
    ASSERT_EQ(matches.size(), 1u);
    EXPECT_EQ(matches[0].rfind(code + "-", 0), 0u) << matches[0];
    const auto places = Places();
    ASSERT_EQ(places.size(), 2u) << "one table for both";
    // "pr-50": 50 from each, the 90 prize to the winner.
    for (const auto* who : {&a, &b}) {
        const double start = who == &a ? a_start : b_start;
        EXPECT_DOUBLE_EQ(Gold(*who) - start, places.at(who->user_id) == 1 ? 40.0 : -50.0)
            << who->mobile;
    }
    EXPECT_TRUE(m.backend.LedgerBalanced());
}

}  // namespace
}  // namespace korvani::online::testing
