// The plug-in host: a test plug-in gets every room hook, speaks as the room (actor 0), answers
// room calls through the backend, uses timers, and cannot bring the room down by throwing.
#include "relay_harness.h"
#include "relayclient/protocol.h"

namespace korvani::relay::testing {
namespace {

// What the plug-ins of a test saw, read by the test thread while rooms run on the pool.
struct HookLog {
    std::mutex mu;
    std::vector<std::string> lines;
    void Add(std::string line) {
        std::lock_guard lock(mu);
        lines.push_back(std::move(line));
    }
    std::vector<std::string> Lines() {
        std::lock_guard lock(mu);
        return lines;
    }
};

class TestPlugin : public IRoomPlugin {
  public:
    TestPlugin(IRoom& room, HookLog& log) : room_(room), log_(log) {}
    // Like the referee, it cancels what it armed when it goes.
    ~TestPlugin() override { room_.CancelTimer(long_timer_); }
    void OnCreated() override {
        log_.Add("created " + room_.Name());
        long_timer_ = room_.StartTimer(std::chrono::hours(1), [] {});
    }
    void OnJoined(const MemberInfo& m, bool rejoined) override {
        log_.Add("joined " + std::to_string(m.actor) + " " + m.user_id +
                 (rejoined ? " again" : ""));
        if (room_.Members().size() == 2) {
            room_.RaiseEvent(4, json{{"UserId", room_.Members()[0].user_id}}.dump());
            room_.SetProperties({{"bet_amount", "10"}});
        }
    }
    void OnLeft(const MemberInfo& m, bool inactive) override {
        log_.Add("left " + std::to_string(m.actor) + (inactive ? " inactive" : " gone"));
    }
    void OnEvent(ActorNr sender, std::uint8_t code, const std::string& content) override {
        log_.Add("event " + std::to_string(sender) + " " + std::to_string(code));
        if (code == 5) {
            const ActorNr to[] = {sender};
            room_.RaiseEvent(105, R"({"Dice_Number":"6"})", to);
        } else if (code == 6) {
            room_.StartTimer(std::chrono::milliseconds(30),
                             [this] { room_.RaiseEvent(23, "null"); });
        } else if (code == 15) {
            room_.RemoveMember(sender, "Left the match");
        } else if (code == 30) {  // the match starts: closed, but open to its players
            room_.SetOpen(false);
            room_.SetRejoinUsers({"bob"});
        } else if (code == 66) {
            throw std::runtime_error("plug-in bug");
        }
        (void)content;
    }
    void OnCall(ActorNr sender, const std::string& name, const json& args,
                std::function<void(CallResult)> reply) override {
        if (name != "SendGift")
            return reply(CallResult{false, nullptr, "Unknown room call " + name});
        std::string from;
        for (const auto& m : room_.Members()) {
            if (m.actor == sender) from = m.user_id;
        }
        // The payer is the authenticated member, not whatever the arguments claim.
        room_.CallBackend("internal/gift", {{"FromUserId", from}, {"GiftType", "Emoji"}},
                          [reply, args](std::optional<json> answer) {
                              if (!answer || !answer->value("Ok", false)) {
                                  return reply(CallResult{false, nullptr, "Gift not paid"});
                              }
                              reply(CallResult{true, args, ""});
                          });
    }
    void OnClosing() override {
        log_.Add("closing");
        room_.CallBackend("internal/closing", {{"Room", room_.Name()}}, [](auto) {});
    }

  private:
    IRoom& room_;
    HookLog& log_;
    IRoom::TimerId long_timer_ = 0;
};

class RelayPlugin : public RelayTest {
  protected:
    void SetUp() override {
        RelayTest::SetUp();
        plugins.Register("CustomPlugin",
                         [this](IRoom& room) { return std::make_unique<TestPlugin>(room, log); });
        backend.SetHandler([](const BackendHit& hit) -> std::pair<int, json> {
            if (hit.path == "/internal/gift") {
                return {200, {{"Ok", hit.body["FromUserId"] == "alice"}, {"Gold", 90}}};
            }
            return FakeBackend::DefaultAnswer(hit);
        });
        StartRelay();
        a = Connect("alice");
        b = Connect("bob");
        auto options = Options(2);
        options.plugin = "CustomPlugin";
        a->client.JoinOrCreateRoom("game", options);
        ASSERT_TRUE(WaitUntil([&] { return a->rec.joined == 1; }));
        b->client.JoinRoom("game");
        ASSERT_TRUE(WaitUntil([&] { return b->rec.joined == 1; }));
    }
    bool Logged(const std::string& line) {
        auto lines = log.Lines();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
    HookLog log;
    Probe* a = nullptr;
    Probe* b = nullptr;
};

TEST_F(RelayPlugin, HooksArriveAndTheRoomSpeaksAsActorZero) {
    ASSERT_TRUE(WaitUntil([&] { return a->rec.events.size() == 1 && b->rec.events.size() == 1; }));
    EXPECT_EQ(b->rec.events[0].code, 4);
    EXPECT_EQ(b->rec.events[0].sender, 0);
    ASSERT_TRUE(WaitUntil([&] { return b->client.RoomProperties().contains("bet_amount"); }));

    b->client.RaiseEvent(5, R"({"UserId":"bob"})");
    ASSERT_TRUE(WaitUntil([&] { return b->rec.events.size() == 3; }));
    EXPECT_EQ(b->rec.events[1].code, 5);  // the member's own event first, to everyone
    EXPECT_EQ(b->rec.events[1].sender, 2);
    EXPECT_EQ(b->rec.events[2].code, 105);  // then the room's answer, to the sender only
    EXPECT_EQ(b->rec.events[2].sender, 0);
    Settle();
    EXPECT_EQ(a->rec.events.size(), 2u);

    b->client.RaiseEvent(6, "null");  // the plug-in answers from a timer
    ASSERT_TRUE(WaitUntil([&] { return a->rec.events.size() == 4; }));
    EXPECT_EQ(a->rec.events[3].code, 23);
    EXPECT_EQ(a->rec.events[3].sender, 0);

    Kill(b);
    ASSERT_TRUE(WaitUntil([&] { return Logged("left 2 inactive"); }));
    EXPECT_TRUE(Logged("created game"));
    EXPECT_TRUE(Logged("joined 1 alice"));
    EXPECT_TRUE(Logged("joined 2 bob"));
    EXPECT_TRUE(Logged("event 2 5"));
}

TEST_F(RelayPlugin, RoomCallIsPaidThroughTheBackendThenDeliveredToAll) {
    const json gift{{"FromUserId", "someone-else"}, {"ToUserId", "bob"}};
    a->client.CallRoom("SendGift", gift.dump());
    ASSERT_TRUE(WaitUntil([&] {
        return a->rec.call_results.size() == 1 && a->rec.calls.size() == 1 &&
               b->rec.calls.size() == 1;
    }));
    EXPECT_TRUE(a->rec.call_results[0].first);
    EXPECT_EQ(b->rec.calls[0].second["args"], gift.dump());
    auto hits = backend.HitsFor("/internal/gift");
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].body["FromUserId"], "alice");
    EXPECT_EQ(hits[0].headers.at("x-korvani-internal"), "test-secret");

    b->client.CallRoom("SendGift", gift.dump());  // bob cannot pay: only bob hears of it
    ASSERT_TRUE(WaitUntil([&] { return b->rec.call_results.size() == 1; }));
    EXPECT_FALSE(b->rec.call_results[0].first);
    EXPECT_EQ(b->rec.call_results[0].second["message"], "Gift not paid");
    Settle();
    EXPECT_EQ(a->rec.calls.size(), 1u);
}

TEST_F(RelayPlugin, ThrowingPlugInAndRemovedMembersLeaveTheRoomWorking) {
    a->client.RaiseEvent(66, "null");
    Settle();
    b->client.RaiseEvent(15, "null");  // the plug-in removes bob for good
    ASSERT_TRUE(WaitUntil([&] { return b->rec.left == 1 && a->client.RoomMemberCount() == 1; }));
    b->client.RejoinRoom("game");
    ASSERT_TRUE(WaitUntil([&] { return !b->rec.join_failures.empty(); }));
    a->client.RaiseEvent(1, "null");
    ASSERT_TRUE(WaitUntil([&] { return a->rec.events.back().code == 1; }));
    relay->Stop(std::chrono::milliseconds(100));
    EXPECT_TRUE(Logged("closing"));
}

TEST_F(RelayPlugin, StopWithoutGraceLetsPlugInsGoWhileTheirRoomsAreWhole) {
    Kill(a);
    Kill(b);
    ASSERT_TRUE(WaitUntil([&] { return Logged("left 2 inactive") && Logged("left 1 inactive"); }));
    // No time for the rooms to close: they go with the pool, plug-ins first.
    relay->Stop(std::chrono::milliseconds(0));
    relay.reset();
}

TEST_F(RelayPlugin, StopClosesEveryRoomThroughItsPlugIn) {
    Kill(a);
    Kill(b);
    ASSERT_TRUE(WaitUntil([&] { return Logged("left 2 inactive") && Logged("left 1 inactive"); }));
    relay->Stop(std::chrono::milliseconds(2000));
    EXPECT_TRUE(Logged("closing"));
    // What the plug-in asked of the backend on its way out went through before the stop.
    EXPECT_EQ(backend.HitsFor("/internal/closing").size(), 1u);
}

TEST_F(RelayPlugin, ClosedRoomTakesBackOnlyThePlayersThePlugInNames) {
    a->client.RaiseEvent(30, "null");
    ASSERT_TRUE(WaitUntil([&] { return !a->client.RoomOpen(); }));
    Kill(b);
    ASSERT_TRUE(WaitUntil([&] { return Logged("left 2 gone"); }));  // past its time-to-live

    Probe* carol = Connect("carol");
    carol->client.JoinRoom("game");
    ASSERT_TRUE(WaitUntil([&] { return !carol->rec.join_failures.empty(); }));
    EXPECT_EQ(carol->rec.join_failures[0].code, relayclient::error_code::kGameClosed);

    Probe* bob = Connect("bob");
    bob->client.RejoinRoom("game");  // the old member is gone: no rejoin as it
    ASSERT_TRUE(WaitUntil([&] { return !bob->rec.join_failures.empty(); }));
    EXPECT_EQ(bob->rec.join_failures[0].code, relayclient::error_code::kRejoinNotFound);
    bob->client.JoinRoom("game");  // but a new member of a named player gets in
    ASSERT_TRUE(WaitUntil([&] { return bob->rec.joined == 1; }));
    EXPECT_EQ(bob->client.LocalActorNumber(), 3);
    EXPECT_TRUE(WaitUntil([&] { return Logged("joined 3 bob"); }));
}

}  // namespace
}  // namespace korvani::relay::testing
