/*
 * Fills, shows and hides the start-up popups and relays their button clicks. An Init call
 * activates the popup and sets its texts; the button plays the click sound and runs the stored
 * callback if there is one. The popups differ in when a click hides them: before the callback,
 * after it, or not at all.
 */
#include "ui/startup_popups.h"

#include "engine/scene.h"
#include "ui/application_dialog_manager.h"

namespace korvani::ui {

void StartupPopupView::SetTexts(const std::string& title, const std::string& message) {
    if (TxtTitle) TxtTitle->text = title;
    if (TxtMessage) TxtMessage->text = message;
}

void StartupPopupView::SetButtonLabel(const std::string& label) {
    if (!BtnAction) return;
    if (engine::GameObject* child = BtnAction->GetGameObject()->FindChild("Text")) {
        if (auto* text = child->GetComponent<engine::Text>()) text->text = label;
    }
}

void StartupPopupView::ShowLoader(bool shown) {
    if (Loader) Loader->SetActive(shown);
}

void StartupPopupView::Hide() {
    ShowLoader(false);
    GetGameObject()->SetActive(false);
}

// The maintenance notice passes 0.8, so its panel gets 0.8 in "Lobby" and 1 in a scene not named
// here.
void StartupPopupView::ScaleForScene(float in_menu_scenes) {
    const std::string& scene = engine::SceneManager::ActiveSceneName();
    const bool menu = scene == "Splash" || scene == "Login" || scene == "Lobby";
    if (DialogPanel) DialogPanel->SetLocalScale(menu ? in_menu_scenes : 1.0f);
}

void MaintanaceMessage::InitDialog(const std::string& title, const std::string& message,
                                   bool forcefully) {
    GetGameObject()->SetActive(true);
    ShowLoader(true);
    ScaleForScene(0.8f);
    SetTexts(title, message);
    isforcefully = forcefully;
}

// Hidden before the callback runs, so a callback that opens the notice again leaves it on screen.
void MaintanaceMessage::ClickButton() {
    Hide();
    ApplicationDialogManager::ClickSound();
    if (OnClickOk) OnClickOk(isforcefully);
}

void UpdateApp::InitDialogForUpdateApp(const std::string& title, const std::string& message) {
    GetGameObject()->SetActive(true);
    ShowLoader(true);
    if (DialogPanel) DialogPanel->SetLocalScale(0.7f);
    SetTexts(title, message);
    SetButtonLabel("Update");
}

// Nothing is hidden here: the popup stays up and its button can be pressed again.
void UpdateApp::ClickButton() {
    ApplicationDialogManager::ClickSound();
    if (OnClickUpdate) OnClickUpdate();
}

void NotoificationForSplash::InitDialogForNotification(const std::string& title,
                                                       const std::string& message) {
    GetGameObject()->SetActive(true);
    ScaleForScene(0.7f);
    SetTexts(title, message);
}

void NotoificationForSplash::ClickButton() {
    ApplicationDialogManager::ClickSound();
    if (OnClickOk) OnClickOk();
    // Hiding comes last, so the popup is still active while the callback runs.
    Hide();
}

}  // namespace korvani::ui
