// Answers to forwarded web calls, kept for a short while by the relay's request id, so that a
// forward the relay repeats (its first answer was lost) is answered as the first one was instead
// of being carried out again. A repeat that arrives while the first is still running waits for
// it. In memory only: the money calls are once-only by their ledger keys as well, which survive
// a restart.
//
// Thread-safe; the HTTP front's threads share one instance.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "api/backend.h"

namespace korvani::api {

class ReplayCache {
  public:
    using Clock = std::chrono::steady_clock;
    struct Limits {
        std::chrono::milliseconds keep_ms{std::chrono::minutes(2)};
        std::chrono::milliseconds wait_ms{std::chrono::seconds(10)};  // for a running first
        std::size_t bytes_max = 8u << 20;  // answers kept, oldest dropped first
    };
    ReplayCache() = default;
    explicit ReplayCache(Limits limits) : limits_(limits) {}

    enum class Claim { kRun, kAnswered, kBusy };
    // kRun: the caller carries the call out and then calls Finish(key, ...). kAnswered: `out`
    // holds the first answer. kBusy: the first is still running after the wait.
    Claim Begin(const std::string& key, RpcOutcome& out);
    void Finish(const std::string& key, const RpcOutcome& outcome);

  private:
    struct Entry {
        bool done = false;
        RpcOutcome outcome;
        std::size_t bytes = 0;
        Clock::time_point at;
    };
    void DropOld(Clock::time_point now);  // holds mutex_

    Limits limits_;
    std::mutex mutex_;
    std::condition_variable finished_;
    // State below is protected by mutex_.
    std::unordered_map<std::string, Entry> entries_;
    std::deque<std::string> order_;  // keys by age, oldest first
    std::size_t bytes_ = 0;
};

}  // namespace korvani::api
