#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "engine/audio.h"
#include "engine/backend.h"
#include "engine/coroutine.h"
#include "engine/device.h"
#include "engine/http.h"
#include "engine/input.h"
#include "engine/store.h"
#include "engine/time.h"

namespace korvani::engine {

class World;
class TweenManager;
class InvokeScheduler;

struct EngineConfig {
    // Where the stores, the device id and the cache live. Created when missing.
    std::string data_dir = "./korvani-data";
    // Where the protected store's key lives; empty means "<data_dir>-keys" (kept apart from the
    // data on purpose).
    std::string key_dir;
    // Virtual clock step per frame for RunFrames / RunFor.
    double frame_step_s = 1.0 / 60.0;
    // Real-time mode: frames per second to pace to.
    int frames_per_second = 60;
    // Nulls mean: virtual clock, headless renderer, silent audio, curl transport.
    std::unique_ptr<Clock> clock;
    std::unique_ptr<RenderBackend> render;
    std::unique_ptr<AudioBackend> audio;
    std::unique_ptr<HttpTransport> http;
    // The first scene loaded by Start (none when empty).
    std::string first_scene;
};

// The platform layer's root: owns the scenes and objects, the clock and the frame loop, the
// coroutine, call and tween schedulers, input, audio, stores, HTTP and device facts. Exactly one
// Engine is current at a time (the last constructed, until destroyed); the static facades (Time,
// Input, SceneManager, PlayerPrefs, Http, Application, Tweens, Physics) act on it. Main thread
// only.
//
// One frame: poll input -> UI pointer handling -> Start of new components -> fixed steps
// (FixedUpdate, then coroutines waiting for a fixed step) -> Update -> delayed calls ->
// coroutines -> tweens -> LateUpdate -> HTTP poll -> draw -> end-of-frame coroutines ->
// destroys -> scene load -> store save.
class Engine {
  public:
    explicit Engine(EngineConfig config = {});
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    static Engine* Current();
    static Engine& Get();  // aborts when there is none

    // Asks for the first scene (if configured) and runs one frame, so it is live afterwards.
    void Start();
    // With a virtual clock, each frame advances it by frame_step_s first.
    void RunFrame();
    void RunFrames(int n);
    // Runs frames until the virtual time advanced by `seconds` (rounded up to whole frames).
    void RunFor(double seconds);
    // Runs frames while `condition` is false, at most max_frames; true when it became true.
    bool RunUntil(const std::function<bool()>& condition, int max_frames = 100000);
    // Paces frames at frames_per_second on the system clock until Quit or the window closes.
    void RunRealtime();
    void Quit();
    bool QuitRequested() const { return quit_; }
    // Writes the stores that have unsaved changes.
    void SaveStores();

    // Subsystems.
    World& GetWorld() { return *world_; }
    CoroutineScheduler& Coroutines() { return *coroutines_; }
    InvokeScheduler& Invokes() { return *invokes_; }
    TweenManager& GetTweens() { return *tweens_; }
    InputQueue& GetInputQueue() { return input_queue_; }
    InputState& GetInputState() { return input_; }
    AudioBackend& Audio() { return *audio_; }
    RenderBackend& Render() { return *render_; }
    HttpTransport& HttpTransportRef() { return *http_; }
    KeyValueStore& Prefs() { return *prefs_; }
    ProtectedStore& Protected() { return *protected_; }
    Clock& GetClock() { return *clock_; }
    VirtualClock* GetVirtualClock() { return virtual_clock_; }  // null on the system clock
    const EngineConfig& Config() const { return config_; }

    // Swap parts at run time (tests).
    void SetRenderBackend(std::unique_ptr<RenderBackend> r);
    void SetAudioBackend(std::unique_ptr<AudioBackend> a);
    void SetHttpTransport(std::unique_ptr<HttpTransport> h);

    // Time state (read through Time).
    struct TimeState {
        float delta = 0, unscaled_delta = 0;
        double time = 0, unscaled_time = 0, realtime = 0;
        std::uint64_t frame = 0;
        float time_scale = 1;
        bool in_fixed = false;
        double fixed_accumulator = 0;
        double last_clock = 0;
        bool started = false;
    };
    TimeState& TimeRef() { return time_; }

    // Application facts (read through Application).
    struct AppState {
        NetworkReachability reachability = NetworkReachability::kReachableViaLocalArea;
        bool paused = false;
        bool quitting = false;
        Event<bool> pause_changed;
        std::string device_id;
        float listener_volume = 1;
        bool debug_logging = true;
        // DynamicSprites: name -> (encoded bytes, version).
        std::map<std::string, std::pair<std::string, std::uint64_t>> sprites;
        std::uint64_t sprite_version = 0;
    };
    AppState& App() { return app_; }

  private:
    void ReadInput();
    void HandlePointerUi();
    void HandleTextEntry();

    EngineConfig config_;
    std::unique_ptr<Clock> clock_;
    VirtualClock* virtual_clock_ = nullptr;
    std::unique_ptr<RenderBackend> render_;
    std::unique_ptr<AudioBackend> audio_;
    std::unique_ptr<HttpTransport> http_;
    std::unique_ptr<KeyValueStore> prefs_;
    std::unique_ptr<ProtectedStore> protected_;
    std::unique_ptr<CoroutineScheduler> coroutines_;
    std::unique_ptr<InvokeScheduler> invokes_;
    std::unique_ptr<TweenManager> tweens_;
    std::unique_ptr<World> world_;
    InputQueue input_queue_;
    InputState input_;
    TimeState time_;
    AppState app_;
    bool quit_ = false;
    Engine* previous_ = nullptr;
};

}  // namespace korvani::engine
