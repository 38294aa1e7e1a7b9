// The HTTP front's limits as an attacker meets them: bodies that never finish, more connections
// than it serves, request lines that are not HTTP. Each is answered with a status and a short
// text, never with silence, and the server keeps serving everyone else.
#include <gtest/gtest.h>

#include <thread>

#include "api_harness.h"
#include "raw_socket.h"

namespace korvani::api::test {
namespace {

constexpr std::size_t kBodyMax = 1u << 20;
constexpr int kAnswerMs = 5000;

class HttpLimitsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        h = std::make_unique<Harness>(Store::Sqlite);
        ASSERT_TRUE(h->ok()) << h->error();
    }
    // A second front on the same backend with small limits.
    void Serve(ServerConfig config) {
        config.port = 0;
        config.threads = 2;
        config.internal_secret = h->secret;
        server = std::make_unique<HttpServer>(*h->backend, config);
        std::string error;
        ASSERT_TRUE(server->Start(error)) << error;
        port = server->port();
    }
    void TearDown() override {
        if (server) {
            server->Stop();
            server->Wait();
        }
    }
    static std::string Get(const std::string& target) {
        return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    }
    static std::string UploadHeader(std::size_t length) {
        return "POST /api/UploadProfilePic HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: "
               "application/x-www-form-urlencoded\r\nContent-Length: " +
               std::to_string(length) + "\r\n\r\n";
    }
    std::unique_ptr<Harness> h;
    std::unique_ptr<HttpServer> server;
    std::uint16_t port = 0;
};

TEST_F(HttpLimitsTest, BodiesBeingReceivedShareOneBudget) {
    ServerConfig config;
    config.body_bytes_max = kBodyMax;
    config.bodies_bytes_max = 2 * kBodyMax;
    Serve(config);
    // Three uploads that never finish: the budget holds two of them.
    std::vector<RawConnection> slow;
    for (int i = 0; i < 3; ++i) {
        slow.emplace_back(port);
        ASSERT_TRUE(slow.back().ok());
        ASSERT_TRUE(slow.back().Send(UploadHeader(kBodyMax) + "Image="));
    }
    // Which of the three is refused is the server's choice; exactly one is, at once.
    int refused_at = -1;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kAnswerMs);
    while (refused_at < 0 && std::chrono::steady_clock::now() < end)
        for (int i = 0; i < 3 && refused_at < 0; ++i) {
            const std::string got = slow[i].Read(50);
            if (got.empty()) continue;
            refused_at = i;
            EXPECT_EQ(StatusOf(got), 503) << got;
            EXPECT_NE(got.find("Server busy"), std::string::npos) << got;
            EXPECT_NE(got.find("X-Content-Type-Options: nosniff"), std::string::npos) << got;
        }
    ASSERT_GE(refused_at, 0) << "no upload was refused";
    for (int i = 0; i < 3; ++i) {
        if (i != refused_at) {
            EXPECT_EQ(slow[i].Read(300), "") << i;
        }
    }

    // Web calls and small requests never wait for the budget.
    RawConnection small(port);
    small.Send(Get("/api/appversion"));
    EXPECT_EQ(StatusOf(small.Read(kAnswerMs)), 200);
    HttpClient rpc(port);
    auto call = rpc.Request("POST", "/rpc/betlist", R"({"Method":"x","Data":{}})",
                            {{"X-Korvani-Internal", h->secret}});
    EXPECT_EQ(call.status, 200);

    // An upload that finished gives its share back: a whole new one is read and answered.
    slow.erase(slow.begin() + (refused_at == 0 ? 1 : 0));
    for (int attempt = 0; attempt < 50; ++attempt) {
        RawConnection whole(port);
        whole.Send(UploadHeader(kBodyMax) + "Image=" + std::string(kBodyMax - 6, 'A'));
        const int status = StatusOf(whole.Read(kAnswerMs));
        if (status == 503) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            continue;
        }
        EXPECT_EQ(status, 401);  // read to its end, then refused for want of a sign-in
        return;
    }
    FAIL() << "the budget of a closed connection never came back";
}

TEST_F(HttpLimitsTest, ConnectionsPastTheLimitAreRefusedWithAnAnswer) {
    ServerConfig config;
    config.connections_max = 4;
    Serve(config);
    EXPECT_EQ(server->connections_max(), 4u);
    std::vector<RawConnection> idle;
    for (int i = 0; i < 4; ++i) {
        idle.emplace_back(port);
        ASSERT_TRUE(idle.back().ok());
    }
    // Accepted in order: the fifth is past the limit.
    RawConnection fifth(port);
    ASSERT_TRUE(fifth.ok());
    fifth.Send(Get("/api/appversion"));
    const std::string got = fifth.Read(kAnswerMs);
    EXPECT_EQ(StatusOf(got), 503) << got;
    EXPECT_NE(got.find("Server busy"), std::string::npos) << got;
    // The four still work.
    idle[0].Send(Get("/api/appversion"));
    EXPECT_EQ(StatusOf(idle[0].Read(kAnswerMs)), 200);
    // A closed connection makes room.
    idle.pop_back();
    for (int attempt = 0; attempt < 100; ++attempt) {
        RawConnection next(port);
        next.Send(Get("/api/appversion"));
        const int status = StatusOf(next.Read(kAnswerMs));
        if (status == 200) return;
        EXPECT_EQ(status, 503);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    FAIL() << "a closed connection never made room";
}

TEST_F(HttpLimitsTest, MalformedRequestsAreAnswered400) {
    const std::vector<std::string> requests = {
        "GARBAGE\r\n\r\n",
        "GET /api/appversion HTTP/9.9\r\nHost: x\r\n\r\n",
        "GET\r\n\r\n",
        "GET /api/appversion HTTP/1.1\r\nHost x\r\n\r\n",
        "GET /api/appversion HTTP/1.1\nHost: x\n\n",
        "POST /rpc/x HTTP/1.1\r\nContent-Length: 5\r\nContent-Length: 6\r\n\r\nabcde",
        "POST /rpc/x HTTP/1.1\r\nContent-Length: abc\r\n\r\n",
        "\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03",  // a TLS hello
    };
    for (const auto& request : requests) {
        RawConnection c(h->port);
        ASSERT_TRUE(c.ok());
        c.Send(request);
        const std::string got = c.Read(kAnswerMs);
        EXPECT_EQ(StatusOf(got), 400) << "for " << request.substr(0, 40) << ": " << got;
        EXPECT_NE(got.find("X-Content-Type-Options: nosniff"), std::string::npos) << got;
        EXPECT_NE(got.find("Bad request"), std::string::npos) << got;
    }
    RawConnection fine(h->port);
    fine.Send(Get("/api/appversion"));
    const std::string ok = fine.Read(kAnswerMs);
    EXPECT_EQ(StatusOf(ok), 200);
    EXPECT_NE(ok.find("X-Content-Type-Options: nosniff"), std::string::npos) << ok;
}

}  // namespace
}  // namespace korvani::api::test
