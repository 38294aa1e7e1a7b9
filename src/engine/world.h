#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/event.h"
#include "engine/object.h"
#include "engine/scene.h"

namespace korvani::engine {

class Selectable;
class InputField;
class Dropdown;
class ScrollList;

// The loaded scenes and the life cycle of everything in them: hook dispatch in tree order,
// deferred destruction and scene loading at the end of the frame, and the UI pointer state.
// While a phase walks the tree it works on a snapshot of weak references, so hooks may create,
// reparent or destroy objects freely: destruction waits for the end of the frame and new
// components start on the next phase that sees them. Owner: Engine. Main thread only.
class World {
  public:
    World();
    ~World();

    Scene* ActiveScene() { return active_.get(); }
    Scene* PersistentScene() { return persistent_.get(); }
    // Roots of the active scene, then the persistent ones.
    std::vector<GameObject*> Roots() const;

    // Scenes.
    void RegisterScene(const std::string& name, SceneBuilder builder);
    bool HasScene(std::string_view name) const;
    void RequestLoad(const std::string& name);
    bool LoadPending() const { return !pending_scene_.empty(); }
    void LoadRequestedScene();  // end of frame
    Event<const std::string&, const std::string&> scene_changed;

    // Creation and life cycle.
    GameObject* NewObject(std::string name, GameObject* parent);
    void AddRoot(std::unique_ptr<GameObject> object, Scene* scene);
    std::unique_ptr<GameObject> DetachFromParent(GameObject* object);
    void OnComponentAttached(Component* c);
    void OnActiveChanged(GameObject* object, bool was_active_in_hierarchy);
    void OnEnabledChanged(Component* c);
    void RequestDestroy(GameObject* object);
    void RequestDestroy(GameObject* object, double at_time);
    void RequestDestroy(Component* c);
    void DestroyImmediate(GameObject* object);
    void FlushDestroys();  // end of frame
    void MakePersistent(GameObject* object);
    // While a batch is open, Awake/OnEnable of new components wait for its end (scene builds,
    // Instantiate), so they see the whole new tree.
    void BeginBatch() { ++batch_depth_; }
    void EndBatch();

    // Phases.
    void RunStarts();
    void RunFixedUpdate();
    void RunUpdate();
    void RunLateUpdate();
    void BroadcastPause(bool paused);
    void BroadcastQuit();
    void DestroyEverything();
    bool Walking() const { return walking_ > 0; }
    // The frame loop holds one for the whole frame, so DestroyImmediate from any hook,
    // coroutine, tween callback or delayed call is deferred to the end of the frame.
    struct WalkScope {
        World& world;
        explicit WalkScope(World& w) : world(w) { ++world.walking_; }
        ~WalkScope() { --world.walking_; }
        WalkScope(const WalkScope&) = delete;
        WalkScope& operator=(const WalkScope&) = delete;
    };
    double now_time = 0;  // scaled, for timed destroys

    // UI pointer and focus state.
    Ref<Selectable> pressed;
    Ref<InputField> focused;
    Ref<Dropdown> open_dropdown;
    Ref<ScrollList> dragging_list;
    Vec2 press_canvas{};
    float drag_start_offset = 0;
    bool dragged = false;

  private:
    void CollectComponents(std::vector<Ref<Component>>& out);
    // Runs one per-frame hook on every started, active and enabled component, in tree order.
    void RunFrameHook(void (Component::*hook)());
    // Brings the hooks of one component in line with its state (Awake once when first active,
    // OnEnable/OnDisable as it becomes active and enabled or not).
    void Sync(const Ref<Component>& c);
    void ClearUiState();
    void AwakeAndEnable(GameObject* root);
    void DestroyNow(GameObject* object);
    void DestroyComponentNow(Component* c);
    void NotifyDisable(GameObject* object);

    std::unique_ptr<Scene> active_;
    std::unique_ptr<Scene> persistent_;
    std::map<std::string, SceneBuilder, std::less<>> builders_;
    std::string pending_scene_;
    std::vector<Ref<GameObject>> destroy_queue_;
    std::vector<Ref<Component>> destroy_components_;
    std::vector<std::pair<Ref<GameObject>, double>> timed_destroys_;
    std::vector<Ref<Component>> batch_pending_;
    int batch_depth_ = 0;
    int walking_ = 0;
};

}  // namespace korvani::engine
