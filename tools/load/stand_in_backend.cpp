/*
 * Answers HTTP requests on the loopback address with fixed JSON chosen by the request target.
 * Start opens the listener and launches Accept, which re-arms itself after each connection and
 * hands the socket to an Exchange. The exchange reads one request, writes one answer and lives
 * only as long as its pending handlers hold it.
 */
#include "load/stand_in_backend.h"

#include <boost/asio/ip/address_v4.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <nlohmann/json.hpp>

namespace korvani::load {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using json = nlohmann::json;

namespace {

// The dice record of a long four-seat match (internal/match/record) runs past 64 KiB.
constexpr std::size_t kBodyBytesMax = 4u << 20;

json Answer(const std::string& target, const json& body, const std::string& token_prefix) {
    if (target.ends_with("internal/session/verify")) {
        // A body that is not an object, including one that failed to parse, counts as an empty
        // token. Empty tokens are refused explicitly because an empty prefix would match them.
        const std::string token = body.is_object() ? body.value("Token", "") : "";
        if (!token.empty() && token.starts_with(token_prefix))
            return {{"Ok", true}, {"UserId", token}};
        return {{"Ok", false}, {"Message", "Session expired"}};
    }
    if (target.ends_with("internal/match/settle"))
        return {{"Ok", true}, {"Payouts", json::array()}};
    if (target.find("/rpc/") != std::string::npos) return {{"Replies", json::array()}};
    return {{"Ok", true}};
}

// One exchange: read a request, answer it, close. Owns itself through its handlers.
class Exchange : public std::enable_shared_from_this<Exchange> {
  public:
    Exchange(tcp::socket&& socket, const std::string& token_prefix)
        : stream_(std::move(socket)), token_prefix_(token_prefix) {}

    void Run() {
        // The limit has to be set before the read starts; 4u << 20 is 4,194,304 bytes, above
        // Beast's default of 1 MiB for requests.
        parser_.body_limit(kBodyBytesMax);
        // Set once and not renewed, so the ten seconds cover reading and writing together.
        stream_.expires_after(std::chrono::seconds(10));
        http::async_read(stream_, buffer_, parser_,
                         [self = shared_from_this()](beast::error_code ec, std::size_t) {
                             // On a read error or timeout no new handler is started, so the last
                             // reference goes and the socket closes.
                             if (!ec) self->Reply();
                         });
    }

  private:
    void Reply() {
        const auto& request = parser_.get();
        const json body = json::parse(request.body(), nullptr, false);
        response_.version(request.version());
        response_.result(http::status::ok);
        response_.keep_alive(false);
        response_.set(http::field::content_type, "application/json");
        response_.body() = Answer(std::string(request.target()), body, token_prefix_).dump();
        // Derives Content-Length from the body, so it has to follow the assignment above.
        response_.prepare_payload();
        http::async_write(stream_, response_,
                          [self = shared_from_this()](beast::error_code, std::size_t) {
                              beast::error_code ignored;
                              self->stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
                          });
    }

    beast::tcp_stream stream_;
    std::string token_prefix_;
    beast::flat_buffer buffer_;
    http::request_parser<http::string_body> parser_;
    http::response<http::string_body> response_;
};

}  // namespace

StandInBackend::StandInBackend(asio::io_context& io, std::uint16_t port, std::string token_prefix)
    : io_(io), acceptor_(io), port_(port), token_prefix_(std::move(token_prefix)) {}

StandInBackend::~StandInBackend() {
    Stop();
}

bool StandInBackend::Start(std::string& error) {
    beast::error_code ec;
    tcp::endpoint endpoint{asio::ip::address_v4::loopback(), port_};
    acceptor_.open(endpoint.protocol(), ec);
    // Each step runs only if the one before succeeded, so ec still holds the first failure for the
    // message.
    if (!ec) acceptor_.set_option(asio::socket_base::reuse_address(true), ec);
    if (!ec) acceptor_.bind(endpoint, ec);
    if (!ec) acceptor_.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) {
        error = "stand-in backend cannot listen on 127.0.0.1:" + std::to_string(port_) + ": " +
                ec.message();
        return false;
    }
    // With port 0 the system picks one; reading it back makes Port() report the real number.
    port_ = acceptor_.local_endpoint().port();
    Accept();
    return true;
}

void StandInBackend::Stop() {
    beast::error_code ignored;
    acceptor_.close(ignored);
}

void StandInBackend::Accept() {
    acceptor_.async_accept(io_, [this](beast::error_code ec, tcp::socket socket) {
        // The aborted check comes first, so a cancelled accept returns without touching a member.
        // Other errors fall through and accepting goes on.
        if (ec == asio::error::operation_aborted || !acceptor_.is_open()) return;
        if (!ec) {
            ++requests_;
            std::make_shared<Exchange>(std::move(socket), token_prefix_)->Run();
        }
        Accept();
    });
}

}  // namespace korvani::load
