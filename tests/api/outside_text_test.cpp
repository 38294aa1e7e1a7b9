// Text from outside that the backend stores cut to a limit, or could not write out again: every
// reply stays valid JSON and the server keeps serving. Then the free-text fields that only take
// one of a few known values.
#include <gtest/gtest.h>
#include <soci/soci.h>

#include "api_harness.h"
#include "raw_socket.h"

namespace korvani::api::test {
namespace {

const std::string kE = "\xC3\xA9";  // "é", two bytes

// On PostgreSQL a split character is refused when it is stored (so the sign-up failed); on
// SQLite it was stored and broke every reply that carried it.
class OutsideTextTest : public ::testing::TestWithParam<Store> {
  protected:
    void SetUp() override {
        h = std::make_unique<Harness>(GetParam());
        if (!h->ok() && GetParam() == Store::Postgres && PgCluster::Get() == nullptr)
            GTEST_SKIP() << "PostgreSQL tests skipped: " << PgCluster::Why();
        ASSERT_TRUE(h->ok()) << h->error();
    }
    json SignIn(const std::string& mobile, const std::string& device) {
        return h->RpcRaw("createuserprofile", {{"registerType", "Login"},
                                               {"userName", mobile},
                                               {"password", "secret1"},
                                               {"deviceId", device}});
    }
    // The server still answers a plain call.
    void ExpectAlive() {
        auto r = h->Get("/api/appversion");
        EXPECT_EQ(r.status, 200);
        EXPECT_TRUE(r.Json().is_object());
    }
    std::unique_ptr<Harness> h;
};

// A field one byte short of its limit followed by a two-byte character: a byte cut splits it.
TEST_P(OutsideTextTest, DeviceDetailsAreCutOnCharacterBoundaries) {
    struct Case {
        std::string field;
        std::size_t limit;
        std::string reply_field;  // where the sign-in reply shows it
    };
    const std::vector<Case> cases = {
        {"deviceType", 32, "deviceType"},
        {"deviceId", 128, "deviceId"},
        {"devicetoken", 512, "devicetoken"},
    };
    int n = 0;
    for (const auto& c : cases) {
        const std::string mobile = "95000000" + std::to_string(10 + n++);
        const std::string kept(c.limit - 1, 'a');
        json data = {{"registerType", "Signup"}, {"userName", "player" + mobile.substr(6)},
                     {"password", "secret1"},    {"emailid", "p@example.com"},
                     {"MobileNo", mobile},       {"deviceId", "dev-" + mobile},
                     {"deviceType", "Android"}};
        data[c.field] = kept + kE;
        json signup = h->RpcRaw("createuserprofile", data);
        ASSERT_TRUE(signup["Replies"][0]["Status"]) << c.field << signup.dump();
        const std::string user = signup["Replies"][0]["Data"]["UserId"];
        json verified =
            h->RpcRaw("otpvarification",
                      {{"UserId", user}, {"MobileNo", mobile}, {"OTP", h->LastCode(mobile)}});
        ASSERT_TRUE(verified.is_object()) << c.field << ": the verification reply is not JSON";
        ASSERT_TRUE(verified["Replies"][0]["Status"]) << c.field;
        // Every later sign-in writes the stored value out again.
        for (int i = 0; i < 2; ++i) {
            json login = SignIn(mobile, c.field == "deviceId" ? kept + kE : "dev-" + mobile);
            ASSERT_TRUE(login.is_object()) << c.field << ": the sign-in reply is not JSON";
            EXPECT_TRUE(login["Replies"][0]["Status"]) << c.field;
            EXPECT_EQ(login["Replies"][0]["Data"][c.reply_field], kept) << c.field;
        }
    }
    ExpectAlive();
}

TEST_P(OutsideTextTest, CurrentRoomTextIsCutOnCharacterBoundaries) {
    SignedIn a = h->NewPlayer("9500000101");
    json stored = h->Internal("currentroom", {{"UserId", a.user_id},
                                              {"Room", std::string(127, 'r') + kE},
                                              {"Lobby", std::string(63, 'l') + kE},
                                              {"GameMode", std::string(31, 'm') + kE},
                                              {"Boot", std::string(31, 'b') + kE},
                                              {"MaxPlayer", 2}});
    ASSERT_TRUE(stored.value("Ok", false)) << stored.dump();
    json room = h->Rpc("currentroom", {}, a);
    ASSERT_TRUE(room.is_object()) << "the current-room reply is not JSON";
    ASSERT_TRUE(room["Status"]);
    EXPECT_EQ(room["Data"]["Room"], std::string(127, 'r'));
    EXPECT_EQ(room["Data"]["Lobby"], std::string(63, 'l'));
    EXPECT_EQ(room["Data"]["GameMode"], std::string(31, 'm'));
    ExpectAlive();
}

// Rows written before the cuts kept to character boundaries hold broken text: the reply still
// leaves (with U+FFFD in its place) and the player can sign in.
// Only SQLite ever stored such text: PostgreSQL refuses it.
class BrokenStoredTextTest : public OutsideTextTest {};

TEST_P(BrokenStoredTextTest, IsAnsweredNotFatal) {
    SignedIn a = h->NewPlayer("9500000201");
    ASSERT_FALSE(a.user_id.empty());
    const std::string broken = std::string(31, 'a') + "\xC3";
    h->db->Write([&](soci::session& sql) {
        sql << "UPDATE users SET device_type = :t, user_name = :t2 WHERE user_id = :u",
            soci::use(broken), soci::use(broken), soci::use(a.user_id);
        return true;
    });
    json login = SignIn(a.mobile, a.device);
    ASSERT_TRUE(login.is_object()) << "the sign-in reply is not JSON";
    ASSERT_TRUE(login["Replies"][0]["Status"]);
    EXPECT_EQ(login["Replies"][0]["Data"]["deviceType"], std::string(31, 'a') + "\xEF\xBF\xBD");
    SignedIn again{login["Bind"]["UserId"], login["Bind"]["Token"], a.mobile, a.device};
    EXPECT_TRUE(h->Rpc("getuserdata", {}, again)["Status"]);
    ExpectAlive();
}

// Bytes in the call's name that are not UTF-8 come back in the reply's "Method".
TEST_P(OutsideTextTest, CallNamesThatAreNotTextAreAnswered) {
    for (const std::string name : {"x\xC3", "\xFF\xFE", "a\xC3\xA9"}) {
        RawConnection c(h->port);
        ASSERT_TRUE(c.ok());
        const std::string body = R"({"Method":"x","Data":{}})";
        c.Send("POST /rpc/" + name + " HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Korvani-Internal: " +
               h->secret + "\r\nContent-Type: application/json\r\nContent-Length: " +
               std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
        const std::string got = c.Read(5000);
        const int status = StatusOf(got);
        EXPECT_TRUE(status == 200 || status == 400) << got.substr(0, 200);
        if (status == 200) {
            const json reply = json::parse(got.substr(got.find("\r\n\r\n") + 4), nullptr, false);
            ASSERT_TRUE(reply.is_object()) << got;
            EXPECT_EQ(reply["Replies"][0]["Message"], "Unknown request");
        }
    }
    ExpectAlive();
}

TEST_P(OutsideTextTest, GoldWithdrawalTakesOnlyKnownPaymentMethods) {
    SignedIn a = h->NewPlayer("9500000301");
    std::string error;
    ASSERT_TRUE(h->backend->GrantGold(a.user_id, 500 * 100, Purse::Winnings, "win", error))
        << error;
    ASSERT_TRUE(h->Rpc("setupiid", {{"UPIId", "player@upi"}}, a)["Status"]);
    struct Case {
        std::string method;
        bool accepted;
    };
    const std::vector<Case> cases = {
        {"Bitcoin to 1BoatSLRHtKNngkdXEeobR76b53LETtpyT", false},
        {"<script>alert(1)</script>", false},
        {"OTHER:BANK", false},
        {"BANK ", false},  // trimmed to "BANK", which needs bank details first
        {"upi", true},
        {"UPI", true},
    };
    int accepted = 0;
    for (const auto& c : cases) {
        json r = h->Rpc("goldwithdrawalrequest",
                        {{"userId", a.user_id},
                         {"gold", "100"},
                         {"msg", "a@example.com"},
                         {"paymentMethod", c.method}},
                        a, "withdraw-" + std::to_string(&c - cases.data()));
        EXPECT_EQ(r["Status"].get<bool>(), c.accepted) << c.method << " " << r.dump();
        if (!c.accepted) continue;
        ++accepted;
        // One withdrawal waits for the operator at a time: check and pay this one.
        const json waiting = json::parse(h->backend->PendingWithdrawalsJson());
        ASSERT_EQ(waiting.size(), 1u);
        EXPECT_EQ(waiting[0]["Method"], "UPI");
        ASSERT_TRUE(h->backend->DecideWithdrawal(waiting[0]["Id"], true, error)) << error;
    }
    // Nothing of the refused texts reached a stored withdrawal, paid or not.
    std::string pending;
    h->db->Read([&](soci::session& sql) {
        soci::rowset<soci::row> rows = (sql.prepare << "SELECT method, details FROM withdrawals");
        for (const auto& row : rows)
            pending += row.get<std::string>(0) + " " + row.get<std::string>(1) + "\n";
    });
    EXPECT_EQ(pending.find("Bitcoin"), std::string::npos) << pending;
    EXPECT_EQ(pending.find("script"), std::string::npos) << pending;
    EXPECT_EQ(pending.find("OTHER"), std::string::npos) << pending;
    auto balances = h->backend->BalancesOf(a.user_id);
    ASSERT_TRUE(balances);
    EXPECT_EQ(balances->winnings, (500 - 100 * accepted) * 100);
    EXPECT_TRUE(h->LedgerBalanced());
}

INSTANTIATE_TEST_SUITE_P(Stores, BrokenStoredTextTest, ::testing::Values(Store::Sqlite),
                         [](const auto& info) { return StoreName(info.param); });
INSTANTIATE_TEST_SUITE_P(Stores, OutsideTextTest, ::testing::Values(Store::Sqlite, Store::Postgres),
                         [](const auto& info) { return StoreName(info.param); });

}  // namespace
}  // namespace korvani::api::test
