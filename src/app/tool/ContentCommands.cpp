// chiefdom-tool content validate: builds every template and the game scene (no frames run) and runs the
// registered content checks; exits 1 on any issue.
// chiefdom-tool stage info: what each stage template holds, as the stage will register it.
#include "tool/ToolCommands.h"

#include "engine/assets/Resources.h"
#include "engine/core/World.h"
#include "engine/platform/Log.h"
#include "game/foundation/Enums.h"
#include "game/stage/ContentValidation.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <iostream>
#include <string>
#include <vector>

namespace chiefdom::tool {

namespace {

using nlohmann::json;
using ojson = nlohmann::ordered_json;

// Has to run before templates are loaded, since it moves the root they come from. Without the
// option the root stays as it was.
void ApplyAssetOption() {
    if (!Options().assetDir.empty()) Assets::SetRoot(Options().assetDir);
}

// Returns the exit status: 0 for a listing or a report without issues, 1 for issues, 2 for an
// unknown check name. With list set, the names in only are not even looked at and no content is
// loaded.
int Validate(const std::vector<std::string>& only, bool list) {
    if (list) {
        for (const ContentCheck& c : ContentChecks()) std::cout << c.name << "  " << c.description << '\n';
        return 0;
    }
    // Every name is tested before loading begins, so a misspelt --check stops the command with its
    // own status and cannot end in a report about checks that do not exist.
    for (const std::string& name : only) {
        const auto checks = ContentChecks();
        if (std::none_of(checks.begin(), checks.end(), [&](const ContentCheck& c) { return c.name == name; })) {
            std::cerr << "content validate: no check named '" << name << "' (see --list)\n";
            return 2;
        }
    }
    ApplyAssetOption();
    SetConsoleLogging(false); // the report prints every load error itself
    ValidateOptions options;
    options.only = only;
    ContentReport report = ValidateContent(options);
    SetConsoleLogging(true);
    for (const std::string& note : report.notes()) std::cout << "note: " << note << '\n';
    for (const ContentIssue& issue : report.issues()) std::cout << report.Format(issue) << '\n';
    // Without --check this is the number of registered checks, otherwise the number of names asked
    // for: two --check options give "2 checks passed".
    const size_t checks = options.only.empty() ? ContentChecks().size() : options.only.size();
    if (report.ok()) {
        std::cout << fmt::format("content ok: {} checks passed ({})\n", checks, Assets::Root());
        return 0;
    }
    std::cout << fmt::format("content invalid: {} issue(s)\n", report.issues().size());
    return 1;
}

ojson Position(const GameObject& g) {
    Vector3 p = g.transform().position();
    return ojson::array({p.x, p.y, p.z});
}

// Casts the stored number to the enum E and looks its name up. A number without a name is printed
// as digits, so an unexpected value in a template stays visible in the output and is not dropped.
template <class E>
std::string NameOf(int value) {
    auto n = EnumName(static_cast<E>(value));
    return n.empty() ? std::to_string(value) : std::string(n);
}

// A missing field or one that is not a number reads as 0, so a 0 in the output may mean either
// "stored as 0" or "not there". For an enum field the 0 then goes through NameOf and shows up as
// whatever that enum calls 0. A fractional number loses its fraction: 2.7 becomes 2.
int IntField(const json& j, const char* key) { return j.contains(key) && j[key].is_number() ? j[key].get<int>() : 0; }

// Builds the description from the components found in the template's tree and their fields.
// Searches that start at root cover the whole stage; those that start at an area's object cover
// only what hangs below it, which is how sites and tribes end up nested under their area. The
// ordered JSON type keeps the keys in the order written here.
ojson StageInfo(const LoadedTemplate& stage) {
    GameObject& root = *stage.root();
    ojson out;
    out["stage"] = stage.path;
    out["file"] = stage.file;
    ojson players = ojson::array();
    for (Component* c : ComponentsOfType(root, "Player"))
        players.push_back({{"object", PathInTree(c->gameObject())}, {"position", Position(c->gameObject())}});
    out["players"] = players;
    out["navGraphs"] = ComponentsOfType(root, "NavGraph").size();

    ojson playerAreas = ojson::array();
    for (Component* area : ComponentsOfType(root, "StagePlayerArea")) {
        json af = ComponentFields(*area, &root);
        ojson sites = ojson::array();
        for (Component* site : ComponentsOfType(area->gameObject(), "StageBuild")) {
            json f = ComponentFields(*site, &root);
            // A site without buildInfo is still listed: the empty object makes each IntField below
            // return 0.
            json info = f.contains("buildInfo") ? f["buildInfo"] : json::object();
            // This areaNo comes from the site's own buildInfo, while the enclosing entry takes its
            // number from the StagePlayerArea component. Both are printed, so a site that hangs
            // under one area but is numbered for another can be spotted.
            sites.push_back({{"areaNo", IntField(info, "areaNo")},
                             {"id", IntField(info, "id")},
                             {"buildType", NameOf<BuildType>(IntField(info, "buildType"))},
                             {"priceType", NameOf<PriceType>(IntField(info, "buildPriceType"))},
                             {"price", IntField(info, "buildRequireCount")},
                             {"active", ActiveInTree(site->gameObject(), root)},
                             {"object", PathInTree(site->gameObject())},
                             {"position", Position(site->gameObject())}});
        }
        playerAreas.push_back({{"areaNo", IntField(af, "areaNo")},
                               {"object", PathInTree(area->gameObject())},
                               {"active", ActiveInTree(area->gameObject(), root)},
                               {"sites", sites}});
    }
    out["playerAreas"] = playerAreas;

    ojson areas = ojson::array();
    for (Component* area : ComponentsOfType(root, "StageArea")) {
        json f = ComponentFields(*area, &root);
        ojson tribes = ojson::array();
        for (Component* tribe : ComponentsOfType(area->gameObject(), "StageTribe")) {
            json tf = ComponentFields(*tribe, &root);
            json info = tf.contains("tribeInfo") ? tf["tribeInfo"] : json::object();
            // As with sites, the numbers are the tribe's own and fall back to 0 when tribeInfo is
            // absent. isMain is stricter than the IntField values: a missing one gives false, but
            // value() throws if the stored one is not a boolean.
            tribes.push_back({{"areaNo", IntField(info, "areaNo")},
                              {"id", IntField(info, "id")},
                              {"isMain", info.value("isMain", false)},
                              {"axe", IntField(info, "axeEnemyCount")},
                              {"spear", IntField(info, "spearEnemyCount")},
                              {"ride", IntField(info, "rideEnemyCount")},
                              {"head", IntField(info, "headEnemyCount")},
                              {"position", Position(tribe->gameObject())}});
        }
        ojson unlocks = ojson::array();
        // Anything but an array leaves the list empty, and the area is still printed.
        if (f.contains("areaUnLockInfos") && f["areaUnLockInfos"].is_array())
            for (const json& e : f["areaUnLockInfos"]) {
                // Each entry is flattened to one line of text: areaNo 2 and id 3 give "area 2 id
                // 3" followed by the name of the build type. An entry without unLockBuildInfo
                // comes out as area 0 id 0.
                json k = e.contains("unLockBuildInfo") ? e["unLockBuildInfo"] : json::object();
                unlocks.push_back(fmt::format("area {} id {} {}", IntField(k, "areaNo"), IntField(k, "id"),
                                              NameOf<BuildType>(IntField(k, "buildType"))));
            }
        // The number printed as areaNo is read from the field areaLevel here, unlike in the other
        // lists, where the field is called areaNo too. Barriers, animals, dinos and enemies are
        // given as counts only, and the last three count just the components below this area's
        // object.
        areas.push_back({{"areaNo", IntField(f, "areaLevel")},
                         {"destroyType", NameOf<TribeDestroyType>(IntField(f, "destroyType"))},
                         {"getWeaponType", NameOf<WeaponType>(IntField(f, "getWeaponType"))},
                         {"object", PathInTree(area->gameObject())},
                         {"barriers", f.contains("areaLockInfos") ? f["areaLockInfos"].size() : 0},
                         {"unlocks", unlocks},
                         {"tribes", tribes},
                         {"animals", ComponentsOfType(area->gameObject(), "StageAnimal").size()},
                         {"dinos", ComponentsOfType(area->gameObject(), "StageDino").size()},
                         {"enemies", ComponentsOfType(area->gameObject(), "StageEnemy").size()}});
    }
    out["areas"] = areas;

    ojson portals = ojson::array();
    // Searched from the root, so portals are listed for the stage as a whole and tied to an area
    // only by their areaNo.
    for (Component* p : ComponentsOfType(root, "StagePortal")) {
        json f = ComponentFields(*p, &root);
        portals.push_back({{"areaNo", IntField(f, "areaNo")},
                           {"object", PathInTree(p->gameObject())},
                           {"position", Position(p->gameObject())}});
    }
    out["portals"] = portals;
    ojson tutorials = ojson::array();
    for (Component* t : ComponentsOfType(root, "TutorialInfo_A")) {
        json f = ComponentFields(*t, &root);
        tutorials.push_back({{"object", PathInTree(t->gameObject())},
                             {"active", ActiveInTree(t->gameObject(), root)},
                             {"crewPlaces", f.contains("playerAiStartTrs") ? f["playerAiStartTrs"].size() : 0},
                             {"killAnimalCount", IntField(f, "killAnimalCount")}});
    }
    out["tutorials"] = tutorials;
    return out;
}

int Info(const std::string& only) {
    ApplyAssetOption();
    // Declared before content, which is built on it: locals are destroyed in reverse order, so the
    // world outlives the content loaded into it.
    World world;
    LoadedContent content(world);
    LoadContentForInspection(content);
    ojson out = ojson::array();
    for (const LoadedTemplate* stage : content.Stages()) {
        // The whole resource path has to match; a bare stage name or a part of the path selects
        // nothing.
        if (!only.empty() && stage->path != only) continue;
        out.push_back(StageInfo(*stage));
    }
    // Covers both a content folder without stages and a STAGE that matched none. Nothing has gone
    // to standard output by then, so a caller that reads the JSON gets a full array or no text at
    // all.
    if (out.empty()) {
        std::cerr << (only.empty() ? std::string("stage info: no stage template found")
                                   : "stage info: no stage template '" + only + "'")
                  << '\n';
        return 1;
    }
    std::cout << out.dump(2) << '\n';
    return 0;
}

// Constructing this object at program start hands over the function that adds both commands. The
// callbacks return nothing, so each passes its status on through ExitCode().
RegisterCommand reg([](CLI::App& app) {
    auto* content = app.add_subcommand("content", "Authored content");
    content->require_subcommand(1);
    auto* validate = content->add_subcommand("validate", "Load every template and the game scene and check them");
    // Static because CLI11 keeps references to the bound variables and fills them while parsing,
    // after this function has returned. It also lets the callbacks use them without a capture.
    static std::vector<std::string> only;
    static bool list = false;
    validate->add_option("--check", only, "Run only these checks (load errors are always reported)");
    validate->add_flag("--list", list, "List the checks and exit");
    validate->callback([] { RunAfterParsing([] { ExitCode() = Validate(only, list); }); });

    auto* stage = app.add_subcommand("stage", "Stage templates");
    stage->require_subcommand(1);
    auto* info = stage->add_subcommand("info", "Print what each stage template holds, as JSON");
    static std::string stagePath;
    info->add_option("STAGE", stagePath, "Only this stage (resource path, e.g. Stage/Stage_1)");
    info->callback([] { RunAfterParsing([] { ExitCode() = Info(stagePath); }); });
});

} // namespace

} // namespace chiefdom::tool
