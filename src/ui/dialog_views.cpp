#include "ui/dialog_views.h"

#include <cmath>

#include "engine/time.h"

namespace korvani::ui {

using engine::GameObject;

void ToastController::RemapReferences(const engine::CloneMap& map) {
    map.RemapInPlace(goToast);
    map.RemapInPlace(TxtMessage);
    map.RemapInPlace(Group);
}

void SpinImage(GameObject* spinner, float degrees_per_s) {
    if (!spinner || !spinner->ActiveInHierarchy()) return;
    engine::Vec3 euler = spinner->LocalEulerAngles();
    euler.z = std::fmod(euler.z - degrees_per_s * engine::Time::UnscaledDeltaTime(), 360.0f);
    spinner->SetLocalEulerAngles(euler);
}

// ---- loader ---------------------------------------------------------------------------------

void LoaderDialogController::Show(const std::string& message) {
    GetGameObject()->SetActive(true);
    if (TxtLoading) TxtLoading->text = message;
    if (TxtLoadingDot) TxtLoadingDot->GetGameObject()->SetActive(false);
    // A dot animation of an earlier message ends here, also for a plain loader.
    StopDots();
    if (message.empty()) return;  // a plain blocking loader
    if (TxtLoadingDot) {
        TxtLoadingDot->text.clear();
        TxtLoadingDot->GetGameObject()->SetActive(true);
    }
    IsStartLoadar = true;
    dots_ = StartCoroutine(DotAnimation());
}

void LoaderDialogController::Hide() {
    StopDots();
    // The manager may be going away with the whole run; hide only what still exists.
    if (GetGameObject() && !IsDestroyPending()) GetGameObject()->SetActive(false);
}

void LoaderDialogController::OnDestroy() {
    // The flag is the class's: a loader that goes with its scene or run leaves it clear for the
    // next one.
    StopDots();
}

void LoaderDialogController::StopDots() {
    IsStartLoadar = false;
    if (dots_) StopCoroutine(dots_);
    dots_ = {};
}

engine::Coroutine LoaderDialogController::DotAnimation() {
    int dots = 0;
    while (IsStartLoadar) {
        dots = dots % 3 + 1;
        if (TxtLoadingDot) TxtLoadingDot->text = std::string(static_cast<std::size_t>(dots), '.');
        co_await engine::WaitForSeconds(kDotStepS);
    }
}

void LoaderDialogController::Update() {
    SpinImage(Spinner, 300);
}

void DataLoaderDialogController::Update() {
    SpinImage(Spinner, 360);
}

// ---- info and confirmation ------------------------------------------------------------------

void InfoDialogController::Show(const std::string& title, const std::string& message,
                                const std::string& button_label, std::function<void()> action) {
    GetGameObject()->SetActive(true);
    if (DialogPanel) DialogPanel->SetLocalScale(0.7f);
    OnClickActionButton = std::move(action);
    if (TxtTitle) TxtTitle->text = title;
    if (TxtMessage) TxtMessage->text = message;
    if (BtnAction) {
        if (GameObject* label = BtnAction->GetGameObject()->FindChild("Text")) {
            if (auto* text = label->GetComponent<engine::Text>()) text->text = button_label;
        }
    }
}

void InfoDialogController::Hide() {
    GetGameObject()->SetActive(false);
}

void InfoDialogController::ClickAction() {
    Hide();
    // Taken out first: the action may open this dialog again with a new action.
    auto action = std::move(OnClickActionButton);
    OnClickActionButton = nullptr;
    if (action) action();
}

void ConfirmationDialog::Show(const std::string& title, const std::string& message,
                              std::function<void()> yes, std::function<void()> no) {
    GetGameObject()->SetActive(true);
    if (DialogPanel) DialogPanel->SetLocalScale(0.7f);
    OnClickYes = std::move(yes);
    OnClickNo = std::move(no);
    if (TxtTitle) TxtTitle->text = title;
    if (TxtMessage) TxtMessage->text = message;
}

void ConfirmationDialog::Hide() {
    GetGameObject()->SetActive(false);
}

void ConfirmationDialog::ClickYes() {
    Hide();
    auto action = std::move(OnClickYes);
    OnClickYes = nullptr;
    OnClickNo = nullptr;
    if (action) action();
}

void ConfirmationDialog::ClickNo() {
    Hide();
    auto action = std::move(OnClickNo);
    OnClickYes = nullptr;
    OnClickNo = nullptr;
    if (action) action();
}

}  // namespace korvani::ui
