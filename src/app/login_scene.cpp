/*
 * Forwards to korvani::BuildLoginScene; the full qualification keeps it from calling itself.
 */
#include "app/scenes.h"
#include "backend/login.h"

namespace korvani::app {

void BuildLoginScene() {
    ::korvani::BuildLoginScene();
}

}  // namespace korvani::app
