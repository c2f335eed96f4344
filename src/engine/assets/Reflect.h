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
struct DecodedComponent;

struct ComponentTypeInfo {
    std::string name;
    const std::type_info* type = nullptr;
    std::function<std::unique_ptr<Component>()> create;
    void (*read)(Component&, const nlohmann::json&, LoadContext&) = nullptr;
    void (*write)(const Component&, nlohmann::json&, SaveContext&) = nullptr;
    // `record` reads a fresh component as `read` does and keeps what it decoded; null when the node had an
    // error. `replay` gives a later fresh component of the type the same fields from that, and decodes again
    // only what depends on the build (references); false when the type's reader did not ask for the fields it
    // asked for before, in which case it has read the node itself and the record is no longer to be used.
    std::unique_ptr<DecodedComponent> (*record)(Component&, const nlohmann::json&, LoadContext&) = nullptr;
    bool (*replay)(Component&, const DecodedComponent&, const nlohmann::json&, LoadContext&) = nullptr;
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
