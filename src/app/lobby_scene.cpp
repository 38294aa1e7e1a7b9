/*
 * Hands the shell's lobby builder over to the online module's.
 */
#include "app/scenes.h"
#include "online/lobby_controller.h"

namespace korvani::app {

void BuildLobbyScene() {
    online::BuildLobbyScene();
}

}  // namespace korvani::app
