/*
 * Turns a backend call into an HTTP POST and hands its JSON answer, or nothing, to a callback. The
 * text of the URL is split once into host, port and base path; for https a shared TLS context is
 * built beside it. Each Post then builds a complete request and gives it to a self-owning
 * exchange, which walks through connect, optional handshake, write and read, with every path
 * ending in Finish. Finish either calls back or passes the callback to a new exchange for another
 * attempt. Exchanges share the TLS context and the in-flight counter with the object that started
 * them, and each runs its handlers on its own strand.
 */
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
#include <boost/beast/ssl.hpp>

#include "common/log_text.h"

namespace korvani::relay {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
namespace ssl = asio::ssl;

std::optional<BackendUrl> ParseBackendUrl(const std::string& url) {
    BackendUrl out;
    std::string rest;
    if (url.rfind("http://", 0) == 0) {
        rest = url.substr(7);
        out.port = "80";
    } else if (url.rfind("https://", 0) == 0) {
        rest = url.substr(8);
        out.port = "443";
        out.tls = true;
    } else {
        return std::nullopt;
    }
    std::string authority = rest.substr(0, rest.find('/'));
    // Falls back to "/" when no slash follows the authority, so path is never empty and
    // path.back() below is valid.
    std::string path = authority.size() < rest.size() ? rest.substr(authority.size()) : "/";
    if (authority.empty()) return std::nullopt;
    if (authority.front() == '[') {
        auto close = authority.find(']');
        if (close == std::string::npos) return std::nullopt;
        out.host = authority.substr(1, close - 1);
        // "[::1]" ends at the bracket and keeps the scheme's default port; "[::1]:" yields an
        // empty port and is rejected below.
        if (close + 1 < authority.size()) {
            if (authority[close + 1] != ':') return std::nullopt;
            out.port = authority.substr(close + 2);
        }
    } else {
        auto colon = authority.rfind(':');
        out.host = authority.substr(0, colon);
        // Without a colon the substr above has taken the whole authority as host, and the default
        // port stands.
        if (colon != std::string::npos) out.port = authority.substr(colon + 1);
    }
    if (out.host.empty() || out.port.empty()) return std::nullopt;
    for (char c : out.port) {
        if (c < '0' || c > '9') return std::nullopt;
    }
    // Post appends the request path directly: "/api" must become "/api/" for "rpc/getuserdata" to
    // land at "/api/rpc/getuserdata".
    if (path.back() != '/') path += '/';
    out.base_path = path;
    return out;
}

// Carriage return and line feed lie below 0x20, so an accepted text cannot begin another header or
// log line. Space is accepted; bytes of non-ASCII UTF-8 lie above 0x7e and are refused. With a
// limit of 128, 128 bytes pass and 129 fail.
bool IsHeaderSafe(const std::string& text, std::size_t bytes_max) {
    if (text.empty() || text.size() > bytes_max) return false;
    for (unsigned char c : text) {
        if (c < 0x20 || c > 0x7e) return false;
    }
    return true;
}

std::shared_ptr<ssl::context> MakeBackendTlsContext(const std::string& ca_file,
                                                    std::string& error) {
    auto context = std::make_shared<ssl::context>(ssl::context::tls_client);
    context->set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 |
                         ssl::context::no_sslv3 | ssl::context::no_tlsv1 |
                         ssl::context::no_tlsv1_1);
    // An OpenSSL client does not reject an untrusted chain unless told to. This covers the chain;
    // the host name is bound per connection in Exchange::Connected.
    context->set_verify_mode(ssl::verify_peer);
    beast::error_code ec;
    if (ca_file.empty())
        context->set_default_verify_paths(ec);
    else
        context->load_verify_file(ca_file, ec);
    if (ec) {
        error = ca_file.empty()
                    ? "cannot load the system's trusted certificates: " + ec.message()
                    : "cannot load the backend CA file " + ca_file + ": " + ec.message();
        return nullptr;
    }
    return context;
}

std::string NewRequestId() {
    // Initialised on the first call, and C++ makes concurrent first callers wait for it. Sixteen
    // hex digits give 64 random bits.
    static const std::string prefix = [] {
        std::random_device device;
        std::uniform_int_distribution<unsigned> hex(0, 15);
        std::string out;
        for (int i = 0; i < 16; ++i)
            out += "0123456789abcdef"[hex(device)];
        return out;
    }();
    // Atomic, so callers on several threads get different numbers; the first id ends in "-1".
    static std::atomic<std::uint64_t> counter{0};
    return prefix + "-" + std::to_string(++counter);
}

namespace {

// One request: resolve, connect, (TLS handshake,) write, read, close. Owns itself through its
// handlers. When the backend cannot be reached, is not the host it should be, or the answer is
// lost, a fresh exchange sends the same request again (same request id) while attempts are left.
// Stream is beast::tcp_stream for http:// and ssl::stream<beast::tcp_stream> for https://.
template <class Stream>
class Exchange : public std::enable_shared_from_this<Exchange<Stream>> {
    // Selects the TLS code at compile time: a plain tcp_stream has no native_handle or handshake,
    // so those branches must not be instantiated for it.
    static constexpr bool kTls = !std::is_same_v<Stream, beast::tcp_stream>;

  public:
    Exchange(asio::io_context& io, const BackendUrl& url, int timeout_ms,
             std::size_t body_bytes_max, IBackend::Done done,
             std::shared_ptr<std::atomic<int>> in_flight, int attempts_left,
             std::shared_ptr<ssl::context> tls)
        : io_(io),
          resolver_(asio::make_strand(io)),
          tls_(std::move(tls)),
          stream_(MakeStream(resolver_.get_executor(), tls_.get())),
          url_(url),
          timeout_(timeout_ms),
          body_bytes_max_(body_bytes_max),
          done_(std::move(done)),
          in_flight_(std::move(in_flight)),
          attempts_left_(attempts_left) {
        // A longer answer makes the read fail, so it reaches Finish as an error and uses up an
        // attempt like a lost connection.
        parser_.body_limit(body_bytes_max);
        // Counts live exchange objects, paired with the destructor. During a retry the old and new
        // exchange overlap, so one request can briefly count twice.
        ++*in_flight_;
    }
    ~Exchange() { --*in_flight_; }

    // The object must already be held by a shared_ptr, since shared_from_this throws otherwise.
    // Each pending handler keeps a reference, and the exchange is destroyed when the last one is
    // gone.
    void Run(http::request<http::string_body> request) {
        request_ = std::move(request);
        // The usual backend is an address on loopback: no resolver thread round trip for it.
        beast::error_code literal;
        const auto address = asio::ip::make_address(url_.host, literal);
        unsigned port = 0;
        const auto [end, parsed] =
            std::from_chars(url_.port.data(), url_.port.data() + url_.port.size(), port);
        // The whole port text must parse and fit before the cast: 70000 would otherwise wrap to
        // 4464. Anything that fails here takes the resolver path.
        if (!literal && parsed == std::errc() && end == url_.port.data() + url_.port.size() &&
            port > 0 && port <= 65535) {
            // Armed once and not renewed by later steps, so connect, handshake, write and read
            // share this one budget. Each retry gets a new one.
            Tcp().expires_after(timeout_);
            Tcp().async_connect(tcp::endpoint(address, static_cast<unsigned short>(port)),
                                [self = shared_from_this()](beast::error_code ec) {
                                    if (ec) return self->Finish(ec, "connect");
                                    self->Connected();
                                });
            return;
        }
        resolver_.async_resolve(
            url_.host, url_.port,
            [self = shared_from_this()](beast::error_code ec, tcp::resolver::results_type results) {
                if (ec) return self->Finish(ec, "resolve");
                // The clock starts after the lookup, so time spent resolving does not count
                // against timeout_.
                self->Tcp().expires_after(self->timeout_);
                self->Tcp().async_connect(results,
                                          [self](beast::error_code ec, const tcp::endpoint&) {
                                              if (ec) return self->Finish(ec, "connect");
                                              self->Connected();
                                          });
            });
    }

  private:
    using std::enable_shared_from_this<Exchange>::shared_from_this;

    // The two stream types take different constructor arguments. The context is dereferenced for
    // TLS alone, which lets plain exchanges pass null.
    static Stream MakeStream(const tcp::resolver::executor_type& executor, ssl::context* tls) {
        if constexpr (kTls)
            return Stream(executor, *tls);
        else
            return Stream(executor);
    }
    // The deadline and the socket belong to the TCP layer, which for https sits beneath the TLS
    // stream.
    beast::tcp_stream& Tcp() { return beast::get_lowest_layer(stream_); }

    void Connected() {
        if constexpr (kTls) {
            // The certificate must name the host of the backend URL: its DNS name (also sent
            // as SNI) or, for an address, its IP address.
            SSL* native = stream_.native_handle();
            beast::error_code literal;
            asio::ip::make_address(url_.host, literal);
            // Must be set before the handshake, which is when OpenSSL compares the certificate
            // with it. An address gets no SNI, because SNI carries DNS names.
            const bool named =
                literal
                    ? SSL_set1_host(native, url_.host.c_str()) == 1 &&
                          SSL_set_tlsext_host_name(native, url_.host.c_str()) == 1
                    : X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(native), url_.host.c_str()) == 1;
            if (!named)
                return Finish(beast::error_code(static_cast<int>(::ERR_get_error()),
                                                asio::error::get_ssl_category()),
                              "TLS set-up");
            stream_.async_handshake(ssl::stream_base::client,
                                    [self = shared_from_this()](beast::error_code ec) {
                                        if (ec) return self->Finish(ec, "TLS handshake");
                                        self->Write();
                                    });
        } else {
            Write();
        }
    }

    // The asynchronous calls keep references to request_, buffer_ and parser_, so these are
    // members and self is captured to keep them alive until the read completes.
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
        // Errors are ignored because after a failed resolve or connect there may be no connection
        // to shut down.
        Tcp().socket().shutdown(tcp::socket::shutdown_both, ignored);
        // The callback leaves the member here and goes either to the caller or to the next
        // attempt, so one request does not report twice.
        auto done = std::move(done_);
        if (!done) return;
        if (ec) {
            // A certificate that does not verify says why (expired, unknown issuer, another
            // host's): an operator reading the log must tell it from a backend that is down.
            std::string why = ec.message();
            if constexpr (kTls) {
                // Stays X509_V_OK when no certificate was examined, so a refused connection gets
                // no certificate note.
                const long verify = SSL_get_verify_result(stream_.native_handle());
                if (verify != X509_V_OK)
                    why += std::string(" (the backend's certificate is not trusted: ") +
                           X509_verify_cert_error_string(verify) + ")";
            }
            spdlog::warn("backend {}: {} failed: {}",
                         logtext::LogText(std::string(request_.target())), step, why);
            // With 3 attempts, the exchanges hold 3, 2 and 1; a failure at 1 reports nothing to
            // the caller. The next attempt starts immediately, on a new object because a parser
            // and a connection serve one answer. The finished request is copied with its headers,
            // which keeps the request id.
            if (attempts_left_ > 1) {
                auto again = std::make_shared<Exchange>(
                    io_, url_, static_cast<int>(timeout_.count()), body_bytes_max_, std::move(done),
                    in_flight_, attempts_left_ - 1, tls_);
                return again->Run(request_);
            }
            return done(std::nullopt);
        }
        const auto& response = parser_.get();
        // The backend has answered, so this is final and not retried, whatever attempts remain.
        // The caller sees the same empty result as for an unreachable backend.
        if (response.result() != http::status::ok) {
            spdlog::warn("backend {}: status {}", logtext::LogText(std::string(request_.target())),
                         response.result_int());
            return done(std::nullopt);
        }
        // The false argument turns a parse error into a discarded value instead of an exception
        // thrown out of the handler. An empty body is discarded too, while the JSON text "null" is
        // a valid answer and arrives as a present value.
        auto body = nlohmann::json::parse(response.body(), nullptr, false);
        if (body.is_discarded()) {
            spdlog::warn("backend {}: answer is not JSON",
                         logtext::LogText(std::string(request_.target())));
            return done(std::nullopt);
        }
        done(std::move(body));
    }

    // Kept to build the next attempt's strand; the io_context must outlive every exchange.
    asio::io_context& io_;
    tcp::resolver resolver_;
    std::shared_ptr<ssl::context> tls_;  // outlives stream_, which refers to it
    Stream stream_;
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
                         std::size_t body_bytes_max, std::string instance,
                         std::shared_ptr<ssl::context> tls)
    : io_(io),
      url_(std::move(url)),
      secret_(std::move(secret)),
      instance_(std::move(instance)),
      timeout_ms_(timeout_ms),
      body_bytes_max_(body_bytes_max),
      tls_(std::move(tls)) {}

void HttpBackend::Post(BackendRequest request, Done done) {
    // request.path carries no leading slash, since base_path ends with one. The 11 means HTTP/1.1.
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
    // Invalid UTF-8 in a string is replaced with U+FFFD; the default handler would throw from
    // here.
    req.body() = request.body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    // Derives Content-Length from the body, so it must follow the assignment above.
    req.prepare_payload();
    // Zero or a negative count still sends the request once.
    const int attempts = std::max(1, request.attempts_max);
    if (url_.tls)
        std::make_shared<Exchange<ssl::stream<beast::tcp_stream>>>(
            io_, url_, timeout_ms_, body_bytes_max_, std::move(done), in_flight_, attempts, tls_)
            ->Run(std::move(req));
    else
        std::make_shared<Exchange<beast::tcp_stream>>(
            io_, url_, timeout_ms_, body_bytes_max_, std::move(done), in_flight_, attempts, nullptr)
            ->Run(std::move(req));
}

}  // namespace korvani::relay
