#include "api/http_server.h"

#include "common/log_text.h"

#include <spdlog/spdlog.h>

#include <pthread.h>
#include <sched.h>

#include <sys/resource.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <thread>

namespace korvani::api {

namespace beast = boost::beast;
namespace http = beast::http;
namespace net = boost::asio;
using tcp = net::ip::tcp;

std::map<std::string, std::string> ParseUrlEncoded(const std::string& text) {
    std::map<std::string, std::string> out;
    auto decode = [](std::string_view s) {
        std::string r;
        for (std::size_t i = 0; i < s.size(); ++i) {
            if (s[i] == '+') {
                r += ' ';
            } else if (s[i] == '%' && i + 2 < s.size() &&
                       std::isxdigit(static_cast<unsigned char>(s[i + 1])) &&
                       std::isxdigit(static_cast<unsigned char>(s[i + 2]))) {
                r += static_cast<char>(std::stoi(std::string(s.substr(i + 1, 2)), nullptr, 16));
                i += 2;
            } else {
                r += s[i];
            }
        }
        return r;
    };
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('&', start);
        if (end == std::string::npos) end = text.size();
        std::string_view pair(text.data() + start, end - start);
        if (!pair.empty()) {
            const auto eq = pair.find('=');
            if (eq == std::string_view::npos)
                out[decode(pair)] = "";
            else
                out[decode(pair.substr(0, eq))] = decode(pair.substr(eq + 1));
        }
        start = end + 1;
    }
    return out;
}

std::map<std::string, std::string> ParseMultipart(const std::string& body,
                                                  const std::string& content_type) {
    std::map<std::string, std::string> out;
    auto pos = content_type.find("boundary=");
    if (pos == std::string::npos) return out;
    std::string boundary = content_type.substr(pos + 9);
    if (auto semi = boundary.find(';'); semi != std::string::npos) boundary.resize(semi);
    if (boundary.size() >= 2 && boundary.front() == '"')
        boundary = boundary.substr(1, boundary.size() - 2);
    if (boundary.empty() || boundary.size() > 200) return out;
    const std::string delimiter = "--" + boundary;
    std::size_t at = body.find(delimiter);
    while (at != std::string::npos) {
        at += delimiter.size();
        if (body.compare(at, 2, "--") == 0) break;
        if (body.compare(at, 2, "\r\n") == 0) at += 2;
        const std::size_t headers_end = body.find("\r\n\r\n", at);
        if (headers_end == std::string::npos) break;
        const std::string headers = body.substr(at, headers_end - at);
        const std::size_t content_start = headers_end + 4;
        const std::size_t next = body.find("\r\n" + delimiter, content_start);
        if (next == std::string::npos) break;
        auto name_pos = headers.find("name=\"");
        if (name_pos != std::string::npos) {
            name_pos += 6;
            const auto name_end = headers.find('"', name_pos);
            if (name_end != std::string::npos)
                out[headers.substr(name_pos, name_end - name_pos)] =
                    body.substr(content_start, next - content_start);
        }
        at = next + 2;
    }
    return out;
}

class Session;

namespace {

namespace ssl = net::ssl;

// How long a refused or failed connection is given to read our answer before it is closed: its
// unread request bytes would otherwise turn the close into a reset that discards the answer.
constexpr int kLingerMs = 2000;
// Connections answered "busy" at once; past this a connection over the limit is closed at once.
constexpr int kRefusalsMax = 64;
// Descriptors kept out of the connection limit for the database, pictures, logs and refusals.
constexpr std::size_t kDescriptorsReserved = 32 + kRefusalsMax;
constexpr int kAcceptBackoffFirstMs = 10;

using Response = http::response<http::string_body>;

// An answer the server makes itself (refusals and failures), after which the connection closes.
// nosniff, on every answer, keeps a browser from reading a served picture or JSON text as
// anything but its declared type.
Response MakeResponse(http::status status, const std::string& content_type, std::string body) {
    Response res;
    res.version(11);
    res.result(status);
    res.keep_alive(false);
    res.set(http::field::server, "korvani-api");
    res.set("X-Content-Type-Options", "nosniff");
    res.set(http::field::content_type, content_type);
    res.body() = std::move(body);
    res.prepare_payload();
    return res;
}

Response ErrorResponse(http::status status, const std::string& message) {
    const std::string m = nlohmann::json(message).dump();
    return MakeResponse(
        status, "application/json",
        R"({"success":"false","status":false,"message":)" + m + R"(,"Msg":)" + m + "}");
}

const char* const kMsgBusy = "Server busy, please try again";

// A parse failure of the request itself (as opposed to the peer going away or a timeout).
bool IsMalformedRequest(const beast::error_code& ec) {
    if (ec.category() != http::make_error_code(http::error::bad_target).category()) return false;
    return ec != http::error::end_of_stream && ec != http::error::partial_message &&
           ec != http::error::need_more && ec != http::error::need_buffer;
}

bool OutOfDescriptors(const beast::error_code& ec) {
    return ec == net::error::no_descriptors || ec == net::error::no_buffer_space ||
           ec == net::error::no_memory || ec.value() == ENFILE;
}

// Writes a fixed answer to a connection that is not served, lets it read the answer, closes.
// Owns itself through its handlers; runs on the connection's own strand.
class Refusal : public std::enable_shared_from_this<Refusal> {
  public:
    Refusal(tcp::socket socket, std::atomic<int>& count)
        : stream_(std::move(socket)), count_(count) {}
    ~Refusal() { --count_; }
    void Start(Response res) {
        net::dispatch(stream_.get_executor(),
                      [self = shared_from_this(), res = std::move(res)]() mutable {
                          self->Run(std::move(res));
                      });
    }

  private:
    void Run(Response res) {
        res_ = std::move(res);
        stream_.expires_after(std::chrono::milliseconds(kLingerMs));
        http::async_write(stream_, res_,
                          [self = shared_from_this()](beast::error_code ec, std::size_t) {
                              if (ec) return;
                              beast::error_code ignored;
                              self->stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
                              self->Drain();
                          });
    }

    void Drain() {
        stream_.async_read_some(net::buffer(scratch_),
                                [self = shared_from_this()](beast::error_code ec, std::size_t) {
                                    if (!ec) self->Drain();
                                });
    }
    beast::tcp_stream stream_;
    std::atomic<int>& count_;
    Response res_;
    std::array<char, 4096> scratch_{};
};

}  // namespace

class HttpServer::Impl {
  public:
    Impl(Backend& backend, ServerConfig config)
        : backend_(backend),
          config_(std::move(config)),
          ioc_(std::max(1, config_.threads)),
          acceptor_(net::make_strand(ioc_)),
          accept_timer_(acceptor_.get_executor()),
          drain_timer_(ioc_) {}

    Backend& backend_;
    ServerConfig config_;
    // Set by Start when a certificate is configured: every connection then speaks TLS.
    std::unique_ptr<ssl::context> tls_;
    // Before ioc_: a refusal still pending when the server goes gives its count back while
    // ioc_ is destroyed.
    std::atomic<int> refusals_{0};
    net::io_context ioc_;
    tcp::acceptor acceptor_;
    net::steady_timer accept_timer_;  // on the acceptor's strand
    int accept_backoff_ms_ = 0;       // 0: not backing off; touched on the acceptor's strand only
    net::steady_timer drain_timer_;
    std::vector<std::thread> threads_;
    std::thread watcher_;  // ends the drain early once every session is gone
    std::atomic<bool> stopping_{false};
    std::mutex sessions_mutex_;
    std::set<std::shared_ptr<Session>> sessions_;  // guarded by sessions_mutex_
    std::atomic<std::size_t> bodies_bytes_{0};     // budget drawn by bodies being received
    std::size_t connections_max_ = 0;              // set by Start
    std::uint16_t port_ = 0;

    void Accept();
    void OnAccept(beast::error_code ec, tcp::socket socket);
    void Remove(const std::shared_ptr<Session>& s) {
        std::lock_guard lock(sessions_mutex_);
        sessions_.erase(s);
    }
    bool TakeBody(std::size_t bytes) {
        std::size_t held = bodies_bytes_.load();
        do {
            if (held + bytes > config_.bodies_bytes_max) return false;
        } while (!bodies_bytes_.compare_exchange_weak(held, held + bytes));
        return true;
    }
    void ReturnBody(std::size_t bytes) { bodies_bytes_ -= bytes; }
    // Refusals are logged at most once a second with their count: an attacker who causes them
    // must not also fill the log.
    void NoteRefusal(const char* why) {
        const std::uint64_t count = ++refused_unlogged_;
        const std::int64_t now_s = std::chrono::duration_cast<std::chrono::seconds>(
                                       std::chrono::steady_clock::now().time_since_epoch())
                                       .count();
        std::int64_t last = refusal_logged_s_.load();
        if (now_s == last || !refusal_logged_s_.compare_exchange_strong(last, now_s)) return;
        refused_unlogged_ -= count;
        spdlog::warn("http: answered {} request(s) \"{}\": {}", count, kMsgBusy, why);
    }
    std::atomic<std::uint64_t> refused_unlogged_{0};
    std::atomic<std::int64_t> refusal_logged_s_{0};
    // Failed TLS handshakes (plain HTTP on the TLS port, a client that distrusts the
    // certificate, a scanner) are logged at most once a second too, with the last reason.
    void NoteHandshakeFailure(const std::string& peer, const beast::error_code& ec) {
        const std::uint64_t count = ++handshakes_unlogged_;
        const std::int64_t now_s = std::chrono::duration_cast<std::chrono::seconds>(
                                       std::chrono::steady_clock::now().time_since_epoch())
                                       .count();
        std::int64_t last = handshake_logged_s_.load();
        if (now_s == last || !handshake_logged_s_.compare_exchange_strong(last, now_s)) return;
        handshakes_unlogged_ -= count;
        spdlog::warn("http: {} TLS handshake(s) failed and closed, the last from {}: {}", count,
                     peer, ec.message());
    }
    std::atomic<std::uint64_t> handshakes_unlogged_{0};
    std::atomic<std::int64_t> handshake_logged_s_{0};
    using Respond = std::function<void(http::response<http::string_body>)>;
    // Answers through `respond`: at once, or from the hash pool for a call that hashes a
    // password. `peer` is the connection's remote address.
    void Handle(http::request<http::string_body>& req, const std::string& peer, Respond respond);
    http::response<http::string_body> HandleNow(http::request<http::string_body>& req,
                                                const std::string& peer, bool& deferred,
                                                Respond& respond);
    std::atomic<int> deferred_{0};  // answers the hash pool still owes
};

// What the server holds of a connection, whichever stream it speaks over.
class Session : public std::enable_shared_from_this<Session> {
  public:
    virtual ~Session() = default;
    virtual void Run() = 0;
    // Called on stop: an idle connection closes now; a busy one after its answer is written.
    virtual void CloseIfIdle() = 0;
};

namespace {

// One connection over plain TCP (beast::tcp_stream) or TLS over it
// (ssl::stream<beast::tcp_stream>): the request handling is the same, only a TLS connection
// shakes hands first.
template <class Stream>
class StreamSession : public Session {
  public:
    StreamSession(tcp::socket socket, HttpServer::Impl& server)
        : stream_(MakeStream(std::move(socket), server)), server_(server) {}

    void Run() override {
        net::dispatch(stream_.get_executor(), [self = Self()] { self->Begin(); });
    }
    void CloseIfIdle() override {
        net::post(stream_.get_executor(), [self = Self()] {
            if (!self->busy_) self->Close();
        });
    }

  private:
    static constexpr bool kTls = !std::is_same_v<Stream, beast::tcp_stream>;

    static Stream MakeStream(tcp::socket socket, HttpServer::Impl& server) {
        if constexpr (kTls)
            return Stream(beast::tcp_stream(std::move(socket)), *server.tls_);
        else
            return Stream(std::move(socket));
    }
    std::shared_ptr<StreamSession> Self() {
        return std::static_pointer_cast<StreamSession>(shared_from_this());
    }
    beast::tcp_stream& Tcp() { return beast::get_lowest_layer(stream_); }
    const std::string& Peer() {
        if (peer_.empty()) {
            beast::error_code peer_ec;
            const auto remote = Tcp().socket().remote_endpoint(peer_ec);
            peer_ = peer_ec ? "unknown" : remote.address().to_string();
        }
        return peer_;
    }

    void Begin() {
        if constexpr (kTls) {
            if (server_.stopping_) return Close();
            // Bounded like a request: a peer that opens the connection and says nothing (or
            // plain HTTP, which never completes a handshake) is closed at the read timeout.
            // Not busy meanwhile: a stop closes a connection still shaking hands at once.
            Tcp().expires_after(std::chrono::seconds(server_.config_.read_timeout_s));
            stream_.async_handshake(ssl::stream_base::server,
                                    [self = Self()](beast::error_code ec) {
                                        if (self->closed_) return;
                                        if (ec) {
                                            self->server_.NoteHandshakeFailure(self->Peer(), ec);
                                            return self->Close();
                                        }
                                        self->Read();
                                    });
        } else {
            Read();
        }
    }

    void Read() {
        if (server_.stopping_) return Close();
        parser_.emplace();
        parser_->body_limit(server_.config_.body_bytes_max);
        Tcp().expires_after(std::chrono::seconds(server_.config_.read_timeout_s));
        // The header first: the body's size decides whether there is room to receive it.
        http::async_read_header(
            stream_, buffer_, *parser_,
            [self = Self()](beast::error_code ec, std::size_t) { self->OnHeader(ec); });
    }

    void OnHeader(beast::error_code ec) {
        if (ec) return OnRead(ec);
        const auto length = parser_->content_length();
        const std::size_t expected =
            length ? static_cast<std::size_t>(*length)
                   : (parser_->chunked() ? server_.config_.body_bytes_max : 0);
        if (expected > server_.config_.small_body_bytes_max) {
            if (!server_.TakeBody(expected)) {
                server_.NoteRefusal("the body budget is in use");
                return Answer(ErrorResponse(http::status::service_unavailable, kMsgBusy),
                              AfterAnswer::Linger);
            }
            body_bytes_held_ = expected;
        }
        if (parser_->is_done()) return OnRead({});
        http::async_read(stream_, buffer_, *parser_,
                         [self = Self()](beast::error_code ec, std::size_t) { self->OnRead(ec); });
    }

    void OnRead(beast::error_code ec) {
        if (ec == http::error::body_limit || ec == http::error::header_limit)
            return Answer(ErrorResponse(http::status::payload_too_large, "Request too large"),
                          AfterAnswer::Linger);
        if (IsMalformedRequest(ec))
            return Answer(ErrorResponse(http::status::bad_request, "Bad request"),
                          AfterAnswer::Linger);
        if (ec) return Close();
        auto req = parser_->release();
        server_.Handle(req, Peer(), [self = Self()](Response res) {
            // From the hash pool this runs on its thread: the answer goes out on our strand.
            net::dispatch(self->stream_.get_executor(), [self, res = std::move(res)]() mutable {
                self->ReturnBody();
                self->Answer(std::move(res), AfterAnswer::Continue);
            });
        });
    }

    enum class AfterAnswer { Continue, Linger };

    void Answer(Response res, AfterAnswer after) {
        busy_ = true;
        res_ = std::move(res);
        if (after == AfterAnswer::Linger) res_.keep_alive(false);
        Tcp().expires_after(std::chrono::seconds(server_.config_.read_timeout_s));
        http::async_write(stream_, res_, [self = Self(), after](beast::error_code ec, std::size_t) {
            self->busy_ = false;
            if (!ec && after == AfterAnswer::Linger) return self->Linger();
            if (ec || !self->res_.keep_alive() || self->server_.stopping_) return self->Close();
            self->Read();
        });
    }

    // The request was not read to its end: stop sending, discard what still arrives for a short
    // while so the peer reads our answer, then close.
    void Linger() {
        ReturnBody();
        beast::error_code ignored;
        Tcp().socket().shutdown(tcp::socket::shutdown_send, ignored);
        Tcp().expires_after(std::chrono::milliseconds(kLingerMs));
        busy_ = true;
        Discard();
    }
    void Discard() {
        stream_.async_read_some(net::buffer(scratch_),
                                [self = Self()](beast::error_code ec, std::size_t) {
                                    if (ec || self->server_.stopping_) {
                                        self->busy_ = false;
                                        return self->Close();
                                    }
                                    self->Discard();
                                });
    }

    void ReturnBody() {
        if (body_bytes_held_ == 0) return;
        server_.ReturnBody(body_bytes_held_);
        body_bytes_held_ = 0;
    }

    void Close() {
        if (closed_) return;
        closed_ = true;
        ReturnBody();
        beast::error_code ec;
        Tcp().socket().shutdown(tcp::socket::shutdown_send, ec);
        Tcp().socket().close(ec);
        server_.Remove(shared_from_this());
    }

    Stream stream_;
    HttpServer::Impl& server_;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
    Response res_;
    std::size_t body_bytes_held_ = 0;  // drawn from the server's body budget
    std::array<char, 4096> scratch_{};
    bool busy_ = false;
    bool closed_ = false;
    std::string peer_;  // remote address, read at the first request
};

}  // namespace

void HttpServer::Impl::Accept() {
    acceptor_.async_accept(
        net::make_strand(ioc_),
        [this](beast::error_code ec, tcp::socket socket) { OnAccept(ec, std::move(socket)); });
}

void HttpServer::Impl::OnAccept(beast::error_code ec, tcp::socket socket) {
    if (stopping_) return;
    if (ec) {
        if (!OutOfDescriptors(ec)) return Accept();
        // The pending connection stays in the backlog and would fail the same way at once:
        // wait for descriptors to come free instead of spinning.
        if (accept_backoff_ms_ == 0)
            spdlog::warn("http: out of descriptors ({}); accepting paused", ec.message());
        accept_backoff_ms_ = std::min(std::max(kAcceptBackoffFirstMs, accept_backoff_ms_ * 2),
                                      std::max(1, config_.accept_backoff_max_ms));
        accept_timer_.expires_after(std::chrono::milliseconds(accept_backoff_ms_));
        accept_timer_.async_wait([this](beast::error_code wait_ec) {
            if (!wait_ec && !stopping_) Accept();
        });
        return;
    }
    accept_backoff_ms_ = 0;
    beast::error_code nodelay_ec;
    socket.set_option(tcp::no_delay(true), nodelay_ec);
    std::shared_ptr<Session> s;
    {
        std::lock_guard lock(sessions_mutex_);
        if (sessions_.size() < connections_max_) {
            if (tls_)
                s = std::make_shared<StreamSession<ssl::stream<beast::tcp_stream>>>(
                    std::move(socket), *this);
            else
                s = std::make_shared<StreamSession<beast::tcp_stream>>(std::move(socket), *this);
            sessions_.insert(s);
        }
    }
    if (s) {
        s->Run();
        return Accept();
    }
    NoteRefusal("the connection limit is reached");
    // The "busy" answer is plain HTTP: a TLS client could not read it, so it is closed at once.
    if (!tls_ && ++refusals_ <= kRefusalsMax) {
        // The refusal owns the count from here: its destructor gives it back.
        std::make_shared<Refusal>(std::move(socket), refusals_)
            ->Start(ErrorResponse(http::status::service_unavailable, kMsgBusy));
    } else {
        if (!tls_) --refusals_;
        beast::error_code ignored;
        socket.close(ignored);
    }
    Accept();
}

void HttpServer::Impl::Handle(http::request<http::string_body>& req, const std::string& peer,
                              Respond respond) {
    // Nothing a request carries may end the process: whatever escapes a handler is a 500.
    bool deferred = false;
    try {
        Response res = HandleNow(req, peer, deferred, respond);
        if (deferred) return;
        res.set("X-Content-Type-Options", "nosniff");
        return respond(std::move(res));
    } catch (const std::exception& e) {
        spdlog::error("http {} failed: {}", logtext::LogText(std::string(req.target())), e.what());
    } catch (...) {
        spdlog::error("http request failed");
    }
    // A deferred answer is owed by the call it was handed to, which answers even when it fails.
    if (!deferred)
        respond(ErrorResponse(http::status::internal_server_error,
                              "Something went wrong, please try again"));
}

Response HttpServer::Impl::HandleNow(http::request<http::string_body>& req, const std::string& peer,
                                     bool& deferred, Respond& respond) {
    Response res;
    res.version(req.version());
    res.keep_alive(req.keep_alive());
    res.set(http::field::server, "korvani-api");
    auto answer = [&](int status, std::string content_type, std::string body) {
        res.result(static_cast<http::status>(status));
        res.set(http::field::content_type, content_type);
        res.body() = std::move(body);
        res.prepare_payload();
        return res;
    };
    std::string target(req.target());
    if (target.size() > 4096)
        return answer(414, "application/json", R"({"success":"false","message":"URI too long"})");
    std::string query;
    if (auto q = target.find('?'); q != std::string::npos) {
        query = target.substr(q + 1);
        target.resize(q);
    }
    while (!target.empty() && target.front() == '/')
        target.erase(0, 1);

    const bool rpc = target.rfind("rpc/", 0) == 0;
    const bool internal = target.rfind("internal/", 0) == 0;
    if (rpc || internal) {
        const std::string secret(req["X-Korvani-Internal"]);
        if (config_.internal_secret.empty() || !ConstantTimeEqual(secret, config_.internal_secret))
            return answer(403, "application/json", R"({"Ok":false,"Message":"Forbidden"})");
        if (req.method() != http::verb::post)
            return answer(405, "application/json", R"({"Ok":false,"Message":"Use POST"})");
        if (internal)
            return answer(200, "application/json",
                          backend_.Internal(target.substr(9), req.body(),
                                            std::string(req["X-Korvani-Relay"])));
        // The relay names the player's own address; only this hop, which proved the secret,
        // is believed. A caller without it is counted by its connection's address.
        Caller caller{std::string(req["X-Korvani-User"]), std::string(req["X-Korvani-Device"]),
                      std::string(req["X-Korvani-Token"]), std::string(req["X-Korvani-Request"]),
                      std::string(req["X-Korvani-Client-Address"])};
        // The relay sends these as printable ASCII; anything else never names a stored row.
        auto printable = [](const std::string& v) {
            return std::all_of(v.begin(), v.end(),
                               [](unsigned char c) { return c >= 0x20 && c < 0x7f; });
        };
        if (caller.user_id.size() > 64 || caller.device_id.size() > 128 ||
            caller.token.size() > 128 || caller.request_id.size() > 128 ||
            caller.client_address.size() > 64 || !printable(caller.user_id) ||
            !printable(caller.device_id) || !printable(caller.token) ||
            !printable(caller.request_id) || !printable(caller.client_address))
            return answer(400, "application/json", R"({"Ok":false,"Message":"Invalid header"})");
        if (caller.client_address.empty()) caller.client_address = peer;
        // Keeps the threads running until the answer is handed to the connection's strand.
        auto work = std::make_shared<net::executor_work_guard<net::io_context::executor_type>>(
            ioc_.get_executor());
        auto finish = [this, res = std::move(res), respond = std::move(respond),
                       work](RpcOutcome outcome) mutable {
            std::string body = "{\"Replies\":[";
            for (std::size_t i = 0; i < outcome.replies.size(); ++i) {
                if (i) body += ',';
                body += outcome.replies[i];
            }
            body += ']';
            if (!outcome.bind_user_id.empty())
                body +=
                    ",\"Bind\":" +
                    nlohmann::json{{"UserId", outcome.bind_user_id}, {"Token", outcome.bind_token}}
                        .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
            body += '}';
            res.result(http::status::ok);
            res.set(http::field::content_type, "application/json");
            res.set("X-Content-Type-Options", "nosniff");
            res.body() = std::move(body);
            res.prepare_payload();
            respond(std::move(res));
            work->reset();
            --deferred_;
        };
        deferred = true;
        ++deferred_;
        backend_.RpcAsync(target.substr(4), std::move(req.body()), std::move(caller),
                          std::move(finish));
        return {};
    }

    HttpRequest r;
    r.method = std::string(req.method_string());
    r.path = target;
    r.query = ParseUrlEncoded(query);
    r.content_type = std::string(req[http::field::content_type]);
    const std::string auth(req[http::field::authorization]);
    if (auth.rfind("Bearer ", 0) == 0) r.bearer = auth.substr(7);
    if (req.method() == http::verb::post) {
        if (r.content_type.rfind("multipart/form-data", 0) == 0)
            r.form = ParseMultipart(req.body(), r.content_type);
        else if (r.content_type.rfind("application/x-www-form-urlencoded", 0) == 0)
            r.form = ParseUrlEncoded(req.body());
    }
    r.body = std::move(req.body());
    HttpAnswer a = backend_.Http(r);
    return answer(a.status, a.content_type, std::move(a.body));
}

HttpServer::HttpServer(Backend& backend, ServerConfig config)
    : impl_(std::make_unique<Impl>(backend, std::move(config))) {}

HttpServer::~HttpServer() {
    Stop();
    Wait();
}

std::string ListenSecurityError(const ServerConfig& config) {
    const bool tls = !config.tls_certificate_file.empty() || !config.tls_key_file.empty();
    if (tls && (config.tls_certificate_file.empty() || config.tls_key_file.empty()))
        return "TLS needs both a certificate file and a key file";
    beast::error_code ec;
    const auto address = net::ip::make_address(config.address, ec);
    if (ec) return "invalid listen address " + config.address;
    if (tls || config.behind_tls_proxy || address.is_loopback()) return "";
    return "refusing to serve plain HTTP on " + config.address +
           ", which is not a loopback address: passwords and session tokens would cross the "
           "network readable. Give a certificate and key (--tls-certificate-file, "
           "--tls-key-file), or --behind-tls-proxy when a TLS proxy in front of this server "
           "terminates the connections";
}

namespace {

// The server's TLS context: TLS 1.2 or later with the given certificate (chain) and key.
std::unique_ptr<ssl::context> MakeTlsContext(const ServerConfig& config, std::string& error) {
    auto context = std::make_unique<ssl::context>(ssl::context::tls_server);
    context->set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 |
                         ssl::context::no_sslv3 | ssl::context::no_tlsv1 |
                         ssl::context::no_tlsv1_1 | ssl::context::single_dh_use);
    beast::error_code ec;
    context->use_certificate_chain_file(config.tls_certificate_file, ec);
    if (ec) {
        error =
            "cannot load the TLS certificate " + config.tls_certificate_file + ": " + ec.message();
        return nullptr;
    }
    context->use_private_key_file(config.tls_key_file, ssl::context::pem, ec);
    if (ec) {
        error = "cannot load the TLS key " + config.tls_key_file + ": " + ec.message();
        return nullptr;
    }
    if (SSL_CTX_check_private_key(context->native_handle()) != 1) {
        error = "the TLS key " + config.tls_key_file + " does not belong to the certificate " +
                config.tls_certificate_file;
        return nullptr;
    }
    return context;
}

}  // namespace

bool HttpServer::Start(std::string& error) {
    error = ListenSecurityError(impl_->config_);
    if (!error.empty()) return false;
    if (!impl_->config_.tls_certificate_file.empty()) {
        impl_->tls_ = MakeTlsContext(impl_->config_, error);
        if (!impl_->tls_) return false;
    }
    beast::error_code ec;
    const auto address = net::ip::make_address(impl_->config_.address, ec);
    const tcp::endpoint endpoint(address, impl_->config_.port);
    impl_->acceptor_.open(endpoint.protocol(), ec);
    if (!ec) impl_->acceptor_.set_option(net::socket_base::reuse_address(true), ec);
    if (!ec) impl_->acceptor_.bind(endpoint, ec);
    if (!ec) impl_->acceptor_.listen(net::socket_base::max_listen_connections, ec);
    if (ec) {
        error = "cannot listen on " + impl_->config_.address + ":" +
                std::to_string(impl_->config_.port) + ": " + ec.message();
        return false;
    }
    impl_->port_ = impl_->acceptor_.local_endpoint().port();
    // Every connection holds a descriptor: stay below the limit so that there is always one
    // left to accept with and answer "busy" instead of failing to accept at all.
    if (impl_->config_.bodies_bytes_max < impl_->config_.body_bytes_max)
        spdlog::warn(
            "bodies_bytes_max {} is below body_bytes_max {}: the largest bodies are "
            "always refused",
            impl_->config_.bodies_bytes_max, impl_->config_.body_bytes_max);
    impl_->connections_max_ = std::max<std::size_t>(1, impl_->config_.connections_max);
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY) {
        const std::size_t usable = files.rlim_cur > 2 * kDescriptorsReserved
                                       ? files.rlim_cur - kDescriptorsReserved
                                       : files.rlim_cur / 2;
        if (usable < impl_->connections_max_) {
            spdlog::warn("connection limit lowered from {} to {} by the descriptor limit {}",
                         impl_->connections_max_, usable, files.rlim_cur);
            impl_->connections_max_ = std::max<std::size_t>(1, usable);
        }
    }
    impl_->Accept();
    for (int i = 0; i < std::max(1, impl_->config_.threads); ++i)
        impl_->threads_.emplace_back([this] {
            if (!impl_->config_.cpus.empty()) {
                cpu_set_t set;
                CPU_ZERO(&set);
                for (int cpu : impl_->config_.cpus)
                    CPU_SET(cpu, &set);
                pthread_setaffinity_np(pthread_self(), sizeof set, &set);
            }
            // A handler that throws must not end the process: log it and go on serving.
            for (;;) {
                try {
                    impl_->ioc_.run();
                    return;
                } catch (const std::exception& e) {
                    spdlog::error("http: a connection's handler failed: {}", e.what());
                } catch (...) {
                    spdlog::error("http: a connection's handler failed");
                }
            }
        });
    spdlog::info("listening on {}:{} ({}) with {} threads, at most {} connections",
                 impl_->config_.address, impl_->port_,
                 impl_->tls_ ? "HTTPS, certificate " + impl_->config_.tls_certificate_file
                             : std::string("plain HTTP"),
                 impl_->config_.threads, impl_->connections_max_);
    if (!impl_->tls_ && impl_->config_.behind_tls_proxy)
        spdlog::warn(
            "serving plain HTTP on {}: a TLS proxy in front of this server is trusted to "
            "encrypt every connection to it (--behind-tls-proxy)",
            impl_->config_.address);
    return true;
}

std::uint16_t HttpServer::port() const {
    return impl_->port_;
}

std::size_t HttpServer::connections_max() const {
    return impl_->connections_max_;
}

void HttpServer::Stop() {
    if (impl_->stopping_.exchange(true)) return;
    net::post(impl_->acceptor_.get_executor(), [this] {
        beast::error_code ec;
        impl_->acceptor_.close(ec);
        impl_->accept_timer_.cancel();
    });
    std::vector<std::shared_ptr<Session>> sessions;
    {
        std::lock_guard lock(impl_->sessions_mutex_);
        sessions.assign(impl_->sessions_.begin(), impl_->sessions_.end());
    }
    for (auto& s : sessions)
        s->CloseIfIdle();
    // Requests still running after the drain time are abandoned.
    impl_->drain_timer_.expires_after(std::chrono::milliseconds(impl_->config_.drain_timeout_ms));
    impl_->drain_timer_.async_wait([this](beast::error_code ec) {
        if (!ec) impl_->ioc_.stop();
    });
    impl_->watcher_ = std::thread([this] {
        for (;;) {
            if (impl_->ioc_.stopped()) return;
            {
                std::lock_guard lock(impl_->sessions_mutex_);
                if (impl_->sessions_.empty()) break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        net::post(impl_->ioc_, [this] { impl_->drain_timer_.cancel(); });
    });
}

void HttpServer::Wait() {
    for (auto& t : impl_->threads_)
        if (t.joinable()) t.join();
    impl_->threads_.clear();
    // A drain that timed out may leave answers on the hash pool that still use this server.
    while (impl_->deferred_ > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (impl_->watcher_.joinable()) impl_->watcher_.join();
}

}  // namespace korvani::api
