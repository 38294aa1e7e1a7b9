#pragma once

#include <optional>
#include <string>

#include "engine/math.h"

namespace korvani::engine {

class GameObject;
class Collider;
class Camera;

struct RaycastHit {
    GameObject* object = nullptr;
    Collider* collider = nullptr;
    std::string tag;
    Vec3 point{};  // where the ray met the x-z plane at the object's height
};

// Ray casts straight down from the camera through a screen point: the hit is the object whose
// enabled collider (on an active object) contains the point, the highest (world y) first, then
// the last in walking order. Static facade over the current Engine.
class Physics {
  public:
    static std::optional<RaycastHit> Raycast(Vec2 screen, const Camera* camera = nullptr);
    // Through the pointer; nothing when UI that blocks ray casts is under the pointer.
    static std::optional<RaycastHit> RaycastFromPointer(const Camera* camera = nullptr);
};

}  // namespace korvani::engine
