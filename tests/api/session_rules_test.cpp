// The session a forwarded web call carries: the backend serves a signed-in player's call only
// for the account's current session, named by its token, and a session token is good only on the
// device that signed in.
#include <gtest/gtest.h>

#include "api_harness.h"

namespace korvani::api::test {
namespace {

// Each test starts with a Harness of its own on the store it is run for, so accounts and sessions
// made by one test cannot reach another.
class SessionRulesTest : public ::testing::TestWithParam<Store> {
  protected:
    void SetUp() override {
        h = std::make_unique<Harness>(GetParam());
        // Skipping is limited to Postgres with no cluster to run on. A harness that fails on
        // Sqlite, or while a cluster exists, falls through to the assertion and fails the test.
        if (!h->ok() && GetParam() == Store::Postgres && PgCluster::Get() == nullptr)
            GTEST_SKIP() << "PostgreSQL tests skipped: " << PgCluster::Why();
        ASSERT_TRUE(h->ok()) << h->error();
    }
    std::unique_ptr<Harness> h;
};

TEST_P(SessionRulesTest, PlayerCallsNeedTheCurrentSessionToken) {
    SignedIn a = h->NewPlayer("9200000001", "secret1", "phone-1");
    ASSERT_FALSE(a.token.empty());
    struct Case {
        const char* what;
        std::string device;
        std::string token;
        bool served;
    };
    // The token alone decides: it is enough without a device, while the right device without it,
    // or beside a token of 64 b's that this session does not have, gets nothing.
    const std::vector<Case> cases = {
        {"token and device", a.device, a.token, true},
        {"token without device", "", a.token, true},
        {"device without token", a.device, "", false},
        {"neither", "", "", false},
        {"another session's token", a.device, std::string(64, 'b'), false},
    };
    // The user id is the same in the data and as the caller, so only the device and the token
    // differ from case to case.
    auto ask = [&](const Case& c, const std::string& call) {
        return h->RpcRaw(call, {{"UserId", a.user_id}}, a.user_id, c.device, "", c.token);
    };
    for (const auto& c : cases) {
        for (const char* call : {"getuserdata", "colletoffer"}) {
            const json r = ask(c, call)["Replies"][0];
            // Served here means only that the answer is not "Logout". Status is left unchecked, so
            // a call turned down on grounds of its own still counts as served.
            if (c.served) {
                EXPECT_NE(r["Message"], "Logout") << c.what << " " << call;
            } else {
                EXPECT_FALSE(r["Status"]) << c.what << " " << call;
                EXPECT_EQ(r["Message"], "Logout") << c.what << " " << call;
                EXPECT_TRUE(r["Data"].is_object()) << c.what << " " << call;
            }
        }
    }

    // A sign-in elsewhere ends the first session: its token, with or without its device, is
    // then answered "Logout", whatever the call.
    json login = h->RpcRaw("createuserprofile",
                           {{"registerType", "Login"},
                            {"userName", a.mobile},
                            {"password", "secret1"},
                            {"deviceId", "phone-2"}},
                           "", "phone-2");
    ASSERT_TRUE(login.contains("Bind")) << login.dump();
    // Without a device the refusal cannot come from a device mismatch, so the second round shows
    // that the old token itself has ended.
    for (const std::string& device : {a.device, std::string()}) {
        const json r = h->RpcRaw("getuserdata", {{"UserId", a.user_id}}, a.user_id, device, "",
                                 a.token)["Replies"][0];
        EXPECT_EQ(r["Message"], "Logout") << device;
        EXPECT_TRUE(r["Data"].is_object());
    }
    // The same account is served with the new token, so the refusals above come from the replaced
    // session and not from the account.
    const json fresh = h->RpcRaw("getuserdata", {{"UserId", a.user_id}}, a.user_id, "phone-2", "",
                                 login["Bind"]["Token"])["Replies"][0];
    EXPECT_TRUE(fresh["Status"]) << fresh.dump();
}

TEST_P(SessionRulesTest, ATokenIsVouchedForOnlyOnTheDeviceThatSignedIn) {
    SignedIn a = h->NewPlayer("9200000002", "secret1", "phone-1");
    struct Case {
        std::string device;
        bool ok;
    };
    for (const Case& c : std::vector<Case>{{"phone-1", true}, {"", true}, {"phone-9", false}}) {
        json body = {{"Token", a.token}};
        // For the empty case the field is left out altogether, not sent as an empty string.
        if (!c.device.empty()) body["Device"] = c.device;
        const json r = h->Internal("session/verify", body);
        EXPECT_EQ(r["Ok"], c.ok) << c.device << " " << r.dump();
        if (c.ok) {
            EXPECT_EQ(r["UserId"], a.user_id);
        } else {
            EXPECT_EQ(r["Message"], "This sign-in belongs to another device, please sign in again");
            // A refusal must not reveal whose token it was.
            EXPECT_FALSE(r.contains("UserId"));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Stores, SessionRulesTest,
                         ::testing::Values(Store::Sqlite, Store::Postgres),
                         [](const auto& info) { return StoreName(info.param); });

}  // namespace
}  // namespace korvani::api::test
