#include "app/scenes.h"

namespace korvani::app {

// Placeholder until the lobby screen is built.
void BuildLobbyScene() {
    BuildPlaceholderScene("Lobby");
}

}  // namespace korvani::app
