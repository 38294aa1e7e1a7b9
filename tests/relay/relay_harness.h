// Test harness of the relay: an in-process relay on a free loopback port, a tiny fake backend
// HTTP server answering the internal hop, and polled clients that record every notification.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <nlohmann/json.hpp>

#include "relay/plugin_registry.h"
#include "relay/relay_server.h"
#include "relayclient/relay_client.h"

namespace korvani::relay::testing {

using nlohmann::json;

// One request the fake backend received.
struct BackendHit {
    std::string path;
    std::map<std::string, std::string> headers;  // lower-case names
    json body;
};

// Answers POSTs on a loopback port from a thread of its own. By default it verifies tokens
// "tok-<user>" and answers every rpc/ call with one successful reply echoing the call.
class FakeBackend {
  public:
    using Handler = std::function<std::pair<int, json>(const BackendHit&)>;
    FakeBackend();
    ~FakeBackend();
    std::uint16_t Port() const { return port_; }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }
    void SetHandler(Handler handler);
    std::vector<BackendHit> Hits();
    std::vector<BackendHit> HitsFor(const std::string& path);
    static std::pair<int, json> DefaultAnswer(const BackendHit& hit);

  private:
    void Serve();
    boost::asio::io_context io_;
    boost::asio::ip::tcp::acceptor acceptor_;
    std::uint16_t port_ = 0;
    std::thread thread_;
    std::mutex mu_;
    Handler handler_;
    std::vector<BackendHit> hits_;
    std::atomic<bool> stop_{false};
};

// Records every notification of one client as a line of text, and keeps the typed details the
// tests look at.
struct Recorder : relayclient::IListener {
    std::vector<std::string> log;
    std::vector<relayclient::ErrorInfo> join_failures;
    std::vector<relayclient::ErrorInfo> random_failures;
    std::vector<relayclient::ErrorInfo> errors;
    struct Event {
        int code;
        std::string content;
        int sender;
    };
    std::vector<Event> events;
    std::vector<std::string> rpc_replies;
    std::vector<relayclient::Player> connected, disconnected, activity;
    std::vector<std::vector<relayclient::RoomInfo>> room_lists;
    std::vector<std::pair<std::string, std::optional<relayclient::RoomInfo>>> found_rooms;
    std::vector<std::pair<std::string, json>> calls;
    std::vector<std::pair<bool, json>> call_results;
    int joined = 0, created = 0, left = 0, masters = 0, relays = 0, properties_changes = 0;
    std::optional<relayclient::DisconnectCause> disconnect;
    std::string bound_user, bound_token;

    void ConnectedToRelay() override { ++relays; }
    void ConnectedToMaster() override { ++masters; }
    void CreatedRoom() override { ++created; }
    void JoinedRoom() override { ++joined; }
    void RelayJoinRoomFailed(const relayclient::ErrorInfo& e) override {
        join_failures.push_back(e);
    }
    void RelayJoinRandomFailed(const relayclient::ErrorInfo& e) override {
        random_failures.push_back(e);
    }
    void RelayPlayerConnected(const relayclient::Player& p) override { connected.push_back(p); }
    void RelayPlayerDisconnected(const relayclient::Player& p) override {
        disconnected.push_back(p);
    }
    void OnRelayPlayerActivityChanged(const relayclient::Player& p) override {
        activity.push_back(p);
    }
    void OnRelayPlayerLeftRoom() override { ++left; }
    void OnReceivedRoomListUpdate(const std::vector<relayclient::RoomInfo>& rooms) override {
        room_lists.push_back(rooms);
    }
    void OnRoomFound(const std::string& name,
                     const std::optional<relayclient::RoomInfo>& room) override {
        found_rooms.emplace_back(name, room);
    }
    void ConnectionFail(relayclient::DisconnectCause cause) override { disconnect = cause; }
    void OnWebRpcResponse(const std::string& reply) override { rpc_replies.push_back(reply); }
    void OnEvent(std::uint8_t code, const std::string& content, int sender) override {
        events.push_back({code, content, sender});
    }
    void OnRoomCall(const std::string& name, const json& args, int sender) override {
        calls.emplace_back(name, json{{"args", args}, {"sender", sender}});
    }
    void OnRoomCallResult(std::uint64_t, bool ok, const json& data,
                          const std::string& message) override {
        call_results.emplace_back(ok, json{{"data", data}, {"message", message}});
    }
    void OnBound(const std::string& user, const std::string& token) override {
        bound_user = user;
        bound_token = token;
    }
    void OnRoomPropertiesChanged(const json&) override { ++properties_changes; }
    void OnPlayerPropertiesChanged(const relayclient::Player&, const json&) override {
        ++properties_changes;
    }
    void OnError(const relayclient::ErrorInfo& e) override { errors.push_back(e); }
};

// A polled client with its recorder.
struct Probe {
    relayclient::RelayClient client;
    Recorder rec;
    Probe() { client.SetListener(&rec); }
    ~Probe() { client.SetListener(nullptr); }
};

// The relay in-process with a fake backend. Time-to-lives are short so tests run fast.
class RelayTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;
    // Call before StartRelay to change the settings or add plug-ins.
    Config config;
    PluginRegistry plugins;
    void StartRelay();

    // Probes belong to the fixture; Kill destroys one early (its connection drops at once).
    Probe* NewProbe();
    // Connected and welcomed, with the token of `user` (empty: anonymous).
    Probe* Connect(const std::string& user);
    void Kill(Probe* probe);
    relayclient::ClientSettings Settings(const std::string& token = "");
    // Polls every probe until `done` holds or `timeout` passes; false on timeout.
    bool WaitUntil(const std::function<bool()>& done,
                   std::chrono::milliseconds timeout = std::chrono::milliseconds(5000));
    // Polls for a while so that anything that would arrive has arrived.
    void Settle(std::chrono::milliseconds how_long = std::chrono::milliseconds(100));

    static relayclient::RoomOptions Options(int max_members, const std::string& lobby = "lobby");

    FakeBackend backend;
    std::unique_ptr<RelayServer> relay;
    std::vector<std::unique_ptr<Probe>> probes;
};

}  // namespace korvani::relay::testing
