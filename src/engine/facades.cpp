// The static facades (Time, SceneManager, Application, AudioListener) over the current Engine.
#include <spdlog/spdlog.h>

#include <filesystem>
#include <random>

#include "engine/device.h"
#include "engine/engine.h"
#include "engine/scene.h"
#include "engine/time.h"
#include "engine/world.h"

#ifndef KORVANI_VERSION_TEXT
// Fallback text for Application::Version; a value defined before this point, for example on the
// compiler's command line, wins because of the #ifndef.
#define KORVANI_VERSION_TEXT "0"
#endif

namespace korvani::engine {

// ---------------------------------------------------------------- clocks

namespace {
// Seconds on the steady clock, which never steps back when the system's date is changed. Its zero
// point is arbitrary, so just differences between two readings mean anything.
double SteadySeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}
}  // namespace

// Remembers the reading at construction, so NowSeconds counts up from about 0 for each
// SystemClock.
SystemClock::SystemClock() : origin_(SteadySeconds()) {}
double SystemClock::NowSeconds() const {
    return SteadySeconds() - origin_;
}

// ---------------------------------------------------------------- Time

float Time::DeltaTime() {
    return Engine::Get().TimeRef().delta;
}
// Inside a fixed step this reports the constant step length and not the frame's measured delta, so
// code called from FixedUpdate integrates over the step it is really in.
float Time::UnscaledDeltaTime() {
    auto& t = Engine::Get().TimeRef();
    return t.in_fixed ? kFixedDeltaTime : t.unscaled_delta;
}
float Time::FixedDeltaTime() {
    return kFixedDeltaTime;
}
double Time::TimeSinceStart() {
    return Engine::Get().TimeRef().time;
}
double Time::UnscaledTime() {
    return Engine::Get().TimeRef().unscaled_time;
}
double Time::RealtimeSinceStartup() {
    return Engine::Get().TimeRef().realtime;
}
std::uint64_t Time::FrameCount() {
    return Engine::Get().TimeRef().frame;
}
float Time::TimeScale() {
    return Engine::Get().TimeRef().time_scale;
}
// Negative scales are clamped to 0, so -0.5 stores 0 and scaled time cannot be asked to run
// backwards.
void Time::SetTimeScale(float scale) {
    Engine::Get().TimeRef().time_scale = scale < 0 ? 0 : scale;
}
bool Time::InFixedStep() {
    return Engine::Get().TimeRef().in_fixed;
}

// ---------------------------------------------------------------- SceneManager

void SceneManager::RegisterScene(const std::string& name, SceneBuilder builder) {
    Engine::Get().GetWorld().RegisterScene(name, std::move(builder));
}
bool SceneManager::HasScene(std::string_view name) {
    return Engine::Get().GetWorld().HasScene(name);
}
// Files a request with the World and does not switch here. The frame order puts scene loads after
// the destroys, so the caller carries on in the old scene.
void SceneManager::LoadScene(const std::string& name) {
    Engine::Get().GetWorld().RequestLoad(name);
}
// Precondition: a scene is active, since the pointer is dereferenced here. Use ActiveScene where
// there may be none.
const std::string& SceneManager::ActiveSceneName() {
    return Engine::Get().GetWorld().ActiveScene()->Name();
}
Scene* SceneManager::ActiveScene() {
    return Engine::Get().GetWorld().ActiveScene();
}
Event<const std::string&, const std::string&>& SceneManager::ActiveSceneChanged() {
    return Engine::Get().GetWorld().scene_changed;
}

// ---------------------------------------------------------------- Application

std::string Application::Platform() {
    return "Linux";
}
std::string Application::Version() {
    return KORVANI_VERSION_TEXT;
}

// Looks in three places in turn: the copy in AppState, the device_id file in the data directory,
// then a newly drawn id. The first hit is cached, so the file is read at most once per Engine
// after an id is known.
std::string Application::DeviceUniqueIdentifier() {
    Engine& e = Engine::Get();
    std::string& id = e.App().device_id;
    if (!id.empty()) return id;
    const std::string path = e.Config().data_dir + "/device_id";
    // The length is the sole test: a missing file or one that is not exactly 32 bytes, such as one
    // with a trailing newline, leads to a new id.
    if (auto stored = ReadWholeFile(path); stored && stored->size() == 32) {
        id = *stored;
        return id;
    }
    std::random_device rd;
    static const char* kHex = "0123456789abcdef";
    std::string fresh;
    for (int i = 0; i < 32; ++i)
        fresh += kHex[rd() % 16];
    // A failed write is just logged. The id still holds for this Engine, but the next run finds no
    // stored one and draws another.
    if (auto err = WriteFileAtomically(path, fresh, 0600))
        spdlog::warn("device id not kept: {}", *err);
    id = fresh;
    return id;
}

NetworkReachability Application::InternetReachability() {
    return Engine::Get().App().reachability;
}
void Application::SetInternetReachability(NetworkReachability r) {
    Engine::Get().App().reachability = r;
}
std::string Application::DataPath() {
    return Engine::Get().Config().data_dir;
}

// Creates the directory on each call, so a caller can write into the returned path at once, even
// after the folder was deleted.
std::string Application::TemporaryCachePath() {
    const std::string path = Engine::Get().Config().data_dir + "/cache";
    MakeDirectories(path, 0700);
    return path;
}

// Empties the folder but keeps the folder itself. The error_code overloads report through ec, so a
// missing cache folder gives an empty iteration and no exception.
void Application::ClearTemporaryCache() {
    std::error_code ec;
    const std::string path = Engine::Get().Config().data_dir + "/cache";
    for (const auto& entry : std::filesystem::directory_iterator(path, ec))
        std::filesystem::remove_all(entry.path(), ec);
}

bool Application::IsPaused() {
    return Engine::Get().App().paused;
}
Event<bool>& Application::PauseChanged() {
    return Engine::Get().App().pause_changed;
}

// Repeating the current state does nothing, so listeners hear changes only. The flag is set first
// so that IsPaused already gives the new value to those being told; the World's broadcast comes
// before the PauseChanged listeners.
void Application::RaisePause(bool paused) {
    Engine& e = Engine::Get();
    if (e.App().paused == paused) return;
    e.App().paused = paused;
    if (paused) e.SaveStores();
    e.GetWorld().BroadcastPause(paused);
    e.App().pause_changed.Invoke(paused);
}

void Application::Quit() {
    Engine::Get().Quit();
}
bool Application::IsQuitting() {
    return Engine::Get().App().quitting;
}

// Changes spdlog's level for the whole process, while the remembered flag belongs to the current
// Engine.
void Application::SetDebugLogging(bool on) {
    Engine::Get().App().debug_logging = on;
    spdlog::set_level(on ? spdlog::level::debug : spdlog::level::info);
}
bool Application::DebugLogging() {
    return Engine::Get().App().debug_logging;
}

}  // namespace korvani::engine
