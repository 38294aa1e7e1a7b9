// The Korvani client: opens the window (or runs headless), starts the "Splash" scene and runs
// the frame loop.

#include <spdlog/spdlog.h>

#include <CLI/CLI.hpp>
#include <chrono>
#include <filesystem>
#include <thread>

#include "app/app_settings.h"
#include "app/lobby_wiring.h"
#include "app/scenes.h"
#include "engine/engine.h"
#include "engine/sdl/sdl_audio.h"
#include "engine/sdl/sdl_render.h"
#include "ui/application_dialog_manager.h"

namespace {

using korvani::app::AppSettings;

// Frames paced to the engine's rate on the wall clock (a window), or as fast as possible on the
// virtual clock (headless).
void RunFrames(korvani::engine::Engine& engine, int frames, bool paced) {
    using Clock = std::chrono::steady_clock;
    // The floor of 1 keeps a rate of zero from dividing by zero; 60 frames per second gives a step
    // of 16,666 microseconds.
    const auto step =
        std::chrono::microseconds(1'000'000 / std::max(1, engine.Config().frames_per_second));
    auto next = Clock::now();
    for (int i = 0; i < frames && !engine.QuitRequested(); ++i) {
        engine.RunFrame();
        if (!paced) continue;
        // Counted from the previous deadline, not from now, so after a slow frame the following
        // sleeps are shorter, or return at once, until the pace is caught up.
        next += step;
        std::this_thread::sleep_until(next);
    }
}

// The protected store's key lives in "keys" inside the data folder, so that a --data-dir of its
// own leaves nothing beside it. A key that an older version kept in the sibling "<dir>-keys" is
// moved in once (the store it opens would be unreadable without it).
std::string KeyDirInside(const std::string& data_dir) {
    namespace fs = std::filesystem;
    // Trailing slashes go first, otherwise "data/" would give the old folder as "data/-keys"
    // instead of "data-keys". A lone "/" is kept.
    std::string trimmed = data_dir;
    while (trimmed.size() > 1 && trimmed.back() == '/')
        trimmed.pop_back();
    const fs::path inside = fs::path(trimmed) / "keys";
    const fs::path old_dir = trimmed + "-keys";
    std::error_code ec;
    // A key already in the new folder wins: the move is skipped, so it is not overwritten.
    if (fs::exists(old_dir / "store.key", ec) && !fs::exists(inside / "store.key", ec)) {
        fs::create_directories(inside, ec);
        fs::permissions(inside, fs::perms::owner_all, fs::perm_options::replace, ec);
        fs::rename(old_dir / "store.key", inside / "store.key", ec);
        // Each call above resets ec, so this tests the rename alone; a folder that could not be
        // created shows up here too, because the rename then fails.
        if (ec) {
            spdlog::warn("cannot move the key from {}: {}; using it there", old_dir.string(),
                         ec.message());
            return old_dir.string();
        }
    }
    // Only an empty old folder is removed, so other files left in it survive.
    if (fs::is_directory(old_dir, ec) && fs::is_empty(old_dir, ec)) fs::remove(old_dir, ec);
    return inside.string();
}

// Sets up the engine, runs it and returns the process's exit code: 1 when the set-up or the
// screenshot fails, 2 when headless has no end given, settings.exit_code after a --frames run,
// otherwise 0. Settings are mutable because the handlers may change them.
int Run(AppSettings& settings, const korvani::app::FlagRegistry& registry) {
    namespace engine = korvani::engine;
    namespace sdl = korvani::engine::sdl;

    std::error_code ec;
    std::filesystem::create_directories(settings.data_dir, ec);
    if (ec) {
        spdlog::error("cannot create the data folder {}: {}", settings.data_dir, ec.message());
        return 1;
    }

    engine::EngineConfig config;
    config.data_dir = settings.data_dir;
    config.key_dir = KeyDirInside(settings.data_dir);
    config.first_scene = korvani::app::kSplashScene;
    if (settings.frame_step_s > 0) config.frame_step_s = settings.frame_step_s;
    const engine::ScreenSize size{settings.window_width, settings.window_height};
    std::string error;
    // Headless without a screenshot leaves config.render unset.
    if (settings.headless) {
        // Without a window a screenshot is still possible: drawn offscreen in software.
        if (!settings.screenshot.empty()) {
            config.render = sdl::SdlRender::OpenOffscreen(size, &error);
            if (!config.render) {
                spdlog::error("{}", error);
                return 1;
            }
        }
    } else {
        config.clock = std::make_unique<engine::SystemClock>();
        sdl::WindowOptions window;
        window.width = settings.window_width;
        window.height = settings.window_height;
        config.render = sdl::SdlRender::OpenWindow(window, &error);
        if (!config.render) {
            spdlog::error("cannot open the game window ({}); run with --headless without a display",
                          error);
            return 1;
        }
        config.audio = sdl::OpenAudioBackend();
    }

    // The config is moved from here on, so everything it carries must be set above.
    engine::Engine game_engine(std::move(config));
    korvani::ui::ApplicationDialogManager::KeepDebugLogging(settings.verbose);
    korvani::app::RegisterScenes(settings);
    korvani::app::InstallStartupPath(game_engine);
    game_engine.Start();
    // Handlers run once the engine has started, so one can load another scene, as --local does.
    // They must come before the code below, which reads the keep_running they may set.
    for (const auto& handler : registry.Handlers()) {
        if (handler.after_start) handler.after_start(settings);
    }

    const bool paced = !settings.headless;
    if (!settings.screenshot.empty()) {
        // These frames come before those of --frames and are not deducted from them: 10 here and
        // --frames 50 make 60 in all, unless a quit is requested.
        RunFrames(game_engine, settings.screenshot_after_frames, paced);
        if (auto failure = game_engine.Render().CaptureScreenPng(settings.screenshot)) {
            spdlog::error("screenshot failed: {}", *failure);
            return 1;
        }
        spdlog::info("screenshot written to {}", settings.screenshot);
        // Headless there is nothing to go on with: a handler's keep_running is for a window.
        if (settings.frames <= 0 && (settings.headless || !settings.keep_running)) return 0;
    }
    if (settings.frames > 0) {
        RunFrames(game_engine, settings.frames, paced);
        // Read after the last frame, so a code stored in the settings while the frames ran still
        // counts.
        return settings.exit_code;
    }
    if (settings.headless) {
        spdlog::error("--headless needs --frames N or --screenshot FILE");
        return 2;
    }
    game_engine.RunRealtime();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    AppSettings settings;
    // The settings outlive the parser below, whose options write straight into their fields.
    korvani::app::FlagRegistry registry;
    korvani::app::RegisterExtraFlags(registry);

    CLI::App cli{"Korvani, a Ludo game"};
    cli.add_flag("--headless", settings.headless, "Run without a window (headless back ends)");
    cli.add_option("--frames", settings.frames, "Run N frames and exit")
        ->check(CLI::NonNegativeNumber);
    cli.add_option("--screenshot", settings.screenshot, "Write a PNG of the screen after start-up");
    cli.add_option("--data-dir", settings.data_dir, "Where the store and the cache live");
    cli.add_flag("--verbose", settings.verbose, "Keep debug log lines on");
    cli.add_option("--window-width", settings.window_width, "Window width in pixels")
        ->check(CLI::Range(64, 8192));
    cli.add_option("--window-height", settings.window_height, "Window height in pixels")
        ->check(CLI::Range(64, 8192));
    // Handlers must add their options before the parse, or their flags would be rejected as
    // unknown.
    for (const auto& handler : registry.Handlers()) {
        if (handler.declare) handler.declare(cli, settings);
    }
    // The macro returns from main by itself on a bad argument or --help, before a data folder or
    // window is made.
    CLI11_PARSE(cli, argc, argv);

    spdlog::set_level(settings.verbose ? spdlog::level::debug : spdlog::level::info);
    // Filled in after the parse, so a --data-dir from the command line takes precedence.
    if (settings.data_dir.empty()) settings.data_dir = korvani::app::DefaultDataDir();
    const int rc = Run(settings, registry);
    // The engine is local to Run, so it has already been destroyed when SDL is shut down; moving
    // this call into Run would break that order.
    korvani::engine::sdl::ShutDownSdl();
    return rc;
}
