#pragma once
// Scene queries and the physics settings, acting on the current world's PhysicsWorld (a world
// without colliders answers every query with nothing).
#include "engine/core/Math.h"
#include "engine/physics/Layers.h"

#include <cstdint>
#include <limits>
#include <vector>

namespace chiefdom {

class Collider;
class GameObject;
class Rigidbody;
class Transform;

// What OnCollisionEnter receives: the other collider and where the two touch. The pointers are valid
// during the call; keep a Ref to hold on to them.
struct Collision {
    Collider* collider = nullptr;   // the other collider
    GameObject* gameObject = nullptr; // its object
    Transform* transform = nullptr;
    Rigidbody* rigidbody = nullptr; // its attached body, if any
    Vector3 point{0.0f};            // a point where they touch
    Vector3 normal{0.0f, 1.0f, 0.0f}; // from the other collider towards this one
    Vector3 relativeVelocity{0.0f}; // this collider's motion against the other's over the last step
};

struct RaycastHit {
    Vector3 point{0.0f};
    Vector3 normal{0.0f};
    float distance = 0.0f;
    Collider* collider = nullptr;
    Transform* transform() const;
    GameObject* gameObject() const;
    Rigidbody* rigidbody() const;
};

// Whether a query sees trigger colliders: as Physics::queriesHitTriggers says, always, or never.
enum class QueryTriggerInteraction { UseGlobal = 0, Ignore = 1, Collide = 2 };

class Physics {
public:
    static constexpr float Infinity = std::numeric_limits<float>::infinity();

    // Queries see triggers unless told otherwise (as in the engine the game was written for).
    static inline bool queriesHitTriggers = true;

    static Vector3 gravity();
    static void SetGravity(const Vector3& g);

    // Layer collision matrix, shared by every world: contacts and character controllers skip pairs
    // of ignored layers.
    static void IgnoreLayerCollision(int layer1, int layer2, bool ignore = true);
    static bool GetIgnoreLayerCollision(int layer1, int layer2);
    // Back to the default matrix (see Layers.h).
    static void ResetLayerCollisionMatrix();
    // Counts the matrix's changes (contacts are found afresh after one).
    static std::uint64_t LayerMatrixVersion();
    // The layers that objects on `layer` collide with.
    static int GetLayerCollisionMask(int layer);

    // The nearest collider a ray meets within maxDistance. Colliders the ray starts inside are not
    // hit. `direction` need not be unit length (a zero direction hits nothing).
    static bool Raycast(const Vector3& origin, const Vector3& direction, float maxDistance = Infinity,
                        int layerMask = LayerMask::DefaultRaycastLayers, RaycastHit* hit = nullptr,
                        QueryTriggerInteraction query = QueryTriggerInteraction::UseGlobal);
    static bool Raycast(const Vector3& origin, const Vector3& direction, RaycastHit& hit,
                        float maxDistance = Infinity, int layerMask = LayerMask::DefaultRaycastLayers,
                        QueryTriggerInteraction query = QueryTriggerInteraction::UseGlobal);
    // Every collider the ray meets, nearest first.
    static std::vector<RaycastHit> RaycastAll(const Vector3& origin, const Vector3& direction,
                                              float maxDistance = Infinity,
                                              int layerMask = LayerMask::DefaultRaycastLayers,
                                              QueryTriggerInteraction query = QueryTriggerInteraction::UseGlobal);

    // Colliders touching or inside the sphere / oriented box, in the order they were created.
    static std::vector<Collider*> OverlapSphere(const Vector3& center, float radius,
                                                int layerMask = LayerMask::Everything,
                                                QueryTriggerInteraction query = QueryTriggerInteraction::UseGlobal);
    static std::vector<Collider*> OverlapBox(const Vector3& center, const Vector3& halfExtents,
                                             const Quaternion& orientation = Quaternion(1, 0, 0, 0),
                                             int layerMask = LayerMask::Everything,
                                             QueryTriggerInteraction query = QueryTriggerInteraction::UseGlobal);
    static bool CheckSphere(const Vector3& center, float radius, int layerMask = LayerMask::DefaultRaycastLayers,
                            QueryTriggerInteraction query = QueryTriggerInteraction::UseGlobal);
};

} // namespace chiefdom
