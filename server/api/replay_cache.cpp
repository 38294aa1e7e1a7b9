/*
 * Hands out claims on request keys, so that the first caller runs the call and a repeat sleeps
 * until Finish stores the outcome and wakes it. The map holds the entries, the deque their order
 * of claiming, and bytes_ the sum of their sizes, all changed together under one mutex. Begin and
 * Finish both sweep old entries from the front of the deque.
 */
#include "api/replay_cache.h"

namespace korvani::api {

namespace {

std::size_t SizeOf(const RpcOutcome& o) {
    std::size_t n = o.bind_user_id.size() + o.bind_token.size() + 64;
    for (const auto& r : o.replies)
        n += r.size();
    return n;
}

}  // namespace

ReplayCache::Claim ReplayCache::Begin(const std::string& key, RpcOutcome& out) {
    std::unique_lock lock(mutex_);
    const auto now = Clock::now();
    DropOld(now);
    auto it = entries_.find(key);
    if (it == entries_.end()) {
        entries_.emplace(key, Entry{false, {}, key.size(), now});
        order_.push_back(key);
        bytes_ += key.size();
        return Claim::kRun;
    }
    // The entry may be dropped (and even claimed anew) while we wait: look it up each time.
    const bool answered = finished_.wait_for(lock, limits_.wait_ms, [&] {
        auto found = entries_.find(key);
        return found == entries_.end() || found->second.done;
    });
    auto found = entries_.find(key);
    if (!answered || found == entries_.end() || !found->second.done) return Claim::kBusy;
    out = found->second.outcome;
    return Claim::kAnswered;
}

void ReplayCache::Finish(const std::string& key, const RpcOutcome& outcome) {
    {
        std::lock_guard lock(mutex_);
        auto it = entries_.find(key);
        // A key dropped meanwhile or already answered is left alone: the first outcome stands and
        // its bytes are not counted twice.
        if (it != entries_.end() && !it->second.done) {
            const std::size_t bytes = SizeOf(outcome);
            it->second.done = true;
            it->second.outcome = outcome;
            bytes_ += bytes;
            it->second.bytes += bytes;
        }
        DropOld(Clock::now());
    }
    finished_.notify_all();
}

void ReplayCache::DropOld(Clock::time_point now) {
    while (!order_.empty()) {
        auto it = entries_.find(order_.front());
        if (it == entries_.end()) {
            order_.pop_front();
            continue;
        }
        const bool expired = now - it->second.at > limits_.keep_ms;
        // A running call keeps its place (its repeat must find it), unless it is very old.
        const bool over = bytes_ > limits_.bytes_max && it->second.done;
        // The deque is in claim order, so the first entry that stays ends the sweep; a running
        // call at the front also keeps the finished ones behind it.
        if (!expired && !over) break;
        bytes_ -= it->second.bytes;
        entries_.erase(it);
        order_.pop_front();
    }
}

}  // namespace korvani::api
