#pragma once
// The world's contact pass. Each physics step:
//  1. every registered collider's world shape is taken from its transform as it is now;
//  2. a uniform grid over the ground plane finds the pairs whose boxes meet (very large colliders,
//     such as the ground, are kept out of the grid and tested against everything);
//  3. exact tests decide which pairs touch;
//  4. compared with the previous step, pairs that stopped touching get OnTriggerExit, then new pairs
//     get OnTriggerEnter (at least one trigger) or OnCollisionEnter (two solid colliders; character
//     controllers only take part in trigger pairs). Exits go first so that walking from one trigger
//     straight into the next leaves the old one before entering the new.
// Messages go to every component of both objects (disabled components of active objects included),
// the trigger's object first. They are sent from a list made before the first call, and each call
// checks again that both colliders still take part, so a callback may destroy, deactivate or create
// objects. Pairs are skipped when both colliders belong to one body (same object, or the same
// Rigidbody), or when the layer matrix ignores their layers. A collider that stops taking part
// (disabled, deactivated, destroyed) drops its pairs without exits; if it comes back still touching,
// the next step sends a new enter. Unlike the engine the game was written for, no Rigidbody is needed
// for contacts: two static triggers, a trigger and a static solid, or two static solids touch as well.
#include "engine/core/Ref.h"
#include "engine/core/World.h"
#include "engine/physics/Physics.h"
#include "engine/physics/Shape.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace chiefdom {

class Collider;
class CharacterController;

class PhysicsWorld final : public WorldSystem {
public:
    explicit PhysicsWorld(World&);
    ~PhysicsWorld() override;

    Vector3 gravity{0.0f, -9.81f, 0.0f};
    // Side of a broad-phase cell (the grid lies in the ground plane); colliders spanning more than
    // kLargeCells cells skip the grid.
    float cellSize = 4.0f;
    static constexpr int kLargeCells = 64;

    void FixedStep(World&) override;
    // One contact pass now, outside the frame loop (tools and tests).
    void Simulate();

    // Queries on the colliders as they stand now.
    bool Raycast(const Vector3& origin, const Vector3& direction, float maxDistance, int layerMask,
                 RaycastHit* hit, QueryTriggerInteraction query) const;
    std::vector<RaycastHit> RaycastAll(const Vector3& origin, const Vector3& direction, float maxDistance,
                                       int layerMask, QueryTriggerInteraction query) const;
    std::vector<Collider*> Overlap(const ColliderShape& shape, int layerMask, QueryTriggerInteraction query) const;

    // The solid colliders that block a character controller (fresh shapes, boxes meeting `area`).
    struct Obstacle {
        Collider* collider;
        ColliderShape shape;
    };
    void CollectObstacles(const CharacterController& controller, const Bounds& area, std::vector<Obstacle>& out) const;

    size_t colliderCount() const { return proxies_.size(); }
    size_t contactCount() const { return pairs_.size(); }
    // Whether the two colliders were touching at the last step.
    bool AreTouching(const Collider& a, const Collider& b) const;

private:
    friend class Collider;
    void Register(Collider& c);
    void Unregister(Collider& c);

    struct Proxy {
        Collider* collider = nullptr;
        std::uint32_t serial = 0;
        ColliderShape shape;
        Bounds bounds;
        Vector3 lastCenter{0.0f};
        Vector3 motion{0.0f};
        int layer = 0;
        bool trigger = false;
        bool controller = false;
        bool hasLast = false;
        bool valid = false; // finite shape this step
        bool large = false; // kept out of the grid this step
        bool warnedInvalid = false;
        const Transform* root = nullptr;
        GameObject* body = nullptr; // resolved lazily in each step
        std::uint64_t bodyStep = 0;
    };
    struct Pair {
        std::uint64_t key = 0; // lower serial in the high half
        Ref<Collider> a, b;    // a has the lower serial
        bool trigger = false;
        Vector3 point{0.0f};
        Vector3 normal{0.0f}; // from b towards a
        Vector3 motionA{0.0f}, motionB{0.0f};
    };
    struct Event {
        enum Kind : std::uint8_t { TriggerExit, TriggerEnter, CollisionEnter } kind;
        Pair pair;
    };

    void RefreshProxies();
    void FindPairs(std::vector<Pair>& out);
    void TestPair(std::uint32_t i, std::uint32_t j, std::vector<Pair>& out);
    GameObject* BodyOf(Proxy& p);
    void Dispatch(const std::vector<Event>& events);
    bool WasTouching(std::uint64_t key, bool trigger) const; // in the last step's pairs
    void RebuildKeys();
    bool Accepts(const Proxy& p, int layerMask, QueryTriggerInteraction query) const;

    std::vector<Proxy> proxies_;
    std::vector<Pair> pairs_; // sorted by key
    std::vector<std::uint64_t> pairKeys_; // their keys, for quick lookups
    std::vector<std::uint64_t> cells_; // cell and proxy of each grid entry
    std::vector<std::uint32_t> large_;
    std::vector<Pair> scratch_, sorted_;
    std::vector<std::pair<std::uint64_t, std::uint32_t>> order_;
    std::uint64_t step_ = 0;
    float lastDt_ = 0.02f;
};

} // namespace chiefdom
