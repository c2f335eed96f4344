#pragma once
// A walking capsule moved by Move(delta), which slides along solid colliders instead of passing
// through them. It is upright in world space whatever the object's rotation; its radius scales with
// the larger of the object's x and z scale, its height with y.
//
// It is also a collider: it counts as a solid capsule in trigger contacts (the chief walks into site
// ranges and loot with it). It sends no collision messages against other solid colliders; Move keeps
// it out of them.
#include "engine/physics/Collider.h"

#include <cstdint>

namespace chiefdom {

enum class CollisionFlags : std::uint32_t { None = 0, Sides = 1, Above = 2, Below = 4 };
constexpr CollisionFlags operator|(CollisionFlags a, CollisionFlags b) {
    return static_cast<CollisionFlags>(static_cast<std::uint32_t>(a) | static_cast<std::uint32_t>(b));
}
constexpr CollisionFlags operator&(CollisionFlags a, CollisionFlags b) {
    return static_cast<CollisionFlags>(static_cast<std::uint32_t>(a) & static_cast<std::uint32_t>(b));
}
constexpr CollisionFlags& operator|=(CollisionFlags& a, CollisionFlags b) { return a = a | b; }
constexpr bool Any(CollisionFlags f) { return f != CollisionFlags::None; }

class CharacterController final : public Collider {
public:
    float radius = 0.5f;
    float height = 2.0f;
    float slopeLimit = 45.0f;      // degrees; steeper surfaces are walls
    float stepOffset = 0.3f;       // ledges up to this height above the feet are stepped onto
    float skinWidth = 0.08f;       // contacts within this gap count for the collision flags
    float minMoveDistance = 0.001f; // shorter moves are ignored

    // Moves by `delta` (world units), sliding along solid colliders on layers this object's layer
    // collides with. Long moves go in steps of at most half the radius, so walls thinner than the
    // capsule are not crossed. Colliders of this object and its children are not obstacles.
    CollisionFlags Move(const Vector3& delta);

    bool isGrounded() const { return Any(collisionFlags_ & CollisionFlags::Below); }
    CollisionFlags collisionFlags() const { return collisionFlags_; }
    // The displacement of the last Move over the frame time.
    Vector3 velocity() const { return velocity_; }

    ColliderShape WorldShape() const override;
    ShapeInputs Inputs() const override { return {center, Vector3(radius, height, 0.0f), 0, true}; }

    template <class V>
    void Reflect(V& v) {
        v("center", center);
        v("radius", radius);
        v("height", height);
        v("slopeLimit", slopeLimit);
        v("stepOffset", stepOffset);
        v("skinWidth", skinWidth);
        v("minMoveDistance", minMoveDistance);
    }

private:
    // The capsule in world terms: pivot (the object's position), centre offset from it and size.
    struct Capsule {
        Vector3 pivot, offset;
        float radius, height;
        ColliderShape At(const Vector3& pivotAt) const;
    };
    Capsule WorldCapsule() const;

    CollisionFlags collisionFlags_ = CollisionFlags::None;
    Vector3 velocity_{0.0f};
    bool warnedInactive_ = false;
};

} // namespace chiefdom
