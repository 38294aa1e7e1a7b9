#include "match/game_scene.h"
#include "app/scenes.h"
#include "online/player_searching.h"

namespace korvani::app {

void BuildGameScene() {
    match::BuildGameScene();
    online::AddSearchPanel();
}

}  // namespace korvani::app
