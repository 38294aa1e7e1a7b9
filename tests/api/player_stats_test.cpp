// A player's statistics (games played, wins, wins by seat count, private wins, earnings) are
// counters the settlement adds to; they must always equal a recount over the player's stored
// match results, for every kind of match, for a repeated settlement, and for a database whose
// results were stored before the counters existed (filled once when it is opened).
#include <gtest/gtest.h>
#include <soci/soci.h>

#include <cmath>

#include "api/migrations.h"
#include "api_harness.h"

namespace korvani::api::test {
namespace {

struct Seat {
    std::string user;
    int rank;
    bool left = false;
};

struct Figures {
    long long played = 0, wins = 0, wins2 = 0, wins3 = 0, wins4 = 0, private_wins = 0;
    long long earning = 0;  // hundredths
    bool operator==(const Figures&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Figures& f) {
    return out << "played " << f.played << " wins " << f.wins << " (" << f.wins2 << "/" << f.wins3
               << "/" << f.wins4 << ") private " << f.private_wins << " earning " << f.earning;
}

class PlayerStatsTest : public ::testing::TestWithParam<Store> {
  protected:
    void SetUp() override {
        h = std::make_unique<Harness>(GetParam());
        if (!h->ok() && GetParam() == Store::Postgres && PgCluster::Get() == nullptr)
            GTEST_SKIP() << "PostgreSQL tests skipped: " << PgCluster::Why();
        ASSERT_TRUE(h->ok()) << h->error();
        for (int i = 0; i < 4; ++i) {
            players.push_back(h->NewPlayer("930000000" + std::to_string(i)));
            std::string error;
            ASSERT_TRUE(h->backend->GrantGold(players.back().user_id, 5000 * 100, Purse::Deposit,
                                              "stats-" + std::to_string(i), error))
                << error;
        }
    }
    const std::string& Id(int i) { return players[i].user_id; }

    // Stakes (unless bet is "") and settles a match the way the referee does.
    enum class Staked { Yes, Again };
    void Play(const std::string& match, const std::string& bet, const std::vector<Seat>& seats,
              Staked staked = Staked::Yes) {
        json ranks = json::array();
        std::vector<std::string> ids;
        for (const auto& s : seats) {
            ranks.push_back({{"UserId", s.user}, {"Rank", s.rank}, {"IsLeft", s.left}});
            ids.push_back(s.user);
        }
        if (!bet.empty() && staked == Staked::Yes) {
            const json stake = {
                {"MatchId", match},      {"RoomName", "room-" + match}, {"BetId", bet},
                {"GameMode", "Classic"}, {"MaxPlayer", seats.size()},   {"Players", ids}};
            ASSERT_TRUE(h->Internal("match/stake", stake)["Ok"]) << match;
        }
        json settle = {{"MatchId", match},
                       {"MaxPlayer", seats.size()},
                       {"GameMode", "Classic"},
                       {"Ranks", ranks}};
        if (!bet.empty()) settle["BetId"] = bet;
        ASSERT_TRUE(h->Internal("match/settle", settle)["Ok"]) << match;
    }

    // What the player's profile shows.
    Figures Shown(const SignedIn& who) {
        const json r = h->Rpc("getuserdata", {{"UserId", who.user_id}}, who);
        EXPECT_TRUE(r.value("Status", false)) << r.dump();
        const json& d = r["Data"];
        auto num = [&](const char* key) { return std::stoll(d.value(key, std::string("-1"))); };
        return {d.value("GamePlayed", -1ll),
                num("GamesWon"),
                num("TwoPlayerWins"),
                num("ThreePlayerWins"),
                num("FourPlayerWins"),
                num("PrivateTableWin"),
                std::llround(std::stod(d.value("TotalEarning", std::string("-1"))) * 100)};
    }

    // The figures recounted from the stored results, as profiles were computed before the
    // counters.
    Figures Recount(const std::string& user) {
        Figures f;
        h->db->Read([&](soci::session& sql) {
            sql << "SELECT COUNT(*), COALESCE(SUM(CASE WHEN ranke = 1 THEN 1 ELSE 0 END), 0), "
                   "COALESCE(SUM(CASE WHEN ranke = 1 AND max_player = 2 THEN 1 ELSE 0 END), 0), "
                   "COALESCE(SUM(CASE WHEN ranke = 1 AND max_player = 3 THEN 1 ELSE 0 END), 0), "
                   "COALESCE(SUM(CASE WHEN ranke = 1 AND max_player = 4 THEN 1 ELSE 0 END), 0), "
                   "COALESCE(SUM(CASE WHEN ranke = 1 AND is_private = 1 THEN 1 ELSE 0 END), 0), "
                   "COALESCE(SUM(win_amount), 0) FROM match_results WHERE user_id = :u",
                soci::use(user), soci::into(f.played), soci::into(f.wins), soci::into(f.wins2),
                soci::into(f.wins3), soci::into(f.wins4), soci::into(f.private_wins),
                soci::into(f.earning);
        });
        return f;
    }

    void ExpectEveryProfileMatchesTheRecount(const std::string& when) {
        for (const auto& p : players)
            EXPECT_EQ(Shown(p), Recount(p.user_id)) << when << ", player " << p.mobile;
    }

    // Every kind of match: 2, 3 and 4 seats, private tables, a player who left, an unstaked
    // match, and a settlement the referee repeats.
    void PlayEveryKind(const std::string& tag) {
        Play(tag + "two", "on-10", {{Id(0), 1}, {Id(1), 2}});
        Play(tag + "three", "on-50", {{Id(1), 1}, {Id(2), 2}, {Id(0), 3}});
        Play(tag + "four", "on-100", {{Id(2), 1}, {Id(3), 2}, {Id(0), 3}, {Id(1), 4, true}});
        Play(tag + "four-left", "on-10", {{Id(3), 1}, {Id(0), 2, true}, {Id(1), 3}, {Id(2), 4}});
        Play(tag + "private-two", "pr-50", {{Id(0), 1}, {Id(3), 2}});
        Play(tag + "private-three", "pr-100", {{Id(3), 1}, {Id(1), 2}, {Id(2), 3, true}});
        Play(tag + "unstaked", "", {{Id(0), 1}, {Id(1), 2}, {Id(2), 3}, {Id(3), 4}});
        Play(tag + "two", "on-10", {{Id(0), 1}, {Id(1), 2}}, Staked::Again);  // counts once
    }

    // What the harness opened its database with: "" (SQLite in its directory) or the
    // PostgreSQL database its connections are on.
    std::string DatabaseUrl() {
        if (h->db->kind() == DbKind::Sqlite) return "";
        std::string user, name;
        int port = 0;
        h->db->Read([&](soci::session& sql) {
            sql << "SELECT current_user, current_database(), inet_server_port()", soci::into(user),
                soci::into(name), soci::into(port);
        });
        return "postgresql://" + user + "@127.0.0.1:" + std::to_string(port) + "/" + name;
    }

    std::unique_ptr<Harness> h;
    std::vector<SignedIn> players;
};

TEST_P(PlayerStatsTest, CountersEqualARecountOfTheResults) {
    ExpectEveryProfileMatchesTheRecount("before any match");
    PlayEveryKind("a-");
    ExpectEveryProfileMatchesTheRecount("after one round");
    // Not a trivially empty table: player 0 played six matches and won three, one of them on a
    // private table, and earned its prizes.
    const Figures first = Shown(players[0]);
    EXPECT_EQ(first.played, 6);
    EXPECT_EQ(first.wins, 3);
    EXPECT_EQ(first.wins2, 2);
    EXPECT_EQ(first.wins4, 1);
    EXPECT_EQ(first.private_wins, 1);
    EXPECT_GT(first.earning, 0);
    PlayEveryKind("b-");
    ExpectEveryProfileMatchesTheRecount("after two rounds");
}

TEST_P(PlayerStatsTest, ADatabaseFromBeforeTheCountersIsCountedWhenOpened) {
    PlayEveryKind("old-");
    // Back to the schema before the counters: the results stay, the counters go.
    int counters_version = 0;
    for (std::size_t i = 0; i < Migrations().size(); ++i)
        for (const auto& statement : Migrations()[i])
            if (statement.rfind("CREATE TABLE player_stats", 0) == 0)
                counters_version = static_cast<int>(i) + 1;
    ASSERT_GT(counters_version, 0);
    ASSERT_TRUE(h->db
                    ->Write([&](soci::session& sql) {
                        sql << "DROP TABLE player_stats";
                        sql << "DELETE FROM schema_migrations WHERE version = :v",
                            soci::use(counters_version);
                        return true;
                    })
                    .ok);
    std::string error;
    auto reopened = Database::Open(DatabaseUrl(), h->dir, 1, error);
    ASSERT_TRUE(reopened) << error;
    EXPECT_GE(reopened->SchemaVersion(), counters_version);
    reopened.reset();
    ExpectEveryProfileMatchesTheRecount("after the migration");
    PlayEveryKind("new-");
    ExpectEveryProfileMatchesTheRecount("after matches on the migrated database");
}

INSTANTIATE_TEST_SUITE_P(Stores, PlayerStatsTest, ::testing::Values(Store::Sqlite, Store::Postgres),
                         [](const auto& info) { return StoreName(info.param); });

}  // namespace
}  // namespace korvani::api::test
