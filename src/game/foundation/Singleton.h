#pragma once
// The single-instance bases of the game's managers.
//
// ComponentSingleton<T>: the one T in the game scene, reached as T::instance(). A lookup registers the first
// active T it finds (or, while creation is allowed, a fresh object named after T carrying one); a second T
// removes its own object as soon as its creation hook runs. Immortal<T> is the same for a manager that
// outlives scene loads.
//
// Duplicates are removed "at once" in the sense that matters to play: the object is deactivated in the call
// (no lookup, update or routine reaches it again) and freed at the end of the frame. Freeing it inside its
// own creation hook would pull the object out from under the engine call that is adding or activating it.
#include "engine/core/World.h"

#include <functional>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

namespace chiefdom {

// Objects marked to survive scene loads. The world keeps the marks; whatever unloads a scene keeps the marked
// roots (the game has one scene, so nothing unloads yet).
class SceneSurvival final : public WorldSystem {
public:
    explicit SceneSurvival(World&) {}
    void Mark(GameObject& object);
    bool IsMarked(const GameObject& object) const;
    void OnObjectDestroyed(GameObject& object) override;

private:
    std::vector<Ref<GameObject>> marked_;
};

// Marks a root object (and so its tree) to survive scene loads.
void DontDestroyOnLoad(GameObject& object);
bool IsDontDestroyOnLoad(const GameObject& object);

// Runs the quit handler of every singleton class used so far: no lookup creates a manager afterwards. The
// front ends call it when the app is about to quit (window closed, Esc twice, the end of a headless run,
// SIGTERM), before the game's objects are torn down; it runs once per process, later calls do nothing.
void ApplicationQuit();

namespace detail {
// The name a singleton's object gets and its log lines use: the registered component name, else the class
// name without namespaces.
std::string SingletonTypeName(const std::type_info& type);
void AddQuitHandler(void (*handler)());
void LogSingletonLookupError(std::string_view base, const std::type_info& type);
void RemoveDuplicate(GameObject& object);
} // namespace detail

template <class T>
class ComponentSingleton : public Component {
public:
    // The registered T; finds or creates it on first use. nullptr (logged) when there is none and none may
    // be created.
    static T* instance();
    // Whether a T is registered now; never searches or creates.
    static bool IsInstance() { return state().m_Instance.get() != nullptr; }
    // The quit handler: creation stays off for the rest of the process and the registration is cleared.
    static void OnApplicationQuit();
    // Whether a missing instance may be created on demand.
    static bool CanCreate() { return state().canCreate; }

    // Registration: the first T registers, a later one removes its object.
    virtual void Init();
    // A manager's asynchronous start-up step; `action` runs once when it is done (here: at once).
    virtual void Load(std::function<void()> action) {
        if (action) action();
    }

    // Cached at registration; empty for an instance the lookup registered before its creation hook ran.
    int InstanceID() const { return instanceID_; }
    Transform* transformS() const { return transformS_.get(); }
    GameObject* gameObjectS() const { return gameObjectS_.get(); }

    // The creation hook. A manager that overrides it without calling it is registered only by a lookup.
    void Awake() override { Init(); }
    // The destruction hook: the registered instance clears its registration. Overrides call it.
    void OnDestroy() override;

protected:
    ComponentSingleton() = default;

private:
    struct State {
        Ref<T> m_Instance;
        bool canCreate = true;
        State() { detail::AddQuitHandler(&ComponentSingleton::OnApplicationQuit); }
    };
    static State& state() {
        static State s;
        return s;
    }

    int instanceID_ = 0;
    Ref<Transform> transformS_;
    Ref<GameObject> gameObjectS_;
};

template <class T>
class Immortal : public Component {
public:
    static T* instance();
    static bool IsInstance() { return state().m_Instance.get() != nullptr; }
    // Creation stays off for the rest of the process; the registration stays.
    static void OnApplicationQuit() { state().canCreate = false; }
    static bool CanCreate() { return state().canCreate; }

    // Registers the first T (a root object also survives scene loads, and OnInit runs); a later T removes its
    // object.
    void Init();
    // Runs once, right after registration.
    virtual void OnInit() {}

    // Cached at registration (the transform and scene object are the component's own).
    int InstanceID() const { return instanceID_; }

    void Awake() override { Init(); }

protected:
    Immortal() = default;

private:
    struct State {
        Ref<T> m_Instance;
        bool canCreate = true;
        State() { detail::AddQuitHandler(&Immortal::OnApplicationQuit); }
    };
    static State& state() {
        static State s;
        return s;
    }

    int instanceID_ = 0;
};

// ---------------------------------------------------------------------------------------------

template <class T>
T* ComponentSingleton<T>::instance() {
    State& s = state();
    if (T* registered = s.m_Instance.get()) return registered;
    World* world = World::current();
    T* found = world ? world->template FindObjectOfType<T>() : nullptr;
    if (found) {
        s.m_Instance = found;
    } else {
        if (s.canCreate && world) {
            GameObject& object = world->CreateGameObject(detail::SingletonTypeName(typeid(T)));
            object.template AddComponent<T>(); // its creation hook registers it
        }
        if (!s.m_Instance) {
            detail::LogSingletonLookupError("ComponentSingleton", typeid(T));
            return nullptr;
        }
    }
    // A manager found before its own creation hook ran is initialised on first access.
    if (found) found->Init();
    return s.m_Instance.get();
}

template <class T>
void ComponentSingleton<T>::OnApplicationQuit() {
    State& s = state();
    s.canCreate = false;
    s.m_Instance.reset();
}

template <class T>
void ComponentSingleton<T>::Init() {
    State& s = state();
    T* self = dynamic_cast<T*>(this);
    T* registered = s.m_Instance.get();
    if (!registered) {
        if (!self) return; // a component of another class cannot stand in for T
        transformS_ = &transform();
        gameObjectS_ = &gameObject();
        instanceID_ = static_cast<int>(id().index);
        s.m_Instance = self;
    } else if (registered != self) {
        detail::RemoveDuplicate(gameObject());
    }
}

template <class T>
void ComponentSingleton<T>::OnDestroy() {
    State& s = state();
    if (T* registered = s.m_Instance.get(); registered && registered == dynamic_cast<T*>(this)) s.m_Instance.reset();
}

template <class T>
T* Immortal<T>::instance() {
    State& s = state();
    if (T* registered = s.m_Instance.get()) return registered;
    World* world = World::current();
    T* found = world ? world->template FindObjectOfType<T>() : nullptr;
    if (found) {
        // Registered through its own Init, so that it also gets its survival mark and OnInit.
        found->Init();
    } else if (s.canCreate && world) {
        GameObject& object = world->CreateGameObject(detail::SingletonTypeName(typeid(T)));
        object.template AddComponent<T>();
    }
    if (!s.m_Instance) {
        detail::LogSingletonLookupError("Immortal", typeid(T));
        return nullptr;
    }
    return s.m_Instance.get();
}

template <class T>
void Immortal<T>::Init() {
    State& s = state();
    T* self = dynamic_cast<T*>(this);
    T* registered = s.m_Instance.get();
    if (!registered) {
        if (!self) return;
        instanceID_ = static_cast<int>(id().index);
        s.m_Instance = self;
        if (!transform().parent()) DontDestroyOnLoad(gameObject());
        OnInit();
    } else if (registered != self) {
        detail::RemoveDuplicate(gameObject());
    }
}

} // namespace chiefdom
