// Checks that must hold when many requests for the same thing arrive at once: the tries of a
// one-time code, the one referral an account may redeem, and one relay request delivered many
// times. The requests come in parallel over several connections of the HTTP front, on each
// store.
#include <gtest/gtest.h>
#include <soci/soci.h>

#include <atomic>
#include <thread>

#include "api_harness.h"

namespace korvani::api::test {
namespace {

constexpr int kClientsMax = 16;

class RacesTest : public ::testing::TestWithParam<Store> {
  protected:
    void SetUp() override {
        h = std::make_unique<Harness>(GetParam());
        if (!h->ok() && GetParam() == Store::Postgres && PgCluster::Get() == nullptr)
            GTEST_SKIP() << "PostgreSQL tests skipped: " << PgCluster::Why();
        ASSERT_TRUE(h->ok()) << h->error();
    }

    // Runs `count` web calls on `kClientsMax` connections at once; `make(i)` gives call i's
    // name, data and caller. Returns the first reply of each, in call order.
    struct Call {
        std::string name;
        json data;
        SignedIn who;
        std::string request_id{};
    };
    std::vector<json> AllAtOnce(int count, const std::function<Call(int)>& make) {
        std::vector<json> replies(count);
        std::atomic<int> next{0};
        std::atomic<int> ready{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < kClientsMax; ++t) {
            threads.emplace_back([&] {
                HttpClient client(h->port);
                ++ready;
                while (ready < kClientsMax)
                    std::this_thread::yield();
                for (int i = next++; i < count; i = next++) {
                    const Call c = make(i);
                    std::vector<std::pair<std::string, std::string>> headers = {
                        {"X-Korvani-Internal", h->secret}, {"Content-Type", "application/json"}};
                    if (!c.who.user_id.empty())
                        headers.emplace_back("X-Korvani-User", c.who.user_id);
                    if (!c.who.device.empty())
                        headers.emplace_back("X-Korvani-Device", c.who.device);
                    if (!c.who.token.empty()) headers.emplace_back("X-Korvani-Token", c.who.token);
                    if (!c.request_id.empty())
                        headers.emplace_back("X-Korvani-Request", c.request_id);
                    const json request = {{"Method", c.name}, {"ActionCode", 0}, {"Data", c.data}};
                    json r =
                        client.Request("POST", "/rpc/" + c.name, request.dump(), headers).Json();
                    if (r.is_object() && r.contains("Replies") && !r["Replies"].empty())
                        replies[i] = r["Replies"][0];
                }
            });
        }
        for (auto& t : threads)
            t.join();
        return replies;
    }

    // The tries of the number's pending sign-up (each burst makes one).
    long long Tries(const std::string& mobile) {
        long long tries = -1;
        h->db->Read([&](soci::session& sql) {
            sql << "SELECT tries FROM number_claims WHERE mobile = :m AND purpose = 'signup'",
                soci::use(mobile), soci::into(tries);
        });
        return tries;
    }

    std::unique_ptr<Harness> h;
};

TEST_P(RacesTest, ConcurrentWrongCodesAreComparedAtMostTheLimit) {
    // Several pending sign-ups, each hit by a burst of wrong codes at once: the race is in the
    // first few guesses of a burst, so more bursts show it more surely than a longer one.
    constexpr int kBursts = 6, kGuessesEach = 50;
    const int limit = BackendConfig{}.otp_tries_max;
    for (int burst = 0; burst < kBursts; ++burst) {
        const std::string mobile = "91000000" + std::to_string(10 + burst);
        json r = h->RpcRaw("createuserprofile",
                           {{"registerType", "Signup"},
                            {"userName", "racer" + std::to_string(burst)},
                            {"Nickname", "racer"},
                            {"password", "secret1"},
                            {"emailid", "racer" + std::to_string(burst) + "@example.com"},
                            {"MobileNo", mobile},
                            {"ReferralCode", ""},
                            {"deviceId", "dev-r"},
                            {"deviceType", "Android"}},
                           "", "dev-r");
        const std::string user = r["Replies"][0]["Data"].value("UserId", "");
        ASSERT_FALSE(user.empty()) << r.dump();
        const std::string code = h->LastCode(mobile);
        const std::string wrong = code == "000000" ? "111111" : "000000";

        const auto replies = AllAtOnce(kGuessesEach, [&](int) {
            return Call{
                "otpvarification", {{"UserId", user}, {"MobileNo", mobile}, {"OTP", wrong}}, {}};
        });
        int compared = 0;
        for (const auto& reply : replies) {
            ASSERT_TRUE(reply.is_object());
            EXPECT_FALSE(reply["Status"]);
            if (reply["Message"] == "Wrong code, please try again") ++compared;
        }
        // Every compared code counts one try; the last allowed one already says "too many".
        EXPECT_EQ(compared, limit - 1) << "burst " << burst;
        EXPECT_EQ(Tries(mobile), limit) << "burst " << burst;
        // The code itself no longer helps once the limit is used up.
        json late = h->RpcRaw("otpvarification",
                              {{"UserId", user}, {"MobileNo", mobile}, {"OTP", code}}, "", "dev-r");
        EXPECT_FALSE(late["Replies"][0]["Status"]);
        EXPECT_EQ(late["Replies"][0]["Message"], "Too many wrong codes, please ask for a new one");
        EXPECT_FALSE(late.contains("Bind"));
    }
}

TEST_P(RacesTest, TwoReferralCodesRedeemedAtOnceOnlyOneCountsAndItIsTheOnePaid) {
    SignedIn a = h->NewPlayer("9100000011");
    SignedIn b = h->NewPlayer("9100000012");
    auto code_of = [&](const SignedIn& who) {
        return h->Rpc("getuserdata", {{"UserId", who.user_id}}, who)["Data"].value("ReferralCode",
                                                                                   "");
    };
    const std::string code_a = code_of(a), code_b = code_of(b);
    ASSERT_FALSE(code_a.empty());
    ASSERT_NE(code_a, code_b);
    const Minor bonus_a = h->backend->BalancesOf(a.user_id)->bonus;
    const Minor bonus_b = h->backend->BalancesOf(b.user_id)->bonus;
    // Several redeemers, each sending both codes at once (and each code more than once).
    constexpr int kRedeemers = 6, kCallsEach = 8;
    std::vector<SignedIn> redeemers;
    for (int i = 0; i < kRedeemers; ++i)
        redeemers.push_back(h->NewPlayer("91000001" + std::to_string(20 + i)));
    const auto replies = AllAtOnce(kRedeemers * kCallsEach, [&](int i) {
        const SignedIn& who = redeemers[i / kCallsEach];
        return Call{"redeemreffercode",
                    {{"UserId", who.user_id}, {"RefferCode", i % 2 ? code_a : code_b}},
                    who};
    });
    int paid_a = 0, paid_b = 0;
    for (int r = 0; r < kRedeemers; ++r) {
        int succeeded = 0;
        for (int i = r * kCallsEach; i < (r + 1) * kCallsEach; ++i)
            if (replies[i].is_object() && replies[i]["Status"] == true) ++succeeded;
        EXPECT_EQ(succeeded, 1) << "redeemer " << r;
        std::string stored;
        h->db->Read([&](soci::session& sql) {
            sql << "SELECT referred_by FROM users WHERE user_id = :u",
                soci::use(redeemers[r].user_id), soci::into(stored);
        });
        int paid_to_stored = 0, paid_to_other = 0;
        const std::string key = "referral:" + redeemers[r].user_id + ":referrer";
        h->db->Read([&](soci::session& sql) {
            sql << "SELECT COUNT(*) FROM ledger_txns WHERE idem_key = :k AND user_id = :u",
                soci::use(key), soci::use(stored), soci::into(paid_to_stored);
            sql << "SELECT COUNT(*) FROM ledger_txns WHERE idem_key = :k AND user_id <> :u",
                soci::use(key), soci::use(stored), soci::into(paid_to_other);
        });
        EXPECT_EQ(paid_to_stored, 1) << "redeemer " << r << " stored " << stored;
        EXPECT_EQ(paid_to_other, 0) << "redeemer " << r;
        (stored == a.user_id ? paid_a : paid_b) += 1;
    }
    const Minor bonus = *ParseAmount(h->backend->GetSetting("referral_bonus", "50"));
    EXPECT_EQ(h->backend->BalancesOf(a.user_id)->bonus - bonus_a, paid_a * bonus);
    EXPECT_EQ(h->backend->BalancesOf(b.user_id)->bonus - bonus_b, paid_b * bonus);
    EXPECT_TRUE(h->LedgerBalanced());
}

TEST_P(RacesTest, ARequestDeliveredManyTimesAtOnceIsCarriedOutOnceAndAnsweredAlike) {
    SignedIn a = h->NewPlayer("9100000031");
    const Minor bonus_before = h->backend->BalancesOf(a.user_id)->bonus;
    // The free chest: a second collection is refused, so only the answer to the very first
    // delivery says "Collected"; every delivery of that request must hear it.
    const auto replies = AllAtOnce(40, [&](int) {
        return Call{"colletoffer", {{"UserId", a.user_id}}, a, "relay-request-1"};
    });
    for (const auto& reply : replies) {
        ASSERT_TRUE(reply.is_object());
        EXPECT_EQ(reply, replies[0]);
    }
    EXPECT_TRUE(replies[0]["Status"]) << replies[0].dump();
    const Minor chest = *ParseAmount(h->backend->GetSetting("chest_coin", "20"));
    EXPECT_EQ(h->backend->BalancesOf(a.user_id)->bonus - bonus_before, chest);
    // Another request is another collection, and the chest is not ready again yet.
    const json next = h->Rpc("colletoffer", {{"UserId", a.user_id}}, a, "relay-request-2");
    EXPECT_FALSE(next["Status"]);
    EXPECT_EQ(h->backend->BalancesOf(a.user_id)->bonus - bonus_before, chest);
}

TEST_P(RacesTest, OneAdvertTokenAndOneChestPayOnceWhateverArrivesAtOnce) {
    SignedIn a = h->NewPlayer("9100000041");
    const Minor bonus_before = h->backend->BalancesOf(a.user_id)->bonus;
    const json view = h->Rpc("videoadstart", {{"UserId", a.user_id}}, a);
    ASSERT_TRUE(view["Status"]) << view.dump();
    const std::string token = view["Data"]["Token"];
    h->clock.AdvanceMs(5000);
    // Distinct requests (not one request delivered again): the same token redeemed twenty times,
    // and the chest collected twenty times, all at once.
    const auto replies = AllAtOnce(40, [&](int i) {
        const std::string id = "relay-request-" + std::to_string(i);
        if (i % 2 == 0)
            return Call{"redeemvideobonus", {{"UserId", a.user_id}, {"Token", token}}, a, id};
        return Call{"colletoffer", {{"UserId", a.user_id}}, a, id};
    });
    int videos = 0, chests = 0;
    for (int i = 0; i < 40; ++i) {
        ASSERT_TRUE(replies[static_cast<std::size_t>(i)].is_object());
        const bool paid = replies[static_cast<std::size_t>(i)]["Status"];
        (i % 2 == 0 ? videos : chests) += paid ? 1 : 0;
    }
    EXPECT_EQ(videos, 1);
    EXPECT_EQ(chests, 1);
    const Minor video = *ParseAmount(h->backend->GetSetting("video_bonus", "10"));
    const Minor chest = *ParseAmount(h->backend->GetSetting("chest_coin", "20"));
    EXPECT_EQ(h->backend->BalancesOf(a.user_id)->bonus - bonus_before, video + chest);
    EXPECT_TRUE(h->LedgerBalanced());
}

INSTANTIATE_TEST_SUITE_P(Stores, RacesTest, ::testing::Values(Store::Sqlite, Store::Postgres),
                         [](const auto& info) { return StoreName(info.param); });

}  // namespace
}  // namespace korvani::api::test
