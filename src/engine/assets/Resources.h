#pragma once
// Templates (object trees authored as JSON under assets/Resources/) and the read-only asset folder.
#include "engine/core/Math.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>
#include <string_view>

namespace chiefdom {

class GameObject;
class Transform;
class World;
struct Template;

// A reference to a template by resource path ("Prefab/UI/Popup/UIPopup_Forge").
class PrefabRef {
public:
    PrefabRef() = default;
    PrefabRef(std::shared_ptr<const Template> t, std::string path) : template_(std::move(t)), path_(std::move(path)) {}
    const Template* get() const { return template_.get(); }
    explicit operator bool() const { return static_cast<bool>(template_); }
    const std::string& path() const { return path_; }
    bool operator==(const PrefabRef& o) const { return template_ == o.template_; }

private:
    std::shared_ptr<const Template> template_;
    std::string path_;
};

namespace Assets {
// The asset folder (tables, scenes, resources); defaults to the one the build was made from.
const std::string& Root();
void SetRoot(std::string root);
std::string PathOf(std::string_view relative);
std::optional<std::string> ReadFile(const std::string& file);
} // namespace Assets

class Resources {
public:
    // A template under Resources/ by path without extension; empty (with a log line) when missing.
    static PrefabRef Load(std::string_view path);
    // Loads without logging a missing file, for optional content.
    static PrefabRef TryLoad(std::string_view path);
    // A text resource (Resources/<path>.txt, or the exact file name).
    static std::optional<std::string> LoadText(std::string_view path);
    // Every template under Resources/ by the path Load takes ("Prefab/UI/Canvas"), sorted. `folder` is a
    // Resources folder given in full, for a reader that must not look at the asset root while it changes.
    static std::vector<std::string> ListTemplates();
    static std::vector<std::string> ListTemplates(const std::string& folder);
    static void ClearCache();
};

GameObject* Instantiate(const PrefabRef& prefab, Transform* parent = nullptr);
GameObject* Instantiate(const PrefabRef& prefab, const Vector3& position, const Quaternion& rotation,
                        Transform* parent = nullptr);
// Copies a live object tree; references inside it are remapped to the copy, others kept.
GameObject* Instantiate(const GameObject& original, Transform* parent = nullptr);
GameObject* Instantiate(const GameObject& original, const Vector3& position, const Quaternion& rotation,
                        Transform* parent = nullptr);

template <class T>
T* InstantiateAs(const PrefabRef& prefab, Transform* parent = nullptr);

// Builds every root object of a scene file (Scenes/<name>.json) and activates them together.
bool LoadScene(World& world, std::string_view scenePath);

} // namespace chiefdom

#include "engine/core/GameObject.h"

template <class T>
T* chiefdom::InstantiateAs(const PrefabRef& prefab, Transform* parent) {
    GameObject* g = Instantiate(prefab, parent);
    return g ? g->GetComponent<T>() : nullptr;
}
