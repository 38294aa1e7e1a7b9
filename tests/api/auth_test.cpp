// Sign-up with a one-time code, sign-in, sessions and the identity rules of the internal hop.
#include <gtest/gtest.h>

#include "api_harness.h"

namespace korvani::api::test {
namespace {

// Runs each test once per store. Every test has its own harness, so accounts, clock and outbox
// start fresh and the mobile numbers need only be unique within a test.
class AuthTest : public ::testing::TestWithParam<Store> {
  protected:
    void SetUp() override {
        h = std::make_unique<Harness>(GetParam());
        // Only a missing PostgreSQL cluster skips the test. Any other setup failure, on either
        // store, goes on to the assertion and fails.
        if (!h->ok() && GetParam() == Store::Postgres && PgCluster::Get() == nullptr)
            GTEST_SKIP() << "PostgreSQL tests skipped: " << PgCluster::Why();
        ASSERT_TRUE(h->ok()) << h->error();
    }
    // Returns the whole answer rather than the first reply, because the tests also look for Bind
    // beside the replies.
    json SignUp(const std::string& mobile, const std::string& device = "dev-a") {
        return h->RpcRaw("createuserprofile",
                         {{"registerType", "Signup"},
                          {"userName", "alice"},
                          {"Nickname", "alice"},
                          {"password", "secret1"},
                          {"emailid", "alice@example.com"},
                          {"MobileNo", mobile},
                          {"ReferralCode", ""},
                          {"deviceId", device},
                          {"deviceType", "Android"}},
                         "", device);
    }
    // Sends the device that SignUp uses by default and no user header, since the player has no
    // session yet.
    json Verify(const std::string& user, const std::string& mobile, const std::string& code) {
        return h->RpcRaw("otpvarification", {{"UserId", user}, {"MobileNo", mobile}, {"OTP", code}},
                         "", "dev-a");
    }
    std::unique_ptr<Harness> h;
};

// Follows one sign-up from the first call to a working session, then tries to use the code and the
// number again.
TEST_P(AuthTest, SignUpAnswersWithCodeReplyThenVerifiedCodeSignsIn) {
    json r = SignUp("9000000001");
    // The size is asserted first because the lines below index into the array.
    ASSERT_EQ(r["Replies"].size(), 1u);
    const json& otp = r["Replies"][0];
    EXPECT_EQ(otp["Method"], "signupotp");
    EXPECT_TRUE(otp["Status"]);
    EXPECT_EQ(otp["Data"]["OTP"], "");  // the code travels only by text message
    EXPECT_EQ(otp["Data"]["MobileNo"], "9000000001");
    // Bind would mean a session, and there must be none before the code has been verified.
    EXPECT_FALSE(r.contains("Bind"));
    const std::string user = otp["Data"]["UserId"];
    const std::string code = h->LastCode("9000000001");
    ASSERT_EQ(code.size(), 6u);

    json v = Verify(user, "9000000001", code);
    // One call brings two replies: the result of the verification, then the profile in the same
    // form as a login returns it.
    ASSERT_EQ(v["Replies"].size(), 2u);
    EXPECT_EQ(v["Replies"][0]["Method"], "otpvarification");
    EXPECT_TRUE(v["Replies"][0]["Status"]);
    const json& profile = v["Replies"][1];
    EXPECT_EQ(profile["Method"], "createuserprofile");
    EXPECT_TRUE(profile["Status"]);
    EXPECT_EQ(profile["Data"]["userId"], user);
    EXPECT_EQ(profile["Data"]["Password"], "");
    // A new player starts with 500 deposit and 100 bonus, and the current gold of 600 is their
    // sum.
    EXPECT_DOUBLE_EQ(profile["Data"]["DepositBal"].get<double>(), 500);
    EXPECT_DOUBLE_EQ(profile["Data"]["BonusBal"].get<double>(), 100);
    EXPECT_DOUBLE_EQ(profile["Data"]["currentGold"].get<double>(), 600);
    ASSERT_TRUE(v.contains("Bind"));
    EXPECT_EQ(v["Bind"]["UserId"], user);
    const std::string token = v["Bind"]["Token"];
    // Looks the token up through the internal session check, which shows that it really belongs to
    // the new player.
    EXPECT_EQ(h->Internal("session/verify", {{"Token", token}})["UserId"], user);

    // The same code cannot sign in twice, and the number cannot sign up again.
    EXPECT_FALSE(Verify(user, "9000000001", code)["Replies"][0]["Status"]);
    EXPECT_FALSE(SignUp("9000000001")["Replies"][0]["Status"]);
    // The starting balances must have been booked with matching counter-entries, or the ledger no
    // longer sums to zero.
    EXPECT_TRUE(h->LedgerBalanced());
}

// Walks one account through the limits in order. The manual clock makes the waits exact, and each
// part relies on the time that the parts before it have used.
TEST_P(AuthTest, WrongCodesExpiryAndResendLimits) {
    const std::string mobile = "9000000002";
    const std::string user = SignUp(mobile)["Replies"][0]["Data"]["UserId"];
    const std::string code = h->LastCode(mobile);
    // Picks a code that is sure to differ from the real one, even if that happens to be 000000.
    const std::string wrong = code == "000000" ? "111111" : "000000";
    // Five wrong tries use up the code. Each refusal must still carry an object as Data.
    for (int i = 0; i < 5; ++i) {
        json r = Verify(user, mobile, wrong)["Replies"][0];
        EXPECT_FALSE(r["Status"]);
        EXPECT_TRUE(r["Data"].is_object());
    }
    // The right code comes sixth and is refused too, so the lock holds whatever is entered.
    json locked = Verify(user, mobile, code)["Replies"][0];
    EXPECT_FALSE(locked["Status"]);
    EXPECT_NE(locked["Message"].get<std::string>().find("Too many"), std::string::npos);

    // Resend: not within 30 s, then again; five per hour at most.
    json early = h->RpcRaw("signupotp", {{"UserId", user}, {"MobileNo", mobile}})["Replies"][0];
    EXPECT_FALSE(early["Status"]);
    // Starts at 1 because the sign-up itself sent the first code. Four resends succeed and raise
    // it to 5, then the next one is refused and the loop breaks with 5. Without a limit the loop
    // would end at 8 and fail the check.
    int sent = 1;
    for (; sent < 8; ++sent) {
        // 31 seconds is just over the 30-second wait, so a refusal in this loop comes from the
        // hourly limit and not from the wait.
        h->clock.AdvanceMs(31'000);
        json r = h->RpcRaw("signupotp", {{"UserId", user}, {"MobileNo", mobile}})["Replies"][0];
        if (!r["Status"]) break;
        EXPECT_EQ(r["Method"], "signupotp");
        EXPECT_EQ(r["Data"]["OTP"], "");
    }
    EXPECT_EQ(sent, 5);
    // A full hour moves all earlier messages out of the hourly count, so sending works again.
    h->clock.AdvanceMs(3600'000);
    ASSERT_TRUE(
        h->RpcRaw("signupotp", {{"UserId", user}, {"MobileNo", mobile}})["Replies"][0]["Status"]);

    // A fresh code expires after five minutes.
    const std::string fresh = h->LastCode(mobile);
    // 300,001 ms is one millisecond past the five minutes.
    h->clock.AdvanceMs(5 * 60'000 + 1);
    json expired = Verify(user, mobile, fresh)["Replies"][0];
    EXPECT_FALSE(expired["Status"]);
    EXPECT_NE(expired["Message"].get<std::string>().find("expired"), std::string::npos);
    h->clock.AdvanceMs(31'000);
    ASSERT_TRUE(
        h->RpcRaw("signupotp", {{"UserId", user}, {"MobileNo", mobile}})["Replies"][0]["Status"]);
    // A new code works after the five wrong tries and the expired one, so neither leaves the
    // account locked.
    EXPECT_TRUE(Verify(user, mobile, h->LastCode(mobile))["Replies"][0]["Status"]);
}

// Signs one player in on two devices and checks that the newer session replaces the older one.
TEST_P(AuthTest, LoginElsewhereLogsTheFirstDeviceOut) {
    SignedIn a = h->NewPlayer("9000000003", "pass1234", "phone-1");
    ASSERT_FALSE(a.token.empty());
    EXPECT_TRUE(h->Rpc("getuserdata", {{"UserId", a.user_id}}, a)["Status"]);

    // A wrong password must not hand out a session, so Bind has to be absent as well as the status
    // false.
    json bad = h->RpcRaw("createuserprofile", {{"registerType", "Login"},
                                               {"userName", "9000000003"},
                                               {"password", "wrong"},
                                               {"deviceId", "phone-2"}});
    EXPECT_FALSE(bad["Replies"][0]["Status"]);
    EXPECT_FALSE(bad.contains("Bind"));

    // Login takes the mobile number in the userName field; the name given at sign-up was a
    // different one.
    json login = h->RpcRaw("createuserprofile", {{"registerType", "Login"},
                                                 {"userName", "9000000003"},
                                                 {"password", "pass1234"},
                                                 {"deviceId", "phone-2"}});
    ASSERT_TRUE(login["Replies"][0]["Status"]);
    EXPECT_EQ(login["Replies"][0]["Method"], "createuserprofile");
    // Built from Bind by hand because NewPlayer would sign up again. The id must match the first
    // device's, as it is the same account.
    SignedIn b{login["Bind"]["UserId"], login["Bind"]["Token"], a.mobile, "phone-2"};
    EXPECT_EQ(b.user_id, a.user_id);

    // The first device still sends its old token. The answer is a normal reply with the message
    // Logout, and Data stays an object.
    json old = h->Rpc("getuserdata", {{"UserId", a.user_id}}, a);
    EXPECT_FALSE(old["Status"]);
    EXPECT_EQ(old["Message"], "Logout");
    EXPECT_TRUE(old["Data"].is_object());
    // The internal session check must agree with the web call that the old token is dead.
    EXPECT_FALSE(h->Internal("session/verify", {{"Token", a.token}})["Ok"]);
    EXPECT_TRUE(h->Rpc("getuserdata", {{"UserId", b.user_id}}, b)["Status"]);

    // Logout ends the session.
    EXPECT_TRUE(h->Rpc("logout", {{"UserId", b.user_id}}, b)["Status"]);
    EXPECT_EQ(h->Rpc("getuserdata", {{"UserId", b.user_id}}, b)["Message"], "Logout");
}

// Covers who may act for whom: a signed-in player naming someone else, a caller without a session,
// a caller without the secret and a token that is not valid.
TEST_P(AuthTest, CallsNamingAnotherPlayerAreRefused) {
    SignedIn a = h->NewPlayer("9000000004");
    SignedIn b = h->NewPlayer("9000000005");
    struct Case {
        std::string call;
        json data;
        bool allowed;
    };
    // All of these are sent by player a. A case is refused when the field that names the acting
    // player holds b's id. Naming b as the target is fine, so the two sendemoji cases differ only
    // in direction, and an empty UserID is accepted because it claims nobody else.
    const std::vector<Case> cases = {
        {"getuserdata", {{"UserId", b.user_id}}, false},
        {"userwalletbalance", {{"UserId", b.user_id}}, false},
        {"goldwithdrawalrequest", {{"userId", b.user_id}, {"gold", "100"}}, false},
        {"buddyplayerdetails",
         {{"TableName", ""}, {"UserID", b.user_id}, {"BuddyID", a.user_id}},
         false},
        {"sendemoji",
         {{"FromUserId", b.user_id},
          {"ToUserId", a.user_id},
          {"Cost", "10"},
          {"GiftType", "Emoji"}},
         false},
        {"sendemoji",
         {{"FromUserId", a.user_id},
          {"ToUserId", b.user_id},
          {"Cost", "10"},
          {"GiftType", "Emoji"}},
         true},
        {"buddyplayerdetails", {{"TableName", ""}, {"UserID", ""}, {"BuddyID", b.user_id}}, true},
        {"getuserdata", {{"UserId", a.user_id}}, true},
    };
    for (const auto& c : cases) {
        json r = h->Rpc(c.call, c.data, a);
        // The call and its data are printed on failure, since the loop runs through many cases
        // from one line.
        EXPECT_EQ(r["Status"].get<bool>(), c.allowed)
            << c.call << " " << c.data.dump() << " -> " << r.dump();
        EXPECT_EQ(r["Method"], c.call);
        if (!c.allowed) {
            EXPECT_EQ(r["Message"], "This request does not belong to your account");
        }
    }
    // An anonymous connection may only sign in.
    for (const char* call : {"getuserdata", "betlist", "userwalletbalance", "logout"}) {
        // The body names a real player, but no identity headers are sent. An id in the data alone
        // must not count as being signed in.
        json r = h->RpcRaw(call, {{"UserId", a.user_id}});
        EXPECT_FALSE(r["Replies"][0]["Status"]) << call;
        EXPECT_EQ(r["Replies"][0]["Message"], "Logout") << call;
    }
    // Without the hop's secret nothing is executed.
    auto res =
        h->client->Request("POST", "/rpc/getuserdata", R"({"Method":"getuserdata","Data":{}})",
                           {{"X-Korvani-User", a.user_id}});
    // The user header is valid here, yet without the secret the request is turned away at the HTTP
    // level, before there are any replies to read.
    EXPECT_EQ(res.status, 403);
    // A wrong secret must be treated like a missing one, on the internal routes as well.
    res = h->client->Request("POST", "/internal/match/refund", R"({"MatchId":"x"})",
                             {{"X-Korvani-Internal", "wrong"}});
    EXPECT_EQ(res.status, 403);
    // A stale token presented by the relay is refused even for the right user.
    SignedIn stale = a;
    // Keeps a's real user id and device and replaces only the token, so the refusal can come from
    // nothing else.
    stale.token = std::string(64, 'a');
    EXPECT_EQ(h->Rpc("getuserdata", {}, stale)["Message"], "Logout");
}

// Takes one account through a password change, a forgotten password and deactivation, using the
// password left by each step in the next.
TEST_P(AuthTest, DeactivatedAccountsAndPasswords) {
    SignedIn a = h->NewPlayer("9000000006", "first1");
    // The new password sent here must not take effect, because the following call still gives
    // first1 as the current one.
    json wrong =
        h->Rpc("changepassword",
               {{"CurrentPassword", "nope"}, {"NewPassword", "second2"}, {"UserId", a.user_id}}, a);
    EXPECT_FALSE(wrong["Status"]);
    EXPECT_EQ(wrong["Message"], "Current password does not match!");
    json changed = h->Rpc(
        "changepassword",
        {{"CurrentPassword", "first1"}, {"NewPassword", "second2"}, {"UserId", a.user_id}}, a);
    EXPECT_TRUE(changed["Status"]);
    // The reply has the same fields as the request, so both passwords must come back blank.
    EXPECT_EQ(changed["Data"]["NewPassword"], "");
    EXPECT_EQ(changed["Data"]["CurrentPassword"], "");
    // Logs in from the player's own device and returns the whole answer, so that callers can check
    // the status and also take the token.
    auto login = [&](const std::string& pw) {
        return h->RpcRaw("createuserprofile", {{"registerType", "Login"},
                                               {"userName", a.mobile},
                                               {"password", pw},
                                               {"deviceId", a.device}});
    };
    EXPECT_FALSE(login("first1")["Replies"][0]["Status"]);
    json ok = login("second2");
    ASSERT_TRUE(ok["Replies"][0]["Status"]);
    // A login issues a new token, so the stored one is replaced before the next signed-in call.
    a.token = ok["Bind"]["Token"];

    // Forgot password: a temporary password arrives by text and signs in once.
    h->clock.AdvanceMs(60'000);
    EXPECT_TRUE(h->RpcRaw("forgotpassword", {{"MobileNo", a.mobile}})["Replies"][0]["Status"]);
    // A number without an account gets a refusal, not a silent success.
    EXPECT_FALSE(h->RpcRaw("forgotpassword", {{"MobileNo", "123"}})["Replies"][0]["Status"]);
    // The temporary password is made of digits and its message also has " is " before it, so
    // LastCode can read it like a sign-up code.
    const std::string temp = h->LastCode(a.mobile);
    ASSERT_FALSE(temp.empty());
    json with_temp = login(temp);
    ASSERT_TRUE(with_temp["Replies"][0]["Status"]);
    a.token = with_temp["Bind"]["Token"];
    EXPECT_TRUE(login(temp)["Replies"][0]["Status"]);  // it became the password

    std::string error;
    // Called on the backend directly, without HTTP, while the player still has a session.
    ASSERT_TRUE(h->backend->SetActive(a.user_id, false, error)) << error;
    // A signed-in call must report the deactivation, not a plain Logout, so the player can learn
    // the reason.
    json gone = h->Rpc("getuserdata", {}, a);
    EXPECT_FALSE(gone["Status"]);
    EXPECT_EQ(gone["Message"], "Account de-activated");
    // The password is right here, so the message shows that the account state also blocks a new
    // login.
    EXPECT_EQ(login(temp)["Replies"][0]["Message"], "Account de-activated");
}

// The client's claimed id is not enough: the token must verify, for the same provider and to the
// same id.
TEST_P(AuthTest, SocialSignInNeedsAVerifiedToken) {
    // Registers the one token that the local verifier accepts in this test, together with the id
    // it stands for.
    h->social.Allow(SocialProvider::Facebook, "fb-token-1", "fb-777");
    // The id is a real one and also appears as the password, but the forged token must still stop
    // the sign-in.
    json refused = h->RpcRaw("createuserprofile", {{"registerType", "Facebook"},
                                                   {"FacebookId", "fb-777"},
                                                   {"password", "fb-777"},
                                                   {"AccessToken", "forged"}});
    EXPECT_FALSE(refused["Replies"][0]["Status"]);
    EXPECT_FALSE(refused.contains("Bind"));
    // The reverse case: the token is valid but belongs to fb-777, so it must not open an account
    // for fb-778.
    json other_id = h->RpcRaw(
        "createuserprofile",
        {{"registerType", "Facebook"}, {"FacebookId", "fb-778"}, {"AccessToken", "fb-token-1"}});
    EXPECT_FALSE(other_id["Replies"][0]["Status"]);
    json ok = h->RpcRaw("createuserprofile", {{"registerType", "Facebook"},
                                              {"FacebookId", "fb-777"},
                                              {"Nickname", "Fiona"},
                                              {"AccessToken", "fb-token-1"},
                                              {"deviceId", "f1"}});
    ASSERT_TRUE(ok["Replies"][0]["Status"]);
    EXPECT_EQ(ok["Replies"][0]["Data"]["Nickname"], "Fiona");
    EXPECT_EQ(ok["Replies"][0]["Data"]["facebookid"], "fb-777");
    EXPECT_TRUE(ok["Replies"][0]["Data"]["IsNewUser"]);
    // The second sign-in comes from another device and must find the same account instead of
    // creating a new one.
    json again = h->RpcRaw("createuserprofile", {{"registerType", "Facebook"},
                                                 {"FacebookId", "fb-777"},
                                                 {"AccessToken", "fb-token-1"},
                                                 {"deviceId", "f2"}});
    EXPECT_EQ(again["Bind"]["UserId"], ok["Bind"]["UserId"]);
    // The token is known for Facebook only, so presenting it as a Google token must fail.
    json google =
        h->RpcRaw("createuserprofile",
                  {{"registerType", "Google"}, {"GoogleId", "g-1"}, {"AccessToken", "fb-token-1"}});
    EXPECT_FALSE(google["Replies"][0]["Status"]);
}

// The stand-in verifier of a player's own machine: only its own token shape verifies, to the id
// the client's development dialog sends with it.
TEST(DevelopmentSocialVerifierTest, AcceptsOnlyItsOwnTokens) {
    // An id of nullopt means that the token must be refused.
    struct Case {
        SocialProvider provider;
        std::string token;
        std::optional<std::string> id;
    };
    // A valid token is the provider's name, a colon and an id that begins with dev- and goes on
    // after it. The id keeps its dev- prefix. The refused cases change one thing at a time: the
    // wrong provider, nothing after the prefix, no prefix, a capital letter, path characters, 65
    // characters after the prefix and an empty token.
    const std::vector<Case> cases = {
        {SocialProvider::Google, "google:dev-ann", "dev-ann"},
        {SocialProvider::Facebook, "facebook:dev-bob-2", "dev-bob-2"},
        {SocialProvider::Google, "facebook:dev-ann", std::nullopt},
        {SocialProvider::Google, "google:dev-", std::nullopt},
        {SocialProvider::Google, "google:ann", std::nullopt},
        {SocialProvider::Google, "google:dev-Ann", std::nullopt},
        {SocialProvider::Google, "google:dev-a/../b", std::nullopt},
        {SocialProvider::Google, "google:dev-" + std::string(65, 'a'), std::nullopt},
        {SocialProvider::Facebook, "", std::nullopt},
    };
    DevelopmentSocialVerifier verifier;
    for (const auto& c : cases)
        EXPECT_EQ(verifier.Verify(c.provider, c.token), c.id) << c.token;
}

// The generator puts the store's name into each test name in place of an index, so one store can
// be picked with a filter. GoogleTest allows only letters, digits and underscores there, which
// StoreName keeps to.
INSTANTIATE_TEST_SUITE_P(Stores, AuthTest, ::testing::Values(Store::Sqlite, Store::Postgres),
                         [](const auto& info) { return StoreName(info.param); });

}  // namespace
}  // namespace korvani::api::test
