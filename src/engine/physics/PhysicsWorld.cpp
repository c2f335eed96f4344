/*
 * Finds which colliders touch at each fixed step, sends the enter and exit messages, and answers
 * ray and overlap queries. Simulate refreshes the colliders that changed, files them by layer
 * group in a hashed grid, tests the pairs with a changed member and merges the results with the
 * sorted pairs of the step before. The differences become events, sent once the new pairs are in
 * place. proxies_, boxes_ and chains_ share one slot index, while pairs are keyed by collider
 * serials because slots are reused. Queries pass the grid by and read each collider's present
 * shape through CurrentShape.
 */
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
#include <bit>
#include <cstddef>
#include <cstring>
#include <utility>

namespace chiefdom {

namespace {

// The grid covers the ground plane (x and z): stages are flat, and a cell boundary at ground height
// would split everything standing on it. Cell coordinates take 16 bits per axis (a quarter of a
// million units at the default size); colliders beyond share the border cells.
constexpr std::int32_t kCellLimit = 32767;

// The result is shifted by kCellLimit to run from 0 to 65534, so it fits 16 bits. With inv = 0.25,
// v = -5 gives x = -1.25, which floors to cell -2 and returns 32765.
std::uint32_t CellCoord(float v, float inv) {
    const float x = v * inv;
    // Clamped first, then floored without the library's rounding: the same cell, for less on every
    // collider that moves.
    std::int32_t c;
    if (!(x > -kCellLimit)) c = -kCellLimit; // also catches NaN
    else if (x > kCellLimit) c = kCellLimit;
    else {
        // The cast cuts towards zero, which is one cell too high for negative fractions: -1.25
        // becomes -1, and the next line takes it down to -2.
        c = static_cast<std::int32_t>(x);
        if (static_cast<float>(c) > x) --c;
    }
    return static_cast<std::uint32_t>(c + kCellLimit);
}

// One NaN or infinity among the six values is enough to keep the collider out of the grid and out
// of contacts.
bool Finite(const Bounds& b) {
    for (int i = 0; i < 3; ++i)
        if (!std::isfinite(b.min[i]) || !std::isfinite(b.max[i])) return false;
    return true;
}

bool IsController(const Collider& c) { return detail::ComponentCast<const CharacterController>(&c) != nullptr; }
// A character controller never counts as a trigger, even with isTrigger set; Refresh, StoodStill
// and Accepts apply the same rule.
bool IsTriggerVolume(const Collider& c) { return c.isTrigger && !IsController(c); }

// The collider types whose inputs every step reads directly: they are final, so the calls below are not
// virtual and fold into the comparison.
enum ShapeKind : std::uint8_t { kOtherKind, kSphereKind, kBoxKind, kCapsuleKind, kControllerKind };
// Asked once, in Register, and kept in Proxy::kind. The static_casts in InputsOf, StillHasInputs
// and FreshShape rely on this tag matching the collider's real type.
std::uint8_t KindOf(const Collider& c) {
    if (detail::ComponentCast<const SphereCollider>(&c)) return kSphereKind;
    if (detail::ComponentCast<const BoxCollider>(&c)) return kBoxKind;
    if (detail::ComponentCast<const CapsuleCollider>(&c)) return kCapsuleKind;
    if (detail::ComponentCast<const CharacterController>(&c)) return kControllerKind;
    return kOtherKind;
}
[[gnu::always_inline]] inline Collider::ShapeInputs InputsOf(const Collider& c, std::uint8_t kind) {
    switch (kind) {
    case kSphereKind: return static_cast<const SphereCollider&>(c).SphereCollider::Inputs();
    case kBoxKind: return static_cast<const BoxCollider&>(c).BoxCollider::Inputs();
    case kCapsuleKind: return static_cast<const CapsuleCollider&>(c).CapsuleCollider::Inputs();
    case kControllerKind: return static_cast<const CharacterController&>(c).CharacterController::Inputs();
    default: return c.Inputs();
    }
}

// Where a cell's key starts looking in the grid's table (of `mask` + 1 slots).
size_t SlotOf(std::uint64_t key, size_t mask) { return static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> 40) & mask; }

// The smaller serial must come first, or one pair would have two keys. Serials 2 and 5 give
// 0x0000000200000005, so sorting by key orders by the lower serial, then by the higher.
std::uint64_t PairKey(std::uint32_t lo, std::uint32_t hi) { return (static_cast<std::uint64_t>(lo) << 32) | hi; }

// Bit for bit: a shape that compares equal gives the same answers in every test.
std::uint64_t TwoFloats(const float* p) {
    std::uint64_t x;
    std::memcpy(&x, p, sizeof x); // a plain load
    return x;
}
template <int N>
[[gnu::always_inline]] inline bool SameFloats(const float* a, const float* b) {
    // Two floats at a time, spelled out: every collider is compared each step.
    std::uint64_t diff = 0;
    // For N = 3 this covers floats 0 and 1, and the odd last one is compared below. Comparing bits
    // means that 0 and -0 differ while a NaN equals the same NaN, so a collider with a broken
    // value does not look changed at every step.
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        ((diff |= TwoFloats(a + 2 * I) ^ TwoFloats(b + 2 * I)), ...);
    }(std::make_index_sequence<N / 2>{});
    if constexpr (N % 2 != 0) diff |= std::bit_cast<std::uint32_t>(a[N - 1]) ^ std::bit_cast<std::uint32_t>(b[N - 1]);
    return diff == 0;
}
bool Same(const Vector3& a, const Vector3& b) { return SameFloats<3>(&a.x, &b.x); }
bool Same(float a, float b) { return SameFloats<1>(&a, &b); }
// A field added to ColliderShape has to be compared here too; otherwise Refresh would miss a
// change in that field alone and go on testing the old shape.
bool SameShape(const ColliderShape& a, const ColliderShape& b) {
    return a.kind == b.kind && Same(a.center, b.center) && Same(a.radius, b.radius) && Same(a.p0, b.p0) &&
           Same(a.p1, b.p1) && SameFloats<4>(&a.rotation.x, &b.rotation.x) && Same(a.halfExtents, b.halfExtents);
}

// The centre and the size side by side, compared in one go: every collider is asked each step.
static_assert(offsetof(Collider::ShapeInputs, size) == offsetof(Collider::ShapeInputs, center) + sizeof(Vector3));
// The six floats run from center.x on into size, which the assertion above makes possible.
inline bool SameInputs(const Collider::ShapeInputs& a, const Collider::ShapeInputs& b) {
    return a.known == b.known && a.direction == b.direction && SameFloats<6>(&a.center.x, &b.center.x);
}

// Whether the collider's authored values are still `kept` (taken from a known type), compared type by
// type so that the values a type does not have fold away: a step asks this of every still collider.
[[gnu::always_inline]] inline bool StillHasInputs(const Collider& c, std::uint8_t kind, const Collider::ShapeInputs& kept) {
    switch (kind) {
    case kSphereKind: return SameInputs(static_cast<const SphereCollider&>(c).SphereCollider::Inputs(), kept);
    case kBoxKind: return SameInputs(static_cast<const BoxCollider&>(c).BoxCollider::Inputs(), kept);
    case kCapsuleKind: return SameInputs(static_cast<const CapsuleCollider&>(c).CapsuleCollider::Inputs(), kept);
    case kControllerKind:
        return SameInputs(static_cast<const CharacterController&>(c).CharacterController::Inputs(), kept);
    // A type whose inputs are not `known` never passes, so CurrentShape computes its shape afresh
    // each time it is asked.
    default: return kept.known && SameInputs(c.Inputs(), kept);
    }
}

// Pairs by key, least significant 11 bits first; the keys hold two serials, so only the passes that reach
// the highest bit in use run. Many pairs are found again each step in a crowd; a comparison sort of them
// cost as much as testing them.
template <class T>
void SortByKey(std::vector<T>& items, std::vector<T>& scratch) {
    if (items.size() < 1024) { // the digit passes' counting pays off only for many pairs
        std::sort(items.begin(), items.end(), [](const T& a, const T& b) { return a.key < b.key; });
        return;
    }
    // The OR of all keys shows which digits matter. With serials below 2048, the higher serial
    // fills bits 0 to 10 and the lower one bits 32 to 42: the pass at shift 11 is skipped, those
    // at 0, 22 and 33 can run, and the loop ends at 44.
    std::uint64_t all = 0;
    for (const T& t : items) all |= t.key;
    scratch.resize(items.size());
    constexpr int kBits = 11;
    constexpr std::uint64_t kMask = (1u << kBits) - 1;
    std::uint32_t count[1u << kBits];
    for (int shift = 0; shift < 64 && (all >> shift) != 0; shift += kBits) {
        if (((all >> shift) & kMask) == 0) continue; // every key has zeros here: the order stays
        std::fill(std::begin(count), std::end(count), 0u);
        for (const T& t : items) ++count[(t.key >> shift) & kMask];
        // Turns the counts into the place where each digit's items start: counts 3, 0, 2 become 0,
        // 3, 3.
        std::uint32_t sum = 0;
        for (std::uint32_t& c : count) {
            const std::uint32_t n = c;
            c = sum;
            sum += n;
        }
        // Walking forwards keeps items with equal digits in their earlier order. The later passes
        // depend on that, or they would undo the work of the lower digits.
        for (const T& t : items) scratch[count[(t.key >> shift) & kMask]++] = t;
        // After each pass the newest order is back in `items`, so nothing needs copying at the
        // end, whatever the number of passes.
        items.swap(scratch);
    }
}

} // namespace

PhysicsWorld::PhysicsWorld(World&) {}

// Colliders still registered lose their link to this world. Register turns away a collider whose
// world_ is set, so without this it could not join another one.
PhysicsWorld::~PhysicsWorld() {
    for (Proxy& p : proxies_) {
        if (!p.collider) continue;
        p.collider->world_ = nullptr;
        p.collider->proxy_ = -1;
    }
}

// Takes a freed slot if there is one, else grows the three parallel arrays together. The grid is
// not touched here: File does that when Refresh first handles the collider in a step. Registering
// twice does nothing.
void PhysicsWorld::Register(Collider& c) {
    if (c.world_) return;
    std::uint32_t index;
    if (!freeSlots_.empty()) {
        index = freeSlots_.back();
        freeSlots_.pop_back();
    } else {
        index = static_cast<std::uint32_t>(proxies_.size());
        proxies_.emplace_back();
        boxes_.emplace_back();
        chains_.emplace_back();
    }
    // A reused slot's chain was kept for the collider that had the slot before.
    chains_[index].Forget();
    c.world_ = this;
    c.proxy_ = static_cast<int>(index);
    Proxy& p = proxies_[index];
    p = Proxy();
    boxes_[index] = Box();
    p.collider = &c;
    p.object = &c.gameObject();
    // The serial identifies the collider in pair keys and in the order of results; the slot index
    // cannot, as it passes to another collider after Unregister.
    p.serial = c.serial_;
    p.controller = IsController(c);
    p.kind = KindOf(c);
    ++live_;
}

// Removes the collider and its pairs at once. No exit event is made for the pairs dropped here, so
// the other collider gets no OnTriggerExit from this.
void PhysicsWorld::Unregister(Collider& c) {
    if (c.world_ != this) return;
    const auto index = static_cast<std::uint32_t>(c.proxy_);
    if (index < proxies_.size() && proxies_[index].collider == &c) {
        // Has to come before the proxy is reset, because Unfile reads the group and cell range
        // stored in it.
        Unfile(index);
        proxies_[index] = Proxy();
        boxes_[index] = Box();
        freeSlots_.push_back(index);
        --live_;
    }
    c.world_ = nullptr;
    c.proxy_ = -1;
    const std::uint32_t s = c.serial_;
    // Pairs also hold slot indices, so one left behind would soon point at the slot's next owner.
    // erase_if keeps the order of the rest, which the binary search in WasTouching needs.
    std::erase_if(pairs_, [s](const Pair& p) {
        return static_cast<std::uint32_t>(p.key >> 32) == s || static_cast<std::uint32_t>(p.key) == s;
    });
}

void PhysicsWorld::FixedStep(World&) {
    // Kept for Dispatch, which divides each collider's motion over the step by it to get a
    // velocity.
    lastDt_ = Time::fixedDeltaTime;
    Simulate();
}

// The shape as WorldShape gives it, through the collider's kept chain for the three plain types.
ColliderShape PhysicsWorld::FreshShape(const Proxy& p) const {
    const Collider& c = *p.collider;
    // The slot is worked out from the proxy's address, so `p` must be an element of proxies_ and
    // never a copy.
    PoseChain& chain = chains_[static_cast<size_t>(&p - proxies_.data())];
    switch (p.kind) {
    case kSphereKind: {
        const auto& s = static_cast<const SphereCollider&>(c);
        return s.ShapeAt(chain.Compute<false>(s.transform(), s.center));
    }
    case kBoxKind: {
        const auto& b = static_cast<const BoxCollider&>(c);
        return b.ShapeAt(chain.Compute<true>(b.transform(), b.center));
    }
    case kCapsuleKind: {
        const auto& k = static_cast<const CapsuleCollider&>(c);
        return k.ShapeAt(chain.Compute<true>(k.transform(), k.center));
    }
    // Character controllers and unknown types come here and do not use the chain.
    default: return c.WorldShape();
    }
}

// Returns the cached shape while neither the authored values nor the poses have changed since it
// was taken, and computes it anew otherwise. Although const, it rewrites now, nowBounds and
// nowFinite in the proxy; callers read those right after the call. Queries between steps use it
// too, so p.now can be newer than p.shape, the shape the contacts were found with.
const ColliderShape& PhysicsWorld::CurrentShape(const Proxy& p) const {
    const Collider& c = *p.collider;
    if (p.hasNow && StillHasInputs(c, p.kind, p.nowInputs) && !c.transform().ChangedSince(p.nowStamp)) return p.now;
    // Inputs and clock are read before the shape is computed, so the cache is never stamped later
    // than the values it was built from.
    const Collider::ShapeInputs inputs = InputsOf(c, p.kind);
    p.nowStamp = Transform::PoseClock();
    p.now = FreshShape(p);
    p.nowBounds = p.now.bounds();
    p.nowFinite = Finite(p.nowBounds);
    ++shapesComputed_;
    p.nowInputs = inputs;
    p.hasNow = true;
    return p.now;
}

// Linear probing: walks on from the key's first slot until it meets the key or an empty slot. The
// table is at most half full, so there is always an empty slot to stop at. Its size is a power of
// two, which lets the mask stand in for a modulo.
std::uint32_t PhysicsWorld::FindCell(std::uint64_t key) const {
    if (cellTable_.empty()) return kNoCell;
    const size_t mask = cellTable_.size() - 1;
    for (size_t at = SlotOf(key, mask);; at = (at + 1) & mask) {
        const CellSlot& slot = cellTable_[at];
        // An empty slot whose key happens to match returns its kNoCell, the same answer as a miss.
        if (slot.key == key) return slot.cell;
        if (slot.cell == kNoCell) return kNoCell;
    }
}

// Finds or adds the cell for a key. Cells stay in the table even when their last collider leaves,
// so no probe chain is ever broken by a removal and a cell's number stays good.
std::uint32_t PhysicsWorld::MakeCell(std::uint64_t key) {
    if (const std::uint32_t found = FindCell(key); found != kNoCell) return found;
    // The first cell makes a table of 256 slots. The 129th needs 258 by this sum, so the table
    // doubles to 512 before it goes in.
    if ((cells_.size() + 1) * 2 > cellTable_.size()) {
        // Keep the table at most half full.
        std::vector<CellSlot> old(std::max<size_t>(cellTable_.size() * 2, 256));
        old.swap(cellTable_);
        const size_t mask = cellTable_.size() - 1;
        for (const CellSlot& slot : old) {
            if (slot.cell == kNoCell) continue;
            // The keys in the old table are distinct, so each one just takes the next empty slot,
            // with no comparison.
            size_t at = SlotOf(slot.key, mask);
            while (cellTable_[at].cell != kNoCell) at = (at + 1) & mask;
            cellTable_[at] = slot;
        }
    }
    const size_t mask = cellTable_.size() - 1;
    size_t at = SlotOf(key, mask);
    while (cellTable_[at].cell != kNoCell) at = (at + 1) & mask;
    const auto cell = static_cast<std::uint32_t>(cells_.size());
    cellTable_[at] = {key, cell};
    cells_.emplace_back();
    return cell;
}

// Layers with the same ignore row behave alike and share a group, and the grid keeps groups apart,
// so a search skips those it cannot meet. The default matrix has at most three different rows:
// EnemyRange's own, rows with only the EnemyRange bit, and empty ones.
void PhysicsWorld::GroupLayers() {
    std::array<std::uint32_t, kMaxGroups> rows{};
    int count = 0;
    for (int layer = 0; layer < Layers::Count; ++layer) {
        const std::uint32_t row = ignore_[static_cast<size_t>(layer)];
        int g = 0;
        while (g < count && rows[static_cast<size_t>(g)] != row) ++g;
        if (g == count) rows[static_cast<size_t>(count++)] = row;
        groupOf_[static_cast<size_t>(layer)] = static_cast<std::uint8_t>(g);
    }
    // One past the last real group. With 32 different rows this is group 32, which is why the
    // group masks need 64 bits.
    wildGroup_ = static_cast<std::uint8_t>(count);
    groupMeets_.fill(0);
    for (int layer = 0; layer < Layers::Count; ++layer)
        for (int other = 0; other < Layers::Count; ++other)
            if (!Ignores(layer, other))
                groupMeets_[groupOf_[static_cast<size_t>(layer)]] |= std::uint64_t{1} << groupOf_[static_cast<size_t>(other)];
    // Runs up to and including `count`, so the wild group meets every group and itself. Ignores in
    // TestPair still has the last word on the layers.
    for (int g = 0; g <= count; ++g) {
        groupMeets_[static_cast<size_t>(g)] |= std::uint64_t{1} << wildGroup_;
        groupMeets_[wildGroup_] |= std::uint64_t{1} << g;
    }
}

// Takes the collider out of wherever it is filed, going by the group and cell range stored when it
// was filed. Call it before those fields are overwritten, or entries would stay behind in the old
// cells.
void PhysicsWorld::Unfile(std::uint32_t index) {
    Proxy& p = proxies_[index];
    if (p.large) {
        std::erase(large_, index);
        p.large = false;
    }
    if (!p.inGrid) return;
    for (std::uint32_t x = p.x0; x <= p.x1; ++x)
        for (std::uint32_t z = p.z0; z <= p.z1; ++z) {
            const std::uint32_t c = FindCell(CellKey(p.group, x, z));
            if (c == kNoCell) continue;
            std::vector<std::uint32_t>& cell = cells_[c];
            auto at = std::find(cell.begin(), cell.end(), index);
            // The last entry fills the gap. Order within a cell does not matter, since the pairs
            // found are sorted by key afterwards.
            if (at != cell.end()) {
                *at = cell.back();
                cell.pop_back();
            }
        }
    std::vector<std::uint32_t>& members = members_[p.group];
    // The last member moves into the gap and has to learn its new place, or its own removal would
    // later take out the wrong entry. If the collider is itself the last, this writes back the
    // same value.
    proxies_[members.back()].memberAt = p.memberAt;
    members[p.memberAt] = members.back();
    members.pop_back();
    p.inGrid = false;
}

// Puts the collider where its bounds and layer now belong: in each cell it covers, in large_ when
// it covers more than kLargeCells, or nowhere when its bounds are not finite.
void PhysicsWorld::File(std::uint32_t index) {
    Proxy& p = proxies_[index];
    // A cell size of zero or below is treated as 0.001, which keeps the division finite.
    const float inv = 1.0f / std::max(cellSize, 1e-3f);
    const Bounds& b = p.bounds;
    const std::uint32_t x0 = CellCoord(b.min.x, inv), x1 = CellCoord(b.max.x, inv);
    const std::uint32_t z0 = CellCoord(b.min.z, inv), z1 = CellCoord(b.max.z, inv);
    // Cells 3 to 5 along x and 7 to 8 along z make 3 * 2 = 6 cells.
    const bool large = std::uint64_t{x1 - x0 + 1} * (z1 - z0 + 1) > kLargeCells;
    const std::uint8_t group = GroupOf(p.layer);
    // A move within the same cells leaves the grid as it is; only the bounds, already stored by
    // Refresh, have changed.
    if (p.valid && !large && p.inGrid && p.group == group && p.x0 == x0 && p.x1 == x1 && p.z0 == z0 && p.z1 == z1)
        return;
    // large_ is not split by group, so a large collider that stays large only needs its group
    // updated.
    if (p.valid && large && p.large) {
        p.group = group;
        return;
    }
    Unfile(index);
    p.group = group;
    if (!p.valid) return;
    if (large) {
        p.large = true;
        large_.push_back(index);
        return;
    }
    // Unfile later empties exactly these cells, and FindPairs searches them.
    p.x0 = x0;
    p.x1 = x1;
    p.z0 = z0;
    p.z1 = z1;
    for (std::uint32_t x = x0; x <= x1; ++x)
        for (std::uint32_t z = z0; z <= z1; ++z) cells_[MakeCell(CellKey(group, x, z))].push_back(index);
    p.memberAt = static_cast<std::uint32_t>(members_[group].size());
    members_[group].push_back(index);
    p.inGrid = true;
}

// Most colliders stand still: the shape the last step saw still stands (nothing up the chain changed since
// it was computed, nor the authored values), and nothing else changed either.
[[gnu::always_inline]] inline bool PhysicsWorld::StoodStill(const Proxy& p) const {
    // A query after the last step may have brought p.now up to date following a move. ChangedSince
    // then reports nothing new although the contacts still rest on the old shape, and the
    // comparison of nowStamp with stepClock_ is there to notice this.
    const Collider& c = *p.collider;
    const GameObject& g = *p.object;
    return p.stepped && p.hasNow && p.nowStamp <= stepClock_ && g.layer == p.layer &&
           p.linkStamp == g.hierarchyStamp() && (!p.controller && c.isTrigger) == p.trigger &&
           !g.transform().ChangedSince(p.nowStamp) && StillHasInputs(c, p.kind, p.nowInputs);
}

// A collider that did not stand still (or every one, when forced): its shape, layer, kind and body afresh.
void PhysicsWorld::Refresh(std::uint32_t index, bool force) {
    Proxy& p = proxies_[index];
    Collider& c = *p.collider;
    const ColliderShape& now = CurrentShape(p);
    const int layer = c.gameObject().layer;
    const bool trigger = !p.controller && c.isTrigger;
    bool changed = force || !p.stepped || layer != p.layer || trigger != p.trigger || !SameShape(now, p.shape);
    const GameObject& g = c.gameObject();
    // Root and body depend only on the hierarchy, so they are looked up again only when its stamp
    // differs. TestPair uses them to leave out colliders of the same body.
    if (p.linkStamp != g.hierarchyStamp()) {
        const Transform* t = &c.transform();
        while (t->parent()) t = t->parent();
        Rigidbody* rb = c.attachedRigidbody();
        // Without a Rigidbody the collider's own object stands in, so two body-less colliders on
        // different objects under one root can still touch.
        GameObject* body = rb ? &rb->gameObject() : &c.gameObject();
        changed = changed || t != p.root || body != p.body;
        p.root = t;
        p.body = body;
        p.linkStamp = g.hierarchyStamp();
    }
    // How far the centre went since the last step. On the first step there is no earlier centre,
    // and zero avoids a false leap from the origin.
    p.motion = p.stepped ? now.center - p.lastCenter : Vector3(0.0f);
    p.lastCenter = now.center;
    p.stepped = true;
    p.moved = changed;
    boxes_[index].moved = changed;
    if (!changed) return;
    // From here on p.shape is the step's own copy, which queries do not alter when they refresh
    // p.now.
    p.shape = now;
    p.bounds = p.nowBounds;
    p.layer = layer;
    p.trigger = trigger;
    p.valid = p.nowFinite;
    // An invalid collider still joins moved_ below: FindPairs finds nothing for it, so its old
    // pairs end in Simulate's merge. The warning comes once per registration, as the flag is
    // cleared only with the proxy.
    if (!p.valid) {
        if (!p.warnedInvalid)
            LogWarning(fmt::format("{} on '{}': its position, rotation or size is not a finite number; it takes "
                                   "no part in contacts until it is",
                                   c.TypeName(), c.name()));
        p.warnedInvalid = true;
    }
    Box& box = boxes_[index];
    box.bounds = p.bounds;
    box.valid = p.valid;
    // Sets p.large and p.group, so the copies into the box have to follow it.
    File(index);
    box.large = p.large;
    box.group = p.group;
    moved_.push_back(index);
}

// Runs the cheap exclusions first, then the exact overlap test, and adds the pair to `out` if the
// two touch.
void PhysicsWorld::TestPair(std::uint32_t i, std::uint32_t j, std::vector<Pair>& out) {
    Proxy& A = proxies_[i];
    Proxy& B = proxies_[j];
    const bool trigger = A.trigger || B.trigger;
    // Controllers form pairs with trigger volumes only; solid obstacles reach them through
    // CollectObstacles.
    if (!trigger && (A.controller || B.controller)) return;
    if (A.object == B.object) return;
    if (Ignores(A.layer, B.layer)) return;
    // The lower serial is always the first shape, whichever collider moved, so the normal and the
    // motions kept in Details have a fixed direction that Dispatch can turn round for each side.
    const bool aFirst = A.serial < B.serial;
    Proxy& lo = aFirst ? A : B;
    Proxy& hi = aFirst ? B : A;
    const std::uint64_t key = PairKey(lo.serial, hi.serial);
    // Where two solid colliders touch matters only for the message of a new contact.
    geometry::Penetration pen;
    // pairs_ still holds the last step's result at this point. A contact that goes on sends no
    // message, so its point and normal are not worked out.
    const bool details = !trigger && !WasTouching(key, false);
    ++counters_.pairsTested;
    if (!geometry::Overlap(lo.shape, hi.shape, details ? &pen : nullptr)) return;
    // One body needs a common Rigidbody above both, so a shared root.
    if (A.root == B.root && A.body == B.body) return;
    out.push_back({key, aFirst ? i : j, aFirst ? j : i, trigger});
    if (details) details_.push_back({key, pen.point, pen.normal, lo.motion, hi.motion});
}

// Each pair with a moved collider is tested once: a large collider that moved tests everything but the
// moved large ones before it; a small one that moved tests its cells' neighbours (but the moved ones
// before it, and only in the cell holding the corner of the two boxes' common part) and the large ones
// that did not move.
void PhysicsWorld::FindPairs(std::vector<Pair>& out) {
    // Slots may have been added since the last step, and seen_ is indexed by slot.
    if (seen_.size() < proxies_.size()) seen_.resize(proxies_.size(), 0);
    for (std::uint32_t m : moved_) {
        const Proxy& pm = proxies_[m];
        if (!pm.valid) continue;
        const Bounds& bm = pm.bounds;
        const std::uint64_t meets = groupMeets_[pm.group];
        if (pm.large) {
            for (std::uint32_t j = 0; j < proxies_.size(); ++j) {
                const Box& bj = boxes_[j];
                // When both are large and moved, the lower slot tests the pair. A small moved
                // collider is not skipped here, because its own turn leaves out the large ones
                // that moved.
                if (j == m || !bj.valid || (bj.large && bj.moved && j < m) || !((meets >> bj.group) & 1u)) continue;
                if (bm.Intersects(bj.bounds)) TestPair(m, j, out);
            }
            continue;
        }
        // A neighbour met in several cells is looked at once.
        ++visit_;
        seen_[m] = visit_;
        auto consider = [&](std::uint32_t j) {
            if (seen_[j] == visit_) return;
            seen_[j] = visit_;
            const Box& bj = boxes_[j];
            // With slots 3 and 7 both moved, 3 tests the pair and 7 passes over it.
            if (bj.moved && j < m) return;
            if (bm.Intersects(bj.bounds)) TestPair(m, j, out);
        };
        const size_t spanned = size_t{pm.x1 - pm.x0 + 1} * (pm.z1 - pm.z0 + 1);
        // Takes the set bits from the lowest up: 0b10100 gives group 2, is cut to 0b10000, and
        // gives group 4.
        for (std::uint64_t groups = meets; groups; groups &= groups - 1) {
            const auto group = static_cast<std::uint8_t>(std::countr_zero(groups));
            const std::vector<std::uint32_t>& members = members_[group];
            if (members.empty()) continue;
            // Boxes that meet share a cell, so the members whose boxes meet are the same either way.
            if (members.size() <= 2 * spanned) {
                // For a box over 2 by 3 cells, a group of up to 12 members is walked directly
                // instead of looking up six cells.
                for (std::uint32_t j : members) consider(j);
                continue;
            }
            for (std::uint32_t x = pm.x0; x <= pm.x1; ++x)
                for (std::uint32_t z = pm.z0; z <= pm.z1; ++z) {
                    const std::uint32_t c = FindCell(CellKey(group, x, z));
                    if (c == kNoCell) continue;
                    for (std::uint32_t j : cells_[c]) consider(j);
                }
        }
        // Large colliders are in no cell, so they are tried one by one. Those that moved cover
        // this pair in their own turn.
        for (std::uint32_t l : large_)
            if (!boxes_[l].moved && ((meets >> boxes_[l].group) & 1u) && bm.Intersects(boxes_[l].bounds))
                TestPair(m, l, out);
    }
}

// One step in order: refresh what changed, find the touching pairs, merge them with the old ones,
// send the events. The merge needs both pair lists sorted by key, and the events need the new list
// already in place.
void PhysicsWorld::Simulate() {
    ++step_;
    counters_ = {};
    // A new matrix or cell size: every pair is looked at again.
    bool force = false;
    if (matrixVersion_ != Physics::LayerMatrixVersion() || gridCellSize_ != cellSize) {
        matrixVersion_ = Physics::LayerMatrixVersion();
        gridCellSize_ = cellSize;
        force = true;
    }
    if (force) {
        // The mask lists the layers that collide, so it is inverted back into an ignore row. Group
        // numbers can change with the matrix; the forced Refresh below files every collider again,
        // and each proxy still knows the group it was filed under.
        for (int layer = 0; layer < Layers::Count; ++layer)
            ignore_[static_cast<size_t>(layer)] = static_cast<std::uint32_t>(~Physics::GetLayerCollisionMask(layer));
        GroupLayers();
    }
    moved_.clear();
    const std::uint64_t shapesBefore = shapesComputed_;
    for (std::uint32_t i = 0; i < proxies_.size(); ++i) {
        Proxy& p = proxies_[i];
        if (!p.collider) continue;
        if (!force && StoodStill(p)) {
            // Dispatch may use the motion of a collider that stood still when another runs into
            // it, so last step's value must not linger.
            p.motion = Vector3(0.0f);
            p.moved = false;
            boxes_[i].moved = false;
            continue;
        }
        Refresh(i, force);
    }
    counters_.shapes = shapesComputed_ - shapesBefore;
    // Read after the loop, so shapes computed in it count as seen by this step, and before any
    // callback runs, so moves made by callbacks count as later.
    stepClock_ = Transform::PoseClock();
    counters_.colliders = live_;
    counters_.moved = moved_.size();
    // The answer for a pair can change only if one of its colliders did, and Unregister has
    // already taken out the pairs of those that left.
    if (moved_.empty()) { // every pair keeps its answer
        counters_.kept = counters_.contacts = pairs_.size();
        return;
    }

    fresh_.clear();
    details_.clear();
    FindPairs(fresh_);
    SortByKey(fresh_, sortScratch_);
    // Sorted for the binary search in `event` below.
    std::sort(details_.begin(), details_.end(), [](const Details& x, const Details& y) { return x.key < y.key; });

    // Pairs of colliders that did not move keep their answer; the rest are compared with what the tests
    // found, in key order, as a full pass would.
    exits_.clear();
    enters_.clear();
    // Written in place: most pairs are kept, and a crowd keeps thousands. Through local pointers, which the
    // copies cannot overwrite, so that the loop keeps its places in registers.
    next_.resize(pairs_.size() + fresh_.size());
    // The room is enough because each pair written uses up at least one from pairs_ or fresh_.
    Pair* into = next_.data();
    const Box* const boxes = boxes_.data();
    auto event = [this](Event::Kind kind, const Pair& p) {
        Event e{kind, proxies_[p.ia].collider, proxies_[p.ib].collider, {}};
        if (kind == Event::CollisionEnter) {
            auto it = std::lower_bound(details_.begin(), details_.end(), p.key,
                                       [](const Details& d, std::uint64_t k) { return d.key < k; });
            if (it != details_.end() && it->key == p.key) e.details = *it;
        }
        return e;
    };
    auto enter = [&](const Pair& p) {
        enters_.push_back(event(p.trigger ? Event::TriggerEnter : Event::CollisionEnter, p));
    };
    const Pair* old = pairs_.data();
    const Pair* const oldEnd = old + pairs_.size();
    const Pair* found = fresh_.data();
    const Pair* const foundEnd = found + fresh_.size();
    size_t keptAsTheyWere = 0;
    // Walks both lists by key. Say the old pairs are 3 (still), 5 and 9 (moved), and the tests
    // found 5 and 7: 3 is kept unasked, 5 is in both and carries on, 7 enters, and 9 ends. The new
    // list is 3, 5, 7, again in order.
    while (old != oldEnd || found != foundEnd) {
        // A pair whose colliders both stood still was not tested, so its absence from fresh_ means
        // nothing. Found pairs with smaller keys go in first to keep the new list sorted.
        if (old != oldEnd && !boxes[old->ia].moved && !boxes[old->ib].moved) {
            while (found != foundEnd && found->key < old->key) {
                enter(*found);
                *into++ = *found++;
            }
            *into++ = *old++;
            ++keptAsTheyWere;
            continue;
        }
        // An old pair that was not found again has parted. Only triggers have an exit message; a
        // solid contact ends silently.
        if (found == foundEnd || (old != oldEnd && old->key < found->key)) {
            if (old->trigger) exits_.push_back(event(Event::TriggerExit, *old));
            ++old;
        } else if (old == oldEnd || found->key < old->key) {
            enter(*found);
            *into++ = *found++;
        } else {
            // From trigger to solid sends TriggerExit and CollisionEnter; from solid to trigger
            // sends only TriggerEnter.
            if (old->trigger != found->trigger) {
                // A collider switched between trigger and solid while touching.
                if (old->trigger) exits_.push_back(event(Event::TriggerExit, *old));
                enter(*found);
            }
            *into++ = *found++;
            ++old;
        }
    }
    counters_.kept = keptAsTheyWere;
    next_.resize(static_cast<size_t>(into - next_.data()));
    // Swapped before Dispatch, so a callback that asks AreTouching gets this step's answer and an
    // Unregister from a callback edits the new list.
    pairs_.swap(next_);
    counters_.contacts = pairs_.size();
    counters_.messages = exits_.size() + enters_.size();
    if (exits_.empty() && enters_.empty()) return;
    // Exits go out before enters. Dispatch walks this local list, so nothing a callback does to
    // exits_ or enters_ can disturb it.
    std::vector<Event> events;
    events.reserve(exits_.size() + enters_.size());
    events.insert(events.end(), exits_.begin(), exits_.end());
    events.insert(events.end(), enters_.begin(), enters_.end());
    Dispatch(events);
}

// Tells the components on both objects of each event. Callbacks may destroy or unregister
// colliders, so both are checked again before each event, each side and each receiver, and whoever
// is left is not told once either is gone.
void PhysicsWorld::Dispatch(const std::vector<Event>& events) {
    std::vector<Ref<Component>> receivers;
    auto takingPart = [](const Ref<Collider>& c) { return c && c->registered(); };
    for (const Event& e : events) {
        if (!takingPart(e.a) || !takingPart(e.b)) continue;
        // The trigger volume hears of the contact first.
        const bool aFirst = IsTriggerVolume(*e.a) || !IsTriggerVolume(*e.b);
        // If both or neither are trigger volumes, `a`, the collider with the lower serial, is
        // first.
        const Ref<Collider>& first = aFirst ? e.a : e.b;
        const Ref<Collider>& second = aFirst ? e.b : e.a;
        // Components that leave the callback empty are not asked.
        const std::uint32_t phase = e.kind == Event::TriggerEnter  ? kPhaseTriggerEnter
                                    : e.kind == Event::TriggerExit ? kPhaseTriggerExit
                                                                   : kPhaseCollisionEnter;
        for (int side = 0; side < 2; ++side) {
            const Ref<Collider>& self = side == 0 ? first : second;
            const Ref<Collider>& other = side == 0 ? second : first;
            if (!takingPart(self) || !takingPart(other)) break;
            // The receivers are gathered before the first call, since a callback may change the
            // object's component list while it would be walked. A component destroyed in the
            // meantime shows up as a null reference below and is passed over.
            receivers.clear();
            for (const auto& comp : self->gameObject().components())
                if (comp->phases() & phase) receivers.emplace_back(comp.get());
            Collision collision;
            if (e.kind == Event::CollisionEnter) {
                const bool selfIsA = self == e.a;
                Collider* oc = other.get();
                collision.collider = oc;
                collision.gameObject = &oc->gameObject();
                collision.transform = &oc->transform();
                collision.rigidbody = oc->attachedRigidbody();
                const Details& d = e.details;
                collision.point = d.point;
                // The stored normal points towards `a`, so it is turned round when `b` is the one
                // being told.
                collision.normal = selfIsA ? d.normal : -d.normal;
                // The receiver's motion less the other's. If `a` moved 0.1 along x in a step of
                // 0.02 and `b` stood still, `a` is told 5 and `b` is told -5. A step length of
                // zero gives zero velocity instead of a division by zero.
                Vector3 rel = selfIsA ? d.motionA - d.motionB : d.motionB - d.motionA;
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

// A binary search, so pairs_ must be sorted by key. While FindPairs runs it answers for the last
// step; after the swap in Simulate it answers for the current one.
bool PhysicsWorld::WasTouching(std::uint64_t key, bool trigger) const {
    auto it = std::lower_bound(pairs_.begin(), pairs_.end(), key, [](const Pair& p, std::uint64_t k) { return p.key < k; });
    if (it == pairs_.end() || it->key != key) return false;
    return it->trigger == trigger;
}

// Answers for the last step's pairs, solid or trigger, not for poses changed since then. The
// serials are put in order first to match the stored key.
bool PhysicsWorld::AreTouching(const Collider& a, const Collider& b) const {
    const std::uint64_t key = a.serial_ < b.serial_ ? PairKey(a.serial_, b.serial_) : PairKey(b.serial_, a.serial_);
    return WasTouching(key, false) || WasTouching(key, true);
}

// The numbers belong to the last Simulate, which resets them when it starts.
void PhysicsWorld::Statistics(std::vector<std::pair<std::string, double>>& out) const {
    out.emplace_back("colliders", static_cast<double>(counters_.colliders));
    out.emplace_back("moved", static_cast<double>(counters_.moved));
    out.emplace_back("pairsTested", static_cast<double>(counters_.pairsTested));
    out.emplace_back("contacts", static_cast<double>(counters_.contacts));
    out.emplace_back("kept", static_cast<double>(counters_.kept));
    out.emplace_back("messages", static_cast<double>(counters_.messages));
    out.emplace_back("shapes", static_cast<double>(counters_.shapes));
}

// Reads the layer and trigger flag from the collider itself, not the proxy's copies from the last
// step, so a query sees a change at once.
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
    // Written as negations so that NaN is turned away too: any comparison with NaN is false. An
    // infinite maxDistance passes.
    if (!(len > 1e-9f) || !(maxDistance >= 0.0f)) return hits;
    const Vector3 dir = direction / len;
    std::vector<std::pair<std::uint32_t, RaycastHit>> found;
    // Every proxy is asked, because the grid holds bounds from the last step while CurrentShape
    // gives the present ones.
    for (const Proxy& p : proxies_) {
        if (!p.collider || !Accepts(p, layerMask, query)) continue;
        float t;
        Vector3 normal;
        if (!geometry::Raycast(CurrentShape(p), origin, dir, maxDistance, t, normal)) continue;
        RaycastHit h;
        h.point = origin + dir * t;
        h.normal = normal;
        h.distance = t;
        h.collider = p.collider;
        found.emplace_back(p.serial, h);
    }
    // Equal distances are settled by serial, so the order does not depend on which slots the
    // colliders happen to have.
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
        if (!p.collider || !Accepts(p, layerMask, query)) continue;
        float t;
        Vector3 normal;
        // Once something is hit, later colliders are only tested up to that distance.
        const float reach = any ? best.distance : maxDistance;
        if (!geometry::Raycast(CurrentShape(p), origin, dir, reach, t, normal)) continue;
        // At equal distance the lower serial wins, which is also the hit that RaycastAll would
        // list first.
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
        if (!p.collider || !Accepts(p, layerMask, query)) continue;
        // Has to run before the box test, because it brings p.nowBounds up to date.
        const ColliderShape& s = CurrentShape(p);
        if (!area.Intersects(p.nowBounds)) continue;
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
    // Starts a new list; whatever the caller had in `out` is lost.
    out.clear();
    // The controller's row of the layer matrix, read once; layers outside 0..31 meet everything.
    const int layer = controller.gameObject().layer;
    // The mask for a layer out of range is 0, which read as a row would let nothing block the
    // controller, so this flag bypasses the row.
    const bool anyLayer = layer < 0 || layer >= Layers::Count;
    const auto row = static_cast<std::uint32_t>(Physics::GetLayerCollisionMask(layer));
    const Transform& self = controller.transform();
    for (const Proxy& p : proxies_) {
        Collider* c = p.collider;
        if (!c || c == &controller) continue;
        // Triggers do not block movement, but other character controllers do, whatever their
        // isTrigger says.
        if (!p.controller && c->isTrigger) continue;
        const int other = c->gameObject().layer;
        if (!anyLayer && other >= 0 && other < Layers::Count && !((row >> other) & 1u)) continue;
        // Called for its effect on the proxy: now, nowBounds and nowFinite, read below, are fresh
        // only after it.
        CurrentShape(p);
        // The cheap test on the box first: most colliders are far away.
        if (!p.nowFinite || !area.Intersects(p.nowBounds)) continue;
        // Colliders carried beneath the controller's own transform must not block it.
        if (c->transform().IsChildOf(self)) continue;
        out.push_back({c, p.now});
    }
    // Slot order depends on which slots were freed and reused; serial order gives the same list
    // for the same colliders.
    std::sort(out.begin(), out.end(),
              [](const Obstacle& x, const Obstacle& y) { return x.collider->serial_ < y.collider->serial_; });
}

} // namespace chiefdom
