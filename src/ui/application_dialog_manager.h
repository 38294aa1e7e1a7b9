#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/event.h"
#include "engine/object.h"
#include "ui/dialog_views.h"
#include "ui/startup_popups.h"

namespace korvani::ui {

// The one application-wide service for toasts, loaders and dialogs. Created in the first scene
// by CreateApplicationDialogManager, it registers itself as `Instance`, survives every scene
// change and draws on its own canvas above the scenes'. Creating it switches the engine's debug
// logging off for the run (unless KeepDebugLogging asked otherwise). Nothing is queued: a second
// call overwrites the texts and callbacks of a visible dialog; at most one toast is on screen
// after any call. Owner: its object in the persistent scene. Main thread only.
class ApplicationDialogManager : public engine::Behaviour<ApplicationDialogManager> {
  public:
    static inline ApplicationDialogManager* Instance = nullptr;

    static constexpr float kToastBounceS = 0.35f;
    static constexpr float kToastShowS = 5.0f;
    static constexpr float kToastFadeS = 0.35f;
    static constexpr int kCanvasSortingOrder = 1000;

    // Child views (built by CreateApplicationDialogManager).
    engine::GameObject* Toast = nullptr;  // the template, never shown itself
    LoaderDialogController* LoaderDialog = nullptr;
    DataLoaderDialogController* DataLoaderDialog = nullptr;
    InfoDialogController* InfoDialog = nullptr;
    ConfirmationDialog* confirmationDialog = nullptr;
    NotoificationForSplash* NotoificationForSplash_ = nullptr;
    MaintanaceMessage* MaintanaceMessage_ = nullptr;
    UpdateApp* UpdateApp_ = nullptr;
    // Toast copies on screen.
    std::vector<engine::Ref<engine::GameObject>> ToastObjectList;

    void ShowToast(const std::string& message, bool IsAutoHide = true);
    void ShowLoader(const std::string& message);
    void HideLoader();
    void ShowDataLoader();
    void HideDataLoader();
    void ShowInfoDialog(const std::string& title, const std::string& message,
                        const std::string& button_label, std::function<void()> action);
    void HideInfoDialog();
    void ShowConfirmationDialog(const std::string& title, const std::string& message,
                                std::function<void()> yes, std::function<void()> no);
    void ShowNotificationPopup(const std::string& title, const std::string& message);
    void ShowMaintenanceMessage(const std::string& title, const std::string& message,
                                bool isforcefully);
    void ShowAppUpdatePopup(const std::string& title, const std::string& message);

    // For the --verbose switch: when set before the manager is created, debug logging stays on.
    static void KeepDebugLogging(bool keep) { keep_debug_logging_ = keep; }
    // What the dialogs' buttons play before acting (the sound manager sets it); may be empty.
    static inline std::function<void()> PlayClickSound;
    static void ClickSound();

    void Awake() override;
    void OnDestroy() override;

  private:
    void OnSceneChanged(const std::string& old_name, const std::string& new_name);
    static inline bool keep_debug_logging_ = false;
    engine::ListenerId scene_listener_ = 0;
};

// True for the scenes whose UI is laid out for the smaller dialog scale.
bool IsMenuScene(const std::string& scene_name);

// Builds the manager's canvas and views as a new root of the scene being built and returns the
// manager (its Awake, which makes it the Instance, runs once the scene build is over).
ApplicationDialogManager* CreateApplicationDialogManager();

// The dialog manager alive now, or null (before the start scene made it, or in a test without
// one).
inline ApplicationDialogManager* Dialogs() {
    return ApplicationDialogManager::Instance;
}
// A toast that hides by itself; nothing without a dialog manager.
inline void Toast(std::string_view message) {
    if (ApplicationDialogManager* d = Dialogs()) d->ShowToast(std::string(message), true);
}

}  // namespace korvani::ui
