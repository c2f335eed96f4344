#pragma once
#include "engine/assets/Resources.h"

#include <nlohmann/json.hpp>

#include <memory>
#include <string>
#include <vector>

namespace chiefdom {

struct DecodedTemplate;
struct DecodedObject;

struct Template {
    std::string path; // resource path, or the scene path
    std::string file; // file on disk, for error messages
    nlohmann::json root;
    // False when no node of `root` holds an object handle, as its file's text shows; a tree made otherwise
    // is looked through.
    bool mayHoldHandles = true;
    // A template the resource cache holds keeps what its builds decoded, for the builds after them. A copy
    // is another tree and starts without.
    struct Decoded {
        Decoded() = default;
        Decoded(const Decoded&) {}
        Decoded& operator=(const Decoded&) {
            forms.reset();
            return *this;
        }
        std::shared_ptr<DecodedTemplate> forms;
    };
    mutable Decoded decoded;
};

// Gives `t` what a template the resource cache holds has: its builds keep what they decode, for the builds
// after them. Its tree must not change from then on.
void KeepDecodedForms(const Template& t);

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
    // `known`: what earlier builds of `node` decoded, or null to read it all.
    GameObject* BuildNode(const nlohmann::json& node, Transform* parent, LoadContext& ctx, GameObject* root,
                          std::vector<GameObject*>& built, int depth, DecodedObject* known);
    struct NodeKeys;
    friend struct DecodedObject;
    // `note`, when given, receives what was decoded.
    void ApplyObjectFields(GameObject& g, const NodeKeys& node, LoadContext& ctx, DecodedObject* note);
    void AddComponents(GameObject& g, const nlohmann::json& list, LoadContext& ctx, DecodedObject* object);
    void ApplyOverrides(GameObject& g, const nlohmann::json& overrides, LoadContext& ctx);

    World& world_;
    int errors_ = 0;
    std::unique_ptr<LoadContext> scene_;
    std::vector<GameObject*> sceneBuilt_;
};

} // namespace chiefdom
