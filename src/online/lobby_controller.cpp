#include "online/lobby_controller.h"

#include <string>

#include "engine/device.h"
#include "online/click_sound.h"
#include "online/lobby_look.h"
#include "records/constants.h"
#include "ui/view_builder.h"

namespace korvani::online {

using engine::Color;
using engine::GameObject;
using records::Constants;
using ui::Layout;

void LobbyController::OnClickPlayWithComputer() {
    PlayButtonClick();
    Constants::GameMode = std::string(Constants::GameMode_Classic);
    Constants::GamePlay = std::string(Constants::GamePlay_Vs_Comp);
    Constants::GameType = "play_with_computer";
    if (ComputerModeDialog) ComputerModeDialog->InitDialog();
}

void LobbyController::OnClickPlayOffline() {
    PlayButtonClick();
    Constants::GameMode = std::string(Constants::GameMode_Classic);
    Constants::GamePlay = std::string(Constants::GamePlay_Local);
    Constants::GameType = "";
    if (OfflineModeDialog) OfflineModeDialog->InitDialog();
}

void LobbyController::Awake() {
    Instance = this;
}

void LobbyController::OnEnable() {
    if (txtWelcome) txtWelcome->text = "Welcome to " + Constants::BRAND_NAME;
}

void LobbyController::Start() {
    if (BtnPlayWithComputer)
        BtnPlayWithComputer->on_click.Add([this] { OnClickPlayWithComputer(); });
    if (BtnPlayOffline) BtnPlayOffline->on_click.Add([this] { OnClickPlayOffline(); });
}

void LobbyController::OnDestroy() {
    if (Instance == this) Instance = nullptr;
}

void LobbyController::RemapReferences(const engine::CloneMap& map) {
    map.RemapInPlace(txtWelcome);
    map.RemapInPlace(BtnPlayWithComputer);
    map.RemapInPlace(BtnPlayOffline);
    map.RemapInPlace(ComputerModeDialog);
    map.RemapInPlace(OfflineModeDialog);
    map.RemapInPlace(gameInfoDialog);
    for (GameModeHelpDialog*& page : HelpPages.pages)
        map.RemapInPlace(page);
}

namespace {

// A wide mode button: a coloured raised body, an icon disc on the left, a title and a subtitle.
engine::Button* MakeModeButton(const std::string& name, GameObject* parent, float y,
                               const std::string& title, const std::string& subtitle, Color colour,
                               const std::string& icon) {
    GameObject* body =
        ui::MakeImage(name, parent, Layout{{880, 230}, {0, y}}, "button", colour)->GetGameObject();
    auto* button = body->AddComponent<engine::Button>();
    ui::MakeImage("IconBack", body, Layout{{150, 150}, {120, 8}, {0, 0.5f}}, "circle",
                  Color{1, 1, 1, 0.25f});
    ui::MakeImage("Icon", body, Layout{{100, 100}, {120, 8}, {0, 0.5f}}, icon, Color::White());
    engine::Text* label = ui::MakeText("Text", body, Layout{{620, 90}, {90, 40}}, title, 56,
                                       Color::White(), engine::FontStyle::kBold);
    label->alignment = engine::TextAnchor::kMiddleLeft;
    label->wrap = false;
    engine::Text* sub = ui::MakeText("Subtitle", body, Layout{{620, 60}, {90, -38}}, subtitle, 38,
                                     Color{1, 1, 1, 0.85f});
    sub->alignment = engine::TextAnchor::kMiddleLeft;
    return button;
}

}  // namespace

void BuildLobbyScene() {
    GameObject* canvas = ui::MakeCanvas("Canvas", 0);
    ui::MakeImage("Background", canvas, Layout{.stretch = true}, "square", look::kNight);
    ui::MakeImage("Glow", canvas, Layout{{1500, 1500}, {0, 420}}, "glow",
                  Color{0.23f, 0.44f, 0.85f, 0.55f});
    ui::MakeImage("Logo", canvas, Layout{{360, 360}, {0, -330}, {0.5f, 1}}, "logo");
    ui::MakeText("Brand", canvas, Layout{{1000, 160}, {0, -600}, {0.5f, 1}}, Constants::BRAND_NAME,
                 120, Color::White(), engine::FontStyle::kBold);
    engine::Text* welcome =
        ui::MakeText("txtWelcome", canvas, Layout{{1000, 80}, {0, -710}, {0.5f, 1}}, "", 50,
                     Color{1, 1, 1, 0.75f});
    // Four pins in the seat colours, as on the splash.
    for (int seat = 0; seat < 4; ++seat) {
        ui::MakeImage(
            "Pin" + std::to_string(seat), canvas,
            Layout{{84, 84}, {-195.0f + 130.0f * static_cast<float>(seat), -830}, {0.5f, 1}}, "pin",
            look::SeatColour(seat));
    }

    GameObject* menu = ui::MakeUiObject("Menu", canvas, Layout{{1080, 700}, {0, -240}});
    engine::Button* computer =
        MakeModeButton("BtnPlayWithComputer", menu, 140, "Play with Computer",
                       "Easy or Hard opponent", look::kGreen, "avatar");
    engine::Button* offline = MakeModeButton("BtnPlayOffline", menu, -150, "Play Offline",
                                             "Friends on one device", look::kBlue, "dice_6");
    ui::MakeText("TxtVersion", canvas, Layout{{1000, 70}, {0, 90}, {0.5f, 0}},
                 "Version " + engine::Application::Version(), 36, Color{1, 1, 1, 0.55f});

    // Dialogs above the screen, help pages above the dialogs that open them.
    GameObject* dialogs = ui::MakeCanvas("LobbyDialogs", 10);
    ComputerModeDialogController* computer_dialog = BuildComputerModeDialog(dialogs);
    OfflineModeDialogController* offline_dialog = BuildOfflineModeDialog(dialogs);
    GameInfoDialog* info = BuildGameInfoDialog(dialogs);
    GameModeHelpPages pages = BuildGameModeHelpPages(dialogs);
    computer_dialog->controls.HelpPages = pages;
    offline_dialog->controls.HelpPages = pages;

    GameObject* object = GameObject::Create("LobbyController", canvas);
    auto* lobby = object->AddComponent<LobbyController>();
    lobby->txtWelcome = welcome;
    lobby->BtnPlayWithComputer = computer;
    lobby->BtnPlayOffline = offline;
    lobby->ComputerModeDialog = computer_dialog;
    lobby->OfflineModeDialog = offline_dialog;
    lobby->gameInfoDialog = info;
    lobby->HelpPages = pages;
}

}  // namespace korvani::online
