/*
 * Steps the enabled behaviours once a frame and decides which of them may leave their pose
 * unwritten. Enabling gives a behaviour a slot in the list; disabling empties that slot, and
 * Update closes the gaps after its pass. Update advances the clocks, and a clip sampled out of
 * view only has its pose marked as held. LateUpdate runs the view test, so its answer governs the
 * next frame's Advance, and a held pose is written there once the test passes.
 */
#include "engine/anim/AnimationSystem.h"

#include "engine/anim/AnimationClip.h"
#include "engine/anim/AnimationEventListener.h"
#include "engine/core/Transform.h"
#include "engine/platform/Log.h"
#include "engine/time/Time.h"
#include "engine/ui/Camera.h"
#include "engine/ui/Renderers.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace chiefdom {

namespace {

// Half the extent of each shape at size 1, about its centre (the cone's is taken as tall as the capsule's
// so it holds wherever its base sits).
Vector3 ShapeHalfExtent(PrimitiveShape shape) {
    switch (shape) {
    case PrimitiveShape::Box:
    case PrimitiveShape::Sphere: return Vector3(0.5f);
    case PrimitiveShape::Cylinder:
    case PrimitiveShape::Capsule:
    case PrimitiveShape::Cone: return {0.5f, 1.0f, 0.5f};
    case PrimitiveShape::Plane: return {5.0f, 0.0f, 5.0f};
    case PrimitiveShape::Quad: return {0.5f, 0.5f, 0.0f};
    }
    return Vector3(1.0f);
}

float LargestScale(const Transform& t) {
    const Vector3 s = t.lossyScale();
    return std::max({std::fabs(s.x), std::fabs(s.y), std::fabs(s.z)});
}

} // namespace

void AnimatedBehaviour::OnEnable() { world().GetSystem<AnimationSystem>().Add(*this); }

void AnimatedBehaviour::OnDisable() {
    if (auto* s = world().FindSystem<AnimationSystem>()) s->Remove(*this);
}

void AnimatedBehaviour::SendEvents(const std::vector<std::string>& names) {
    if (names.empty()) return;
    // A listener may destroy this component, so the loop below tests self before it touches a
    // member.
    const Ref<AnimatedBehaviour> self(this);
    const std::uint32_t generation = playGeneration_;
    std::vector<Ref<Component>> listeners;
    // Collected before the first call, because a listener may add or remove components and upset a
    // walk over the live list.
    for (const auto& c : gameObject().components())
        if (detail::ComponentCast<AnimationEventListener>(c.get())) listeners.emplace_back(c.get());
    if (listeners.empty()) return;

    for (const std::string& name : names) {
        // Checked between names, not between listeners: when the first listener restarts playback,
        // the others still get the current name and the later names are dropped.
        if (!self || !self->isActiveAndEnabled() || self->playGeneration_ != generation) return;
        for (const Ref<Component>& l : listeners) {
            Component* c = l.get();
            if (!c) continue;
            detail::ComponentCast<AnimationEventListener>(c)->OnAnimationEvent(name);
        }
    }
}

void AnimatedBehaviour::PoseAt(const AnimationClipInfo& clip, float time, ClipTargets& targets) {
    sampled_ = true;
    if (!WritesPose()) poseHeld_ = true;
    else if (poseHeld_) WriteHeldPose();
    else if (!clip.tracks.empty()) ApplyClipTracks(clip, time, transform(), targets);
}

void AnimatedBehaviour::CheckCullingMargin(const std::string& who) {
    if (std::isfinite(cullingMargin) && cullingMargin >= 0.0f) return;
    LogWarning(fmt::format("{}: cullingMargin {} is not a distance; 1 is used", who, cullingMargin));
    cullingMargin = 1.0f;
}

bool AnimatedBehaviour::RenderersReach(float& reach) const {
    const Vector3 origin = transform().position();
    bool bounded = true;
    reach = 0.0f;
    for (const Renderer* r : gameObject().GetComponentsInChildren<Renderer>(true)) {
        if (const auto* shape = dynamic_cast<const ShapeRenderer*>(r)) {
            const Matrix4 m = shape->ShapeToWorldMatrix();
            const Vector3 half = ShapeHalfExtent(shape->shape);
            // A column's length is the scale along one axis, so the sum is at least the distance
            // to the farthest corner. A unit box scaled by 2 gives 1 + 1 + 1 = 3, with the corner
            // at about 1.73.
            const float radius = glm::length(Vector3(m[0])) * half.x + glm::length(Vector3(m[1])) * half.y +
                                 glm::length(Vector3(m[2])) * half.z;
            reach = std::max(reach, glm::length(Vector3(m[3]) - origin) + radius);
        } else if (const auto* sprite = dynamic_cast<const SpriteRenderer*>(r)) {
            const float radius = glm::length(sprite->size) * 0.5f * LargestScale(sprite->transform());
            reach = std::max(reach, glm::length(sprite->transform().position() - origin) + radius);
        } else {
            bounded = false; // text runs as long as it is written
        }
    }
    return bounded && std::isfinite(reach);
}

void AnimatedBehaviour::GatherRenderers() {
    const GameObject& self = gameObject();
    gathered_ = true;
    gatheredStructure_ = self.structureStamp();
    renderers_.clear();
    for (Renderer* r : self.GetComponentsInChildren<Renderer>(true)) renderers_.emplace_back(r);
    float reach = 0.0f;
    boundable_ = RenderersReach(reach);
    const float scale = LargestScale(transform());
    // Kept per unit of scale, so a later change of scale needs no new gathering: a reach of 6 at
    // scale 2 is stored as 3, and at scale 4 InView makes it 12.
    radius_ = scale > 0.0f ? reach / scale : reach;
    placedAt_ = 0;
}

bool AnimatedBehaviour::InView(const ViewFrustum* frustum) {
    // Gathered when the tree below changes, not each frame: a renderer added to an object already there
    // is not noticed until then.
    if (!gathered_ || gatheredStructure_ != gameObject().structureStamp()) GatherRenderers();
    // Read at each test, so switching a renderer on or off counts without a new gathering. With
    // none on, the behaviour is culled even when there is no camera.
    const bool shown = std::any_of(renderers_.begin(), renderers_.end(),
                                   [](const Ref<Renderer>& r) { return r && r->isActiveAndEnabled(); });
    if (!shown) return false;
    if (!frustum || !boundable_) return true;
    const Transform& t = transform();
    if (const std::uint64_t stamp = t.ChainStamp(); stamp != placedAt_ || placedAt_ == 0) {
        placedAt_ = stamp;
        centre_ = t.position();
        scale_ = LargestScale(t);
    }
    // The margin is in world metres, so it is added after scaling: radius 3 at scale 2 with margin
    // 1 tests a sphere of 7.
    return frustum->Intersects(centre_, radius_ * scale_ + cullingMargin);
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
        // Emptied, not erased, so the indices of a pass under way and the slots of the others stay
        // right.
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
            // Counted before the call, so a frozen behaviour counts too, and b is not touched
            // after listeners may have destroyed it.
            ++advanced_;
            b->Advance(dt);
        }
    }
    if (!holes_) return;
    size_t w = 0;
    for (size_t r = 0; r < entries_.size(); ++r) {
        // Live entries move down in order: with A, empty, C, the last goes from 2 to 1 and its
        // slot_ follows, so Remove still finds it.
        AnimatedBehaviour* b = entries_[r].get();
        if (!b) continue;
        b->slot_ = static_cast<long>(w);
        entries_[w++] = entries_[r];
    }
    entries_.resize(w);
    // An object freed without Remove was not taken off the count until now.
    live_ = w;
    holes_ = false;
}

void AnimationSystem::LateUpdate(World& world) {
    culled_ = 0;
    bool looked = false;
    bool hasFrustum = false;
    ViewFrustum frustum{};
    const size_t n = entries_.size();
    for (size_t i = 0; i < n; ++i) {
        AnimatedBehaviour* b = entries_[i].get();
        if (!b || b->cullingMode == AnimatorCullingMode::AlwaysAnimate || !b->isActiveAndEnabled()) continue;
        if (!looked) {
            looked = true;
            if (const Camera* camera = Camera::main(world)) {
                frustum = camera->Frustum();
                hasFrustum = true;
            }
        }
        b->inView_ = b->InView(hasFrustum ? &frustum : nullptr);
        if (!b->inView_) {
            ++culled_;
        } else if (b->poseHeld_) {
            b->WriteHeldPose();
        }
    }
}

} // namespace chiefdom
