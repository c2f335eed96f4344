#include "engine/core/GameObject.h"

#include "engine/core/World.h"

namespace chiefdom {

GameObject::GameObject(World& world, std::string n) : name(std::move(n)), world_(&world) {
    auto t = std::unique_ptr<Transform>(new Transform());
    t->gameObject_ = this;
    transform_ = t.get();
    components_.push_back(std::move(t));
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
    if (now == activeInHierarchy_) return;
    if (now) world_->ActivateTree(*this);
    else world_->DeactivateTree(*this);
}

Component& GameObject::AddComponent(std::unique_ptr<Component> component) {
    Component& c = *component;
    c.gameObject_ = this;
    components_.push_back(std::move(component));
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
