// What a few hostile connections can make the relay hold: a client that floods and never reads
// its answers is dropped before its queue grows large, all queues together stay inside the
// service's budget, a client over its message rate hears one error per interval, and connections
// that do not sign in are limited in number and in time. The clients here speak raw WebSocket,
// the way an attacker's would, so they can stop reading.
#include <atomic>
#include <functional>
#include <thread>
#include <utility>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include "relay_harness.h"
#include "relayclient/protocol.h"

namespace korvani::relay::testing {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
namespace code = relayclient::error_code;

// A WebSocket client with nothing of the game's client: it writes what it is told and reads only
// when asked.
class RawClient {
  public:
    // `receive_buffer_bytes` > 0 shrinks the socket's receive buffer, so a client that does not
    // read stops the relay's writes soon.
    bool Open(std::uint16_t port, int receive_buffer_bytes = 0) {
        beast::error_code ec;
        auto& socket = ws_.next_layer();
        socket.open(tcp::v4(), ec);
        if (receive_buffer_bytes > 0)
            socket.set_option(asio::socket_base::receive_buffer_size(receive_buffer_bytes), ec);
        socket.connect(tcp::endpoint(asio::ip::address_v4::loopback(), port), ec);
        if (ec) return false;
        ws_.handshake("127.0.0.1", "/", ec);
        if (ec) return false;
        ws_.text(true);
        return true;
    }
    bool Send(const json& message) {
        beast::error_code ec;
        ws_.write(asio::buffer(message.dump()), ec);
        return !ec;
    }
    bool Hello(const std::string& token = "") {
        json hello{
            {"op", "hello"}, {"protocol", relayclient::kProtocolVersion}, {"game_version", "v2.1"}};
        if (!token.empty()) hello["token"] = token;
        return Send(hello);
    }
    // Everything that arrives within `how_long` (or until the relay closes the connection). The
    // stream is done with afterwards.
    std::vector<json> ReadFor(std::chrono::milliseconds how_long) {
        std::vector<json> messages;
        beast::flat_buffer buffer;
        std::function<void()> next = [&] {
            ws_.async_read(buffer, [&](beast::error_code ec, std::size_t) {
                if (ec) {
                    closed_ = ec != asio::error::operation_aborted;
                    return;
                }
                messages.push_back(
                    json::parse(beast::buffers_to_string(buffer.data()), nullptr, false));
                buffer.consume(buffer.size());
                next();
            });
        };
        next();
        io_.run_for(how_long);
        if (!io_.stopped()) {
            beast::error_code ignored;
            ws_.next_layer().cancel(ignored);
            io_.run();
        }
        return messages;
    }
    bool closed() const { return closed_; }

  private:
    asio::io_context io_;
    websocket::stream<tcp::socket> ws_{io_};
    bool closed_ = false;
};

int CountErrors(const std::vector<json>& messages, int error_code) {
    int n = 0;
    for (const auto& m : messages)
        n += m.value("op", "") == "error" && m.value("code", 0) == error_code;
    return n;
}

bool HasClosing(const std::vector<json>& messages, std::string_view cause) {
    for (const auto& m : messages)
        if (m.value("op", "") == "closing" && m.value("cause", "") == cause) return true;
    return false;
}

class RelayFlood : public RelayTest {};

// Sends web calls as fast as the rate allows and reads nothing, until the relay drops it.
class Flooder {
  public:
    Flooder(std::uint16_t port, const std::string& user) {
        ok_ = client_.Open(port, 4096) && client_.Hello("tok-" + user);
        thread_ = std::thread([this] {
            const json call{{"op", "rpc"}, {"method", "big"}, {"request", "{}"}};
            while (!stop_ && client_.Send(call))
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        });
    }
    ~Flooder() {
        stop_ = true;
        thread_.join();
    }
    bool ok() const { return ok_; }

  private:
    RawClient client_;
    bool ok_ = false;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

TEST_F(RelayFlood, ClientsThatDoNotReadAreDroppedBeforeTheirAnswersPileUp) {
    constexpr std::size_t kKiB = 1024;
    constexpr std::size_t kReplyBytes = 32 * kKiB;
    struct Case {
        const char* name;
        std::size_t queue_bytes_max;  // per connection
        std::size_t total_bytes_max;  // all connections
        int write_timeout_ms;
        int flooders;
        std::size_t bound;  // the most all queues together may hold
    };
    const Case cases[] = {
        // The queue of one connection is full.
        {"queue limit", 256 * kKiB, 64 << 20, 60000, 1, 256 * kKiB + kReplyBytes},
        // Its queue has room, but a write has waited too long for the peer to read.
        {"write timeout", 64 << 20, 64 << 20, 300, 1, 64 << 20},
        // Each is inside its own limit; together they spend the service's budget.
        {"service budget", 1 << 20, 512 * kKiB, 60000, 4, 512 * kKiB + 4 * (kReplyBytes + 512)},
    };
    // Every web call is answered with a big reply.
    backend.SetHandler([](const BackendHit& hit) -> std::pair<int, json> {
        if (hit.path != "/rpc/big") return FakeBackend::DefaultAnswer(hit);
        json reply{{"Status", true},
                   {"Message", std::string(kReplyBytes, 'x')},
                   {"Method", "big"},
                   {"ActionCode", 0},
                   {"Data", json::object()}};
        return {200, {{"Replies", json::array({reply})}}};
    });
    config.messages_per_second_max = 200;
    config.messages_burst_max = 200;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        config.outgoing_bytes_max = c.queue_bytes_max;
        config.outgoing_bytes_total_max = c.total_bytes_max;
        config.write_timeout_ms = c.write_timeout_ms;
        StartRelay();
        Probe* reader = Connect("reader");
        std::vector<std::unique_ptr<Flooder>> flooders;
        for (int i = 0; i < c.flooders; ++i) {
            flooders.push_back(
                std::make_unique<Flooder>(relay->Port(), "flood" + std::to_string(i)));
            ASSERT_TRUE(flooders.back()->ok());
        }
        std::int64_t most_queued = 0;
        const bool dropped = WaitUntil(
            [&] {
                most_queued = std::max(most_queued, relay->metrics().outgoing_bytes.load());
                return relay->metrics().slow_drops.load() == static_cast<std::uint64_t>(c.flooders);
            },
            std::chrono::milliseconds(15000));
        EXPECT_TRUE(dropped) << relay->metrics().slow_drops.load() << " dropped";
        EXPECT_LE(most_queued, static_cast<std::int64_t>(c.bound));
        if (c.write_timeout_ms < 1000) {
            EXPECT_LT(most_queued, static_cast<std::int64_t>(4 << 20));
        }
        EXPECT_TRUE(WaitUntil([&] { return relay->metrics().connections.load() == 1; }));
        EXPECT_TRUE(WaitUntil([&] { return relay->metrics().outgoing_bytes.load() == 0; }));
        // A player who reads is served throughout.
        reader->client.WebRpc("getuserdata", "{}");
        EXPECT_TRUE(WaitUntil([&] { return reader->rec.rpc_replies.size() == 1; }));
        flooders.clear();
        probes.clear();
        relay->Stop(std::chrono::milliseconds(500));
        relay.reset();
    }
}

TEST_F(RelayFlood, AFloodOverTheRateHearsOneErrorPerInterval) {
    config.messages_per_second_max = 60;
    config.messages_burst_max = 120;
    config.rate_error_interval_ms = 1000;
    StartRelay();
    RawClient client;
    ASSERT_TRUE(client.Open(relay->Port()));
    ASSERT_TRUE(client.Hello("tok-alice"));
    const json ping{{"op", "ping"}};
    for (int i = 0; i < 600; ++i)
        ASSERT_TRUE(client.Send(ping));
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    for (int i = 0; i < 600; ++i)
        ASSERT_TRUE(client.Send(ping));
    const auto messages = client.ReadFor(std::chrono::milliseconds(800));
    int pongs = 0;
    for (const auto& m : messages)
        pongs += m.value("op", "") == "pong";
    // The burst and what the rate refilled were answered; of the ~1,000 dropped pings, one in
    // each interval was told so.
    EXPECT_GE(pongs, 120);
    EXPECT_LT(pongs, 400);
    EXPECT_EQ(CountErrors(messages, code::kRateLimited), 2);
    EXPECT_FALSE(client.closed());
}

TEST_F(RelayFlood, ConnectionsThatDoNotSignInAreLimitedInNumberAndTime) {
    config.anonymous_connections_max = 3;
    config.hello_timeout_ms = 400;
    config.sign_in_timeout_ms = 800;
    StartRelay();
    RawClient signs_in, quiet1, quiet2, refused;
    ASSERT_TRUE(signs_in.Open(relay->Port()));
    ASSERT_TRUE(quiet1.Open(relay->Port()));
    ASSERT_TRUE(quiet2.Open(relay->Port()));
    EXPECT_EQ(relay->metrics().anonymous_connections.load(), 3);
    EXPECT_FALSE(refused.Open(relay->Port())) << "a fourth connection not signed in";

    // Signing in frees a place.
    ASSERT_TRUE(signs_in.Hello("tok-alice"));
    ASSERT_TRUE(WaitUntil([&] { return relay->metrics().anonymous_connections.load() == 2; }));
    RawClient anonymous;
    ASSERT_TRUE(anonymous.Open(relay->Port()));
    ASSERT_TRUE(anonymous.Hello());

    // Without hello a connection lasts hello_timeout_ms; anonymous after it, sign_in_timeout_ms.
    const auto quiet = quiet1.ReadFor(std::chrono::milliseconds(3000));
    EXPECT_TRUE(quiet1.closed());
    EXPECT_TRUE(HasClosing(quiet, relayclient::close_cause::kHelloTimeout));
    const auto unsigned_in = anonymous.ReadFor(std::chrono::milliseconds(3000));
    EXPECT_TRUE(anonymous.closed());
    ASSERT_FALSE(unsigned_in.empty());
    EXPECT_EQ(unsigned_in.front().value("auth", ""), "anonymous");
    EXPECT_TRUE(HasClosing(unsigned_in, relayclient::close_cause::kSignInTimeout));
    quiet2.ReadFor(std::chrono::milliseconds(3000));
    EXPECT_TRUE(quiet2.closed());
    EXPECT_TRUE(WaitUntil([&] { return relay->metrics().anonymous_connections.load() == 0; }));

    // The signed-in connection stays.
    ASSERT_TRUE(signs_in.Send({{"op", "ping"}}));
    const auto signed_in = signs_in.ReadFor(std::chrono::milliseconds(500));
    EXPECT_FALSE(signs_in.closed());
    ASSERT_EQ(signed_in.size(), 2u);
    EXPECT_EQ(signed_in[0].value("auth", ""), "ok");
    EXPECT_EQ(signed_in[1].value("op", ""), "pong");
    EXPECT_EQ(relay->metrics().connections.load(), 1);
}

}  // namespace
}  // namespace korvani::relay::testing
