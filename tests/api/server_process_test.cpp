// The korvani-api program as an operator starts it: the files it leaves in its data directory
// are the owner's alone whatever the umask, and with every descriptor it may open in use it
// neither spins nor stops serving once connections go away.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <thread>

#include "api_harness.h"
#include "raw_socket.h"

extern char** environ;

namespace korvani::api::test {
namespace {

const std::string kSecret = "process-test-secret-0123456789abcdef";

// korvani-api started through the shell, so that the test can set its umask and limits.
class Program {
  public:
    Program(std::string dir, std::string shell_setup)
        : dir_(std::move(dir)), setup_(std::move(shell_setup)) {}
    ~Program() { Stop(); }
    bool Start(const std::string& extra_flags = "") {
        std::filesystem::remove(port_file_);
        const std::string command = setup_ + "; exec " + KORVANI_API_BINARY + " --data-dir " +
                                    dir_ + " --port 0 --port-file " + port_file_ +
                                    " --threads 2 --fast-password-hash --log-level warn" +
                                    " --internal-secret-file " + secret_file_ + " " + extra_flags +
                                    " 2>>" + log_;
        std::vector<std::string> args = {"/bin/sh", "-c", command};
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
        for (int i = 0; i < 1000; ++i) {
            std::ifstream in(port_file_);
            int port = 0;
            if (in >> port && port > 0) {
                port_ = static_cast<std::uint16_t>(port);
                return true;
            }
            usleep(10000);
        }
        return false;
    }
    void Stop() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
    }
    std::uint16_t port() const { return port_; }
    pid_t pid() const { return pid_; }
    // CPU seconds the process has used so far.
    double CpuSeconds() const {
        std::ifstream in("/proc/" + std::to_string(pid_) + "/stat");
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const auto close = text.rfind(')');
        if (close == std::string::npos) return -1;
        std::istringstream rest(text.substr(close + 2));
        std::string field;
        // After the name: state is field 3; utime and stime are fields 14 and 15.
        for (int i = 3; i < 14; ++i)
            rest >> field;
        long utime = 0, stime = 0;
        rest >> utime >> stime;
        return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
    }
    std::string Log() const {
        std::ifstream in(log_);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    // A web call as the relay forwards it; the status line's code and the body.
    std::pair<int, std::string> Call(const std::string& name, const json& data) {
        RawConnection c(port_);
        const std::string body = json{{"Method", name}, {"Data", data}}.dump();
        c.Send("POST /rpc/" + name + " HTTP/1.1\r\nHost: x\r\nX-Korvani-Internal: " + kSecret +
               "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
        const std::string got = c.Read(10000);
        const auto at = got.find("\r\n\r\n");
        return {StatusOf(got), at == std::string::npos ? "" : got.substr(at + 4)};
    }

  private:
    std::string dir_;
    std::string setup_;
    std::string port_file_ = dir_ + ".port";
    std::string secret_file_ = dir_ + ".secret";
    std::string log_ = dir_ + ".log";
    pid_t pid_ = -1;
    std::uint16_t port_ = 0;
};

class ServerProcessTest : public ::testing::Test {
  protected:
    void SetUp() override {
        base = MakeTempDir("korvani-process-");
        ASSERT_FALSE(base.empty());
        dir = base + "/data";  // not there yet: the server makes it
        std::ofstream(dir + ".secret") << kSecret << "\n";
    }
    void TearDown() override {
        std::error_code ec;
        std::filesystem::remove_all(base, ec);
    }
    static int Mode(const std::string& path) {
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0) return -1;
        return static_cast<int>(st.st_mode & 0777);
    }
    std::string base, dir;
};

TEST_F(ServerProcessTest, DataDirectoryIsTheOwnersAlone) {
    Program program(dir, "umask 000");
    ASSERT_TRUE(program.Start()) << program.Log();
    // A sign-up writes the database and puts a live code into the outbox.
    auto [status, body] = program.Call("createuserprofile", {{"registerType", "Signup"},
                                                             {"userName", "owner"},
                                                             {"password", "secret1"},
                                                             {"emailid", "o@example.com"},
                                                             {"MobileNo", "9600000001"}});
    ASSERT_EQ(status, 200) << body;
    ASSERT_TRUE(json::parse(body)["Replies"][0]["Status"]) << body;
    const std::vector<std::pair<std::string, int>> expected = {
        {"", 0700},
        {"/uploads", 0700},
        {"/uploads/profile", 0700},
        {"/korvani.db", 0600},
        {"/korvani.db-wal", 0600},
        {"/korvani.db-shm", 0600},
        {"/sms-outbox.jsonl", 0600},
    };
    auto check = [&](const char* when) {
        for (const auto& [name, mode] : expected)
            EXPECT_EQ(Mode(dir + name), mode) << when << ": " << dir + name;
    };
    check("new");
    program.Stop();

    // An installation from before: everything readable by all. The next start tightens it.
    for (const auto& [name, mode] : expected)
        ::chmod((dir + name).c_str(), mode == 0700 ? 0755 : 0644);
    ASSERT_TRUE(program.Start()) << program.Log();
    check("after a restart");
}

TEST_F(ServerProcessTest, OutOfDescriptorsItNeitherSpinsNorStops) {
    // Room for the database and a handful of connections only.
    Program program(dir, "ulimit -n 48");
    ASSERT_TRUE(program.Start("--connections-max 100000")) << program.Log();
    ASSERT_EQ(program.Call("betlist", {}).first, 200) << program.Log();
    std::vector<RawConnection> held;
    for (int i = 0; i < 120; ++i)
        held.emplace_back(program.port());  // the kernel accepts them into the backlog
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const double before = program.CpuSeconds();
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const double used = program.CpuSeconds() - before;
    // A loop retrying the failing accept burns a whole core; waiting costs next to nothing.
    EXPECT_LT(used, 0.5) << "CPU seconds in 2 s with every descriptor in use";

    // Extra connections were answered "busy" or wait in the backlog; once they go, it serves.
    held.clear();
    int status = 0;
    for (int attempt = 0; attempt < 100 && status != 200; ++attempt) {
        status = program.Call("betlist", {}).first;
        if (status != 200) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(status, 200) << program.Log();
}

}  // namespace
}  // namespace korvani::api::test
