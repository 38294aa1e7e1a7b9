// Who decides a refereed room, end to end on loopback: the relay service with the referee loaded,
// the real backend over SQLite, and phones that play the way a client written from the protocol
// document can. A member who made a table cannot charge a joiner another fee than the lobby's,
// nor reopen or rewrite a running match; a public lobby takes no room without a referee; and no
// text a client chooses can write a line of its own into the log.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <sstream>
#include <thread>
#include <vector>

#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>
#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <nlohmann/json.hpp>

#include "api_harness.h"
#include "fast_services.h"
#include "load/match_follower.h"
#include "referee/register.h"
#include "referee/wire.h"
#include "relay/plugin_registry.h"
#include "relay/relay_server.h"
#include "relayclient/protocol.h"
#include "relayclient/relay_client.h"

namespace korvani::referee::testing {
namespace {

using json = nlohmann::json;
using ojson = nlohmann::ordered_json;
using namespace std::chrono_literals;
namespace rc = relayclient;
namespace api = korvani::api;
namespace code = rc::error_code;

constexpr const char* kLobby = "multiplayer_Classic_10_2";

// The "RoomProperties" text of a table of kLobby with the given fee entry.
std::string RoomPropertiesText(const std::string& room, const std::string& bet_id = "on-10",
                               const std::string& amount = "10") {
    ojson rp{{"LobbyName", kLobby},   {"BetId", bet_id},     {"BetType", "Online"},
             {"GameMode", "Classic"}, {"BetAmount", amount}, {"MaxPlayer", 2},
             {"GameRoom", room}};
    return rp.dump();
}

rc::RoomOptions TableOptions(const std::string& lobby, const std::string& properties,
                             const std::string& plugin = kPluginName) {
    rc::RoomOptions o;
    o.lobby = lobby;
    o.max_members = 2;
    o.player_ttl_ms = 1;
    o.empty_room_ttl_ms = 360000;
    o.plugin = plugin;
    o.properties = json{{"RoomProperties", properties}};
    return o;
}

// One phone: a relay client, the match follower, and the lobby's matchmaking path.
struct Phone : rc::IListener {
    explicit Phone(std::uint16_t port, std::string token) : follower("") {
        settings.port = port;
        settings.token = std::move(token);
        client.SetListener(this);
        client.Connect(settings);
    }
    ~Phone() override { client.SetListener(nullptr); }

    // Public matchmaking for a 10-gold table: a random join; when nothing is found, a fresh room.
    void FindMatch(const std::string& fresh_room) {
        fresh_room_ = fresh_room;
        follower = load::MatchFollower(client.UserId());
        client.JoinRandomRoom(kLobby, json{{"RoomProperties", RoomPropertiesText("")}}, 2, true);
    }
    // A table made on purpose (the cheat's own, or a plain create).
    void MakeTable(const std::string& room, const rc::RoomOptions& options) {
        follower = load::MatchFollower(client.UserId());
        client.JoinOrCreateRoom(room, options);
    }

    void RelayJoinRandomFailed(const rc::ErrorInfo& e) override {
        random_failures.push_back(e.code);
        if (fresh_room_.empty()) return;
        client.JoinOrCreateRoom(fresh_room_, TableOptions(kLobby, RoomPropertiesText(fresh_room_)));
    }
    void JoinedRoom() override {
        ++joined;
        Raise(follower.Init());
    }
    void RelayJoinRoomFailed(const rc::ErrorInfo& e) override { join_failures.push_back(e.code); }
    void OnEvent(std::uint8_t event_code, const std::string& content, int sender) override {
        if (sender != 0) return;  // the other phones' requests; only the room's word counts
        if (event_code == Code(Ev::NO_PLAYER_FOUND))
            no_player_messages.push_back(json::parse(content).value("Msg", ""));
        for (const auto& request : follower.Apply(event_code, content))
            Raise(request);
    }
    void OnError(const rc::ErrorInfo& e) override { errors.push_back(e); }
    void OnRoomPropertiesChanged(const json&) override { ++room_property_changes; }
    void Raise(const load::Request& r) { client.RaiseEvent(r.code, r.content); }

    rc::ClientSettings settings;
    rc::RelayClient client;
    load::MatchFollower follower;
    std::vector<int> random_failures, join_failures;
    std::vector<rc::ErrorInfo> errors;
    std::vector<std::string> no_player_messages;
    int joined = 0, room_property_changes = 0;

  private:
    std::string fresh_room_;
};

class RefereedRooms : public korvani::test::FastServicesTest<Phone> {
  protected:
    // A player who signed up elsewhere, with 1000 gold, presenting the backend's session token.
    Phone& SignedInPhone(const std::string& mobile) {
        api::test::SignedIn who = h.NewPlayer(mobile);
        EXPECT_FALSE(who.token.empty());
        std::string error;
        EXPECT_TRUE(h.backend->GrantGold(who.user_id, 1000 * 100, api::Purse::Deposit,
                                         "start-" + who.user_id, error))
            << error;
        phones.push_back(std::make_unique<Phone>(relay->Port(), who.token));
        Phone& p = *phones.back();
        EXPECT_TRUE(PlayUntil([&] { return p.client.IsConnectedAndReady(); }));
        EXPECT_EQ(p.client.UserId(), who.user_id);
        return p;
    }
    api::Minor Total(const Phone& p) { return h.backend->BalancesOf(p.client.UserId())->Total(); }

    bool PlayUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = 15s) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < deadline) {
            std::size_t ran = 0;
            for (auto& p : phones)
                ran += p->client.Poll();
            if (done()) return true;
            if (ran == 0) std::this_thread::sleep_for(1ms);
        }
        return done();
    }
    void Settle(std::chrono::milliseconds how_long = 300ms) {
        PlayUntil([] { return false; }, how_long);
    }
    static bool HasError(const Phone& p, const std::string& op, int error_code) {
        for (const auto& e : p.errors)
            if (e.op == op && e.code == error_code && !e.message.empty()) return true;
        return false;
    }
};

TEST_F(RefereedRooms, TableMadeForAnotherFeeThanItsLobbyNeverChargesAJoinerThatFee) {
    // The cheat makes a 500-gold table in the 10-gold lobby and then rewrites its properties to
    // read like a 10-gold one, so that a searching player's filter finds it.
    Phone& cheat = SignedInPhone("9400000101");
    Phone& player = SignedInPhone("9400000102");
    const api::Minor cheat0 = Total(cheat), player0 = Total(player);
    cheat.MakeTable("trap", TableOptions(kLobby, RoomPropertiesText("trap", "on-500", "500")));
    ASSERT_TRUE(PlayUntil([&] { return cheat.joined == 1; }));
    PlayUntil([&] { return cheat.follower.aborted(); }, 1s);
    cheat.client.SetRoomProperties({{"RoomProperties", RoomPropertiesText("trap")}});
    ASSERT_TRUE(PlayUntil([&] { return !cheat.errors.empty() || cheat.room_property_changes; }));

    player.FindMatch("fair");
    ASSERT_TRUE(PlayUntil([&] { return player.follower.over() || player.follower.aborted(); }));
    Settle();
    EXPECT_EQ(Total(player), player0) << "nobody to play against: nothing is taken";
    EXPECT_EQ(player.client.RoomName(), "fair") << "the trap is not a 10-gold table";
    EXPECT_TRUE(HasError(cheat, "set_properties", code::kNotAllowed));
    EXPECT_EQ(cheat.room_property_changes, 0);
    EXPECT_EQ(Total(cheat), cheat0);
    ASSERT_FALSE(cheat.no_player_messages.empty()) << "the trap seats nobody";
    EXPECT_NE(cheat.no_player_messages[0].find("Nobody was charged"), std::string::npos)
        << cheat.no_player_messages[0];
    EXPECT_TRUE(h.LedgerBalanced());
}

TEST_F(RefereedRooms, MembersCannotReopenOrRewriteARunningMatch) {
    Phone& a = SignedInPhone("9400000111");
    Phone& b = SignedInPhone("9400000112");
    const api::Minor before = Total(a) + Total(b);
    a.FindMatch("room-a");
    ASSERT_TRUE(PlayUntil([&] { return a.joined == 1; }));
    b.FindMatch("room-b");
    ASSERT_TRUE(PlayUntil([&] { return a.follower.running() && b.follower.running(); }));
    ASSERT_EQ(b.client.RoomName(), "room-a");
    ASSERT_FALSE(b.client.IsMasterClient());

    // Master and non-master alike: the referee decides the room.
    for (Phone* p : {&a, &b}) {
        p->client.SetRoomOpen(true);
        p->client.SetRoomVisible(true);
        p->client.SetRoomProperties({{"RoomProperties", RoomPropertiesText("room-a", "on-500")}});
    }
    ASSERT_TRUE(PlayUntil([&] { return a.errors.size() + b.errors.size() >= 6; }, 3s));
    for (Phone* p : {&a, &b}) {
        EXPECT_TRUE(HasError(*p, "set_room", code::kNotAllowed));
        EXPECT_TRUE(HasError(*p, "set_properties", code::kNotAllowed));
        EXPECT_EQ(p->room_property_changes, 0);
        EXPECT_FALSE(p->client.RoomOpen());
    }

    // An outsider who knows the room's name finds it closed.
    Phone& outsider = SignedInPhone("9400000113");
    outsider.client.JoinRoom("room-a");
    ASSERT_TRUE(PlayUntil([&] { return outsider.joined + outsider.join_failures.size() > 0; }));
    EXPECT_EQ(outsider.joined, 0);
    EXPECT_EQ(outsider.join_failures, std::vector<int>{code::kGameClosed});

    ASSERT_TRUE(PlayUntil([&] { return a.follower.over() && b.follower.over(); }, 60s));
    EXPECT_EQ(Total(a) + Total(b), before - 2 * 10 * 100 + 18 * 100) << "one stake each, one prize";
    EXPECT_TRUE(h.LedgerBalanced());
}

TEST_F(RefereedRooms, PublicLobbiesTakeOnlyRoomsWithTheReferee) {
    Phone& maker = SignedInPhone("9400000121");
    struct Case {
        std::string lobby;
        bool refused;
    } cases[] = {
        {kLobby, true},
        {"multiplayer_free_Classic_0_2", true},
        {"private_table_Classic_50_4", true},
        {"private_table", false},  // found only by its code, never by a search
        {"friends", false},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lobby);
        const std::string room = "bare-" + std::to_string(n++);
        const std::size_t errors = maker.errors.size();
        maker.client.JoinOrCreateRoom(room, TableOptions(c.lobby, RoomPropertiesText(room), ""));
        ASSERT_TRUE(
            PlayUntil([&] { return maker.errors.size() > errors || maker.client.InRoom(); }));
        const bool refused = maker.errors.size() > errors &&
                             maker.errors.back().op == "join_or_create" &&
                             maker.errors.back().code == code::kBadOptions;
        EXPECT_EQ(refused, c.refused);
        EXPECT_EQ(maker.client.InRoom(), !c.refused);
        if (!maker.client.InRoom()) continue;
        maker.client.LeaveRoom(rc::RelayClient::StayInactive::kNo);
        ASSERT_TRUE(PlayUntil([&] { return !maker.client.InRoom(); }));
    }
    maker.client.JoinOrCreateRoom("bare", TableOptions(kLobby, RoomPropertiesText("bare"), ""));
    Settle();

    // A searching player therefore lands only at a referee's table, whose search ends.
    Phone& player = SignedInPhone("9400000122");
    const api::Minor before = Total(player);
    player.FindMatch("fair");
    ASSERT_TRUE(PlayUntil([&] { return player.follower.aborted(); }));
    EXPECT_EQ(player.random_failures, std::vector<int>{code::kNoMatchFound});
    EXPECT_EQ(player.client.RoomName(), "fair");
    EXPECT_EQ(Total(player), before);
}

// A league's table: a private table under the league's code, which the operator's league record
// plays for its own `Private` fee (pr-50 here, 45 to the winner of each stake).
constexpr const char* kLeagueCode = "21234567";

void SeedLeague(api::test::Harness& h, const std::string& a, const std::string& b) {
    json list = json::array();
    for (const auto& user : {a, b})
        list.push_back({{"userId", user},
                        {"userName", "p"},
                        {"leagueDate", "2020/01/01 00:00:00"},
                        {"roomName", kLeagueCode},
                        {"goldPrize", "90"},
                        {"waitMinute", 0},
                        {"BetId", "pr-50"}});
    std::string error;
    ASSERT_TRUE(h.backend->SetContent("league_players", list, error)) << error;
}

rc::RoomOptions PrivateTableOptions(const std::string& room, const std::string& bet_id,
                                    const std::string& amount, int seats = 2) {
    ojson rp{{"LobbyName", "private_table"},
             {"BetId", bet_id},
             {"BetType", "Private"},
             {"GameMode", "Classic"},
             {"BetAmount", amount},
             {"MaxPlayer", seats},
             {"GameRoom", room}};
    rc::RoomOptions o = TableOptions("private_table", rp.dump());
    o.max_members = seats;
    return o;
}

TEST_F(RefereedRooms, LeagueTableFullOfItsPlayersStartsOnlyWhenItsMasterStartsIt) {
    Phone& a = SignedInPhone("9400000131");
    Phone& b = SignedInPhone("9400000132");
    SeedLeague(h, a.client.UserId(), b.client.UserId());
    const api::Minor a0 = Total(a), b0 = Total(b);
    a.MakeTable(kLeagueCode, PrivateTableOptions(kLeagueCode, "pr-50", "50"));
    ASSERT_TRUE(PlayUntil([&] { return a.joined == 1; }));
    b.MakeTable(kLeagueCode, PrivateTableOptions(kLeagueCode, "pr-50", "50"));
    ASSERT_TRUE(PlayUntil([&] { return b.joined == 1; }));
    ASSERT_EQ(b.client.RoomName(), kLeagueCode);

    // Every seat is taken; the league still waits for its master.
    Settle(1s);
    EXPECT_FALSE(a.follower.running() || b.follower.running()) << "a full league table waits";
    EXPECT_EQ(Total(a), a0);
    // Nobody but the master starts it.
    b.client.RaiseEvent(Code(Ev::START_PRIVATE_GAME), "null");
    Settle(500ms);
    EXPECT_FALSE(a.follower.running() || b.follower.running());

    Phone& master = a.client.IsMasterClient() ? a : b;
    master.client.RaiseEvent(Code(Ev::START_PRIVATE_GAME), "null");
    ASSERT_TRUE(PlayUntil([&] { return a.follower.running() && b.follower.running(); }));
    ASSERT_TRUE(PlayUntil([&] { return a.follower.over() && b.follower.over(); }, 60s));
    Settle();
    EXPECT_EQ(Total(a) + Total(b), a0 + b0 - 2 * 50 * 100 + 2 * 45 * 100)
        << "the league's fee from each, the league's prize to the winner";
    EXPECT_TRUE(Total(a) == a0 + 40 * 100 || Total(b) == b0 + 40 * 100);
    EXPECT_TRUE(h.LedgerBalanced());
}

TEST_F(RefereedRooms, LeagueCodeOpenedAtAnotherFeeSeatsNobodyAndChargesNobody) {
    // A modified phone creates the league's code at a fee of its own choosing; the league's
    // other player joins by the code, as the start-league button does.
    struct Case {
        std::string bet_id, amount;
    } cases[] = {{"pr-500", "500"}, {"", "0"}, {"pr-100", "100"}};
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bet_id);
        const std::string id = std::to_string(n++);
        Phone& cheat = SignedInPhone("94000001" + id + "1");
        Phone& player = SignedInPhone("94000001" + id + "2");
        const api::Minor cheat0 = Total(cheat), player0 = Total(player);
        const std::string code = std::string("2") + "765432" + id;
        json list = json::array({{{"userId", cheat.client.UserId()},
                                  {"roomName", code},
                                  {"waitMinute", 0},
                                  {"BetId", "pr-50"}},
                                 {{"userId", player.client.UserId()},
                                  {"roomName", code},
                                  {"waitMinute", 0},
                                  {"BetId", "pr-50"}}});
        std::string error;
        ASSERT_TRUE(h.backend->SetContent("league_players", list, error)) << error;

        cheat.MakeTable(code, PrivateTableOptions(code, c.bet_id, c.amount));
        ASSERT_TRUE(PlayUntil([&] { return cheat.joined == 1; }));
        ASSERT_TRUE(PlayUntil([&] { return !cheat.no_player_messages.empty(); }, 3s))
            << "the creator is told at once";
        EXPECT_NE(cheat.no_player_messages[0].find("league's own entry fee"), std::string::npos)
            << cheat.no_player_messages[0];
        player.MakeTable(code, PrivateTableOptions(code, c.bet_id, c.amount));
        PlayUntil([&] { return player.joined + player.join_failures.size() > 0; });
        Settle(500ms);
        for (Phone* p : {&cheat, &player})
            p->client.RaiseEvent(Code(Ev::START_PRIVATE_GAME), "null");
        Settle(1s);
        EXPECT_FALSE(cheat.follower.running() || player.follower.running());
        EXPECT_EQ(player.joined, 0) << "the refused table is closed";
        EXPECT_EQ(Total(cheat), cheat0);
        EXPECT_EQ(Total(player), player0);
        EXPECT_TRUE(h.LedgerBalanced());
        for (Phone* p : {&cheat, &player})
            p->client.LeaveRoom(rc::RelayClient::StayInactive::kNo);
        Settle();
    }
}

// The log as an operator reads it: one record per line, message only.
// The relay's threads keep logging while the test swaps the logger back, so the captured logger
// and its stream live on until the program ends.
class CapturedLog {
  public:
    CapturedLog() : previous_(spdlog::default_logger()) {
        static std::ostringstream out;
        static auto logger = std::make_shared<spdlog::logger>(
            "captured", std::make_shared<spdlog::sinks::ostream_sink_mt>(out));
        logger->set_pattern("%v");
        logger->set_level(spdlog::level::info);
        out_ = &out;
        logger_ = logger;
        spdlog::set_default_logger(logger);
    }
    ~CapturedLog() { spdlog::set_default_logger(previous_); }
    std::vector<std::string> Lines() {
        logger_->flush();
        std::vector<std::string> lines;
        std::istringstream in(out_->str());
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

  private:
    std::ostringstream* out_ = nullptr;
    std::shared_ptr<spdlog::logger> logger_;
    std::shared_ptr<spdlog::logger> previous_;
};

// Writes one text frame on a connection of its own, as any program may.
void SendRawFrames(std::uint16_t port, const std::vector<std::string>& frames) {
    namespace asio = boost::asio;
    namespace websocket = boost::beast::websocket;
    asio::io_context io;
    websocket::stream<asio::ip::tcp::socket> ws(io);
    asio::ip::tcp::resolver resolver(io);
    asio::connect(ws.next_layer(), resolver.resolve("127.0.0.1", std::to_string(port)));
    ws.handshake("127.0.0.1", "/");
    ws.text(true);
    boost::beast::flat_buffer buffer;
    for (const auto& frame : frames) {
        ws.write(asio::buffer(frame));
        ws.read(buffer);  // every frame here is answered (welcome, error)
        buffer.clear();
    }
    ws.close(websocket::close_code::normal);
}

TEST_F(RefereedRooms, ChosenNamesCannotForgeALogLine) {
    CapturedLog log;
    const std::string forged = "[2026-12-24 10:00:00.000] [error] referee r: refund of r-1 failed";
    // An op name, and a fee entry id in a table's properties, each carrying a line of its own.
    SendRawFrames(relay->Port(),
                  {json{{"op", "hello"}, {"protocol", 1}, {"game_version", "v2.1"}}.dump(),
                   json{{"op", "x\n" + forged}}.dump()});
    Phone& p = SignedInPhone("9400000131");
    p.MakeTable("named", TableOptions(kLobby, RoomPropertiesText("named", "on-10\n" + forged)));
    ASSERT_TRUE(PlayUntil([&] { return p.follower.aborted(); }));

    int escaped = 0;
    for (const auto& line : log.Lines()) {
        EXPECT_NE(line.rfind("[2026", 0), 0u) << "a forged line: " << line;
        if (line.find("\\x0a" + forged) != std::string::npos) ++escaped;
    }
    EXPECT_GE(escaped, 2) << "both names are logged, on their own record's line";
}

}  // namespace
}  // namespace korvani::referee::testing
