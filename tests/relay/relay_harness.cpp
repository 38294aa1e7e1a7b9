/*
 * Runs a relay inside the test process, between a small HTTP backend and clients that the tests
 * poll by hand. The backend serves from its own thread and shares its handler and recorded hits
 * with the test thread under a mutex. A fixture first fills in the settings, then StartRelay
 * builds the server from them, and after that Connect can add clients. Client progress depends on
 * WaitUntil, which polls the whole probe list between checks of a condition. Teardown drops the
 * clients before it stops the relay.
 */
#include "relay_harness.h"

#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

namespace korvani::relay::testing {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

// Port 0 lets the system pick a free port, which is read back for Url. The thread starts last
// because Serve uses the acceptor and the handler at once.
FakeBackend::FakeBackend() : acceptor_(io_, tcp::endpoint(asio::ip::address_v4::loopback(), 0)) {
    port_ = acceptor_.local_endpoint().port();
    handler_ = DefaultAnswer;
    thread_ = std::thread([this] { Serve(); });
}

FakeBackend::~FakeBackend() {
    // The flag must be set before the connection is made: Serve tests it again right after accept,
    // so the wake-up connection ends the loop instead of being read as a request.
    stop_ = true;
    // Wake the blocking accept with a connection of our own.
    try {
        asio::io_context io;
        tcp::socket s(io);
        s.connect(tcp::endpoint(asio::ip::address_v4::loopback(), port_));
    } catch (...) {
    }
    thread_.join();
}

void FakeBackend::SetHandler(Handler handler) {
    std::lock_guard lock(mu_);
    handler_ = std::move(handler);
}

std::vector<BackendHit> FakeBackend::Hits() {
    std::lock_guard lock(mu_);
    return hits_;
}

std::vector<BackendHit> FakeBackend::HitsFor(const std::string& path) {
    std::vector<BackendHit> out;
    for (auto& h : Hits()) {
        if (h.path == path) out.push_back(h);
    }
    return out;
}

std::pair<int, json> FakeBackend::DefaultAnswer(const BackendHit& hit) {
    if (hit.path == "/internal/session/verify") {
        const std::string token = hit.body.value("Token", "");
        // "tok-alice" passes the prefix test and yields the user id "alice".
        if (token.rfind("tok-", 0) == 0) return {200, {{"Ok", true}, {"UserId", token.substr(4)}}};
        return {200, {{"Ok", false}, {"Message", "Session expired"}}};
    }
    if (hit.path.rfind("/rpc/", 0) == 0) {
        const std::string method = hit.path.substr(5);
        return {200,
                {{"Replies", json::array({{{"Status", true},
                                           {"Message", ""},
                                           {"Method", method},
                                           {"ActionCode", 0},
                                           {"Data", hit.body.value("Data", json())}}})}}};
    }
    return {404, json::object()};
}

void FakeBackend::Serve() {
    while (!stop_) {
        tcp::socket socket(io_);
        beast::error_code ec;
        acceptor_.accept(socket, ec);
        // Checked before reading, since the wake-up connection from the destructor never sends a
        // request.
        if (ec || stop_) break;
        // One request per connection, as the relay's backend client sends them.
        beast::flat_buffer buffer;
        http::request<http::string_body> request;
        http::read(socket, buffer, request, ec);
        if (ec) continue;
        BackendHit hit;
        hit.path = std::string(request.target());
        for (const auto& field : request) {
            std::string name(field.name_string());
            // Names are lowered so tests can look them up in one spelling; the unsigned char cast
            // keeps std::tolower defined for negative char values.
            for (char& c : name)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            hit.headers[name] = std::string(field.value());
        }
        // With exceptions off, a body that isn't JSON becomes a discarded value instead of
        // throwing here.
        hit.body = json::parse(request.body(), nullptr, false);
        Handler handler;
        {
            // The hit is stored before the answer is sent, so a test that sees the effect of the
            // answer also finds the hit. The handler is copied and runs outside the lock, so it
            // may itself call Hits or SetHandler.
            std::lock_guard lock(mu_);
            hits_.push_back(hit);
            handler = handler_;
        }
        auto [status, body] = handler(hit);
        http::response<http::string_body> response{static_cast<http::status>(status), 11};
        response.set(http::field::content_type, "application/json");
        response.body() = body.dump();
        response.prepare_payload();
        http::write(socket, response, ec);
        socket.shutdown(tcp::socket::shutdown_both, ec);
    }
}

void RelayTest::SetUp() {
    config.port = 0;
    config.status_port = 0;
    config.threads = 2;
    config.backend_url = backend.Url();
    config.internal_secret = "test-secret";
    config.player_ttl_min_ms = 400;
    config.room_list_interval_ms = 20;
    config.backend_timeout_ms = 2000;
}

void RelayTest::StartRelay() {
    relay = std::make_unique<RelayServer>(config, plugins);
    std::string error;
    ASSERT_TRUE(relay->Start(error)) << error;
}

void RelayTest::TearDown() {
    // Clients go first, while the relay still runs. The relay is null when a test never started
    // it.
    probes.clear();
    if (relay) relay->Stop(std::chrono::milliseconds(500));
}

relayclient::ClientSettings RelayTest::Settings(const std::string& token) {
    relayclient::ClientSettings s;
    s.port = relay->Port();
    s.token = token;
    s.device_id = "device-1";
    return s;
}

Probe* RelayTest::NewProbe() {
    probes.push_back(std::make_unique<Probe>());
    return probes.back().get();
}

void RelayTest::Kill(Probe* probe) {
    // Destroys the probe, so pointers to it, including a fixture's own, must not be used
    // afterwards.
    std::erase_if(probes, [&](const std::unique_ptr<Probe>& p) { return p.get() == probe; });
}

Probe* RelayTest::Connect(const std::string& user) {
    Probe* p = NewProbe();
    p->client.Connect(Settings(user.empty() ? "" : "tok-" + user));
    EXPECT_TRUE(WaitUntil([&] { return p->client.IsConnectedAndReady(); }));
    EXPECT_EQ(p->client.UserId(), user);
    return p;
}

// Conditions are checked after a round of polling, so they see what that round recorded. The loop
// sleeps 1 ms when no client had work and otherwise polls again at once.
bool RelayTest::WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        std::size_t ran = 0;
        for (auto& p : probes)
            ran += p->client.Poll();
        if (done()) return true;
        if (ran == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

void RelayTest::Settle(std::chrono::milliseconds how_long) {
    // The condition never holds, so this polls for the full time; tests use it before checking
    // that something did not arrive.
    WaitUntil([] { return false; }, how_long);
}

relayclient::RoomOptions RelayTest::Options(int max_members, const std::string& lobby) {
    relayclient::RoomOptions o;
    o.lobby = lobby;
    o.max_members = max_members;
    // Far below the 400 ms minimum from SetUp, so the relay's minimum decides how long a dropped
    // member keeps its seat.
    o.player_ttl_ms = 1;
    o.empty_room_ttl_ms = 360000;
    return o;
}

}  // namespace korvani::relay::testing
