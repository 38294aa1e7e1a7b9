#include "app/scenes.h"

#include "app/app_settings.h"
#include "engine/scene.h"
#include "ui/view_builder.h"

namespace korvani::app {

void RegisterScenes(const AppSettings&) {
    engine::SceneManager::RegisterScene(kSplashScene, BuildSplashScene);
    engine::SceneManager::RegisterScene(kLoginScene, BuildLoginScene);
    engine::SceneManager::RegisterScene(kLobbyScene, BuildLobbyScene);
    engine::SceneManager::RegisterScene(kGameScene, BuildGameScene);
}

void BuildPlaceholderScene(const char* title) {
    using engine::Color;
    using ui::Layout;
    engine::GameObject* canvas = ui::MakeCanvas("Canvas", 0);
    ui::MakeImage("Background", canvas, Layout{.stretch = true}, "gradient_panel",
                  Color::FromHex("#2B4C9B"));
    ui::MakeText("Title", canvas, Layout{{1000, 200}, {0, 200}}, title, 96, Color::White(),
                 engine::FontStyle::kBold);
}

}  // namespace korvani::app
