/*
 * Turns failure counts into waiting times and runs queued work on two kinds of thread pool. The
 * throttle keeps pair and address counters in one map, told apart by the key's first letter; a
 * caller asks WaitMs before the check and reports the result with Failed or Succeeded. Both pools
 * use a queue under a mutex, and their destructors set a stop flag, wake the threads and join them
 * once the queue is empty.
 */
#include "api/sign_in_guard.h"

#include <spdlog/spdlog.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>

namespace korvani::api {

std::int64_t SignInThrottle::Wait(const Entry* e, int free_failures, std::int64_t now_ms) const {
    if (!e || e->failures <= free_failures) return 0;
    // With 5 free failures the 6th costs 1000 ms, the 7th 2000 and the 9th 8000; from the 15th on
    // the cap of 300000 holds. The limit of 30 keeps the shift within 64 bits.
    const int doublings = std::min(e->failures - free_failures - 1, 30);
    const std::int64_t delay =
        std::min(config_.delay_max_ms, config_.delay_base_ms * (std::int64_t{1} << doublings));
    // Time already waited counts: 1500 ms into a delay of 4000 leaves 2500.
    return std::max<std::int64_t>(0, e->last_ms + delay - now_ms);
}

std::int64_t SignInThrottle::WaitMs(const std::string& account, const std::string& address,
                                    std::int64_t now_ms) {
    std::lock_guard lock(mutex_);
    auto find = [&](const std::string& key) -> const Entry* {
        auto it = entries_.find(key);
        if (it == entries_.end()) return nullptr;
        if (now_ms - it->second.last_ms > config_.forget_after_ms) {
            entries_.erase(it);
            return nullptr;
        }
        return &it->second;
    };
    const std::int64_t pair =
        Wait(find("p\n" + account + "\n" + address), config_.pair_free_failures, now_ms);
    const std::int64_t by_address =
        Wait(find("a\n" + address), config_.address_free_failures, now_ms);
    return std::max(pair, by_address);
}

void SignInThrottle::Count(const std::string& key, std::int64_t now_ms) {
    auto it = entries_.find(key);
    if (it == entries_.end()) {
        if (entries_.size() >= config_.entries_max) {
            // The whole map is searched only when a new key meets a full one.
            std::erase_if(entries_, [&](const auto& kv) {
                return now_ms - kv.second.last_ms > config_.forget_after_ms;
            });
        }
        if (entries_.size() >= config_.entries_max) {
            if (!warned_full_)
                spdlog::warn("sign-in throttle full ({} entries): new addresses are not counted",
                             entries_.size());
            warned_full_ = true;
            return;
        }
        it = entries_.emplace(key, Entry{}).first;
    } else if (now_ms - it->second.last_ms > config_.forget_after_ms) {
        it->second.failures = 0;
    }
    ++it->second.failures;
    it->second.last_ms = now_ms;
}

void SignInThrottle::Failed(const std::string& account, const std::string& address,
                            std::int64_t now_ms) {
    std::lock_guard lock(mutex_);
    Count("p\n" + account + "\n" + address, now_ms);
    Count("a\n" + address, now_ms);
}

void SignInThrottle::Succeeded(const std::string& account, const std::string& address) {
    std::lock_guard lock(mutex_);
    entries_.erase("p\n" + account + "\n" + address);
}

HashPool::HashPool(int threads, std::size_t queue_max) : queue_max_(queue_max) {
    for (int i = 0; i < std::max(1, threads); ++i)
        threads_.emplace_back([this] { Run(); });
}

HashPool::~HashPool() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    cv_.notify_all();
    for (auto& t : threads_)
        t.join();
}

bool HashPool::TrySubmit(std::function<void()> job) {
    {
        std::lock_guard lock(mutex_);
        if (stopping_ || queue_.size() >= queue_max_) return false;
        queue_.push_back(std::move(job));
    }
    cv_.notify_one();
    return true;
}

void HashPool::Run() {
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(mutex_);
            cv_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
            // An empty queue here means stopping_, so queued jobs are run before the thread ends.
            if (queue_.empty()) return;
            job = std::move(queue_.front());
            queue_.pop_front();
        }
        // Runs after the lock is released, so other threads can queue and take jobs meanwhile.
        job();
    }
}

namespace {

constexpr int kHashNice = 19;  // the lowest priority an unprivileged thread may take

}  // namespace

HashWorkers::HashWorkers(int threads) {
    for (int i = 0; i < std::max(1, threads); ++i)
        threads_.emplace_back([this] {
            // On Linux the nice value is the thread's own; a refusal leaves it at normal priority.
            if (setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), kHashNice) != 0)
                spdlog::warn("password hashing threads keep the normal priority");
            Serve();
        });
}

HashWorkers::~HashWorkers() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    queued_.notify_all();
    for (auto& t : threads_)
        t.join();
}

void HashWorkers::Run(const std::function<void()>& hash) {
    // The job lives on this stack and the queue holds its address; it stays valid because the wait
    // ends only once done is set.
    Job job{&hash};
    std::unique_lock lock(mutex_);
    queue_.push_back(&job);
    queued_.notify_one();
    finished_.wait(lock, [&] { return job.done; });
}

void HashWorkers::Serve() {
    std::unique_lock lock(mutex_);
    for (;;) {
        queued_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
        if (queue_.empty()) return;
        Job* job = queue_.front();
        queue_.pop_front();
        lock.unlock();
        (*job->hash)();
        lock.lock();
        // The waiting caller may destroy the job as soon as it gets the lock, so it is not touched
        // after this. Several callers share finished_, hence notify_all: a single wake-up could
        // reach the wrong one.
        job->done = true;
        finished_.notify_all();
    }
}

}  // namespace korvani::api
