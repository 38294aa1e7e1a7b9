// The korvani-api program killed (SIGKILL) in the middle of a stream of stakes and settlements,
// restarted, and every request replayed: nothing is lost and nothing is paid twice. Then a
// SIGTERM stops it cleanly.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <soci/soci.h>
#include <sodium.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <mutex>
#include <thread>

#include "api_harness.h"

// Players are created and funded through the library in a temporary data directory, then the real
// server binary is spawned on that directory and client threads send it a stake and a settlement
// for each match. Match ids and bodies depend only on the match number, so the same lambda serves
// as first pass and as exact replay. The database is opened directly only while no server process
// runs: after the kill, to look for the settlements already answered, and after the clean stop, to
// compare balances with a computed total.
extern char** environ;

namespace korvani::api::test {
namespace {

constexpr int kPlayers = 8;
// A multiple of kPlayers, so the load is even: 240 / 8 gives each player 30 wins and 30 losses.
// The four threads take 60 matches each.
constexpr int kMatches = 240;
constexpr int kThreads = 4;
const std::string kSecret = "crash-test-secret-0123456789abcdef";

// Owns at most one child process at a time. Start and Kill may alternate on the same object, which
// is how the test restarts the server on unchanged data; the destructor kills whatever an early
// return from the test leaves running.
class ServerProcess {
  public:
    explicit ServerProcess(const std::string& dir) : dir_(dir) {}
    ~ServerProcess() { Kill(SIGKILL); }
    bool Start() {
        // A port file left by the previous run would satisfy the wait loop below at once with a
        // dead port, so it goes before the spawn.
        std::filesystem::remove(dir_ + "/port");
        std::vector<std::string> args = {KORVANI_API_BINARY,
                                         "--data-dir",
                                         dir_,
                                         "--port",
                                         "0",
                                         "--port-file",
                                         dir_ + "/port",
                                         "--threads",
                                         "4",
                                         "--log-level",
                                         "warn",
                                         "--internal-secret-file",
                                         dir_ + "/internal.secret"};
        // argv holds pointers into the strings of args, so args must stay alive and unchanged
        // until posix_spawn returns. The list has to end with a null pointer.
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        const std::string log = dir_ + "/server.log";
        // Descriptor 2 is the child's stderr. O_APPEND keeps the first run's log when the server
        // is started again.
        posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                         0600);
        const int rc = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (rc != 0) return false;
        // Waits up to 500 x 10 ms, about 5 seconds. The file is reopened on each pass because it
        // may not exist yet or may still be empty; the extraction then fails and the loop goes on.
        // After a timeout pid_ stays set, so the destructor still ends the child.
        for (int i = 0; i < 500; ++i) {
            std::ifstream in(dir_ + "/port");
            int port = 0;
            if (in >> port && port > 0) {
                port_ = static_cast<std::uint16_t>(port);
                return true;
            }
            usleep(10000);
        }
        return false;
    }
    // Returns the exit status (or -1).
    int Kill(int signal) {
        // Makes a second call harmless: the destructor runs after an explicit Kill and must not
        // signal a process id that has already been reaped.
        if (pid_ <= 0) return -1;
        ::kill(pid_, signal);
        int status = 0;
        // Blocks until the child is gone, so callers may open its database or start a successor
        // straight afterwards. The status is the raw wait value, to be read with WIFEXITED and
        // WEXITSTATUS.
        waitpid(pid_, &status, 0);
        pid_ = -1;
        return status;
    }
    std::uint16_t port() const { return port_; }

  private:
    std::string dir_;
    pid_t pid_ = -1;
    std::uint16_t port_ = 0;
};

TEST(CrashTest, KilledMidStreamLosesAndDoublesNothing) {
    ASSERT_EQ(sodium_init() >= 0, true);
    const std::string dir = MakeTempDir("korvani-crash-");
    std::vector<std::string> players;
    {
        // Players and their gold, prepared through the library on the same data directory.
        Harness setup(Store::Sqlite);
        // The harness lends the backend its clock, random source and senders, and is declared
        // first so that it outlives the backend. The enclosing block closes this database handle
        // before the server opens the same directory.
        ASSERT_TRUE(setup.ok()) << setup.error();
        std::string error;
        auto db = Database::Open("", dir, 2, error);
        ASSERT_TRUE(db) << error;
        BackendConfig config;
        config.data_dir = dir;
        // The cheapest password hashing libsodium accepts, as eight signups need no strength here.
        config.pwhash_ops = crypto_pwhash_OPSLIMIT_MIN;
        config.pwhash_mem_bytes = crypto_pwhash_MEMLIMIT_MIN;
        Backend backend(
            *db, {&setup.clock, &setup.random, &setup.sms, &setup.social, &setup.receipts}, config);
        std::ifstream seed(SeedFile());
        ASSERT_TRUE(backend.Seed(json::parse(seed), error)) << error;
        for (int i = 0; i < kPlayers; ++i) {
            const std::string mobile = "94000000" + std::to_string(10 + i);
            auto r = json::parse(backend
                                     .Rpc("createuserprofile",
                                          json{{"Data",
                                                {{"registerType", "Signup"},
                                                 {"userName", "crash" + std::to_string(i)},
                                                 {"password", "secret1"},
                                                 {"emailid", "c@example.com"},
                                                 {"MobileNo", mobile}}}}
                                              .dump(),
                                          {})
                                     .replies[0]);
            const std::string user = r["Data"]["UserId"];
            auto v = backend.Rpc(
                "otpvarification",
                json{{"Data",
                      {{"UserId", user}, {"MobileNo", mobile}, {"OTP", setup.LastCode(mobile)}}}}
                    .dump(),
                {});
            ASSERT_FALSE(v.bind_user_id.empty());
            // Amounts are in hundredths, so this grants 100000 gold.
            ASSERT_TRUE(backend.GrantGold(user, 100000 * 100, Purse::Deposit, "crash", error))
                << error;
            players.push_back(user);
        }
    }
    std::ofstream(dir + "/internal.secret") << kSecret << "\n";
    std::filesystem::permissions(dir + "/internal.secret", std::filesystem::perms::owner_read |
                                                               std::filesystem::perms::owner_write);

    // Settlements answered Ok before the kill: each must be in the database the kill left.
    std::mutex answered_mutex;
    std::vector<std::string> answered;
    // Plays all matches and returns how many failed. With must_succeed false a thread stops at its
    // first failure, since the server is expected to vanish; with true it carries on and reports
    // only the first failure in detail. A null done leaves the answered list untouched.
    auto run = [&](std::uint16_t port, std::atomic<int>* done, bool must_succeed) {
        std::vector<std::thread> threads;
        std::atomic<int> failures{0};
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&, t] {
                HttpClient c(port);
                // Threads stride through the matches without overlap: thread 1 takes 1, 5, 9 and
                // so on.
                for (int m = t; m < kMatches; m += kThreads) {
                    const std::string id = "crash-" + std::to_string(m);
                    // Neighbours in a ring: match 7 pairs player 7 with player 0. The first always
                    // ranks first.
                    const std::string p1 = players[m % kPlayers], p2 = players[(m + 1) % kPlayers];
                    json stake = {{"MatchId", id},  {"BetId", "on-100"},
                                  {"RoomName", id}, {"GameMode", "Classic"},
                                  {"MaxPlayer", 2}, {"Players", {p1, p2}}};
                    json settle = {
                        {"MatchId", id},
                        {"BetId", "on-100"},
                        {"MaxPlayer", 2},
                        {"Ranks", {{{"UserId", p1}, {"Rank", 1}}, {{"UserId", p2}, {"Rank", 2}}}}};
                    auto s = c.Request("POST", "/internal/match/stake", stake.dump(),
                                       {{"X-Korvani-Internal", kSecret}});
                    // A match is settled only once its stake was answered with 200.
                    auto e = s.status == 200
                                 ? c.Request("POST", "/internal/match/settle", settle.dump(),
                                             {{"X-Korvani-Internal", kSecret}})
                                 : HttpResult{};
                    if (s.status != 200 || e.status != 200 || !s.Json().value("Ok", false) ||
                        !e.Json().value("Ok", false)) {
                        if (failures++ == 0 && must_succeed)
                            ADD_FAILURE() << s.status << " " << s.body << " / " << e.body;
                        if (!must_succeed) return;
                        continue;
                    }
                    if (done) {
                        std::lock_guard lock(answered_mutex);
                        // The id is stored before the counter rises, so a count of 60 means at
                        // least 60 ids are listed.
                        answered.push_back(id);
                        ++*done;
                    }
                }
            });
        }
        for (auto& th : threads)
            th.join();
        return failures.load();
    };

    ServerProcess server(dir);
    ASSERT_TRUE(server.Start());
    std::atomic<int> done{0};
    std::atomic<bool> finished{false};
    std::thread killer([&] {
        // Strikes once a quarter of the matches, 60, are answered. The finished flag lets the
        // thread leave if the clients stop earlier, so that the join below cannot hang.
        while (done < kMatches / 4 && !finished)
            usleep(500);
        server.Kill(SIGKILL);
    });
    run(server.port(), &done, false);
    finished = true;
    killer.join();
    EXPECT_GT(done.load(), 0);
    EXPECT_LT(done.load(), kMatches) << "the server was killed too late to test anything";
    {
        std::string error;
        auto killed = Database::Open("", dir, 1, error);
        ASSERT_TRUE(killed) << error;
        killed->Read([&](soci::session& sql) {
            for (const auto& id : answered) {
                // Declared inside the loop so that a missing row leaves it empty instead of
                // keeping the previous match's state.
                std::string state;
                sql << "SELECT state FROM matches WHERE match_id = :m", soci::use(id),
                    soci::into(state);
                EXPECT_EQ(state, "settled") << id << " was answered, then lost in the kill";
            }
        });
    }

    // The port is asked for afresh, so it may differ from the first run's and is read again below.
    ASSERT_TRUE(server.Start());
    EXPECT_EQ(run(server.port(), nullptr, true), 0);  // every request, replayed, succeeds
    const int status = server.Kill(SIGTERM);
    // Requires the server to exit by itself with code 0; a death by the signal would make
    // WIFEXITED false.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;

    std::string error;
    auto db = Database::Open("", dir, 1, error);
    ASSERT_TRUE(db) << error;
    ManualClock clock;
    SodiumRandom random;
    OutboxSmsSender sms;
    RefusingSocialVerifier social;
    RefusingReceiptVerifier receipts;
    BackendConfig config;
    config.data_dir = dir;
    Backend check(*db, {&clock, &random, &sms, &social, &receipts}, config);
    const auto audit = check.Audit();
    EXPECT_EQ(audit.entries_sum, 0);
    EXPECT_EQ(audit.mismatched_accounts, 0);
    EXPECT_EQ(audit.negative_players, 0);
    for (int i = 0; i < kPlayers; ++i) {
        // Each player sits in the matches m ≡ i and m ≡ i-1 (mod kPlayers), winning the first.
        long long wins = 0, plays = 0;
        for (int m = 0; m < kMatches; ++m) {
            if (m % kPlayers == i) ++wins, ++plays;
            if ((m + 1) % kPlayers == i) ++plays;
        }
        // Each play costs 100 and each win pays 180 of the 200 staked; the 600 is what an account
        // holds besides the grant. With 30 wins and 60 plays this is 10060000 + 540000 - 600000 =
        // 10000000 hundredths. A settlement paid twice or a stake lost would shift it.
        const Minor expected = (600 + 100000) * 100 + wins * 180 * 100 - plays * 100 * 100;
        EXPECT_EQ(check.BalancesOf(players[i])->Total(), expected) << "player " << i;
    }
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

}  // namespace
}  // namespace korvani::api::test
