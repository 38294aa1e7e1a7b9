// The free gold and the lobby's lists on the server: the video bonus behind the advert network's
// signed completion token, the chest on the server's clock, the leaderboard's periods with their
// day boundary, and the operator's notices. On SQLite and PostgreSQL.
#include <gtest/gtest.h>
#include <soci/soci.h>

#include <cstdio>
#include <fstream>

#include "api_harness.h"

namespace korvani::api::test {
namespace {

class BonusTest : public ::testing::TestWithParam<Store> {
  protected:
    void SetUp() override {
        h = std::make_unique<Harness>(GetParam());
        if (!h->ok() && GetParam() == Store::Postgres && PgCluster::Get() == nullptr)
            GTEST_SKIP() << "PostgreSQL tests skipped: " << PgCluster::Why();
        ASSERT_TRUE(h->ok()) << h->error();
        a = h->NewPlayer("9150000001");
        b = h->NewPlayer("9150000002");
    }
    Minor Bonus(const SignedIn& who) { return h->backend->BalancesOf(who.user_id)->bonus; }
    std::string StartAdvert(const SignedIn& who) {
        const json r = h->Rpc("videoadstart", {{"UserId", who.user_id}}, who);
        EXPECT_TRUE(r["Status"]) << r.dump();
        EXPECT_EQ(r["Data"]["Seconds"], 5);
        return r["Data"].value("Token", "");
    }
    json Redeem(const SignedIn& who, const std::string& token, const std::string& request = "") {
        return h->Rpc("redeemvideobonus", {{"UserId", who.user_id}, {"Token", token}}, who,
                      request);
    }
    // Settles a two-seat match at the current time: `winner` takes the prize of the fee.
    void Settle(const std::string& match, const SignedIn& winner, const SignedIn& loser,
                const std::string& bet_id) {
        json stake = h->Internal("match/stake", {{"MatchId", match},
                                                 {"RoomName", "room-" + match},
                                                 {"BetId", bet_id},
                                                 {"GameMode", "Classic"},
                                                 {"MaxPlayer", 2},
                                                 {"Players", {winner.user_id, loser.user_id}}});
        ASSERT_TRUE(stake["Ok"]) << match << " " << stake.dump();
        json settle = h->Internal(
            "match/settle", {{"MatchId", match},
                             {"BetId", bet_id},
                             {"GameMode", "Classic"},
                             {"MaxPlayer", 2},
                             {"Ranks",
                              {{{"UserId", winner.user_id}, {"Rank", 1}, {"IsLeft", false}},
                               {{"UserId", loser.user_id}, {"Rank", 2}, {"IsLeft", false}}}}});
        ASSERT_TRUE(settle["Ok"]) << settle.dump();
    }
    std::unique_ptr<Harness> h;
    SignedIn a, b;
};

TEST_P(BonusTest, TheVideoBonusPaysOnceForAnAdvertWatchedToItsEnd) {
    const Minor before = Bonus(a);
    const std::string token = StartAdvert(a);
    ASSERT_FALSE(token.empty());
    // Before the advert has run its five seconds the token proves nothing.
    h->clock.AdvanceMs(4000);
    EXPECT_FALSE(Redeem(a, token)["Status"]);
    h->clock.AdvanceMs(1000);
    // Another player's token, or one with a changed part, proves nothing either.
    EXPECT_FALSE(Redeem(b, token)["Status"]);
    std::string forged = token;
    forged.back() = forged.back() == '0' ? '1' : '0';
    const std::string later_start = token.substr(0, 33) + "1" + token.substr(33);
    for (const std::string& bad :
         {forged, later_start, std::string("x.1.2"), std::string(300, 'a')})
        EXPECT_EQ(Redeem(a, bad)["Message"], "The advert could not be verified") << bad;
    EXPECT_EQ(Bonus(a), before);

    const json paid = Redeem(a, token, "relay-req-1");
    ASSERT_TRUE(paid["Status"]) << paid.dump();
    EXPECT_EQ(Bonus(a), before + 10 * 100);
    // The relay's repeated forward of that request is the same answer, not a second credit.
    EXPECT_TRUE(Redeem(a, token, "relay-req-1")["Status"]);
    // The same token again, after the period too, is a replay.
    EXPECT_EQ(Redeem(a, token)["Message"], "This advert was already rewarded");
    h->clock.AdvanceMs(3600 * 1000);
    EXPECT_EQ(Redeem(a, token)["Message"], "The advert could not be verified");  // expired
    EXPECT_EQ(Bonus(a), before + 10 * 100);

    // Within the period a new advert pays nothing; the next period's does.
    h->clock.AdvanceMs(-3600 * 1000 + 60 * 1000);
    EXPECT_FALSE(h->Rpc("videoadstart", {{"UserId", a.user_id}}, a)["Status"]);
    h->clock.AdvanceMs(3600 * 1000);
    const std::string next = StartAdvert(a);
    h->clock.AdvanceMs(5000);
    EXPECT_TRUE(Redeem(a, next)["Status"]);
    EXPECT_EQ(Bonus(a), before + 20 * 100);
    EXPECT_TRUE(h->LedgerBalanced());
}

TEST_P(BonusTest, TwoTokensInOnePeriodPayOnce) {
    const std::string first = StartAdvert(a);
    const std::string second = StartAdvert(a);
    h->clock.AdvanceMs(5000);
    const Minor before = Bonus(a);
    EXPECT_TRUE(Redeem(a, first)["Status"]);
    const json again = Redeem(a, second);
    EXPECT_FALSE(again["Status"]);
    EXPECT_NE(again["Message"].get<std::string>().find("Next video bonus"), std::string::npos);
    EXPECT_EQ(Bonus(a), before + 10 * 100);
}

TEST_P(BonusTest, WithoutAnAdvertNetworkTheVideoBonusIsRefused) {
    Harness plain(GetParam(), true, Payments::None);
    ASSERT_TRUE(plain.ok()) << plain.error();
    const SignedIn c = plain.NewPlayer("9150000003");
    const Minor before = plain.backend->BalancesOf(c.user_id)->bonus;
    EXPECT_FALSE(plain.Rpc("videoadstart", {}, c)["Status"]);
    // Even a token this server's sandbox would have signed.
    const std::string token = h->adverts.StartView(c.user_id, plain.clock.NowMs() - 6000);
    EXPECT_FALSE(plain.Rpc("redeemvideobonus", {{"Token", token}}, c)["Status"]);
    EXPECT_EQ(plain.backend->BalancesOf(c.user_id)->bonus, before);
}

TEST_P(BonusTest, TheChestOpensByTheServersClockOncePerPeriod) {
    const Minor before = Bonus(a);
    EXPECT_EQ(h->Rpc("getofferdetail", {}, a)["Data"]["TotalSecond"], 0);
    EXPECT_TRUE(h->Rpc("colletoffer", {}, a)["Status"]);
    EXPECT_FALSE(h->Rpc("colletoffer", {}, a)["Status"]);
    // One second before the server's time: still closed, and it says how long.
    h->clock.AdvanceMs(14399 * 1000);
    EXPECT_EQ(h->Rpc("getofferdetail", {}, a)["Data"]["TotalSecond"], 1);
    EXPECT_FALSE(h->Rpc("colletoffer", {}, a)["Status"]);
    h->clock.AdvanceMs(1000);
    EXPECT_TRUE(h->Rpc("colletoffer", {}, a)["Status"]);
    EXPECT_EQ(Bonus(a), before + 2 * 20 * 100);
    // Each opening is one transaction of the ledger.
    const json history = json::parse(h->backend->LedgerJson(a.user_id));
    int chests = 0;
    for (const auto& t : history["History"])
        chests += t.value("naration", "") == "Free chest";
    EXPECT_EQ(chests, 2) << history.dump();
    EXPECT_TRUE(h->LedgerBalanced());
}

TEST_P(BonusTest, TheLeaderboardRanksThePeriodsSettledMatchesByItsDayBoundary) {
    const SignedIn c = h->NewPlayer("9150000003");
    std::string error;
    for (const SignedIn* who : std::initializer_list<const SignedIn*>{&a, &b, &c})
        ASSERT_TRUE(h->backend->GrantGold(who->user_id, 2000 * 100, Purse::Deposit,
                                          "fees:" + who->user_id, error))
            << error;
    // The harness's clock starts at 2026-01-01 00:00 UTC, a Thursday. Yesterday evening (UTC):
    // b wins once. Today: c wins twice, a once.
    h->clock.AdvanceMs(-3 * 3600 * 1000);
    Settle("m0", b, a, "on-500");
    h->clock.AdvanceMs(3 * 3600 * 1000 + 60 * 1000);
    Settle("m1", c, a, "on-50");
    Settle("m2", c, b, "on-50");
    Settle("m3", a, b, "on-10");
    auto board = [&](const std::string& type) {
        return h->Rpc("getleaderboarddata", {{"Type", type}}, a)["Data"];
    };
    auto ranks = [](const json& d) {
        std::vector<std::pair<std::string, double>> out;
        for (const auto& r : d["dataList"])
            out.emplace_back(r["UserId"], r["WinAmount"].get<double>());
        return out;
    };
    using Ranks = std::vector<std::pair<std::string, double>>;
    json daily = board("Daily");
    EXPECT_EQ(ranks(daily), (Ranks{{c.user_id, 180}, {a.user_id, 18}}));
    EXPECT_EQ(daily["dataList"][0]["Ranke"], 1);
    EXPECT_EQ(daily["dataList"][1]["Ranke"], 2);
    // (Signing up took the harness's clock a moment on.)
    EXPECT_NEAR(daily["EndTime"].get<double>(), 86400 - 60, 2);
    // The week began on Monday, so yesterday's match counts in it; the year began today.
    EXPECT_EQ(ranks(board("Weekly")), (Ranks{{b.user_id, 900}, {c.user_id, 180}, {a.user_id, 18}}));
    EXPECT_EQ(ranks(board("Monthly")), (Ranks{{c.user_id, 180}, {a.user_id, 18}}));
    EXPECT_EQ(ranks(board("AllTime")),
              (Ranks{{b.user_id, 900}, {c.user_id, 180}, {a.user_id, 18}}));
    EXPECT_EQ(board("AllTime")["EndTime"], 0);

    // With the boundary at India's midnight (UTC 18:30), yesterday's 21:00 UTC match is today's.
    ASSERT_TRUE(h->backend->SetSetting("leaderboard_time_zone", "+05:30"));
    h->clock.AdvanceMs(6000);  // past the settings cache
    daily = board("Daily");
    EXPECT_EQ(ranks(daily), (Ranks{{b.user_id, 900}, {c.user_id, 180}, {a.user_id, 18}}));
    // Today ends at 18:30 UTC.
    EXPECT_NEAR(daily["EndTime"].get<double>(), (18 * 3600 + 30 * 60) - 60 - 6, 2);
    // A setting that is no zone reads as UTC.
    ASSERT_TRUE(h->backend->SetSetting("leaderboard_time_zone", "India"));
    h->clock.AdvanceMs(6000);
    EXPECT_EQ(ranks(board("Daily")), (Ranks{{c.user_id, 180}, {a.user_id, 18}}));
}

TEST_P(BonusTest, OperatorNoticesReachTheInboxAndForeignIdsStoreNothing) {
    std::string error;
    const std::string all = h->backend->PublishNotice("", "Festival", "Double gold", error);
    ASSERT_FALSE(all.empty()) << error;
    const std::string mine = h->backend->PublishNotice(a.user_id, "For you", "Hi", error);
    ASSERT_FALSE(mine.empty()) << error;
    EXPECT_TRUE(h->backend->PublishNotice("nobody", "x", "y", error).empty());
    EXPECT_TRUE(h->backend->PublishNotice("", "  ", "y", error).empty());
    auto inbox = [&](const SignedIn& who) {
        return h->Get("api/getgamenoticelist?UserId=" + who.user_id, who.token).Json()["data"];
    };
    EXPECT_EQ(inbox(a).size(), 3u);  // with the seeded welcome
    EXPECT_EQ(inbox(b).size(), 2u);
    EXPECT_EQ(h->Rpc("getuserdata", {}, a)["Data"]["UnreadMsg"], 3);

    // b marks and deletes a's own notice: nothing of a's changes, and nothing is stored for b.
    EXPECT_TRUE(h->Rpc("updategamenotificationstatus", {{"Id", mine}}, b)["Status"]);
    EXPECT_TRUE(h->Rpc("deletegamenotification", {{"Id", mine}, {"IsAll", "False"}}, b)["Status"]);
    EXPECT_TRUE(
        h->Rpc("deletegamenotification", {{"Id", "made-up-id"}, {"IsAll", "False"}}, b)["Status"]);
    int states = -1;
    h->db->Read([&](soci::session& sql) {
        sql << "SELECT COUNT(*) FROM notice_states WHERE user_id = :u", soci::use(b.user_id),
            soci::into(states);
    });
    EXPECT_EQ(states, 0);
    EXPECT_EQ(h->Rpc("getuserdata", {}, a)["Data"]["UnreadMsg"], 3);

    // a reads one and deletes everything: the badge count goes to 0.
    EXPECT_TRUE(h->Rpc("updategamenotificationstatus", {{"Id", mine}}, a)["Status"]);
    EXPECT_EQ(h->Rpc("getuserdata", {}, a)["Data"]["UnreadMsg"], 2);
    EXPECT_TRUE(h->Rpc("deletegamenotification", {{"Id", ""}, {"IsAll", "True"}}, a)["Status"]);
    EXPECT_EQ(inbox(a).size(), 0u);
    EXPECT_EQ(h->Rpc("getuserdata", {}, a)["Data"]["UnreadMsg"], 0);

    // The operator takes the festival notice back from every inbox.
    EXPECT_TRUE(h->backend->DeleteNotice(all, error)) << error;
    EXPECT_FALSE(h->backend->DeleteNotice(all, error));
    EXPECT_EQ(inbox(b).size(), 1u);
}

TEST_P(BonusTest, ADecidedWithdrawalLeavesANotice) {
    std::string error;
    ASSERT_TRUE(h->backend->GrantGold(a.user_id, 300 * 100, Purse::Winnings, "w", error)) << error;
    ASSERT_TRUE(h->Rpc("setupiid", {{"UPIId", "asha@upi"}}, a)["Status"]);
    const json w = h->Rpc("withdrawalrequest",
                          {{"Amount", "100"}, {"IsPaytmAc", "False"}, {"Method", "UPI"}}, a);
    ASSERT_TRUE(w["Status"]) << w.dump();
    const json pending = json::parse(h->backend->PendingWithdrawalsJson());
    ASSERT_EQ(pending.size(), 1u);
    ASSERT_TRUE(h->backend->DecideWithdrawal(pending[0]["Id"], false, error)) << error;
    const json inbox = h->Get("api/getgamenoticelist?UserId=" + a.user_id, a.token).Json()["data"];
    ASSERT_FALSE(inbox.empty());
    EXPECT_EQ(inbox[0]["subject"], "Withdrawal rejected");
    EXPECT_FALSE(inbox[0]["isRead"]);
}

TEST_P(BonusTest, OperatorContentReplacesTheOffersAndBanners) {
    std::string error;
    ASSERT_TRUE(h->backend->SetContent(
        "banners",
        json::array({{{"Id", "9"}, {"ImageUrl", ""}, {"SliderText", "Diwali"}, {"Url", ""}}}),
        error))
        << error;
    EXPECT_FALSE(h->backend->SetContent("banners", json::object(), error));
    EXPECT_FALSE(h->backend->SetContent("secrets", json::array(), error));
    h->clock.AdvanceMs(6000);
    const json banners = h->Rpc("gamesliderlist", {}, a)["Data"];
    ASSERT_EQ(banners.size(), 1u);
    EXPECT_EQ(banners[0]["SliderText"], "Diwali");
}

// The operator's tool against the server's own data directory while the server runs.
std::pair<int, std::string> Admin(const Harness& h, const std::string& args) {
    const std::string command =
        std::string(KORVANI_ADMIN_BINARY) + " --data-dir " + h.dir + " " + args + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return {-1, ""};
    std::string out;
    char buf[256];
    while (std::fgets(buf, sizeof buf, pipe))
        out += buf;
    return {pclose(pipe), out};
}

TEST(NoticeAdmin, PublishesListsAndTakesBackNoticesAndReplacesALobbyList) {
    Harness h(Store::Sqlite);
    ASSERT_TRUE(h.ok()) << h.error();
    const SignedIn a = h.NewPlayer("9150000011");
    auto [status, out] = Admin(h, "notice --subject 'Festival week' --detail 'Double gold'");
    ASSERT_EQ(status, 0) << out;
    const auto id_at = out.find("notice ") + 7;
    const std::string id = out.substr(id_at, out.find(' ', id_at) - id_at);
    std::tie(status, out) = Admin(h, "notice --subject Hi --user nobody");
    EXPECT_NE(status, 0) << out;
    EXPECT_NE(out.find("no such player"), std::string::npos) << out;
    auto inbox = [&] {
        return h.Get("api/getgamenoticelist?UserId=" + a.user_id, a.token).Json()["data"];
    };
    ASSERT_EQ(inbox().size(), 2u);
    EXPECT_EQ(inbox()[0]["subject"], "Festival week");
    std::tie(status, out) = Admin(h, "notices");
    EXPECT_NE(out.find("Festival week"), std::string::npos) << out;
    std::tie(status, out) = Admin(h, "delete-notice " + id);
    EXPECT_EQ(status, 0) << out;
    EXPECT_EQ(inbox().size(), 1u);

    const std::string file = h.dir + "/offers.json";
    std::ofstream(file) << R"([{"Title": "Diwali", "PicUrl": "", "Url": ""}])";
    std::tie(status, out) = Admin(h, "set-content offers " + file);
    ASSERT_EQ(status, 0) << out;
    std::ofstream(file) << R"({"Title": "not a list"})";
    std::tie(status, out) = Admin(h, "set-content offers " + file);
    EXPECT_NE(status, 0) << out;
    h.clock.AdvanceMs(6000);
    const json offers = h.Rpc("getoffers", {}, a)["Data"];
    ASSERT_EQ(offers.size(), 1u);
    EXPECT_EQ(offers[0]["Title"], "Diwali");
}

INSTANTIATE_TEST_SUITE_P(Stores, BonusTest, ::testing::Values(Store::Sqlite, Store::Postgres),
                         [](const auto& info) { return StoreName(info.param); });

}  // namespace
}  // namespace korvani::api::test
