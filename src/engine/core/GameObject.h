#pragma once
#include "engine/core/ComponentClass.h"
#include "engine/core/Ref.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace chiefdom {

class Component;
class Transform;
class World;

class GameObject final : public Object {
public:
    ~GameObject() override;

    std::string name;
    std::string tag = "Untagged";
    int layer = 0;

    Transform& transform() const { return *transform_; }
    World& world() const { return *world_; }

    bool activeSelf() const { return activeSelf_; }
    bool activeInHierarchy() const { return activeInHierarchy_; }
    void SetActive(bool value);
    bool CompareTag(std::string_view t) const { return tag == t; }

    // Asleep, the world's clock stands still for this object and everything below it (see World.h);
    // kept down the hierarchy as activeInHierarchy is.
    bool sleepingSelf() const { return sleepingSelf_; }
    bool sleepingInHierarchy() const { return sleepingInHierarchy_; }
    void SetSleeping(bool value);

    template <class T, class... Args>
    T& AddComponent(Args&&... args) {
        auto c = std::make_unique<T>(std::forward<Args>(args)...);
        T& ref = *c;
        Adopt(std::unique_ptr<Component>(std::move(c)), detail::ClassIndex<T>());
        return ref;
    }
    Component& AddComponent(std::unique_ptr<Component> component);

    template <class T>
    T* GetComponent() const {
        for (const auto& c : components_)
            if (auto* t = detail::ComponentCast<T>(c.get())) return t;
        return nullptr;
    }
    template <class T>
    std::vector<T*> GetComponents() const {
        std::vector<T*> out;
        for (const auto& c : components_)
            if (auto* t = detail::ComponentCast<T>(c.get())) out.push_back(t);
        return out;
    }
    // Self first, then the children depth-first in order.
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) const {
        T* found = nullptr;
        VisitTree(includeInactive, [&](const GameObject& g) {
            found = g.GetComponent<T>();
            return found == nullptr;
        });
        return found;
    }
    template <class T>
    std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const {
        std::vector<T*> out;
        VisitTree(includeInactive, [&](const GameObject& g) {
            for (const auto& c : g.components_)
                if (auto* t = detail::ComponentCast<T>(c.get())) out.push_back(t);
            return true;
        });
        return out;
    }
    // Self first, then each parent up to the root (active objects only, like the engine's lookup).
    template <class T>
    T* GetComponentInParent() const {
        for (const GameObject* g = this; g; g = g->Parent()) {
            if (T* t = g->GetComponent<T>()) return t;
        }
        return nullptr;
    }

    const std::vector<std::unique_ptr<Component>>& components() const { return components_; }
    // Changes whenever this object's chain of parents, or the components on it or on a parent, change:
    // what a component caches of its parents stays good while the stamp it saw stays.
    std::uint64_t hierarchyStamp() const { return hierarchyStamp_; }
    // Changes whenever an object below this one is added, removed or reordered: a path looked up from
    // here finds the same object while the stamp stays (unless names change).
    std::uint64_t structureStamp() const { return structureStamp_; }
    const GameObject* Parent() const;
    GameObject* Parent();

    // Depth-first walk of this object and its descendants; the visitor returns false to stop.
    template <class F>
    bool VisitTree(bool includeInactive, F&& visit) const {
        if (!includeInactive && !activeInHierarchy_) return true;
        if (!visit(*this)) return false;
        return VisitChildren(includeInactive, visit);
    }

private:
    friend class World;
    friend class Transform;
    GameObject(World& world, std::string name);
    template <class F>
    bool VisitChildren(bool includeInactive, F& visit) const;
    void RefreshActive(bool parentActive);
    Component& Adopt(std::unique_ptr<Component> component, std::uint32_t classIndex);
    // New stamps for this object and everything below it (and its sleep taken again from its parents).
    void TouchHierarchy();
    // New structure stamps for this object and everything above it.
    void TouchStructure();

    // Children in order; reached through these so templates here need no Transform definition.
    const std::vector<Transform*>& ChildTransforms() const;
    static GameObject& ObjectOf(Transform* t);

    World* world_ = nullptr;
    Transform* transform_ = nullptr;
    std::vector<std::unique_ptr<Component>> components_;
    bool activeSelf_ = true;
    bool activeInHierarchy_ = false;
    bool destroyQueued_ = false;
    bool sleepingSelf_ = false;
    bool sleepingInHierarchy_ = false;
    long worldIndex_ = -1;
    std::uint64_t hierarchyStamp_ = 0;
    std::uint64_t structureStamp_ = 0;
};

} // namespace chiefdom

namespace chiefdom {
template <class F>
bool GameObject::VisitChildren(bool includeInactive, F& visit) const {
    for (Transform* child : ChildTransforms())
        if (!ObjectOf(child).VisitTree(includeInactive, visit)) return false;
    return true;
}
} // namespace chiefdom

#include "engine/core/Transform.h"
