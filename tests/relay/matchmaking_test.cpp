// Lobbies, random joins, join-or-create, joins by name and their error codes.
#include "relay_harness.h"

#include "relay/matching.h"
#include "relayclient/protocol.h"

namespace korvani::relay::testing {
namespace {

namespace code = relayclient::error_code;

// The game's room property: the same record in both, but a created room names itself in GameRoom.
std::string RoomPropertiesText(const std::string& lobby, const std::string& game_room,
                               const std::string& bet_id = "7") {
    // BetId is the part that sets two fees apart here: bet_id "8" gives another BetId while
    // BetAmount stays "10". MaxPlayer is fixed at 2, whatever seat count the lobby name carries.
    return json{{"LobbyName", lobby},    {"BetId", bet_id},   {"BetType", "Online"},
                {"GameMode", "Classic"}, {"BetAmount", "10"}, {"MaxPlayer", 2},
                {"GameRoom", game_room}}
        .dump();
}

class RelayMatchmaking : public RelayTest {};

// The game's own lobbies take only rooms with the referee (see RoomSettingsApplyTheServiceLimits);
// these tests pool rooms without a plug-in in a lobby named the same way.
constexpr const char* kPool = "pool_Classic_10_2";

// Walks one room through its whole life in matching: nothing to find, opened by name, found by the
// search that failed before, then full. Each step relies on the state the step before it left in
// the relay.
TEST_F(RelayMatchmaking, RandomJoinFailsThenJoinOrCreateThenTheNextRandomJoinFindsIt) {
    StartRelay();
    const std::string lobby = kPool;
    Probe* a = Connect("alice");
    Probe* b = Connect("bob");
    // The search leaves GameRoom empty while the room will carry "Classic_1" there, so bob can
    // only be seated if matching ignores that one field.
    const json expected{{"RoomProperties", RoomPropertiesText(lobby, "")}};

    a->client.JoinRandomRoom(lobby, expected, 2, true);
    ASSERT_TRUE(WaitUntil([&] { return !a->rec.random_failures.empty(); }));
    EXPECT_EQ(a->rec.random_failures[0].code, code::kNoMatchFound);

    auto options = Options(2, lobby);
    options.plugin = "";
    options.properties = {{"RoomProperties", RoomPropertiesText(lobby, "Classic_1")}};
    // Nobody holds this name yet, so the call takes its create branch: alice gets both "created"
    // and "joined", and as the first member she is actor 1 and master.
    a->client.JoinOrCreateRoom("Classic_1", options);
    ASSERT_TRUE(WaitUntil([&] { return a->rec.joined == 1; }));
    EXPECT_EQ(a->rec.created, 1);
    EXPECT_TRUE(a->client.IsMasterClient());
    EXPECT_EQ(a->client.LocalActorNumber(), 1);

    b->client.JoinRandomRoom(lobby, expected, 2, true);
    // Bob's join and alice's notice of it reach two different clients in no fixed order. Waiting
    // for both keeps the read of connected[0] below from touching an empty list.
    ASSERT_TRUE(WaitUntil([&] { return b->rec.joined == 1 && a->rec.connected.size() == 1; }));
    EXPECT_EQ(b->rec.created, 0);
    EXPECT_EQ(b->client.RoomName(), "Classic_1");
    EXPECT_EQ(b->client.LocalActorNumber(), 2);
    EXPECT_FALSE(b->client.IsMasterClient());
    EXPECT_EQ(b->client.RoomMemberCount(), 2);
    EXPECT_EQ(a->rec.connected[0].user_id, "bob");
    // Bob gets the room's own record, with GameRoom "Classic_1", not the text he searched with.
    EXPECT_EQ(b->client.RoomProperties()["RoomProperties"], options.properties["RoomProperties"]);

    // Full now: a third player's random join fails, a join by name gets "room full".
    Probe* c = Connect("carol");
    // The same search that seated bob now has to fail, since both of the two seats are taken. Its
    // failure lands in random_failures, the later join by name in join_failures, so the two can't
    // be mixed up.
    c->client.JoinRandomRoom(lobby, expected, 2, true);
    ASSERT_TRUE(WaitUntil([&] { return !c->rec.random_failures.empty(); }));
    c->client.JoinRoom("Classic_1");
    ASSERT_TRUE(WaitUntil([&] { return !c->rec.join_failures.empty(); }));
    EXPECT_EQ(c->rec.join_failures[0].code, code::kGameFull);
    EXPECT_NE(c->rec.join_failures[0].Text().find("32765"), std::string::npos);
    EXPECT_FALSE(c->rec.join_failures[0].message.empty());
}

// One room with two seats, one of them free, stays put while each row changes the search. An empty
// expected object or a seat count of 0 sets no condition, and a key the room lacks does not rule
// it out.
TEST_F(RelayMatchmaking, RandomJoinKeepsLobbiesAndDifferentFeesApart) {
    StartRelay();
    Probe* a = Connect("alice");
    auto options = Options(2, kPool);
    options.properties = {{"RoomProperties", RoomPropertiesText(kPool, "r1", "7")}};
    a->client.JoinOrCreateRoom("r1", options);
    ASSERT_TRUE(WaitUntil([&] { return a->rec.joined == 1; }));

    struct Case {
        std::string lobby;
        json expected;
        int max;
        bool found;
    } cases[] = {
        {"pool_Classic_50_2", json::object(), 2, false},  // another lobby
        {kPool, json::object(), 4, false},                // another seat count
        {kPool, {{"RoomProperties", RoomPropertiesText(kPool, "", "8")}}, 2, false},
        {kPool, {{"Other", 1}}, 2, true},  // only the room side lacks it
        {kPool, json::object(), 0, true},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(n);
        // A new client for each row starts with empty records, so the counts below speak of this
        // row's search alone.
        Probe* p = Connect("p" + std::to_string(n++));
        p->client.JoinRandomRoom(c.lobby, c.expected, c.max, false);
        // Either outcome ends the wait, so a wrong one shows up at once in the check below instead
        // of as a timeout.
        ASSERT_TRUE(WaitUntil([&] { return p->rec.joined + p->rec.random_failures.size() > 0; }));
        EXPECT_EQ(p->rec.joined == 1, c.found);
        // Alice keeps one of the two seats, so a player who got in must give the other back.
        // Otherwise row four's player would still fill the room and row five's search would find
        // nothing.
        if (p->rec.joined) {
            p->client.LeaveRoom(relayclient::RelayClient::StayInactive::kNo);
            ASSERT_TRUE(WaitUntil([&] { return p->rec.left == 1; }));
        }
    }
}

TEST_F(RelayMatchmaking, JoinByNameErrorsAndCreateOfAnExistingName) {
    StartRelay();
    Probe* a = Connect("alice");
    // A plain join by name never opens a room, unlike JoinOrCreateRoom.
    a->client.JoinRoom("nowhere");
    ASSERT_TRUE(WaitUntil([&] { return !a->rec.join_failures.empty(); }));
    EXPECT_EQ(a->rec.join_failures[0].code, code::kGameDoesNotExist);

    a->client.CreateRoom("table", Options(4, "private_table"));
    ASSERT_TRUE(WaitUntil([&] { return a->rec.joined == 1; }));
    Probe* b = Connect("bob");
    // Three of the four seats are free, yet a create on a taken name is refused rather than turned
    // into a join. Failed creates are recorded in join_failures too, so bob's list grows by one
    // with each refusal in this test and the indexes below follow that order.
    b->client.CreateRoom("table", Options(4, "private_table"));
    ASSERT_TRUE(WaitUntil([&] { return !b->rec.join_failures.empty(); }));
    EXPECT_EQ(b->rec.join_failures[0].code, code::kGameExists);

    // A closed room takes no joins.
    a->client.SetRoomOpen(false);
    // Alice's close and bob's join travel over separate connections, so nothing orders them.
    // Without this pause the join could reach the room while it is still open.
    Settle();
    b->client.JoinRoom("table");
    ASSERT_TRUE(WaitUntil([&] { return b->rec.join_failures.size() == 2; }));
    EXPECT_EQ(b->rec.join_failures[1].code, code::kGameClosed);

    // An unknown plug-in is refused.
    auto options = Options(2);
    options.plugin = "NoSuchPlugin";
    b->client.CreateRoom("other", options);
    ASSERT_TRUE(WaitUntil([&] { return b->rec.join_failures.size() == 3; }));
    EXPECT_EQ(b->rec.join_failures[2].code, code::kPluginNotFound);
}

TEST_F(RelayMatchmaking, LobbyRoomListPublishesOnlyTheChosenProperties) {
    StartRelay();
    Probe* owner = Connect("owner");
    Probe* looker = Connect("looker");
    looker->client.JoinLobby("tables");
    // Entering a lobby brings a list even when it has no rooms. Waiting for that empty one first
    // proves the room seen later arrived as an update.
    ASSERT_TRUE(WaitUntil([&] { return looker->rec.room_lists.size() == 1; }));
    EXPECT_TRUE(looker->client.InLobby());
    EXPECT_TRUE(looker->rec.room_lists[0].empty());

    auto options = Options(4, "tables");
    // Only keys named here go into the lobby's list; "secret" stays a property of the room itself.
    options.lobby_properties = {"RoomProperties"};
    options.properties = {{"RoomProperties", "{\"BetAmount\":\"10\"}"}, {"secret", "x"}};
    owner->client.CreateRoom("40812345", options);
    // More than one list may arrive after the create, so only the latest is examined, and only
    // once it has an entry.
    ASSERT_TRUE(WaitUntil(
        [&] { return !looker->rec.room_lists.empty() && !looker->rec.room_lists.back().empty(); }));
    // This refers into the recorded lists, which may grow when further messages are handled, so it
    // must not be used after the next wait.
    const auto& room = looker->rec.room_lists.back()[0];
    EXPECT_EQ(room.name, "40812345");
    EXPECT_EQ(room.member_count, 1);
    EXPECT_EQ(room.max_members, 4);
    // Comparing the whole object makes the test fail if any further key, such as "secret", is
    // published.
    EXPECT_EQ(room.properties, json({{"RoomProperties", "{\"BetAmount\":\"10\"}"}}));

    // Joining a room leaves the lobby.
    looker->client.JoinRoom("40812345");
    ASSERT_TRUE(WaitUntil([&] { return looker->rec.joined == 1; }));
    EXPECT_FALSE(looker->client.InLobby());
}

// A private table's code is its only key: its lobby hands out no list and seats no random join;
// a client may ask about the one code it typed, and hears only about that table.
TEST_F(RelayMatchmaking, PrivateTablesAreFoundOnlyByTheirCode) {
    StartRelay();
    Probe* owner = Connect("owner");
    Probe* looker = Connect("looker");
    auto options = Options(4, "private_table");
    options.lobby_properties = {"RoomProperties"};
    options.properties = {{"RoomProperties", "{\"BetAmount\":\"10\"}"}, {"secret", "x"}};
    owner->client.CreateRoom("40812345", options);
    ASSERT_TRUE(WaitUntil([&] { return owner->rec.joined == 1; }));

    // No room was opened in "team_up", so its refusal hangs on the lobby's name and not on what is
    // in it.
    for (const char* lobby : {"private_table", "team_up"}) {
        // Errors pile up over the loop, so each pass waits for one more than it started with: 0 to
        // 1, then 1 to 2.
        const size_t errors = looker->rec.errors.size();
        looker->client.JoinLobby(lobby);
        ASSERT_TRUE(WaitUntil([&] { return looker->rec.errors.size() == errors + 1; })) << lobby;
        EXPECT_EQ(looker->rec.errors.back().code, code::kNotAllowed) << lobby;
        EXPECT_FALSE(looker->client.InLobby()) << lobby;
    }
    EXPECT_TRUE(looker->rec.room_lists.empty()) << "no list of private tables ever goes out";

    // This is the widest search there is, with no expected properties and any seat count, and the
    // table has three free seats. Only the rule for the lobby can make it fail.
    looker->client.JoinRandomRoom("private_table", json::object(), 0, true);
    ASSERT_TRUE(WaitUntil([&] { return !looker->rec.random_failures.empty(); }));
    EXPECT_EQ(looker->rec.random_failures[0].code, code::kNoMatchFound);
    EXPECT_EQ(looker->rec.joined, 0);

    // Both questions go out before either answer is awaited, and the answers come back in the
    // order asked. An unknown code gets an answer without a room, not silence.
    looker->client.FindRoom("40812346");
    looker->client.FindRoom("40812345");
    ASSERT_TRUE(WaitUntil([&] { return looker->rec.found_rooms.size() == 2; }));
    EXPECT_EQ(looker->rec.found_rooms[0].first, "40812346");
    EXPECT_FALSE(looker->rec.found_rooms[0].second.has_value());
    ASSERT_TRUE(looker->rec.found_rooms[1].second.has_value());
    const auto& room = *looker->rec.found_rooms[1].second;
    EXPECT_EQ(room.name, "40812345");
    EXPECT_EQ(room.member_count, 1);
    EXPECT_EQ(room.max_members, 4);
    EXPECT_EQ(room.properties, json({{"RoomProperties", "{\"BetAmount\":\"10\"}"}}));

    // A create on a taken code fails, so the creator draws another code.
    Probe* other = Connect("other");
    other->client.CreateRoom("40812345", options);
    ASSERT_TRUE(WaitUntil([&] { return !other->rec.join_failures.empty(); }));
    EXPECT_EQ(other->rec.join_failures[0].code, code::kGameExists);
    EXPECT_EQ(other->rec.joined, 0);
}

// The texts a and b differ only in GameRoom, a and c also in BetId. A plain string comparison
// would refuse a against b, so the nested record has to be compared field by field.
TEST(RelayMatching, ExpectedPropertiesTable) {
    const std::string a = json{{"LobbyName", "l"}, {"BetId", "1"}, {"GameRoom", ""}}.dump();
    const std::string b = json{{"LobbyName", "l"}, {"BetId", "1"}, {"GameRoom", "room"}}.dump();
    const std::string c = json{{"LobbyName", "l"}, {"BetId", "2"}, {"GameRoom", "room"}}.dump();
    struct Case {
        json expected, room;
        bool match;
    } cases[] = {
        {json::object(), {{"x", 1}}, true},
        {{{"RoomProperties", a}}, {{"RoomProperties", b}}, true},   // GameRoom differs only
        {{{"RoomProperties", a}}, {{"RoomProperties", c}}, false},  // the fee differs
        {{{"RoomProperties", a}}, json::object(), true},            // the room lacks the key
        {{{"k", 1}}, {{"k", 2}}, false},
        {{{"k", "x"}}, {{"k", "x"}}, true},
        {{{"k", "{}"}}, {{"k", "[]"}}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MatchesExpected(c.expected, c.room), c.match) << c.expected << " vs " << c.room;
    }
}

TEST(RelayMatching, RoomSettingsApplyTheServiceLimits) {
    Config config;
    // A floor, not a fixed value: a requested 1 ms is raised to 60000, while 120000 below passes
    // unchanged.
    config.player_ttl_min_ms = 60000;
    config.members_max = 16;
    auto s = ReadRoomSettings(
        {{"max_members", 4}, {"player_ttl_ms", 1}, {"empty_room_ttl_ms", 360000}}, config);
    ASSERT_TRUE(s.settings);
    EXPECT_EQ(s.settings->player_ttl_ms, 60000);  // the game's 1 ms would forbid every rejoin
    EXPECT_EQ(s.settings->empty_room_ttl_ms, 360000);
    EXPECT_EQ(ReadRoomSettings({{"player_ttl_ms", 120000}}, config).settings->player_ttl_ms,
              120000);
    // Asking for 0 seats means no choice and yields the maximum of 16, but 17 is refused outright
    // rather than cut down to 16.
    EXPECT_EQ(ReadRoomSettings({{"max_members", 0}}, config).settings->max_members, 16);
    EXPECT_FALSE(ReadRoomSettings({{"max_members", 17}}, config).settings);
    // Values of the wrong type are refused, not converted: "4" is no number and a single string is
    // no list of keys.
    EXPECT_FALSE(ReadRoomSettings({{"max_members", "4"}}, config).settings);
    EXPECT_FALSE(ReadRoomSettings({{"lobby_properties", "RoomProperties"}}, config).settings);
    EXPECT_FALSE(
        ReadRoomSettings({{"properties", {{"big", std::string(20000, 'x')}}}}, config).settings);
    // A room of a public game lobby must run a plug-in (the referee); other lobbies need none.
    struct Case {
        const char* lobby;
        const char* plugin;
        bool accepted;
    } cases[] = {
        {"multiplayer_Classic_10_2", "", false},
        {"multiplayer_free_Classic_0_4", "", false},
        {"private_table_Classic_50_4", "", false},
        {"multiplayer_Classic_10_2", "CustomPlugin", true},
        {"private_table", "", true},
        {"pool_Classic_10_2", "", true},
        {"", "", true},
    };
    for (const auto& c : cases) {
        const auto read = ReadRoomSettings({{"lobby", c.lobby}, {"plugin", c.plugin}}, config);
        EXPECT_EQ(read.settings.has_value(), c.accepted) << c.lobby << " " << c.plugin;
        if (!c.accepted) {
            // The reason is checked as well, so a refusal on other grounds can't pass for the
            // plug-in rule.
            EXPECT_NE(read.error.find("referee"), std::string::npos);
        }
    }
}

TEST(RelayMatching, GuardsForClientInput) {
    // Object, array and inner object make exactly three levels, so the limit is inclusive, and
    // brackets inside a string do not count.
    EXPECT_TRUE(NestingWithin(R"({"a":[1,{"b":"[[[[[["}]})", 3));
    EXPECT_FALSE(NestingWithin(std::string(40, '[') + std::string(40, ']'), 32));
    EXPECT_TRUE(IsValidName("multiplayer_Classic_10_2", 128));
    EXPECT_FALSE(IsValidName("", 128));
    EXPECT_FALSE(IsValidName("a\nb", 128));
    auto url = ParseBackendUrl("http://127.0.0.1:8080/api");
    ASSERT_TRUE(url);
    EXPECT_EQ(url->host, "127.0.0.1");
    EXPECT_EQ(url->port, "8080");
    // The path gains a closing slash, so a relative name such as "internal/gift" can follow it
    // directly.
    EXPECT_EQ(url->base_path, "/api/");
    // The brackets only keep the address's colons apart from the port's; the host comes out
    // without them.
    EXPECT_EQ(ParseBackendUrl("http://[::1]:9/")->host, "::1");
    EXPECT_FALSE(url->tls);
    // https:// is spoken (verified TLS); other schemes are not.
    auto secure = ParseBackendUrl("https://backend.example/");
    ASSERT_TRUE(secure);
    EXPECT_TRUE(secure->tls);
    EXPECT_EQ(secure->host, "backend.example");
    // With no port in the URL, the scheme's default is filled in.
    EXPECT_EQ(secure->port, "443");
    EXPECT_FALSE(ParseBackendUrl("ftp://127.0.0.1/"));
    // Shares its first letters with a known scheme, so the scheme must match as a whole and not by
    // prefix.
    EXPECT_FALSE(ParseBackendUrl("httpx://127.0.0.1/"));
    // A line break would end this header and begin a second one of the sender's choosing, here a
    // user name, so such values are refused.
    EXPECT_FALSE(IsHeaderSafe("user\r\nX-Korvani-User: admin"));
}

}  // namespace
}  // namespace korvani::relay::testing
