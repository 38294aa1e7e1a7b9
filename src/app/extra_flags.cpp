#include <CLI/CLI.hpp>

#include "app/app_settings.h"

namespace korvani::app {

// Flags beyond the shell's own. Each part that needs one adds a handler here, e.g.
//
//   registry.Add({"local", [](CLI::App& cli, AppSettings&) { cli.add_option("--local", n); },
//                 [](AppSettings& s) { s.keep_running = true; StartLocalMatch(n); }});
void RegisterExtraFlags(FlagRegistry& registry) {
    (void)registry;
}

}  // namespace korvani::app
