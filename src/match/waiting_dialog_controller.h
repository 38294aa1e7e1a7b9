#pragma once

#include <functional>

#include "engine/coroutine.h"
#include "engine/object.h"

namespace korvani::engine {
class Text;
class Button;
}  // namespace korvani::engine

namespace korvani::match {

// The dialog the room's referee opens when an online match must wait for players: a countdown
// in minutes and seconds, after which its cancel action runs (the match is left). At most one
// countdown runs; opening the dialog again restarts it and hiding it stops it, so a hidden
// dialog never runs its action. Owner: the Game scene's canvas. Main thread.
class WaitingDialogController : public engine::Behaviour<WaitingDialogController> {
  public:
    engine::Text* TxtTimer = nullptr;
    // A scene element; the code gives it no action.
    engine::Button* BtnCancelRequest = nullptr;

    void Init(int seconds, std::function<void()> action);
    void Hide();
    bool IsShown() const;

    void OnDisable() override;
    void RemapReferences(const engine::CloneMap& map) override;

  private:
    engine::Coroutine Countdown(int seconds);
    std::function<void()> action_;
    engine::CoroutineHandle countdown_;
};

}  // namespace korvani::match
