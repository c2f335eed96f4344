#pragma once
// Collision shapes. The physics world finds them through OnEnable/OnDisable; navigation reads the
// solid ones on the obstacle layer when it bakes.
//
// Shapes follow the object's world transform: position and rotation, and its lossy scale (a box's
// size per axis; a sphere's radius by the largest axis; a capsule's height by its own axis and its
// radius by the larger of the other two).
//
// Contacts (see PhysicsWorld.h): OnTriggerEnter/OnTriggerExit reach every component of both objects
// when at least one of the two colliders is a trigger, OnCollisionEnter when both are solid. As in
// the engine the game was written for, the messages also reach disabled components of an active
// object. A collider that is disabled, deactivated or destroyed leaves its contacts without an exit.
#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/physics/Shape.h"

#include <cstdint>
#include <vector>

namespace chiefdom {

class PhysicsWorld;
class Rigidbody;

class Collider : public Component {
public:
    bool isTrigger = false;
    Vector3 center{0.0f};

    // The shape's axis-aligned box in world space (after the object's transform and scale).
    virtual Bounds WorldBounds() const { return WorldShape().bounds(); }
    // The shape in world space, as contacts and queries test it.
    virtual ColliderShape WorldShape() const = 0;

    // The authored values WorldShape reads besides the transforms. While they and the transforms up the
    // chain stay, the world shape stays, and the physics world keeps the one it computed. A collider
    // type that cannot tell leaves `known` false and is measured afresh each time.
    struct ShapeInputs {
        Vector3 center{0.0f};
        Vector3 size{0.0f};
        int direction = 0;
        bool known = false;
    };
    virtual ShapeInputs Inputs() const { return {}; }

    // The point of the collider nearest to `point` (the point itself when inside).
    Vector3 ClosestPoint(const Vector3& point) const;
    // The Rigidbody on this object or its nearest parent that has one, or none. Colliders of one
    // body do not touch each other.
    Rigidbody* attachedRigidbody() const;
    // Taking part in contacts and queries (enabled on an active object).
    bool registered() const { return world_ != nullptr; }

    void OnEnable() final;
    void OnDisable() final;
    void OnDestroy() final;

    template <class V>
    void Reflect(V& v) {
        v("isTrigger", isTrigger);
        v("center", center);
    }

protected:
    Collider();
    ~Collider() override;
    PhysicsWorld* physicsWorld() const { return world_; }

private:
    friend class PhysicsWorld;
    mutable std::uint64_t bodyStamp_ = 0;
    mutable Rigidbody* body_ = nullptr;
    PhysicsWorld* world_ = nullptr;
    int proxy_ = -1;
    std::uint32_t serial_ = 0; // creation order, so contact order does not depend on memory
};

struct WorldPose;

class SphereCollider final : public Collider {
public:
    float radius = 0.5f;
    ColliderShape WorldShape() const override;
    // The shape for the world pose of its centre (the pose's rotation is not read).
    ColliderShape ShapeAt(const WorldPose& pose) const;
    ShapeInputs Inputs() const override { return {center, Vector3(radius, 0.0f, 0.0f), 0, true}; }
    float WorldRadius() const;
    template <class V>
    void Reflect(V& v) {
        Collider::Reflect(v);
        v("radius", radius);
    }
};

class BoxCollider final : public Collider {
public:
    Vector3 size{1.0f};
    ColliderShape WorldShape() const override;
    // The shape for the world pose of its centre.
    ColliderShape ShapeAt(const WorldPose& pose) const;
    ShapeInputs Inputs() const override { return {center, size, 0, true}; }
    template <class V>
    void Reflect(V& v) {
        Collider::Reflect(v);
        v("size", size);
    }
};

class CapsuleCollider final : public Collider {
public:
    float radius = 0.5f;
    float height = 2.0f;
    int direction = 1; // 0 = x, 1 = y, 2 = z
    ColliderShape WorldShape() const override;
    // The shape for the world pose of its centre.
    ColliderShape ShapeAt(const WorldPose& pose) const;
    ShapeInputs Inputs() const override { return {center, Vector3(radius, height, 0.0f), direction, true}; }
    void OnAfterLoad() override;
    template <class V>
    void Reflect(V& v) {
        Collider::Reflect(v);
        v("radius", radius);
        v("height", height);
        v("direction", direction);
    }
};

// World pose of a point of an object, walking the parents once: position of `local`, rotation and
// lossy scale.
struct WorldPose {
    Vector3 point{0.0f};
    Quaternion rotation{1, 0, 0, 0};
    Vector3 scale{1.0f};
};
WorldPose ComputeWorldPose(const Transform& t, const Vector3& local);

// The world pose of a point of one object, kept level by level from one call to the next: the levels
// below the lowest one that changed since keep the pose they gave, and a level that did not change
// skips the test for whether it turns or scales. A collider on a moving creature under a still stage
// so starts from the creature, and each still level above costs an add. Bit for bit what
// ComputeWorldPose gives; without the rotation (left unturned) when `kRotation` is false.
class PoseChain {
public:
    template <bool kRotation>
    WorldPose Compute(const Transform& t, const Vector3& local);
    void Forget() { levels_.clear(); }

private:
    struct Level {
        const Transform* transform = nullptr;
        WorldPose after;    // the pose after this level (below `kept_`); its rotation is not yet normalised
        bool plain = false; // neither turns nor scales
    };
    template <bool kRotation>
    WorldPose Record(const Transform& t, const Vector3& local);

    std::vector<Level> levels_; // from the object up to its root
    size_t kept_ = 0;           // the levels whose `after` holds: those below the lowest that changed
    std::uint64_t stamp_ = 0;     // the pose clock when the levels were last brought up to date
    std::uint64_t hierarchy_ = 0; // the object's hierarchy stamp then: while it stays, so do its parents
    Vector3 local_{0.0f};
    bool rotation_ = false;
};

// A capsule along a unit axis; `height` counts the rounded ends, as authored capsules do.
ColliderShape CapsuleShape(const Vector3& center, const Vector3& axis, float radius, float height);

} // namespace chiefdom
