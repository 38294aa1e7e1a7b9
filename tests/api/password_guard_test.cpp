// Password guessing: wrong passwords slow down the address that makes them, per account and over
// all accounts, without ever locking the owner out; known and unknown numbers answer alike.
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>

#include "api/sign_in_guard.h"
#include "api_harness.h"

namespace korvani::api::test {
namespace {

constexpr const char* kRefused = "Invalid mobile number or password";

class PasswordGuardTest : public ::testing::TestWithParam<Store> {
  protected:
    void SetUp() override {
        h = std::make_unique<Harness>(GetParam());
        if (!h->ok() && GetParam() == Store::Postgres && PgCluster::Get() == nullptr)
            GTEST_SKIP() << "PostgreSQL tests skipped: " << PgCluster::Why();
        ASSERT_TRUE(h->ok()) << h->error();
    }
    json Login(const std::string& mobile, const std::string& password, const std::string& address) {
        return h->RpcRaw("createuserprofile",
                         {{"registerType", "Login"},
                          {"userName", mobile},
                          {"password", password},
                          {"deviceId", "phone"}},
                         "", "phone", "", "", address)["Replies"][0];
    }
    // Seconds named in a "try again in N seconds" refusal; 0 for any other answer.
    static int WaitSeconds(const json& reply) {
        const std::string m = reply.value("Message", "");
        const auto at = m.find("try again in ");
        return at == std::string::npos ? 0 : std::stoi(m.substr(at + 13));
    }
    std::unique_ptr<Harness> h;
};

TEST_P(PasswordGuardTest, GuessesSlowDownTheGuesserButNeverLockTheOwnerOut) {
    const std::string mobile = "9500000001";
    ASSERT_FALSE(h->NewPlayer(mobile, "right-pass").token.empty());
    const std::string attacker = "203.0.113.9";

    // Five free wrong passwords and a sixth, then the pair waits 1, 2, 4, 8 ... seconds.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(Login(mobile, "guess" + std::to_string(i), attacker)["Message"], kRefused) << i;
    for (int expected : {1, 2, 4, 8, 16}) {
        json r = Login(mobile, "right-pass", attacker);  // even the right one waits its turn
        EXPECT_FALSE(r["Status"]);
        EXPECT_EQ(WaitSeconds(r), expected) << r.dump();
        h->clock.AdvanceMs(expected * 1000);
        EXPECT_EQ(Login(mobile, "wrong", attacker)["Message"], kRefused);
    }
    // Meanwhile the owner, from its own address, signs in at once.
    EXPECT_TRUE(Login(mobile, "right-pass", "198.51.100.7")["Status"])
        << Login(mobile, "right-pass", "198.51.100.7").dump();

    // The delay stops growing: after the longest wait the right password works from anywhere.
    for (int i = 0; i < 20; ++i) {
        h->clock.AdvanceMs(WaitSeconds(Login(mobile, "wrong", attacker)) * 1000);
        Login(mobile, "wrong", attacker);
    }
    const int longest = WaitSeconds(Login(mobile, "right-pass", attacker));
    EXPECT_EQ(longest, 300);
    h->clock.AdvanceMs(longest * 1000);
    EXPECT_TRUE(Login(mobile, "right-pass", attacker)["Status"]);
}

TEST_P(PasswordGuardTest, AnAddressGuessingManyAccountsSlowsDownForAllOfThem) {
    const std::string owner = "9500000002";
    ASSERT_FALSE(h->NewPlayer(owner, "right-pass").token.empty());
    const std::string sprayer = "203.0.113.10";
    // One wrong password for each of twenty-one numbers (known or not).
    for (int i = 0; i < 21; ++i)
        EXPECT_EQ(Login("95100000" + std::to_string(10 + i), "123456", sprayer)["Message"],
                  kRefused);
    EXPECT_EQ(WaitSeconds(Login(owner, "123456", sprayer)), 1);
    EXPECT_EQ(WaitSeconds(Login("9519999999", "123456", sprayer)), 1);
    EXPECT_TRUE(Login(owner, "right-pass", "198.51.100.8")["Status"]);
}

TEST_P(PasswordGuardTest, KnownAndUnknownNumbersAnswerAlike) {
    const std::string known = "9500000003";
    ASSERT_FALSE(h->NewPlayer(known, "right-pass").token.empty());
    const std::string unknown = "9500000004";
    h->clock.AdvanceMs(31'000);  // past the resend gap of the sign-up code
    // Sign-in: the same refusal, and the same throttle.
    EXPECT_EQ(Login(known, "wrong", "192.0.2.1")["Message"], kRefused);
    EXPECT_EQ(Login(unknown, "wrong", "192.0.2.1")["Message"], kRefused);
    // Forgotten password: the same answer, first time and again at once (when the known number's
    // message is held back by the resend limit).
    const std::size_t sent_before = h->sms.Messages().size();
    std::set<std::string> answers;
    for (const std::string& mobile : {known, unknown, known, unknown}) {
        json r = h->RpcRaw("forgotpassword", {{"MobileNo", mobile}})["Replies"][0];
        EXPECT_TRUE(r["Status"]) << mobile;
        answers.insert(r["Message"].get<std::string>());
    }
    EXPECT_EQ(answers.size(), 1u);
    EXPECT_EQ(h->sms.Messages().size(), sent_before + 1);
    ASSERT_TRUE(h->sms.Last(known));
    EXPECT_NE(h->sms.Last(known)->text.find("temporary password"), std::string::npos);
    EXPECT_FALSE(h->sms.Last(unknown));
}

INSTANTIATE_TEST_SUITE_P(Stores, PasswordGuardTest,
                         ::testing::Values(Store::Sqlite, Store::Postgres),
                         [](const auto& info) { return StoreName(info.param); });

// The pool's refusal when its queue is full, with a job that holds its only thread.
TEST(HashPoolTest, AFullQueueRefusesAtOnceAndAcceptedJobsAllRun) {
    std::atomic<bool> started{false}, release{false};
    std::atomic<int> ran{0};
    {
        HashPool pool(1, 2);
        ASSERT_TRUE(pool.TrySubmit([&] {
            started = true;
            while (!release)
                std::this_thread::yield();
            ++ran;
        }));
        while (!started)
            std::this_thread::yield();
        EXPECT_TRUE(pool.TrySubmit([&] { ++ran; }));
        EXPECT_TRUE(pool.TrySubmit([&] { ++ran; }));
        EXPECT_FALSE(pool.TrySubmit([&] { ++ran; }));
        release = true;
    }
    EXPECT_EQ(ran.load(), 3);
}

}  // namespace
}  // namespace korvani::api::test
