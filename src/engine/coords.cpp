/*
 * Converts points and rectangles between window pixels, the reference canvas and the world, and
 * answers which world area a camera or collider covers. Screen and world meet only through the
 * canvas: ScreenToWorld and WorldToScreen chain the two halves. The window size is read anew on
 * each conversion, so nothing has to be refreshed after a resize. Hit tests and cameras work on
 * the x/z plane and ignore height.
 */
#include "engine/coords.h"

#include <algorithm>

#include "engine/engine.h"
#include "engine/object.h"
#include "engine/ui.h"
#include "engine/world_components.h"

namespace korvani::engine {
namespace {

struct View {
    // The view without any camera: half the height is 5, half the width 5 * 1080 / 1920 = 2.8125.
    float cx = 0, cz = 0, half_w = 5 * kCanvasWidth / kCanvasHeight, half_h = 5;
};

View ViewOf(const Camera* camera) {
    if (!camera) camera = Camera::Main();
    View v;
    if (!camera) return v;
    Rect r = camera->WorldRect();
    v.cx = r.x + r.w / 2;
    // The rect's y holds world z, since the ground plane is x/z.
    v.cz = r.y + r.h / 2;
    v.half_w = r.w / 2;
    v.half_h = r.h / 2;
    return v;
}

}  // namespace

ScreenSize CurrentScreenSize() {
    Engine* e = Engine::Current();
    return e ? e->Render().WindowSize() : ScreenSize{};
}

float CanvasScale() {
    ScreenSize s = CurrentScreenSize();
    // The smaller ratio wins so that the whole canvas fits. A 1080 x 2400 window gives min(1,
    // 1.25) = 1.
    return std::min(static_cast<float>(s.width) / kCanvasWidth,
                    static_cast<float>(s.height) / kCanvasHeight);
}

Rect CanvasRectOnScreen() {
    ScreenSize s = CurrentScreenSize();
    const float k = CanvasScale();
    const float w = kCanvasWidth * k, h = kCanvasHeight * k;
    // The space left over is split evenly: at 1080 x 2400 the canvas starts at y = 240 and is 1920
    // high.
    return {(static_cast<float>(s.width) - w) / 2, (static_cast<float>(s.height) - h) / 2, w, h};
}

Vec2 ScreenToCanvas(Vec2 screen) {
    const Rect r = CanvasRectOnScreen();
    const float k = CanvasScale();
    // A window without width or height has scale 0, which would divide by zero.
    if (k <= 0) return {};
    return {(screen.x - r.x) / k, kCanvasHeight - (screen.y - r.y) / k};
}

Vec2 CanvasToScreen(Vec2 canvas) {
    const Rect r = CanvasRectOnScreen();
    const float k = CanvasScale();
    return {r.x + canvas.x * k, r.y + (kCanvasHeight - canvas.y) * k};
}

Rect CanvasToScreen(Rect canvas) {
    const float k = CanvasScale();
    // A canvas rect's origin is its bottom-left corner, so the window's top-left corner comes from
    // y + h.
    const Vec2 top_left = CanvasToScreen(Vec2{canvas.x, canvas.y + canvas.h});
    return {top_left.x, top_left.y, canvas.w * k, canvas.h * k};
}

// Takes the position as a fraction of the view and stretches it over the canvas. In the default
// view x = 0 gives 2.8125 / 5.625 * 1080 = 540, and z = 5 gives 1920.
Vec2 WorldToCanvas(Vec3 world, const Camera* camera) {
    const View v = ViewOf(camera);
    return {(world.x - (v.cx - v.half_w)) / (2 * v.half_w) * kCanvasWidth,
            (world.z - (v.cz - v.half_h)) / (2 * v.half_h) * kCanvasHeight};
}

Vec3 CanvasToWorld(Vec2 canvas, const Camera* camera) {
    const View v = ViewOf(camera);
    return {v.cx - v.half_w + canvas.x / kCanvasWidth * 2 * v.half_w, 0,
            v.cz - v.half_h + canvas.y / kCanvasHeight * 2 * v.half_h};
}

Vec2 WorldToScreen(Vec3 world, const Camera* camera) {
    return CanvasToScreen(WorldToCanvas(world, camera));
}

Vec3 ScreenToWorld(Vec2 screen, const Camera* camera) {
    return CanvasToWorld(ScreenToCanvas(screen), camera);
}

// ---------------------------------------------------------------- world components

bool Collider::Contains(float world_x, float world_z) const {
    const GameObject* g = GetGameObject();
    if (!g) return false;
    const Vec3 p = g->Position();
    const Vec3 s = g->LossyScale();
    // The collider's 2D y runs along world z. Rotation plays no part, so a box stays aligned with
    // the axes.
    const float cx = p.x + center.x * s.x, cz = p.z + center.y * s.z;
    if (shape == ColliderShape::kCircle) {
        // A circle stays a circle under uneven scale by taking the larger factor: radius 1 at x
        // scale 2 and z scale 3 reaches 3.
        const float r = radius * std::max(std::abs(s.x), std::abs(s.z));
        const float dx = world_x - cx, dz = world_z - cz;
        return dx * dx + dz * dz <= r * r;
    }
    const float hw = std::abs(size.x * s.x) / 2, hd = std::abs(size.y * s.z) / 2;
    return world_x >= cx - hw && world_x <= cx + hw && world_z >= cz - hd && world_z <= cz + hd;
}

Rect Camera::WorldRect() const {
    const GameObject* g = GetGameObject();
    const Vec3 p = g ? g->Position() : Vec3{};
    const float half_h = orthographic_size;
    // Width follows the canvas's proportions, not the window's, so letterboxing does not change
    // what the camera covers.
    const float half_w = orthographic_size * kCanvasWidth / kCanvasHeight;
    return {p.x - half_w, p.z - half_h, 2 * half_w, 2 * half_h};
}

// An enabled camera on a tagged object comes first; otherwise whatever camera the search by type
// finds, possibly null.
Camera* Camera::Main() {
    if (!Engine::Current()) return nullptr;
    for (GameObject* g : GameObject::FindGameObjectsWithTag("MainCamera"))
        if (auto* c = g->GetComponent<Camera>(); c && c->Enabled()) return c;
    return GameObject::FindObjectOfType<Camera>();
}

}  // namespace korvani::engine
