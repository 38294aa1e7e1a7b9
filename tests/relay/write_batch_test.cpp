// What a client receives when the relay has many messages for it at once: the relay frames every
// queued message into one buffer and writes it with one socket write, and the frames the
// WebSocket sends by itself (pongs, the close) go through the same buffer. A client that sends a
// burst without reading must still get every message whole, once, in order and byte for byte,
// every pong it asked for, and a clean close at the end, also when its socket takes the relay's
// writes only in part.
#include <sys/socket.h>
#include <sys/time.h>

#include <string>
#include <vector>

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

class RelayWriteBatch : public RelayTest {};

TEST_F(RelayWriteBatch, ABurstArrivesWholeInOrderWithItsPongsAndClosesCleanly) {
    config.messages_per_second_max = 100000;
    config.messages_burst_max = 100000;
    config.outgoing_bytes_max = 64 << 20;  // more than the socket holds, less than a drop
    StartRelay();

    struct Case {
        const char* name;
        int events;
        std::size_t content_bytes;  // a content above 4 KiB is sent in several frames
        int ping_every;
        // A small receive buffer keeps the relay's socket full, so that its writes are taken
        // only in part and the rest waits for the client to read (0: the system's size).
        int receive_buffer_bytes = 0;
    };
    const Case cases[] = {
        {"many small events", 400, 16, 25},
        {"events larger than one frame", 40, 9000, 5},
        {"to a client that reads slowly", 800, 9000, 50, 4096},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        asio::io_context io;
        websocket::stream<tcp::socket> ws(io);
        ws.next_layer().open(tcp::v4());
        if (c.receive_buffer_bytes > 0) {
            ASSERT_EQ(setsockopt(ws.next_layer().native_handle(), SOL_SOCKET, SO_RCVBUF,
                                 &c.receive_buffer_bytes, sizeof c.receive_buffer_bytes),
                      0);
        }
        ws.next_layer().connect({asio::ip::address_v4::loopback(), relay->Port()});
        // A relay that loses a message must fail the test, not hang it.
        const timeval read_timeout{10, 0};
        ASSERT_EQ(setsockopt(ws.next_layer().native_handle(), SOL_SOCKET, SO_RCVTIMEO,
                             &read_timeout, sizeof read_timeout),
                  0);
        ws.handshake("127.0.0.1", "/");
        ws.text(true);
        int pongs = 0;
        ws.control_callback([&](websocket::frame_type kind, beast::string_view) {
            pongs += kind == websocket::frame_type::pong;
        });
        const std::string room = std::string("burst-") + std::to_string(c.events);
        for (const json& m :
             {json{{"op", "hello"},
                   {"protocol", relayclient::kProtocolVersion},
                   {"game_version", "v2.1"},
                   {"token", "tok-alice"}},
              json{{"op", "create"}, {"room", room}, {"options", {{"max_members", 2}}}}}) {
            ws.write(asio::buffer(m.dump()));
        }
        std::vector<std::string> others;
        beast::flat_buffer buffer;
        while (others.empty() || others.back() != "joined") {
            beast::error_code ec;
            ws.read(buffer, ec);
            ASSERT_FALSE(ec) << ec.message();
            others.push_back(json::parse(beast::buffers_to_string(buffer.data())).value("op", ""));
            buffer.consume(buffer.size());
        }
        EXPECT_EQ(others, (std::vector<std::string>{"welcome", "created", "master", "joined"}));

        // Nothing is read until the whole burst is sent: the relay's answers queue up for us.
        std::vector<std::string> expected;
        int pings = 0;
        for (int i = 0; i < c.events; ++i) {
            const std::string content =
                json{{"n", i}, {"pad", std::string(c.content_bytes, 'x')}}.dump();
            ws.write(asio::buffer(json{{"op", "raise"}, {"code", 7}, {"content", content}}.dump()));
            expected.push_back(
                json{{"op", "event"}, {"code", 7}, {"content", content}, {"sender", 1}}.dump());
            if (i % c.ping_every == 0) {
                ws.ping({});
                ++pings;
            }
        }

        std::vector<std::string> events;
        others.clear();
        while (events.size() < expected.size()) {
            beast::error_code ec;
            ws.read(buffer, ec);
            ASSERT_FALSE(ec) << ec.message() << " after " << events.size() << " events";
            std::string text = beast::buffers_to_string(buffer.data());
            buffer.consume(buffer.size());
            if (text.find(R"("op":"event")") != std::string::npos) {
                events.push_back(std::move(text));
            } else {
                others.push_back(json::parse(text).value("op", ""));
            }
        }
        EXPECT_EQ(events, expected);
        EXPECT_TRUE(others.empty());

        // Our close is answered with the relay's own close frame (the close waits for it),
        // written through the same buffer before the socket is shut down.
        beast::error_code ec;
        ws.close(websocket::close_code::normal, ec);
        EXPECT_FALSE(ec) << ec.message();
        EXPECT_EQ(pongs, pings);
    }
}

}  // namespace
}  // namespace korvani::relay::testing
