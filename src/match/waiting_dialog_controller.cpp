/*
 * Runs a timed dialog on one coroutine: a new start replaces the running countdown, the label is
 * redrawn once a second, and the stored action fires when time runs out.
 */
#include "match/waiting_dialog_controller.h"

#include <cstdio>

#include "engine/ui.h"

namespace korvani::match {

void WaitingDialogController::Init(int seconds, std::function<void()> action) {
    if (countdown_) countdown_.Stop();
    GetGameObject()->SetActive(true);
    action_ = std::move(action);
    countdown_ = StartCoroutine(Countdown(seconds));
}

engine::Coroutine WaitingDialogController::Countdown(int seconds) {
    // With zero or negative seconds the loop is skipped, and the action runs without the
    // one-second waits.
    for (int left = seconds; left > 0; --left) {
        if (TxtTimer) {
            char buf[32];
            // 125 seconds left shows as 02:05.
            std::snprintf(buf, sizeof buf, "%02d:%02d", left / 60, left % 60);
            TxtTimer->text = buf;
        }
        co_await engine::WaitForSeconds(1.0f);
    }
    // The action may leave the scene: take it first, touch nothing afterwards.
    auto action = std::move(action_);
    action_ = nullptr;
    if (action) action();
}

void WaitingDialogController::Hide() {
    GetGameObject()->SetActive(false);
}

bool WaitingDialogController::IsShown() const {
    return GetGameObject()->ActiveSelf();
}

void WaitingDialogController::OnDisable() {
    if (countdown_) countdown_.Stop();
    // Stopping alone would keep the callback, and whatever it captured, alive while the dialog is
    // hidden.
    action_ = nullptr;
}

void WaitingDialogController::RemapReferences(const engine::CloneMap& map) {
    map.RemapInPlace(TxtTimer);
    map.RemapInPlace(BtnCancelRequest);
}

}  // namespace korvani::match
