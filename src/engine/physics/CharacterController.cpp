/*
 * Moves an upright capsule by advancing it in short steps and pushing it out of whatever it
 * overlaps. Move measures the capsule and gathers the obstacles around the whole path once, then
 * works on a local position that is tested and corrected after each step. The transform is written
 * once at the end, together with the flags and velocity that the accessors report.
 */
#include "engine/physics/CharacterController.h"

#include "engine/assets/Serialize.h"
#include "engine/physics/Geometry.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/platform/Log.h"
#include "engine/time/Time.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace chiefdom {

CHIEFDOM_COMPONENT(CharacterController);

namespace {

constexpr int kMaxSubSteps = 1024;
constexpr int kResolvePasses = 4;
constexpr float kClearance = 1e-4f; // pushed out a hair further, so the next test starts apart

CollisionFlags Classify(const Vector3& normal) {
    // 0.7 is about the cosine of 45.6 degrees, so ground up to that slope reports Below whatever
    // slopeLimit is.
    if (normal.y >= 0.7f) return CollisionFlags::Below;
    if (normal.y <= -0.7f) return CollisionFlags::Above;
    return CollisionFlags::Sides;
}

} // namespace

CharacterController::Capsule CharacterController::WorldCapsule() const {
    // The local point is zero so that pose.point is the object's own position. The centre stays a
    // separate offset, so Move can shift the pivot and hand it straight to SetPosition.
    WorldPose pose = ComputeWorldPose(transform(), Vector3(0.0f));
    const Vector3 s = glm::abs(pose.scale);
    return {pose.point, pose.rotation * (pose.scale * center), std::fabs(radius) * std::max(s.x, s.z),
            std::fabs(height) * s.y};
}

ColliderShape CharacterController::Capsule::At(const Vector3& at) const {
    return CapsuleShape(at + offset, Vector3(0, 1, 0), radius, height);
}

ColliderShape CharacterController::WorldShape() const {
    Capsule c = WorldCapsule();
    return c.At(c.pivot);
}

CollisionFlags CharacterController::Move(const Vector3& delta) {
    if (!registered()) {
        if (!warnedInactive_) {
            LogWarning(fmt::format("CharacterController.Move on '{}': the controller is disabled or its object is "
                                   "inactive; it does not move",
                                   name()));
            warnedInactive_ = true;
        }
        return CollisionFlags::None;
    }
    warnedInactive_ = false;
    // Cleared before the length test: an ignored move, such as a zero delta, leaves isGrounded
    // false and the velocity zero.
    collisionFlags_ = CollisionFlags::None;
    velocity_ = Vector3(0.0f);
    const float length = glm::length(delta);
    if (!std::isfinite(length) || length < minMoveDistance || length <= 0.0f) return CollisionFlags::None;

    const Capsule capsule = WorldCapsule();
    const Vector3 start = capsule.pivot;
    const ColliderShape startShape = capsule.At(start);
    const float r = startShape.radius;
    const float stride = std::max(r * 0.5f, 0.01f);
    // With radius 0.5 the stride is 0.25, so a move of 1.1 takes ceil(4.4) = 5 steps of 0.22. Past
    // 1024 strides, here 256 units, the steps grow longer instead.
    const int steps = std::clamp(static_cast<int>(std::ceil(length / stride)), 1, kMaxSubSteps);
    const Vector3 step = delta / static_cast<float>(steps);

    std::vector<PhysicsWorld::Obstacle> obstacles;
    Bounds area = startShape.bounds();
    area.Expand(length + skinWidth + 0.05f);
    physicsWorld()->CollectObstacles(*this, area, obstacles);

    const float cosSlope = std::cos(Mathf::Clamp(slopeLimit, 0.0f, 90.0f) * Mathf::Deg2Rad);
    const float skin = std::max(0.0f, skinWidth);
    CollisionFlags flags = CollisionFlags::None;
    Vector3 pos = start;
    for (int k = 0; k < steps; ++k) {
        pos += step;
        // A push out of one obstacle can press into another, as in a corner, so passes repeat
        // until one pushes nothing or the limit is reached.
        for (int pass = 0; pass < kResolvePasses; ++pass) {
            bool pushed = false;
            for (const auto& ob : obstacles) {
                const ColliderShape me = capsule.At(pos);
                geometry::Penetration pen;
                if (!geometry::Overlap(me, ob.shape, &pen, skin)) continue;
                const Vector3 n = pen.normal;
                const bool penetrating = pen.depth > 1e-5f;
                // A contact merely within the skin counts only if the step heads into it: a level
                // step just above a flat floor has dot product 0 and adds no Below.
                if (pass == 0 && (penetrating || glm::dot(step, n) < 0.0f)) flags |= Classify(n);
                if (!penetrating) continue;
                Vector3 push = n * (pen.depth + kClearance);
                // Too steep to walk up and higher than a step: treat it as a wall.
                const float feet = std::min(me.p0.y, me.p1.y) - me.radius;
                if (n.y > 0.0f && n.y < cosSlope && pen.point.y - feet > stepOffset) {
                    Vector3 flat(n.x, 0.0f, n.z);
                    const float f = glm::length(flat);
                    // Going sideways by depth / f clears the same depth: normal (0.8, 0.6, 0) with
                    // depth 0.04 needs 0.05. The lower bound of 0.1 limits the push to ten times
                    // the depth.
                    if (f > 1e-3f) push = flat / f * ((pen.depth + kClearance) / std::max(f, 0.1f));
                }
                pos += push;
                pushed = true;
            }
            if (!pushed) break;
        }
    }
    transform().SetPosition(pos);
    collisionFlags_ = flags;
    if (Time::deltaTime > 0.0f) velocity_ = (pos - start) / Time::deltaTime;
    return flags;
}

} // namespace chiefdom
