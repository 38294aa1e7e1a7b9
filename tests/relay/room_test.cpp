// Inside a room: properties, events and their senders, leaving, dropping and rejoining within the
// player time-to-live, and the empty-room time-to-live.
#include "relay_harness.h"

#include "relayclient/protocol.h"

namespace korvani::relay::testing {
namespace {

namespace code = relayclient::error_code;
using StayInactive = relayclient::RelayClient::StayInactive;

class RelayRoom : public RelayTest {
  protected:
    // Three members in room "r" (max 4): alice (1, master), bob (2), carol (3).
    void Fill(const relayclient::RoomOptions& options) {
        // Members join one at a time, each join confirmed before the next is sent, which fixes the
        // actor numbers the tests rely on. The last wait also requires alice and bob to count
        // three members, so a test starts with all of them knowing the full room.
        a = Connect("alice");
        b = Connect("bob");
        c = Connect("carol");
        a->client.JoinOrCreateRoom("r", options);
        ASSERT_TRUE(WaitUntil([&] { return a->rec.joined == 1; }));
        b->client.JoinRoom("r");
        ASSERT_TRUE(WaitUntil([&] { return b->rec.joined == 1; }));
        c->client.JoinRoom("r");
        ASSERT_TRUE(WaitUntil([&] {
            return c->rec.joined == 1 && a->client.RoomMemberCount() == 3 &&
                   b->client.RoomMemberCount() == 3;
        }));
    }
    // Null until Fill runs. The fixture's probe list owns the objects, so these pointers go stale
    // once Kill is called on them.
    Probe* a = nullptr;
    Probe* b = nullptr;
    Probe* c = nullptr;
};

TEST_F(RelayRoom, PropertiesOfTheRoomAndOfMembersReachEveryone) {
    StartRelay();
    Fill(Options(4));
    a->client.SetRoomProperties({{"bet_amount", "10"}, {"team_name", "Team_1"}});
    b->client.SetLocalPlayerProperties(
        {{"UserId", "bob"}, {"user_profile", "{\"userName\":\"B\"}"}});
    // The sizes are tested before the elements are indexed, as the lists may still be incomplete
    // while polling. Carol's others are alice and bob, so others[1] is bob, and he is also at
    // index 1 in alice's full list.
    ASSERT_TRUE(WaitUntil([&] {
        auto others = c->client.OtherPlayers();
        auto mine = a->client.Players();
        return c->client.RoomProperties().contains("team_name") && others.size() == 2 &&
               others[1].properties.contains("user_profile") && mine.size() == 3 &&
               mine[1].properties.contains("UserId");
    }));
    EXPECT_EQ(c->client.RoomProperties()["bet_amount"], "10");
    auto players = a->client.Players();
    ASSERT_EQ(players.size(), 3u);
    EXPECT_EQ(players[1].actor, 2);
    EXPECT_EQ(players[1].user_id, "bob");
    EXPECT_EQ(players[1].properties["UserId"], "bob");
    EXPECT_TRUE(players[0].is_master);
    EXPECT_TRUE(players[0].is_local);

    // Null removes a key; a later joiner sees the current state.
    a->client.SetRoomProperties({{"team_name", nullptr}});
    // Options(4) left one seat free after Fill, and dave takes it.
    Probe* d = Connect("dave");
    d->client.JoinRoom("r");
    ASSERT_TRUE(WaitUntil([&] { return d->rec.joined == 1; }));
    EXPECT_FALSE(d->client.RoomProperties().contains("team_name"));
    EXPECT_EQ(d->client.Players()[1].properties["UserId"], "bob");
}

TEST_F(RelayRoom, EventsGoToAllIncludingTheSenderOrToTheChosenActors) {
    StartRelay();
    Fill(Options(4));
    b->client.RaiseEvent(25, R"({"UserId":"bob","Message":"hi"})");
    // No targets were given, so bob gets his own event back along with the other two.
    ASSERT_TRUE(WaitUntil([&] {
        return a->rec.events.size() == 1 && b->rec.events.size() == 1 && c->rec.events.size() == 1;
    }));
    for (Probe* p : {a, b, c}) {
        EXPECT_EQ(p->rec.events[0].code, 25);
        EXPECT_EQ(p->rec.events[0].sender, 2);
        EXPECT_EQ(json::parse(p->rec.events[0].content)["Message"], "hi");
    }
    // Actor 99 is not in the room, and its presence in the list doesn't stop delivery to alice and
    // carol. Bob is left out and must stay at one event.
    c->client.RaiseEvent(5, "null", {1, 3, 99});
    ASSERT_TRUE(WaitUntil([&] { return a->rec.events.size() == 2 && c->rec.events.size() == 2; }));
    // Delivery to the others doesn't prove that bob got nothing, so polling goes on for a while
    // before his count is checked.
    Settle();
    EXPECT_EQ(b->rec.events.size(), 1u);
    EXPECT_EQ(a->rec.events[1].sender, 3);

    // Content must be JSON text; nothing reaches the room otherwise.
    a->client.RaiseEvent(5, "{not json");
    ASSERT_TRUE(WaitUntil([&] { return !a->rec.errors.empty(); }));
    EXPECT_EQ(a->rec.errors[0].code, code::kBadMessage);
    Settle();
    EXPECT_EQ(b->rec.events.size(), 1u);
}

TEST_F(RelayRoom, LeavingForGoodAndMasterHandOver) {
    StartRelay();
    Fill(Options(4));
    a->client.LeaveRoom(StayInactive::kNo);
    // Mastership passes from actor 1 to bob, actor 2, and the count drops to two at once because a
    // leave with kNo keeps no seat.
    ASSERT_TRUE(WaitUntil([&] {
        return a->rec.left == 1 && b->client.IsMasterClient() && c->client.RoomMemberCount() == 2;
    }));
    EXPECT_FALSE(a->client.InRoom());
    ASSERT_EQ(c->rec.disconnected.size(), 1u);
    EXPECT_EQ(c->rec.disconnected[0].actor, 1);
    // With her seat given up, alice has nothing to rejoin.
    a->client.RejoinRoom("r");
    ASSERT_TRUE(WaitUntil([&] { return !a->rec.join_failures.empty(); }));
    EXPECT_EQ(a->rec.join_failures[0].code, code::kRejoinNotFound);
    // Joining again as new takes a new actor number.
    a->client.JoinRoom("r");
    // The recorder's counters run for the probe's whole life, so her second join makes this 2.
    // Numbers 1 to 3 were handed out by Fill and are not reused, hence actor 4.
    ASSERT_TRUE(WaitUntil([&] { return a->rec.joined == 2; }));
    EXPECT_EQ(a->client.LocalActorNumber(), 4);
}

TEST_F(RelayRoom, DroppedMemberStaysInactiveAndRejoinsWithinTheTimeToLive) {
    // Must come before StartRelay, which builds the server from this config.
    config.player_ttl_min_ms = 500;
    StartRelay();
    Fill(Options(3));  // player TTL 1 ms asked: the service applies its minimum
    // Destroying the probe drops the connection without a leave message, so the others see bob
    // turn inactive rather than gone. His 500 ms start here, and the rejoin below has to land
    // within them.
    Kill(b);
    ASSERT_TRUE(WaitUntil([&] { return a->rec.activity.size() == 1; }));
    EXPECT_EQ(a->rec.activity[0].actor, 2);
    EXPECT_FALSE(a->rec.activity[0].active);
    EXPECT_EQ(a->client.RoomMemberCount(), 3);  // the inactive member keeps its seat

    // The room is full while bob may come back.
    Probe* d = Connect("dave");
    // Two active members plus bob's reserved seat make three of three.
    d->client.JoinRoom("r");
    ASSERT_TRUE(WaitUntil([&] { return !d->rec.join_failures.empty(); }));
    EXPECT_EQ(d->rec.join_failures[0].code, code::kGameFull);

    // A fresh probe with its own recorder, so its counts start from zero; the same user id is what
    // links it to the old seat.
    Probe* b2 = Connect("bob");
    b2->client.RejoinRoom("r");
    ASSERT_TRUE(WaitUntil([&] { return b2->rec.joined == 1 && a->rec.activity.size() == 2; }));
    // The rejoin restores bob's old number instead of giving out 4.
    EXPECT_EQ(b2->client.LocalActorNumber(), 2);
    EXPECT_TRUE(a->rec.activity[1].active);

    // After the time-to-live the member is gone and a rejoin fails with 32748.
    b2->client.LeaveRoom(StayInactive::kYes);
    ASSERT_TRUE(WaitUntil([&] { return b2->rec.left == 1; }));
    // Leaving with kYes keeps the seat for the time-to-live, so alice's count stays at three until
    // about 500 ms have passed and then falls to two.
    ASSERT_TRUE(
        WaitUntil([&] { return a->client.RoomMemberCount() == 2; }, std::chrono::seconds(3)));
    b2->client.RejoinRoom("r");
    ASSERT_TRUE(WaitUntil([&] { return !b2->rec.join_failures.empty(); }));
    EXPECT_EQ(b2->rec.join_failures[0].code, code::kRejoinNotFound);
    EXPECT_NE(b2->rec.join_failures[0].Text().find("32748"), std::string::npos);
}

TEST_F(RelayRoom, ANewConnectionOfTheSameUserTakesTheSeatOver) {
    StartRelay();
    Fill(Options(4));
    Probe* b2 = Connect("bob");
    b2->client.RejoinRoom("r");
    // The first connection is still open here, unlike after Kill. It is told that it left while
    // the new one gets the seat.
    ASSERT_TRUE(WaitUntil([&] { return b2->rec.joined == 1 && b->rec.left == 1; }));
    EXPECT_EQ(b2->client.LocalActorNumber(), 2);
    a->client.RaiseEvent(1, "null");
    ASSERT_TRUE(WaitUntil([&] { return b2->rec.events.size() == 1; }));
    // The event has reached the new connection; the extra polling gives a stray copy time to show
    // up at the old one.
    Settle();
    EXPECT_TRUE(b->rec.events.empty());
}

TEST_F(RelayRoom, EmptyRoomLivesForItsTimeToLive) {
    StartRelay();
    // This local hides the fixture's member of the same name; Fill isn't used, as the room must
    // empty when its only member leaves.
    Probe* a = Connect("alice");
    auto options = Options(2);
    options.empty_room_ttl_ms = 300;
    a->client.CreateRoom("short", options);
    ASSERT_TRUE(WaitUntil([&] { return a->rec.joined == 1; }));
    a->client.LeaveRoom(StayInactive::kNo);
    ASSERT_TRUE(WaitUntil([&] { return a->rec.left == 1; }));
    // Still there for a moment...
    a->client.JoinRoom("short");
    // This join has to arrive within the 300 ms that began when the room emptied. It succeeds only
    // because the empty room was kept.
    ASSERT_TRUE(WaitUntil([&] { return a->rec.joined == 2; }));
    a->client.LeaveRoom(StayInactive::kNo);
    ASSERT_TRUE(WaitUntil([&] { return a->rec.left == 2; }));
    // The second leave starts the wait for removal again. Reading the relay's own room count
    // avoids probing with joins, which would keep the room alive.
    ASSERT_TRUE(
        WaitUntil([&] { return relay->metrics().rooms.load() == 0; }, std::chrono::seconds(3)));
    a->client.JoinRoom("short");
    ASSERT_TRUE(WaitUntil([&] { return !a->rec.join_failures.empty(); }));
    EXPECT_EQ(a->rec.join_failures[0].code, code::kGameDoesNotExist);
}

TEST_F(RelayRoom, RoomCallsWithoutAPlugInReachEveryMember) {
    StartRelay();
    Fill(Options(4));
    const json gift{{"FromUserId", "alice"}, {"ToUserId", "bob"}, {"GiftType", "Emoji"}};
    a->client.CallRoom("SendGift", gift.dump());
    // The caller is among the receivers and also gets one call result, which the other members are
    // not checked for.
    ASSERT_TRUE(WaitUntil([&] {
        return a->rec.calls.size() == 1 && b->rec.calls.size() == 1 && c->rec.calls.size() == 1 &&
               a->rec.call_results.size() == 1;
    }));
    EXPECT_EQ(b->rec.calls[0].first, "SendGift");
    // The arguments arrive as the same JSON text that was sent, not as a parsed object.
    EXPECT_EQ(b->rec.calls[0].second["args"], gift.dump());
    EXPECT_EQ(b->rec.calls[0].second["sender"], 1);
    EXPECT_TRUE(a->rec.call_results[0].first);
}

}  // namespace
}  // namespace korvani::relay::testing
