#pragma once

#include <functional>

#include "engine/object.h"

namespace korvani::match {

// The ring-shaped turn timer of a seat. Advances in fixed physics steps; raises its warning once
// when the elapsed time, rounded to whole seconds, reaches 75 % of the rounded total. It ends
// nothing by itself: an online turn always ends by the authority's events. Owner: its seat.
// Main thread.
class ActionTimeController : public engine::Behaviour<ActionTimeController> {
  public:
    float AnimationTimeFrame = 0;  // elapsed seconds
    float TotalActionTime = 0;
    bool IsActiveTimer = false;
    bool IsStartWarnTime = false;
    std::function<void()> OnWarning;

    // Drawn as a bar whose length follows elapsed / total (the fill); set by the scene.
    engine::GameObject* FillBar = nullptr;
    float fill_bar_length = 1;

    // Starts the timer; nothing (logged) when total is not positive.
    void OnStartActionTime(std::function<void()> warning, float total, float remaining);
    float Fill() const { return fill_; }

    void FixedUpdate() override;
    void LateUpdate() override;

  private:
    float fill_ = 0;
};

}  // namespace korvani::match
