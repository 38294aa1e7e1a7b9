/*
 * Runs the life cycle of scenes, objects and components, from creation to destruction. Attaching,
 * enabling and activating lead to Sync, which compares a component's state with the hooks already
 * sent. Destruction usually takes two steps: a request marks and queues, then FlushDestroys runs
 * the last hooks and frees the memory. Walks and destroys raise walking_, which turns
 * DestroyImmediate into such a request. Parents and scenes own objects through unique_ptr lists,
 * while the walks hold weak references and resolve them before use.
 */
#include "engine/world.h"

#include <spdlog/spdlog.h>

#include <algorithm>

#include "engine/engine.h"
#include "engine/invoke.h"
#include "engine/ui.h"

namespace korvani::engine {
namespace {

// Lists an object's own components before those of its children, which sets the hook order.
void CollectSubtree(GameObject* g, std::vector<Ref<Component>>& out) {
    for (const auto& c : g->Components())
        out.emplace_back(c.get());
    for (int i = 0; i < g->ChildCount(); ++i)
        CollectSubtree(g->GetChild(i), out);
}

void MarkPending(GameObject* g) {
    g->Life()->destroy_pending = true;
    for (const auto& c : g->Components())
        c->Life()->destroy_pending = true;
    for (int i = 0; i < g->ChildCount(); ++i)
        MarkPending(g->GetChild(i));
}

// Counts walks so that DestroyImmediate inside a hook is turned into a deferred destroy.
struct WalkGuard {
    int& depth;
    explicit WalkGuard(int& d) : depth(d) { ++depth; }
    ~WalkGuard() { --depth; }
};

}  // namespace

GameObject* Scene::GetRoot(int index) const {
    if (index < 0 || index >= RootCount()) return nullptr;
    return roots_[static_cast<std::size_t>(index)].get();
}

std::vector<GameObject*> Scene::Roots() const {
    std::vector<GameObject*> out;
    out.reserve(roots_.size());
    for (const auto& r : roots_)
        out.push_back(r.get());
    return out;
}

World::World()
    : active_(std::make_unique<Scene>("")),
      persistent_(std::make_unique<Scene>("DontDestroyOnLoad")) {}

World::~World() = default;

std::vector<GameObject*> World::Roots() const {
    std::vector<GameObject*> out = active_->Roots();
    for (const auto& r : persistent_->roots_)
        out.push_back(r.get());
    return out;
}

void World::RegisterScene(const std::string& name, SceneBuilder builder) {
    builders_[name] = std::move(builder);
}

bool World::HasScene(std::string_view name) const {
    return builders_.find(name) != builders_.end();
}

// Only records the name. A later valid request replaces it; an unknown name leaves an earlier
// request in place.
void World::RequestLoad(const std::string& name) {
    if (!HasScene(name)) {
        spdlog::error("LoadScene: no scene named '{}'", name);
        return;
    }
    pending_scene_ = name;
}

void World::LoadRequestedScene() {
    if (pending_scene_.empty()) return;
    // Emptied before hooks run, so a RequestLoad made by OnDestroy, the builder or a scene_changed
    // listener is kept for the next load.
    const std::string name = std::exchange(pending_scene_, {});
    const std::string old = active_->Name();
    for (GameObject* root : active_->Roots())
        DestroyNow(root);
    active_ = std::make_unique<Scene>(name);
    // Safe to clear: anything in the old scene is gone; persistent UI may hold focus still.
    SceneBuilder builder = builders_[name];
    BeginBatch();
    if (builder) builder();
    EndBatch();
    spdlog::debug("scene '{}' -> '{}'", old, name);
    scene_changed.Invoke(old, name);
}

GameObject* World::NewObject(std::string name, GameObject* parent) {
    std::unique_ptr<GameObject> g(new GameObject());
    g->name_ = std::move(name);
    GameObject* raw = g.get();
    if (parent) {
        raw->parent_ = parent;
        parent->children_.push_back(std::move(g));
    } else {
        AddRoot(std::move(g), active_.get());
    }
    return raw;
}

void World::AddRoot(std::unique_ptr<GameObject> object, Scene* scene) {
    object->parent_ = nullptr;
    object->scene_ = scene;
    scene->roots_.push_back(std::move(object));
}

// Hands ownership to the caller, who must store the result, since dropping it frees the object and
// its children. Null if the object is in no list.
std::unique_ptr<GameObject> World::DetachFromParent(GameObject* object) {
    std::vector<std::unique_ptr<GameObject>>* list = nullptr;
    if (object->parent_)
        list = &object->parent_->children_;
    else if (object->scene_)
        list = &object->scene_->roots_;
    std::unique_ptr<GameObject> owned;
    if (list) {
        auto it = std::find_if(list->begin(), list->end(),
                               [object](const auto& p) { return p.get() == object; });
        if (it != list->end()) {
            owned = std::move(*it);
            list->erase(it);
        }
    }
    object->parent_ = nullptr;
    object->scene_ = nullptr;
    return owned;
}

void World::OnComponentAttached(Component* c) {
    // deferred_ makes Sync and RunStarts pass over the component until EndBatch clears it. Outside
    // a batch, Awake can run before this call returns.
    if (batch_depth_ > 0) {
        c->deferred_ = true;
        batch_pending_.emplace_back(c);
        return;
    }
    Ref<Component> r(c);
    Sync(r);
}

void World::Sync(const Ref<Component>& r) {
    Component* c = r.Get();
    if (!c || c->deferred_ || !c->game_object_) return;
    // enabled_ is not asked here, so a disabled component on an active object still gets Awake.
    // The flag is set before the call so that a nested Sync does not run it twice.
    if (c->game_object_->ActiveInHierarchy() && !c->awoken_ && !c->IsDestroyPending()) {
        c->awoken_ = true;
        c->Awake();
        // Awake may have destroyed the component or changed its state, so both are read again.
        c = r.Get();
        if (!c) return;
    }
    const bool active = c->game_object_->ActiveInHierarchy();
    const bool want = active && c->enabled_ && c->awoken_ && !c->IsDestroyPending();
    if (want && !c->enabled_notified_) {
        c->enabled_notified_ = true;
        c->OnEnable();
    } else if (!want && c->enabled_notified_) {
        c->enabled_notified_ = false;
        c->OnDisable();
    }
    // Coroutines stop when the object goes inactive; disabling just the component leaves them
    // running.
    c = r.Get();
    if (c && c->game_object_ && !c->game_object_->ActiveInHierarchy())
        Engine::Get().Coroutines().StopAllOf(c);
}

void World::OnActiveChanged(GameObject* object, bool was_active_in_hierarchy) {
    // Switching on a child under an inactive parent leaves it inactive in the hierarchy, false
    // before and after, so no hooks run.
    if (object->ActiveInHierarchy() == was_active_in_hierarchy) return;
    std::vector<Ref<Component>> comps;
    CollectSubtree(object, comps);
    for (const auto& r : comps)
        Sync(r);
}

void World::OnEnabledChanged(Component* c) {
    Sync(Ref<Component>(c));
}

void World::RequestDestroy(GameObject* object) {
    if (object->IsDestroyPending()) return;
    MarkPending(object);
    destroy_queue_.emplace_back(object);
}

void World::RequestDestroy(GameObject* object, double at_time) {
    // Not marked as pending, so the object keeps getting its hooks until now_time reaches at_time
    // and FlushDestroys turns the entry into a normal request.
    timed_destroys_.emplace_back(Ref<GameObject>(object), at_time);
}

void World::RequestDestroy(Component* c) {
    if (c->IsDestroyPending()) return;
    c->Life()->destroy_pending = true;
    destroy_components_.emplace_back(c);
}

void World::DestroyImmediate(GameObject* object) {
    if (walking_ > 0) {
        spdlog::debug("DestroyImmediate of '{}' during a walk: deferred", object->Name());
        RequestDestroy(object);
        return;
    }
    DestroyNow(object);
}

// Three passes over the subtree: OnDisable, then stopping coroutines and delayed calls, then
// OnDestroy for components that were awoken. The subtree is freed after the last pass, so
// OnDestroy can still reach its parent and children; the guard keeps DestroyImmediate in a hook
// from freeing part of it early.
void World::DestroyNow(GameObject* object) {
    Ref<GameObject> self(object);
    MarkPending(object);
    std::vector<Ref<Component>> comps;
    CollectSubtree(object, comps);
    {
        WalkGuard guard(walking_);
        for (const auto& r : comps) {
            Component* c = r.Get();
            if (c && c->enabled_notified_) {
                c->enabled_notified_ = false;
                c->OnDisable();
            }
        }
        for (const auto& r : comps) {
            if (Component* c = r.Get()) {
                Engine::Get().Coroutines().StopAllOf(c);
                Engine::Get().Invokes().CancelAll(c);
            }
        }
        for (const auto& r : comps) {
            Component* c = r.Get();
            if (c && c->awoken_) c->OnDestroy();
        }
    }
    if (!self.Get()) return;
    ClearUiState();
    std::unique_ptr<GameObject> owned = DetachFromParent(object);
    owned.reset();
}

void World::DestroyComponentNow(Component* c) {
    Ref<Component> r(c);
    {
        WalkGuard guard(walking_);
        if (c->enabled_notified_) {
            c->enabled_notified_ = false;
            c->OnDisable();
        }
        if (!r.Get()) return;
        Engine::Get().Coroutines().StopAllOf(c);
        Engine::Get().Invokes().CancelAll(c);
        if (c->awoken_) c->OnDestroy();
    }
    if (!r.Get()) return;
    GameObject* g = c->game_object_;
    if (!g) return;
    auto it = std::find_if(g->components_.begin(), g->components_.end(),
                           [c](const auto& p) { return p.get() == c; });
    if (it != g->components_.end()) g->components_.erase(it);
}

void World::FlushDestroys() {
    for (auto it = timed_destroys_.begin(); it != timed_destroys_.end();) {
        if (!it->first.Get()) {
            it = timed_destroys_.erase(it);
        } else if (it->second <= now_time + 1e-9) {
            RequestDestroy(it->first.Get());
            it = timed_destroys_.erase(it);
        } else {
            ++it;
        }
    }
    // Hooks run by a destroy may destroy more; keep going until nothing is left.
    for (int round = 0; round < 64 && (!destroy_queue_.empty() || !destroy_components_.empty());
         ++round) {
        // Moved out first, because hooks may add to the queue while the loop runs, and a growing
        // vector would invalidate its iterators.
        auto components = std::move(destroy_components_);
        destroy_components_.clear();
        for (const auto& r : components)
            if (Component* c = r.Get()) DestroyComponentNow(c);
        auto objects = std::move(destroy_queue_);
        destroy_queue_.clear();
        for (const auto& r : objects)
            if (GameObject* g = r.Get()) DestroyNow(g);
    }
}

void World::MakePersistent(GameObject* object) {
    // Given a child, the whole tree moves with its root. LoadRequestedScene destroys the active
    // scene's roots, so this one then survives.
    GameObject* root = object->Root();
    if (root->scene_ == persistent_.get()) return;
    AddRoot(DetachFromParent(root), persistent_.get());
}

void World::EndBatch() {
    // Nested batches end with the outermost one. The first loop clears deferred_ on the full list
    // before hooks run, so an Awake that activates another object of the batch finds its
    // components ready to sync.
    if (--batch_depth_ > 0) return;
    auto pending = std::move(batch_pending_);
    batch_pending_.clear();
    for (const auto& r : pending)
        if (Component* c = r.Get()) c->deferred_ = false;
    for (const auto& r : pending)
        Sync(r);
}

void World::CollectComponents(std::vector<Ref<Component>>& out) {
    out.clear();
    for (GameObject* root : Roots())
        CollectSubtree(root, out);
}

void World::RunStarts() {
    WalkGuard guard(walking_);
    std::vector<Ref<Component>> comps;
    // Start may create components that need a Start too. If A's Start creates B, pass 1 starts A,
    // pass 2 starts B, and pass 3 finds nothing and stops. A chain longer than 8 goes on at the
    // next call.
    for (int pass = 0; pass < 8; ++pass) {
        CollectComponents(comps);
        bool any = false;
        for (const auto& r : comps) {
            Component* c = r.Get();
            if (!c || c->IsDestroyPending() || c->started_ || !c->awoken_ || c->deferred_) continue;
            if (!c->IsActiveAndEnabled()) continue;
            c->started_ = true;
            any = true;
            c->Start();
        }
        if (!any) break;
    }
}

namespace {

// Unlike RunFrameHook this does not ask for started_, so pause and quit also reach components that
// are awake but have not had Start.
template <typename Fn>
void RunHook(World& w, std::vector<Ref<Component>>& comps, Fn fn) {
    (void)w;
    for (const auto& r : comps) {
        Component* c = r.Get();
        if (!c || c->IsDestroyPending() || !c->IsActiveAndEnabled()) continue;
        fn(c);
    }
}

}  // namespace

void World::RunFrameHook(void (Component::*hook)()) {
    WalkGuard guard(walking_);
    std::vector<Ref<Component>> comps;
    CollectComponents(comps);
    // State is tested just before each call, since an earlier hook in the same walk may have
    // disabled or destroyed the component. Components created during the walk are not in the
    // snapshot.
    for (const auto& r : comps) {
        Component* c = r.Get();
        if (!c || c->IsDestroyPending() || !c->started_ || !c->IsActiveAndEnabled()) continue;
        (c->*hook)();
    }
}

void World::RunFixedUpdate() {
    RunFrameHook(&Component::FixedUpdate);
}
void World::RunUpdate() {
    RunFrameHook(&Component::Update);
}
void World::RunLateUpdate() {
    RunFrameHook(&Component::LateUpdate);
}

void World::BroadcastPause(bool paused) {
    WalkGuard guard(walking_);
    std::vector<Ref<Component>> comps;
    CollectComponents(comps);
    RunHook(*this, comps, [paused](Component* c) {
        if (c->awoken_) c->OnApplicationPause(paused);
    });
}

void World::BroadcastQuit() {
    WalkGuard guard(walking_);
    std::vector<Ref<Component>> comps;
    CollectComponents(comps);
    RunHook(*this, comps, [](Component* c) {
        if (c->awoken_) c->OnApplicationQuit();
    });
}

void World::DestroyEverything() {
    // OnDestroy may create new roots, so they are read again, for up to 8 rounds.
    for (int round = 0; round < 8; ++round) {
        auto roots = Roots();
        if (roots.empty()) break;
        for (GameObject* r : roots)
            DestroyNow(r);
    }
    destroy_queue_.clear();
    destroy_components_.clear();
}

void World::ClearUiState() {
    // References are weak; nothing to do beyond dropping dead ones.
    if (!pressed.Get()) pressed.Reset();
    if (!focused.Get()) focused.Reset();
    if (!open_dropdown.Get()) open_dropdown.Reset();
    if (!dragging_list.Get()) dragging_list.Reset();
}

}  // namespace korvani::engine
