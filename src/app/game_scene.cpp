#include "match/game_scene.h"
#include "app/scenes.h"

namespace korvani::app {

void BuildGameScene() {
    match::BuildGameScene();
}

}  // namespace korvani::app
