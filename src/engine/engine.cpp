/*
 * Owns the clock, back ends, stores, schedulers and world of one engine and drives them all from
 * RunFrame. A frame sets the time, reads input, runs fixed steps, updates, draws, and only then
 * destroys objects, loads a requested scene and saves changed stores. Start, RunFrames, RunFor,
 * RunUntil and RunRealtime are different ways of calling RunFrame, and the loops among them stop
 * once quit_ is set. g_current names the engine in use; construction, destruction and each frame
 * switch it, so engines can be nested.
 */
#include "engine/engine.h"

#include <spdlog/spdlog.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "engine/invoke.h"
#include "engine/tween_manager.h"
#include "engine/ui_input.h"
#include "engine/world.h"

namespace korvani::engine {
namespace {

Engine* g_current = nullptr;

// Without a configured key directory, the keys go beside the data folder rather than into it.
// Trailing slashes have to go first: "/x/data/" gives "/x/data-keys", where a plain append would
// give "/x/data/-keys" inside the folder.
std::string KeyDirFor(const EngineConfig& c) {
    if (!c.key_dir.empty()) return c.key_dir;
    std::string d = c.data_dir;
    while (d.size() > 1 && d.back() == '/')
        d.pop_back();
    return d + "-keys";
}

}  // namespace

Engine::Engine(EngineConfig config) : config_(std::move(config)) {
    previous_ = g_current;
    // Set before the members are built, so that code run by their constructors already finds this
    // engine.
    g_current = this;
    if (config_.clock) {
        clock_ = std::move(config_.clock);
    } else {
        auto vc = std::make_unique<VirtualClock>();
        virtual_clock_ = vc.get();
        clock_ = std::move(vc);
    }
    // Also recognises a VirtualClock handed in by the config. For other clocks the pointer is null
    // and RunFrame leaves them to advance by themselves.
    virtual_clock_ = dynamic_cast<VirtualClock*>(clock_.get());
    render_ = config_.render ? std::move(config_.render) : std::make_unique<HeadlessRender>();
    audio_ = config_.audio ? std::move(config_.audio) : std::make_unique<SilentAudio>();
    http_ = config_.http ? std::move(config_.http) : std::make_unique<CurlTransport>();
    MakeDirectories(config_.data_dir, 0700);
    prefs_ = std::make_unique<KeyValueStore>(config_.data_dir + "/prefs.json");
    protected_ = std::make_unique<ProtectedStore>(config_.data_dir + "/protected.bin",
                                                  KeyDirFor(config_) + "/store.key");
    coroutines_ = std::make_unique<CoroutineScheduler>();
    invokes_ = std::make_unique<InvokeScheduler>();
    tweens_ = std::make_unique<TweenManager>();
    world_ = std::make_unique<World>();
    // The first frame measures from here; otherwise its delta would span the clock's whole
    // reading.
    time_.last_clock = clock_->NowSeconds();
}

// Tears down while this engine is still the current one, so quit handlers and destroyed objects
// can reach it. Tweens and coroutines end before the objects they may refer to.
Engine::~Engine() {
    if (!app_.quitting) {
        app_.quitting = true;
        world_->BroadcastQuit();
    }
    SaveStores();
    tweens_->KillAll(false);
    coroutines_->StopAll();
    world_->DestroyEverything();
    // Catches coroutines started while the objects were being destroyed.
    coroutines_->StopAll();
    world_.reset();
    tweens_.reset();
    if (g_current == this) g_current = previous_;
}

Engine* Engine::Current() {
    return g_current;
}

Engine& Engine::Get() {
    if (!g_current) {
        spdlog::critical("engine used before an Engine exists");
        std::abort();
    }
    return *g_current;
}

// Destroys the previous back end at once, so it must not be called from inside one of that back
// end's own calls. The new one must not be null, as RunFrame uses it unchecked.
void Engine::SetRenderBackend(std::unique_ptr<RenderBackend> r) {
    render_ = std::move(r);
}
void Engine::SetAudioBackend(std::unique_ptr<AudioBackend> a) {
    audio_ = std::move(a);
}
void Engine::SetHttpTransport(std::unique_ptr<HttpTransport> h) {
    http_ = std::move(h);
}

// The scene is only requested here and gets loaded at the end of this first frame, so its objects
// take part in updates from the second frame on.
void Engine::Start() {
    if (!config_.first_scene.empty()) world_->RequestLoad(config_.first_scene);
    RunFrame();
}

void Engine::ReadInput() {
    InputState& in = input_;
    // Only the per-frame facts are cleared; held, keys and the pointer position carry over.
    in.down = in.up = false;
    for (int i = 0; i < 9; ++i)
        in.keys_down[i] = in.keys_up[i] = false;
    in.text.clear();
    in.backspaces = 0;
    in.enter = false;
    in.wheel = 0;
    // One press or release per frame so "down this frame" and "up this frame" never merge, and
    // the pointer stays where it was pressed or released for that frame: a move right after a
    // press waits for the next frame, or a quick drag would be pressed at its end.
    auto& q = input_queue_.Events();
    bool pointer_edge = false;
    // Indexed by the Key value, which must therefore stay below 9 here and in the loop above.
    bool key_edge[9] = {};
    while (!q.empty()) {
        InputEvent& e = q.front();
        const bool edge =
            e.kind == InputEvent::Kind::kPointerDown || e.kind == InputEvent::Kind::kPointerUp;
        // Stopping leaves this event and all behind it queued, which keeps their order. Press,
        // move, release takes two frames: the press alone, then the move with the release.
        if (edge && pointer_edge) break;
        if (e.kind == InputEvent::Kind::kPointerMove && pointer_edge) break;
        const bool kedge =
            e.kind == InputEvent::Kind::kKeyDown || e.kind == InputEvent::Kind::kKeyUp;
        // Limits apply per key: two different keys can go down in one frame, but a press and
        // release of the same key need two.
        if (kedge && key_edge[static_cast<int>(e.key)]) break;
        if (kedge) key_edge[static_cast<int>(e.key)] = true;
        switch (e.kind) {
            case InputEvent::Kind::kPointerMove:
                in.pointer = e.position;
                break;
            case InputEvent::Kind::kPointerDown:
                in.pointer = e.position;
                if (!in.held) in.down = true;
                in.held = true;
                pointer_edge = true;
                break;
            case InputEvent::Kind::kPointerUp:
                in.pointer = e.position;
                if (in.held) in.up = true;
                in.held = false;
                pointer_edge = true;
                break;
            case InputEvent::Kind::kKeyDown: {
                int k = static_cast<int>(e.key);
                if (!in.keys[k]) in.keys_down[k] = true;
                in.keys[k] = true;
                // Counted even when the key is already down, so a repeated press without a release
                // deletes again.
                if (e.key == Key::kBackspace) ++in.backspaces;
                if (e.key == Key::kEnter) in.enter = true;
                break;
            }
            case InputEvent::Kind::kKeyUp: {
                int k = static_cast<int>(e.key);
                if (in.keys[k]) in.keys_up[k] = true;
                in.keys[k] = false;
                break;
            }
            case InputEvent::Kind::kText:
                in.text += e.text;
                break;
            case InputEvent::Kind::kWheel:
                in.wheel += e.wheel;
                break;
        }
        q.pop_front();
    }
}

void Engine::RunFrame() {
    Engine* saved = g_current;
    g_current = this;
    if (virtual_clock_) virtual_clock_->Advance(config_.frame_step_s);

    // Time.
    const double now = clock_->NowSeconds();
    double raw = now - time_.last_clock;
    time_.last_clock = now;
    if (raw < 0) raw = 0;
    // After a long stall, realtime takes the full gap while the game times advance by at most
    // kMaximumDeltaTime.
    const double unscaled = std::min(raw, static_cast<double>(Time::kMaximumDeltaTime));
    time_.realtime += raw;
    time_.unscaled_delta = static_cast<float>(unscaled);
    time_.unscaled_time += unscaled;
    time_.delta = static_cast<float>(unscaled * time_.time_scale);
    time_.time += time_.delta;
    ++time_.frame;
    coroutines_->frame = time_.frame;
    coroutines_->scaled_time = time_.time;
    coroutines_->unscaled_time = time_.unscaled_time;
    world_->now_time = time_.time;

    {
        World::WalkScope walk(*world_);
        // Input and UI.
        if (!render_->PollEvents(input_queue_)) quit_ = true;
        ReadInput();
        UiInput::HandleFrame(*this);

        world_->RunStarts();

        // Fixed steps on scaled time; the frame's time is restored afterwards.
        time_.fixed_accumulator += time_.delta;
        const float frame_delta = time_.delta;
        int steps = 0;
        // The tolerance lets a step run when rounding leaves the sum a hair short. With a step of
        // 0.02, a delta of 0.05 would run two steps and carry 0.01 into the next frame.
        while (time_.fixed_accumulator + 1e-9 >= Time::kFixedDeltaTime && steps < 20) {
            time_.fixed_accumulator -= Time::kFixedDeltaTime;
            ++steps;
            time_.in_fixed = true;
            time_.delta = Time::kFixedDeltaTime;
            world_->RunFixedUpdate();
            // Raised before the phase runs, so waits compared against it see this step as done.
            ++coroutines_->fixed_step;
            coroutines_->RunPhase(WaitPhase::kFixedUpdate);
            time_.in_fixed = false;
        }
        if (steps == 20) time_.fixed_accumulator = 0;  // far behind: drop the backlog
        time_.delta = frame_delta;

        // Covers objects that came up during the fixed steps, so they start before their first
        // update.
        world_->RunStarts();
        world_->RunUpdate();
        invokes_->Run(time_.time);
        coroutines_->RunPhase(WaitPhase::kUpdate);
        tweens_->Update(time_.delta, time_.unscaled_delta);
        world_->RunLateUpdate();

        http_->Poll();
        // Gets unscaled time, so audio keeps going when time_scale is 0.
        audio_->Update(unscaled);

        render_->BeginFrame();
        render_->DrawTree();
        render_->Present();

        coroutines_->RunPhase(WaitPhase::kEndOfFrame);
    }
    // Runs after the walk scope has closed. The second flush takes what the scene load marked for
    // destruction, rather than leaving it for the next frame.
    world_->FlushDestroys();
    world_->LoadRequestedScene();
    world_->FlushDestroys();
    SaveStores();
    g_current = saved ? saved : this;
}

void Engine::RunFrames(int n) {
    for (int i = 0; i < n && !quit_; ++i)
        RunFrame();
}

void Engine::RunFor(double seconds) {
    const double step = config_.frame_step_s > 0 ? config_.frame_step_s : 1.0 / 60.0;
    const double start = time_.unscaled_time;
    // Sums of frame times can fall just short: 0.1 added ten times is slightly under 1, and
    // without the tolerance an extra frame would run.
    const double end = start + seconds - 1e-9;
    // Ends the loop when time stands still, as with a virtual clock and a step of 0.
    int guard = 0;
    while (time_.unscaled_time < end && !quit_ && guard < 10'000'000) {
        RunFrame();
        ++guard;
    }
    (void)step;
}

// Tests before each frame and once more at the end, so a condition that already holds runs no
// frame, and max_frames of 0 still tests once.
bool Engine::RunUntil(const std::function<bool()>& condition, int max_frames) {
    for (int i = 0; i < max_frames && !quit_; ++i) {
        if (condition()) return true;
        RunFrame();
    }
    return condition();
}

void Engine::RunRealtime() {
    using clock = std::chrono::steady_clock;
    const auto frame =
        std::chrono::nanoseconds(1'000'000'000LL / std::max(1, config_.frames_per_second));
    auto next = clock::now();
    while (!quit_) {
        RunFrame();
        // Counts from the planned time, not from now, so small sleep errors do not add up. At 60
        // frames per second a frame is 16,666,666 ns, and the plan restarts when over about 67 ms
        // late.
        next += frame;
        const auto now = clock::now();
        if (next < now - frame * 4) next = now;  // fell behind: do not rush to catch up
        std::this_thread::sleep_until(next);
    }
}

void Engine::SaveStores() {
    // Only what changed: an unchanged store is not rewritten on every shutdown or pause.
    if (prefs_->Dirty()) prefs_->Save();
    if (protected_->Dirty()) protected_->Save();
}

// The flag is set before the broadcast, so a handler that calls Quit again does not start a second
// one, and the destructor skips its own. A frame in progress still runs to its end.
void Engine::Quit() {
    if (!app_.quitting) {
        app_.quitting = true;
        world_->BroadcastQuit();
        SaveStores();
    }
    quit_ = true;
}

}  // namespace korvani::engine
