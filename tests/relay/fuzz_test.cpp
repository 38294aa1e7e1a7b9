// Hostile input: several raw WebSocket connections throw random and malformed protocol messages
// at a running relay for a few seconds while two well-behaved clients play in their own room.
// The relay must keep serving them, answer what it can, and never crash (run under ASan).
#include <random>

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

// Builds the messages a fuzzing connection sends. All randomness comes from one seeded engine, so
// a seed gives the same sequence of choices on each run with the same standard library. Each call
// advances that engine without a lock, so every thread needs its own instance.
class Garbage {
  public:
    explicit Garbage(std::uint32_t seed) : rng_(seed) {}

    // Uniform over 0 to n - 1, so Pick(4) gives 0, 1, 2 or 3. `n` must be at least 1, because the
    // distribution requires its lower bound not to exceed its upper one.
    int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }

    // Recursion ends because past depth 3 the pick is limited to cases 0 to 5, which leaves out
    // arrays and objects. A call from depth 0 can therefore nest four containers, at depths 0 to
    // 3, with plain values at depth 4.
    json AnyValue(int depth = 0) {
        switch (Pick(depth > 3 ? 6 : 8)) {
            case 0:
                return nullptr;
            case 1:
                return Pick(2) == 0;
            case 2:
                return std::uniform_int_distribution<std::int64_t>(-5, 300)(rng_);
            case 3:
                return -1e300;
            case 4:
                return Word();
            case 5:
                return std::string(Pick(3000), 'x');
            case 6: {
                json a = json::array();
                for (int i = Pick(4); i > 0; --i)
                    a.push_back(AnyValue(depth + 1));
                return a;
            }
            default: {
                json o = json::object();
                // Up to three members; a word drawn twice overwrites the earlier value, so the
                // object can end up smaller than the count picked.
                for (int i = Pick(4); i > 0; --i)
                    o[Word()] = AnyValue(depth + 1);
                return o;
            }
        }
    }

    // The list mixes member names with awkward strings: an empty one, and two bytes that are not
    // valid UTF-8.
    std::string Word() {
        static const char* words[] = {"op",           "room",       "lobby", "code",  "content",
                                      "to",           "id",         "name",  "args",  "method",
                                      "request",      "options",    "r",     "fuzz",  "",
                                      "max_members",  "properties", "join",  "raise", "..",
                                      "CustomPlugin", "\xff\xfe"};
        return words[Pick(static_cast<int>(std::size(words)))];
    }

    // One message: mostly plausible operations with wrong or random members.
    std::pair<std::string, bool> Message() {
        // Half of the picks (5 to 9) reach the default case below; the other half are malformed in
        // a fixed way.
        static const char* ops[] = {
            "hello",       "join_lobby", "leave_lobby",    "create",   "join_or_create", "join",
            "join_random", "leave",      "set_properties", "set_room", "raise",          "call",
            "rpc",         "ping",       "nonsense",       ""};
        switch (Pick(10)) {
            case 0:
                return {"{\"op\":\"raise\",", false};  // cut short
            case 1:
                // Up to 199 arrays opened and never closed, or an empty message when the pick is
                // 0.
                return {std::string(Pick(200), '['), false};
            case 2: {
                std::string bytes(Pick(64), '\0');
                for (auto& c : bytes)
                    c = static_cast<char>(Pick(256));
                return {bytes, true};  // a binary frame
            }
            case 3:
                // Valid JSON, but an array where the other messages have an object.
                return {json::array({1, 2, 3}).dump(), false};
            case 4:
                return {json{{"op", 5}}.dump(), false};
            default: {
                json m{{"op", ops[Pick(static_cast<int>(std::size(ops)))]}};
                // "op" is itself one of the words, so this loop can replace the operation with a
                // random value. The members set below come afterwards and win over random ones of
                // the same name.
                for (int i = Pick(5); i > 0; --i)
                    m[Word()] = AnyValue();
                // Only four names, so the fuzzing connections can meet in the same rooms, and none
                // of them is "good", the room the well-behaved clients use.
                if (Pick(3) == 0) m["room"] = "fuzz" + std::to_string(Pick(4));
                // Runs to 299, past the 255 that fits in a byte.
                if (Pick(3) == 0) m["code"] = Pick(300);
                if (Pick(4) == 0) m["content"] = AnyValue().dump();
                // The default error handler throws on invalid UTF-8; `replace` writes U+FFFD
                // instead, so a bad word in `m` still yields a message to send.
                return {m.dump(-1, ' ', false, json::error_handler_t::replace), false};
            }
        }
    }

  private:
    std::mt19937 rng_;
};

class RelayFuzz : public RelayTest {};

TEST_F(RelayFuzz, RandomAndMalformedMessagesNeverDisturbOtherRooms) {
    config.message_bytes_max = 16 * 1024;
    // High limits let the random messages reach the code behind the rate limiter instead of being
    // dropped by it.
    config.messages_per_second_max = 2000;
    config.messages_burst_max = 2000;
    StartRelay();
    Probe* a = Connect("alice");
    Probe* b = Connect("bob");
    a->client.JoinOrCreateRoom("good", Options(2));
    // Bob only joins and does not create, so the room has to exist before he asks for it.
    ASSERT_TRUE(WaitUntil([&] { return a->rec.joined == 1; }));
    b->client.JoinRoom("good");
    ASSERT_TRUE(WaitUntil([&] { return b->rec.joined == 1; }));

    std::atomic<bool> stop{false};
    std::atomic<int> sent{0};
    std::vector<std::thread> fuzzers;
    const auto port = relay->Port();
    for (int f = 0; f < 4; ++f) {
        // `f` is captured by value because the loop changes it while the threads run; the rest is
        // shared by reference and outlives them.
        fuzzers.emplace_back([&, f] {
            Garbage g(1234 + f);
            while (!stop) {
                try {
                    asio::io_context io;
                    websocket::stream<tcp::socket> ws(io);
                    ws.next_layer().connect(tcp::endpoint(asio::ip::address_v4::loopback(), port));
                    ws.handshake("127.0.0.1", "/");
                    // One connection in four skips hello, so its messages arrive before any
                    // greeting.
                    if (g.Pick(4) != 0) {
                        ws.write(asio::buffer(json{{"op", "hello"},
                                                   {"protocol", 1},
                                                   {"game_version", "v2.1"},
                                                   {"token", "tok-fuzz" + std::to_string(f)}}
                                                  .dump()));
                    }
                    for (int i = 0; i < 200 && !stop; ++i) {
                        // At 1 in 50 per turn, only about 2 in 100 connections would get through
                        // all 200 turns without this. The 20 KiB sent is over the 16 KiB limit set
                        // above.
                        if (g.Pick(50) == 0) {
                            ws.binary(false);
                            ws.write(asio::buffer(std::string(20 * 1024, ' ')));  // too large
                            break;
                        }
                        auto [text, binary] = g.Message();
                        // The frame type stays set on the stream, so it is chosen anew for each
                        // message.
                        ws.binary(binary);
                        ws.write(asio::buffer(text));
                        ++sent;
                        // Read whatever came back so the relay never sees a stalled reader.
                        while (ws.next_layer().available() > 0) {
                            beast::flat_buffer buffer;
                            ws.read(buffer);
                        }
                    }
                    beast::error_code ec;
                    // Closes the TCP socket with no WebSocket close handshake, so the relay also
                    // meets peers that just vanish.
                    ws.next_layer().close(ec);
                } catch (const std::exception&) {
                    // The relay closed on us (too large, bad UTF-8): connect again.
                }
            }
        });
    }

    // Meanwhile the good room keeps playing.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    std::size_t rounds = 0;
    while (std::chrono::steady_clock::now() < until) {
        a->client.RaiseEvent(5, json{{"n", rounds}}.dump());
        ++rounds;
        // Waiting for each event before raising the next keeps one in flight, and shows the room
        // is served during the fuzzing, not merely afterwards.
        ASSERT_TRUE(WaitUntil([&] { return b->rec.events.size() == rounds; })) << rounds;
    }
    stop = true;
    for (auto& t : fuzzers)
        t.join();

    // Lower bounds that keep the test from passing when the fuzzers hardly got through.
    EXPECT_GT(sent.load(), 1000);
    EXPECT_GT(relay->metrics().errors.load(), 100u);
    EXPECT_TRUE(a->client.IsConnectedAndReady());
    EXPECT_EQ(a->client.RoomMemberCount(), 2);
    for (std::size_t i = 0; i < rounds; ++i) {
        // Event i must carry n = i: after three rounds, 0, 1, 2. A lost, repeated, reordered or
        // foreign event would break the match.
        EXPECT_EQ(json::parse(b->rec.events[i].content)["n"], i);
    }
    // And a newcomer is still served.
    Probe* c = Connect("carol");
    c->client.JoinOrCreateRoom("after", Options(2));
    ASSERT_TRUE(WaitUntil([&] { return c->rec.joined == 1; }));
}

TEST_F(RelayFuzz, FloodIsRateLimitedWithoutDroppingTheConnection) {
    config.messages_per_second_max = 50;
    // Hello and the join use 2 of the 20, leaving about 18 raises to pass at once; later ones
    // depend on the refill of 50 a second.
    config.messages_burst_max = 20;
    StartRelay();
    Probe* a = Connect("alice");
    a->client.JoinOrCreateRoom("r", Options(2));
    ASSERT_TRUE(WaitUntil([&] { return a->rec.joined == 1; }));
    for (int i = 0; i < 100; ++i)
        a->client.RaiseEvent(1, "null");
    // The burst and the refill go through; of the 60-odd dropped events, the first is answered
    // (one error per interval, not one per dropped message).
    ASSERT_TRUE(WaitUntil([&] { return !a->rec.errors.empty(); }));
    // Gives late events and a possible second error time to arrive before they are counted.
    Settle(std::chrono::milliseconds(300));
    // Alice is alone in the room, so these are her own raises coming back. With 18 from the burst,
    // staying under 40 allows 21 refilled, about 0.4 seconds' worth.
    EXPECT_LT(a->rec.events.size(), 40u);
    EXPECT_GE(a->rec.events.size(), 15u);  // the burst of 20, less the hello and the join
    ASSERT_EQ(a->rec.errors.size(), 1u);
    EXPECT_EQ(a->rec.errors[0].code, relayclient::error_code::kRateLimited);
    EXPECT_TRUE(a->client.IsConnectedAndReady());
}

}  // namespace
}  // namespace korvani::relay::testing
