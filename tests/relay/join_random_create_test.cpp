// A random join that opens the room it names when nothing fits: searchers who arrive together
// meet in one room instead of each opening their own, and the room to open is checked like a
// create.
#include <functional>
#include <latch>
#include <set>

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

// A lobby named like the game's public ones, whose rooms need no plug-in (only "multiplayer..."
// lobbies must run the referee).
constexpr const char* kSearchPool = "pool_Classic_10_4";
constexpr int kSearchSeats = 4;

std::string SearchRoomProperties(const std::string& game_room, const std::string& bet_id = "7") {
    return json{{"LobbyName", kSearchPool}, {"BetId", bet_id},   {"BetType", "Online"},
                {"GameMode", "Classic"},    {"BetAmount", "10"}, {"MaxPlayer", kSearchSeats},
                {"GameRoom", game_room}}
        .dump();
}

class RelayJoinRandomOrCreate : public RelayTest {
  protected:
    static json Expected() { return {{"RoomProperties", SearchRoomProperties("")}}; }
    // The room the game's lobby opens when its search finds nothing.
    static relayclient::RoomOptions Opening(const std::string& room) {
        auto options = Options(kSearchSeats, kSearchPool);
        options.properties = {{"RoomProperties", SearchRoomProperties(room)}};
        return options;
    }
    void Search(Probe* p, const std::string& room) {
        p->client.JoinRandomOrCreateRoom(kSearchPool, Expected(), kSearchSeats, true, room,
                                         Opening(room));
    }
};

// Many searchers on several threads against a relay with several threads, all at once: every
// one of them sits in a full room, and exactly as many rooms were opened as fill.
TEST_F(RelayJoinRandomOrCreate, SearchersArrivingTogetherAllSitInFullRooms) {
    config.threads = 4;
    StartRelay();
    constexpr int kThreads = 4;
    constexpr int kRooms = 12;
    constexpr int kSearchers = kRooms * kSearchSeats;
    std::vector<Probe*> searchers;
    for (int i = 0; i < kSearchers; ++i)
        searchers.push_back(Connect("p" + std::to_string(i)));

    std::latch go(kThreads);
    std::vector<std::thread> threads;
    std::atomic<int> timed_out{0};
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            std::vector<Probe*> mine;
            for (int i = t; i < kSearchers; i += kThreads)
                mine.push_back(searchers[i]);
            go.arrive_and_wait();
            for (Probe* p : mine)
                Search(p, "room-" + p->client.UserId());
            // Each thread pumps only its own clients, until each sits in a full room.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            auto seated = [&] {
                for (Probe* p : mine) {
                    if (!p->rec.random_failures.empty()) return true;  // checked below
                    if (!p->client.InRoom() || p->client.RoomMemberCount() < kSearchSeats)
                        return false;
                }
                return true;
            };
            while (!seated()) {
                if (std::chrono::steady_clock::now() > deadline) {
                    ++timed_out;
                    return;
                }
                std::size_t ran = 0;
                for (Probe* p : mine)
                    ran += p->client.Poll();
                if (ran == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
    }
    for (auto& thread : threads)
        thread.join();

    std::set<std::string> rooms;
    int created = 0;
    int seated_full = 0;
    for (Probe* p : searchers) {
        SCOPED_TRACE(p->client.UserId());
        EXPECT_TRUE(p->rec.random_failures.empty()) << p->rec.random_failures.front().Text();
        EXPECT_EQ(p->rec.joined, 1);
        created += p->rec.created;
        if (p->client.InRoom() && p->client.RoomMemberCount() == kSearchSeats) ++seated_full;
        rooms.insert(p->client.RoomName());
    }
    EXPECT_EQ(timed_out, 0);
    EXPECT_EQ(seated_full, kSearchers) << "searchers left in rooms that never fill";
    EXPECT_EQ(created, kRooms);
    EXPECT_EQ(rooms.size(), static_cast<std::size_t>(kRooms));
}

// The creator gets "created" and "joined" for the room it named, with the options it gave; the
// next searcher sits down in that room; a plain random join still only searches.
TEST_F(RelayJoinRandomOrCreate, TheFirstSearcherOpensItsRoomAndTheNextSitsDownThere) {
    StartRelay();
    Probe* plain = Connect("plain");
    plain->client.JoinRandomRoom(kSearchPool, Expected(), kSearchSeats, true);
    ASSERT_TRUE(WaitUntil([&] { return !plain->rec.random_failures.empty(); }));
    EXPECT_EQ(plain->rec.random_failures[0].code, code::kNoMatchFound);

    Probe* a = Connect("alice");
    Search(a, "Classic_alice");
    ASSERT_TRUE(WaitUntil([&] { return a->rec.joined == 1; }));
    EXPECT_EQ(a->rec.created, 1);
    EXPECT_EQ(a->client.RoomName(), "Classic_alice");
    EXPECT_EQ(a->client.RoomLobby(), kSearchPool);
    EXPECT_EQ(a->client.RoomMaxMembers(), kSearchSeats);
    EXPECT_EQ(a->client.RoomProperties(), Opening("Classic_alice").properties);

    Probe* b = Connect("bob");
    Search(b, "Classic_bob");
    ASSERT_TRUE(WaitUntil([&] { return b->rec.joined == 1 && a->rec.connected.size() == 1; }));
    EXPECT_EQ(b->rec.created, 0);
    EXPECT_EQ(b->client.RoomName(), "Classic_alice");
    EXPECT_EQ(relay->metrics().rooms.load(), 1);

    // Another fee's search does not sit down at this table: it opens its own.
    Probe* c = Connect("carol");
    auto options = Opening("Classic_carol");
    options.properties = {{"RoomProperties", SearchRoomProperties("Classic_carol", "8")}};
    c->client.JoinRandomOrCreateRoom(kSearchPool,
                                     {{"RoomProperties", SearchRoomProperties("", "8")}},
                                     kSearchSeats, true, "Classic_carol", options);
    ASSERT_TRUE(WaitUntil([&] { return c->rec.joined == 1; }));
    EXPECT_EQ(c->rec.created, 1);
    EXPECT_EQ(c->client.RoomName(), "Classic_carol");
}

// A connection that speaks the protocol by hand, to send what the client library never would.
class HandSpoken {
  public:
    bool Open(std::uint16_t port, const std::string& token) {
        beast::error_code ec;
        ws_.next_layer().connect(tcp::endpoint(asio::ip::address_v4::loopback(), port), ec);
        if (ec) return false;
        ws_.handshake("127.0.0.1", "/", ec);
        if (ec) return false;
        ws_.text(true);
        Send({{"op", "hello"},
              {"protocol", relayclient::kProtocolVersion},
              {"game_version", "v2.1"},
              {"token", token}});
        return Next({"welcome"}).value("auth", "") == "ok";
    }
    void Send(const json& message) {
        beast::error_code ec;
        ws_.write(asio::buffer(message.dump()), ec);
    }
    // The next message whose op is one of `ops` (null after two seconds without one).
    json Next(const std::set<std::string>& ops) {
        json found;
        beast::flat_buffer buffer;
        std::function<void()> read = [&] {
            ws_.async_read(buffer, [&](beast::error_code ec, std::size_t) {
                if (ec) return;
                json m = json::parse(beast::buffers_to_string(buffer.data()), nullptr, false);
                buffer.consume(buffer.size());
                if (m.is_object() && ops.count(m.value("op", "")) != 0) {
                    found = std::move(m);
                    return;
                }
                read();
            });
        };
        read();
        io_.restart();
        io_.run_for(std::chrono::seconds(2));
        if (!io_.stopped()) {
            beast::error_code ignored;
            ws_.next_layer().cancel(ignored);
            io_.restart();
            io_.run();
        }
        return found;
    }

  private:
    asio::io_context io_;
    websocket::stream<tcp::socket> ws_{io_};
};

// The `create` member as the game's lobby fills it.
json OpeningJson(const std::string& room) {
    return {{"room", room},
            {"options",
             {{"lobby", kSearchPool},
              {"max_members", kSearchSeats},
              {"player_ttl_ms", 1},
              {"empty_room_ttl_ms", 360000},
              {"plugin", ""},
              {"properties", {{"RoomProperties", SearchRoomProperties(room)}}}}}};
}

// The room to open is checked like a create, and must be a room this very search would find
// (else the next searcher would open yet another). Nothing is opened on a refusal.
TEST_F(RelayJoinRandomOrCreate, TheRoomToOpenMustBeOneTheSearchFinds) {
    StartRelay();
    Probe* owner = Connect("owner");
    owner->client.CreateRoom("taken", Options(2, "elsewhere"));
    ASSERT_TRUE(WaitUntil([&] { return owner->rec.joined == 1; }));

    auto with = [](const char* key, json value) {
        json create = OpeningJson("r");
        create["options"][key] = std::move(value);
        return create;
    };
    struct Case {
        const char* what;
        json create;
        std::string lobby = kSearchPool;
        const char* answer;  // "error" or "join_random_failed"
        int code;
    } cases[] = {
        {"another lobby", with("lobby", "pool_Classic_50_4"), kSearchPool, "error",
         code::kBadOptions},
        {"other seats", with("max_members", 2), kSearchPool, "error", code::kBadOptions},
        {"another fee", with("properties", {{"RoomProperties", SearchRoomProperties("r", "8")}}),
         kSearchPool, "error", code::kBadOptions},
        {"seats as text", with("max_members", "4"), kSearchPool, "error", code::kBadOptions},
        {"not an object", "r", kSearchPool, "error", code::kBadMessage},
        {"no room name",
         {{"options", OpeningJson("r")["options"]}},
         kSearchPool,
         "error",
         code::kBadMessage},
        {"unknown plug-in", with("plugin", "NoSuchPlugin"), kSearchPool, "join_random_failed",
         code::kPluginNotFound},
        {"a taken name", OpeningJson("taken"), kSearchPool, "join_random_failed",
         code::kGameExists},
        {"a table entered by code", with("lobby", "private_table"), "private_table",
         "join_random_failed", code::kNoMatchFound},
    };
    HandSpoken p;
    ASSERT_TRUE(p.Open(relay->Port(), "tok-searcher"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        p.Send({{"op", "join_random"},
                {"lobby", c.lobby},
                {"expected", Expected()},
                {"max_members", kSearchSeats},
                {"create", c.create}});
        const json answer = p.Next({"error", "join_random_failed", "joined"});
        EXPECT_EQ(answer.value("op", ""), c.answer) << answer;
        EXPECT_EQ(answer.value("code", 0), c.code) << answer;
        EXPECT_EQ(relay->metrics().rooms.load(), 1) << "only the owner's room";
    }
}

}  // namespace
}  // namespace korvani::relay::testing
