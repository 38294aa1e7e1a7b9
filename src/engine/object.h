#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <typeinfo>
#include <unordered_map>
#include <vector>

#include "engine/coroutine.h"
#include "engine/math.h"

namespace korvani::engine {

class GameObject;
class Component;
class Scene;

// Shared by an object and every Ref to it; cleared when the object is freed.
struct ObjectLife {
    class Object* object = nullptr;
    bool destroy_pending = false;
};

// Base of GameObject and Component: identity and a life token that lets weak references,
// coroutines and tweens notice the object is gone. Not copyable through this base (copies are
// made by Instantiate). Main thread only.
class Object {
  public:
    Object();
    virtual ~Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    // True once Destroy has been asked for (the object still exists until the end of frame).
    bool IsDestroyPending() const { return life_->destroy_pending; }
    const std::shared_ptr<ObjectLife>& Life() const { return life_; }

  protected:
    std::shared_ptr<ObjectLife> life_;
};

// A weak reference to a GameObject or a component: Get() is null once the object is freed.
template <typename T>
class Ref {
  public:
    Ref() = default;
    Ref(T* object) : life_(object ? object->Life() : nullptr) {}  // NOLINT: implicit on purpose
    T* Get() const { return life_ && life_->object ? static_cast<T*>(life_->object) : nullptr; }
    T* operator->() const { return Get(); }
    explicit operator bool() const { return Get() != nullptr; }
    // Alive and not waiting to be destroyed.
    bool Usable() const { return Get() && !life_->destroy_pending; }
    void Reset() { life_.reset(); }

  private:
    std::shared_ptr<ObjectLife> life_;
};

// Maps the objects and components of a template to their copies while Instantiate runs, so a
// copied component can point at the copied children instead of the template's.
class CloneMap {
  public:
    void Add(const Object* from, Object* to) { map_[from] = to; }
    Object* Find(const Object* from) const {
        auto it = map_.find(from);
        return it == map_.end() ? nullptr : it->second;
    }
    // The copy of `p` when it was part of the copied tree, else `p` itself (outside references
    // stay as they are).
    template <typename T>
    T* Remap(T* p) const {
        if (!p) return p;
        Object* found = Find(p);
        return found ? static_cast<T*>(found) : p;
    }
    template <typename T>
    void RemapInPlace(T*& p) const {
        p = Remap(p);
    }
    template <typename T>
    void RemapInPlace(Ref<T>& r) const {
        r = Remap(r.Get());
    }

  private:
    std::unordered_map<const Object*, Object*> map_;
};

// A part attached to a GameObject: widgets, colliders and game behaviours. Life cycle hooks run
// in this order: Awake (once, when the object is first active), OnEnable, Start (once, before
// the first FixedUpdate/Update), then every frame FixedUpdate (per physics step), Update,
// LateUpdate; OnDisable when the component or its object stops being active; OnDestroy once
// when destroyed (only if Awake ran). Coroutines started here stop when the object is
// deactivated or destroyed; delayed calls keep going on an inactive object and stop when the
// component is destroyed. Owner: its GameObject. Main thread only.
class Component : public Object {
  public:
    Component() = default;
    ~Component() override;

    GameObject* GetGameObject() const { return game_object_; }
    const std::string& Name() const;

    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    // Enabled and the object active in the hierarchy.
    bool IsActiveAndEnabled() const;

    // Deep copy for Instantiate. Behaviour<T> implements it with T's copy constructor; a
    // component that cannot be copied returns null and is left out of copies.
    virtual std::unique_ptr<Component> Clone() const = 0;
    // After a copy: point references into the copied tree at their copies (see CloneMap).
    virtual void RemapReferences(const CloneMap&) {}

    // Hooks.
    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void Start() {}
    virtual void FixedUpdate() {}
    virtual void Update() {}
    virtual void LateUpdate() {}
    virtual void OnDisable() {}
    virtual void OnDestroy() {}
    virtual void OnApplicationPause(bool /*paused*/) {}
    virtual void OnApplicationQuit() {}

    // Shortcuts to the owning object.
    template <typename T>
    T* GetComponent() const;
    template <typename T>
    T* GetComponentInChildren(bool include_inactive = false) const;

    // Timed sequences bound to this component's object (see coroutine.h). Starting one on an
    // inactive object does nothing and returns an empty handle.
    CoroutineHandle StartCoroutine(Coroutine co);
    void StopCoroutine(const CoroutineHandle& handle);
    void StopAllCoroutines();

    // Delayed and repeating calls by name. DefineMethod registers what a name calls; the
    // overloads taking a function define and schedule in one go. Times are scaled game time;
    // a repeating call with period <= 0 runs once.
    void DefineMethod(const std::string& name, std::function<void()> fn);
    void Invoke(const std::string& name, float delay_s);
    void Invoke(const std::string& name, float delay_s, std::function<void()> fn);
    void InvokeRepeating(const std::string& name, float delay_s, float period_s);
    void InvokeRepeating(const std::string& name, float delay_s, float period_s,
                         std::function<void()> fn);
    void CancelInvoke(const std::string& name);
    void CancelInvoke();
    bool IsInvoking(const std::string& name) const;
    bool IsInvoking() const;

  protected:
    // Copies made by Clone carry over only the enabled flag; everything bound to the live
    // object (owner, life, hook state, defined methods) starts fresh. A derived class's own
    // members are copied by its copy constructor: std::function and Event members bound to the
    // original should be left out there.
    Component(const Component& other);

  private:
    friend class GameObject;
    friend class World;
    GameObject* game_object_ = nullptr;
    bool enabled_ = true;
    bool awoken_ = false;
    bool started_ = false;
    bool enabled_notified_ = false;  // OnEnable ran without a matching OnDisable
    bool deferred_ = false;          // attached inside a batch: hooks wait for its end
    std::map<std::string, std::function<void()>> methods_;
};

// CRTP base that gives a component its Clone through its copy constructor.
template <typename Derived, typename Base = Component>
class Behaviour : public Base {
  public:
    std::unique_ptr<Component> Clone() const override {
        return std::make_unique<Derived>(static_cast<const Derived&>(*this));
    }

  protected:
    Behaviour() = default;
    Behaviour(const Behaviour&) = default;
};

// How SetParent treats the transform.
enum class KeepWorld { kNo, kYes };

// A node of the scene tree with its transform (local position, Euler rotation in degrees and
// scale relative to the parent) and its components. Children are ordered; the order is the
// drawing order among siblings. A root belongs to a scene; a child to its parent. Objects are
// created with GameObject::Create, copied with Instantiate and freed with Destroy (end of
// frame) or DestroyImmediate. Owner: the parent (or the scene for roots). Main thread only.
class GameObject : public Object {
  public:
    // A new active object under `parent`, or a root of the active scene when parent is null.
    static GameObject* Create(std::string name, GameObject* parent = nullptr);
    // Deep copy of `original` (objects and components) named original's name + "(Clone)";
    // placed under `parent`, or next to the original (same parent) when parent is null. Awake
    // runs for the copy's active components once the whole copy exists.
    static GameObject* Instantiate(const GameObject* original, GameObject* parent = nullptr);
    static GameObject* Instantiate(const GameObject* original, GameObject* parent,
                                   KeepWorld keep_world);
    // Freed at the end of the current frame, with its children. Safe to call twice.
    static void Destroy(GameObject* object);
    static void Destroy(GameObject* object, float delay_s);
    static void Destroy(Component* component);
    // Freed at once; called while the frame loop walks the tree it becomes a Destroy.
    static void DestroyImmediate(GameObject* object);
    // Survives every later scene change (moves a root, or the root of `object`, to the
    // persistent scene).
    static void DontDestroyOnLoad(GameObject* object);

    // Search among active objects of every loaded scene (the persistent one included). Find
    // takes a name or a path "A/B/C" from a root.
    static GameObject* Find(std::string_view name_or_path);
    static GameObject* FindWithTag(std::string_view tag);
    static std::vector<GameObject*> FindGameObjectsWithTag(std::string_view tag);
    template <typename T>
    static T* FindObjectOfType(bool include_inactive = false);
    template <typename T>
    static std::vector<T*> FindObjectsOfType(bool include_inactive = false);

    ~GameObject() override;

    const std::string& Name() const { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }
    const std::string& Tag() const { return tag_; }
    void SetTag(std::string tag) { tag_ = std::move(tag); }
    bool CompareTag(std::string_view tag) const { return tag_ == tag; }

    bool ActiveSelf() const { return active_self_; }
    bool ActiveInHierarchy() const;
    void SetActive(bool active);

    // Hierarchy.
    GameObject* Parent() const { return parent_; }
    GameObject* Root();
    void SetParent(GameObject* parent, KeepWorld keep_world = KeepWorld::kNo);
    int ChildCount() const { return static_cast<int>(children_.size()); }
    GameObject* GetChild(int index) const;  // null when out of range
    int SiblingIndex() const;
    void SetSiblingIndex(int index);
    void SetAsLastSibling();
    void SetAsFirstSibling();
    // A direct child by name, or a path "A/B" below this object; inactive children included.
    GameObject* FindChild(std::string_view name_or_path) const;
    // Depth-first search below this object (not itself); inactive included.
    GameObject* FindInChildren(std::string_view name) const;
    bool IsChildOf(const GameObject* ancestor) const;
    Scene* GetScene() const;

    // Transform.
    Vec3 LocalPosition() const { return local_position_; }
    void SetLocalPosition(Vec3 p) { local_position_ = p; }
    Vec3 LocalScale() const { return local_scale_; }
    void SetLocalScale(Vec3 s) { local_scale_ = s; }
    void SetLocalScale(float s) { local_scale_ = {s, s, s}; }
    Vec3 LocalEulerAngles() const { return local_euler_; }
    void SetLocalEulerAngles(Vec3 degrees) { local_euler_ = degrees; }
    Vec3 Position() const;  // world
    void SetPosition(Vec3 world);
    Vec3 LossyScale() const;
    // Angle of this object's x axis around the world y axis (degrees), as drawn from above.
    float WorldYaw() const;
    Vec3 TransformPoint(Vec3 local) const;
    Vec3 InverseTransformPoint(Vec3 world) const;

    // Components.
    template <typename T, typename... Args>
    T* AddComponent(Args&&... args) {
        auto c = std::make_unique<T>(std::forward<Args>(args)...);
        T* raw = c.get();
        Attach(std::move(c));
        return raw;
    }
    template <typename T>
    T* GetComponent() const {
        for (const auto& c : components_)
            if (auto* t = dynamic_cast<T*>(c.get())) return t;
        return nullptr;
    }
    template <typename T>
    std::vector<T*> GetComponents() const {
        std::vector<T*> out;
        for (const auto& c : components_)
            if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
        return out;
    }
    // This object first, then depth first; inactive objects skipped unless asked for.
    template <typename T>
    T* GetComponentInChildren(bool include_inactive = false) const {
        if (!include_inactive && !ActiveInHierarchy()) return nullptr;
        if (T* t = GetComponent<T>()) return t;
        for (const auto& ch : children_)
            if (T* t = ch->GetComponentInChildren<T>(include_inactive)) return t;
        return nullptr;
    }
    template <typename T>
    std::vector<T*> GetComponentsInChildren(bool include_inactive = false) const {
        std::vector<T*> out;
        CollectInChildren<T>(out, include_inactive);
        return out;
    }
    template <typename T>
    T* GetComponentInParent() const {
        for (const GameObject* g = this; g; g = g->parent_)
            if (T* t = g->GetComponent<T>()) return t;
        return nullptr;
    }
    const std::vector<std::unique_ptr<Component>>& Components() const { return components_; }

    // Visit this object and every descendant depth first (pre-order).
    void Walk(const std::function<void(GameObject*)>& fn);

  private:
    friend class World;
    friend class Component;
    friend class Scene;
    GameObject() = default;
    void Attach(std::unique_ptr<Component> c);
    static void CopyInto(const GameObject* from, GameObject* to, CloneMap& map,
                         std::vector<Component*>& copies);
    template <typename T>
    void CollectInChildren(std::vector<T*>& out, bool include_inactive) const {
        if (!include_inactive && !ActiveInHierarchy()) return;
        for (const auto& c : components_)
            if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
        for (const auto& ch : children_)
            ch->CollectInChildren<T>(out, include_inactive);
    }

    std::string name_;
    std::string tag_ = "Untagged";
    bool active_self_ = true;
    GameObject* parent_ = nullptr;
    Scene* scene_ = nullptr;  // for roots
    std::vector<std::unique_ptr<GameObject>> children_;
    std::vector<std::unique_ptr<Component>> components_;
    Vec3 local_position_{};
    Vec3 local_scale_ = Vec3::One();
    Vec3 local_euler_{};
};

template <typename T>
T* Component::GetComponent() const {
    return game_object_ ? game_object_->GetComponent<T>() : nullptr;
}
template <typename T>
T* Component::GetComponentInChildren(bool include_inactive) const {
    return game_object_ ? game_object_->GetComponentInChildren<T>(include_inactive) : nullptr;
}

// The roots of every loaded scene in walking order, for FindObjectOfType.
std::vector<GameObject*> AllRoots();

template <typename T>
T* GameObject::FindObjectOfType(bool include_inactive) {
    for (GameObject* root : AllRoots())
        if (T* t = root->GetComponentInChildren<T>(include_inactive)) return t;
    return nullptr;
}

template <typename T>
std::vector<T*> GameObject::FindObjectsOfType(bool include_inactive) {
    std::vector<T*> out;
    for (GameObject* root : AllRoots()) {
        auto found = root->GetComponentsInChildren<T>(include_inactive);
        out.insert(out.end(), found.begin(), found.end());
    }
    return out;
}

}  // namespace korvani::engine
