#pragma once
#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/time/RoutineScheduler.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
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
    // The system's own counters of its last step ("pairsTested", "agents"...), for benchmarks and --bench.
    virtual const char* StatisticsName() const { return nullptr; }
    virtual void Statistics(std::vector<std::pair<std::string, double>>&) const {}
};

// Sleep: a mark on an object (GameObject::SetSleeping) that stops the world's clock for it and everything
// below it, kept down the hierarchy as activeInHierarchy is. A sleeping object is still active: lookups
// find it and code reaches it as before.
// - Skipped while asleep: Start, Update, LateUpdate and FixedUpdate of its components (they leave the phase
//   lists and come back to their old places), the resuming of its routines, the animation step of its
//   animators, clip players and particle systems, and the crowd's steps of its nav agents (out of the crowd
//   as a disabled agent is, keeping destination, target and a requested repath; seated again where they
//   stand when they wake). Nothing moves its colliders, so they stay where they are.
// - Held: a routine's waits count awake time only (a 2 s wait lasts 2 s of awake frames, of scaled or real
//   time as it asked; frame counts and conditions are looked at only awake); an animator keeps its clip
//   time. Waking, everything goes on from where it stood, in the order it had.
// - Calls from awake code run as usual: methods, SetActive and SetEnabled with their Awake, OnEnable and
//   OnDisable, Destroy with its OnDestroy (a delayed Destroy counts the world's time, not the object's), the
//   physics step's contacts with a sleeping collider, StartRoutine (the routine runs up to its first wait
//   at once, as always, then waits for the object to wake).
// - A component added or activated while asleep gets Awake and OnEnable at once, and Start when it first
//   wakes, before its first Update.
// - Parented into a sleeping subtree, an object sleeps at once; moved out of it (or left behind as a root
//   when its parent is destroyed), it wakes unless it is marked itself. Sleep is never saved.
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

    // The first T in the order the components were added (of active objects only, unless asked).
    template <class T>
    T* FindObjectOfType(bool includeInactive = false) const {
        T* best = nullptr;
        std::uint64_t bestSeq = UINT64_MAX;
        for (std::uint32_t k = 0; k < byClass_.size(); ++k) {
            const ClassList& list = byClass_[k];
            if (list.live == 0 || !detail::ClassCastsTo<T>(k, list.Example())) continue;
            for (Component* c : list.items) {
                if (!c || !(includeInactive || c->gameObject().activeInHierarchy())) continue;
                if (c->seq_ < bestSeq) {
                    best = detail::ComponentCast<T>(c);
                    bestSeq = c->seq_;
                }
                break;
            }
        }
        return best;
    }
    // Every T in the order the components were added.
    template <class T>
    std::vector<T*> FindObjectsOfType(bool includeInactive = false) const {
        std::vector<std::pair<std::uint64_t, T*>> found;
        int classes = 0;
        for (std::uint32_t k = 0; k < byClass_.size(); ++k) {
            const ClassList& list = byClass_[k];
            if (list.live == 0 || !detail::ClassCastsTo<T>(k, list.Example())) continue;
            ++classes;
            for (Component* c : list.items)
                if (c && (includeInactive || c->gameObject().activeInHierarchy()))
                    found.emplace_back(c->seq_, detail::ComponentCast<T>(c));
        }
        if (classes > 1)
            std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        std::vector<T*> out;
        out.reserve(found.size());
        for (const auto& f : found) out.push_back(f.second);
        return out;
    }
    // An active object by name, or by "Root/Child/..." path from a root.
    GameObject* Find(std::string_view nameOrPath) const;
    // Any object (active or not) by path from a root; the first root segment may match any root.
    GameObject* FindByPath(std::string_view path) const;
    std::vector<GameObject*> FindGameObjectsWithTag(std::string_view tag) const;
    const std::vector<Transform*>& roots() const { return roots_; }
    size_t objectCount() const { return objects_.size(); }
    size_t componentCount() const { return componentCount_; }
    // Objects now asleep (marked, or below a marked one).
    size_t sleepingCount() const { return sleeping_; }

    // What the frame loop did in the last frame, for benchmarks and --bench.
    struct FrameStats {
        std::uint64_t updates = 0;      // Update, LateUpdate and FixedUpdate calls
        std::uint64_t listed = 0;       // entries of the phase lists visited
        std::uint64_t fixedSteps = 0;
    };
    const FrameStats& frameStats() const { return stats_; }
    // Every system's counters of the last frame (or step), by "system.counter" name.
    std::vector<std::pair<std::string, double>> Statistics() const;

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
    // Takes the sleep of the subtree again from the marks and the parents: what falls asleep leaves the
    // phase lists, what wakes comes back (with its Start, if it never had one).
    void RefreshSleep(GameObject& root);
    void JoinPhases(Component& c);
    void LeavePhases(Component& c);
    void SetRoot(Transform& t, bool isRoot);
    void DestroyTree(GameObject& object);
    void RunFixedSteps();
    void RunStarts();
    void ProcessDestroyQueue();
    void CompactComponents();

    // The enabled components of active objects whose class overrides one frame callback, in the order
    // they were added to the world. Leaving the list leaves a hole that keeps the place (coming back
    // fills it), so nothing moves under a pass that is running; holes are dropped between frames.
    struct PhaseEntry {
        Component* c;
        std::uint64_t seq;
    };
    struct PhaseList {
        std::vector<PhaseEntry> entries;
        size_t holes = 0;
        size_t cursor = SIZE_MAX; // the entry a running pass is at
    };
    enum PhaseSlot { kUpdateList, kLateUpdateList, kFixedUpdateList, kPhaseLists };
    static void ListInsert(PhaseList& list, Component& c);
    static void ListRemove(PhaseList& list, Component& c);
    static void CompactList(PhaseList& list);
    template <class F>
    void RunPhase(PhaseList& list, F&& call);

    // The components of each class (by class index) in the order they were added, with holes until the
    // end of the frame.
    struct ClassList {
        std::vector<Component*> items;
        size_t live = 0;
        Component* Example() const {
            for (Component* c : items)
                if (c) return c;
            return nullptr;
        }
    };

    std::vector<std::unique_ptr<GameObject>> objects_;
    std::vector<Transform*> roots_;
    std::vector<ClassList> byClass_;
    std::vector<std::uint32_t> classesWithHoles_;
    size_t componentCount_ = 0;
    size_t sleeping_ = 0;
    std::uint64_t nextSeq_ = 1;
    PhaseList phases_[kPhaseLists];
    FrameStats stats_;
    std::vector<Component*> pendingStart_;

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
