/*
 * Exercises the HTTP client over real loopback sockets and through a fake transport. The curl
 * tests install a CurlTransport, start a small server in a thread or child process, send a request
 * and pump engine frames until the completion callback has stored the response. Those callbacks
 * write into locals of the test by reference, so they must have fired before it ends. The last
 * test drives a coroutine instead and supplies the answer itself.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "../api/tls_test_support.h"
#include "engine/engine.h"
#include "engine/http.h"
#include "engine/object.h"
#include "test_support.h"

extern char** environ;

namespace korvani::engine {
namespace {

using testing::EngineTest;

// A one-shot HTTP server on 127.0.0.1: answers the first connection with `reply` and closes.
class OneShotServer {
  public:
    // The socket is bound and listening before the thread starts, so a client that connects before
    // accept is reached waits in the backlog instead of being refused.
    explicit OneShotServer(std::string reply) : reply_(std::move(reply)) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = 0;
        ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::listen(fd_, 1);
        socklen_t len = sizeof addr;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        thread_ = std::thread([this] {
            const int c = ::accept(fd_, nullptr, nullptr);
            if (c < 0) return;
            char buf[4096];
            std::string got;
            // A request may arrive in several reads, so text is collected until the blank line
            // that ends the headers. Body bytes are kept only if they came along with that read.
            while (got.find("\r\n\r\n") == std::string::npos) {
                const ssize_t n = ::read(c, buf, sizeof buf);
                if (n <= 0) break;
                got.append(buf, static_cast<std::size_t>(n));
            }
            // Stored before the reply goes out, so a test that has received the answer finds the
            // request already recorded.
            request_ = got;
            (void)!::write(c, reply_.data(), reply_.size());
            ::close(c);
        });
    }
    // Shutting the listening socket down makes a blocked accept return on Linux, so the thread
    // ends even if no client ever connected. Joining first would wait forever in that case.
    ~OneShotServer() {
        ::shutdown(fd_, SHUT_RDWR);
        ::close(fd_);
        if (thread_.joinable()) thread_.join();
    }
    int Port() const { return port_; }
    std::string Url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }
    const std::string& Request() const { return request_; }

  private:
    std::string reply_;
    int fd_ = -1;
    int port_ = 0;
    std::thread thread_;
    std::string request_;
};

class EngineHttpTest : public EngineTest {
  protected:
    void UseCurl() { E().SetHttpTransport(std::make_unique<CurlTransport>()); }
    // Runs engine frames until the condition holds. Real sockets need wall-clock time, so each
    // failed check sleeps 1 ms instead of racing through the frames.
    bool Pump(const std::function<bool()>& done) {
        return E().RunUntil(
            [&] {
                if (done()) return true;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                return false;
            },
            5000);
    }
};

TEST_F(EngineHttpTest, ErrorStatusReachesTheCallbackAsItsStatusLine) {
    UseCurl();
    OneShotServer server(
        "HTTP/1.1 404 Not Found\r\nContent-Length: 4\r\nConnection: close\r\n\r\nnope");
    std::optional<HttpResponse> got;
    auto req = Http::Get(server.Url("/version"));
    req->OnDone([&](const HttpResponse& r) { got = r; });
    ASSERT_TRUE(Pump([&] { return got.has_value(); }));
    // A 404 counts as a failure, yet the response still carries the status, the body and, as its
    // error, the status line without the line break.
    EXPECT_FALSE(got->ok);
    EXPECT_EQ(got->status, 404);
    EXPECT_EQ(got->error, "HTTP/1.1 404 Not Found");
    EXPECT_EQ(got->body, "nope");
}

TEST_F(EngineHttpTest, TransportErrorAndFormPost) {
    UseCurl();
    std::optional<HttpResponse> refused;
    OneShotServer probe("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok");
    const std::string dead = "http://127.0.0.1:1/";  // nothing listens on port 1
    Http::Get(dead, HttpTimeouts{2000, 3000})->OnDone([&](const HttpResponse& r) { refused = r; });
    std::optional<HttpResponse> posted;
    Http::PostForm(probe.Url("/login"), {{"mobile", "98 76"}, {"otp", "12&3"}})
        ->OnDone([&](const HttpResponse& r) { posted = r; });
    ASSERT_TRUE(Pump([&] { return refused && posted; }));
    EXPECT_FALSE(refused->ok);
    EXPECT_FALSE(refused->error.empty());
    EXPECT_EQ(refused->status, 0);
    EXPECT_TRUE(posted->ok);
    EXPECT_EQ(posted->body, "ok");
    EXPECT_NE(probe.Request().find("POST /login"), std::string::npos);
}

// `openssl s_server` on loopback with a throw-away certificate for 127.0.0.1, answering every
// GET with its status page.
class TlsProbeServer {
  public:
    explicit TlsProbeServer(const api::test::TestCertificates& certs) {
        // A free loopback port, given back for the server to take at once.
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        ::close(fd);
        std::vector<std::string> args = {"openssl", "s_server",
                                         "-quiet",  "-www",
                                         "-accept", "127.0.0.1:" + std::to_string(port_),
                                         "-cert",   certs.certificate_file,
                                         "-key",    certs.key_file};
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        // The argument array must end with a null pointer. Its entries point into the strings of
        // args, which therefore must stay alive and unchanged until the spawn call returns.
        argv.push_back(nullptr);
        if (posix_spawnp(&pid_, "openssl", nullptr, nullptr, argv.data(), environ) != 0) pid_ = -1;
        // Polls for up to 500 x 10 ms, about 5 seconds, until the child accepts connections; a
        // failed spawn leaves pid_ at -1 and skips the wait.
        for (int i = 0; i < 500 && pid_ > 0 && !Listening(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ~TlsProbeServer() {
        // Without this check a failed spawn would reach kill with -1, which signals every process
        // the user may signal.
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
    bool Listening() const {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<std::uint16_t>(port_));
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
        ::close(fd);
        return ok;
    }
    std::string Url() const { return "https://127.0.0.1:" + std::to_string(port_) + "/"; }

  private:
    pid_t pid_ = -1;
    int port_ = 0;
};

// The client's own HTTPS verifies the server: a certificate from a CA outside the trust anchor
// fails the request with the reason; the CA file setting (development pinning) makes the test
// certificate trusted.
TEST_F(EngineHttpTest, HttpsIsVerifiedAgainstTheTrustStoreOrTheCaFile) {
    UseCurl();
    char pattern[] = "/tmp/korvani-https-XXXXXX";
    // mkdtemp replaces the X's in place, which is why the pattern is a writable array and is read
    // as the path afterwards.
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::string dir = pattern;
    const auto certs = api::test::MakeTestCertificates(dir);
    ASSERT_EQ(certs.error, "");
    TlsProbeServer server(certs);
    ASSERT_TRUE(server.Listening());
    struct Case {
        std::string ca_file;
        bool ok;
    };
    for (const Case& c :
         {Case{"", false}, Case{certs.other_ca_file, false}, Case{certs.ca_file, true}}) {
        CurlTransport::SetCaFile(c.ca_file);
        std::optional<HttpResponse> got;
        Http::Get(server.Url(), HttpTimeouts{3000, 5000})->OnDone([&](const HttpResponse& r) {
            got = r;
        });
        ASSERT_TRUE(Pump([&] { return got.has_value(); })) << c.ca_file;
        EXPECT_EQ(got->ok, c.ok) << c.ca_file << ": " << got->error;
        if (c.ok) {
            EXPECT_EQ(got->status, 200);
        } else {
            EXPECT_NE(got->error.find("SSL certificate problem"), std::string::npos) << got->error;
        }
    }
    // The setting is static and outlives this test's transport, so it is set back for later tests.
    CurlTransport::SetCaFile("");
    std::filesystem::remove_all(dir);
}

class Fetcher : public Behaviour<Fetcher> {
  public:
    std::string result;
    // The URL is taken by value because the coroutine outlives the call that starts it; a
    // reference to the caller's temporary would dangle after the first suspension.
    Coroutine Fetch(std::string url) {
        const HttpResponse& r = co_await Await(Http::Get(url));
        result = r.ok ? r.body : "error: " + r.error;
    }
};

TEST_F(EngineHttpTest, CoroutineAwaitsAFakeAnswer) {
    // The cast needs the fixture's transport to be a FakeHttp, so UseCurl must not be called in
    // this test.
    auto& fake = static_cast<FakeHttp&>(E().HttpTransportRef());
    auto* f = GameObject::Create("F")->AddComponent<Fetcher>();
    f->StartCoroutine(f->Fetch("http://127.0.0.1/x"));
    // Three frames without an answer leave the coroutine suspended, with its one request still in
    // flight.
    E().RunFrames(3);
    EXPECT_EQ(f->result, "");
    ASSERT_EQ(fake.InFlight(), 1u);
    HttpResponse r;
    r.ok = true;
    r.status = 200;
    r.body = "hello";
    EXPECT_TRUE(fake.Answer("http://127.0.0.1/x", r));
    E().RunFrame();
    EXPECT_EQ(f->result, "hello");
}

}  // namespace
}  // namespace korvani::engine
