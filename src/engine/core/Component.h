#pragma once
#include "engine/core/ComponentClass.h"
#include "engine/core/Ref.h"
#include "engine/time/Routine.h"

#include <string>
#include <vector>

namespace chiefdom {

class GameObject;
class Transform;
class World;
class Collider;
struct Collision;

// Base of every behaviour. Lifecycle calls arrive only while the object is active in the hierarchy:
// Awake once on first activation, OnEnable/OnDisable on each change, Start once before the first
// Update, then Update/LateUpdate each frame and FixedUpdate each physics step, OnDestroy at the end.
class Component : public Object {
public:
    ~Component() override;

    GameObject& gameObject() const { return *gameObject_; }
    Transform& transform() const;
    World& world() const;
    const std::string& name() const;

    bool enabled() const { return enabled_; }
    void SetEnabled(bool value);
    inline bool isActiveAndEnabled() const;

    // The registered type name (as templates write it), or "" for unregistered types.
    const std::string& TypeName() const;

    template <class T>
    T* GetComponent() const;
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) const;
    template <class T>
    std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const;
    template <class T>
    T* GetComponentInParent() const;
    bool CompareTag(const std::string& tag) const;

    RoutineHandle StartRoutine(Routine routine);
    void StopRoutine(RoutineHandle& handle);
    void StopAllRoutines();
    bool IsRoutineRunning(RoutineHandle handle) const;

    // Lifecycle, called by the world.
    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void Start() {}
    virtual void Update() {}
    virtual void LateUpdate() {}
    virtual void FixedUpdate() {}
    virtual void OnDisable() {}
    virtual void OnDestroy() {}
    // Contacts, called by the physics step on components of both objects.
    virtual void OnTriggerEnter(Collider& /*other*/) {}
    virtual void OnTriggerExit(Collider& /*other*/) {}
    virtual void OnCollisionEnter(Collision& /*collision*/) {}
    // Called after a template's fields and references are all set, before Awake.
    virtual void OnAfterLoad() {}

    bool awoken() const { return awoken_; }
    bool started() const { return started_; }

    // The dense index of the object's class (see ComponentClass.h), and the callbacks it overrides.
    std::uint32_t classIndex() const { return classIndex_; }
    std::uint32_t phases() const { return phases_; }

protected:
    Component() = default;

private:
    friend class GameObject;
    friend class World;
    GameObject* gameObject_ = nullptr;
    bool enabled_ = true;
    bool awoken_ = false;
    bool started_ = false;
    bool enableDelivered_ = false;
    bool destroying_ = false;
    bool pendingStart_ = false;
    std::uint32_t classIndex_ = 0;
    std::uint32_t phases_ = kPhaseAll;
    std::uint64_t seq_ = 0;   // registration order in the world
    long classSlot_ = -1;     // place in the world's list of its class

public:
    // Authored in templates as "enabled".
    template <class V>
    void ReflectBase(V& v) {
        v("enabled", enabled_);
    }
};

} // namespace chiefdom

#include "engine/core/GameObject.h"

namespace chiefdom {
template <class T>
T* Component::GetComponent() const { return gameObject_->GetComponent<T>(); }
template <class T>
T* Component::GetComponentInChildren(bool includeInactive) const {
    return gameObject_->GetComponentInChildren<T>(includeInactive);
}
template <class T>
std::vector<T*> Component::GetComponentsInChildren(bool includeInactive) const {
    return gameObject_->GetComponentsInChildren<T>(includeInactive);
}
template <class T>
T* Component::GetComponentInParent() const { return gameObject_->GetComponentInParent<T>(); }
inline bool Component::isActiveAndEnabled() const {
    return enabled_ && !destroying_ && gameObject_ && gameObject_->activeInHierarchy();
}
} // namespace chiefdom
