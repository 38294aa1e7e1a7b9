/*
 * Each accepted client is joined to a fresh upstream connection, and two read-then-write loops
 * copy the bytes, one per direction. Pending handlers own the pair while the proxy keeps only weak
 * pointers, so a finished connection frees itself. Once the thread starts, forwarding and cuts run
 * as handlers on it.
 */
#include "cuttable_proxy.h"

#include <array>

#include <boost/asio.hpp>

namespace korvani::online::testing {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

struct CuttableProxy::Pair : std::enable_shared_from_this<Pair> {
    explicit Pair(asio::io_context& io) : down(io), up(io) {}
    tcp::socket down, up;
    std::array<char, 16384> from_down{}, from_up{};

    // The next read waits until all n bytes are written, which keeps the order and leaves the
    // buffer untouched while in use.
    void Pump(tcp::socket& from, tcp::socket& to, std::array<char, 16384>& buffer) {
        from.async_read_some(
            asio::buffer(buffer), [self = shared_from_this(), &from, &to, &buffer](
                                      boost::system::error_code ec, std::size_t n) {
                // End of stream arrives as an error too, so one side closing ends both directions.
                if (ec) return self->Close();
                asio::async_write(
                    to, asio::buffer(buffer.data(), n),
                    [self, &from, &to, &buffer](boost::system::error_code ec2, std::size_t) {
                        if (ec2) return self->Close();
                        self->Pump(from, to, buffer);
                    });
            });
    }
    void Close() {
        boost::system::error_code ignored;
        down.close(ignored);
        up.close(ignored);
    }
};

CuttableProxy::CuttableProxy(std::uint16_t upstream_port)
    : acceptor_(io_, tcp::endpoint(asio::ip::address_v4::loopback(), 0)), upstream_(upstream_port) {
    // Binding to port 0 lets the system choose; the real number is read back here.
    port_ = acceptor_.local_endpoint().port();
    // Queued before the thread starts, since run() returns at once when it has no work.
    Accept();
    thread_ = std::thread([this] { io_.run(); });
}

CuttableProxy::~CuttableProxy() {
    asio::post(io_, [this] {
        boost::system::error_code ignored;
        acceptor_.close(ignored);
        std::lock_guard lock(mu_);
        for (auto& weak : pairs_)
            if (auto p = weak.lock()) p->Close();
    });
    io_.stop();
    thread_.join();
}

void CuttableProxy::Accept() {
    auto pair = std::make_shared<Pair>(io_);
    acceptor_.async_accept(pair->down, [this, pair](boost::system::error_code ec) {
        if (ec) return;
        ++accepted_;
        boost::system::error_code connect_error;
        // This connect blocks the io thread, so other pairs pause until it finishes.
        pair->up.connect(tcp::endpoint(asio::ip::address_v4::loopback(), upstream_), connect_error);
        if (connect_error) {
            pair->Close();
        } else {
            {
                std::lock_guard lock(mu_);
                pairs_.push_back(pair);
            }
            pair->Pump(pair->down, pair->up, pair->from_down);
            pair->Pump(pair->up, pair->down, pair->from_up);
        }
        Accept();
    });
}

void CuttableProxy::CutAll() {
    // Returns before the sockets close; the acceptor stays open, so clients can reconnect.
    asio::post(io_, [this] {
        std::lock_guard lock(mu_);
        for (auto& weak : pairs_)
            if (auto p = weak.lock()) p->Close();
        pairs_.clear();
    });
}

}  // namespace korvani::online::testing
