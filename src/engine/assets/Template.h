#pragma once
#include "engine/assets/Resources.h"

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace chiefdom {

struct Template {
    std::string path; // resource path, or the scene path
    std::string file; // file on disk, for error messages
    nlohmann::json root;
};

struct LoadContext;

// Builds an object tree from a template node. The root is built inactive and left inactive: the caller
// activates it once references are resolved. Errors are logged with file and JSON path.
class TemplateBuilder {
public:
    ~TemplateBuilder();

public:
    explicit TemplateBuilder(World& world);

    // Builds a whole template (with its references resolved) under `parent`; returns the root, inactive
    // if `deferActivation`, otherwise active as authored.
    GameObject* Build(const Template& t, Transform* parent, bool deferActivation = false,
                      const Vector3* position = nullptr, const Quaternion* rotation = nullptr);
    GameObject* BuildJson(const nlohmann::json& node, const std::string& file, Transform* parent,
                          bool deferActivation = false);

    int errors() const { return errors_; }

    // Scene mode: references are absolute ("@Root/Child") and resolve once every root is built.
    void BeginScene(const std::string& file);
    void EndScene();

private:
    GameObject* BuildNode(const nlohmann::json& node, Transform* parent, LoadContext& ctx, GameObject* root,
                          std::vector<GameObject*>& built, int depth);
    struct NodeKeys;
    void ApplyObjectFields(GameObject& g, const NodeKeys& node, LoadContext& ctx);
    void AddComponents(GameObject& g, const nlohmann::json& list, LoadContext& ctx);
    void ApplyOverrides(GameObject& g, const nlohmann::json& overrides, LoadContext& ctx);

    World& world_;
    int errors_ = 0;
    std::unique_ptr<LoadContext> scene_;
    std::vector<GameObject*> sceneBuilt_;
};

} // namespace chiefdom
