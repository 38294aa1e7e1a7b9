/*
 * Runs coroutines in steps on the frame loop. Start gives a sequence one shared state and runs it
 * up to its first wait; the awaiters write into that state what is waited for, and RunPhase
 * compares the record with the scheduler's frame, step and time counters to decide whom to resume.
 * Nested coroutines share the root's state, with `current` naming the innermost frame. The list
 * owns the states and handles refer to them weakly. Frames are destroyed only after the body has
 * returned control, so a sequence that is stopped from inside is marked first and cleaned up
 * later.
 */
#include "engine/coroutine.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <vector>

#include "engine/object.h"

namespace korvani::engine {

enum class WaitKind { kNone, kNextFrame, kScaledTime, kRealTime, kEndOfFrame, kFixed, kPoll };

// One started sequence: its root frame (owned), the innermost frame running, and what it waits
// for. Owner: the scheduler's list; handles keep weak references.
struct CoroutineState {
    CoroutineScheduler* scheduler = nullptr;
    // Tells whether the owner still exists, while `owner_key` is only compared and not
    // dereferenced.
    std::shared_ptr<ObjectLife> owner_life;  // null: engine-wide
    const Object* owner_key = nullptr;
    Coroutine::Handle root;
    std::coroutine_handle<> current;
    WaitKind kind = WaitKind::kNone;
    WaitPhase poll_phase = WaitPhase::kUpdate;
    std::function<bool()> ready;
    double until = 0;
    // Frame and fixed step in which the wait began; most waits may end only in a later one.
    std::uint64_t after_frame = 0;
    std::uint64_t after_fixed = 0;
    // True while the body is on the call stack, when Stop and StopAllOf must leave its frames
    // alone.
    bool running = false;
    bool stopped = false;
    bool done = false;
    bool failed = false;
};

struct CoroutineScheduler::Impl {
    std::vector<std::shared_ptr<CoroutineState>> states;
};

namespace {

CoroutineScheduler* g_current = nullptr;

// Restores the previous scheduler instead of clearing it, so a resume inside another resume leaves
// the outer one current.
struct CurrentScope {
    CoroutineScheduler* previous;
    explicit CurrentScope(CoroutineScheduler* s) : previous(g_current) { g_current = s; }
    ~CurrentScope() { g_current = previous; }
};

CoroutineState* StateOf(Coroutine::Handle h) {
    return h.promise().state;
}

void Suspend(Coroutine::Handle h, WaitKind kind) {
    CoroutineState* s = StateOf(h);
    // A coroutine that was not started by a scheduler has no state, so there is nowhere to record
    // the wait.
    if (!s) return;
    s->kind = kind;
    s->after_frame = s->scheduler->frame;
    s->after_fixed = s->scheduler->fixed_step;
}

}  // namespace

// ---------------------------------------------------------------- Coroutine

std::coroutine_handle<> Coroutine::promise_type::FinalAwaiter::await_suspend(
    std::coroutine_handle<promise_type> h) noexcept {
    promise_type& p = h.promise();
    CoroutineState* s = p.state;
    // A finished child hands control straight to its parent, without waiting for a phase. After a
    // failure the parent is not resumed, because the whole sequence has ended.
    if (p.continuation && s && !s->failed) {
        s->current = p.continuation;
        return p.continuation;
    }
    if (s && !p.continuation) s->done = true;
    return std::noop_coroutine();
}

// Logs the exception and ends the entire sequence, nested callers included. The parent cannot
// catch it: it neither sees the exception nor runs on.
void Coroutine::promise_type::unhandled_exception() {
    try {
        throw;
    } catch (const std::exception& e) {
        spdlog::error("coroutine failed: {}", e.what());
    } catch (...) {
        spdlog::error("coroutine failed with an unknown exception");
    }
    if (state) {
        state->failed = true;
        state->stopped = true;
    }
}

Coroutine& Coroutine::operator=(Coroutine&& other) noexcept {
    if (this != &other) {
        if (handle_) handle_.destroy();
        handle_ = std::exchange(other.handle_, {});
    }
    return *this;
}

Coroutine::~Coroutine() {
    if (handle_) handle_.destroy();
}

// Links the child to its parent and lets it share the parent's state, then starts it at once. From
// here on the scheduler resumes the child until it finishes.
std::coroutine_handle<> Coroutine::await_suspend(Handle parent) noexcept {
    promise_type& child = handle_.promise();
    child.continuation = parent;
    child.state = parent.promise().state;
    if (child.state) child.state->current = handle_;
    return handle_;
}

// ---------------------------------------------------------------- handles and waits

bool CoroutineHandle::IsRunning() const {
    auto s = state_.lock();
    return s && !s->done && !s->stopped;
}

void CoroutineHandle::Stop() const {
    if (auto s = state_.lock()) s->scheduler->Stop(*this);
}

void CoroutineHandle::await_suspend(Coroutine::Handle h) const {
    std::weak_ptr<CoroutineState> w = state_;
    CoroutineState* s = StateOf(h);
    if (!s) return;
    Suspend(h, WaitKind::kPoll);
    s->poll_phase = WaitPhase::kUpdate;
    // The weak reference avoids keeping the awaited sequence alive. A state that is gone counts as
    // finished, and so does one that was stopped, so the waiter cannot hang on it.
    s->ready = [w] {
        auto other = w.lock();
        return !other || other->done || other->stopped;
    };
}

void PolledWait::await_suspend(Coroutine::Handle h) {
    CoroutineState* s = StateOf(h);
    if (!s) return;
    Suspend(h, WaitKind::kPoll);
    s->poll_phase = phase;
    s->ready = ready;
}

void WaitForSeconds::await_suspend(Coroutine::Handle h) {
    Suspend(h, WaitKind::kScaledTime);
    // An absolute moment on the scaled clock: 1.5 s asked for at time 10 ends at 11.5.
    if (CoroutineState* s = StateOf(h)) s->until = s->scheduler->scaled_time + seconds;
}

void WaitForSecondsRealtime::await_suspend(Coroutine::Handle h) {
    Suspend(h, WaitKind::kRealTime);
    if (CoroutineState* s = StateOf(h)) s->until = s->scheduler->unscaled_time + seconds;
}

void NextFrame::await_suspend(Coroutine::Handle h) {
    Suspend(h, WaitKind::kNextFrame);
}
void WaitForEndOfFrame::await_suspend(Coroutine::Handle h) {
    Suspend(h, WaitKind::kEndOfFrame);
}
void WaitForFixedUpdate::await_suspend(Coroutine::Handle h) {
    Suspend(h, WaitKind::kFixed);
}

PolledWait WaitUntil(std::function<bool()> condition) {
    PolledWait w;
    w.ready = std::move(condition);
    return w;
}

PolledWait WaitWhile(std::function<bool()> condition) {
    PolledWait w;
    // Waiting while something holds is waiting until it no longer does, so the condition is
    // inverted.
    w.ready = [c = std::move(condition)] { return !c(); };
    return w;
}

// ---------------------------------------------------------------- scheduler

CoroutineScheduler::CoroutineScheduler() : impl_(std::make_unique<Impl>()) {}

CoroutineScheduler::~CoroutineScheduler() {
    StopAll();
}

CoroutineScheduler* CoroutineScheduler::Current() {
    return g_current;
}

namespace {

// Destroying the root frame also destroys the child coroutine objects held in it, and through them
// their frames. The handle is cleared first, so a second call from a destructor finds nothing to
// destroy.
void DestroyFrames(CoroutineState& s) {
    if (s.root) {
        Coroutine::Handle root = std::exchange(s.root, {});
        root.destroy();
    }
    s.current = {};
}

void Resume(CoroutineScheduler* sched, const std::shared_ptr<CoroutineState>& s) {
    CurrentScope scope(sched);
    // The old wait is cleared before the body runs, because the body records its next wait in the
    // same fields.
    s->kind = WaitKind::kNone;
    s->ready = nullptr;
    s->running = true;
    s->current.resume();
    s->running = false;
}

}  // namespace

CoroutineHandle CoroutineScheduler::Start(Coroutine co, Object* owner) {
    // An empty or already finished coroutine gives a handle that is not running.
    if (!co.Valid() || co.Done()) return {};
    auto s = std::make_shared<CoroutineState>();
    s->scheduler = this;
    if (owner) {
        s->owner_life = owner->Life();
        s->owner_key = owner;
    }
    s->root = co.Release();
    s->root.promise().state = s.get();
    s->current = s->root;
    // Listed before the first resume, so the body can already be found by Stop and StopAllOf while
    // it runs.
    impl_->states.push_back(s);
    CoroutineHandle handle{std::weak_ptr<CoroutineState>(s)};
    Resume(this, s);
    // A body that ends before any wait is cleaned up here, and the caller gets a handle that
    // reports not running.
    if (s->done || s->stopped) {
        DestroyFrames(*s);
        std::erase(impl_->states, s);
    }
    return handle;
}

// A suspended sequence loses its frames immediately. A running one is only marked, and whoever
// resumed it, Start or RunPhase, destroys the frames afterwards.
void CoroutineScheduler::Stop(const CoroutineHandle& handle) {
    for (auto it = impl_->states.begin(); it != impl_->states.end(); ++it) {
        if (!(CoroutineHandle{std::weak_ptr<CoroutineState>(*it)} == handle)) continue;
        std::shared_ptr<CoroutineState> s = *it;
        s->stopped = true;
        if (!s->running) {
            impl_->states.erase(it);
            DestroyFrames(*s);
        }
        return;
    }
}

void CoroutineScheduler::StopAllOf(const Object* owner) {
    // Collected first because destroying frames runs destructors, which may themselves change the
    // list.
    std::vector<std::shared_ptr<CoroutineState>> victims;
    for (const auto& s : impl_->states)
        if (s->owner_key == owner && !s->stopped) victims.push_back(s);
    for (const auto& s : victims) {
        s->stopped = true;
        if (!s->running) {
            std::erase(impl_->states, s);
            DestroyFrames(*s);
        }
    }
}

void CoroutineScheduler::StopAll() {
    // The list is emptied before any frame is destroyed, so destructors that call back find no
    // entries there.
    auto all = std::move(impl_->states);
    impl_->states.clear();
    for (const auto& s : all) {
        s->stopped = true;
        DestroyFrames(*s);
    }
}

std::size_t CoroutineScheduler::RunningCount() const {
    return static_cast<std::size_t>(
        std::count_if(impl_->states.begin(), impl_->states.end(),
                      [](const auto& s) { return !s->done && !s->stopped; }));
}

std::size_t CoroutineScheduler::RunningCountOf(const Object* owner) const {
    return static_cast<std::size_t>(std::count_if(
        impl_->states.begin(), impl_->states.end(),
        [owner](const auto& s) { return s->owner_key == owner && !s->done && !s->stopped; }));
}

// Gives each sequence present at the start of the phase at most one resume. The copied list keeps
// states alive when a body stops others, and sequences started meanwhile have to wait for a later
// phase.
void CoroutineScheduler::RunPhase(WaitPhase phase) {
    const auto snapshot = impl_->states;
    for (const auto& s : snapshot) {
        if (s->done || s->stopped || s->running) continue;
        // An owner that is gone or about to go ends the sequence without another resume; the
        // frames go in the cleanup below.
        if (s->owner_life && (!s->owner_life->object || s->owner_life->destroy_pending)) {
            s->stopped = true;
            continue;
        }
        bool go = false;
        switch (s->kind) {
            case WaitKind::kNone:
                break;
            case WaitKind::kNextFrame:
                // A wait begun in frame 7 ends in frame 8 at the earliest, which keeps a loop of
                // such waits to one turn per frame.
                go = phase == WaitPhase::kUpdate && frame > s->after_frame;
                break;
            case WaitKind::kScaledTime:
                // Even a wait of 0 s takes one frame. The small tolerance keeps rounding in the
                // summed time from costing an extra frame.
                go = phase == WaitPhase::kUpdate && frame > s->after_frame &&
                     scaled_time + 1e-6 >= s->until;
                break;
            case WaitKind::kRealTime:
                go = phase == WaitPhase::kUpdate && frame > s->after_frame &&
                     unscaled_time + 1e-6 >= s->until;
                break;
            case WaitKind::kEndOfFrame:
                // No frame check here: a wait begun during the update of a frame ends at the close
                // of that same frame.
                go = phase == WaitPhase::kEndOfFrame;
                break;
            case WaitKind::kFixed:
                go = phase == WaitPhase::kFixedUpdate && fixed_step > s->after_fixed;
                break;
            case WaitKind::kPoll:
                // The condition is evaluated last, so it is not called in the wrong phase or too
                // early. Polls at the end of a frame may succeed in the frame they began, and an
                // empty condition counts as met.
                go = phase == s->poll_phase &&
                     (frame > s->after_frame || phase == WaitPhase::kEndOfFrame) &&
                     (!s->ready || s->ready());
                break;
        }
        if (go) Resume(this, s);
    }
    // Taken from the live list, since bodies may have changed it. Each state is removed before its
    // frames are destroyed, so destructors can call the scheduler without meeting a half-destroyed
    // entry.
    std::vector<std::shared_ptr<CoroutineState>> finished;
    for (const auto& s : impl_->states)
        if (s->done || s->stopped) finished.push_back(s);
    for (const auto& s : finished) {
        std::erase(impl_->states, s);
        DestroyFrames(*s);
    }
}

}  // namespace korvani::engine
