/*
 * Builds the match scene first, then adds the online search panel, private-table panel and event
 * controller to it.
 */
#include "match/game_scene.h"
#include "app/scenes.h"
#include "online/event_controller.h"
#include "online/player_searching.h"
#include "online/private_table_panel.h"

namespace korvani::app {

void BuildGameScene() {
    match::BuildGameScene();
    online::AddSearchPanel();
    online::AddPrivateTablePanel();
    online::AddEventController();
}

}  // namespace korvani::app
