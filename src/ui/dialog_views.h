#pragma once

#include <functional>
#include <string>

#include "engine/coroutine.h"
#include "engine/object.h"
#include "engine/ui.h"

namespace korvani::ui {

// The view of one toast: `goToast` is the part that bounces in and fades out (a text child and a
// fading group). The dialog manager copies the template for each toast and owns the copies.
class ToastController : public engine::Behaviour<ToastController> {
  public:
    engine::GameObject* goToast = nullptr;
    engine::Text* TxtMessage = nullptr;
    engine::CanvasGroup* Group = nullptr;

    void RemapReferences(const engine::CloneMap& map) override;
};

// The blocking loader: a backdrop that swallows the pointer, a panel with the message
// `TxtLoading` and the animated dots `TxtLoadingDot`. At most one dot animation runs;
// `IsStartLoadar` is true while it may.
class LoaderDialogController : public engine::Behaviour<LoaderDialogController> {
  public:
    static constexpr float kDotStepS = 0.3f;
    static inline bool IsStartLoadar = false;

    engine::GameObject* LoaderPanel = nullptr;
    engine::Text* TxtLoading = nullptr;
    engine::Text* TxtLoadingDot = nullptr;
    engine::GameObject* Spinner = nullptr;

    void Show(const std::string& message);
    void Hide();
    void Update() override;
    void OnDestroy() override;

  private:
    engine::Coroutine DotAnimation();
    void StopDots();
    engine::CoroutineHandle dots_;
};

// A small spinner without text, for short data loads.
class DataLoaderDialogController : public engine::Behaviour<DataLoaderDialogController> {
  public:
    engine::GameObject* Spinner = nullptr;
    void Update() override;
};

// One-button dialog: the button hides the dialog, then runs the stored action.
class InfoDialogController : public engine::Behaviour<InfoDialogController> {
  public:
    engine::GameObject* DialogPanel = nullptr;
    engine::Text* TxtTitle = nullptr;
    engine::Text* TxtMessage = nullptr;
    engine::Button* BtnAction = nullptr;
    std::function<void()> OnClickActionButton;

    void Show(const std::string& title, const std::string& message, const std::string& button_label,
              std::function<void()> action);
    void Hide();
    void ClickAction();
};

// Yes/no dialog: each button hides the dialog, then runs its own stored action only.
class ConfirmationDialog : public engine::Behaviour<ConfirmationDialog> {
  public:
    engine::GameObject* DialogPanel = nullptr;
    engine::Text* TxtTitle = nullptr;
    engine::Text* TxtMessage = nullptr;
    engine::Button* BtnYes = nullptr;
    engine::Button* BtnNo = nullptr;
    std::function<void()> OnClickYes;
    std::function<void()> OnClickNo;

    void Show(const std::string& title, const std::string& message, std::function<void()> yes,
              std::function<void()> no);
    void Hide();
    void ClickYes();
    void ClickNo();
};

// Spins a spinner image while its object is shown (decoration only).
void SpinImage(engine::GameObject* spinner, float degrees_per_s);

// Keeps its own object spinning, for spinners outside the dialogs.
class Spin : public engine::Behaviour<Spin> {
  public:
    float degrees_per_s = 300;
    void Update() override { SpinImage(GetGameObject(), degrees_per_s); }
};

}  // namespace korvani::ui
