#include <string>

#include "app/scenes.h"
#include "engine/device.h"
#include "ui/application_dialog_manager.h"
#include "ui/view_builder.h"

namespace korvani::app {
namespace {
const char* const kSeatColours[4] = {"#B6291D", "#04A84D", "#E4D732", "#269AFF"};
}  // namespace

// The start screen: the brand, the version and a spinner while the start-up checks run. The
// dialog manager is created here, in the first scene, and lives on for the whole run.
void BuildSplashScene() {
    using engine::Color;
    using ui::Layout;
    ui::CreateApplicationDialogManager();

    engine::GameObject* canvas = ui::MakeCanvas("Canvas", 0);
    ui::MakeImage("Background", canvas, Layout{.stretch = true}, "square",
                  Color::FromHex("#14213D"));
    ui::MakeImage("Glow", canvas, Layout{{1500, 1500}, {0, 260}}, "glow",
                  Color{0.23f, 0.44f, 0.85f, 0.6f});
    ui::MakeImage("Logo", canvas, Layout{{540, 540}, {0, 280}}, "logo");
    ui::MakeText("Brand", canvas, Layout{{1000, 180}, {0, -160}}, "Korvani", 130, Color::White(),
                 engine::FontStyle::kBold);
    ui::MakeText("Tagline", canvas, Layout{{1000, 90}, {0, -280}}, "Race your pins home", 46,
                 Color{1, 1, 1, 0.7f});
    for (int seat = 0; seat < 4; ++seat) {
        ui::MakeImage("Pin" + std::to_string(seat), canvas,
                      Layout{{96, 96}, {-210.0f + 140.0f * static_cast<float>(seat), -450}}, "pin",
                      Color::FromHex(kSeatColours[seat]));
    }
    ui::MakeImage("Spinner", canvas, Layout{{110, 110}, {0, 300}, {0.5f, 0}}, "spinner",
                  Color::FromHex("#E4D732"))
        ->GetGameObject()
        ->AddComponent<ui::Spin>();
    ui::MakeText("TxtVersion", canvas, Layout{{1000, 80}, {0, 120}, {0.5f, 0}},
                 "Version " + engine::Application::Version(), 40, Color{1, 1, 1, 0.8f});
}

}  // namespace korvani::app
