#pragma once
// Content validation: every template under Resources/ and the game scene are built into a private world
// (inactive: no Awake, no frame runs) and a registry of named checks inspects them. Load errors are issues
// of their own. Each subsystem adds the checks for the data it relies on, in its own .cpp:
//
//   CHIEFDOM_CONTENT_CHECK(TribeSpawnPoints, "tribe-spawn-points", "every camp has a point per warrior") {
//       for (const LoadedTemplate* stage : content.Stages()) { ... report.Error(*stage, obj, "message"); }
//   }
//
// Checks read components through their reflected fields (ComponentFields) or by type, so a check needs
// no more than the class it inspects.
#include "engine/core/Ref.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace chiefdom {

class Component;
class GameObject;
class World;

// One template (or the scene) as built for inspection.
struct LoadedTemplate {
    std::string path; // resource path ("Stage/Stage_1"), or the scene path ("Scenes/Game")
    std::string file; // file on disk
    bool isScene = false;
    std::vector<Ref<GameObject>> roots; // the template's root, or the scene's roots
    int loadErrors = 0;

    GameObject* root() const { return roots.empty() ? nullptr : roots.front().get(); }
};

struct ContentIssue {
    std::string check; // the check's name ("load" for load errors)
    std::string file;  // file on disk
    std::string where; // object path inside the template, or a JSON path
    std::string message;
};

class ContentReport {
public:
    void Error(std::string check, std::string file, std::string where, std::string message);
    // An issue about an object of a loaded template; the check's name is the one running.
    void Error(const LoadedTemplate& t, const GameObject* object, std::string message);
    // Something a check could not look at (missing data another check reports); does not fail.
    void Note(std::string message);

    const std::vector<ContentIssue>& issues() const { return issues_; }
    const std::vector<std::string>& notes() const { return notes_; }
    bool ok() const { return issues_.empty(); }
    // Issues whose check has this name.
    size_t Count(std::string_view check) const;
    // "file: where: [check] message", one issue a line.
    std::string Format(const ContentIssue& issue) const;

    std::string currentCheck; // set by the runner around each check

private:
    std::vector<ContentIssue> issues_;
    std::vector<std::string> notes_;
};

class LoadedContent {
public:
    explicit LoadedContent(World& world) : world_(world) {}
    World& world() const { return world_; }

    std::vector<LoadedTemplate> templates; // every template under Resources/, by path
    LoadedTemplate scene;                  // Scenes/Game (empty roots when missing)
    bool hasScene = false;

    const LoadedTemplate* Find(std::string_view path) const;
    // Templates whose root carries a Stage.
    std::vector<const LoadedTemplate*> Stages() const;
    // The first component of that registered type in the scene (inactive objects included), or null.
    Component* SceneComponent(std::string_view typeName) const;

private:
    World& world_;
};

// --- helpers for checks ---

// The component's authored fields as the template writes them. References inside `root`'s tree read as
// "@#i/j" index paths, references elsewhere as {"$object": ...}, unset references as null.
nlohmann::json ComponentFields(const Component& component, const GameObject* root = nullptr);
// Every component of that registered type in the tree (inactive objects included), in tree order.
std::vector<Component*> ComponentsOfType(const GameObject& root, std::string_view typeName);
// Whether the object is active in the authored tree: it and every parent below `root` are active.
bool ActiveInTree(const GameObject& object, const GameObject& root);
// "Root/Child/Object" for messages.
std::string PathInTree(const GameObject& object);
// A reference field of ComponentFields is set.
inline bool IsSet(const nlohmann::json& field) {
    return !field.is_null() && !(field.is_string() && field.get<std::string>().empty());
}

// --- the registry ---

using ContentCheckFn = std::function<void(const LoadedContent&, ContentReport&)>;
struct ContentCheck {
    std::string name;
    std::string description;
    ContentCheckFn run;
};
void RegisterContentCheck(ContentCheck check);
// Every registered check, sorted by name.
std::vector<ContentCheck> ContentChecks();

struct RegisterContentCheckAt {
    RegisterContentCheckAt(const char* name, const char* description, ContentCheckFn run);
};

#define CHIEFDOM_CONTENT_CHECK(id, name, description)                                                                  \
    static void id(const ::chiefdom::LoadedContent& content, ::chiefdom::ContentReport& report);                       \
    static const ::chiefdom::RegisterContentCheckAt chiefdom_content_check_##id{name, description, &id};               \
    static void id([[maybe_unused]] const ::chiefdom::LoadedContent& content,                                          \
                   [[maybe_unused]] ::chiefdom::ContentReport& report)

// --- running ---

struct ValidateOptions {
    std::vector<std::string> only; // check names to run (load errors are always reported); empty: all
};

// Builds everything under the current asset folder (Assets::Root()) into `world` without running frames.
void LoadContentForInspection(LoadedContent& content);
// Loads the content into a private world and runs the checks.
ContentReport ValidateContent(const ValidateOptions& options = {});

} // namespace chiefdom
