#pragma once
// The world's contact pass. Each physics step:
//  1. every registered collider's world shape is taken from its transform as it is now (kept from the
//     last step while neither its transforms up the chain nor its authored values changed);
//  2. a uniform grid over the ground plane, kept from step to step, finds the pairs whose boxes meet
//     (very large colliders, such as the ground, are kept out of the grid and tested against
//     everything); only pairs with a collider that moved or changed are looked at again, the others
//     keep last step's answer, which is the same answer. The grid files each collider under the group
//     of layers that share its row of the layer matrix, and a collider looks only at the groups its
//     layer meets, so a crowd of volumes that see few layers costs little to the rest;
//  3. exact tests decide which pairs touch (the two colliders taken in creation order);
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
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "engine/physics/Shape.h"

#include <array>
#include <cstdint>
#include <unordered_map>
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

    size_t colliderCount() const { return live_; }
    size_t contactCount() const { return pairs_.size(); }
    // Whether the two colliders were touching at the last step.
    bool AreTouching(const Collider& a, const Collider& b) const;

    // What the last step did.
    struct Counters {
        std::uint64_t colliders = 0;
        std::uint64_t moved = 0;       // colliders whose shape, layer, kind or body changed
        std::uint64_t pairsTested = 0; // exact tests
        std::uint64_t contacts = 0;    // touching pairs after the step
        std::uint64_t kept = 0;        // of those, kept from the step before without a test
        std::uint64_t messages = 0;    // enter and exit events
        std::uint64_t shapes = 0;      // world shapes computed afresh
    };
    const Counters& counters() const { return counters_; }
    const char* StatisticsName() const override { return "physics"; }
    void Statistics(std::vector<std::pair<std::string, double>>& out) const override;

private:
    friend class Collider;
    void Register(Collider& c);
    void Unregister(Collider& c);

    struct Proxy {
        Collider* collider = nullptr; // null: a free slot
        const GameObject* object = nullptr;
        std::uint32_t serial = 0;
        bool controller = false;
        std::uint8_t kind = 0; // which collider type, to read its inputs without a virtual call
        // The shape as it stands now, kept while the transforms up the chain and the inputs stay.
        mutable ColliderShape now;
        mutable Bounds nowBounds; // of `now`, with whether it is finite
        mutable bool nowFinite = false;
        mutable std::uint64_t nowStamp = 0;
        mutable Collider::ShapeInputs nowInputs;
        mutable bool hasNow = false;
        // As the last step saw it.
        ColliderShape shape;
        Bounds bounds;
        Vector3 lastCenter{0.0f};
        Vector3 motion{0.0f};
        int layer = 0;
        bool trigger = false;
        bool stepped = false; // taken part in a step
        bool valid = false;   // finite shape
        bool large = false;   // kept out of the grid
        bool moved = false;   // changed in this step
        bool warnedInvalid = false;
        std::uint64_t linkStamp = 0; // hierarchy stamp the root and body were found at
        const Transform* root = nullptr;
        GameObject* body = nullptr;
        bool inGrid = false;
        std::uint8_t group = 0;                        // layer group it is filed under
        std::uint32_t memberAt = 0;                    // its place in its group's list while in the grid
        std::uint32_t x0 = 0, x1 = 0, z0 = 0, z1 = 0; // cells it is filed under
    };
    // A touching pair: lean, since a crowd keeps tens of thousands of them.
    struct Pair {
        std::uint64_t key = 0;        // lower serial in the high half
        std::uint32_t ia = 0, ib = 0; // proxies of the lower and the higher serial
        bool trigger = false;
    };
    // Where two solid colliders met, for the message of a new contact.
    struct Details {
        std::uint64_t key = 0;
        Vector3 point{0.0f};
        Vector3 normal{0.0f}; // from b towards a
        Vector3 motionA{0.0f}, motionB{0.0f};
    };
    struct Event {
        enum Kind : std::uint8_t { TriggerExit, TriggerEnter, CollisionEnter } kind;
        Ref<Collider> a, b; // a has the lower serial
        Details details;
    };

    const ColliderShape& CurrentShape(const Proxy& p) const;
    bool StoodStill(const Proxy& p) const;
    void Refresh(std::uint32_t index, bool force);
    void File(std::uint32_t index);
    void Unfile(std::uint32_t index);
    void FindPairs(std::vector<Pair>& out);
    void TestPair(std::uint32_t i, std::uint32_t j, std::vector<Pair>& out);
    void Dispatch(const std::vector<Event>& events);
    bool WasTouching(std::uint64_t key, bool trigger) const; // in the last step's pairs
    bool Accepts(const Proxy& p, int layerMask, QueryTriggerInteraction query) const;

    // What the broad phase reads of each proxy, kept apart so that walking the neighbours of a collider
    // touches little memory.
    struct Box {
        Bounds bounds;
        bool valid = false; // a live proxy with a finite shape
        bool moved = false;
        bool large = false;
        std::uint8_t group = 0;
    };

    // Layers with the same row of the matrix form a group: whether a collider meets another then depends
    // only on their groups (the matrix is symmetric). Layers outside 0..31 meet everything.
    static constexpr int kMaxGroups = Layers::Count + 1;
    void GroupLayers();
    std::uint8_t GroupOf(int layer) const {
        return layer >= 0 && layer < Layers::Count ? groupOf_[static_cast<size_t>(layer)] : wildGroup_;
    }
    bool GroupsMeet(std::uint8_t a, std::uint8_t b) const { return (groupMeets_[a] >> b) & 1u; }

    // The grid's cells by (group, cell coordinates), in an open-addressed table; a cell once made stays.
    static constexpr std::uint32_t kNoCell = ~std::uint32_t{0};
    struct CellSlot {
        std::uint64_t key = ~std::uint64_t{0}; // free
        std::uint32_t cell = kNoCell;
    };
    static std::uint64_t CellKey(std::uint8_t group, std::uint32_t x, std::uint32_t z) {
        return (static_cast<std::uint64_t>(group) << 32) | (x << 16) | z;
    }
    std::uint32_t FindCell(std::uint64_t key) const;
    std::uint32_t MakeCell(std::uint64_t key);

    ColliderShape FreshShape(const Proxy& p) const;

    std::vector<Proxy> proxies_; // slots, reused
    std::vector<Box> boxes_;     // by slot
    mutable std::vector<PoseChain> chains_; // by slot: the world pose of each collider's chain, level by level
    std::vector<std::uint32_t> freeSlots_;
    size_t live_ = 0;
    std::vector<Pair> pairs_; // sorted by key
    std::vector<CellSlot> cellTable_;
    std::vector<std::vector<std::uint32_t>> cells_; // proxies filed in each cell
    // The proxies in the grid by group: a moved collider walks a group that has fewer members than it has
    // cells directly (a crowd of ranges that see only the chief and his crew).
    std::array<std::vector<std::uint32_t>, kMaxGroups> members_;
    std::vector<std::uint32_t> large_;
    std::vector<std::uint32_t> moved_;
    bool Ignores(int a, int b) const {
        return a >= 0 && a < Layers::Count && b >= 0 && b < Layers::Count && ((ignore_[static_cast<size_t>(a)] >> b) & 1u);
    }

    std::vector<Pair> fresh_, next_, sortScratch_;
    std::array<std::uint32_t, Layers::Count> ignore_{}; // the layer matrix as this step saw it
    std::array<std::uint8_t, Layers::Count> groupOf_{};
    std::array<std::uint64_t, kMaxGroups> groupMeets_{}; // bit h: group h meets this one
    std::uint8_t wildGroup_ = 0;
    std::vector<std::uint64_t> seen_; // per proxy: the visit that looked at it last
    std::uint64_t visit_ = 0;
    std::vector<Details> details_;
    std::vector<Event> exits_, enters_;
    std::uint64_t step_ = 0;
    mutable std::uint64_t shapesComputed_ = 0; // by the refresh and the queries
    std::uint64_t stepClock_ = 0; // the pose clock at the end of the last step's refresh
    std::uint64_t matrixVersion_ = 0;
    float gridCellSize_ = 0.0f;
    float lastDt_ = 0.02f;
    Counters counters_;
};

} // namespace chiefdom
