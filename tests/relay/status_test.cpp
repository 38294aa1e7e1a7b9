// The loopback status page: what an operator reads about rooms, members, events and latency.
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "relay_harness.h"

namespace korvani::relay::testing {
namespace {

namespace beast = boost::beast;
namespace http = beast::http;
using tcp = boost::asio::ip::tcp;

// Uses blocking calls on its own io_context, so no probe is polled until the answer is in. A body
// that isn't JSON gives a discarded value, which the caller's is_object check catches.
json GetStatus(std::uint16_t port) {
    boost::asio::io_context io;
    tcp::socket socket(io);
    socket.connect(tcp::endpoint(boost::asio::ip::address_v4::loopback(), port));
    http::request<http::empty_body> request{http::verb::get, "/status", 11};
    request.set(http::field::host, "127.0.0.1");
    http::write(socket, request);
    beast::flat_buffer buffer;
    http::response<http::string_body> response;
    http::read(socket, buffer, response);
    EXPECT_EQ(response.result(), http::status::ok);
    return json::parse(response.body(), nullptr, false);
}

class RelayStatus : public RelayTest {};

TEST_F(RelayStatus, CountsRoomsMembersEventsAndLatency) {
    StartRelay();
    Probe* a = Connect("alice");
    Probe* b = Connect("bob");
    a->client.JoinOrCreateRoom("r", Options(2));
    ASSERT_TRUE(WaitUntil([&] { return a->rec.joined == 1; }));
    b->client.JoinRoom("r");
    ASSERT_TRUE(WaitUntil([&] { return b->rec.joined == 1; }));
    for (int i = 0; i < 10; ++i)
        a->client.RaiseEvent(1, "null");
    // Bob's tenth event shows that the relay has handled the whole burst, so the page is read
    // after the counters have something fixed to show.
    ASSERT_TRUE(WaitUntil([&] { return b->rec.events.size() == 10; }));

    const json status = GetStatus(relay->StatusPort());
    ASSERT_TRUE(status.is_object());
    EXPECT_EQ(status["rooms"], 1);
    EXPECT_EQ(status["members"], 2);
    // Only the two clients count; the HTTP connection fetching the page does not.
    EXPECT_EQ(status["connections"], 2);
    // Counts events raised, not deliveries: ten events to two members are still 10.
    EXPECT_EQ(status["events"], 10);
    EXPECT_EQ(status["room_latency_us"]["count"], 10);
    EXPECT_GT(status["room_latency_us"]["p99"].get<double>(), 0.0);
    EXPECT_TRUE(status["limits"].contains("message_bytes_max"));

    Kill(b);
    // The default wait of 5000 ms is well above the 400 ms player minimum from SetUp, leaving room
    // for bob's seat to expire.
    ASSERT_TRUE(WaitUntil([&] { return relay->metrics().members.load() == 1; }));
    EXPECT_EQ(GetStatus(relay->StatusPort())["members"], 1);
}

}  // namespace
}  // namespace korvani::relay::testing
