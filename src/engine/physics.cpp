/*
 * Finds the object under a screen point without marching a ray: the point becomes one world
 * position, and the colliders under each root are tested against its x and z.
 */
#include "engine/physics.h"

#include "engine/coords.h"
#include "engine/engine.h"
#include "engine/object.h"
#include "engine/ui_input.h"
#include "engine/world_components.h"

namespace korvani::engine {

std::optional<RaycastHit> Physics::Raycast(Vec2 screen, const Camera* camera) {
    const Vec3 p = ScreenToWorld(screen, camera);
    std::optional<RaycastHit> best;
    // Means nothing until best is set: the !best test lets a first object at y = -2 through, which
    // this 0 alone would reject.
    float best_y = 0;
    for (GameObject* root : AllRoots()) {
        for (Collider* c : root->GetComponentsInChildren<Collider>(false)) {
            if (!c->Enabled() || c->IsDestroyPending()) continue;
            if (!c->Contains(p.x, p.z)) continue;
            GameObject* g = c->GetGameObject();
            const Vec3 pos = g->Position();
            // Later in walking order wins ties: ">=".
            if (!best || pos.y >= best_y) {
                best = RaycastHit{g, c, g->Tag(), {p.x, pos.y, p.z}};
                best_y = pos.y;
            }
        }
    }
    return best;
}

std::optional<RaycastHit> Physics::RaycastFromPointer(const Camera* camera) {
    Engine& e = Engine::Get();
    const Vec2 pointer = e.GetInputState().pointer;
    // The UI test works in canvas coordinates, while Raycast takes the unconverted pointer.
    if (UiInput::HitTest(ScreenToCanvas(pointer))) return std::nullopt;
    return Raycast(pointer, camera);
}

}  // namespace korvani::engine
