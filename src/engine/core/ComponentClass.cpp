/*
 * Gives each component class a dense index and stores the mask of callbacks it overrides.
 * ClassIndexOf and NoteClass share Lookup and differ in whether the mask is known. Entries are not
 * removed, so an index stays valid.
 */
#include "engine/core/ComponentClass.h"

#include <typeindex>
#include <unordered_map>

namespace chiefdom::detail {

namespace {
struct ClassRegistry {
    std::unordered_map<std::type_index, std::uint32_t> byType;
    std::vector<std::uint32_t> phases;
    std::vector<bool> known; // overrides read from the declarations
};
ClassRegistry& Classes() {
    // Built on first use, so registrations made during static initialisation find it ready.
    static ClassRegistry r;
    return r;
}

std::uint32_t Lookup(const std::type_info& type, std::uint32_t phases, bool exact) {
    ClassRegistry& r = Classes();
    // The next index is the current size of phases, so phases and known must grow together.
    auto [it, inserted] = r.byType.try_emplace(std::type_index(type), static_cast<std::uint32_t>(r.phases.size()));
    if (inserted) {
        r.phases.push_back(exact ? phases : kPhaseAll);
        r.known.push_back(exact);
    } else if (exact && !r.known[it->second]) {
        // The exact mask replaces the assumed one; the index stays the same.
        r.phases[it->second] = phases;
        r.known[it->second] = true;
    }
    return it->second;
}
} // namespace

std::uint32_t ClassIndexOf(const std::type_info& type) { return Lookup(type, kPhaseAll, false); }

std::uint32_t NoteClass(const std::type_info& type, std::uint32_t phases) { return Lookup(type, phases, true); }

std::uint32_t ClassPhases(std::uint32_t index) {
    const ClassRegistry& r = Classes();
    return index < r.phases.size() ? r.phases[index] : kPhaseAll;
}

std::uint32_t ClassCount() { return static_cast<std::uint32_t>(Classes().phases.size()); }

} // namespace chiefdom::detail
