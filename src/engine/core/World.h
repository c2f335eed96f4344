#pragma once
#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/time/RoutineScheduler.h"

#include <functional>
#include <memory>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

namespace chiefdom {

class World;

// A world-wide service stepped by the frame loop (physics, navigation, animation...).
// Systems are created on first use and live as long as the world.
class WorldSystem {
public:
    virtual ~WorldSystem() = default;
    virtual void FixedStep(World&) {}  // after FixedUpdate, each physics step
    virtual void Update(World&) {}     // after Update and routines, before LateUpdate
    virtual void LateUpdate(World&) {} // after LateUpdate, before end-of-frame destruction
    // The world drops a destroyed object; systems forget what they hold of it.
    virtual void OnObjectDestroyed(GameObject&) {}
};

class World {
public:
    World();
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    // The world that free functions (Instantiate, Destroy, Find...) act on: the newest one alive.
    static World* current();
    static void SetCurrent(World* world);

    GameObject& CreateGameObject(std::string name, Transform* parent = nullptr, bool active = true);

    // Destruction at the end of the frame (after a delay of scaled time, if given). Until then the
    // object still reads as alive.
    void Destroy(GameObject& object, float delay = 0.0f);
    void Destroy(Component& component, float delay = 0.0f);
    void DestroyImmediate(GameObject& object);
    void DestroyImmediate(Component& component);

    // One frame: fixed steps, Start, Update, routines, systems, LateUpdate, end-of-frame destruction.
    void Step(float unscaledDelta);
    // Runs frames of the given length until `seconds` of unscaled time have passed.
    void Run(float seconds, float frame = 1.0f / 60.0f);

    // Activates several freshly built roots as one step: every object of every tree reads as active
    // before the first Awake, as a scene's objects do when it loads.
    void ActivateTogether(const std::vector<GameObject*>& roots);

    template <class T>
    T* FindObjectOfType(bool includeInactive = false) const {
        for (Component* c : components_)
            if (c && (includeInactive || c->gameObject().activeInHierarchy()))
                if (auto* t = dynamic_cast<T*>(c)) return t;
        return nullptr;
    }
    template <class T>
    std::vector<T*> FindObjectsOfType(bool includeInactive = false) const {
        std::vector<T*> out;
        for (Component* c : components_)
            if (c && (includeInactive || c->gameObject().activeInHierarchy()))
                if (auto* t = dynamic_cast<T*>(c)) out.push_back(t);
        return out;
    }
    // An active object by name, or by "Root/Child/..." path from a root.
    GameObject* Find(std::string_view nameOrPath) const;
    // Any object (active or not) by path from a root; the first root segment may match any root.
    GameObject* FindByPath(std::string_view path) const;
    std::vector<GameObject*> FindGameObjectsWithTag(std::string_view tag) const;
    const std::vector<Transform*>& roots() const { return roots_; }
    size_t objectCount() const { return objects_.size(); }

    template <class S>
    S& GetSystem() {
        auto it = systems_.find(std::type_index(typeid(S)));
        if (it != systems_.end()) return static_cast<S&>(*it->second);
        auto s = std::make_unique<S>(*this);
        S& ref = *s;
        systems_.emplace(std::type_index(typeid(S)), std::move(s));
        systemOrder_.push_back(&ref);
        return ref;
    }
    template <class S>
    S* FindSystem() const {
        auto it = systems_.find(std::type_index(typeid(S)));
        return it == systems_.end() ? nullptr : static_cast<S*>(it->second.get());
    }

    RoutineScheduler& routines() { return routines_; }

    // Called by the front end at the start of each frame, before anything else (input).
    std::function<void(World&)> onFrameStart;

private:
    friend class GameObject;
    friend class Component;
    friend class Transform;

    void RegisterComponent(Component& c);
    void UnregisterComponent(Component& c);
    void ActivateTree(GameObject& root) { ActivateTrees({&root}); }
    void ActivateTrees(const std::vector<GameObject*>& roots);
    void DeactivateTree(GameObject& root);
    void DeliverEnable(Component& c);
    void DeliverDisable(Component& c);
    void SetRoot(Transform& t, bool isRoot);
    void DestroyTree(GameObject& object);
    void RunFixedSteps();
    void RunStarts();
    void ProcessDestroyQueue();
    void CompactComponents();

    std::vector<std::unique_ptr<GameObject>> objects_;
    std::vector<Transform*> roots_;
    std::vector<Component*> components_; // creation order, holes filled at the end of frame
    std::vector<Component*> pendingStart_;
    bool componentsDirty_ = false;

    struct PendingDestroy {
        Ref<Object> target;
        bool isObject;
        double at;
    };
    std::vector<PendingDestroy> destroyQueue_;

    std::unordered_map<std::type_index, std::unique_ptr<WorldSystem>> systems_;
    std::vector<WorldSystem*> systemOrder_;
    RoutineScheduler routines_;
    double fixedAccumulator_ = 0.0;
    World* previous_ = nullptr;
};

// Free functions on the current world, as game code calls them.
inline World& CurrentWorld() { return *World::current(); }
void Destroy(GameObject* object, float delay = 0.0f);
void Destroy(Component* component, float delay = 0.0f);
void DestroyImmediate(GameObject* object);

} // namespace chiefdom
