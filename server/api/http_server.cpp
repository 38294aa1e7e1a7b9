#include "api/http_server.h"

#include <spdlog/spdlog.h>

#include <pthread.h>
#include <sched.h>

#include <atomic>
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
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

class HttpServer::Impl {
  public:
    Impl(Backend& backend, ServerConfig config)
        : backend_(backend),
          config_(std::move(config)),
          ioc_(std::max(1, config_.threads)),
          acceptor_(net::make_strand(ioc_)),
          drain_timer_(ioc_) {}

    Backend& backend_;
    ServerConfig config_;
    net::io_context ioc_;
    tcp::acceptor acceptor_;
    net::steady_timer drain_timer_;
    std::vector<std::thread> threads_;
    std::thread watcher_;  // ends the drain early once every session is gone
    std::atomic<bool> stopping_{false};
    std::mutex sessions_mutex_;
    std::set<std::shared_ptr<Session>> sessions_;  // guarded by sessions_mutex_
    std::uint16_t port_ = 0;

    void Accept();
    void Remove(const std::shared_ptr<Session>& s) {
        std::lock_guard lock(sessions_mutex_);
        sessions_.erase(s);
    }
    using Respond = std::function<void(http::response<http::string_body>)>;
    // Answers through `respond`: at once, or from the hash pool for a call that hashes a
    // password. `peer` is the connection's remote address.
    void Handle(http::request<http::string_body>& req, const std::string& peer, Respond respond);
    http::response<http::string_body> HandleNow(http::request<http::string_body>& req,
                                                const std::string& peer, bool& deferred,
                                                Respond& respond);
    std::atomic<int> deferred_{0};  // answers the hash pool still owes
};

class Session : public std::enable_shared_from_this<Session> {
  public:
    Session(tcp::socket socket, HttpServer::Impl& server)
        : stream_(std::move(socket)), server_(server) {}

    void Run() {
        net::dispatch(stream_.get_executor(), [self = shared_from_this()] { self->Read(); });
    }
    // Called on stop: an idle connection closes now; a busy one after its answer is written.
    void CloseIfIdle() {
        net::post(stream_.get_executor(), [self = shared_from_this()] {
            if (!self->busy_) self->Close();
        });
    }

  private:
    void Read() {
        if (server_.stopping_) return Close();
        parser_.emplace();
        parser_->body_limit(server_.config_.body_bytes_max);
        stream_.expires_after(std::chrono::seconds(server_.config_.read_timeout_s));
        http::async_read(
            stream_, buffer_, *parser_,
            [self = shared_from_this()](beast::error_code ec, std::size_t) { self->OnRead(ec); });
    }

    void OnRead(beast::error_code ec) {
        if (ec == http::error::body_limit || ec == http::error::header_limit) {
            busy_ = true;
            res_ = {};
            res_.result(http::status::payload_too_large);
            res_.set(http::field::content_type, "application/json");
            res_.body() =
                R"({"success":"false","status":false,"message":"Request too large","Msg":"Request too large"})";
            res_.keep_alive(false);
            res_.prepare_payload();
            return Write();
        }
        if (ec) return Close();
        busy_ = true;
        auto req = parser_->release();
        if (peer_.empty()) {
            beast::error_code peer_ec;
            const auto remote = stream_.socket().remote_endpoint(peer_ec);
            peer_ = peer_ec ? "unknown" : remote.address().to_string();
        }
        server_.Handle(req, peer_, [self = shared_from_this()](auto res) {
            // From the hash pool this runs on its thread: the answer goes out on our strand.
            net::dispatch(self->stream_.get_executor(), [self, res = std::move(res)]() mutable {
                self->res_ = std::move(res);
                self->Write();
            });
        });
    }

    void Write() {
        stream_.expires_after(std::chrono::seconds(server_.config_.read_timeout_s));
        http::async_write(stream_, res_,
                          [self = shared_from_this()](beast::error_code ec, std::size_t) {
                              self->busy_ = false;
                              if (ec || !self->res_.keep_alive() || self->server_.stopping_)
                                  return self->Close();
                              self->Read();
                          });
    }

    void Close() {
        if (closed_) return;
        closed_ = true;
        beast::error_code ec;
        stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
        stream_.socket().close(ec);
        server_.Remove(shared_from_this());
    }

    beast::tcp_stream stream_;
    HttpServer::Impl& server_;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
    http::response<http::string_body> res_;
    bool busy_ = false;
    bool closed_ = false;
    std::string peer_;  // remote address, read at the first request
};

void HttpServer::Impl::Accept() {
    acceptor_.async_accept(net::make_strand(ioc_),
                           [this](beast::error_code ec, tcp::socket socket) {
                               if (stopping_) return;
                               if (!ec) {
                                   beast::error_code nodelay_ec;
                                   socket.set_option(tcp::no_delay(true), nodelay_ec);
                                   auto s = std::make_shared<Session>(std::move(socket), *this);
                                   {
                                       std::lock_guard lock(sessions_mutex_);
                                       sessions_.insert(s);
                                   }
                                   s->Run();
                               }
                               Accept();
                           });
}

void HttpServer::Impl::Handle(http::request<http::string_body>& req, const std::string& peer,
                              Respond respond) {
    bool deferred = false;
    auto res = HandleNow(req, peer, deferred, respond);
    if (!deferred) respond(std::move(res));
}

http::response<http::string_body> HttpServer::Impl::HandleNow(http::request<http::string_body>& req,
                                                              const std::string& peer,
                                                              bool& deferred, Respond& respond) {
    http::response<http::string_body> res;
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
            return answer(200, "application/json", backend_.Internal(target.substr(9), req.body()));
        // The relay names the player's own address; only this hop, which proved the secret,
        // is believed. A caller without it is counted by its connection's address.
        Caller caller{std::string(req["X-Korvani-User"]), std::string(req["X-Korvani-Device"]),
                      std::string(req["X-Korvani-Token"]), std::string(req["X-Korvani-Request"]),
                      std::string(req["X-Korvani-Client-Address"])};
        if (caller.user_id.size() > 64 || caller.device_id.size() > 128 ||
            caller.token.size() > 128 || caller.request_id.size() > 128 ||
            caller.client_address.size() > 64)
            return answer(400, "application/json", R"({"Ok":false,"Message":"Invalid header"})");
        if (caller.client_address.empty()) caller.client_address = peer;
        deferred = true;
        ++deferred_;
        // Keeps the threads running until the answer is handed to the connection's strand.
        auto work = std::make_shared<net::executor_work_guard<net::io_context::executor_type>>(
            ioc_.get_executor());
        backend_.RpcAsync(target.substr(4), std::move(req.body()), std::move(caller),
                          [this, res = std::move(res), respond = std::move(respond),
                           work](RpcOutcome outcome) mutable {
                              std::string body = "{\"Replies\":[";
                              for (std::size_t i = 0; i < outcome.replies.size(); ++i) {
                                  if (i) body += ',';
                                  body += outcome.replies[i];
                              }
                              body += ']';
                              if (!outcome.bind_user_id.empty())
                                  body += ",\"Bind\":" +
                                          nlohmann::json{{"UserId", outcome.bind_user_id},
                                                         {"Token", outcome.bind_token}}
                                              .dump();
                              body += '}';
                              res.result(http::status::ok);
                              res.set(http::field::content_type, "application/json");
                              res.body() = std::move(body);
                              res.prepare_payload();
                              respond(std::move(res));
                              work->reset();
                              --deferred_;
                          });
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

bool HttpServer::Start(std::string& error) {
    beast::error_code ec;
    const auto address = net::ip::make_address(impl_->config_.address, ec);
    if (ec) {
        error = "invalid listen address " + impl_->config_.address;
        return false;
    }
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
            impl_->ioc_.run();
        });
    spdlog::info("listening on {}:{} with {} threads", impl_->config_.address, impl_->port_,
                 impl_->config_.threads);
    return true;
}

std::uint16_t HttpServer::port() const {
    return impl_->port_;
}

void HttpServer::Stop() {
    if (impl_->stopping_.exchange(true)) return;
    net::post(impl_->acceptor_.get_executor(), [this] {
        beast::error_code ec;
        impl_->acceptor_.close(ec);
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
