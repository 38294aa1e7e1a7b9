#pragma once

#include <functional>
#include <string>

#include "engine/object.h"
#include "engine/ui.h"

namespace korvani::ui {

// The three start-up popups share one view: a panel with a title, a message, one button and a
// small loader. What their buttons lead to belongs to the start-up checks, which set the
// `On...` callbacks; the popups themselves only show, hide and relay the click. Owner: the
// dialog manager's tree. Main thread only.
class StartupPopupView : public engine::Component {
  public:
    engine::GameObject* DialogPanel = nullptr;
    engine::Text* TxtTitle = nullptr;
    engine::Text* TxtMessage = nullptr;
    engine::Button* BtnAction = nullptr;
    engine::GameObject* Loader = nullptr;

    void SetTexts(const std::string& title, const std::string& message);
    void SetButtonLabel(const std::string& label);
    void ShowLoader(bool shown);
    void Hide();
    // 0.7 or 0.8 in the start, login and lobby scenes (as the popup asks), 1 elsewhere.
    void ScaleForScene(float in_menu_scenes);

  protected:
    StartupPopupView() = default;
    StartupPopupView(const StartupPopupView&) = default;
};

// Maintenance notice. The button hides the loader and the popup, plays the click sound, then
// runs `OnClickOk(isforcefully)` (the start-up checks: check again when forced, else go on).
class MaintanaceMessage : public engine::Behaviour<MaintanaceMessage, StartupPopupView> {
  public:
    bool isforcefully = false;
    std::function<void(bool isforcefully)> OnClickOk;

    void InitDialog(const std::string& title, const std::string& message, bool isforcefully);
    void ClickButton();
};

// Outdated-application notice; it cannot be closed. The button ("Update") plays the click
// sound and runs `OnClickUpdate` (opens the store link).
class UpdateApp : public engine::Behaviour<UpdateApp, StartupPopupView> {
  public:
    std::function<void()> OnClickUpdate;

    void InitDialogForUpdateApp(const std::string& title, const std::string& message);
    void ClickButton();
};

// Server notice on the start screen and elsewhere. The button plays the click sound, runs
// `OnClickOk` (the start-up checks go on unless maintenance was shown), then hides the popup
// and its loader.
class NotoificationForSplash : public engine::Behaviour<NotoificationForSplash, StartupPopupView> {
  public:
    std::function<void()> OnClickOk;

    void InitDialogForNotification(const std::string& title, const std::string& message);
    void ClickButton();
};

}  // namespace korvani::ui
