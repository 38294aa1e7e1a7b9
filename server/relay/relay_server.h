// The relay service in one object: an Asio thread pool, the WebSocket listener, the loopback
// status page, the Hub of rooms and sessions, and the backend client. Tests start it in-process
// on port 0; korvani-relay runs it until SIGTERM.
//
// Start() and Stop() are called from one controlling thread; everything else runs on the pool.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>

#include "relay/backend.h"
#include "relay/config.h"
#include "relay/hub.h"
#include "relay/io_pool.h"
#include "relay/metrics.h"
#include "relay/plugin_registry.h"

namespace korvani::relay {

class RelayServer {
  public:
    // `plugins` must outlive the server.
    RelayServer(Config config, const PluginRegistry& plugins);
    ~RelayServer();

    // Binds the listeners and starts the pool; false with a reason on failure.
    bool Start(std::string& error);
    // Stops accepting, closes every room and connection (waiting up to `grace` for the goodbyes),
    // and joins the pool.
    void Stop(std::chrono::milliseconds grace = std::chrono::milliseconds(2000));

    std::uint16_t Port() const { return port_; }
    std::uint16_t StatusPort() const { return status_port_; }
    // The id this process names itself by on the internal hop (set by Start).
    const std::string& InstanceId() const { return config_.instance_id; }
    Metrics& metrics() { return metrics_; }
    nlohmann::json Status() const;

  private:
    void Accept();
    // Takes one accepted connection in (or refuses it).
    void Admit(boost::asio::ip::tcp::socket socket);
    void AcceptStatus();
    void Tick();
    // Renews this process's lease at the backend, then again before a third of it has passed.
    void RenewLease();

    Config config_;
    const PluginRegistry& plugins_;
    IoPool pool_;  // first: handlers still queued at the end hold sessions and rooms
    boost::asio::io_context& io_;  // the pool's main context
    Metrics metrics_;
    std::unique_ptr<HttpBackend> backend_;
    std::unique_ptr<Hub> hub_;
    boost::asio::ip::tcp::acceptor acceptor_;
    boost::asio::ip::tcp::acceptor status_acceptor_;
    boost::asio::steady_timer tick_;
    boost::asio::steady_timer lease_timer_;  // on a strand of its own, with lease_stopped_
    bool lease_stopped_ = false;
    std::chrono::steady_clock::time_point refusal_logged_at_{};  // on the acceptor's strand
    std::uint16_t port_ = 0;
    std::uint16_t status_port_ = 0;
    bool running_ = false;
};

}  // namespace korvani::relay
