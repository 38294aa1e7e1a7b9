#pragma once

#include <functional>
#include <string>
#include <vector>

namespace CLI {
class App;
}

namespace korvani::app {

// What the command line asked for. Filled before the engine exists; read by main and by the
// scene wiring.
struct AppSettings {
    bool headless = false;
    int frames = 0;          // > 0: run this many frames, then exit 0
    std::string screenshot;  // non-empty: write a PNG after start-up
    std::string data_dir;    // empty: the user's data folder
    bool verbose = false;
    int window_width = 540;
    int window_height = 960;
    // Frames run before the start-up screenshot, so the first scene is built and settled.
    int screenshot_after_frames = 30;
    // Set by a flag handler that needs the program to go on after the screenshot.
    bool keep_running = false;
    // The program's exit status after a run of --frames (a handler that failed sets it).
    int exit_code = 0;
    // Headless: virtual seconds per frame (0: the engine's 1/60).
    double frame_step_s = 0;
};

// The place for flags that other parts of the client add (a local match, a server address...).
// A handler declares its options on the command line (bound to its own storage) and acts once
// the engine has started, before the frames run.
struct FlagHandler {
    std::string name;
    std::function<void(CLI::App&, AppSettings&)> declare;
    std::function<void(AppSettings&)> after_start;  // may be empty
};

class FlagRegistry {
  public:
    void Add(FlagHandler handler) { handlers_.push_back(std::move(handler)); }
    const std::vector<FlagHandler>& Handlers() const { return handlers_; }

  private:
    std::vector<FlagHandler> handlers_;
};

// The handlers of the extra flags (extra_flags.cpp; add new ones there).
void RegisterExtraFlags(FlagRegistry& registry);
// --backend (server_flags.cpp).
void RegisterServerFlags(FlagRegistry& registry);

// $XDG_DATA_HOME/korvani, else ~/.local/share/korvani, else ./korvani-data.
std::string DefaultDataDir();

}  // namespace korvani::app
