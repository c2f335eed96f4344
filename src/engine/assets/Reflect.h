#pragma once
// The registry of component types that templates can author. Light on purpose: the JSON codecs
// live in Serialize.h, which only the files that register components include.
#include <nlohmann/json_fwd.hpp>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

namespace chiefdom {

class Component;
struct LoadContext;
struct SaveContext;

struct ComponentTypeInfo {
    std::string name;
    const std::type_info* type = nullptr;
    std::function<std::unique_ptr<Component>()> create;
    void (*read)(Component&, const nlohmann::json&, LoadContext&) = nullptr;
    void (*write)(const Component&, nlohmann::json&, SaveContext&) = nullptr;
};

class ComponentRegistry {
public:
    static void Register(ComponentTypeInfo info);
    static const ComponentTypeInfo* Find(std::string_view name);
    static const ComponentTypeInfo* Find(const std::type_info& type);
    static const std::string& NameOf(const Component& c);
    static std::vector<const ComponentTypeInfo*> All();
};

} // namespace chiefdom
