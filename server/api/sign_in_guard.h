#pragma once
// Defences of the password check against guessing, in memory and shared by the worker threads.
//
// SignInThrottle: growing delays after wrong passwords, counted per (account, address) pair and
// per address. It never blocks an account as a whole: whatever an attacker does from elsewhere,
// the owner's right password from a fresh address is checked at once, and from an address that
// guessed wrongly after a delay that is bounded (delay_max_ms). Entries are forgotten a day after
// their last failure; at entries_max new keys are not recorded (and a warning is logged).
//
// HashPool: the Argon2id work (seconds of CPU under a guessing attack) runs on a few threads of
// its own with a bounded queue, so a burst of sign-ins never occupies the threads that answer
// everyone else's calls; when the queue is full the caller is told to come back.
//
// HashWorkers: the hashes themselves run on threads at the lowest priority (nice 19), so on a
// machine whose cores the request threads keep busy a sign-in takes only the CPU they leave.
// A HashPool thread hands each hash over and waits for it; its own database work (the session
// it writes, under the database's writer lock) keeps the normal priority, so no other request
// ever waits behind a write that waits for idle CPU.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace korvani::api {

struct ThrottleConfig {
    int pair_free_failures = 5;         // wrong passwords of one address for one account, no delay
    int address_free_failures = 20;     // wrong passwords of one address over all accounts
    std::int64_t delay_base_ms = 1000;  // first delay; doubles with each further failure
    std::int64_t delay_max_ms = 5 * 60 * 1000;  // the longest a delay grows
    std::int64_t forget_after_ms = 24LL * 3600 * 1000;
    std::size_t entries_max = 200000;
};

class SignInThrottle {
  public:
    explicit SignInThrottle(ThrottleConfig config = {}) : config_(config) {}

    // Milliseconds the address must still wait before a password for `account` is checked;
    // 0: check it now.
    std::int64_t WaitMs(const std::string& account, const std::string& address,
                        std::int64_t now_ms);
    void Failed(const std::string& account, const std::string& address, std::int64_t now_ms);
    // The pair starts afresh; the address keeps its count (signing in to one's own account must
    // not wash away the guesses made at others).
    void Succeeded(const std::string& account, const std::string& address);

  private:
    struct Entry {
        int failures = 0;
        std::int64_t last_ms = 0;
    };
    std::int64_t Wait(const Entry* e, int free_failures, std::int64_t now_ms) const;
    void Count(const std::string& key, std::int64_t now_ms);

    ThrottleConfig config_;
    std::mutex mutex_;
    std::unordered_map<std::string, Entry> entries_;  // guarded by mutex_
    bool warned_full_ = false;                        // guarded by mutex_
};

class HashWorkers {
  public:
    explicit HashWorkers(int threads);
    // Runs the hashes still queued, then joins the threads.
    ~HashWorkers();
    HashWorkers(const HashWorkers&) = delete;
    HashWorkers& operator=(const HashWorkers&) = delete;

    // Runs `hash` on one of the threads; returns once it has run. `hash` must not throw.
    void Run(const std::function<void()>& hash);

  private:
    struct Job {
        const std::function<void()>* hash;
        bool done = false;  // guarded by mutex_
    };
    void Serve();

    std::mutex mutex_;
    std::condition_variable queued_;
    std::condition_variable finished_;
    std::deque<Job*> queue_;  // guarded by mutex_
    bool stopping_ = false;   // guarded by mutex_
    std::vector<std::thread> threads_;
};

class HashPool {
  public:
    HashPool(int threads, std::size_t queue_max);
    // Runs the jobs still queued, then joins the threads.
    ~HashPool();
    HashPool(const HashPool&) = delete;
    HashPool& operator=(const HashPool&) = delete;

    // Queues the job; false (and the job is dropped) when queue_max jobs are already waiting.
    bool TrySubmit(std::function<void()> job);

  private:
    void Run();

    std::size_t queue_max_;
    std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<std::function<void()>> queue_;  // guarded by mutex_
    bool stopping_ = false;                    // guarded by mutex_
    std::vector<std::thread> threads_;
};

}  // namespace korvani::api
