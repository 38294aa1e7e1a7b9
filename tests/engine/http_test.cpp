#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "engine/engine.h"
#include "engine/http.h"
#include "engine/object.h"
#include "test_support.h"

namespace korvani::engine {
namespace {

using testing::EngineTest;

// A one-shot HTTP server on 127.0.0.1: answers the first connection with `reply` and closes.
class OneShotServer {
  public:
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
            while (got.find("\r\n\r\n") == std::string::npos) {
                const ssize_t n = ::read(c, buf, sizeof buf);
                if (n <= 0) break;
                got.append(buf, static_cast<std::size_t>(n));
            }
            request_ = got;
            (void)!::write(c, reply_.data(), reply_.size());
            ::close(c);
        });
    }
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

class Fetcher : public Behaviour<Fetcher> {
  public:
    std::string result;
    Coroutine Fetch(std::string url) {
        const HttpResponse& r = co_await Await(Http::Get(url));
        result = r.ok ? r.body : "error: " + r.error;
    }
};

TEST_F(EngineHttpTest, CoroutineAwaitsAFakeAnswer) {
    auto& fake = static_cast<FakeHttp&>(E().HttpTransportRef());
    auto* f = GameObject::Create("F")->AddComponent<Fetcher>();
    f->StartCoroutine(f->Fetch("http://127.0.0.1/x"));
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
