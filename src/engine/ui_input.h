#pragma once

#include <functional>
#include <optional>

#include "engine/math.h"

namespace korvani::engine {

class Engine;
class GameObject;

// Routes the pointer and typed text to the UI: a press picks the topmost raycast target (canvases
// by sorting order, later siblings on top; groups that do not block raycasts are skipped), a
// release over the same control clicks it, typed text goes to the focused input field, drags
// scroll lists. Internal to the engine's frame loop. Main thread only.
class UiInput {
  public:
    static void HandleFrame(Engine& engine);
    // The topmost UI object that catches the pointer at a canvas point, or null.
    static GameObject* HitTest(Vec2 canvas);
    // Every active UI object in drawing order (canvases by sorting order, then walking order),
    // with the clip rect (canvas units) of the scroll lists around it.
    static void WalkCanvases(
        const std::function<void(GameObject*, const std::optional<Rect>&)>& fn);
};

}  // namespace korvani::engine
