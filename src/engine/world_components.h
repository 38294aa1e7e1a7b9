#pragma once

#include <optional>
#include <string>

#include "engine/math.h"
#include "engine/object.h"

namespace korvani::engine {

// A sprite lying in the world's x-z plane, seen from above. size is in world units along x and z
// before the object's scale. Drawn in order of world height y (lower first), then walking order.
class SpriteRenderer : public Behaviour<SpriteRenderer> {
  public:
    std::string sprite = "square";
    Color color = Color::White();
    Vec2 size{1, 1};        // x extent, z extent
    int sorting_order = 0;  // added to nothing: kept for layers of equal height (higher on top)
};

enum class ColliderShape { kBox, kCircle };

// A hit area in the x-z plane for pointer ray casts. Scaled by the object's world scale (x and
// z); rotation is not applied to boxes (the board only needs axis-aligned cells and discs).
class Collider : public Behaviour<Collider> {
  public:
    ColliderShape shape = ColliderShape::kBox;
    Vec2 size{1, 1};      // box: x and z extents
    float radius = 0.5f;  // circle
    Vec2 center{0, 0};    // offset in x, z
    bool Contains(float world_x, float world_z) const;
};

// The orthographic camera looking straight down (-y). It shows the world rect centred on its
// object's x, z with half height orthographic_size (world z units); the width follows the
// reference canvas aspect. The object tagged "MainCamera" with a Camera is the main camera.
class Camera : public Behaviour<Camera> {
  public:
    float orthographic_size = 5;
    Color background = Color::Black();
    // The visible world rect: x along world x, y along world z.
    Rect WorldRect() const;
    static Camera* Main();
};

}  // namespace korvani::engine
