// The korvani-relay program killed (SIGKILL) in the middle of a paid match and started again:
// nothing of the relay survives to refund the stakes, so the backend does it once the dead
// process's lease has run out. Two `korvani --headless --auto-play --fee 10` players reach the
// table the way a player does; the backend is the real one (SQLite) in this test process, its
// clock the harness's manual one, so the lease ends when the test says.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <soci/soci.h>
#include <spawn.h>
#include <spdlog/sinks/ringbuffer_sink.h>
#include <spdlog/spdlog.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/asio.hpp>
#include <filesystem>
#include <fstream>
#include <thread>

#include "online_fixture.h"

extern char** environ;

namespace korvani::online::testing {
namespace {

using nlohmann::json;
namespace asio = boost::asio;
using tcp = asio::ip::tcp;

const char* const kCrashPassword = "secret1";

std::uint16_t FreePort() {
    asio::io_context io;
    tcp::acceptor acceptor(io, tcp::endpoint(asio::ip::address_v4::loopback(), 0));
    return acceptor.local_endpoint().port();
}

bool Accepts(std::uint16_t port) {
    asio::io_context io;
    tcp::socket socket(io);
    boost::system::error_code ec;
    socket.connect(tcp::endpoint(asio::ip::address_v4::loopback(), port), ec);
    return !ec;
}

// One korvani-relay process with the referee, against the test's backend.
class RelayProcess {
  public:
    RelayProcess(std::uint16_t backend_port, const std::string& secret_file, const std::string& dir)
        : backend_port_(backend_port), secret_file_(secret_file), dir_(dir) {}
    ~RelayProcess() { Kill(SIGKILL); }

    bool Start() {
        port_ = FreePort();
        const std::string status_port = std::to_string(FreePort());
        std::vector<std::string> args = {
            KORVANI_RELAY_BINARY, "--port", std::to_string(port_), "--status-port", status_port,
            "--backend", "http://127.0.0.1:" + std::to_string(backend_port_) + "/",
            "--internal-secret-file", secret_file_, "--data-dir", dir_, "--threads", "2",
            // The headless players run on a fast virtual clock; the referee's pauses shrink too.
            "--referee-pace-percent", "5", "--messages-per-second-max", "1000",
            "--messages-burst-max", "2000"};
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        const std::string log = dir_ + "/relay.log";
        posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                         0600);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        const int rc = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (rc != 0) return false;
        return WaitFor([&] { return Accepts(port_); }, 20000);
    }
    void Kill(int signal) {
        if (pid_ <= 0) return;
        ::kill(pid_, signal);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    std::uint16_t port() const { return port_; }

  private:
    std::uint16_t backend_port_;
    std::string secret_file_;
    std::string dir_;
    pid_t pid_ = -1;
    std::uint16_t port_ = 0;
};

class RelayCrashTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(backend.ok()) << backend.error();
        dir = api::test::MakeTempDir("korvani-relay-crash");
        secret_file = dir + "/internal.secret";
        std::ofstream(secret_file) << backend.secret << "\n";
        std::filesystem::permissions(
            secret_file, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
        log = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(256);
        spdlog::default_logger()->sinks().push_back(log);
    }
    void TearDown() override {
        auto& sinks = spdlog::default_logger()->sinks();
        sinks.erase(std::remove(sinks.begin(), sinks.end(), log), sinks.end());
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }
    long long Count(const std::string& query) {
        long long n = 0;
        backend.db->Read([&](soci::session& sql) { sql << query, soci::into(n); });
        return n;
    }
    std::string CurrentRoom(const std::string& user) {
        std::string room;
        backend.db->Read([&](soci::session& sql) {
            sql << "SELECT room FROM current_rooms WHERE user_id = :u", soci::use(user),
                soci::into(room);
        });
        return room;
    }
    double Gold(const std::string& user) {
        return static_cast<double>(backend.backend->BalancesOf(user)->Total()) / 100;
    }
    bool Logged(const std::string& text) {
        for (const auto& line : log->last_formatted())
            if (line.find(text) != std::string::npos) return true;
        return false;
    }

    api::test::Harness backend{api::test::Store::Sqlite};
    std::string dir, secret_file;
    std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> log;
};

TEST_F(RelayCrashTest, StakesOfAMatchCutByAKilledRelayComeBackOnceItsLeaseEnds) {
    const auto one = backend.NewPlayer("9400000201", kCrashPassword);
    const auto two = backend.NewPlayer("9400000202", kCrashPassword);
    ASSERT_FALSE(one.user_id.empty());
    ASSERT_FALSE(two.user_id.empty());
    const double one_start = Gold(one.user_id), two_start = Gold(two.user_id);

    RelayProcess relay(backend.port, secret_file, dir);
    ASSERT_TRUE(relay.Start());
    ASSERT_TRUE(WaitFor([&] { return Count("SELECT COUNT(*) FROM relay_leases") == 1; }, 20000));
    const PlayerWay fee{.fee = 10, .backend_port = backend.port};
    auto first =
        std::make_unique<Player>(one.mobile, kCrashPassword, relay.port(), fee, dir + "/first");
    ASSERT_EQ(Count("SELECT COUNT(*) FROM relay_leases"), 1);
    // The first waits at a table of its own before the second looks for one.
    ASSERT_TRUE(WaitFor(
        [&] { return first->Output().find("auto-play: at the table") != std::string::npos; },
        60000))
        << first->Output();
    auto second =
        std::make_unique<Player>(two.mobile, kCrashPassword, relay.port(), fee, dir + "/second");

    // The match has started: staked, and both players' "currentroom" names its room.
    ASSERT_TRUE(WaitFor(
        [&] {
            return Count("SELECT COUNT(*) FROM matches WHERE state = 'staked'") == 1 &&
                   !CurrentRoom(one.user_id).empty() && !CurrentRoom(two.user_id).empty();
        },
        90000))
        << first->Output() << second->Output();
    EXPECT_DOUBLE_EQ(Gold(one.user_id), one_start - 10);
    EXPECT_DOUBLE_EQ(Gold(two.user_id), two_start - 10);
    std::string match_id, room;
    backend.db->Read([&](soci::session& sql) {
        sql << "SELECT match_id, room_name FROM matches", soci::into(match_id), soci::into(room);
    });
    EXPECT_EQ(CurrentRoom(one.user_id), room);
    // A few turns into it.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));

    relay.Kill(SIGKILL);
    // The phones give the game up (they would otherwise look for a new table on the new relay).
    first.reset();
    second.reset();
    // Started again, it is another instance: it never renews the lease of the match it lost.
    ASSERT_TRUE(relay.Start());
    ASSERT_TRUE(WaitFor([&] { return Count("SELECT COUNT(*) FROM relay_leases") == 2; }, 20000));
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_EQ(Count("SELECT COUNT(*) FROM matches WHERE state = 'staked'"), 1)
        << "refunded before its lease ended";

    // The lease runs out: within the backend's next look (every second) the stakes are back.
    backend.clock.AdvanceMs(backend.backend->config().relay_lease_ms + 1);
    ASSERT_TRUE(WaitFor(
        [&] { return Count("SELECT COUNT(*) FROM matches WHERE state = 'refunded'") == 1; }, 5000));
    EXPECT_DOUBLE_EQ(Gold(one.user_id), one_start);
    EXPECT_DOUBLE_EQ(Gold(two.user_id), two_start);
    EXPECT_EQ(CurrentRoom(one.user_id), "");
    EXPECT_EQ(CurrentRoom(two.user_id), "");
    // The line follows the commit that the reads above already see (on SQLite the commit may be
    // another writer's, of a group), so it may come a moment later.
    EXPECT_TRUE(WaitFor([&] { return Logged("stakes of match " + match_id); }, 5000))
        << "the refund is logged";
    EXPECT_TRUE(backend.LedgerBalanced());
    EXPECT_EQ(Count("SELECT balance FROM ledger_accounts WHERE account_id = 'house:escrow'"), 0);
    EXPECT_TRUE(backend.backend->StuckStakes(backend.clock.NowMs()).empty());
}

}  // namespace
}  // namespace korvani::online::testing
