/*
 * Gives game code one static entry point to physics: each query looks up the PhysicsWorld of the
 * current World and hands the call on, and without one it answers with false or an empty list. The
 * layer matrix is kept here as a single table for all worlds, next to a version number that goes
 * up with each change. PhysicsWorld::Simulate compares that number with the one it saw last and
 * copies the matrix again when they differ, so a write to the table needs a bump of the version
 * too.
 */
#include "engine/physics/Physics.h"

#include "engine/physics/Collider.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/Rigidbody.h"
#include "engine/platform/Log.h"

#include <fmt/format.h>

#include <array>
#include <cmath>
#include <cstdint>

namespace chiefdom {

namespace {

// Row n: bit m set when layers n and m ignore each other.
std::array<std::uint32_t, Layers::Count> DefaultIgnores() {
    std::array<std::uint32_t, Layers::Count> ignore{};
    // Only EnemyRange's row and column get bits: a layer outside EnemyRangeMeets is marked in
    // both, which keeps the table symmetric, and all other pairs start out colliding.
    const auto range = static_cast<size_t>(Layers::EnemyRange);
    for (int layer = 0; layer < Layers::Count; ++layer) {
        if (Layers::EnemyRangeMeets & (1 << layer)) continue;
        ignore[range] |= 1u << layer;
        ignore[static_cast<size_t>(layer)] |= 1u << Layers::EnemyRange;
    }
    return ignore;
}
std::array<std::uint32_t, Layers::Count> g_ignore = DefaultIgnores();
std::uint64_t g_matrixVersion = 1;

PhysicsWorld* CurrentPhysics() {
    World* w = World::current();
    return w ? w->FindSystem<PhysicsWorld>() : nullptr;
}

// Guards both the array index and the shifts: shifting a 32-bit value by 32 or more, or by a
// negative count, is undefined.
bool ValidLayer(int layer) { return layer >= 0 && layer < Layers::Count; }

} // namespace

Transform* RaycastHit::transform() const { return collider ? &collider->transform() : nullptr; }
GameObject* RaycastHit::gameObject() const { return collider ? &collider->gameObject() : nullptr; }
Rigidbody* RaycastHit::rigidbody() const { return collider ? collider->attachedRigidbody() : nullptr; }

Vector3 Physics::gravity() {
    PhysicsWorld* p = CurrentPhysics();
    return p ? p->gravity : Vector3(0.0f, -9.81f, 0.0f);
}

void Physics::SetGravity(const Vector3& g) {
    if (World* w = World::current()) w->GetSystem<PhysicsWorld>().gravity = g;
}

// Writes both halves, so that a lookup from either layer agrees: ignoring 3 and 5 sets bit 5 in
// row 3 and bit 3 in row 5. The version rises even if the bits already had that value, which costs
// a full pass at the next step.
void Physics::IgnoreLayerCollision(int layer1, int layer2, bool ignore) {
    if (!ValidLayer(layer1) || !ValidLayer(layer2)) {
        LogError(fmt::format("IgnoreLayerCollision: layers must be between 0 and 31 (got {} and {})", layer1, layer2));
        return;
    }
    const auto a = static_cast<size_t>(layer1), b = static_cast<size_t>(layer2);
    ++g_matrixVersion;
    if (ignore) {
        g_ignore[a] |= 1u << b;
        g_ignore[b] |= 1u << a;
    } else {
        g_ignore[a] &= ~(1u << b);
        g_ignore[b] &= ~(1u << a);
    }
}

bool Physics::GetIgnoreLayerCollision(int layer1, int layer2) {
    if (!ValidLayer(layer1) || !ValidLayer(layer2)) return false;
    return (g_ignore[static_cast<size_t>(layer1)] >> layer2) & 1u;
}

void Physics::ResetLayerCollisionMatrix() {
    g_ignore = DefaultIgnores();
    ++g_matrixVersion;
}

std::uint64_t Physics::LayerMatrixVersion() { return g_matrixVersion; }

// The ignore row inverted: with bits 0 and 2 set there, the mask has every bit but those two. A
// layer out of range gives 0, which CollectObstacles must not take for "meets nothing".
int Physics::GetLayerCollisionMask(int layer) {
    if (!ValidLayer(layer)) return 0;
    return static_cast<int>(~g_ignore[static_cast<size_t>(layer)]);
}

// On a miss, or without a physics world, `hit` is left as it was, so check the result before
// reading it.
bool Physics::Raycast(const Vector3& origin, const Vector3& direction, float maxDistance, int layerMask,
                      RaycastHit* hit, QueryTriggerInteraction query) {
    PhysicsWorld* p = CurrentPhysics();
    return p && p->Raycast(origin, direction, maxDistance, layerMask, hit, query);
}

bool Physics::Raycast(const Vector3& origin, const Vector3& direction, RaycastHit& hit, float maxDistance,
                      int layerMask, QueryTriggerInteraction query) {
    return Raycast(origin, direction, maxDistance, layerMask, &hit, query);
}

std::vector<RaycastHit> Physics::RaycastAll(const Vector3& origin, const Vector3& direction, float maxDistance,
                                            int layerMask, QueryTriggerInteraction query) {
    PhysicsWorld* p = CurrentPhysics();
    return p ? p->RaycastAll(origin, direction, maxDistance, layerMask, query) : std::vector<RaycastHit>{};
}

std::vector<Collider*> Physics::OverlapSphere(const Vector3& center, float radius, int layerMask,
                                              QueryTriggerInteraction query) {
    PhysicsWorld* p = CurrentPhysics();
    if (!p) return {};
    // A negative radius counts as its magnitude.
    return p->Overlap(ColliderShape::Sphere(center, std::fabs(radius)), layerMask, query);
}

std::vector<Collider*> Physics::OverlapBox(const Vector3& center, const Vector3& halfExtents,
                                           const Quaternion& orientation, int layerMask,
                                           QueryTriggerInteraction query) {
    PhysicsWorld* p = CurrentPhysics();
    if (!p) return {};
    // A scaled quaternion or negative extents describe the same box as their normalized, positive
    // forms.
    return p->Overlap(ColliderShape::Box(center, glm::normalize(orientation), glm::abs(halfExtents)), layerMask,
                      query);
}

// Costs as much as OverlapSphere, since the whole list is built before it is asked whether it is
// empty.
bool Physics::CheckSphere(const Vector3& center, float radius, int layerMask, QueryTriggerInteraction query) {
    return !OverlapSphere(center, radius, layerMask, query).empty();
}

} // namespace chiefdom
