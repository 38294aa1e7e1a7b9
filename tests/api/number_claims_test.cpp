// A mobile number belongs to an account only through the code sent to it: a sign-up waiting for
// its code cannot be taken over by a second sign-up of the same number, and "profilecomplete"
// attaches a number only with its code.
#include <gtest/gtest.h>

#include <soci/soci.h>
#include <soci/sqlite3/soci-sqlite3.h>

#include <atomic>
#include <filesystem>
#include <thread>
#include <tuple>

#include "api/migrations.h"
#include "api_harness.h"

namespace korvani::api::test {
namespace {

struct Details {
    std::string name, password, email, referral, device;
};

class NumberClaimsTest : public ::testing::TestWithParam<Store> {
  protected:
    void SetUp() override {
        h = std::make_unique<Harness>(GetParam());
        if (!h->ok() && GetParam() == Store::Postgres && PgCluster::Get() == nullptr)
            GTEST_SKIP() << "PostgreSQL tests skipped: " << PgCluster::Why();
        ASSERT_TRUE(h->ok()) << h->error();
    }
    // The sign-up's reply: "signupotp" with the id the account will get.
    json SignUp(const std::string& mobile, const Details& d) {
        return h->RpcRaw("createuserprofile",
                         {{"registerType", "Signup"},
                          {"userName", d.name},
                          {"Nickname", d.name},
                          {"password", d.password},
                          {"emailid", d.email},
                          {"MobileNo", mobile},
                          {"ReferralCode", d.referral},
                          {"deviceId", d.device},
                          {"deviceType", "Android"}},
                         "", d.device)["Replies"][0];
    }
    json Verify(const std::string& user, const std::string& mobile, const std::string& code) {
        return h->RpcRaw("otpvarification", {{"UserId", user}, {"MobileNo", mobile}, {"OTP", code}},
                         "", "phone");
    }
    bool SignsIn(const std::string& mobile, const std::string& password) {
        json r = h->RpcRaw("createuserprofile",
                           {{"registerType", "Login"},
                            {"userName", mobile},
                            {"password", password},
                            {"deviceId", "phone"}},
                           "", "phone", "", "", "10.0.0." + std::to_string(++address_));
        return r["Replies"][0]["Status"].get<bool>();
    }
    std::unique_ptr<Harness> h;
    int address_ = 0;
};

TEST_P(NumberClaimsTest, SecondSignUpOfAWaitingNumberNeverReplacesTheFirst) {
    const std::string mobile = "9400000001";
    SignedIn referrer = h->NewPlayer("9400000009");
    const std::string referral = h->Rpc("getuserdata", {}, referrer)["Data"]["ReferralCode"];
    const Details owner{"owner", "owner-pass", "owner@example.com", "", "phone-owner"};
    const Details attacker{"mallory", "mallory-pass", "mallory@example.com", referral, "phone-x"};

    json first = SignUp(mobile, owner);
    ASSERT_TRUE(first["Status"]) << first.dump();
    const std::string owner_id = first["Data"]["UserId"];

    // The attacker signs the same number up again, and asks for a new code of the owner's
    // sign-up too: both codes reach only the phone.
    h->clock.AdvanceMs(31'000);
    json second = SignUp(mobile, attacker);
    ASSERT_TRUE(second["Status"]) << second.dump();
    const std::string attacker_id = second["Data"]["UserId"];
    EXPECT_NE(attacker_id, owner_id);
    const std::string attacker_code = h->LastCode(mobile);
    h->clock.AdvanceMs(31'000);
    ASSERT_TRUE(h->RpcRaw("signupotp",
                          {{"UserId", owner_id}, {"MobileNo", mobile}})["Replies"][0]["Status"]);
    const std::string owner_resent = h->LastCode(mobile);

    // A code confirms only its own sign-up: the attacker's code does not confirm the owner's.
    if (attacker_code != owner_resent) {
        EXPECT_FALSE(Verify(owner_id, mobile, attacker_code)["Replies"][0]["Status"]);
    }
    json v = Verify(owner_id, mobile, owner_resent);
    ASSERT_TRUE(v["Replies"][0]["Status"]) << v.dump();
    const json profile = v["Replies"][1]["Data"];
    EXPECT_EQ(profile["userId"], owner_id);
    EXPECT_EQ(profile["userName"], "owner");
    EXPECT_EQ(profile["emailId"], "owner@example.com");
    EXPECT_EQ(profile["isReffered"], "false");

    // The account is the owner's: the attacker's password, sign-up and code are worth nothing.
    EXPECT_TRUE(SignsIn(mobile, "owner-pass"));
    EXPECT_FALSE(SignsIn(mobile, "mallory-pass"));
    EXPECT_FALSE(Verify(attacker_id, mobile, attacker_code)["Replies"][0]["Status"]);
    EXPECT_EQ(h->backend->UserIdByMobile(mobile), owner_id);
    EXPECT_TRUE(h->LedgerBalanced());
}

TEST_P(NumberClaimsTest, TheFirstRequestsDetailsStayWhenTheOwnerTypesTheLatestCode) {
    // The owner may type whichever code arrived last: it confirms the request it was sent for,
    // with that request's own details, and never mixes in another caller's.
    const std::string mobile = "9400000002";
    SignUp(mobile, {"first", "first-pass", "first@example.com", "", "phone-1"});
    h->clock.AdvanceMs(31'000);
    const std::string second_id = SignUp(
        mobile, {"second", "second-pass", "second@example.com", "", "phone-2"})["Data"]["UserId"];
    json v = Verify(second_id, mobile, h->LastCode(mobile));
    ASSERT_TRUE(v["Replies"][0]["Status"]) << v.dump();
    EXPECT_EQ(v["Replies"][1]["Data"]["userName"], "second");
    EXPECT_TRUE(SignsIn(mobile, "second-pass"));
    EXPECT_FALSE(SignsIn(mobile, "first-pass"));
}

TEST_P(NumberClaimsTest, ProfileCompleteAttachesANumberOnlyWithItsCode) {
    h->social.Allow(SocialProvider::Google, "google-token-1", "g-1");
    json in = h->RpcRaw("createuserprofile",
                        {{"registerType", "Google"},
                         {"GoogleId", "g-1"},
                         {"AccessToken", "google-token-1"},
                         {"Nickname", "gplayer"},
                         {"deviceId", "phone-g"}},
                        "", "phone-g");
    ASSERT_TRUE(in.contains("Bind")) << in.dump();
    SignedIn g{in["Bind"]["UserId"], in["Bind"]["Token"], "", "phone-g"};

    // Claiming someone else's number: a code goes to that phone, nothing is attached, and its
    // owner can still sign up with it.
    const std::string victim = "9400000003";
    json claim = h->Rpc("profilecomplete",
                        {{"UserId", g.user_id}, {"userName", "Taker"}, {"MobileNo", victim}}, g);
    EXPECT_FALSE(claim["Status"]) << claim.dump();
    EXPECT_EQ(claim["Message"], "We sent a code to this number: enter it and submit again");
    EXPECT_EQ(claim["Data"]["MobileNo"], "");
    const std::string victim_code = h->LastCode(victim);
    ASSERT_EQ(victim_code.size(), 6u);
    json wrong = h->Rpc(
        "profilecomplete",
        {{"userName", "Taker"}, {"MobileNo", victim}, {"OTP", victim_code == "000000" ? "1" : "0"}},
        g);
    EXPECT_FALSE(wrong["Status"]);
    json data = h->Rpc("getuserdata", {}, g)["Data"];
    EXPECT_EQ(data["MobileNo"], "");
    EXPECT_EQ(data["Nickname"], "gplayer");
    h->clock.AdvanceMs(31'000);
    SignedIn owner = h->NewPlayer(victim);
    EXPECT_FALSE(owner.token.empty()) << "the number's owner could not sign up";
    // The code sent for the claim is void once the number is taken.
    EXPECT_FALSE(
        h->Rpc("profilecomplete", {{"MobileNo", victim}, {"OTP", victim_code}}, g)["Status"]);

    // The player's own number: attached with the code from that phone.
    const std::string own = "9400000004";
    EXPECT_FALSE(h->Rpc("profilecomplete", {{"userName", "Gee"}, {"MobileNo", own}}, g)["Status"]);
    json done = h->Rpc(
        "profilecomplete",
        {{"userName", "Gee"}, {"MobileNo", own}, {"ReferralCode", ""}, {"OTP", h->LastCode(own)}},
        g);
    ASSERT_TRUE(done["Status"]) << done.dump();
    EXPECT_EQ(done["Data"]["MobileNo"], own);
    data = h->Rpc("getuserdata", {}, g)["Data"];
    EXPECT_EQ(data["MobileNo"], own);
    EXPECT_EQ(data["Nickname"], "Gee");
    EXPECT_FALSE(data["IsNewUser"]);
}

TEST_P(NumberClaimsTest, ConcurrentWrongCodesNeverGetMoreThanTheirTries) {
    const std::string mobile = "9400000005";
    const std::string user = SignUp(
        mobile, {"racer", "racer-pass", "racer@example.com", "", "phone-r"})["Data"]["UserId"];
    const std::string code = h->LastCode(mobile);
    const std::string wrong = code == "000000" ? "111111" : "000000";
    std::atomic<int> refused_as_wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            HttpClient c(h->port);
            const json request = {
                {"Method", "otpvarification"},
                {"ActionCode", 0},
                {"Data", {{"UserId", user}, {"MobileNo", mobile}, {"OTP", wrong}}}};
            for (int i = 0; i < 5; ++i) {
                json r = c.Request("POST", "/rpc/otpvarification", request.dump(),
                                   {{"X-Korvani-Internal", h->secret}})
                             .Json();
                const std::string m = r["Replies"][0].value("Message", "");
                if (m == "Wrong code, please try again") ++refused_as_wrong;
            }
        });
    for (auto& t : threads)
        t.join();
    // Five tries in all (the fifth answers "Too many"); then even the right code is refused.
    EXPECT_EQ(refused_as_wrong.load(), 4);
    json late = Verify(user, mobile, code)["Replies"][0];
    EXPECT_FALSE(late["Status"]);
    EXPECT_EQ(late["Message"], "Too many wrong codes, please ask for a new one");
}

// A database of the earlier scheme, where a sign-up waited as an unverified account holding the
// number: the upgrade frees such numbers and keeps every real account.
TEST(NumberClaimsUpgrade, WaitingSignUpsOfTheEarlierSchemeFreeTheirNumbers) {
    const std::string dir = MakeTempDir("korvani-upgrade-");
    {
        soci::session sql(*soci::factory_sqlite3(), "db=" + dir + "/korvani.db");
        sql << "CREATE TABLE schema_migrations (version INTEGER PRIMARY KEY, applied_ms BIGINT "
               "NOT NULL)";
        for (const auto& statement : Migrations()[0])
            sql << statement;
        sql << "INSERT INTO schema_migrations (version, applied_ms) VALUES (1, 0)";
        for (const auto& [id, mobile, verified] : {std::tuple{"1000000001", "9600000001", 1},
                                                   std::tuple{"1000000002", "9600000002", 0}}) {
            const std::string user = id, number = mobile, referral = "R" + user;
            const int v = verified;
            sql << "INSERT INTO users VALUES (:u, :m, NULL, NULL, :r, 'n', 'n', 'e@x.io', 'h', "
                   "'Signup', '', '0', 'd', 'Android', '', '', 1, :v, 1, '', '', '', '', '', '', "
                   "'', 0, 0)",
                soci::use(user), soci::use(number), soci::use(referral), soci::use(v);
            for (const char* purse : {"deposit", "winnings", "bonus"}) {
                const std::string account = "user:" + user + ":" + purse, kind = purse;
                sql << "INSERT INTO ledger_accounts VALUES (:a, :u, :k, 0, 0)", soci::use(account),
                    soci::use(user), soci::use(kind);
            }
        }
        sql << "INSERT INTO otps VALUES ('9600000002', '1000000002', 'h', 0, 0, 'signup')";
    }
    std::string error;
    auto db = Database::Open("", dir, 2, error);
    ASSERT_TRUE(db) << error;
    EXPECT_EQ(db->SchemaVersion(), static_cast<int>(Migrations().size()));
    int users = 0, accounts = 0, codes = 0;
    std::string kept;
    db->Read([&](soci::session& sql) {
        sql << "SELECT COUNT(*), MAX(user_id) FROM users", soci::into(users), soci::into(kept);
        sql << "SELECT COUNT(*) FROM ledger_accounts WHERE user_id LIKE '10%'",
            soci::into(accounts);
        sql << "SELECT COUNT(*) FROM otps", soci::into(codes);
    });
    EXPECT_EQ(users, 1);
    EXPECT_EQ(kept, "1000000001");
    EXPECT_EQ(accounts, 3);
    EXPECT_EQ(codes, 0);
    db.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

INSTANTIATE_TEST_SUITE_P(Stores, NumberClaimsTest,
                         ::testing::Values(Store::Sqlite, Store::Postgres),
                         [](const auto& info) { return StoreName(info.param); });

}  // namespace
}  // namespace korvani::api::test
