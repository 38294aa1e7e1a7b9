#pragma once

#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <utility>

namespace korvani::engine {

class Object;
class CoroutineScheduler;
struct CoroutineState;

// A timed sequence written as a C++20 coroutine. A function returning Coroutine starts
// suspended; Component::StartCoroutine (or CoroutineScheduler::Start) runs it at once up to its
// first co_await, after which the frame loop resumes it when its wait is over:
//
//   Coroutine Dice::Roll(int value) {
//       co_await WaitForSeconds(0.8f);
//       ...
//       co_await NextFrame();
//   }
//   StartCoroutine(Roll(3));
//
// A Coroutine may also co_await another Coroutine (it runs as part of the same sequence and
// the caller resumes when it ends). Owner: the Coroutine object owns its frame until it is
// handed to the scheduler. Do not make capturing lambdas into coroutines: the captures die with
// the lambda object, not with the coroutine frame. Main thread only.
class Coroutine {
  public:
    struct promise_type {
        std::coroutine_handle<> continuation;  // the awaiting parent, if nested
        CoroutineState* state = nullptr;       // set when started

        Coroutine get_return_object() {
            return Coroutine(std::coroutine_handle<promise_type>::from_promise(*this));
        }
        std::suspend_always initial_suspend() noexcept { return {}; }
        struct FinalAwaiter {
            bool await_ready() noexcept { return false; }
            std::coroutine_handle<> await_suspend(std::coroutine_handle<promise_type> h) noexcept;
            void await_resume() noexcept {}
        };
        FinalAwaiter final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception();
    };
    using Handle = std::coroutine_handle<promise_type>;

    Coroutine() = default;
    explicit Coroutine(Handle h) : handle_(h) {}
    Coroutine(Coroutine&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
    Coroutine& operator=(Coroutine&& other) noexcept;
    Coroutine(const Coroutine&) = delete;
    Coroutine& operator=(const Coroutine&) = delete;
    ~Coroutine();

    bool Valid() const { return static_cast<bool>(handle_); }
    bool Done() const { return !handle_ || handle_.done(); }
    Handle Release() { return std::exchange(handle_, {}); }

    // Awaiting a Coroutine runs it nested inside the awaiting one.
    bool await_ready() const noexcept { return Done(); }
    std::coroutine_handle<> await_suspend(Handle parent) noexcept;
    void await_resume() const noexcept {}

  private:
    Handle handle_;
};

// A handle on a started coroutine: tells whether it still runs and stops it. Copyable; outliving
// the coroutine is fine (it then reports not running). co_await on a handle waits for its end.
class CoroutineHandle {
  public:
    CoroutineHandle() = default;
    explicit CoroutineHandle(std::weak_ptr<CoroutineState> s) : state_(std::move(s)) {}
    bool IsRunning() const;
    void Stop() const;
    explicit operator bool() const { return IsRunning(); }
    friend bool operator==(const CoroutineHandle& a, const CoroutineHandle& b) {
        return !a.state_.owner_before(b.state_) && !b.state_.owner_before(a.state_);
    }

    bool await_ready() const noexcept { return !IsRunning(); }
    void await_suspend(Coroutine::Handle h) const;
    void await_resume() const noexcept {}

  private:
    std::weak_ptr<CoroutineState> state_;
};

// When a waiting coroutine is looked at again in a frame.
enum class WaitPhase { kUpdate, kFixedUpdate, kEndOfFrame };

// Base of the awaitables: a condition polled once per frame in the given phase. Custom
// awaitables (an HTTP request, for instance) derive from it or use WaitUntil.
struct PolledWait {
    std::function<bool()> ready;
    WaitPhase phase = WaitPhase::kUpdate;
    bool await_ready() const { return ready && ready(); }
    void await_suspend(Coroutine::Handle h);
    void await_resume() const noexcept {}
};

// Resumes on the first frame at which the scaled game time has advanced by at least `seconds`.
struct WaitForSeconds {
    float seconds;
    explicit WaitForSeconds(float s) : seconds(s) {}
    bool await_ready() const noexcept { return false; }
    void await_suspend(Coroutine::Handle h);
    void await_resume() const noexcept {}
};

// As WaitForSeconds, on unscaled (real or virtual wall) time: runs while timeScale is 0.
struct WaitForSecondsRealtime {
    float seconds;
    explicit WaitForSecondsRealtime(float s) : seconds(s) {}
    bool await_ready() const noexcept { return false; }
    void await_suspend(Coroutine::Handle h);
    void await_resume() const noexcept {}
};

// Resumes in the update phase of the next frame.
struct NextFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(Coroutine::Handle h);
    void await_resume() const noexcept {}
};

// Resumes at the end of the current frame (after late update and drawing).
struct WaitForEndOfFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(Coroutine::Handle h);
    void await_resume() const noexcept {}
};

// Resumes after the next fixed physics step.
struct WaitForFixedUpdate {
    bool await_ready() const noexcept { return false; }
    void await_suspend(Coroutine::Handle h);
    void await_resume() const noexcept {}
};

// Resumes in the first update phase in which the condition holds (checked at once, too).
PolledWait WaitUntil(std::function<bool()> condition);
PolledWait WaitWhile(std::function<bool()> condition);

// Runs the coroutines of one engine. Each started coroutine is tied to an owner object (may be
// null for engine-wide sequences) and is destroyed with it. Frames are resumed only from the
// frame loop's phases; a coroutine stopped while it runs is destroyed after it suspends.
// Owner: Engine. Main thread only.
class CoroutineScheduler {
  public:
    CoroutineScheduler();
    ~CoroutineScheduler();
    CoroutineScheduler(const CoroutineScheduler&) = delete;
    CoroutineScheduler& operator=(const CoroutineScheduler&) = delete;

    CoroutineHandle Start(Coroutine co, Object* owner);
    void Stop(const CoroutineHandle& handle);
    void StopAllOf(const Object* owner);
    void StopAll();
    std::size_t RunningCount() const;
    std::size_t RunningCountOf(const Object* owner) const;

    // Frame loop entry points.
    void RunPhase(WaitPhase phase);

    // The time bases the waits compare against (set by the frame loop).
    double scaled_time = 0;
    double unscaled_time = 0;
    std::uint64_t frame = 0;
    std::uint64_t fixed_step = 0;

    // The scheduler that is resuming or starting a coroutine right now (for the awaitables).
    static CoroutineScheduler* Current();

    struct Impl;

  private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace korvani::engine
