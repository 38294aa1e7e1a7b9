#include "app/lobby_wiring.h"
#include "app/scenes.h"
#include "backend/engine_preference_store.h"
#include "engine/coroutine.h"
#include "engine/engine.h"
#include "engine/scene.h"
#include "online/lobby_controller.h"

namespace korvani::app {

void BuildLobbyScene() {
    online::BuildLobbyScene();
}

namespace {

// Lives in the Splash scene and moves on to the lobby once the splash has been seen. The backend
// checks will run before it; a backend that cannot be reached still ends in the lobby.
class SplashToLobby : public engine::Behaviour<SplashToLobby> {
  public:
    void Start() override { StartCoroutine(Continue()); }

  private:
    engine::Coroutine Continue() {
        co_await engine::WaitForSeconds(kSplashWaitS);
        if (engine::SceneManager::ActiveSceneName() == kSplashScene)
            engine::SceneManager::LoadScene(kLobbyScene);
    }
};

}  // namespace

void InstallStartupPath(engine::Engine& engine) {
    InstallEnginePreferences(engine);
    engine::SceneManager::RegisterScene(kSplashScene, [] {
        BuildSplashScene();
        engine::GameObject::Create("SplashToLobby")->AddComponent<SplashToLobby>();
    });
}

}  // namespace korvani::app
