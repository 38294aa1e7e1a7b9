// Each family of web calls as a table of requests and the replies they must get, on SQLite and
// PostgreSQL. Replies are checked for the members the client reads.
#include <gtest/gtest.h>

#include <functional>

#include "api_harness.h"

namespace korvani::api::test {
namespace {

// One row of a request table: what to send as the signed-in player and what the reply must look
// like. Rows are plain aggregates, so the order of these fields is the order of the values in each
// table below, and a row that needs no Data check can stop after the message.
struct Case {
    std::string call;
    // Sent as it stands, and the tables use three forms on purpose: an object of parameters, an
    // empty string, and null (written as {} or nullptr). The calls that take no parameters have to
    // accept the latter two.
    json data;
    // The expected Status of the reply. A refusal is an ordinary reply with Status false, not a
    // missing one, so refused rows still pass through the other checks in Run.
    bool status;
    std::string message;                               // expected Message (substring), "" = any
    // Runs after the Status check whatever its outcome, and for refused calls too: the bad
    // referral code row uses it to look at the Status inside Data.
    std::function<void(const json&)> check = nullptr;  // on the reply's Data
};

// Each test gets its own harness and two new players, so the absolute balances in the tables can
// start from 600 gold. Within one test the rows share that state and build on each other: moving,
// adding or removing a row that changes gold shifts the expected figures after it.
class CallsTest : public ::testing::TestWithParam<Store> {
  protected:
    void SetUp() override {
        h = std::make_unique<Harness>(GetParam());
        // Skips only when the PostgreSQL cluster itself could not be had. A harness that fails
        // although the cluster exists, or one on SQLite, falls through to the assertion and fails
        // the test. Either way the test body does not run.
        if (!h->ok() && GetParam() == Store::Postgres && PgCluster::Get() == nullptr)
            GTEST_SKIP() << "PostgreSQL tests skipped: " << PgCluster::Why();
        ASSERT_TRUE(h->ok()) << h->error();
        a = h->NewPlayer("9100000001");
        b = h->NewPlayer("9100000002");
        ASSERT_FALSE(a.token.empty());
    }
    // Sends the rows in order, each as player a, and checks the ledger once at the end. The whole
    // table is built before the first request goes out, so a row cannot use a value from an
    // earlier reply; steps that need one, such as a referral or share code, are written out after
    // the Run call.
    void Run(const std::vector<Case>& cases) {
        for (const auto& c : cases) {
            // Names the failing row in the test output; without it a failure inside the loop would
            // point at the same line for each of the rows.
            SCOPED_TRACE(c.call + " " + c.data.dump());
            json r = h->Rpc(c.call, c.data, a);
            // A fatal assertion leaves only this function: the remaining rows and the ledger check
            // are skipped, but the calling test carries on after Run.
            ASSERT_TRUE(r.is_object()) << "no reply";
            // The reply must echo the name of the call it answers, even for a name the server does
            // not know, as the "nosuchcall" row shows.
            EXPECT_EQ(r["Method"], c.call);
            EXPECT_EQ(r["Status"].get<bool>(), c.status) << r.dump();
            // Indexing a non-const json object with an absent key yields null, so this catches a
            // missing Data as well as a null one. Refusals must carry a Data value too.
            EXPECT_FALSE(r["Data"].is_null());
            if (!c.message.empty()) {
                // A substring match, so a row can quote just the telling words of a message and
                // survive changes to the rest of it.
                EXPECT_NE(r["Message"].get<std::string>().find(c.message), std::string::npos)
                    << r["Message"];
            }
            if (c.check) c.check(r["Data"]);
        }
        // Checked once per table, after both the accepted and the refused rows, so a refusal that
        // left half a booking behind would show up here.
        EXPECT_TRUE(h->LedgerBalanced());
    }
    std::unique_ptr<Harness> h;
    SignedIn a, b;
};

// Valid and invalid edits of a's own profile, in an order that matters: the nickname becomes "Ace"
// first and is replaced by profilecomplete later. The refused user name "sixteen chars xx" is 16
// characters long, one over the limit of 15.
TEST_P(CallsTest, ProfileCalls) {
    Run({
        {"getuserdata",
         {{"UserId", a.user_id}, {"DeviceId", a.device}},
         true,
         "",
         [&](const json& d) {
             // Gold is text here, while DepositBal just below is a number. The comparison is
             // strict about the type, so the table also pins the form in which each member is
             // sent.
             EXPECT_EQ(d["CurrentGold"], "600");
             // 500 of the 600 starting gold is deposit. The winnings start at 0, as the wallet
             // test shows when a grant of 300 makes WinningBal exactly 300.
             EXPECT_DOUBLE_EQ(d["DepositBal"].get<double>(), 500);
             EXPECT_DOUBLE_EQ(d["BonusPer"].get<double>(), 10);
             EXPECT_EQ(d["CurrentPassword"], "");
             EXPECT_EQ(d["PlayerId"], a.user_id);
             EXPECT_EQ(d["UnreadMsg"], 1);  // the seeded welcome notice
             EXPECT_TRUE(d.contains("TwoPlayerWins"));
         }},
        {"updatenickname",
         {{"UserId", a.user_id}, {"Nickname", "  Ace  "}},
         true,
         "",
         [](const json& d) { EXPECT_EQ(d["Nickname"], "Ace"); }},
        {"updatenickname", {{"Nickname", ""}}, false, "Name must be requare!"},
        {"updatenickname", {{"Nickname", std::string(40, 'x')}}, false, ""},
        {"updatenickname", {{"Nickname", json::array()}}, false, "expected text"},
        {"updateuserdata",
         {{"imageUrl", "avatar_2.png"}, {"UserName", "ace"}, {"UserId", a.user_id}},
         true,
         "",
         [](const json& d) {
             // The picture comes back as the bare name that was sent, with its folder apart in
             // Path. The next row shows that a name with path steps in it is refused.
             EXPECT_EQ(d["imageUrl"], "avatar_2.png");
             EXPECT_EQ(d["Path"], "AvtarImages/");
         }},
        {"updateuserdata",
         {{"imageUrl", "../../etc/passwd"}, {"UserName", "ace"}},
         false,
         "Unknown picture"},
        {"updateuserdata",
         {{"imageUrl", "avatar_2.png"}, {"UserName", "sixteen chars xx"}},
         false,
         "maximum 15"},
        {"getcountrylist",
         {{"CountryId", "0"}},
         true,
         "",
         [](const json& d) { EXPECT_EQ(d[0]["CountryName"], "India"); }},
        {"countryupdate",
         {{"CountryID", "2"}, {"UserId", a.user_id}},
         true,
         "",
         [](const json& d) { EXPECT_EQ(d["CountryName"], "Nepal"); }},
        {"countryupdate", {{"CountryID", "99"}}, false, "Unknown country"},
        {"getavatarimage", "", true, "", [](const json& d) { EXPECT_EQ(d.size(), 16u); }},
        {"profilecomplete",
         {{"UserId", a.user_id}, {"userName", "Acey"}, {"MobileNo", ""}, {"ReferralCode", ""}},
         true,
         "",
         [&](const json& d) {
             EXPECT_EQ(d["userName"], "Acey");
             // The request left MobileNo empty, and the reply carries the number the player signed
             // up with: an empty number keeps the old one instead of clearing it.
             EXPECT_EQ(d["MobileNo"], a.mobile);
         }},
        {"profilecomplete",
         {{"userName", ""}, {"MobileNo", ""}},
         false,
         "All fields are required!"},
        {"profilecomplete", {{"MobileNo", b.mobile}}, false, "already registered"},
        {"updatefcmtoken", {{"FcmToken", "tok"}}, true, ""},
        {"nosuchcall", {}, false, "Unknown request"},
    });
    json profile = h->Rpc("getuserdata", {}, a)["Data"];
    // The name given to profilecomplete has replaced the earlier "Ace", and the two refused
    // profilecomplete rows after it changed nothing.
    EXPECT_EQ(profile["Nickname"], "Acey");
    EXPECT_FALSE(profile["IsNewUser"]);
}

TEST_P(CallsTest, WalletCalls) {
    std::string error;
    // Amounts passed to the backend are in hundredths, so 300 * 100 is 300 gold. It goes to the
    // winnings because withdrawals draw on that purse: without the grant, no withdrawal below
    // could succeed.
    ASSERT_TRUE(h->backend->GrantGold(a.user_id, 300 * 100, Purse::Winnings, "w1", error)) << error;
    Run({
        {"userwalletbalance",
         {{"UserId", a.user_id}},
         true,
         "",
         [](const json& d) {
             EXPECT_DOUBLE_EQ(d["WinningBal"].get<double>(), 300);
             // 600 starting gold plus the 300 granted. The row asking to withdraw 301 is refused
             // although 900 is there, because only the 300 of winnings counts.
             EXPECT_DOUBLE_EQ(d["Gold"].get<double>(), 900);
             EXPECT_DOUBLE_EQ(d["MinWithdrawal"].get<double>(), 100);
             EXPECT_DOUBLE_EQ(d["Fee"].get<double>(), 2);
         }},
        {"setbankdetail",
         {{"UserId", a.user_id},
          {"AcHolderName", "A Kumar"},
          {"AcNumber", "12345678"},
          {"IFSC", "abcd0123456"}},
         true,
         "",
         [](const json& d) { EXPECT_EQ(d["IFSC"], "ABCD0123456"); }},
        {"setbankdetail",
         {{"AcHolderName", "A Kumar"}, {"AcNumber", "12345678"}, {"IFSC", "ABC0123456"}},
         false,
         "Invalid IFSC Code!"},
        {"setbankdetail",
         {{"AcHolderName", "A Kumar"}, {"AcNumber", "12ab5678"}, {"IFSC", "ABCD0123456"}},
         false,
         "account number"},
        {"setbankdetail",
         {{"AcHolderName", ""}, {"AcNumber", "1"}, {"IFSC", "x"}},
         false,
         "All fields are required!"},
        {"setupiid", {{"UPIId", "ak@okbank"}}, true, ""},
        {"setupiid", {{"UPIId", "a@okbank"}}, false, "valid UPI"},
        {"setupiid", {{"UPIId", ""}}, false, "Please enter UPI Id"},
        {"setpaytmdetail", {{"PaytmNo", "9876543210"}, {"PaytmHolderName", "A K"}}, true, ""},
        {"setpaytmdetail",
         {{"PaytmNo", "98765"}, {"PaytmHolderName", "A K"}},
         false,
         "Paytm number"},
        {"withdrawalrequest",
         {{"Amount", "99.99"}, {"IsPaytmAc", "False"}, {"Method", "BANK"}},
         false,
         "minimum"},
        {"withdrawalrequest",
         {{"Amount", "100.001"}, {"IsPaytmAc", "False"}, {"Method", "BANK"}},
         false,
         "two decimals"},
        {"withdrawalrequest",
         {{"Amount", "-5"}, {"IsPaytmAc", "False"}, {"Method", "BANK"}},
         false,
         ""},
        {"withdrawalrequest",
         {{"Amount", "301"}, {"IsPaytmAc", "False"}, {"Method", "BANK"}},
         false,
         "Insufficient balance"},
        {"withdrawalrequest",
         {{"Amount", "100"}, {"IsPaytmAc", "False"}, {"Method", "CASH"}},
         false,
         ""},
        {"withdrawalrequest",
         {{"Amount", "150.5"}, {"IsPaytmAc", "False"}, {"Method", "BANK"}},
         true,
         "",
         [](const json& d) {
             // The amount leaves the winnings when the request is made, not when the operator
             // decides: 300 - 150.5 = 149.5, and the total 900 - 150.5 = 749.5. The Fee of 2
             // reported earlier is not taken on top. This request stays open, which is why the
             // later valid one for 100 is refused.
             EXPECT_DOUBLE_EQ(d["WinningBal"].get<double>(), 149.5);
             EXPECT_DOUBLE_EQ(d["Gold"].get<double>(), 749.5);
         }},
        {"goldwithdrawalrequest",
         {{"userId", a.user_id},
          {"gold", "100"},
          {"msg", "not-an-email"},
          {"paymentMethod", "UPI"}},
         false,
         "Email"},
        {"goldwithdrawalrequest",
         {{"userId", a.user_id}, {"gold", "100"}, {"msg", "a@b.com"}, {"paymentMethod", "UPI"}},
         false,
         "still waiting for approval"},
        {"getemojicost",
         {},
         true,
         "",
         [](const json& d) {
             EXPECT_EQ(d["ChatCost"], 5);
             EXPECT_EQ(d["EmojiCost"], 10);
         }},
        {"sendemoji",
         {{"FromUserId", a.user_id},
          {"ToUserId", b.user_id},
          {"Cost", "1"},
          {"GiftType", "Emoji"},
          {"RoomName", "r"}},
         false,
         "price"},
        {"sendemoji",
         {{"FromUserId", a.user_id},
          {"ToUserId", b.user_id},
          {"Cost", "10"},
          {"GiftType", "Sticker"}},
         false,
         "gift type"},
        {"sendemoji",
         {{"FromUserId", a.user_id},
          {"ToUserId", b.user_id},
          {"Cost", "10"},
          {"GiftType", "Emoji"},
          {"RoomName", "r"}},
         true,
         "",
         [](const json& d) {
             // 749.5 less the cost of 10. The two refused emoji rows before it, one with a wrong
             // cost and one with an unknown gift type, took nothing.
             EXPECT_DOUBLE_EQ(d["Gold"].get<double>(), 739.5);
             EXPECT_TRUE(d["Status"]);
         }},
        {"getshopitem",
         {},
         true,
         "",
         [&](const json& d) {
             ASSERT_EQ(d.size(), 3u);
             // The client appends its user id; the ticket in between is this player's.
             const std::string url = d[0]["Url"];
             // Searching backwards from position 0 can match only at the start, so this tests for
             // a prefix. The ticket that follows differs from run to run and is left out of the
             // comparison.
             EXPECT_EQ(url.rfind("http://127.0.0.1:8080/pay/shop?item=pack-100&ticket=", 0), 0u)
                 << url;
             // The address has to end in an empty userid parameter, since the client adds its id
             // by plain appending; anything after it would end up in front of the id.
             EXPECT_TRUE(url.ends_with("&userid=")) << url;
         }},
        {"getplanlist", "", true, "",
         [](const json& d) { EXPECT_EQ(d[0]["StoreKey"], "gold_100"); }},
        {"planpurchasedetail",
         {{"userId", a.user_id}, {"planId", "1"}, {"receipt", "forged"}},
         false,
         "verified"},
        {"planpurchasedetail",
         {{"userId", a.user_id}, {"planId", "1"}, {"receipt", "sandbox:gold_100:r1"}},
         true,
         "",
         [](const json& d) { EXPECT_EQ(d["gold"], "839.5"); }},
        {"planpurchasedetail",
         {{"userId", a.user_id}, {"planId", "1"}, {"receipt", "sandbox:gold_100:r1"}},
         true,
         "",
         [](const json& d) { EXPECT_EQ(d["gold"], "839.5"); }},  // the same receipt pays once
        {"videobonusgold", "", true, "", [](const json& d) { EXPECT_EQ(d["BonusGold"], "10"); }},
        // The bonus pays only for an advert watched to its end (bonus_test.cpp): no token, none.
        {"redeemvideobonus", {}, false, "could not be verified"},
        {"getofferdetail", {}, true, "", [](const json& d) { EXPECT_EQ(d["TotalSecond"], 0); }},
        {"colletoffer", {}, true, "Collected 20"},
        {"colletoffer", {}, false, "not ready"},
        {"getofferdetail", {}, true, "", [](const json& d) { EXPECT_EQ(d["TotalSecond"], 14400); }},
        {"redeemreffercode",
         {{"userId", a.user_id}, {"RefferCode", "NOPE"}},
         false,
         "",
         [](const json& d) { EXPECT_EQ(d["Status"], false); }},
    });
    // The chest opens again after its cooldown.
    h->clock.AdvanceMs(14400 * 1000);
    EXPECT_TRUE(h->Rpc("colletoffer", {}, a)["Status"]);
    // Referral: b redeems a's code, both get the bonus, only once.
    const std::string code = h->Rpc("getuserdata", {}, a)["Data"]["ReferralCode"];
    // Sent as b, which Run cannot do. The call reports its result twice, in the reply's Status and
    // again inside Data, and both must agree.
    json first = h->Rpc("redeemreffercode", {{"RefferCode", code}}, b);
    EXPECT_TRUE(first["Status"]) << first.dump();
    EXPECT_TRUE(first["Data"]["Status"]);
    // A second redemption by b is refused, and so is a redeeming their own code. Neither may pay,
    // which the exact bonus figure below confirms for b.
    EXPECT_FALSE(h->Rpc("redeemreffercode", {{"RefferCode", code}}, b)["Status"]);
    EXPECT_FALSE(h->Rpc("redeemreffercode", {{"RefferCode", code}}, a)["Status"]);
    // Compared in hundredths: 150 * 100 is 150 gold, of which 50 came from the referral.
    EXPECT_DOUBLE_EQ(h->backend->BalancesOf(b.user_id)->bonus, 150 * 100);

    // One withdrawal waits for the operator at a time: once the first is paid, the second may
    // be asked for; the operator rejects that one (its amount returns).
    json pending = json::parse(h->backend->PendingWithdrawalsJson());
    // Of all the withdrawal rows in the table only the one for 150.5 was accepted, so exactly one
    // may be waiting; the refused ones must not have left an entry.
    ASSERT_EQ(pending.size(), 1u);
    std::string err;
    // Approving moves no more of a's gold, as the amount was taken at the request. It does free
    // the place for the next request.
    EXPECT_TRUE(h->backend->DecideWithdrawal(pending[0]["Id"], true, err)) << err;
    // The same request that was refused in the table now passes. Its balance adds up as 859.5,
    // plus 20 from the second chest, plus 50 for the referral, less the 100 withdrawn: 829.5.
    Run({{"goldwithdrawalrequest",
          {{"userId", a.user_id}, {"gold", "100"}, {"msg", "a@b.com"}, {"paymentMethod", "UPI"}},
          true,
          "",
          // No video bonus came in (it needs an advert's token), so 10 less than the receipt left.
          [](const json& d) { EXPECT_EQ(d["gold"], "829.5"); }}});
    pending = json::parse(h->backend->PendingWithdrawalsJson());
    ASSERT_EQ(pending.size(), 1u);
    // Read after the second request has already taken its 100, so the rejection has to show as a
    // rise from this value.
    const Minor before = h->backend->BalancesOf(a.user_id)->winnings;
    EXPECT_TRUE(h->backend->DecideWithdrawal(pending[0]["Id"], false, err)) << err;
    // A decision is final: approving the withdrawal just rejected fails, and the next line shows
    // that the 100 gold came back once and stayed.
    EXPECT_FALSE(h->backend->DecideWithdrawal(pending[0]["Id"], true, err));
    EXPECT_EQ(h->backend->BalancesOf(a.user_id)->winnings, before + 100 * 100);
    EXPECT_TRUE(h->LedgerBalanced());
}

// Reads the lobby's lists while nothing has been played, then stakes and settles one match and
// looks at the live counts, the leaderboard and the winner's statistics again.
TEST_P(CallsTest, ListCalls) {
    // The challenge players are those who keep the caller as a buddy.
    ASSERT_TRUE(h->Rpc("addbuddy", {{"BuddyID", a.user_id}}, b)["Status"]);
    Run({
        {"betlist", nullptr, true, "",
         [](const json& d) {
             // Fatal, because the checks below index fixed rows, up to row 5; the online fees come
             // first and a private one stands at that place.
             ASSERT_EQ(d.size(), 8u);
             EXPECT_EQ(d[0]["Type"], "Online");
             EXPECT_EQ(d[0]["BetId"], "on-10");
             // 9 is nine tenths of a single fee of 10. The two-seat match on the 50 fee further
             // down pays by the same share of both fees: 2 * 50 * 0.9 = 90.
             EXPECT_DOUBLE_EQ(d[0]["WinAmt"].get<double>(), 9);
             EXPECT_EQ(d[5]["Type"], "Private");
             EXPECT_EQ(d[0]["TwoPlayerOnline"], 0);
         }},
        {"getrules",
         {{"UserId", a.user_id}},
         true,
         "",
         [](const json& d) { EXPECT_EQ(d["Rules"].size(), 4u); }},
        {"getnotice", {}, true, "", [](const json& d) { EXPECT_NE(d["Notice"], ""); }},
        {"getoffers",
         {},
         true,
         "",
         [](const json& d) { EXPECT_EQ(d[0]["Title"], "Double gold weekend"); }},
        {"gamesliderlist", {}, true, "", [](const json& d) { EXPECT_EQ(d.size(), 2u); }},
        {"getleaguedata",
         {},
         true,
         "",
         [](const json& d) {
             ASSERT_EQ(d.size(), 1u);
             EXPECT_TRUE(d[0]["IsWhatsApp"]);
         }},
        {"gettelegramdata", {}, true, "", [](const json& d) { EXPECT_FALSE(d[0]["IsWhatsApp"]); }},
        {"leagueplayers", "", true, "", [](const json& d) { EXPECT_TRUE(d.is_array()); }},
        {"getleaderboarddata", {{"Type", "Yearly"}}, false, "Unknown leaderboard"},
        {"getleaderboarddata",
         {{"Type", "Daily"}},
         true,
         "",
         [](const json& d) {
             // No match has been settled yet, so the list is empty, but the period still runs:
             // EndTime is the seconds left in the day, more than 0 and at most 86400.
             EXPECT_TRUE(d["dataList"].empty());
             EXPECT_GT(d["EndTime"].get<long long>(), 0);
             EXPECT_LE(d["EndTime"].get<long long>(), 86400);
         }},
        {"getchallengeplayerdata",
         {},
         true,
         "",
         [&](const json& d) {
             ASSERT_EQ(d.size(), 1u);
             EXPECT_EQ(d[0]["UserId"], b.user_id);
         }},
        {"updategamenotificationstatus", {{"Id", "welcome"}}, true, ""},
        {"deletegamenotification", {{"Id", ""}, {"IsAll", "maybe"}}, false, ""},
        {"updatepeerlist", {{"IsActive", "False"}, {"Name", "x"}, {"PicUrl", ""}}, true, ""},
    });
    // The one unread notice was the welcome, which a row in the table marked as read. The deletion
    // with IsAll "maybe" was refused and has no part in this.
    EXPECT_EQ(h->Rpc("getuserdata", {}, a)["Data"]["UnreadMsg"], 0);

    // A stake shows in the live counts; the settled match feeds the leaderboard.
    json stake = h->Internal("match/stake", {{"MatchId", "m1"},
                                             {"RoomName", "r1"},
                                             {"BetId", "on-50"},
                                             {"GameMode", "Classic"},
                                             {"MaxPlayer", 2},
                                             {"Players", {a.user_id, b.user_id}}});
    ASSERT_TRUE(stake["Ok"]) << stake.dump();
    json bets = h->Rpc("betlist", nullptr, a)["Data"];
    // Row 1 is the "on-50" fee that was just staked. The count is of players and not of matches:
    // one match with two seats makes 2.
    EXPECT_EQ(bets[1]["TwoPlayerOnline"], 2);
    json settle =
        h->Internal("match/settle", {{"MatchId", "m1"},
                                     {"BetId", "on-50"},
                                     {"GameMode", "Classic"},
                                     {"MaxPlayer", 2},
                                     {"Ranks",
                                      {{{"UserId", b.user_id}, {"Rank", 1}, {"IsLeft", false}},
                                       {{"UserId", a.user_id}, {"Rank", 2}, {"IsLeft", false}}}}});
    ASSERT_TRUE(settle["Ok"]) << settle.dump();
    // The clock has not moved since the match was settled, so all four periods must contain it.
    // The loser a does not appear: each board has just the winner's row.
    for (const char* type : {"Daily", "Weekly", "Monthly", "AllTime"}) {
        json board = h->Rpc("getleaderboarddata", {{"Type", type}}, a)["Data"];
        ASSERT_EQ(board["dataList"].size(), 1u) << type;
        EXPECT_EQ(board["dataList"][0]["UserId"], b.user_id);
        EXPECT_EQ(board["dataList"][0]["Ranke"], 1);
        EXPECT_DOUBLE_EQ(board["dataList"][0]["WinAmount"].get<double>(), 90);
    }
    // The LL matters: 40 * 86400 * 1000 is 3,456,000,000, more than a 32-bit int can hold. From
    // the harness's start on 1 January this lands on 10 February, in another month, so the monthly
    // board must be empty while the all-time one keeps the match.
    h->clock.AdvanceMs(40LL * 86400 * 1000);
    // Sessions last 30 days: sign in again.
    for (SignedIn* who : {&a, &b}) {
        // Pointers let the loop write the new tokens into the fixture's own players, so the calls
        // below use the fresh sessions. The password has to be the one NewPlayer signed them up
        // with.
        json login = h->RpcRaw("createuserprofile", {{"registerType", "Login"},
                                                     {"userName", who->mobile},
                                                     {"password", "secret1"},
                                                     {"deviceId", who->device}});
        ASSERT_TRUE(login.contains("Bind")) << login.dump();
        who->token = login["Bind"]["Token"];
    }
    EXPECT_TRUE(h->Rpc("getleaderboarddata", {{"Type", "Monthly"}}, a)["Data"]["dataList"].empty());
    EXPECT_EQ(h->Rpc("getleaderboarddata", {{"Type", "AllTime"}}, a)["Data"]["dataList"].size(),
              1u);
    // The winner's lifetime figures are unaffected by the 40 days. TotalEarning is the prize of
    // 90, with b's own fee of 50 not subtracted.
    json stats = h->Rpc("getuserdata", {}, b)["Data"];
    EXPECT_EQ(stats["GamesWon"], "1");
    EXPECT_EQ(stats["TwoPlayerWins"], "1");
    EXPECT_EQ(stats["TotalEarning"], "90");
    EXPECT_EQ(stats["GamePlayed"], 1);
}

// Buddies, challenges and private rooms. The table covers what a can do alone; the steps after it
// need b, a third player or the referee's internal calls, and a code known only from a reply.
TEST_P(CallsTest, SocialCalls) {
    // The friend keeps the challenger as a buddy: only then does a challenge reach them.
    ASSERT_TRUE(h->Rpc("addbuddy", {{"BuddyID", a.user_id}}, b)["Status"]);
    Run({
        {"addbuddy",
         {{"TableName", ""}, {"UserID", a.user_id}, {"BuddyID", b.user_id}},
         true,
         "",
         [&](const json& d) {
             // These flags are text, "true" and "false", not JSON booleans, unlike the success
             // member of the challenge reply further down.
             EXPECT_EQ(d["success"], "true");
             EXPECT_EQ(d["data"]["playerId"], b.user_id);
             EXPECT_EQ(d["data"]["isDirectBuddy"], "true");
         }},
        {"addbuddy", {{"BuddyID", a.user_id}}, false, ""},
        {"buddylist",
         {{"UserId", a.user_id}},
         true,
         "",
         [&](const json& d) {
             // Only b is listed: the second addbuddy row, in which a names their own id, was
             // refused. Fatal, since the next line reads the first entry.
             ASSERT_EQ(d.size(), 1u);
             EXPECT_EQ(d[0]["userId"], b.user_id);
         }},
        {"facebookfriendlist",
         {{"userId", a.user_id}},
         true,
         "",
         [](const json& d) { EXPECT_TRUE(d.empty()); }},
        {"buddyplayerdetails",
         {{"TableName", ""}, {"UserID", ""}, {"BuddyID", b.user_id}},
         true,
         "",
         [](const json& d) {
             // b has neither played nor spent, so this is the untouched starting balance, given as
             // text.
             EXPECT_EQ(d["gold"], "600");
             EXPECT_EQ(d["gamesWon"], "0");
         }},
        {"buddyplayerdetails", {{"BuddyID", "0000"}}, false, "Unknown player"},
        {"removebuddy",
         {{"TableName", ""}, {"UserID", a.user_id}, {"BuddyID", b.user_id}},
         true,
         "",
         [](const json& d) { EXPECT_EQ(d["data"]["isDirectBuddy"], "false"); }},
        {"buddylist",
         {{"UserId", a.user_id}},
         true,
         "",
         [](const json& d) { EXPECT_TRUE(d.empty()); }},
        {"challangefriend",
         {{"TableCode", "22345678"}, {"BetAmt", "75"}, {"UserId", ""}, {"FromUserId", b.user_id}},
         false,
         "fee"},
        {"challangefriend",
         {{"TableCode", "12ab"}, {"BetAmt", "50"}, {"FromUserId", b.user_id}},
         false,
         "table code"},
        {"challangefriend",
         {{"TableCode", "22345678"}, {"BetAmt", "50"}, {"UserId", ""}, {"FromUserId", b.user_id}},
         true,
         "",
         [](const json& d) { EXPECT_TRUE(d["success"]); }},
        {"team-up-room",
         {{"lobby", "team_up"},
          {"gameVariation", "Classic"},
          {"bet", "77"},
          {"playerAction", "play"},
          {"userId", a.user_id}},
         false,
         "fee"},
        {"team-up-room",
         {{"lobby", "team_up"},
          {"gameVariation", "Snakes"},
          {"bet", "50"},
          {"playerAction", "play"}},
         false,
         "game mode"},
        {"team-up-room",
         {{"bet", "50"}, {"playerAction", "join"}, {"shareCode", ""}},
         false,
         "Enter Code"},
        {"team-up-room",
         {{"bet", "50"}, {"playerAction", "join"}, {"shareCode", "99999999"}},
         false,
         "Invalid code"},
        {"currentroom", {{"UserId", a.user_id}}, false, "No running game"},
    });
    // The challenged friend finds the table code in the inbox.
    auto notices = h->Get("/api/getgamenoticelist?UserId=" + b.user_id, b.token).Json();
    bool found = false;
    for (const auto& n : notices["data"])
        if (n["detail"].get<std::string>().find("22345678") != std::string::npos) found = true;
    // The table code sits somewhere inside the notice's wording, so the loop searches each detail
    // text and does not rely on position or exact phrasing. On failure the whole inbox is printed.
    EXPECT_TRUE(found) << notices.dump();

    // Creates the room outside Run, because the share code in its reply is needed for the joins
    // below.
    json made = h->Rpc("team-up-room",
                       {{"lobby", "team_up"},
                        {"gameVariation", "Master"},
                        {"bet", "100"},
                        {"playerAction", "play"},
                        {"userId", a.user_id}},
                       a);
    ASSERT_TRUE(made["Status"]) << made.dump();
    const std::string code = made["Data"]["ShareCode"];
    EXPECT_EQ(code.size(), 10u);
    json joined = h->Rpc(
        "team-up-room",
        {{"bet", "100"}, {"playerAction", "join"}, {"shareCode", code}, {"userId", b.user_id}}, b);
    ASSERT_TRUE(joined["Status"]) << joined.dump();
    // b sent only the code and the fee, so both the room name and the "Master" mode must come from
    // what a created. Otherwise the two would wait in different rooms.
    EXPECT_EQ(joined["Data"]["RoomName"], made["Data"]["RoomName"]);
    EXPECT_EQ(joined["Data"]["GameVariation"], "Master");
    SignedIn c = h->NewPlayer("9100000003");
    // A third player is needed here: b has already joined, and a made the code. The first join
    // used it up, so c is told that and not "Invalid code", the answer for a code that never
    // existed.
    EXPECT_EQ(h->Rpc("team-up-room",
                     {{"bet", "100"}, {"playerAction", "join"}, {"shareCode", code}}, c)["Message"],
              "This code has already been used");

    // The referee records the running room; "currentroom" offers it for a rejoin.
    EXPECT_TRUE(h->Internal("currentroom", {{"UserId", a.user_id},
                                            {"Room", "room-9"},
                                            {"Lobby", "private_table"},
                                            {"MaxPlayer", 4},
                                            {"GameMode", "Classic"},
                                            {"Boot", "100"}})["Ok"]);
    json room = h->Rpc("currentroom", {{"UserId", a.user_id}}, a);
    ASSERT_TRUE(room["Status"]);
    // The values recorded by the internal call come back unchanged. Before it, the table's
    // currentroom row got "No running game" for the same player.
    EXPECT_EQ(room["Data"]["Room"], "room-9");
    EXPECT_EQ(room["Data"]["MaxPlayer"], 4);
    // An empty Room clears the record, after which the player has nothing to rejoin. The last call
    // sends no UserId, so the session alone tells the server whose room is meant.
    EXPECT_TRUE(h->Internal("currentroom", {{"UserId", a.user_id}, {"Room", ""}})["Ok"]);
    EXPECT_FALSE(h->Rpc("currentroom", {}, a)["Status"]);
}

// Runs each test above once per store and puts the store's name into the test name, so a failure
// shows which database it happened on.
INSTANTIATE_TEST_SUITE_P(Stores, CallsTest, ::testing::Values(Store::Sqlite, Store::Postgres),
                         [](const auto& info) { return StoreName(info.param); });

}  // namespace
}  // namespace korvani::api::test
