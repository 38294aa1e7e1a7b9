// A loopback TCP forwarder for tests: clients connect to it instead of the service, and the test
// cuts every connection at once, the way a lost network would. Its own thread runs the sockets.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

namespace korvani::online::testing {

class CuttableProxy {
  public:
    explicit CuttableProxy(std::uint16_t upstream_port);
    ~CuttableProxy();
    std::uint16_t Port() const { return port_; }
    void CutAll();
    int Accepted() const { return accepted_; }

  private:
    struct Pair;
    void Accept();
    boost::asio::io_context io_;
    boost::asio::ip::tcp::acceptor acceptor_;
    std::uint16_t upstream_;
    std::uint16_t port_ = 0;
    std::mutex mu_;
    std::vector<std::weak_ptr<Pair>> pairs_;
    std::atomic<int> accepted_{0};
    std::thread thread_;
};

}  // namespace korvani::online::testing
