// A stand-in for the backend's internal hop, for load runs: it vouches for every session token
// that starts with the load tool's prefix (the token is the user id) and answers the referee's
// internal calls (current room, settle, refund) with success, so that a relay under load plays
// free matches without a database behind it. Loopback only; one request per connection, as the
// relay sends them. Runs on the io_context it is given; Stop() closes the listener.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

namespace korvani::load {

class StandInBackend {
  public:
    // Listens on 127.0.0.1:`port` (0 picks a free port); `token_prefix` is what a valid token
    // starts with.
    StandInBackend(boost::asio::io_context& io, std::uint16_t port, std::string token_prefix);
    ~StandInBackend();

    bool Start(std::string& error);
    void Stop();
    std::uint16_t Port() const { return port_; }
    std::uint64_t Requests() const { return requests_.load(); }

  private:
    void Accept();

    boost::asio::io_context& io_;
    boost::asio::ip::tcp::acceptor acceptor_;
    std::uint16_t port_;
    std::string token_prefix_;
    std::atomic<std::uint64_t> requests_{0};
};

}  // namespace korvani::load
