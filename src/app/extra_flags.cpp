#include <CLI/CLI.hpp>

#include "app/app_settings.h"
#include "app/auto_play.h"
#include "app/scenes.h"
#include "engine/scene.h"
#include "match/match_settings.h"

namespace korvani::app {

// Flags beyond the shell's own. Each part that needs one adds a handler here.
void RegisterExtraFlags(FlagRegistry& registry) {
    RegisterServerFlags(registry);
    // --local N: a match of N people (2, 3 or 4) on this device, straight into the Game scene.
    static int local_players = 0;
    registry.Add({"local",
                  [](CLI::App& cli, AppSettings&) {
                      cli.add_option("--local", local_players,
                                     "Play a local match of N players (2, 3 or 4) on this device")
                          ->check(CLI::Range(2, 4));
                  },
                  [](AppSettings& s) {
                      if (local_players == 0) return;
                      match::settings::UseLocalMatch(local_players);
                      engine::SceneManager::LoadScene(kGameScene);
                      s.keep_running = true;
                  }});
    RegisterAutoPlayFlags(registry);
}

}  // namespace korvani::app
