/*
 * Creates game objects, attaches components and reports changes of active and sleep state to the
 * world. SetActive and SetSleeping store the object's own flag, combine it with the parent's state
 * and call the world only when the effective state differs. Stamps come from one shared clock:
 * TouchHierarchy spreads a new one down the tree, TouchStructure up to the root.
 */
#include "engine/core/GameObject.h"

#include "engine/core/World.h"

namespace chiefdom {

namespace {
// Incremented before each use, so the first stamp is 1 and no constructed object carries 0.
std::uint64_t g_hierarchyClock = 0;
}

GameObject::GameObject(World& world, std::string n) : name(std::move(n)), world_(&world) {
    // Set up by hand because Adopt walks the tree through transform_, which is not set yet.
    auto t = std::unique_ptr<Transform>(new Transform());
    t->gameObject_ = this;
    t->classIndex_ = detail::ClassIndex<Transform>();
    t->phases_ = detail::ClassPhases(t->classIndex_);
    transform_ = t.get();
    components_.push_back(std::move(t));
    hierarchyStamp_ = structureStamp_ = ++g_hierarchyClock;
}

void GameObject::TouchStructure() {
    const std::uint64_t stamp = ++g_hierarchyClock;
    for (GameObject* g = this; g; g = g->Parent()) g->structureStamp_ = stamp;
}

void GameObject::TouchHierarchy() {
    const std::uint64_t stamp = ++g_hierarchyClock;
    // Inactive objects are included, or their old stamps would keep stale caches looking valid.
    VisitTree(true, [stamp](const GameObject& g) {
        const_cast<GameObject&>(g).hierarchyStamp_ = stamp;
        return true;
    });
    const GameObject* p = Parent();
    // A new parent can change the inherited sleep: an awake object placed under a sleeping one
    // gives true against false, so the world refreshes it.
    if ((sleepingSelf_ || (p && p->sleepingInHierarchy_)) != sleepingInHierarchy_) world_->RefreshSleep(*this);
}

GameObject::~GameObject() = default;

const std::vector<Transform*>& GameObject::ChildTransforms() const { return transform_->children(); }
GameObject& GameObject::ObjectOf(Transform* t) { return t->gameObject(); }

const GameObject* GameObject::Parent() const {
    return transform_->parent() ? &transform_->parent()->gameObject() : nullptr;
}
GameObject* GameObject::Parent() { return transform_->parent() ? &transform_->parent()->gameObject() : nullptr; }

void GameObject::SetActive(bool value) {
    if (activeSelf_ == value) return;
    activeSelf_ = value;
    const GameObject* p = Parent();
    bool parentActive = p ? p->activeInHierarchy_ : true;
    bool now = value && parentActive;
    // Under an inactive parent the result is false either way, so only activeSelf_ changes.
    if (now == activeInHierarchy_) return;
    if (now) world_->ActivateTree(*this);
    else world_->DeactivateTree(*this);
}

void GameObject::SetSleeping(bool value) {
    if (sleepingSelf_ == value) return;
    sleepingSelf_ = value;
    const GameObject* p = Parent();
    // Waking an object below a sleeping parent still gives true, so nothing is refreshed.
    if ((value || (p && p->sleepingInHierarchy_)) != sleepingInHierarchy_) world_->RefreshSleep(*this);
}

Component& GameObject::AddComponent(std::unique_ptr<Component> component) {
    // Only the runtime type is known here; a class not noted before counts as overriding every
    // callback.
    const std::uint32_t index = detail::ClassIndexOf(typeid(*component));
    return Adopt(std::move(component), index);
}

Component& GameObject::Adopt(std::unique_ptr<Component> component, std::uint32_t classIndex) {
    Component& c = *component;
    c.gameObject_ = this;
    c.classIndex_ = classIndex;
    c.phases_ = detail::ClassPhases(classIndex);
    components_.push_back(std::move(component));
    // Stamps and registration come before Awake, so code run there already finds the component in
    // place.
    TouchHierarchy();
    world_->RegisterComponent(c);
    if (activeInHierarchy_) {
        Ref<GameObject> self(this);
        Ref<Component> added(&c);
        c.awoken_ = true;
        c.Awake();
        // Awake may have destroyed the object (a duplicate singleton does): touch nothing then.
        if (self && added && c.enabled_ && activeInHierarchy_ && !c.destroying_) world_->DeliverEnable(c);
    }
    return c;
}

} // namespace chiefdom
