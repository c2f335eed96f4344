/*
 * Builds the templates under Resources and the game scene into one world, then runs the registered
 * checks over them and gathers the findings in a report. LoadAll fills the LoadedContent and turns
 * error lines logged during building into "load" issues. ValidateContent then sets currentCheck
 * before each check, since the report's template overload of Error files its issue under that
 * name. The lookup and path helpers serve the checks in finding components and naming the place of
 * a fault.
 */
#include "game/stage/ContentValidation.h"

#include "engine/assets/Serialize.h"
#include "engine/assets/Template.h"
#include "engine/core/World.h"
#include "engine/platform/Log.h"

#include <fmt/format.h>

#include <algorithm>
#include <filesystem>
#include <set>

namespace chiefdom {

// ---- report ----

void ContentReport::Error(std::string check, std::string file, std::string where, std::string message) {
    // A nested template is built into every template that includes it: report its faults once.
    for (const ContentIssue& i : issues_)
        if (i.check == check && i.file == file && i.where == where && i.message == message) return;
    // The strings may be moved only now, after the loop has compared them.
    issues_.push_back({std::move(check), std::move(file), std::move(where), std::move(message)});
}

void ContentReport::Error(const LoadedTemplate& t, const GameObject* object, std::string message) {
    // Takes the check's name from currentCheck, so it belongs inside a running check. A null
    // object gives an issue about the file as a whole.
    Error(currentCheck, t.file, object ? PathInTree(*object) : std::string(), std::move(message));
}

void ContentReport::Note(std::string message) { notes_.push_back(std::move(message)); }

size_t ContentReport::Count(std::string_view check) const {
    return static_cast<size_t>(
        std::count_if(issues_.begin(), issues_.end(), [&](const ContentIssue& i) { return i.check == check; }));
}

std::string ContentReport::Format(const ContentIssue& issue) const {
    // Load errors already name their file and place.
    if (issue.check == "load" && issue.where.empty()) return fmt::format("[load] {}", issue.message);
    // File "a.json", place "Root/Door", check "names" and message "empty" give "a.json: Root/Door:
    // [names] empty".
    std::string place = issue.file;
    if (!issue.where.empty()) place += ": " + issue.where;
    return fmt::format("{}: [{}] {}", place, issue.check, issue.message);
}

// ---- loaded content ----

const LoadedTemplate* LoadedContent::Find(std::string_view path) const {
    if (hasScene && scene.path == path) return &scene;
    for (const auto& t : templates)
        if (t.path == path) return &t;
    return nullptr;
}

std::vector<const LoadedTemplate*> LoadedContent::Stages() const {
    std::vector<const LoadedTemplate*> out;
    for (const auto& t : templates) {
        GameObject* root = t.root();
        // A file that could not be built stays in the list without a root.
        if (!root) continue;
        // Looks at the root's own components, not its children; the break lists a template once
        // even if its root carries two.
        for (const auto& c : root->components())
            if (c->TypeName() == "Stage") {
                out.push_back(&t);
                break;
            }
    }
    return out;
}

Component* LoadedContent::SceneComponent(std::string_view typeName) const {
    if (!hasScene) return nullptr;
    for (const auto& r : scene.roots) {
        if (!r) continue;
        auto found = ComponentsOfType(*r, typeName);
        // The first root with a match wins, in scene order.
        if (!found.empty()) return found.front();
    }
    return nullptr;
}

// ---- helpers ----

nlohmann::json ComponentFields(const Component& component, const GameObject* root) {
    nlohmann::json j = nlohmann::json::object();
    const ComponentTypeInfo* info = ComponentRegistry::Find(typeid(component));
    // A type without a registered writer gives an empty object, not null, so callers can look up
    // fields either way.
    if (!info || !info->write) return j;
    SaveContext ctx{root};
    info->write(component, j, ctx);
    return j;
}

std::vector<Component*> ComponentsOfType(const GameObject& root, std::string_view typeName) {
    std::vector<Component*> out;
    for (Component* c : root.GetComponentsInChildren<Component>(true))
        if (c->TypeName() == typeName) out.push_back(c);
    return out;
}

bool ActiveInTree(const GameObject& object, const GameObject& root) {
    // The root itself is held inactive while it is inspected.
    for (const GameObject* g = &object; g && g != &root; g = g->Parent())
        if (!g->activeSelf()) return false;
    return true;
}

std::string PathInTree(const GameObject& object) {
    std::vector<const GameObject*> chain;
    for (const GameObject* g = &object; g; g = g->Parent()) chain.push_back(g);
    std::string out;
    // The chain was gathered from the object upwards, so it is read backwards: Door, Hut, Root
    // becomes "Root/Hut/Door".
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        if (!out.empty()) out += "/";
        out += (*it)->name;
    }
    return out;
}

// ---- registry ----

namespace {
std::vector<ContentCheck>& Registry() {
    // Created on first use, so a RegisterContentCheckAt at namespace scope in another file can
    // register whatever the order of static initialisation.
    static std::vector<ContentCheck> checks;
    return checks;
}
} // namespace

void RegisterContentCheck(ContentCheck check) {
    auto& r = Registry();
    // Names are unique: registering one again replaces the earlier check.
    std::erase_if(r, [&](const ContentCheck& c) { return c.name == check.name; });
    r.push_back(std::move(check));
}

std::vector<ContentCheck> ContentChecks() {
    std::vector<ContentCheck> out = Registry();
    // Sorted by name because the order of registration may depend on how the files are linked.
    std::sort(out.begin(), out.end(), [](const ContentCheck& a, const ContentCheck& b) { return a.name < b.name; });
    return out;
}

RegisterContentCheckAt::RegisterContentCheckAt(const char* name, const char* description, ContentCheckFn run) {
    RegisterContentCheck({name, description, std::move(run)});
}

// ---- loading ----

namespace {

// Turns the error lines logged while building into load issues, each distinct line once.
void CollectLoadErrors(const LogCapture& capture, const std::string& file, std::set<std::string>& seen,
                       ContentReport* report, int& count) {
    for (const LogLine& line : capture.lines()) {
        if (line.level != LogLevel::Error) continue;
        // Counts repeats too, while the issue is filed once: if two templates log the same line,
        // each has a load error but just the first one's file is named in the report.
        ++count;
        if (report && seen.insert(line.text).second) report->Error("load", file, "", line.text);
    }
}

void LoadAll(LoadedContent& content, ContentReport* report) {
    namespace fs = std::filesystem;
    World& world = content.world();
    std::set<std::string> seen;

    const fs::path base = Assets::PathOf("Resources");
    std::vector<fs::path> files;
    std::error_code ec;
    if (fs::is_directory(base, ec))
        for (auto it = fs::recursive_directory_iterator(base, ec); it != fs::recursive_directory_iterator();
             it.increment(ec)) {
            // An error while walking ends the search; the files found so far are still loaded.
            if (ec) break;
            if (it->is_regular_file() && it->path().extension() == ".json") files.push_back(it->path());
        }
    // Directory order is not fixed. Sorting keeps the report stable, including which file a shared
    // error is filed under.
    std::sort(files.begin(), files.end());

    for (const fs::path& file : files) {
        fs::path rel = fs::relative(file, base, ec);
        // The path is relative and without its extension, as TryLoad takes it:
        // Resources/UI/Shop.json becomes "UI/Shop".
        rel.replace_extension();
        LoadedTemplate t;
        t.path = rel.generic_string();
        t.file = file.string();
        // Opened anew for each file and before TryLoad, so the lines it holds belong to this file.
        LogCapture capture;
        PrefabRef prefab = Resources::TryLoad(t.path);
        if (!prefab) {
            // TryLoad stays quiet about files it cannot read; say why.
            if (capture.lines().empty()) LogError(t.file + ": cannot be read as a template");
        } else {
            TemplateBuilder builder(world);
            if (GameObject* root = builder.Build(*prefab.get(), nullptr, true)) t.roots.emplace_back(root);
        }
        CollectLoadErrors(capture, t.file, seen, report, t.loadErrors);
        // Added even when nothing was built, so its path and loadErrors can still be looked up.
        content.templates.push_back(std::move(t));
    }

    LoadedTemplate& scene = content.scene;
    scene.path = "Scenes/Game";
    scene.file = Assets::PathOf("Scenes/Game.json");
    scene.isScene = true;
    LogCapture capture;
    if (auto text = Assets::ReadFile(scene.file)) {
        // With exceptions switched off, bad JSON comes back as a discarded value, tested next.
        nlohmann::json json = nlohmann::json::parse(*text, nullptr, false);
        if (json.is_discarded()) {
            LogError(scene.file + ": not valid JSON");
        } else if (!json.is_object() || !json.contains("objects") || !json["objects"].is_array()) {
            LogError(scene.file + ": a scene needs an \"objects\" list");
        } else {
            // Set before the objects are built: a scene with some faulty objects still counts as
            // present, with the roots that could be built.
            content.hasScene = true;
            TemplateBuilder builder(world);
            builder.BeginScene(scene.file);
            for (const auto& node : json["objects"]) {
                Template t;
                t.file = scene.file;
                t.root = node;
                if (GameObject* g = builder.Build(t, nullptr, true)) scene.roots.emplace_back(g);
            }
            builder.EndScene();
        }
    } else {
        LogError(scene.file + ": the game scene is missing");
    }
    CollectLoadErrors(capture, scene.file, seen, report, scene.loadErrors);
}

} // namespace

// Without a report no issues are filed, but the loadErrors counts are still filled in.
void LoadContentForInspection(LoadedContent& content) { LoadAll(content, nullptr); }

ContentReport ValidateContent(const ValidateOptions& options) {
    ContentReport report;
    // Declared before the content that refers to it, so it is destroyed after it.
    World world;
    LoadedContent content(world);
    LoadAll(content, &report);
    for (const ContentCheck& check : ContentChecks()) {
        // An empty list runs all checks. The filter does not touch load errors, which LoadAll has
        // already reported.
        if (!options.only.empty() &&
            std::find(options.only.begin(), options.only.end(), check.name) == options.only.end())
            continue;
        report.currentCheck = check.name;
        LogCapture quiet; // a check's own log lines are not issues
        check.run(content, report);
    }
    report.currentCheck.clear();
    return report;
}

} // namespace chiefdom
