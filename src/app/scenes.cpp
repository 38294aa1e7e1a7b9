/*
 * Ties each scene name to the function that builds it, so the engine's scene manager can load a
 * scene by name alone.
 */
#include "app/scenes.h"

#include "app/app_settings.h"
#include "engine/scene.h"

namespace korvani::app {

void RegisterScenes(const AppSettings&) {
    engine::SceneManager::RegisterScene(kSplashScene, BuildSplashScene);
    engine::SceneManager::RegisterScene(kLoginScene, BuildLoginScene);
    engine::SceneManager::RegisterScene(kLobbyScene, BuildLobbyScene);
    engine::SceneManager::RegisterScene(kGameScene, BuildGameScene);
}

}  // namespace korvani::app
