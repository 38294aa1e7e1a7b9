// The transport under a session's WebSocket: reads go to the socket unchanged; every write is
// appended to one buffer that goes out with one socket write per batch.
//
// A message to a client used to cost a socket write of its own, and on loopback or a busy
// machine that system call (with the wake-up of the reader it causes) was most of the relay's
// cost. Here the session frames all the messages that queued up for a client while the previous
// batch was on its way (the WebSocket's synchronous write lands in the buffer and never blocks),
// then flushes them with one write. The frames the WebSocket sends on its own (the handshake's
// answer, pongs, keep-alive pings, the close) are appended the same way and flushed at once, so
// frames never interleave and leave in the order they were appended.
//
// Lives on the session's strand like the WebSocket above it; nothing here is thread-safe. While a
// socket write is on its way it holds the owner (the session) alive through the weak pointer
// handed to SetOwner; without a live owner nothing more is written.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include <boost/asio/async_result.hpp>
#include <boost/asio/defer.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/bind_handler.hpp>
#include <boost/beast/core/buffers_range.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/core/role.hpp>
#include <boost/beast/websocket/teardown.hpp>

namespace korvani::relay {

class GatheringStream {
  public:
    using socket_type = boost::asio::ip::tcp::socket;
    using executor_type = socket_type::executor_type;
    using error_code = boost::beast::error_code;

    // The socket is made non-blocking for WriteNow (its asynchronous operations do not mind).
    explicit GatheringStream(socket_type&& socket) : socket_(std::move(socket)) {
        error_code ignored;
        socket_.non_blocking(true, ignored);
    }

    executor_type get_executor() noexcept { return socket_.get_executor(); }
    socket_type& next_layer() noexcept { return socket_; }
    const socket_type& next_layer() const noexcept { return socket_; }

    // `owner` is held while a socket write is on its way; `flushed` hears the end of each Flush.
    void SetOwner(std::weak_ptr<void> owner, std::function<void(error_code)> flushed) {
        owner_ = std::move(owner);
        flushed_ = std::move(flushed);
    }

    // Writes everything appended so far; the `flushed` callback then runs (never from within
    // this call) once it is written, or with the error that stopped writing. One at a time.
    void Flush() {
        flush_wanted_ = true;
        if (writing_ || !pending_.empty()) return StartWrite();
        boost::asio::defer(socket_.get_executor(), [this, owner = owner_.lock()] {
            if (owner) Finish();
        });
    }

    // Writes what is appended at once, without an asynchronous operation, when the socket
    // takes all of it (a client that keeps up always does: its socket buffer has room). True when
    // nothing is left to write, `ec` telling whether the write failed; false when a write is on
    // its way or the socket took only part, and Flush must write the rest.
    //
    // Most batches are a few hundred bytes to a reader that keeps up: the asynchronous write
    // cost a composed operation, its handler's trip through the io_context and the session's
    // completion for each of them, on top of the system call.
    bool WriteNow(error_code& ec) {
        ec = error_;
        if (writing_) return false;
        if (ec || pending_.empty()) return true;
        if (!owner_.lock()) return false;  // going away: Flush drops it
        const std::size_t n = socket_.write_some(boost::asio::buffer(pending_), ec);
        if (ec == boost::asio::error::would_block || ec == boost::asio::error::try_again) {
            ec = {};
            return false;
        }
        if (ec) {
            error_ = ec;
            pending_.clear();
            return true;
        }
        if (n < pending_.size()) {
            pending_.erase(0, n);
            return false;
        }
        pending_.clear();
        if (pending_.capacity() > kKeptCapacityBytes) std::string().swap(pending_);
        return true;
    }

    // Runs `then` once nothing waits to be written (at once when nothing does).
    void WhenWritten(std::function<void()> then) {
        if (!writing_ && pending_.empty()) return then();
        written_ = std::move(then);
        StartWrite();
    }

    // SyncReadStream and SyncWriteStream: the WebSocket frames the session's messages with its
    // synchronous write, which lands here.
    template <class MutableBuffers>
    std::size_t read_some(const MutableBuffers& buffers, error_code& ec) {
        return socket_.read_some(buffers, ec);
    }
    template <class MutableBuffers>
    std::size_t read_some(const MutableBuffers& buffers) {
        return socket_.read_some(buffers);
    }
    template <class ConstBuffers>
    std::size_t write_some(const ConstBuffers& buffers, error_code& ec) {
        ec = error_;
        return ec ? 0 : Append(buffers);
    }
    template <class ConstBuffers>
    std::size_t write_some(const ConstBuffers& buffers) {
        error_code ec;
        const std::size_t n = write_some(buffers, ec);
        if (ec) throw boost::system::system_error(ec);
        return n;
    }

    // AsyncReadStream and AsyncWriteStream. An asynchronous write is appended, flushed at once,
    // and completes as soon as it is appended (posted, as Asio requires).
    template <class MutableBuffers, class Handler>
    auto async_read_some(const MutableBuffers& buffers, Handler&& handler) {
        return socket_.async_read_some(buffers, std::forward<Handler>(handler));
    }
    template <class ConstBuffers, class Handler>
    auto async_write_some(const ConstBuffers& buffers, Handler&& handler) {
        return boost::asio::async_initiate<Handler, void(error_code, std::size_t)>(
            [this](auto&& done, const ConstBuffers& b) {
                const error_code ec = error_;
                const std::size_t n = ec ? 0 : Append(b);
                if (!ec) StartWrite();
                boost::asio::post(
                    socket_.get_executor(),
                    boost::beast::bind_handler(std::forward<decltype(done)>(done), ec, n));
            },
            handler, buffers);
    }

  private:
    // A buffer grown by a burst is given back once it is written: an idle connection keeps
    // only this much.
    static constexpr std::size_t kKeptCapacityBytes = 1024;

    template <class ConstBuffers>
    std::size_t Append(const ConstBuffers& buffers) {
        std::size_t n = 0;
        for (auto b : boost::beast::buffers_range_ref(buffers)) {
            pending_.append(static_cast<const char*>(b.data()), b.size());
            n += b.size();
        }
        return n;
    }

    void StartWrite() {
        if (writing_ || pending_.empty()) return;
        auto owner = owner_.lock();
        if (!owner) return;  // the session is going away: nobody waits for these bytes
        writing_ = true;
        sending_.swap(pending_);
        boost::asio::async_write(socket_, boost::asio::buffer(sending_),
                                 [this, owner = std::move(owner)](error_code ec, std::size_t) {
                                     writing_ = false;
                                     sending_.clear();
                                     if (sending_.capacity() > kKeptCapacityBytes)
                                         std::string().swap(sending_);
                                     if (ec) {
                                         error_ = ec;
                                         pending_.clear();
                                     }
                                     if (!pending_.empty()) return StartWrite();
                                     if (pending_.capacity() > kKeptCapacityBytes)
                                         std::string().swap(pending_);
                                     Finish();
                                 });
    }

    void Finish() {
        if (auto then = std::exchange(written_, nullptr)) then();
        if (std::exchange(flush_wanted_, false) && flushed_) flushed_(error_);
    }

    socket_type socket_;
    std::weak_ptr<void> owner_;
    std::string pending_;  // appended, not yet handed to the socket
    std::string sending_;  // the socket write on its way
    bool writing_ = false;
    error_code error_;  // the first write error; every later write fails with it
    bool flush_wanted_ = false;
    std::function<void(error_code)> flushed_;
    std::function<void()> written_;
};

// The close handshake's end: the close frame may still wait in the buffer, so the socket is shut
// down only once it is written.
template <class TeardownHandler>
void async_teardown(boost::beast::role_type role, GatheringStream& stream,
                    TeardownHandler&& handler) {
    auto held =
        std::make_shared<std::decay_t<TeardownHandler>>(std::forward<TeardownHandler>(handler));
    stream.WhenWritten([role, &stream, held] {
        boost::beast::websocket::async_teardown(role, stream.next_layer(), std::move(*held));
    });
}

}  // namespace korvani::relay
