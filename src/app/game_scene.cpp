#include "match/game_scene.h"
#include "app/scenes.h"
#include "online/event_controller.h"
#include "online/player_searching.h"

namespace korvani::app {

void BuildGameScene() {
    match::BuildGameScene();
    online::AddSearchPanel();
    online::AddEventController();
}

}  // namespace korvani::app
