/*
 * Runs three match controls: a back/forward/cancel dialog, an undo offer that expires at once, and
 * a six-way number picker. The caller hands in callbacks and the controls report through them. The
 * dialog and the picker take off their earlier listeners before adding new ones, so setting them
 * up again does not report one choice twice.
 */
#include "match/mode_controls.h"

#include "engine/ui.h"

namespace korvani::match {

void GameMoveMode::Init(int FromPos, int DiceNumber, std::function<void(bool)> OnAction,
                        std::function<void()> OnCancel) {
    RemoveListeners();
    GetGameObject()->SetActive(true);
    // Going back needs at least `DiceNumber` steps behind the pin: from position 5 a roll of 5
    // leaves the button usable, a roll of 6 disables it.
    if (BtnBack) BtnBack->interactable = FromPos >= DiceNumber;
    if (MainPanel) {
        // The scale returns to 1 and the old pulse ends before a new one starts, so the panel
        // swings between 1 and 1.05 instead of starting from wherever the last pulse stopped.
        MainPanel->SetLocalScale(1.0f);
        pulse_.Kill();
        pulse_ = engine::DOScale(MainPanel, 1.05f, 1.0f).SetLoops(-1, engine::LoopType::kYoyo);
    }
    if (BtnBack)
        BtnBack->on_click.Add([this, OnAction] {
            // The dialog closes only after the action returns, so IsShown() is still true inside
            // the callback.
            if (OnAction) OnAction(true);
            Hide();
        });
    if (BtnForward)
        BtnForward->on_click.Add([this, OnAction] {
            if (OnAction) OnAction(false);
            Hide();
        });
    if (BtnOff)
        BtnOff->on_click.Add([this, OnCancel] {
            Hide();
            if (OnCancel) OnCancel();
        });
}

void GameMoveMode::Hide() {
    pulse_.Kill();
    RemoveListeners();
    GetGameObject()->SetActive(false);
}

bool GameMoveMode::IsShown() const {
    return GetGameObject()->ActiveSelf();
}

void GameMoveMode::RemoveListeners() {
    for (engine::Button* b : {BtnBack, BtnForward, BtnOff})
        if (b) b->on_click.RemoveAll();
}

void UndoDiceNumber::SetUndoTimer(std::function<void()> on_time_out) {
    OnUndoTimeOut = std::move(on_time_out);
    if (TimerFrame) TimerFrame->SetActive(false);
    // The callback is moved to a local and the member cleared before the call, so the callback may
    // set a new offer or call SetInteractable(false) without destroying the function being run.
    auto fn = std::move(OnUndoTimeOut);
    OnUndoTimeOut = nullptr;
    if (fn) fn();
}

void UndoDiceNumber::SetInteractable(bool interactable) {
    if (BtnUndo) BtnUndo->interactable = interactable;
    // Switching off also drops both callbacks; switching on again does not bring them back.
    if (interactable) return;
    if (TimerFrame) TimerFrame->SetActive(false);
    OnClickUndo = nullptr;
    OnUndoTimeOut = nullptr;
}

void DiceNumberMasterController::OnInit(std::function<void(int)> callback) {
    OnSelectNumber = std::move(callback);
    SelectedNumber = 0;
    RemoveListeners();
    // The group must allow "none chosen" while the toggles are cleared; the rule is put back
    // afterwards, so the player can change the choice but not take it back.
    if (toggleGroup) toggleGroup->allow_switch_off = true;
    for (engine::Toggle* t : toggles)
        if (t) {
            t->interactable = true;
            t->SetIsOnWithoutNotify(false);
        }
    if (toggleGroup) toggleGroup->allow_switch_off = false;
    for (int k = 0; k < 6; ++k) {
        engine::Toggle* t = toggles[static_cast<std::size_t>(k)];
        if (!t) continue;
        listeners_[static_cast<std::size_t>(k)] = t->on_value_changed.Add([this, k](bool on) {
            if (on) {
                Select(k + 1);
                return;
            }
            for (int j = 0; j < 6; ++j)
                if (j != k && toggles[static_cast<std::size_t>(j)])
                    toggles[static_cast<std::size_t>(j)]->SetIsOnWithoutNotify(false);
        });
    }
}

void DiceNumberMasterController::Select(int n) {
    // `SelectedNumber` is updated before the callback runs, so the callback can read it. OnInit
    // sets it to 0, which makes a first pick of 1..6 count as new.
    if (n == SelectedNumber) return;
    SelectedNumber = n;
    if (OnSelectNumber) OnSelectNumber(n);
}

// Leaves the picker cleared and locked, with "none chosen" still allowed. OnInit is needed before
// it reports again; until then `SelectedNumber` keeps its last value.
void DiceNumberMasterController::ResetToggles() {
    RemoveListeners();
    if (toggleGroup) toggleGroup->allow_switch_off = true;
    for (engine::Toggle* t : toggles)
        if (t) {
            t->interactable = false;
            t->SetIsOnWithoutNotify(false);
        }
}

void DiceNumberMasterController::RemoveListeners() {
    for (int k = 0; k < 6; ++k)
        if (engine::Toggle* t = toggles[static_cast<std::size_t>(k)])
            t->on_value_changed.Remove(listeners_[static_cast<std::size_t>(k)]);
    listeners_ = {};
}

}  // namespace korvani::match
