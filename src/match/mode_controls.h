#pragma once

#include <array>
#include <functional>

#include "engine/event.h"
#include "engine/object.h"
#include "engine/tween.h"

namespace korvani::engine {
class Button;
class Toggle;
class ToggleGroup;
}  // namespace korvani::engine

namespace korvani::match {

// The move-direction dialog of the "FreeToPlay" mode: back, forward or cancel. While shown its
// main panel pulses; hiding it drops the buttons' listeners, so a stale choice can never arrive.
// Owner: the Game scene's canvas. Main thread.
class GameMoveMode : public engine::Behaviour<GameMoveMode> {
  public:
    engine::Button* BtnBack = nullptr;
    engine::Button* BtnForward = nullptr;
    engine::Button* BtnOff = nullptr;
    engine::GameObject* MainPanel = nullptr;

    void Init(int FromPos, int DiceNumber, std::function<void(bool)> OnAction,
              std::function<void()> OnCancel);
    void Hide();
    bool IsShown() const;

  private:
    void RemoveListeners();
    engine::Tween pulse_;
};

// The undo offer of a roll against the computer. The allowance is never above 0 in this system,
// so the offer's time-out runs at once and nothing is shown; the control stays hidden. Main thread.
class UndoDiceNumber : public engine::Behaviour<UndoDiceNumber> {
  public:
    engine::Button* BtnUndo = nullptr;
    engine::GameObject* TimerFrame = nullptr;
    engine::GameObject* UndoCounter = nullptr;
    int UndoCount = 0;
    std::function<void()> OnClickUndo;
    std::function<void()> OnUndoTimeOut;

    // Runs the time-out action at once (no countdown is shown; a roll is never taken back).
    void SetUndoTimer(std::function<void()> on_time_out);
    void SetInteractable(bool interactable);
};

// The master dice picker: six toggles, one number chosen at a time; choosing the number already
// chosen raises nothing. Main thread.
class DiceNumberMasterController : public engine::Behaviour<DiceNumberMasterController> {
  public:
    std::array<engine::Toggle*, 6> toggles{};  // toggle_1 .. toggle_6
    engine::ToggleGroup* toggleGroup = nullptr;
    std::function<void(int)> OnSelectNumber;
    int SelectedNumber = 0;

    void OnInit(std::function<void(int)> callback);
    void ResetToggles();

  private:
    void Select(int n);
    void RemoveListeners();
    std::array<engine::ListenerId, 6> listeners_{};
};

}  // namespace korvani::match
