/*
 * Implements the scene tree: life tokens, component timing calls, and the creation, copying,
 * search, reparenting and transforms of GameObjects. Ownership runs downwards through unique_ptr
 * lists, from a scene to its roots and from a parent to its children and components, while parent_
 * and game_object_ are plain pointers back up. Changes to activity, attachment and lifetime are
 * handed to the World, and timed calls to the engine's coroutine and invoke schedulers. World
 * transforms and effective activity are not stored; they are worked out by walking up the parents
 * on each call.
 */
#include "engine/object.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/engine.h"
#include "engine/invoke.h"
#include "engine/transform_math.h"
#include "engine/world.h"

namespace korvani::engine {
namespace {

World& TheWorld() {
    return Engine::Get().GetWorld();
}

Affine LocalAffine(const GameObject* g) {
    return Affine::FromTrs(g->LocalPosition(), g->LocalEulerAngles(), g->LocalScale());
}

// Starts from the object's own transform and multiplies each ancestor on from the left, so the
// root's transform is applied last. The cost grows with depth, as nothing is cached.
Affine WorldAffine(const GameObject* g) {
    Affine a = LocalAffine(g);
    for (const GameObject* p = g->Parent(); p; p = p->Parent())
        a = LocalAffine(p) * a;
    return a;
}

// Empty parts are dropped, so "/A//B/" gives "A" and "B". The parts are views into the caller's
// text and must not outlive it.
std::vector<std::string_view> SplitPath(std::string_view path) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t slash = path.find('/', start);
        if (slash == std::string_view::npos) slash = path.size();
        if (slash > start) parts.push_back(path.substr(start, slash - start));
        start = slash + 1;
    }
    return parts;
}

GameObject* FindActiveByName(GameObject* g, std::string_view name) {
    // An inactive object hides its whole subtree, so the search can stop here.
    if (!g->ActiveInHierarchy()) return nullptr;
    if (g->Name() == name) return g;
    for (int i = 0; i < g->ChildCount(); ++i)
        if (GameObject* f = FindActiveByName(g->GetChild(i), name)) return f;
    return nullptr;
}

void CollectTagged(GameObject* g, std::string_view tag, std::vector<GameObject*>& out) {
    if (!g->ActiveInHierarchy()) return;
    if (g->CompareTag(tag)) out.push_back(g);
    for (int i = 0; i < g->ChildCount(); ++i)
        CollectTagged(g->GetChild(i), tag, out);
}

}  // namespace

Object::Object() : life_(std::make_shared<ObjectLife>()) {
    life_->object = this;
}

Object::~Object() {
    // This base destructor runs after the derived ones, so a Ref still finds the object while
    // those run. The token itself lives on until the last Ref lets go.
    life_->object = nullptr;
}

// ---------------------------------------------------------------- Component

// Defined methods are not copied: their functions are bound to the original component.
Component::Component(const Component& other) : Object(), enabled_(other.enabled_) {}

Component::~Component() = default;

const std::string& Component::Name() const {
    // A static string lets the method return a reference even when the component has no object
    // yet.
    static const std::string kEmpty;
    return game_object_ ? game_object_->Name() : kEmpty;
}

void Component::SetEnabled(bool enabled) {
    if (enabled_ == enabled) return;
    enabled_ = enabled;
    if (game_object_ && Engine::Current()) TheWorld().OnEnabledChanged(this);
}

bool Component::IsActiveAndEnabled() const {
    return enabled_ && game_object_ && game_object_->ActiveInHierarchy();
}

CoroutineHandle Component::StartCoroutine(Coroutine co) {
    // Only the object's activity counts here, so a disabled component on an active object can
    // still start a coroutine.
    if (!game_object_ || !game_object_->ActiveInHierarchy() || IsDestroyPending()) {
        spdlog::warn("coroutine not started: object '{}' is inactive", Name());
        return {};
    }
    return Engine::Get().Coroutines().Start(std::move(co), this);
}

void Component::StopCoroutine(const CoroutineHandle& handle) {
    Engine::Get().Coroutines().Stop(handle);
}

void Component::StopAllCoroutines() {
    Engine::Get().Coroutines().StopAllOf(this);
}

void Component::DefineMethod(const std::string& name, std::function<void()> fn) {
    // Redefining a name affects later scheduling only; entries already scheduled hold their own
    // copy of the function.
    methods_[name] = std::move(fn);
}

void Component::Invoke(const std::string& name, float delay_s) {
    // A period of 0 makes the scheduler retire the entry when it runs.
    InvokeRepeating(name, delay_s, 0);
}

void Component::Invoke(const std::string& name, float delay_s, std::function<void()> fn) {
    DefineMethod(name, std::move(fn));
    Invoke(name, delay_s);
}

void Component::InvokeRepeating(const std::string& name, float delay_s, float period_s) {
    auto it = methods_.find(name);
    if (it == methods_.end()) {
        spdlog::warn("Invoke: '{}' has no method named '{}'", Name(), name);
        return;
    }
    Engine& e = Engine::Get();
    // A negative delay counts as 0. Names are not merged: scheduling one twice makes two entries
    // that both run, and CancelInvoke(name) cancels both.
    e.Invokes().Schedule(this, name, e.TimeRef().time + std::max(0.0f, delay_s), period_s,
                         it->second);
}

void Component::InvokeRepeating(const std::string& name, float delay_s, float period_s,
                                std::function<void()> fn) {
    DefineMethod(name, std::move(fn));
    InvokeRepeating(name, delay_s, period_s);
}

void Component::CancelInvoke(const std::string& name) {
    Engine::Get().Invokes().Cancel(this, name);
}
void Component::CancelInvoke() {
    Engine::Get().Invokes().CancelAll(this);
}
bool Component::IsInvoking(const std::string& name) const {
    return Engine::Get().Invokes().IsInvoking(this, name);
}
bool Component::IsInvoking() const {
    return Engine::Get().Invokes().IsInvoking(this);
}

// ---------------------------------------------------------------- GameObject

GameObject* GameObject::Create(std::string name, GameObject* parent) {
    return TheWorld().NewObject(std::move(name), parent);
}

GameObject* GameObject::Instantiate(const GameObject* original, GameObject* parent) {
    return Instantiate(original, parent, KeepWorld::kNo);
}

GameObject* GameObject::Instantiate(const GameObject* original, GameObject* parent,
                                    KeepWorld keep_world) {
    if (!original) return nullptr;
    World& w = TheWorld();
    // Components attached inside the batch have their hooks held back until EndBatch, so Awake
    // sees the complete tree with its references already remapped.
    w.BeginBatch();
    GameObject* copy = w.NewObject(original->name_, parent ? parent : original->parent_);
    if (!parent && !original->parent_ && original->scene_ && copy->scene_ != original->scene_) {
        // Next to a root of the persistent scene: stay in that scene.
        w.AddRoot(w.DetachFromParent(copy), original->scene_);
    }
    CloneMap map;
    std::vector<Component*> copies;
    CopyInto(original, copy, map, copies);
    // CopyInto has just written the original's plain name over the copy, so the suffix must be
    // added after it.
    copy->name_ = original->name_ + "(Clone)";
    // Remapping waits for the full copy because a component may refer to an object that comes
    // later in the tree and was not in the map when it was cloned.
    for (Component* c : copies)
        c->RemapReferences(map);
    // Only the position is kept; the copy's rotation and scale stay local and so follow the new
    // parent.
    if (keep_world == KeepWorld::kYes && parent) copy->SetPosition(original->Position());
    w.EndBatch();
    return copy;
}

void GameObject::CopyInto(const GameObject* from, GameObject* to, CloneMap& map,
                          std::vector<Component*>& copies) {
    map.Add(from, to);
    to->name_ = from->name_;
    to->tag_ = from->tag_;
    to->active_self_ = from->active_self_;
    to->local_position_ = from->local_position_;
    to->local_scale_ = from->local_scale_;
    to->local_euler_ = from->local_euler_;
    for (const auto& c : from->components_) {
        std::unique_ptr<Component> cc = c->Clone();
        // A component left out here is not in the map either, so references to it keep pointing at
        // the original.
        if (!cc) continue;
        map.Add(c.get(), cc.get());
        copies.push_back(cc.get());
        to->Attach(std::move(cc));
    }
    for (const auto& ch : from->children_) {
        // The constructor is private, which rules out make_unique.
        std::unique_ptr<GameObject> child(new GameObject());
        GameObject* raw = child.get();
        // The child is linked in before the recursion, so components attached further down already
        // have their full chain of ancestors.
        raw->parent_ = to;
        to->children_.push_back(std::move(child));
        CopyInto(ch.get(), raw, map, copies);
    }
}

void GameObject::Destroy(GameObject* object) {
    if (object && Engine::Current()) TheWorld().RequestDestroy(object);
}

void GameObject::Destroy(GameObject* object, float delay_s) {
    if (!object || !Engine::Current()) return;
    if (delay_s <= 0) return Destroy(object);
    // With game time at 12 and a delay of 3, the request is due at 15. Zero or negative delays
    // took the plain path above.
    TheWorld().RequestDestroy(object, Engine::Get().TimeRef().time + delay_s);
}

void GameObject::Destroy(Component* component) {
    if (component && Engine::Current()) TheWorld().RequestDestroy(component);
}

void GameObject::DestroyImmediate(GameObject* object) {
    if (object && Engine::Current()) TheWorld().DestroyImmediate(object);
}

void GameObject::DontDestroyOnLoad(GameObject* object) {
    if (object && Engine::Current()) TheWorld().MakePersistent(object);
}

std::vector<GameObject*> AllRoots() {
    if (!Engine::Current()) return {};
    return TheWorld().Roots();
}

GameObject* GameObject::Find(std::string_view name_or_path) {
    // A slash changes the search: "B" matches at any depth, while "A/B" must start at a root. Even
    // "A/" looks at roots only.
    if (name_or_path.find('/') != std::string_view::npos) {
        auto parts = SplitPath(name_or_path);
        if (parts.empty()) return nullptr;
        for (GameObject* root : AllRoots()) {
            if (root->Name() != parts[0]) continue;
            GameObject* g = root;
            for (std::size_t i = 1; g && i < parts.size(); ++i)
                g = g->FindChild(parts[i]);
            // Activity is checked once at the end, which covers the ancestors too. On failure the
            // loop goes on, since another root may have the same name.
            if (g && g->ActiveInHierarchy()) return g;
        }
        return nullptr;
    }
    for (GameObject* root : AllRoots())
        if (GameObject* g = FindActiveByName(root, name_or_path)) return g;
    return nullptr;
}

GameObject* GameObject::FindWithTag(std::string_view tag) {
    auto all = FindGameObjectsWithTag(tag);
    return all.empty() ? nullptr : all.front();
}

std::vector<GameObject*> GameObject::FindGameObjectsWithTag(std::string_view tag) {
    std::vector<GameObject*> out;
    for (GameObject* root : AllRoots())
        CollectTagged(root, tag, out);
    return out;
}

GameObject::~GameObject() {
    // Children first, then components: a component's destructor may still look at children.
    children_.clear();
    components_.clear();
}

bool GameObject::ActiveInHierarchy() const {
    for (const GameObject* g = this; g; g = g->parent_)
        if (!g->active_self_) return false;
    return true;
}

void GameObject::SetActive(bool active) {
    if (active_self_ == active) return;
    // The effective state must be read before the flag changes, because the World is given the old
    // value to compare with.
    const bool was = ActiveInHierarchy();
    active_self_ = active;
    if (Engine::Current()) TheWorld().OnActiveChanged(this, was);
}

GameObject* GameObject::Root() {
    GameObject* g = this;
    while (g->parent_)
        g = g->parent_;
    return g;
}

void GameObject::SetParent(GameObject* parent, KeepWorld keep_world) {
    if (parent == parent_) return;
    // The walk starts at the new parent itself, so parenting an object to itself is refused too. A
    // cycle would make every loop over parent_ endless.
    for (GameObject* p = parent; p; p = p->parent_)
        if (p == this) {
            spdlog::error("SetParent: '{}' cannot become a child of its own descendant", name_);
            return;
        }
    World& w = TheWorld();
    // Position, activity and scene all depend on the old ancestors, so they are read before the
    // object is detached.
    const Vec3 world_pos = Position();
    const bool was = ActiveInHierarchy();
    Scene* scene = Root()->scene_;
    std::unique_ptr<GameObject> self = w.DetachFromParent(this);
    if (parent) {
        parent_ = parent;
        parent->children_.push_back(std::move(self));
    } else {
        // An object that becomes a root stays in the scene of its former root.
        w.AddRoot(std::move(self), scene ? scene : w.ActiveScene());
    }
    if (keep_world == KeepWorld::kYes) SetPosition(world_pos);
    // The World hears of the move only if it changed the effective state, as when an active object
    // goes under an inactive parent.
    if (was != ActiveInHierarchy()) w.OnActiveChanged(this, was);
}

GameObject* GameObject::GetChild(int index) const {
    if (index < 0 || index >= ChildCount()) return nullptr;
    return children_[static_cast<std::size_t>(index)].get();
}

int GameObject::SiblingIndex() const {
    // The last choice, children_, only gives the reference something to bind to; the next line
    // returns before it is used.
    const auto& list = parent_ ? parent_->children_ : scene_ ? scene_->roots_ : children_;
    if (!parent_ && !scene_) return 0;
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i].get() == this) return static_cast<int>(i);
    return 0;
}

void GameObject::SetSiblingIndex(int index) {
    if (!parent_ && !scene_) return;
    auto& list = parent_ ? parent_->children_ : scene_->roots_;
    auto it =
        std::find_if(list.begin(), list.end(), [this](const auto& p) { return p.get() == this; });
    if (it == list.end()) return;
    std::unique_ptr<GameObject> self = std::move(*it);
    list.erase(it);
    // The index counts positions after removal: moving A to 2 in A, B, C, D leaves B, C, D and
    // gives B, C, A, D. An index equal to the size appends.
    index = std::clamp(index, 0, static_cast<int>(list.size()));
    list.insert(list.begin() + index, std::move(self));
}

void GameObject::SetAsLastSibling() {
    // The huge index relies on the clamp in SetSiblingIndex to land at the end.
    SetSiblingIndex(1 << 30);
}
void GameObject::SetAsFirstSibling() {
    SetSiblingIndex(0);
}

GameObject* GameObject::FindChild(std::string_view name_or_path) const {
    const GameObject* g = this;
    // Each step takes the first child with a matching name and never backtracks, so a second child
    // of that name is not tried when the rest of the path fails.
    for (std::string_view part : SplitPath(name_or_path)) {
        const GameObject* next = nullptr;
        for (const auto& ch : g->children_)
            if (ch->name_ == part) {
                next = ch.get();
                break;
            }
        if (!next) return nullptr;
        g = next;
    }
    // A path with no parts, such as "" or "/", gives null rather than this object.
    return g == this ? nullptr : const_cast<GameObject*>(g);
}

GameObject* GameObject::FindInChildren(std::string_view name) const {
    for (const auto& ch : children_) {
        if (ch->name_ == name) return ch.get();
        // A child's whole subtree is searched before its next sibling, so a deep match can win
        // over a later direct child.
        if (GameObject* f = ch->FindInChildren(name)) return f;
    }
    return nullptr;
}

// An object counts as a child of itself, and a null ancestor gives false.
bool GameObject::IsChildOf(const GameObject* ancestor) const {
    for (const GameObject* g = this; g; g = g->parent_)
        if (g == ancestor) return true;
    return false;
}

Scene* GameObject::GetScene() const {
    const GameObject* g = this;
    while (g->parent_)
        g = g->parent_;
    return g->scene_;
}

Vec3 GameObject::Position() const {
    return WorldAffine(this).t;
}

void GameObject::SetPosition(Vec3 world) {
    if (!parent_) {
        local_position_ = world;
        return;
    }
    // Undoes the parent's transform: under an unrotated parent at x = 10 with scale 2, world x =
    // 14 becomes local x = 2.
    local_position_ = WorldAffine(parent_).Inverse().Apply(world);
}

// Multiplies the scales component by component and ignores rotation, so it is only approximate
// when a rotated object sits under an unevenly scaled parent.
Vec3 GameObject::LossyScale() const {
    Vec3 s = local_scale_;
    for (const GameObject* p = parent_; p; p = p->parent_)
        s = Vec3::Scale(s, p->local_scale_);
    return s;
}

float GameObject::WorldYaw() const {
    Affine a = WorldAffine(this);
    // Measures where the local x axis ends up: pointing along world -z, with m[2][0] = -1 and
    // m[0][0] = 0, it gives 90 degrees.
    return std::atan2(-a.m[2][0], a.m[0][0]) * 180.0f / std::numbers::pi_v<float>;
}

Vec3 GameObject::TransformPoint(Vec3 local) const {
    return WorldAffine(this).Apply(local);
}

Vec3 GameObject::InverseTransformPoint(Vec3 world) const {
    return WorldAffine(this).Inverse().Apply(world);
}

void GameObject::Attach(std::unique_ptr<Component> c) {
    Component* raw = c.get();
    // The owner is set before the World is told, so the component can already reach its object by
    // then.
    raw->game_object_ = this;
    components_.push_back(std::move(c));
    if (Engine::Current()) TheWorld().OnComponentAttached(raw);
}

void GameObject::Walk(const std::function<void(GameObject*)>& fn) {
    fn(this);
    // Indexing and rereading the size let fn append children during the walk, and those are
    // visited too. Removing or reordering siblings from fn can make the walk skip or repeat some.
    for (std::size_t i = 0; i < children_.size(); ++i)
        children_[i]->Walk(fn);
}

}  // namespace korvani::engine
