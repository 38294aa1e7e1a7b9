// The relay's threads: one io_context per thread instead of one io_context shared by all of them.
//
// With one shared io_context every handler of a session or a room went through a strand (a
// mutex and a queue of its own) and then through the shared scheduler (another mutex, and a
// wake-up of an idle thread); that bookkeeping was a fifth of the relay's time per answer. An
// io_context run by exactly one thread serialises its handlers the way a strand does, and a
// handler posted from its own thread lands in that thread's private queue without a lock. Each
// session and each room is therefore placed on one context for its whole life; what crosses
// threads (a room's message to a member on another context) still goes through the thread-safe
// entry points, which post to the other context.
//
// Construct, hand out contexts, then Run() from the controlling thread and Stop() to join.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <thread>
#include <vector>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

namespace korvani::relay {

class IoPool {
  public:
    explicit IoPool(int threads) {
        const int n = threads < 1 ? 1 : threads;
        for (int i = 0; i < n; ++i) {
            // One thread runs each: the hint lets Asio keep that thread's posts in its private
            // queue.
            contexts_.push_back(std::make_unique<Context>(1));
        }
    }
    ~IoPool() {
        Stop();
        // A handler still queued on one context may hold a session or room whose sockets and
        // timers belong to another: every context drops its handlers first, while all of them
        // still exist, and only then are they destroyed.
        for (auto& context : contexts_)
            context->DropHandlers();
        contexts_.clear();
    }
    IoPool(const IoPool&) = delete;
    IoPool& operator=(const IoPool&) = delete;

    // The first context: the listeners, the status page, the backend client, the lobbies'
    // timers and the service's own timers live here (next to their share of the sessions).
    boost::asio::io_context& Main() { return *contexts_.front(); }

    // The context a new session or room lives on: the caller's own when it runs on one of the
    // pool's threads (a room made by a session lands next to it, so that member's messages never
    // cross threads), else the next in turn.
    boost::asio::io_context& Pick() {
        if (current_pool_ == this && current_ != nullptr) return *current_;
        return Next();
    }
    // The next context in turn: spreads the accepted connections over the threads.
    boost::asio::io_context& Next() {
        const std::size_t i = next_.fetch_add(1, std::memory_order_relaxed) % contexts_.size();
        return *contexts_[i];
    }
    std::size_t size() const { return contexts_.size(); }

    void Run() {
        if (!threads_.empty()) return;
        for (auto& context : contexts_) {
            guards_.push_back(boost::asio::make_work_guard(*context));
            threads_.emplace_back([this, context = context.get()] {
                current_pool_ = this;
                current_ = context;
                context->run();
                current_ = nullptr;
                current_pool_ = nullptr;
            });
        }
    }
    // Stops every context and joins the threads; handlers still queued are dropped with their
    // contexts.
    void Stop() {
        guards_.clear();
        for (auto& context : contexts_)
            context->stop();
        for (auto& t : threads_)
            t.join();
        threads_.clear();
    }

  private:
    static inline thread_local IoPool* current_pool_ = nullptr;
    static inline thread_local boost::asio::io_context* current_ = nullptr;

    struct Context : boost::asio::io_context {
        using boost::asio::io_context::io_context;
        // Shuts the services down (their queued handlers are destroyed); the destructor does it
        // again, finding nothing left.
        void DropHandlers() { shutdown(); }
    };

    std::vector<std::unique_ptr<Context>> contexts_;
    std::vector<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> guards_;
    std::vector<std::thread> threads_;
    std::atomic<std::size_t> next_{0};
};

}  // namespace korvani::relay
