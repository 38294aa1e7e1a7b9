// The client library's own behaviour: how it runs (polled, on its own thread, on a shared
// io_context), what it does before it is ready, offline mode, and how it reports the end of a
// connection.
#include <boost/asio/executor_work_guard.hpp>

#include "relay_harness.h"
#include "relayclient/protocol.h"

namespace korvani::relay::testing {
namespace {

using relayclient::DisconnectCause;
using relayclient::RelayClient;

// Adds nothing to RelayTest; it only gives these tests a suite name of their own.
class RelayClientLib : public RelayTest {};

// Counts calls and remembers the thread they came on.
struct ThreadListener : relayclient::IListener {
    // Guards the thread set alone. The counters are atomic instead, because the test thread polls
    // them while callbacks are still arriving.
    std::mutex mu;
    std::set<std::thread::id> threads;
    std::atomic<int> masters{0}, joined{0}, events{0};
    void Note() {
        std::lock_guard lock(mu);
        threads.insert(std::this_thread::get_id());
    }
    // The comma runs Note first, so a test that sees the count go up can rely on the thread being
    // in the set already. The other callbacks keep the same order.
    void ConnectedToMaster() override { Note(), ++masters; }
    void JoinedRoom() override { Note(), ++joined; }
    void OnEvent(std::uint8_t, const std::string&, int) override { Note(), ++events; }
};

// Tries the condition every 2 ms on the calling thread for up to 5 seconds. The condition reads
// state that other threads are changing, so it must be safe to call from here.
bool Eventually(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < deadline) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

TEST_F(RelayClientLib, OwnThreadDeliversOnThatThreadAndQueriesWorkFromAnyThread) {
    StartRelay();
    ThreadListener listener;
    RelayClient client;
    client.SetListener(&listener);
    client.StartThread();
    client.Connect(Settings("tok-alice"));
    ASSERT_TRUE(Eventually([&] { return client.IsConnectedAndReady(); }));
    client.JoinOrCreateRoom("t", Options(2));
    ASSERT_TRUE(Eventually([&] { return client.InRoom(); }));
    client.RaiseEvent(3, "null");
    ASSERT_TRUE(Eventually([&] { return listener.events == 1; }));
    EXPECT_EQ(client.LocalActorNumber(), 1);
    EXPECT_EQ(client.UserId(), "alice");
    // The client is stopped and the listener detached before the thread set is judged, so no late
    // callback can add to it.
    client.Stop();
    client.SetListener(nullptr);
    std::lock_guard lock(listener.mu);
    // One entry that differs from this thread means the connect, join and event callbacks all came
    // on the client's own thread.
    ASSERT_EQ(listener.threads.size(), 1u);
    EXPECT_NE(*listener.threads.begin(), std::this_thread::get_id());
}

TEST_F(RelayClientLib, ManyClientsShareOneIoContext) {
    config.anonymous_rooms = true;
    StartRelay();
    boost::asio::io_context io;
    // Without the guard io.run() could return at once, since the runner may start before the first
    // client has queued any work.
    auto work = boost::asio::make_work_guard(io);
    std::thread runner([&] { io.run(); });
    ThreadListener listener;
    std::vector<std::unique_ptr<RelayClient>> clients;
    for (int i = 0; i < 8; ++i) {
        clients.push_back(std::make_unique<RelayClient>(io));
        clients.back()->SetListener(&listener);
        clients.back()->Connect(Settings());
    }
    ASSERT_TRUE(Eventually([&] { return listener.masters == 8; }));
    // Integer division pairs the clients: 0 and 1 go to room0, 6 and 7 to room3, giving four rooms
    // of two.
    for (int i = 0; i < 8; ++i)
        clients[i]->JoinOrCreateRoom("room" + std::to_string(i / 2), Options(2));
    ASSERT_TRUE(Eventually([&] { return listener.joined == 8; }));
    for (auto& c : clients)
        c->RaiseEvent(9, "null");
    // Each of the 8 events reaches both members of its room, the sender included, hence 8 * 2 =
    // 16.
    ASSERT_TRUE(Eventually([&] { return listener.events == 16; }));  // two per member
    // The order matters: the listeners are detached and the clients destroyed while the io_context
    // still runs, then dropping the guard lets run() return so that join can finish.
    for (auto& c : clients)
        c->SetListener(nullptr);
    clients.clear();
    work.reset();
    runner.join();
}

TEST_F(RelayClientLib, OperationsBeforeReadyAreRefusedAndOfflineModeDoesNotConnect) {
    StartRelay();
    Probe* p = NewProbe();
    p->client.JoinRoom("x");
    // The refusal comes through the recorded errors and not from the call itself, so it has to be
    // waited for.
    ASSERT_TRUE(WaitUntil([&] { return !p->rec.errors.empty(); }));
    EXPECT_EQ(p->rec.errors[0].code, relayclient::error_code::kNotAllowed);

    p->client.SetOfflineMode(true);
    p->client.Connect(Settings());
    // That nothing happened can only be checked after a wrongly started connection has had time to
    // show.
    Settle();
    EXPECT_FALSE(p->client.IsConnected());
    EXPECT_EQ(p->rec.relays, 0);
    p->client.SetOfflineMode(false);
    p->client.Connect(Settings());
    ASSERT_TRUE(WaitUntil([&] { return p->client.IsConnectedAndReady(); }));
    EXPECT_EQ(p->rec.relays, 1);
}

TEST_F(RelayClientLib, EndsOfConnectionsAreReportedWithTheirCause) {
    StartRelay();
    Probe* p = Connect("alice");
    p->client.JoinOrCreateRoom("r", Options(2));
    ASSERT_TRUE(WaitUntil([&] { return p->client.InRoom(); }));

    // The relay stops: the client hears why, and leaves its room state behind.
    std::thread stopper([&] { relay->Stop(std::chrono::milliseconds(2000)); });
    // Stop runs on its own thread, so this one is free to wait for the client's notice meanwhile.
    ASSERT_TRUE(WaitUntil([&] { return p->rec.disconnect.has_value(); }));
    stopper.join();
    EXPECT_EQ(*p->rec.disconnect, DisconnectCause::kServerShutdown);
    EXPECT_FALSE(p->client.InRoom());
    EXPECT_FALSE(p->client.IsConnected());

    // Nothing listens any more.
    p->rec.disconnect.reset();
    // The recorded cause was cleared just above; otherwise the old one would satisfy the wait
    // below at once.
    p->client.Connect(Settings("tok-alice"));
    ASSERT_TRUE(WaitUntil([&] { return p->rec.disconnect.has_value(); }));
    EXPECT_EQ(*p->rec.disconnect, DisconnectCause::kConnectFailed);
}

}  // namespace
}  // namespace korvani::relay::testing
