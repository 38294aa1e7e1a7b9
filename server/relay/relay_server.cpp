/*
 * Brings the relay up, feeds it connections and takes it down again. Start builds the backend
 * client and the hub, binds the listeners and sets off four loops that re-arm themselves:
 * accepting clients, accepting status requests, the one-second tick and the lease renewal.
 * Accepted sockets become sessions that the hub admits or refuses. Each acceptor and the lease
 * timer has its own strand, so Stop posts its changes there, then waits for the hub and the
 * backend to drain before it stops the pool.
 */
#include "relay/relay_server.h"

#include <cstdio>
#include <random>

#include <spdlog/spdlog.h>
#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "relay/session.h"

namespace korvani::relay {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {

constexpr int kLeaseRetryMs = 1000;    // after a renewal the backend did not answer
constexpr int kLeaseRenewMinMs = 200;  // however short a lease the backend gives
// Connections taken from the listen queue in one go: a burst is accepted at once, yet the
// acceptor does not hold its thread for long.
constexpr int kAcceptBurstMax = 64;

// A fresh id per process start: 32 random hex digits.
std::string NewInstanceId() {
    std::random_device random;
    std::string id = "relay-";
    for (int i = 0; i < 4; ++i) {
        // Eight hex digits of one 32-bit random value and the terminating zero.
        char part[9];
        std::snprintf(part, sizeof(part), "%08x", static_cast<unsigned>(random()));
        id += part;
    }
    return id;
}

// One request of the status page: GET anything, answered with the metrics as JSON.
class StatusExchange : public std::enable_shared_from_this<StatusExchange> {
  public:
    // Must be owned by a shared_ptr: each pending operation holds a reference, and the connection
    // closes when the last one goes.
    StatusExchange(tcp::socket&& socket, std::function<std::string()> body)
        : stream_(std::move(socket)), body_(std::move(body)) {}

    void Run() {
        // Set once and not renewed, so the five seconds cover reading the request and writing the
        // answer together.
        stream_.expires_after(std::chrono::seconds(5));
        http::async_read(stream_, buffer_, request_,
                         [self = shared_from_this()](beast::error_code ec, std::size_t) {
                             // Returning without a new operation drops the last reference, which
                             // ends the exchange with no answer.
                             if (ec) return;
                             self->Answer();
                         });
    }

  private:
    void Answer() {
        response_.version(request_.version());
        response_.keep_alive(false);
        response_.set(http::field::content_type, "application/json");
        if (request_.method() != http::verb::get) {
            response_.result(http::status::method_not_allowed);
        } else {
            response_.result(http::status::ok);
            response_.body() = body_();
        }
        // Works out Content-Length from the body, so it has to come after the body is filled in; a
        // refused method gets an empty body.
        response_.prepare_payload();
        http::async_write(stream_, response_,
                          [self = shared_from_this()](beast::error_code, std::size_t) {
                              beast::error_code ignored;
                              self->stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
                          });
    }

    beast::tcp_stream stream_;
    std::function<std::string()> body_;
    beast::flat_buffer buffer_;
    http::request<http::empty_body> request_;
    // A member rather than a local of Answer, because async_write needs the message to live until
    // its handler runs.
    http::response<http::string_body> response_;
};

}  // namespace

// Only sets members up; no port is opened before Start. The pool gets at least one thread even
// when the configured number is 0 or negative, and io_ refers into pool_, so pool_ has to be built
// first.
RelayServer::RelayServer(Config config, const PluginRegistry& plugins)
    : config_(std::move(config)),
      plugins_(plugins),
      pool_(std::max(1, config_.threads)),
      io_(pool_.Main()),
      acceptor_(asio::make_strand(io_)),
      status_acceptor_(asio::make_strand(io_)),
      tick_(io_),
      lease_timer_(asio::make_strand(io_)) {}

// Does nothing after an earlier Stop or a Start that failed, since running_ is then false;
// otherwise it shuts down without waiting for goodbyes.
RelayServer::~RelayServer() {
    Stop(std::chrono::milliseconds(0));
}

// Checks and binds everything before the first asynchronous operation of the server is started, so
// each failure can simply return with its reason. running_ is still false then, and Stop has
// nothing to undo.
bool RelayServer::Start(std::string& error) {
    auto url = ParseBackendUrl(config_.backend_url);
    if (!url) {
        error = "backend URL must look like http://host:port/ or https://host:port/";
        return false;
    }
    std::shared_ptr<asio::ssl::context> backend_tls;
    if (url->tls) {
        backend_tls = MakeBackendTlsContext(config_.backend_ca_file, error);
        if (!backend_tls) return false;
        spdlog::info(
            "backend {} over TLS, verified against {}", config_.backend_url,
            config_.backend_ca_file.empty() ? "the system's trust store" : config_.backend_ca_file);
    } else if (!config_.backend_ca_file.empty()) {
        // Refused rather than ignored: the operator expects a verified connection, and plain HTTP
        // would not give one.
        error = "a backend CA file is given but the backend URL is not https://";
        return false;
    }
    // Has to be settled before HttpBackend is built, which is given the id.
    if (config_.instance_id.empty()) config_.instance_id = NewInstanceId();
    backend_ = std::make_unique<HttpBackend>(
        io_, *url, config_.internal_secret, config_.backend_timeout_ms,
        config_.backend_body_bytes_max, config_.instance_id, std::move(backend_tls));
    // The hub is handed the backend by reference, so it is created after it.
    hub_ = std::make_unique<Hub>(pool_, config_, plugins_, *backend_, metrics_);

    beast::error_code ec;
    auto address = asio::ip::make_address(config_.listen_address, ec);
    if (ec) {
        error = "listen address " + config_.listen_address + " is not an address";
        return false;
    }
    tcp::endpoint endpoint{address, config_.port};
    acceptor_.open(endpoint.protocol(), ec);
    // Each step runs only if those before it succeeded, so ec still holds the first error when it
    // is reported below.
    if (!ec) acceptor_.set_option(asio::socket_base::reuse_address(true), ec);
    if (!ec) acceptor_.bind(endpoint, ec);
    if (!ec) acceptor_.listen(asio::socket_base::max_listen_connections, ec);
    // Accept drains the backlog with non-blocking accepts after each asynchronous one.
    if (!ec) acceptor_.non_blocking(true, ec);
    if (ec) {
        error = "cannot listen on " + config_.listen_address + ":" + std::to_string(config_.port) +
                ": " + ec.message();
        return false;
    }
    // With a configured port of 0 the system picks a free one, and this is where the real number
    // becomes known.
    port_ = acceptor_.local_endpoint().port();

    if (config_.status_enabled) {
        // The status page is for the operator on this machine only.
        tcp::endpoint status{asio::ip::address_v4::loopback(), config_.status_port};
        status_acceptor_.open(status.protocol(), ec);
        if (!ec) status_acceptor_.set_option(asio::socket_base::reuse_address(true), ec);
        if (!ec) status_acceptor_.bind(status, ec);
        if (!ec) status_acceptor_.listen(asio::socket_base::max_listen_connections, ec);
        if (ec) {
            error = "cannot listen on 127.0.0.1:" + std::to_string(config_.status_port) +
                    " for the status page: " + ec.message();
            return false;
        }
        status_port_ = status_acceptor_.local_endpoint().port();
        AcceptStatus();
    }
    Accept();
    Tick();
    RenewLease();
    // Set only once everything is listening; from here on Stop has work to do.
    running_ = true;
    pool_.Run();
    spdlog::info("relay: listening on {}:{}, status on 127.0.0.1:{}, instance {}",
                 config_.listen_address, port_, status_port_, config_.instance_id);
    return true;
}

void RelayServer::Accept() {
    // The new socket belongs to a context from pool_.Next(), while this handler runs on the
    // acceptor's strand, as do Admit and its refusal_logged_at_.
    acceptor_.async_accept(pool_.Next(), [this](beast::error_code ec, tcp::socket socket) {
        // Ends the loop at shutdown. The is_open test covers an accept that had already completed
        // when Stop closed the acceptor.
        if (ec == asio::error::operation_aborted || !acceptor_.is_open()) return;
        if (ec) {
            spdlog::warn("relay: accept failed: {}", ec.message());
            return Accept();
        }
        Admit(std::move(socket));
        // Every asynchronous accept waits its turn behind the rooms' and sessions' work on
        // this thread; on a busy relay one connection per turn fell behind a burst of
        // players, the listen queue overflowed and the kernel dropped their connection
        // attempts until they gave up. Take what the queue already holds while here.
        for (int i = 0; i < kAcceptBurstMax; ++i) {
            tcp::socket next(pool_.Next());
            // The acceptor is non-blocking, so an empty queue gives would_block instead of holding
            // the thread. With 100 connections waiting, one turn takes 1 + 64 = 65 and the next
            // takes the other 35.
            acceptor_.accept(next, ec);
            if (ec) {
                if (ec != asio::error::would_block && ec != asio::error::try_again)
                    spdlog::warn("relay: accept failed: {}", ec.message());
                break;
            }
            Admit(std::move(next));
        }
        Accept();
    });
}

void RelayServer::Admit(tcp::socket socket) {
    // Events are small and answer each other; Nagle's algorithm would hold them back until the
    // peer's delayed acknowledgement (tens of milliseconds).
    beast::error_code ignored;
    socket.set_option(tcp::no_delay(true), ignored);
    auto session = std::make_shared<Session>(std::move(socket), *hub_);
    const auto admit = hub_->AddSession(session);
    // Only an admitted session is started; for a refused one this function just lets go of its
    // reference.
    if (admit == Hub::Admit::kYes) {
        session->Start();
    } else if (const auto now = std::chrono::steady_clock::now();
               now >= refusal_logged_at_ + std::chrono::seconds(1)) {
        // Once a second at most: refusals come in floods.
        refusal_logged_at_ = now;
        spdlog::warn(
            "relay: {} reached, refusing connections",
            admit == Hub::Admit::kFull ? "connection limit" : "limit of connections not signed in");
    }
}

void RelayServer::AcceptStatus() {
    status_acceptor_.async_accept(
        asio::make_strand(io_), [this](beast::error_code ec, tcp::socket socket) {
            if (ec == asio::error::operation_aborted || !status_acceptor_.is_open()) return;
            if (!ec) {
                // Status() is called when the request is answered, not when the connection is
                // accepted. The temporary pointer may go at once, because Run's read handler holds
                // its own reference.
                std::make_shared<StatusExchange>(std::move(socket), [this] {
                    return Status().dump(2);
                })->Run();
            }
            AcceptStatus();
        });
}

void RelayServer::Tick() {
    tick_.expires_after(std::chrono::seconds(1));
    tick_.async_wait([this](beast::error_code ec) {
        // Cancelling the timer in Stop arrives here as an error and ends the loop.
        if (ec) return;
        metrics_.Tick();
        Tick();
    });
}

// The next renewal is scheduled only from the answer to the last one, so this loop never has two
// requests under way.
void RelayServer::RenewLease() {
    backend_->Post(BackendRequest{"internal/relay/lease", nlohmann::json::object(), "", ""},
                   [this](std::optional<nlohmann::json> answer) {
                       int next_ms = kLeaseRetryMs;
                       // No answer, or one without a true "Ok", leaves the short retry delay in
                       // place.
                       if (answer && answer->value("Ok", false) == true) {
                           const auto lease_ms = answer->value("LeaseMs", std::int64_t{0});
                           next_ms = config_.lease_renew_ms_max;
                           // With a lease of 15000 and a maximum of 10000 the wait is 5000; a
                           // lease of 300 gives 100, raised to 200. A missing or zero lease keeps
                           // the maximum. The comparison also ensures that the third fits an int
                           // before the cast.
                           if (lease_ms > 0 && lease_ms / 3 < next_ms)
                               next_ms = static_cast<int>(
                                   std::max<std::int64_t>(kLeaseRenewMinMs, lease_ms / 3));
                       } else {
                           spdlog::warn("relay: the backend did not renew the lease of {}",
                                        config_.instance_id);
                       }
                       // The timer and lease_stopped_ are touched only on this strand, whichever
                       // thread brings the answer.
                       asio::post(lease_timer_.get_executor(), [this, next_ms] {
                           // An answer that comes in after Stop must not arm the timer again.
                           if (lease_stopped_) return;
                           lease_timer_.expires_after(std::chrono::milliseconds(next_ms));
                           lease_timer_.async_wait([this](beast::error_code ec) {
                               // The flag matters when the timer had already expired before the
                               // cancel: its handler then arrives without an error.
                               if (ec || lease_stopped_) return;
                               RenewLease();
                           });
                       });
                   });
}

nlohmann::json RelayServer::Status() const {
    auto status = metrics_.Snapshot();
    status["limits"] = {{"message_bytes_max", config_.message_bytes_max},
                        {"messages_per_second_max", config_.messages_per_second_max},
                        {"connections_max", config_.connections_max},
                        {"anonymous_connections_max", config_.anonymous_connections_max},
                        {"outgoing_bytes_max", config_.outgoing_bytes_max},
                        {"outgoing_bytes_total_max", config_.outgoing_bytes_total_max},
                        {"rooms_max", config_.rooms_max},
                        {"player_ttl_min_ms", config_.player_ttl_min_ms}};
    return status;
}

// A second call returns at once. The order below matters: first the sources of new work end, then
// the hub closes what exists, and the pool keeps running until the wait is over, because the
// posted closes and the goodbyes need its threads.
void RelayServer::Stop(std::chrono::milliseconds grace) {
    if (!running_) return;
    running_ = false;
    asio::post(acceptor_.get_executor(), [this] {
        beast::error_code ignored;
        acceptor_.close(ignored);
    });
    asio::post(status_acceptor_.get_executor(), [this] {
        beast::error_code ignored;
        status_acceptor_.close(ignored);
    });
    asio::post(io_, [this] { tick_.cancel(); });
    asio::post(lease_timer_.get_executor(), [this] {
        // Set together with the cancel in one handler on the strand, so no renewal step can slip
        // in between the two.
        lease_stopped_ = true;
        lease_timer_.cancel();
    });
    hub_->Shutdown();
    const auto deadline = std::chrono::steady_clock::now() + grace;
    // Rooms close on their strands (their plug-ins refund what they must, through the backend);
    // sessions say goodbye.
    while ((hub_->SessionCount() > 0 || hub_->RoomCount() > 0 || backend_->InFlight() > 0) &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    pool_.Stop();
    spdlog::info("relay: stopped");
}

}  // namespace korvani::relay
