#include "app/lobby_wiring.h"
#include "app/scenes.h"
#include "backend/engine_preference_store.h"
#include "backend/preferences.h"
#include "backend/startup_checks.h"
#include "engine/engine.h"
#include "engine/scene.h"
#include "records/utility.h"

namespace korvani::app {

namespace {

// The start scene's first-run work: the "came from the start" mark, the first-start defaults of
// the switches and no play mode chosen yet.
void PrepareFirstScene() {
    Preferences::SetIsFromLogin(1);
    Preferences::WriteFirstStartDefaults();
    Preferences::SetPlayMode(records::Utility::PlayMode::NONE);
}

}  // namespace

void InstallStartupPath(engine::Engine& engine) {
    InstallEnginePreferences(engine);
    LatLongEngine::PlayOffline = [] { engine::SceneManager::LoadScene(kLobbyScene); };
    engine::SceneManager::RegisterScene(kSplashScene, [] {
        BuildSplashScene();
        PrepareFirstScene();
        // The checks survive the scene change (the overlay is reached from the lobby and the
        // game); a second start scene must not add a second copy.
        if (!LatLongEngine::Instance && !engine::GameObject::Find("LatLongEngine"))
            CreateStartupChecks();
    });
}

}  // namespace korvani::app
