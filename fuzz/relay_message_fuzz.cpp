// The relay's reading of client messages: a real relay service (with the referee as its
// "CustomPlugin") on a loopback port, fed WebSocket text messages by up to two connections.
// Every message goes through the session's parser (JSON, op, id, members) and on into the lobby,
// room, call and web-call paths; a small fake backend behind the relay verifies tokens
// "tok-<user>" and answers web calls.
//
// Input: one message per line. A line starting with "2:" goes to a second connection, opened on
// first use; every other line to the first. After the last line each connection sends a ping
// with a marker id and waits for the answer that carries it (or for the relay to close), so the
// relay has handled every message before the next input starts.
#include <pthread.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include <spdlog/spdlog.h>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <nlohmann/json.hpp>

#include "referee/register.h"
#include "relay/plugin_registry.h"
#include "relay/relay_server.h"

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using json = nlohmann::json;

constexpr int kLinesPerInputMax = 32;
constexpr const char* kMarkerId = "4242424242";

[[noreturn]] void Die(const std::string& why) {
    std::fprintf(stderr, "relay fuzz: %s\n", why.c_str());
    std::abort();
}

// The backend's side of the internal hop, one request per connection as the relay sends them.
class FakeBackend {
  public:
    FakeBackend() : acceptor_(io_, tcp::endpoint(asio::ip::address_v4::loopback(), 0)) {
        port_ = acceptor_.local_endpoint().port();
        thread_ = std::thread([this] { Serve(); });
        thread_.detach();  // lives as long as the fuzz process
    }
    std::uint16_t port() const { return port_; }

  private:
    static json Answer(const std::string& path, const json& body) {
        if (path == "/internal/session/verify") {
            const std::string token = body.is_object() ? body.value("Token", "") : "";
            if (token.rfind("tok-", 0) == 0) return {{"Ok", true}, {"UserId", token.substr(4)}};
            return {{"Ok", false}, {"Message", "Session expired"}};
        }
        if (path.rfind("/rpc/", 0) == 0) {
            return {{"Replies", json::array({{{"Status", true},
                                              {"Message", ""},
                                              {"Method", path.substr(5)},
                                              {"ActionCode", 0},
                                              {"Data", json::object()}}})}};
        }
        // The referee's money calls: a free match, nothing owed.
        return {{"Ok", true}};
    }

    void Serve() {
        for (;;) {
            tcp::socket socket(io_);
            beast::error_code ec;
            acceptor_.accept(socket, ec);
            if (ec) continue;
            beast::flat_buffer buffer;
            http::request<http::string_body> request;
            http::read(socket, buffer, request, ec);
            if (ec) continue;
            const json body = json::parse(request.body(), nullptr, false);
            http::response<http::string_body> response{http::status::ok, 11};
            response.set(http::field::content_type, "application/json");
            response.body() = Answer(std::string(request.target()), body).dump();
            response.prepare_payload();
            http::write(socket, response, ec);
            socket.shutdown(tcp::socket::shutdown_both, ec);
        }
    }

    asio::io_context io_;
    tcp::acceptor acceptor_;
    std::uint16_t port_ = 0;
    std::thread thread_;
};

struct Relay {
    FakeBackend backend;
    korvani::relay::PluginRegistry plugins;
    std::unique_ptr<korvani::relay::RelayServer> server;

    Relay() {
        spdlog::set_level(spdlog::level::off);
        korvani::referee::Register(plugins);
        korvani::relay::Config config;
        config.port = 0;
        config.status_enabled = false;
        config.threads = 1;
        config.backend_url = "http://127.0.0.1:" + std::to_string(backend.port()) + "/";
        config.internal_secret = "fuzz-secret";
        config.backend_timeout_ms = 2000;
        config.messages_per_second_max = 1e6;
        config.messages_burst_max = 1e6;
        config.hello_timeout_ms = 5000;
        // Rooms of finished inputs go away quickly, so a long run does not pile them up.
        config.player_ttl_min_ms = 50;
        config.player_ttl_max_ms = 500;
        config.empty_room_ttl_max_ms = 500;
        config.room_list_interval_ms = 20;
        server = std::make_unique<korvani::relay::RelayServer>(config, plugins);
        std::string error;
        if (!server->Start(error)) Die("relay: " + error);
    }
};

// libFuzzer's timeout alarm (SIGALRM) would interrupt the blocking socket calls of the thread
// that runs the inputs; threads started before this (the servers', libFuzzer's own) still take
// it, so a hang is still reported.
void KeepAlarmOffThisThread() {
    sigset_t alarm;
    sigemptyset(&alarm);
    sigaddset(&alarm, SIGALRM);
    pthread_sigmask(SIG_BLOCK, &alarm, nullptr);
}

Relay* g_relay = nullptr;

// One client connection; closed (and left alone) once the relay closes it.
class Connection {
  public:
    explicit Connection(asio::io_context& io) : ws_(io) {
        beast::error_code ec;
        beast::get_lowest_layer(ws_).connect(
            tcp::endpoint(asio::ip::address_v4::loopback(), g_relay->server->Port()), ec);
        if (ec) Die("connect: " + ec.message());
        // Small messages each waiting for an answer: without this, delayed acknowledgements
        // stall every exchange.
        beast::get_lowest_layer(ws_).socket().set_option(tcp::no_delay(true), ec);
        ws_.handshake("127.0.0.1", "/", ec);
        if (ec) Die("handshake: " + ec.message());
        ws_.text(true);
    }
    ~Connection() {
        beast::error_code ec;
        beast::get_lowest_layer(ws_).socket().close(ec);
    }

    void Send(std::string_view text) {
        if (closed_) return;
        beast::error_code ec;
        ws_.write(asio::buffer(text.data(), text.size()), ec);
        if (ec) closed_ = true;
    }

    // Sends the marker ping and reads until its answer comes back or the relay closes.
    void Drain() {
        Send(std::string(R"({"op":"ping","id":)") + kMarkerId + "}");
        while (!closed_) {
            beast::flat_buffer buffer;
            beast::error_code ec;
            ws_.read(buffer, ec);
            if (ec) {
                closed_ = true;
                break;
            }
            const std::string text = beast::buffers_to_string(buffer.data());
            if (!json::accept(text)) Die("the relay sent a message that is not JSON: " + text);
            if (text.find(kMarkerId) != std::string::npos) break;
        }
    }

  private:
    websocket::stream<beast::tcp_stream> ws_;
    bool closed_ = false;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (!g_relay) {
        g_relay = new Relay();  // one relay for the whole run
        KeepAlarmOffThisThread();
    }
    static asio::io_context io;
    std::optional<Connection> first, second;
    std::string_view input(reinterpret_cast<const char*>(data), size);
    for (int n = 0; n < kLinesPerInputMax && !input.empty(); ++n) {
        const auto eol = input.find('\n');
        std::string_view line = input.substr(0, eol);
        input = eol == std::string_view::npos ? std::string_view() : input.substr(eol + 1);
        std::optional<Connection>* to = &first;
        if (line.substr(0, 2) == "2:") {
            to = &second;
            line.remove_prefix(2);
        }
        if (!*to) to->emplace(io);
        (*to)->Send(line);
    }
    if (first) first->Drain();
    if (second) second->Drain();
    return 0;
}
