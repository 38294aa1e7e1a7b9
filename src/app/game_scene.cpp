#include "app/scenes.h"

namespace korvani::app {

// Placeholder until the game screen is built.
void BuildGameScene() {
    BuildPlaceholderScene("Game");
}

}  // namespace korvani::app
