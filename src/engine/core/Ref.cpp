/*
 * Keeps the process-wide table that leads from an object id to a live pointer. Construction claims
 * a slot, reusing a freed one first; destruction empties the slot and raises its generation, so
 * ids handed out earlier stop matching.
 */
#include "engine/core/Ref.h"

#include <vector>

namespace chiefdom {

namespace {
struct HandleRegistry {
    std::vector<detail::HandleSlot> slots{1}; // slot 0 is "none"
    std::vector<std::uint32_t> freeList;
};
HandleRegistry& Registry() {
    static HandleRegistry r;
    return r;
}
} // namespace

detail::HandleSlot* detail::HandleTable() { return Registry().slots.data(); }
std::uint32_t detail::HandleCapacity() { return static_cast<std::uint32_t>(Registry().slots.size()); }

Object::Object() {
    HandleRegistry& r = Registry();
    std::uint32_t index;
    if (!r.freeList.empty()) {
        index = r.freeList.back();
        r.freeList.pop_back();
    } else {
        index = static_cast<std::uint32_t>(r.slots.size());
        r.slots.push_back({});
        // The push may have moved the table, so the cached address and count that ResolveObject
        // reads must follow it.
        detail::g_handleSlots = r.slots.data();
        detail::g_handleCount = static_cast<std::uint32_t>(r.slots.size());
    }
    r.slots[index].object = this;
    id_ = {index, r.slots[index].generation};
}

Object::~Object() {
    HandleRegistry& r = Registry();
    detail::HandleSlot& s = r.slots[id_.index];
    s.object = nullptr;
    ++s.generation;
    // Skips 0 on wraparound, since empty ids carry generation 0.
    if (s.generation == 0) s.generation = 1;
    r.freeList.push_back(id_.index);
}

} // namespace chiefdom
