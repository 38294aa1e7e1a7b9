#include "relay/backend.h"

#include <algorithm>
#include <charconv>
#include <random>

#include <spdlog/spdlog.h>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "common/log_text.h"

namespace korvani::relay {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

std::optional<BackendUrl> ParseBackendUrl(const std::string& url) {
    const std::string scheme = "http://";
    if (url.rfind(scheme, 0) != 0) return std::nullopt;
    std::string rest = url.substr(scheme.size());
    std::string authority = rest.substr(0, rest.find('/'));
    std::string path = authority.size() < rest.size() ? rest.substr(authority.size()) : "/";
    if (authority.empty()) return std::nullopt;
    BackendUrl out;
    out.port = "80";
    if (authority.front() == '[') {
        auto close = authority.find(']');
        if (close == std::string::npos) return std::nullopt;
        out.host = authority.substr(1, close - 1);
        if (close + 1 < authority.size()) {
            if (authority[close + 1] != ':') return std::nullopt;
            out.port = authority.substr(close + 2);
        }
    } else {
        auto colon = authority.rfind(':');
        out.host = authority.substr(0, colon);
        if (colon != std::string::npos) out.port = authority.substr(colon + 1);
    }
    if (out.host.empty() || out.port.empty()) return std::nullopt;
    for (char c : out.port) {
        if (c < '0' || c > '9') return std::nullopt;
    }
    if (path.back() != '/') path += '/';
    out.base_path = path;
    return out;
}

bool IsHeaderSafe(const std::string& text, std::size_t bytes_max) {
    if (text.empty() || text.size() > bytes_max) return false;
    for (unsigned char c : text) {
        if (c < 0x20 || c > 0x7e) return false;
    }
    return true;
}

std::string NewRequestId() {
    static const std::string prefix = [] {
        std::random_device device;
        std::uniform_int_distribution<unsigned> hex(0, 15);
        std::string out;
        for (int i = 0; i < 16; ++i)
            out += "0123456789abcdef"[hex(device)];
        return out;
    }();
    static std::atomic<std::uint64_t> counter{0};
    return prefix + "-" + std::to_string(++counter);
}

namespace {

// One request: resolve, connect, write, read, close. Owns itself through its handlers. When the
// backend cannot be reached or the answer is lost, a fresh exchange sends the same request again
// (same request id) while attempts are left.
class Exchange : public std::enable_shared_from_this<Exchange> {
  public:
    Exchange(asio::io_context& io, const BackendUrl& url, int timeout_ms,
             std::size_t body_bytes_max, IBackend::Done done,
             std::shared_ptr<std::atomic<int>> in_flight, int attempts_left)
        : io_(io),
          resolver_(asio::make_strand(io)),
          stream_(resolver_.get_executor()),
          url_(url),
          timeout_(timeout_ms),
          body_bytes_max_(body_bytes_max),
          done_(std::move(done)),
          in_flight_(std::move(in_flight)),
          attempts_left_(attempts_left) {
        parser_.body_limit(body_bytes_max);
        ++*in_flight_;
    }
    ~Exchange() { --*in_flight_; }

    void Run(http::request<http::string_body> request) {
        request_ = std::move(request);
        // The usual backend is an address on loopback: no resolver thread round trip for it.
        beast::error_code literal;
        const auto address = asio::ip::make_address(url_.host, literal);
        unsigned port = 0;
        const auto [end, parsed] =
            std::from_chars(url_.port.data(), url_.port.data() + url_.port.size(), port);
        if (!literal && parsed == std::errc() && end == url_.port.data() + url_.port.size() &&
            port > 0 && port <= 65535) {
            stream_.expires_after(timeout_);
            stream_.async_connect(tcp::endpoint(address, static_cast<unsigned short>(port)),
                                  [self = shared_from_this()](beast::error_code ec) {
                                      if (ec) return self->Finish(ec, "connect");
                                      self->Write();
                                  });
            return;
        }
        resolver_.async_resolve(
            url_.host, url_.port,
            [self = shared_from_this()](beast::error_code ec, tcp::resolver::results_type results) {
                if (ec) return self->Finish(ec, "resolve");
                self->stream_.expires_after(self->timeout_);
                self->stream_.async_connect(results,
                                            [self](beast::error_code ec, const tcp::endpoint&) {
                                                if (ec) return self->Finish(ec, "connect");
                                                self->Write();
                                            });
            });
    }

  private:
    void Write() {
        http::async_write(
            stream_, request_, [self = shared_from_this()](beast::error_code ec, std::size_t) {
                if (ec) return self->Finish(ec, "write");
                http::async_read(
                    self->stream_, self->buffer_, self->parser_,
                    [self](beast::error_code ec, std::size_t) { self->Finish(ec, "read"); });
            });
    }

    void Finish(beast::error_code ec, const char* step) {
        beast::error_code ignored;
        stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
        auto done = std::move(done_);
        if (!done) return;
        if (ec) {
            spdlog::warn("backend {}: {} failed: {}",
                         logtext::LogText(std::string(request_.target())), step, ec.message());
            if (attempts_left_ > 1) {
                auto again = std::make_shared<Exchange>(
                    io_, url_, static_cast<int>(timeout_.count()), body_bytes_max_, std::move(done),
                    in_flight_, attempts_left_ - 1);
                return again->Run(request_);
            }
            return done(std::nullopt);
        }
        const auto& response = parser_.get();
        if (response.result() != http::status::ok) {
            spdlog::warn("backend {}: status {}", logtext::LogText(std::string(request_.target())),
                         response.result_int());
            return done(std::nullopt);
        }
        auto body = nlohmann::json::parse(response.body(), nullptr, false);
        if (body.is_discarded()) {
            spdlog::warn("backend {}: answer is not JSON",
                         logtext::LogText(std::string(request_.target())));
            return done(std::nullopt);
        }
        done(std::move(body));
    }

    asio::io_context& io_;
    tcp::resolver resolver_;
    beast::tcp_stream stream_;
    BackendUrl url_;
    std::chrono::milliseconds timeout_;
    std::size_t body_bytes_max_;
    IBackend::Done done_;
    http::request<http::string_body> request_;
    beast::flat_buffer buffer_;
    http::response_parser<http::string_body> parser_;
    std::shared_ptr<std::atomic<int>> in_flight_;
    int attempts_left_;
};

}  // namespace

HttpBackend::HttpBackend(asio::io_context& io, BackendUrl url, std::string secret, int timeout_ms,
                         std::size_t body_bytes_max, std::string instance)
    : io_(io),
      url_(std::move(url)),
      secret_(std::move(secret)),
      instance_(std::move(instance)),
      timeout_ms_(timeout_ms),
      body_bytes_max_(body_bytes_max) {}

void HttpBackend::Post(BackendRequest request, Done done) {
    http::request<http::string_body> req{http::verb::post, url_.base_path + request.path, 11};
    req.set(http::field::host, url_.host);
    req.set(http::field::content_type, "application/json");
    req.set("X-Korvani-Internal", secret_);
    if (!instance_.empty()) req.set("X-Korvani-Relay", instance_);
    if (!request.user_id.empty()) req.set("X-Korvani-User", request.user_id);
    if (!request.device_id.empty()) req.set("X-Korvani-Device", request.device_id);
    if (!request.token.empty()) req.set("X-Korvani-Token", request.token);
    if (!request.request_id.empty()) req.set("X-Korvani-Request", request.request_id);
    if (!request.client_address.empty())
        req.set("X-Korvani-Client-Address", request.client_address);
    req.body() = request.body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    req.prepare_payload();
    std::make_shared<Exchange>(io_, url_, timeout_ms_, body_bytes_max_, std::move(done), in_flight_,
                               std::max(1, request.attempts_max))
        ->Run(std::move(req));
}

}  // namespace korvani::relay
