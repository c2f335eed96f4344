#pragma once
// An object tree as JSON, field by field through the save writer: names, tags, layers, activity, local
// poses, every component with its type, its enabled flag and its authored fields (references inside the
// tree as index paths), and the children in order. Two trees built alike describe alike.
#include "engine/assets/Serialize.h"
#include "engine/core/GameObject.h"

#include <nlohmann/json.hpp>

#include <typeinfo>

namespace chiefdom::testing_support {

inline nlohmann::json DescribeObject(const GameObject& g, SaveContext& ctx) {
    nlohmann::json node;
    node["name"] = g.name;
    node["tag"] = g.tag;
    node["layer"] = g.layer;
    node["activeSelf"] = g.activeSelf();
    node["activeInHierarchy"] = g.activeInHierarchy();
    const Transform& t = g.transform();
    Encode(t.localPosition(), node["position"], ctx);
    Encode(t.localRotation(), node["rotation"], ctx);
    Encode(t.localScale(), node["scale"], ctx);
    nlohmann::json comps = nlohmann::json::array();
    for (size_t i = 1; i < g.components().size(); ++i) {
        const Component& c = *g.components()[i];
        nlohmann::json cj;
        const ComponentTypeInfo* info = ComponentRegistry::Find(typeid(c));
        cj["type"] = info ? info->name : std::string(typeid(c).name());
        cj["awoken"] = c.awoken();
        if (info) info->write(c, cj, ctx);
        comps.push_back(std::move(cj));
    }
    node["components"] = std::move(comps);
    nlohmann::json children = nlohmann::json::array();
    for (const Transform* child : t.children()) children.push_back(DescribeObject(child->gameObject(), ctx));
    node["children"] = std::move(children);
    return node;
}

inline nlohmann::json DescribeTree(const GameObject& root) {
    SaveContext ctx{&root};
    return DescribeObject(root, ctx);
}

} // namespace chiefdom::testing_support
