/*
 * Turns collider settings and the chain of parent transforms into world-space shapes, and
 * registers colliders with the PhysicsWorld while they are enabled. A pose is built by walking
 * from the collider's transform up to the root, either afresh for WorldShape or through PoseChain,
 * which remembers the pose after each level and redoes only what a change affects. ShapeAt then
 * applies the pose to the collider's own sizes, so it gives the same shape whichever way the pose
 * was made.
 */
#include "engine/physics/Collider.h"

#include "engine/assets/Serialize.h"
#include "engine/physics/Geometry.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/Rigidbody.h"
#include "engine/platform/Log.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace chiefdom {

CHIEFDOM_COMPONENT(SphereCollider);
CHIEFDOM_COMPONENT(BoxCollider);
CHIEFDOM_COMPONENT(CapsuleCollider);
CHIEFDOM_COMPONENT(Rigidbody);

namespace {
std::uint32_t g_nextSerial = 1;

float MaxAbs(float a, float b) { return std::max(std::fabs(a), std::fabs(b)); }
} // namespace

namespace {
// Most parents (a stage's areas, groups, markers) only move what they hold: an unturned, unscaled level
// adds its position, which is what the full step gives (up to the sign of a zero).
bool Plain(const Transform& at) { return Quat::OnlyMoves(at.localRotation(), at.localScale()); }

// One level up the chain. A sphere reads only the point and the scale: it skips the rotations, which
// change neither.
template <bool kRotation>
[[gnu::always_inline]] inline void StepUp(WorldPose& pose, const Transform& at, bool plain) {
    if (plain) {
        pose.point += at.localPosition();
        return;
    }
    const Quaternion& r = at.localRotation();
    const Vector3& s = at.localScale();
    // Scale, then turn, then move: point (1, 0, 0) with scale 2, a 90 degree turn about y and
    // position (5, 0, 0) becomes (5, 0, -2).
    pose.point = r * (s * pose.point) + at.localPosition();
    if constexpr (kRotation) pose.rotation = r * pose.rotation;
    pose.scale = s * pose.scale;
}

template <bool kRotation>
WorldPose Finished(WorldPose pose) {
    // Only the returned copy is normalized. The levels of a PoseChain keep the raw product, so
    // resuming from one gives the same result as a full walk.
    if constexpr (kRotation) pose.rotation = glm::normalize(pose.rotation);
    return pose;
}

template <bool kRotation>
WorldPose PoseOf(const Transform& t, const Vector3& local) {
    WorldPose pose;
    pose.point = local;
    for (const Transform* at = &t; at; at = at->parent()) StepUp<kRotation>(pose, *at, Plain(*at));
    return Finished<kRotation>(pose);
}

// Compares bits rather than values, so 0 and -0 count as different and a NaN matches itself.
bool SameBits(const Vector3& a, const Vector3& b) { return std::memcmp(&a, &b, sizeof(Vector3)) == 0; }
} // namespace

WorldPose ComputeWorldPose(const Transform& t, const Vector3& local) { return PoseOf<true>(t, local); }

template <bool kRotation>
WorldPose PoseChain::Record(const Transform& t, const Vector3& local) {
    levels_.clear();
    WorldPose pose;
    pose.point = local;
    for (const Transform* at = &t; at; at = at->parent()) {
        const bool plain = Plain(*at);
        StepUp<kRotation>(pose, *at, plain);
        levels_.push_back({at, pose, plain});
    }
    // kept_ counts the levels, from the bottom, whose stored pose is current; after a full walk
    // that is all of them.
    kept_ = levels_.size();
    stamp_ = Transform::PoseClock();
    hierarchy_ = t.gameObject().hierarchyStamp();
    local_ = local;
    rotation_ = kRotation;
    return Finished<kRotation>(pose);
}

template <bool kRotation>
WorldPose PoseChain::Compute(const Transform& t, const Vector3& local) {
    // These tests come before any stored transform pointer is followed, because the recorded chain
    // holds only for the same hierarchy stamp.
    if (levels_.empty() || levels_.front().transform != &t || hierarchy_ != t.gameObject().hierarchyStamp() ||
        rotation_ != kRotation || !SameBits(local_, local))
        return Record<kRotation>(t, local);
    // A level's local values, and so its parent, change only with its stamp.
    const size_t count = levels_.size();
    // Finds the lowest level stamped since the last walk; everything below it is unaffected.
    size_t changed = 0;
    while (changed < count && levels_[changed].transform->changeStamp() <= stamp_) ++changed;
    if (changed == count && kept_ == count) return Finished<kRotation>(levels_.back().after);
    // Example with five levels, all kept: if level 2 changes, the walk resumes from the pose after
    // level 1 and kept_ drops to 2. If nothing changes before the next call, levels 2 to 4 are
    // stored again and kept_ returns to 5; the call after that returns at once.
    size_t k = std::min(changed, kept_);
    WorldPose pose;
    if (k == 0) pose.point = local;
    else pose = levels_[k - 1].after;
    // These levels did not change themselves, but their stored poses are out of date because one
    // below them did. Their plain flags still hold.
    for (; k < changed; ++k) {
        StepUp<kRotation>(pose, *levels_[k].transform, levels_[k].plain);
        levels_[k].after = pose;
    }
    kept_ = changed;
    // From the lowest level that changed up, the pose is not kept: that level is likely to change again.
    for (; k < count; ++k) {
        Level& level = levels_[k];
        const Transform& at = *level.transform;
        // Must run before stamp_ advances below, or the change would no longer show and a stale
        // plain flag would stay.
        if (at.changeStamp() > stamp_) level.plain = Plain(at);
        StepUp<kRotation>(pose, at, level.plain);
    }
    stamp_ = Transform::PoseClock();
    return Finished<kRotation>(pose);
}

// The template body is visible only here, so callers elsewhere link against these two
// instantiations.
template WorldPose PoseChain::Compute<false>(const Transform&, const Vector3&);
template WorldPose PoseChain::Compute<true>(const Transform&, const Vector3&);

ColliderShape CapsuleShape(const Vector3& center, const Vector3& axis, float radius, float height) {
    // height includes both round ends: height 2 and radius 0.5 give a segment reaching 0.5 either
    // way. A height of at most twice the radius leaves a sphere of that radius.
    float half = std::max(0.0f, height * 0.5f - radius);
    return ColliderShape::Capsule(center - axis * half, center + axis * half, radius);
}

Collider::Collider() : serial_(g_nextSerial++) {}

Collider::~Collider() {
    if (world_) world_->Unregister(*this);
}

void Collider::OnEnable() { world().GetSystem<PhysicsWorld>().Register(*this); }

void Collider::OnDisable() {
    if (world_) world_->Unregister(*this);
}

void Collider::OnDestroy() {
    if (world_) world_->Unregister(*this);
}

Vector3 Collider::ClosestPoint(const Vector3& point) const { return geometry::ClosestPoint(WorldShape(), point); }

Rigidbody* Collider::attachedRigidbody() const {
    const std::uint64_t stamp = gameObject().hierarchyStamp();
    // A null result is cached too, so this relies on the hierarchy stamp changing whenever a
    // Rigidbody is added or removed on this object or above it.
    if (bodyStamp_ != stamp) {
        body_ = gameObject().GetComponentInParent<Rigidbody>();
        bodyStamp_ = stamp;
    }
    return body_;
}

float SphereCollider::WorldRadius() const {
    Vector3 s = PoseOf<false>(transform(), center).scale;
    // The largest scale wins and signs are dropped: radius 0.5 under scale (1, -3, 2) gives 1.5.
    return std::fabs(radius) * MaxAbs(MaxAbs(s.x, s.y), s.z);
}

ColliderShape SphereCollider::WorldShape() const { return ShapeAt(PoseOf<false>(transform(), center)); }

ColliderShape SphereCollider::ShapeAt(const WorldPose& pose) const {
    float scale = MaxAbs(MaxAbs(pose.scale.x, pose.scale.y), pose.scale.z);
    return ColliderShape::Sphere(pose.point, std::fabs(radius) * scale);
}

ColliderShape BoxCollider::WorldShape() const { return ShapeAt(ComputeWorldPose(transform(), center)); }

ColliderShape BoxCollider::ShapeAt(const WorldPose& pose) const {
    // The shape takes half extents; the absolute value keeps them positive under a mirroring
    // scale.
    return ColliderShape::Box(pose.point, pose.rotation, glm::abs(size * pose.scale) * 0.5f);
}

ColliderShape CapsuleCollider::WorldShape() const { return ShapeAt(ComputeWorldPose(transform(), center)); }

ColliderShape CapsuleCollider::ShapeAt(const WorldPose& pose) const {
    // OnAfterLoad corrects only loaded values, so a bad direction set later falls back to y here,
    // without a warning.
    const int axis = direction >= 0 && direction <= 2 ? direction : 1;
    Vector3 local(0.0f);
    local[axis] = 1.0f;
    const Vector3 s = glm::abs(pose.scale);
    // The two axes across the capsule: for direction 1 and scale (2, 3, 1), the radius grows by 2
    // and the height by 3.
    const float across = std::max(s[(axis + 1) % 3], s[(axis + 2) % 3]);
    return CapsuleShape(pose.point, pose.rotation * local, std::fabs(radius) * across, std::fabs(height) * s[axis]);
}

void CapsuleCollider::OnAfterLoad() {
    if (direction < 0 || direction > 2) {
        LogWarning(fmt::format("CapsuleCollider on '{}': direction {} is not 0 (x), 1 (y) or 2 (z); using 1 (y)",
                               name(), direction));
        direction = 1;
    }
}

} // namespace chiefdom
