#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/event.h"
#include "engine/object.h"

namespace korvani::engine {

// A loaded scene: a name and its root objects in order. The persistent scene (named
// "DontDestroyOnLoad") holds the roots that survive scene changes. Owner: World.
class Scene {
  public:
    explicit Scene(std::string name) : name_(std::move(name)) {}
    const std::string& Name() const { return name_; }
    int RootCount() const { return static_cast<int>(roots_.size()); }
    GameObject* GetRoot(int index) const;
    std::vector<GameObject*> Roots() const;

  private:
    friend class World;
    friend class GameObject;
    std::string name_;
    std::vector<std::unique_ptr<GameObject>> roots_;
};

// Fills a freshly created scene: creates its objects (GameObject::Create with no parent puts
// them in the scene being built). Awake/OnEnable of what it builds run after it returns.
using SceneBuilder = std::function<void()>;

// Scene loading by name. LoadScene only asks: the change happens at the end of the current
// frame (the old scene's objects are destroyed, the builder runs, then the active scene change
// notice goes out with the old and new names). Static facade over the current Engine.
class SceneManager {
  public:
    static void RegisterScene(const std::string& name, SceneBuilder builder);
    static bool HasScene(std::string_view name);
    static void LoadScene(const std::string& name);
    static const std::string& ActiveSceneName();
    static Scene* ActiveScene();
    // (old name, new name); raised after the new scene is built and awake.
    static Event<const std::string&, const std::string&>& ActiveSceneChanged();
};

// For the few objects that live for the whole run: call from Awake. The first live instance is
// kept (and marked DontDestroyOnLoad); a later copy destroys its own object and false comes back,
// so the caller returns from Awake at once. With a plain pointer, clear it in OnDestroy.
//
//   void Awake() override { if (!KeepSingleton(instance_, this)) return; ... }
template <typename T>
bool KeepSingleton(T*& instance, T* self) {
    if (instance && instance != self && !instance->IsDestroyPending()) {
        GameObject::Destroy(self->GetGameObject());
        return false;
    }
    instance = self;
    GameObject::DontDestroyOnLoad(self->GetGameObject());
    return true;
}

// The same with a weak reference, for an instance that may be freed without clearing it.
template <typename T>
bool KeepSingleton(Ref<T>& instance, T* self) {
    T* live = instance.Get();
    if (live && live != self && !live->IsDestroyPending()) {
        GameObject::Destroy(self->GetGameObject());
        return false;
    }
    instance = self;
    GameObject::DontDestroyOnLoad(self->GetGameObject());
    return true;
}

}  // namespace korvani::engine
