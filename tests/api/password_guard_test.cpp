// Password guessing: wrong passwords slow down the address that makes them, per account and over
// all accounts, without ever locking the owner out; known and unknown numbers answer alike.
#include <gtest/gtest.h>
#include <sodium.h>

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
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

// CPU ticks (user + system) this process's threads have used, split by whether the thread runs
// at the lowest priority (nice 19).
struct CpuByPriority {
    long long lowest = 0, others = 0;
};
CpuByPriority ThreadCpu() {
    CpuByPriority out;
    for (const auto& e : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream in(e.path() / "stat");
        const std::string text((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
        const auto close = text.rfind(')');
        if (close == std::string::npos) continue;
        std::stringstream fields(text.substr(close + 2));
        std::string f;
        long long ticks = 0, nice = 0;
        for (int i = 3; i <= 19 && fields >> f; ++i) {
            if (i == 14 || i == 15) ticks += std::stoll(f);
            if (i == 19) nice = std::stoll(f);
        }
        (nice == 19 ? out.lowest : out.others) += ticks;
    }
    return out;
}

// Sign-ins at a real Argon2id cost through the HTTP front: the hashing is done by threads at the
// lowest priority, so that on busy cores it takes only the CPU the request threads leave, and
// the sign-ins are answered as before.
TEST(HashPriorityTest, SignInHashesRunAtTheLowestPriority) {
    Harness h(Store::Sqlite);
    ASSERT_TRUE(h.ok()) << h.error();
    // The same database and seed behind a backend that hashes at a cost worth measuring.
    h.client.reset();
    h.server->Stop();
    h.server->Wait();
    h.server.reset();
    h.backend.reset();
    BackendConfig config;
    config.data_dir = h.dir;
    config.payment_secret = "test-payment-secret";
    config.pwhash_ops = 3;
    config.pwhash_mem_bytes = 32u << 20;
    h.backend = std::make_unique<Backend>(
        *h.db, Environment{&h.clock, &h.random, &h.sms, &h.social, nullptr, nullptr}, config);
    ServerConfig sc;
    sc.port = 0;
    sc.internal_secret = h.secret;
    h.server = std::make_unique<HttpServer>(*h.backend, sc);
    std::string error;
    ASSERT_TRUE(h.server->Start(error)) << error;
    h.client = std::make_unique<HttpClient>(h.server->port());

    const std::string mobile = "9500000077";
    ASSERT_FALSE(h.NewPlayer(mobile, "right-pass").token.empty());
    const CpuByPriority before = ThreadCpu();
    for (const char* password : {"right-pass", "wrong-pass", "right-pass", "wrong-pass"}) {
        const json r = h.RpcRaw("createuserprofile",
                                {{"registerType", "Login"},
                                 {"userName", mobile},
                                 {"password", password},
                                 {"deviceId", "phone"}},
                                "", "phone")["Replies"][0];
        EXPECT_EQ(r["Status"], std::string(password) == "right-pass") << r.dump();
    }
    const CpuByPriority after = ThreadCpu();
    const long long lowest = after.lowest - before.lowest;
    const long long others = after.others - before.others;
    EXPECT_GT(lowest, 0) << "no CPU time at the lowest priority";
    EXPECT_GT(lowest, others) << "lowest " << lowest << " ticks, others " << others;
}

}  // namespace
}  // namespace korvani::api::test
