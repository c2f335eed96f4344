/*
 * Keeps one process-wide table of component types and answers look-ups by name or by C++ type. The
 * ordered map owns each entry; two hash maps only point into it, which holds because map nodes
 * never move.
 */
#include "engine/assets/Reflect.h"

#include "engine/core/Component.h"

#include <map>
#include <string_view>
#include <typeindex>
#include <unordered_map>

namespace chiefdom {

namespace {
struct Registry {
    std::map<std::string, ComponentTypeInfo, std::less<>> byName; // in name order, for listing
    // Templates name a type for every component they author: a hashed look-up, keyed by the names above.
    std::unordered_map<std::string_view, const ComponentTypeInfo*> named;
    std::unordered_map<std::type_index, const ComponentTypeInfo*> byType;
};
// Built on first call, so registrations made by static objects in other .cpp files find it ready
// whatever their order.
Registry& Reg() {
    static Registry r;
    return r;
}
} // namespace

void ComponentRegistry::Register(ComponentTypeInfo info) {
    Registry& r = Reg();
    auto name = info.name;
    auto type = info.type;
    auto [it, inserted] = r.byName.insert_or_assign(name, std::move(info));
    (void)inserted;
    // The view must be of the map's own key: the local `name` dies on return.
    r.named[it->first] = &it->second;
    r.byType[std::type_index(*type)] = &it->second;
}

const ComponentTypeInfo* ComponentRegistry::Find(std::string_view name) {
    auto& m = Reg().named;
    auto it = m.find(name);
    return it == m.end() ? nullptr : it->second;
}

// Matches the exact type only; base classes are not tried.
const ComponentTypeInfo* ComponentRegistry::Find(const std::type_info& type) {
    auto& m = Reg().byType;
    auto it = m.find(std::type_index(type));
    return it == m.end() ? nullptr : it->second;
}

const std::string& ComponentRegistry::NameOf(const Component& c) {
    // Static, so the returned reference outlives the call.
    static const std::string empty;
    const ComponentTypeInfo* info = Find(typeid(c));
    return info ? info->name : empty;
}

std::vector<const ComponentTypeInfo*> ComponentRegistry::All() {
    std::vector<const ComponentTypeInfo*> out;
    for (auto& [name, info] : Reg().byName) out.push_back(&info);
    return out;
}

} // namespace chiefdom
