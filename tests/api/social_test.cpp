// Profiles and friends on the real backend: the statistics computed from settled matches, the
// challenge that reaches only the challenged friend and only from someone that friend keeps as
// a buddy, the Facebook friends from the sign-in provider, and the built-in avatars.
#include <gtest/gtest.h>

#include <functional>
#include <tuple>

#include "api_harness.h"

namespace korvani::api::test {
namespace {

// The members are public because the statistics cases are lambdas that call Settle through a
// SocialTest reference. The generated test classes derive from this one, and protected access
// would not let them do that through the base type.
class SocialTest : public ::testing::TestWithParam<Store> {
  public:
    void SetUp() override {
        h = std::make_unique<Harness>(GetParam());
        if (!h->ok() && GetParam() == Store::Postgres && PgCluster::Get() == nullptr)
            GTEST_SKIP() << "PostgreSQL tests skipped: " << PgCluster::Why();
        ASSERT_TRUE(h->ok()) << h->error();
        // The numbers run from 9100000110 to 9100000113. Tests name these players by their index
        // in p.
        for (int i = 0; i < 4; ++i)
            p[i] = h->NewPlayer("91000001" + std::to_string(10 + i));
    }
    // A match the referee staked (when `bet` is not empty) and settled with these ranks.
    void Settle(const std::string& match, const std::string& bet, int seats,
                const std::vector<std::tuple<int, int, bool>>& ranks, int claimed_seats = 0) {
        // Both lists are built from the same ranks in the same order, so the players staked are
        // exactly the players settled.
        json players = json::array(), rank_list = json::array();
        for (const auto& [who, rank, left] : ranks) {
            players.push_back(p[who].user_id);
            rank_list.push_back({{"UserId", p[who].user_id}, {"Rank", rank}, {"IsLeft", left}});
        }
        // An empty bet is a free match: nothing is staked, and the settlement is the first the
        // backend hears of it.
        if (!bet.empty()) {
            json stake = h->Internal("match/stake", {{"MatchId", match},
                                                     {"RoomName", "room-" + match},
                                                     {"BetId", bet},
                                                     {"GameMode", "Classic"},
                                                     {"MaxPlayer", seats},
                                                     {"Players", players}});
            // A failed assertion leaves only this helper, not the test that called it, so callers
            // have to look at HasFatalFailure before they go on.
            ASSERT_TRUE(stake["Ok"]) << stake.dump();
        }
        // The seat count sent is the staked one unless claimed_seats is nonzero, which lets a case
        // settle with a count that contradicts its stake.
        json settle =
            h->Internal("match/settle", {{"MatchId", match},
                                         {"BetId", bet},
                                         {"GameMode", "Classic"},
                                         {"MaxPlayer", claimed_seats ? claimed_seats : seats},
                                         {"Ranks", rank_list}});
        ASSERT_TRUE(settle["Ok"]) << settle.dump();
    }
    std::unique_ptr<Harness> h;
    SignedIn p[4];
};

// Each case: the settled matches (player index, rank, left) and player 0's figures after them.
struct StatsCase {
    std::string name;
    // It receives the running fixture, so a case can settle its matches on whichever harness SetUp
    // made last.
    std::function<void(SocialTest&)> matches;
    // Figures are kept as text because nearly all the answers carry them that way; priv counts
    // wins at private tables and earning is the total of prizes won.
    std::string won, played, rate, two, three, four, priv, earning;
};

TEST_P(SocialTest, StatisticsComeFromSettledMatches) {
    const std::vector<StatsCase> cases = {
        {"nothing played", [](SocialTest&) {}, "0", "0", "0", "0", "0", "0", "0", "0"},
        {"a two-seat win at 50 (prize 45 a seat)",
         [](SocialTest& t) {
             t.Settle("a", "on-50", 2, {{0, 1, false}, {1, 2, false}});
         },
         "1", "1", "100", "1", "0", "0", "0", "90"},
        {"a three-seat win and a four-seat loss",
         [](SocialTest& t) {
             // The win pays 27, three seats at 9 each. The 10 lost in the second match is not
             // taken off, so the earning stays 27, and one win in two matches gives a rate of 50.
             t.Settle("b3", "on-10", 3, {{0, 1, false}, {1, 2, false}, {2, 3, false}});
             t.Settle("b4", "on-10", 4,
                      {{1, 1, false}, {0, 2, false}, {2, 3, false}, {3, 4, false}});
         },
         "1", "2", "50", "0", "1", "0", "0", "27"},
        {"a private table's win",
         [](SocialTest& t) {
             // A private win counts twice over: among the two-player wins and among the private
             // table wins.
             t.Settle("c", "pr-100", 2, {{0, 1, false}, {1, 2, false}});
         },
         "1", "1", "100", "1", "0", "0", "1", "180"},
        {"left mid-match: played, never won",
         [](SocialTest& t) {
             // Player 0 leaves both matches, ranked second in the first and first in the second.
             // Leaving outweighs the rank, so the result is two played, none won and a rate of 0.
             t.Settle("d", "on-10", 2, {{1, 1, false}, {0, 2, true}});
             t.Settle("e", "", 2, {{0, 1, true}, {1, 2, false}});
         },
         "0", "2", "0", "0", "0", "0", "0", "0"},
        {"a four-seat free match won",
         [](SocialTest& t) {
             // With no bet there is no prize, yet the win still counts as a four-player win.
             t.Settle("f", "", 4, {{0, 1, false}, {1, 2, false}, {2, 3, false}, {3, 4, false}});
         },
         "1", "1", "100", "0", "0", "1", "0", "0"},
        {"the settle names more seats than were staked: the staked table counts",
         [](SocialTest& t) {
             // Two seats are staked at 50 and four are claimed at the settlement. The win must
             // land under two players and pay 90; going by the claim would move it to four
             // players.
             t.Settle("g", "on-50", 2, {{0, 1, false}, {1, 2, false}}, 4);
         },
         "1", "1", "100", "1", "0", "0", "0", "90"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case needs players with no history. Calling SetUp again replaces the harness and
        // all four players, so figures cannot add up across cases.
        SetUp();
        // An assertion that fails inside SetUp returns from SetUp alone; without this check the
        // case would run on a harness that is not ready.
        if (HasFatalFailure()) return;
        c.matches(*this);
        if (HasFatalFailure()) return;
        json d = h->Rpc("getuserdata", {}, p[0])["Data"];
        EXPECT_EQ(d["GamesWon"], c.won);
        // The player's own profile gives this figure as a number, while the friend's view below
        // gives it as text, hence the conversion here only.
        EXPECT_EQ(d["GamePlayed"], std::stoi(c.played));
        EXPECT_EQ(d["WinRate"], c.rate);
        EXPECT_EQ(d["TwoPlayerWins"], c.two);
        EXPECT_EQ(d["ThreePlayerWins"], c.three);
        EXPECT_EQ(d["FourPlayerWins"], c.four);
        EXPECT_EQ(d["PrivateTableWin"], c.priv);
        EXPECT_EQ(d["TotalEarning"], c.earning);
        // A friend looking at the profile sees the same figures.
        json f = h->Rpc("buddyplayerdetails", {{"BuddyID", p[0].user_id}}, p[1])["Data"];
        EXPECT_EQ(f["gamesWon"], c.won);
        EXPECT_EQ(f["winRate"], c.rate);
        EXPECT_EQ(f["player2Win"], c.two);
        EXPECT_EQ(f["player4Win"], c.four);
        EXPECT_EQ(f["totalEarning"], c.earning);
        EXPECT_EQ(f["player3Win"], c.three);
        EXPECT_EQ(f["privateTableWin"], c.priv);
        EXPECT_EQ(f["gamePlayed"], c.played);
        EXPECT_TRUE(h->LedgerBalanced());
    }
}

// The challenge players offered are the ones a challenge reaches: online players who keep the
// caller as a buddy; an online stranger is not offered (a challenge to them would be refused).
TEST_P(SocialTest, TheChallengePlayersAreThoseAChallengeReaches) {
    // Asks the backend afresh on each use, so the same call shows how the list changes as buddies
    // are added.
    auto offered = [&] {
        std::vector<std::string> ids;
        const json list = h->Rpc("getchallengeplayerdata", {}, p[0])["Data"];
        for (const auto& r : list)
            ids.push_back(r["UserId"]);
        return ids;
    };
    EXPECT_TRUE(offered().empty()) << "strangers, though online";
    ASSERT_TRUE(h->Rpc("addbuddy", {{"BuddyID", p[1].user_id}}, p[0])["Status"]);
    EXPECT_TRUE(offered().empty()) << "the caller keeping them is not enough";
    ASSERT_TRUE(h->Rpc("addbuddy", {{"BuddyID", p[0].user_id}}, p[1])["Status"]);
    // The whole list is compared, so the two other players, who keep nobody, must stay out of it.
    EXPECT_EQ(offered(), std::vector<std::string>{p[1].user_id});
    // In a request FromUserId is the friend being challenged and UserId is the caller. In the
    // getchallenges answer FromUserId is the challenger instead.
    const json challenge = {{"TableCode", "20123456"},
                            {"BetAmt", "50"},
                            {"UserId", p[0].user_id},
                            {"FromUserId", p[1].user_id}};
    EXPECT_TRUE(h->Rpc("challangefriend", challenge, p[0])["Status"]);
}

TEST_P(SocialTest, AChallengeReachesOnlyTheFriendWhoKeepsTheChallengerAsABuddy) {
    const json challenge = {{"TableCode", "20123456"},
                            {"BetAmt", "50"},
                            {"UserId", p[0].user_id},
                            {"FromUserId", p[1].user_id}};
    // A stranger (the friend does not keep them as a buddy) cannot challenge: nothing is stored.
    ASSERT_TRUE(h->Rpc("addbuddy", {{"BuddyID", p[1].user_id}}, p[0])["Status"]);
    json refused = h->Rpc("challangefriend", challenge, p[0]);
    EXPECT_FALSE(refused["Status"]);
    // The message has to speak of buddies, which shows that the relation was the ground for
    // refusal and not the code or the bet.
    EXPECT_NE(refused["Message"].get<std::string>().find("buddy"), std::string::npos);
    EXPECT_TRUE(h->Rpc("getchallenges", {}, p[1])["Data"].empty());

    // From here the friend keeps the challenger, so the refusals below can only come from the
    // table code.
    ASSERT_TRUE(h->Rpc("addbuddy", {{"BuddyID", p[0].user_id}}, p[1])["Status"]);
    const std::vector<std::pair<std::string, std::string>> bad_codes = {
        {"12345678", "seat count 1"},
        {"29999999", "a 9 after the first digit"},
        {"2012345", "seven digits"},
        {"2012345a", "a letter"}};
    for (const auto& [code, why] : bad_codes) {
        // Each attempt is the good challenge with nothing but its code changed.
        json c = challenge;
        c["TableCode"] = code;
        EXPECT_FALSE(h->Rpc("challangefriend", c, p[0])["Status"]) << why;
    }
    json sent = h->Rpc("challangefriend", challenge, p[0]);
    ASSERT_TRUE(sent["Status"]) << sent.dump();
    // Sent twice (a repeated request): still one challenge and one notice.
    ASSERT_TRUE(h->Rpc("challangefriend", challenge, p[0])["Status"]);

    json got = h->Rpc("getchallenges", {}, p[1])["Data"];
    // Exactly one entry also shows that none of the refused codes was stored.
    ASSERT_EQ(got.size(), 1u) << got.dump();
    EXPECT_EQ(got[0]["TableCode"], "20123456");
    EXPECT_EQ(got[0]["FromUserId"], p[0].user_id);
    // The bet went out as the text "50" and comes back as a number.
    EXPECT_DOUBLE_EQ(got[0]["BetAmt"].get<double>(), 50);
    int with_code = 0;
    // The inbox may hold other notices, so only those whose text contains the table code are
    // counted.
    const json inbox = h->Get("/api/getgamenoticelist?UserId=" + p[1].user_id, p[1].token).Json();
    for (const auto& n : inbox["data"])
        if (n["detail"].get<std::string>().find("20123456") != std::string::npos) ++with_code;
    EXPECT_EQ(with_code, 1);
    // Nobody else sees it: not the challenger, not a third player.
    EXPECT_TRUE(h->Rpc("getchallenges", {}, p[0])["Data"].empty());
    EXPECT_TRUE(h->Rpc("getchallenges", {}, p[2])["Data"].empty());
    const json other_inbox =
        h->Get("/api/getgamenoticelist?UserId=" + p[2].user_id, p[2].token).Json();
    for (const auto& n : other_inbox["data"])
        EXPECT_EQ(n["detail"].get<std::string>().find("20123456"), std::string::npos);
    // A challenge is offered in the lobby for a quarter of an hour.
    h->clock.AdvanceMs(16 * 60 * 1000);
    // Sixteen minutes on the harness clock is one past the quarter hour, so the challenge is gone
    // without any real waiting.
    EXPECT_TRUE(h->Rpc("getchallenges", {}, p[1])["Data"].empty());
}

TEST_P(SocialTest, ChallengesAreLimitedPerMinute) {
    // Only the challenged player has to keep the other; the caller adds nobody.
    ASSERT_TRUE(h->Rpc("addbuddy", {{"BuddyID", p[0].user_id}}, p[1])["Status"]);
    int sent = 0;
    // The remainder by 9 keeps the last digit between 0 and 8, since a 9 after the first digit is
    // refused for the code itself. The change of prefix at the tenth keeps the codes distinct, as
    // a repeat would not be a new challenge.
    for (int i = 0; i < 12; ++i) {
        // Twelve distinct codes: 30000000 to 30000008, then 40000000 to 40000002.
        const std::string code =
            (i < 9 ? "30" : "40") + std::string(5, '0') + std::to_string(i % 9);
        json c = {{"TableCode", code}, {"BetAmt", "50"}, {"FromUserId", p[1].user_id}};
        if (h->Rpc("challangefriend", c, p[0])["Status"]) ++sent;
    }
    // The test does not move the clock during the loop, so all twelve fall within one minute and
    // two of them are over the limit.
    EXPECT_EQ(sent, 10);
    h->clock.AdvanceMs(61 * 1000);
    EXPECT_TRUE(h->Rpc("challangefriend",
                       {{"TableCode", "41111111"}, {"BetAmt", "50"}, {"FromUserId", p[1].user_id}},
                       p[0])["Status"]);
}

// Signs in with Facebook through the local provider.
SignedIn FacebookPlayer(Harness& h, const std::string& fb, const std::string& nick) {
    // The provider must know the token before the sign-up sends it as AccessToken.
    h.social.Allow(SocialProvider::Facebook, "tok-" + fb, fb);
    json r = h.RpcRaw("createuserprofile", {{"registerType", "Facebook"},
                                            {"FacebookId", fb},
                                            {"Nickname", nick},
                                            {"AccessToken", "tok-" + fb},
                                            {"deviceId", "dev-" + fb}});
    SignedIn s;
    // A refused sign-up gives back an empty SignedIn, so callers can tell by an empty user_id.
    if (!r.contains("Bind")) return s;
    s.user_id = r["Bind"]["UserId"];
    s.token = r["Bind"]["Token"];
    s.device = "dev-" + fb;
    return s;
}

TEST_P(SocialTest, FacebookFriendsComeFromTheProvider) {
    SignedIn fiona = FacebookPlayer(*h, "fb-1", "Fiona");
    SignedIn gabe = FacebookPlayer(*h, "fb-2", "Gabe");
    SignedIn hana = FacebookPlayer(*h, "fb-3", "Hana");
    ASSERT_FALSE(hana.user_id.empty());
    // One call makes the friendship hold both ways: further down Gabe's own list has one entry
    // too.
    h->social.AddFriends(SocialProvider::Facebook, "fb-1", "fb-2");
    h->social.AddFriends(SocialProvider::Facebook, "fb-1", "fb-9");  // does not play here
    json list = h->Rpc("facebookfriendlist", {{"userId", fiona.user_id}}, fiona)["Data"];
    // Fiona has two friends at the provider, but fb-9 has no account here and is left out.
    ASSERT_EQ(list.size(), 1u) << list.dump();
    EXPECT_EQ(list[0]["userId"], gabe.user_id);
    EXPECT_EQ(list[0]["facebookId"], "fb-2");
    EXPECT_EQ(list[0]["name"], "Gabe");
    EXPECT_EQ(h->Rpc("facebookfriendlist", {}, gabe)["Data"].size(), 1u);
    EXPECT_TRUE(h->Rpc("facebookfriendlist", {}, hana)["Data"].empty());
    // A player who signed up by number has no provider friends.
    EXPECT_TRUE(h->Rpc("facebookfriendlist", {}, p[0])["Data"].empty());
    // Friends at the provider may challenge each other without being buddies.
    EXPECT_TRUE(h->Rpc("challangefriend",
                       {{"TableCode", "20000001"}, {"BetAmt", "50"}, {"FromUserId", gabe.user_id}},
                       fiona)["Status"]);
    // Hana is neither a friend at the provider nor a buddy, so signing in with Facebook is not
    // enough by itself.
    EXPECT_FALSE(h->Rpc("challangefriend",
                        {{"TableCode", "20000002"}, {"BetAmt", "50"}, {"FromUserId", hana.user_id}},
                        fiona)["Status"]);
}

// The order matters: an account becomes known to this verifier when it is verified, and only then
// can it appear among the friends of others.
TEST(DevelopmentProvider, ItsAccountsAreFriendsOfEachOther) {
    DevelopmentSocialVerifier dev;
    EXPECT_TRUE(dev.Friends(SocialProvider::Facebook, "dev-asha").empty());
    ASSERT_EQ(dev.Verify(SocialProvider::Facebook, "facebook:dev-asha"), "dev-asha");
    ASSERT_EQ(dev.Verify(SocialProvider::Facebook, "facebook:dev-ben"), "dev-ben");
    ASSERT_EQ(dev.Verify(SocialProvider::Google, "google:dev-cara"), "dev-cara");
    // Neither the account itself nor dev-cara, who was verified with Google, is in the list:
    // friends are kept apart by provider.
    EXPECT_EQ(dev.Friends(SocialProvider::Facebook, "dev-asha"),
              std::vector<std::string>{"dev-ben"});
    EXPECT_TRUE(dev.Friends(SocialProvider::Facebook, "dev-cara").empty());
    EXPECT_TRUE(dev.Friends(SocialProvider::Facebook, "dev-nobody").empty());
}

TEST_P(SocialTest, EveryBuiltInAvatarIsChoosable) {
    json list = h->Rpc("getavatarimage", {}, p[0])["Data"];
    ASSERT_EQ(list.size(), 16u);
    // List positions count from 0 and file names from 1, so the last entry, at 15, is
    // avatar_16.png.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(list[i]["imageUrl"], "avatar_" + std::to_string(i + 1) + ".png");
    struct Edit {
        std::string name, image;
        bool ok;
    };
    // Each refused edit has one thing wrong. The second has a valid picture but a name of 16
    // characters, one over the limit; the last two have a good name but a picture outside the
    // built-in list.
    const std::vector<Edit> edits = {
        {"Fifteen chars15", "avatar_16.png", true},
        {"Sixteen chars 16", "avatar_2.png", false},
        {"Ok", "avatar_17.png", false},
        {"Ok", "../etc/passwd", false},
    };
    for (const auto& e : edits) {
        json r = h->Rpc("updateuserdata", {{"UserName", e.name}, {"imageUrl", e.image}}, p[0]);
        EXPECT_EQ(r["Status"].get<bool>(), e.ok) << e.name << " " << e.image << r.dump();
    }
    // The profile still shows the first edit. The name "Ok" was not stored either, so a refused
    // picture does not let half of an edit through.
    json d = h->Rpc("getuserdata", {}, p[0])["Data"];
    EXPECT_EQ(d["UserName"], "Fifteen chars15");
    EXPECT_EQ(d["photo"], "avatar_16.png");
}

// Every SocialTest runs once on each store; DevelopmentProvider is a plain test and runs once in
// all.
INSTANTIATE_TEST_SUITE_P(Stores, SocialTest, ::testing::Values(Store::Sqlite, Store::Postgres),
                         [](const auto& info) { return StoreName(info.param); });

}  // namespace
}  // namespace korvani::api::test
