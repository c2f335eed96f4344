#include "engine/physics/PhysicsWorld.h"

#include "engine/physics/CharacterController.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Geometry.h"
#include "engine/physics/Rigidbody.h"
#include "engine/platform/Log.h"
#include "engine/time/Time.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace chiefdom {

namespace {

// The grid covers the ground plane (x and z): stages are flat, and a cell boundary at ground height
// would split everything standing on it. Cell coordinates take 16 bits per axis (a quarter of a
// million units at the default size); colliders beyond share the border cells.
constexpr std::int32_t kCellLimit = 32767;

std::uint32_t CellCoord(float v, float inv) {
    float c = std::floor(v * inv);
    if (!(c > -kCellLimit)) c = -kCellLimit; // also catches NaN
    if (c > kCellLimit) c = kCellLimit;
    return static_cast<std::uint32_t>(static_cast<std::int32_t>(c) + kCellLimit);
}

// Sort key of a grid entry: the cell in the high half, the proxy in the low half.
std::uint64_t CellKey(std::uint32_t x, std::uint32_t z, std::uint32_t proxy) {
    return (static_cast<std::uint64_t>(x) << 48) | (static_cast<std::uint64_t>(z) << 32) | proxy;
}
constexpr std::uint64_t kCellMask = ~std::uint64_t{0xFFFFFFFF};

bool Finite(const Bounds& b) {
    for (int i = 0; i < 3; ++i)
        if (!std::isfinite(b.min[i]) || !std::isfinite(b.max[i])) return false;
    return true;
}

bool IsController(const Collider& c) { return detail::ComponentCast<const CharacterController>(&c) != nullptr; }
bool IsTriggerVolume(const Collider& c) { return c.isTrigger && !IsController(c); }

std::uint64_t PairKey(std::uint32_t lo, std::uint32_t hi) { return (static_cast<std::uint64_t>(lo) << 32) | hi; }

} // namespace

PhysicsWorld::PhysicsWorld(World&) {}

PhysicsWorld::~PhysicsWorld() {
    for (Proxy& p : proxies_) {
        p.collider->world_ = nullptr;
        p.collider->proxy_ = -1;
    }
}

void PhysicsWorld::Register(Collider& c) {
    if (c.world_) return;
    c.world_ = this;
    c.proxy_ = static_cast<int>(proxies_.size());
    Proxy p;
    p.collider = &c;
    p.serial = c.serial_;
    p.controller = IsController(c);
    proxies_.push_back(p);
}

void PhysicsWorld::Unregister(Collider& c) {
    if (c.world_ != this) return;
    const auto index = static_cast<size_t>(c.proxy_);
    if (index < proxies_.size() && proxies_[index].collider == &c) {
        if (index + 1 != proxies_.size()) {
            proxies_[index] = proxies_.back();
            proxies_[index].collider->proxy_ = static_cast<int>(index);
        }
        proxies_.pop_back();
    }
    c.world_ = nullptr;
    c.proxy_ = -1;
    const std::uint32_t s = c.serial_;
    pairs_.erase(std::remove_if(pairs_.begin(), pairs_.end(),
                                [s](const Pair& p) {
                                    return static_cast<std::uint32_t>(p.key >> 32) == s ||
                                           static_cast<std::uint32_t>(p.key) == s;
                                }),
                 pairs_.end());
    RebuildKeys();
}

void PhysicsWorld::RebuildKeys() {
    pairKeys_.clear();
    for (const Pair& p : pairs_) pairKeys_.push_back(p.key);
}

void PhysicsWorld::FixedStep(World&) {
    lastDt_ = Time::fixedDeltaTime;
    Simulate();
}

void PhysicsWorld::RefreshProxies() {
    for (Proxy& p : proxies_) {
        Collider& c = *p.collider;
        p.shape = c.WorldShape();
        p.bounds = p.shape.bounds();
        p.layer = c.gameObject().layer;
        p.trigger = !p.controller && c.isTrigger;
        p.motion = p.hasLast ? p.shape.center - p.lastCenter : Vector3(0.0f);
        p.lastCenter = p.shape.center;
        p.hasLast = true;
        const Transform* t = &c.transform();
        while (t->parent()) t = t->parent();
        p.root = t;
    }
}

GameObject* PhysicsWorld::BodyOf(Proxy& p) {
    if (p.bodyStep != step_) {
        Rigidbody* rb = p.collider->attachedRigidbody();
        p.body = rb ? &rb->gameObject() : &p.collider->gameObject();
        p.bodyStep = step_;
    }
    return p.body;
}

void PhysicsWorld::TestPair(std::uint32_t i, std::uint32_t j, std::vector<Pair>& out) {
    Proxy& A = proxies_[i];
    Proxy& B = proxies_[j];
    const bool trigger = A.trigger || B.trigger;
    if (!trigger && (A.controller || B.controller)) return;
    if (&A.collider->gameObject() == &B.collider->gameObject()) return;
    if (Physics::GetIgnoreLayerCollision(A.layer, B.layer)) return;
    const bool aFirst = A.serial < B.serial;
    Proxy& lo = aFirst ? A : B;
    Proxy& hi = aFirst ? B : A;
    const std::uint64_t key = PairKey(lo.serial, hi.serial);
    // Where two solid colliders touch matters only for the message of a new contact.
    geometry::Penetration pen;
    const bool details = !trigger && !WasTouching(key, false);
    if (!geometry::Overlap(A.shape, B.shape, details ? &pen : nullptr)) return;
    // One body needs a common Rigidbody above both, so a shared root.
    if (A.root == B.root && BodyOf(A) == BodyOf(B)) return;
    Pair pair;
    pair.key = key;
    pair.a = lo.collider;
    pair.b = hi.collider;
    pair.trigger = trigger;
    if (details) {
        pair.point = pen.point;
        pair.normal = aFirst ? pen.normal : -pen.normal;
        pair.motionA = lo.motion;
        pair.motionB = hi.motion;
    }
    out.push_back(std::move(pair));
}

void PhysicsWorld::FindPairs(std::vector<Pair>& out) {
    const float inv = 1.0f / std::max(cellSize, 1e-3f);
    cells_.clear();
    large_.clear();
    for (std::uint32_t i = 0; i < proxies_.size(); ++i) {
        Proxy& p = proxies_[i];
        const Bounds& b = p.bounds;
        p.valid = Finite(b);
        p.large = false;
        if (!p.valid) {
            if (!p.warnedInvalid)
                LogWarning(fmt::format("{} on '{}': its position, rotation or size is not a finite number; it takes "
                                       "no part in contacts until it is",
                                       p.collider->TypeName(), p.collider->name()));
            p.warnedInvalid = true;
            continue;
        }
        const std::uint32_t x0 = CellCoord(b.min.x, inv), x1 = CellCoord(b.max.x, inv);
        const std::uint32_t z0 = CellCoord(b.min.z, inv), z1 = CellCoord(b.max.z, inv);
        const std::uint64_t count = std::uint64_t{x1 - x0 + 1} * (z1 - z0 + 1);
        if (count > kLargeCells) {
            p.large = true;
            large_.push_back(i);
            continue;
        }
        for (std::uint32_t x = x0; x <= x1; ++x)
            for (std::uint32_t z = z0; z <= z1; ++z) cells_.push_back(CellKey(x, z, i));
    }
    std::sort(cells_.begin(), cells_.end());
    for (size_t begin = 0; begin < cells_.size();) {
        const std::uint64_t cell = cells_[begin] & kCellMask;
        size_t end = begin + 1;
        while (end < cells_.size() && (cells_[end] & kCellMask) == cell) ++end;
        for (size_t m = begin; m < end; ++m) {
            const auto i = static_cast<std::uint32_t>(cells_[m]);
            const Bounds& bi = proxies_[i].bounds;
            for (size_t n = m + 1; n < end; ++n) {
                const auto j = static_cast<std::uint32_t>(cells_[n]);
                const Bounds& bj = proxies_[j].bounds;
                if (!bi.Intersects(bj)) continue;
                // A pair sharing several cells is tested only in the cell holding the corner of
                // their common box.
                if (CellKey(CellCoord(std::max(bi.min.x, bj.min.x), inv), CellCoord(std::max(bi.min.z, bj.min.z), inv),
                            0) != cell)
                    continue;
                TestPair(i, j, out);
            }
        }
        begin = end;
    }
    for (std::uint32_t i : large_) {
        for (std::uint32_t j = 0; j < proxies_.size(); ++j) {
            if (j == i || !proxies_[j].valid || (proxies_[j].large && j < i)) continue;
            if (proxies_[i].bounds.Intersects(proxies_[j].bounds)) TestPair(i, j, out);
        }
    }
}

void PhysicsWorld::Simulate() {
    ++step_;
    RefreshProxies();
    scratch_.clear();
    FindPairs(scratch_);
    order_.clear();
    for (std::uint32_t i = 0; i < scratch_.size(); ++i) order_.push_back({scratch_[i].key, i});
    std::sort(order_.begin(), order_.end());
    sorted_.clear();
    for (const auto& o : order_) sorted_.push_back(std::move(scratch_[o.second]));
    scratch_.swap(sorted_);

    std::vector<Event> exits;
    std::vector<Event> enters;
    auto enter = [&](const Pair& p) {
        enters.push_back({p.trigger ? Event::TriggerEnter : Event::CollisionEnter, p});
    };
    size_t o = 0, n = 0;
    while (o < pairs_.size() || n < scratch_.size()) {
        if (n == scratch_.size() || (o < pairs_.size() && pairs_[o].key < scratch_[n].key)) {
            if (pairs_[o].trigger) exits.push_back({Event::TriggerExit, pairs_[o]});
            ++o;
        } else if (o == pairs_.size() || scratch_[n].key < pairs_[o].key) {
            enter(scratch_[n]);
            ++n;
        } else {
            if (pairs_[o].trigger != scratch_[n].trigger) {
                // A collider switched between trigger and solid while touching.
                if (pairs_[o].trigger) exits.push_back({Event::TriggerExit, pairs_[o]});
                enter(scratch_[n]);
            }
            ++o;
            ++n;
        }
    }
    pairs_.swap(scratch_);
    RebuildKeys();
    if (exits.empty() && enters.empty()) return;
    exits.insert(exits.end(), enters.begin(), enters.end());
    Dispatch(exits);
}

void PhysicsWorld::Dispatch(const std::vector<Event>& events) {
    std::vector<Ref<Component>> receivers;
    auto takingPart = [](const Ref<Collider>& c) { return c && c->registered(); };
    for (const Event& e : events) {
        if (!takingPart(e.pair.a) || !takingPart(e.pair.b)) continue;
        // The trigger volume hears of the contact first.
        const bool aFirst = IsTriggerVolume(*e.pair.a) || !IsTriggerVolume(*e.pair.b);
        const Ref<Collider>& first = aFirst ? e.pair.a : e.pair.b;
        const Ref<Collider>& second = aFirst ? e.pair.b : e.pair.a;
        for (int side = 0; side < 2; ++side) {
            const Ref<Collider>& self = side == 0 ? first : second;
            const Ref<Collider>& other = side == 0 ? second : first;
            if (!takingPart(self) || !takingPart(other)) break;
            receivers.clear();
            for (const auto& comp : self->gameObject().components()) receivers.emplace_back(comp.get());
            Collision collision;
            if (e.kind == Event::CollisionEnter) {
                const bool selfIsA = self == e.pair.a;
                Collider* oc = other.get();
                collision.collider = oc;
                collision.gameObject = &oc->gameObject();
                collision.transform = &oc->transform();
                collision.rigidbody = oc->attachedRigidbody();
                collision.point = e.pair.point;
                collision.normal = selfIsA ? e.pair.normal : -e.pair.normal;
                Vector3 rel = selfIsA ? e.pair.motionA - e.pair.motionB : e.pair.motionB - e.pair.motionA;
                collision.relativeVelocity = lastDt_ > 0.0f ? rel / lastDt_ : Vector3(0.0f);
            }
            for (const Ref<Component>& r : receivers) {
                if (!takingPart(self) || !takingPart(other)) break;
                Component* c = r.get();
                if (!c) continue;
                switch (e.kind) {
                case Event::TriggerEnter: c->OnTriggerEnter(*other); break;
                case Event::TriggerExit: c->OnTriggerExit(*other); break;
                case Event::CollisionEnter: c->OnCollisionEnter(collision); break;
                }
            }
        }
    }
}

bool PhysicsWorld::WasTouching(std::uint64_t key, bool trigger) const {
    auto it = std::lower_bound(pairKeys_.begin(), pairKeys_.end(), key);
    if (it == pairKeys_.end() || *it != key) return false;
    return pairs_[static_cast<size_t>(it - pairKeys_.begin())].trigger == trigger;
}

bool PhysicsWorld::AreTouching(const Collider& a, const Collider& b) const {
    const std::uint64_t key = a.serial_ < b.serial_ ? PairKey(a.serial_, b.serial_) : PairKey(b.serial_, a.serial_);
    return WasTouching(key, false) || WasTouching(key, true);
}

bool PhysicsWorld::Accepts(const Proxy& p, int layerMask, QueryTriggerInteraction query) const {
    if (!LayerMask(layerMask).Contains(p.collider->gameObject().layer)) return false;
    if (!p.controller && p.collider->isTrigger) {
        if (query == QueryTriggerInteraction::Ignore) return false;
        if (query == QueryTriggerInteraction::UseGlobal && !Physics::queriesHitTriggers) return false;
    }
    return true;
}

std::vector<RaycastHit> PhysicsWorld::RaycastAll(const Vector3& origin, const Vector3& direction, float maxDistance,
                                                 int layerMask, QueryTriggerInteraction query) const {
    std::vector<RaycastHit> hits;
    const float len = glm::length(direction);
    if (!(len > 1e-9f) || !(maxDistance >= 0.0f)) return hits;
    const Vector3 dir = direction / len;
    std::vector<std::pair<std::uint32_t, RaycastHit>> found;
    for (const Proxy& p : proxies_) {
        if (!Accepts(p, layerMask, query)) continue;
        float t;
        Vector3 normal;
        if (!geometry::Raycast(p.collider->WorldShape(), origin, dir, maxDistance, t, normal)) continue;
        RaycastHit h;
        h.point = origin + dir * t;
        h.normal = normal;
        h.distance = t;
        h.collider = p.collider;
        found.emplace_back(p.serial, h);
    }
    std::sort(found.begin(), found.end(), [](const auto& x, const auto& y) {
        return x.second.distance < y.second.distance || (x.second.distance == y.second.distance && x.first < y.first);
    });
    for (auto& f : found) hits.push_back(f.second);
    return hits;
}

bool PhysicsWorld::Raycast(const Vector3& origin, const Vector3& direction, float maxDistance, int layerMask,
                           RaycastHit* hit, QueryTriggerInteraction query) const {
    const float len = glm::length(direction);
    if (!(len > 1e-9f) || !(maxDistance >= 0.0f)) return false;
    const Vector3 dir = direction / len;
    bool any = false;
    RaycastHit best;
    std::uint32_t bestSerial = 0;
    for (const Proxy& p : proxies_) {
        if (!Accepts(p, layerMask, query)) continue;
        float t;
        Vector3 normal;
        const float reach = any ? best.distance : maxDistance;
        if (!geometry::Raycast(p.collider->WorldShape(), origin, dir, reach, t, normal)) continue;
        if (any && (t > best.distance || (t == best.distance && p.serial > bestSerial))) continue;
        any = true;
        bestSerial = p.serial;
        best.point = origin + dir * t;
        best.normal = normal;
        best.distance = t;
        best.collider = p.collider;
    }
    if (any && hit) *hit = best;
    return any;
}

std::vector<Collider*> PhysicsWorld::Overlap(const ColliderShape& shape, int layerMask,
                                             QueryTriggerInteraction query) const {
    std::vector<std::pair<std::uint32_t, Collider*>> found;
    const Bounds area = shape.bounds();
    for (const Proxy& p : proxies_) {
        if (!Accepts(p, layerMask, query)) continue;
        ColliderShape s = p.collider->WorldShape();
        if (!area.Intersects(s.bounds())) continue;
        if (geometry::Overlap(shape, s)) found.emplace_back(p.serial, p.collider);
    }
    std::sort(found.begin(), found.end());
    std::vector<Collider*> out;
    out.reserve(found.size());
    for (auto& f : found) out.push_back(f.second);
    return out;
}

void PhysicsWorld::CollectObstacles(const CharacterController& controller, const Bounds& area,
                                    std::vector<Obstacle>& out) const {
    out.clear();
    const int layer = controller.gameObject().layer;
    const Transform& self = controller.transform();
    for (const Proxy& p : proxies_) {
        Collider* c = p.collider;
        if (c == &controller) continue;
        if (!p.controller && c->isTrigger) continue;
        if (Physics::GetIgnoreLayerCollision(layer, c->gameObject().layer)) continue;
        if (c->transform().IsChildOf(self)) continue;
        ColliderShape s = c->WorldShape();
        Bounds b = s.bounds();
        if (!Finite(b) || !area.Intersects(b)) continue;
        out.push_back({c, s});
    }
    std::sort(out.begin(), out.end(),
              [](const Obstacle& x, const Obstacle& y) { return x.collider->serial_ < y.collider->serial_; });
}

} // namespace chiefdom
