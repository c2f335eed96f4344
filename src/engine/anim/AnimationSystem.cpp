#include "engine/anim/AnimationSystem.h"

#include "engine/anim/AnimationEventListener.h"
#include "engine/time/Time.h"

namespace chiefdom {

void AnimatedBehaviour::OnEnable() { world().GetSystem<AnimationSystem>().Add(*this); }

void AnimatedBehaviour::OnDisable() {
    if (auto* s = world().FindSystem<AnimationSystem>()) s->Remove(*this);
}

void AnimatedBehaviour::SendEvents(const std::vector<std::string>& names) {
    if (names.empty()) return;
    const Ref<AnimatedBehaviour> self(this);
    const std::uint32_t generation = playGeneration_;
    std::vector<Ref<Component>> listeners;
    for (const auto& c : gameObject().components())
        if (detail::ComponentCast<AnimationEventListener>(c.get())) listeners.emplace_back(c.get());
    if (listeners.empty()) return;

    for (const std::string& name : names) {
        if (!self || !self->isActiveAndEnabled() || self->playGeneration_ != generation) return;
        for (const Ref<Component>& l : listeners) {
            Component* c = l.get();
            if (!c) continue;
            detail::ComponentCast<AnimationEventListener>(c)->OnAnimationEvent(name);
        }
    }
}

void AnimationSystem::Add(AnimatedBehaviour& b) {
    if (b.slot_ >= 0) return;
    b.slot_ = static_cast<long>(entries_.size());
    entries_.emplace_back(&b);
    ++live_;
}

void AnimationSystem::Remove(AnimatedBehaviour& b) {
    if (b.slot_ < 0) return;
    const auto i = static_cast<size_t>(b.slot_);
    if (i < entries_.size() && entries_[i].get() == &b) {
        entries_[i].reset();
        holes_ = true;
        --live_;
    }
    b.slot_ = -1;
}

void AnimationSystem::Update(World&) {
    const float dt = Time::deltaTime;
    // Behaviours enabled during this pass (or re-enabled after leaving it) wait for the next frame.
    const size_t n = entries_.size();
    advanced_ = 0;
    for (size_t i = 0; i < n; ++i) {
        AnimatedBehaviour* b = entries_[i].get();
        if (!b) {
            holes_ = true; // removed, or freed without a goodbye
        } else if (b->isActiveAndEnabled() && !b->gameObject().sleepingInHierarchy()) {
            ++advanced_;
            b->Advance(dt);
        }
    }
    if (!holes_) return;
    size_t w = 0;
    for (size_t r = 0; r < entries_.size(); ++r) {
        AnimatedBehaviour* b = entries_[r].get();
        if (!b) continue;
        b->slot_ = static_cast<long>(w);
        entries_[w++] = entries_[r];
    }
    entries_.resize(w);
    live_ = w;
    holes_ = false;
}

} // namespace chiefdom
