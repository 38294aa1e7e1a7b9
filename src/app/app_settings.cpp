/*
 * Builds the data folder's path from the environment without creating the folder.
 */
#include "app/app_settings.h"

#include <cstdlib>

namespace korvani::app {

std::string DefaultDataDir() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    // An empty value counts as unset; otherwise the path would become "/korvani".
    if (xdg && *xdg) return std::string(xdg) + "/korvani";
    const char* home = std::getenv("HOME");
    if (home && *home) return std::string(home) + "/.local/share/korvani";
    return "./korvani-data";
}

}  // namespace korvani::app
