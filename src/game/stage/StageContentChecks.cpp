// The checks on the game scene and the stages: what the play manager, the stage, its areas and sites,
// portals, the camera and the formation expect of authored data.
#include "game/stage/ContentValidation.h"

#include "engine/assets/Reflect.h"
#include "engine/assets/Resources.h"
#include "engine/core/World.h"
#include "game/data/TableData.h"
#include "game/foundation/Enums.h"

#include <fmt/format.h>

#include <algorithm>
#include <climits>
#include <map>
#include <tuple>

namespace chiefdom {

namespace {

using nlohmann::json;

// A missing key, a value that is no number and a j that is no object all give the fallback. A site
// without an id therefore reads as id 0, not as an error.
int IntOf(const json& j, const char* key, int fallback = 0) {
    auto it = j.find(key);
    return it != j.end() && it->is_number() ? it->get<int>() : fallback;
}

// Works like IntOf. The fallback a check passes decides whether a missing field fails it or passes
// it.
float FloatOf(const json& j, const char* key, float fallback = 0.0f) {
    auto it = j.find(key);
    return it != j.end() && it->is_number() ? it->get<float>() : fallback;
}

// A missing list and a value that is no array both count as empty, so checks that need a minimum
// report them.
size_t SizeOf(const json& j, const char* key) {
    auto it = j.find(key);
    return it != j.end() && it->is_array() ? it->size() : 0;
}

// Authored numbers can lie outside the enum; these print as "?" so that a message can still be
// built.
const char* BuildName(int type) {
    auto name = EnumName(static_cast<BuildType>(type));
    return name.empty() ? "?" : name.data();
}

// A site as the stage registers it: an active StageBuild, not of type None, under an active player area.
struct Site {
    // The component belongs to the loaded template, so a Site must not outlive the content it was
    // read from.
    Component* component;
    // The site's reflected fields, copied, so that checks can look at more than the key without
    // reading them again.
    json fields;
    int areaNo, id, buildType;
};

// Walks each active player area and then the sites below it, so a site outside every such area is
// left out. The checks for the chain, keys, unlocks and portals build on this list and so judge
// only sites that can be in play.
std::vector<Site> RegisteredSites(const GameObject& stageRoot) {
    std::vector<Site> out;
    for (Component* area : ComponentsOfType(stageRoot, "StagePlayerArea")) {
        if (!ActiveInTree(area->gameObject(), stageRoot)) continue;
        for (Component* c : ComponentsOfType(area->gameObject(), "StageBuild")) {
            if (!ActiveInTree(c->gameObject(), stageRoot)) continue;
            json f = ComponentFields(*c, &stageRoot);
            // One branch yields a temporary, so the expression makes a copy either way; the const
            // reference keeps that copy alive to the end of the pass.
            const json& info = f.contains("buildInfo") ? f["buildInfo"] : json::object();
            Site s{c, f, IntOf(info, "areaNo"), IntOf(info, "id"), IntOf(info, "buildType")};
            if (s.buildType == static_cast<int>(BuildType::None)) continue;
            // A site below two nested player areas turns up twice. Without this test CheckSiteKeys
            // would report it as sharing a key with itself.
            if (std::any_of(out.begin(), out.end(), [&](const Site& o) { return o.component == c; })) continue;
            out.push_back(std::move(s));
        }
    }
    return out;
}

// The result points into the given vector, so it is valid only as long as the vector lives
// unchanged. With equal keys the first site wins.
const Site* FindSite(const std::vector<Site>& sites, int areaNo, int id, BuildType type) {
    for (const Site& s : sites)
        if (s.areaNo == areaNo && s.id == id && s.buildType == static_cast<int>(type)) return &s;
    return nullptr;
}

// Lets a check step aside, with a note, when a component type is not registered.
bool TypeKnown(std::string_view name) { return ComponentRegistry::Find(name) != nullptr; }

} // namespace

CHIEFDOM_CONTENT_CHECK(CheckStageList, "stage-list",
                       "the StageManager lists at least one stage, each a Stage template") {
    // Without a scene there is no manager to look at, and the same failure would be reported
    // twice.
    if (!content.hasScene) return; // the load errors say why
    Component* manager = content.SceneComponent("StageManager");
    if (!manager) {
        report.Error(content.scene, nullptr, "the game scene has no StageManager");
        return;
    }
    json f = ComponentFields(*manager);
    // A manager without the field is treated like one with an empty list and gets the same error.
    const json& list = f.contains("stageList") ? f["stageList"] : json::array();
    if (!list.is_array() || list.empty()) {
        report.Error(content.scene, &manager->gameObject(), "StageManager.stageList is empty: no stage can be loaded");
        return;
    }
    for (size_t i = 0; i < list.size(); ++i) {
        // An entry that is not a string becomes an empty path, which is never looked up and ends
        // in the "no loadable template" error.
        std::string path = list[i].is_string() ? list[i].get<std::string>() : std::string();
        const LoadedTemplate* t = path.empty() ? nullptr : content.Find(path);
        // Two mistakes are told apart here: a path that loads nothing, and one that loads a
        // template which is no stage. The second is found by comparing pointers, so Find and
        // Stages must hand out the same objects.
        auto stages = content.Stages();
        if (!t) {
            report.Error(content.scene, &manager->gameObject(),
                         fmt::format("stageList[{}] names no loadable template", i));
        } else if (std::find(stages.begin(), stages.end(), t) == stages.end()) {
            report.Error(content.scene, &manager->gameObject(),
                         fmt::format("stageList[{}] '{}' has no Stage component at its root", i, path));
        }
    }
}

CHIEFDOM_CONTENT_CHECK(CheckStagePlayer, "stage-player", "every stage holds exactly one Player") {
    for (const LoadedTemplate* stage : content.Stages()) {
        // None and several are equally wrong. Unlike the tutorial check below, this one does not
        // ask whether the component is active.
        size_t n = ComponentsOfType(*stage->root(), "Player").size();
        if (n != 1)
            report.Error(*stage, stage->root(),
                         fmt::format("the stage holds {} Player components; it needs exactly one", n));
    }
}

CHIEFDOM_CONTENT_CHECK(CheckStageTutorial, "stage-tutorial", "every stage holds exactly one active TutorialInfo_A") {
    for (const LoadedTemplate* stage : content.Stages()) {
        size_t n = 0;
        // A tutorial that is switched off, itself or through a parent, does not count, so a stage
        // may keep spare ones as long as one is active.
        for (Component* c : ComponentsOfType(*stage->root(), "TutorialInfo_A"))
            if (ActiveInTree(c->gameObject(), *stage->root())) ++n;
        if (n != 1)
            report.Error(*stage, stage->root(),
                         fmt::format("the stage holds {} active TutorialInfo_A components; it needs exactly one", n));
    }
}

CHIEFDOM_CONTENT_CHECK(CheckStageNavGraph, "stage-navgraph", "every stage holds one NavGraph") {
    for (const LoadedTemplate* stage : content.Stages()) {
        size_t n = ComponentsOfType(*stage->root(), "NavGraph").size();
        if (n != 1)
            report.Error(*stage, stage->root(),
                         fmt::format("the stage holds {} NavGraph components; it needs exactly one to rescan", n));
    }
}

// The area and id written as 1 in this check mirror kChainArea and kChainId in StageBuild.cpp, and
// the order of types mirrors ChainNext there; they have to change together.
CHIEFDOM_CONTENT_CHECK(
    CheckFirstAreaChain, "first-area-chain",
    "area 1 has house, spear house and forge sites with id 1; its houses and spear houses have a buildAni") {
    for (const LoadedTemplate* stage : content.Stages()) {
        auto sites = RegisteredSites(*stage->root());
        // Each link is tested on its own, so a stage that lacks both the spear house and the forge
        // gets two errors.
        for (BuildType type : {BuildType::House, BuildType::SpearHouse, BuildType::Forge})
            if (!FindSite(sites, 1, 1, type))
                report.Error(*stage, stage->root(),
                             fmt::format("no site (area 1, id 1, {}): the first area's building chain stops there",
                                         EnumName(type)));
        // This pass looks at every house and spear house of area 1, whatever its id, because
        // StageBuild starts the next unlock from any of them. The forge is left out since nothing
        // follows it.
        for (const Site& s : sites) {
            if (s.areaNo != 1) continue;
            if (s.buildType != static_cast<int>(BuildType::House) &&
                s.buildType != static_cast<int>(BuildType::SpearHouse))
                continue;
            // Without the animation StageBuild has no clip length to add and unlocks the next site
            // after its bare half second.
            if (!s.fields.contains("buildAni") || !IsSet(s.fields["buildAni"]))
                report.Error(*stage, &s.component->gameObject(),
                             fmt::format("the {} of area 1 has no buildAni: its chain unlock cannot be timed",
                                         BuildName(s.buildType)));
        }
    }
}

// The save store is asked by these three values, so two sites with the same key would share one
// record: paying for one would finish the other as well.
CHIEFDOM_CONTENT_CHECK(CheckSiteKeys, "site-keys", "no two sites of a stage share (areaNo, id, buildType)") {
    for (const LoadedTemplate* stage : content.Stages()) {
        // The map points into the sites vector below, which is not changed once it is filled, and
        // both go away at the end of the pass.
        std::map<std::tuple<int, int, int>, const Site*> seen;
        auto sites = RegisteredSites(*stage->root());
        for (const Site& s : sites) {
            // An insertion under a used key keeps the first site. Of three sites with one key, the
            // second and the third are both reported, each naming the first.
            auto [it, fresh] = seen.emplace(std::make_tuple(s.areaNo, s.id, s.buildType), &s);
            if (!fresh)
                report.Error(*stage, &s.component->gameObject(),
                             fmt::format("site key (area {}, id {}, {}) is also used by {}", s.areaNo, s.id,
                                         BuildName(s.buildType), PathInTree(it->second->component->gameObject())));
        }
    }
}

CHIEFDOM_CONTENT_CHECK(CheckAreaUnlocks, "area-unlocks", "every site an area unlocks exists") {
    for (const LoadedTemplate* stage : content.Stages()) {
        // Only sites registered in active areas are listed, so an unlock that names a switched-off
        // site is reported too.
        auto sites = RegisteredSites(*stage->root());
        for (Component* area : ComponentsOfType(*stage->root(), "StageArea")) {
            json f = ComponentFields(*area, stage->root());
            // An area without a list unlocks nothing, which is allowed.
            if (!f.contains("areaUnLockInfos") || !f["areaUnLockInfos"].is_array()) continue;
            const json& list = f["areaUnLockInfos"];
            for (size_t i = 0; i < list.size(); ++i) {
                // An entry without a key reads as area 0, id 0 and type 0, and is reported unless
                // the stage really has such a site.
                const json& key = list[i].contains("unLockBuildInfo") ? list[i]["unLockBuildInfo"] : json::object();
                int areaNo = IntOf(key, "areaNo"), id = IntOf(key, "id"), type = IntOf(key, "buildType");
                if (!FindSite(sites, areaNo, id, static_cast<BuildType>(type)))
                    report.Error(
                        *stage, &area->gameObject(),
                        fmt::format("areaUnLockInfos[{}] names site (area {}, id {}, {}), which the stage lacks", i,
                                    areaNo, id, BuildName(type)));
            }
        }
    }
}

CHIEFDOM_CONTENT_CHECK(CheckPortalHome, "portal-home", "a stage with portals has the house site (area 1, id 1)") {
    for (const LoadedTemplate* stage : content.Stages()) {
        auto portals = ComponentsOfType(*stage->root(), "StagePortal");
        // A stage without portals needs no home, so the house is not asked for.
        if (portals.empty()) continue;
        // The site list is a temporary that dies with this condition. That is fine here because
        // the returned pointer is only tested, never kept.
        if (!FindSite(RegisteredSites(*stage->root()), 1, 1, BuildType::House))
            report.Error(*stage, &portals.front()->gameObject(),
                         "the stage has portals but no house site (area 1, id 1): a jump would never end");
    }
}

CHIEFDOM_CONTENT_CHECK(CheckPortalGauge, "portal-gauge", "with portals, the catalogue names a portal gauge template") {
    // One catalogue serves all stages, so a single portal in any of them is enough to require the
    // gauge, and a missing gauge is reported once rather than once per stage.
    bool portals = false;
    for (const LoadedTemplate* stage : content.Stages())
        portals = portals || !ComponentsOfType(*stage->root(), "StagePortal").empty();
    if (!portals || !content.hasScene) return;
    Component* catalogue = content.SceneComponent("ResourcesManager");
    if (!catalogue) {
        // A missing catalogue gets a note instead of an error, so a scene still being put together
        // passes this check.
        report.Note("portal-gauge: the scene has no ResourcesManager yet; skipped");
        return;
    }
    json f = ComponentFields(*catalogue);
    const std::string gauge =
        f.contains("uiPortalInfo") && f["uiPortalInfo"].is_string() ? f["uiPortalInfo"].get<std::string>() : "";
    // The lookup can fail at several points: no path, no template, no root or no gauge component
    // in its tree. All of them end in the one error below.
    const LoadedTemplate* t = gauge.empty() ? nullptr : content.Find(gauge);
    if (!t || !t->root() || ComponentsOfType(*t->root(), "UI_PortalInfo").empty())
        report.Error(content.scene, &catalogue->gameObject(),
                     "ResourcesManager.uiPortalInfo names no template with a UI_PortalInfo: portals show no gauge");
}

CHIEFDOM_CONTENT_CHECK(CheckCameraEasing, "camera-easing",
                       "the camera's follow and unlock records ease (lerpTime in (0, 1]) so unlock visits arrive") {
    if (!content.hasScene) return;
    Component* camera = content.SceneComponent("CameraController");
    if (!camera) {
        report.Error(content.scene, nullptr, "the game scene has no CameraController");
        return;
    }
    json f = ComponentFields(*camera);
    for (const char* record :
         {"cameraInfo_Stop", "cameraInfo_Move", "cameraInfo_AreaUnLock", "cameraInfo_BuildUnLock"}) {
        // A missing record or a missing lerpTime reads as 0 and so fails the test below.
        float lerp = f.contains(record) ? FloatOf(f[record], "lerpTime") : 0.0f;
        // Written as the negation of the valid range so that a value that is not a number fails as
        // well. 0 is refused, 1 is still allowed.
        if (!(lerp > 0.0f && lerp <= 1.0f))
            report.Error(content.scene, &camera->gameObject(),
                         fmt::format("{}.lerpTime is {}: the camera would never reach its goal", record, lerp));
    }
}

CHIEFDOM_CONTENT_CHECK(CheckMainCamera, "main-camera", "the game scene has one camera tagged MainCamera") {
    if (!content.hasScene) return;
    // Counts tagged objects over all roots of the scene and does not test whether they carry a
    // camera. Both 0 and 2 are errors.
    size_t n = 0;
    for (const auto& r : content.scene.roots) {
        if (!r) continue;
        r->VisitTree(true, [&](const GameObject& g) {
            if (g.CompareTag("MainCamera")) ++n;
            return true;
        });
    }
    if (n != 1)
        report.Error(content.scene, nullptr, fmt::format("{} objects are tagged MainCamera; the scene needs one", n));
}

CHIEFDOM_CONTENT_CHECK(CheckFormationSlots, "formation-slots",
                       "the chief has a formation slot for every crew member the maximum counts allow") {
    // An unregistered type would be found on no chief, and every stage would be reported for it.
    if (!TypeKnown("PlayerCrewPos")) {
        report.Note("formation-slots: PlayerCrewPos is not a known component yet; skipped");
        return;
    }
    Component* config = content.SceneComponent("GameConfigManager");
    if (!config) {
        report.Note("formation-slots: the scene has no GameConfigManager; skipped");
        return;
    }
    json cf = ComponentFields(*config);
    // The tables are read once, ahead of the loop over the stages, since the maximum counts do not
    // depend on the stage.
    TableData tables;
    tables.Load(Assets::Root());
    // Ties a crew type to the config field with its maximum and to the chief's slot list for it.
    struct Kind {
        CrewType type;
        const char* maxField;
        const char* slotField;
    };
    // The slot names must match the stored keys letter for letter, "sepear" included. A name
    // changed only here would find no list, count 0 slots and report a shortage.
    const Kind kinds[] = {{CrewType::Axe, "MaxCount_AxeCrew", "axeCrewPosList"},
                          {CrewType::Spear, "MaxCount_SpearCrew", "sepearCrewPosList"},
                          {CrewType::Ride, "MaxCount_RideCrew", "rideCrewPosList"}};
    for (const LoadedTemplate* stage : content.Stages()) {
        auto players = ComponentsOfType(*stage->root(), "Player");
        if (players.size() != 1) continue; // stage-player reports it
        auto slotsOn = ComponentsOfType(players.front()->gameObject(), "PlayerCrewPos");
        // Missing slots are reported once here; going on would only add an error for each crew
        // type.
        if (slotsOn.empty()) {
            report.Error(*stage, &players.front()->gameObject(), "the chief has no PlayerCrewPos: crews have no slots");
            continue;
        }
        json slots = ComponentFields(*slotsOn.front(), stage->root());
        for (const Kind& k : kinds) {
            // The config's own number goes in as the last argument and reads as 0 when the field
            // is missing.
            const int maximum = tables.GetCrewMaxCount(k.type, INT_MAX, IntOf(cf, k.maxField));
            const size_t have = SizeOf(slots, k.slotField);
            // The slot count is made signed for the comparison: against an unsigned one, a maximum
            // of -1 would turn into a huge number. 9 slots with a maximum of 10 are reported, 10
            // are enough.
            if (static_cast<long>(have) < maximum)
                report.Error(*stage, &slotsOn.front()->gameObject(),
                             fmt::format("{} holds {} slots but up to {} {} crew members can exist", k.slotField, have,
                                         maximum, EnumName(k.type)));
        }
        // The tutorial's spear crew take the first spear slots.
        for (Component* tutorial : ComponentsOfType(*stage->root(), "TutorialInfo_A")) {
            json tf = ComponentFields(*tutorial, stage->root());
            // This is compared apart from the maximum counts: 6 tutorial places with 5 spear slots
            // are an error even when the maximum is 5.
            const size_t places = SizeOf(tf, "playerAiStartTrs");
            if (places > SizeOf(slots, "sepearCrewPosList"))
                report.Error(*stage, &tutorial->gameObject(),
                             fmt::format("{} tutorial crew places but only {} spear slots", places,
                                         SizeOf(slots, "sepearCrewPosList")));
        }
    }
}

namespace {
// Every "dropItemInfos" list among a component's fields, nested records included.
void FindLootLists(const json& j, const std::string& where, std::vector<std::pair<std::string, size_t>>& out) {
    // Walks objects and arrays to any depth and adds each step to the path. A list in the second
    // element of a field "a" of component "C" comes out as "C/a/1/dropItemInfos" with its length.
    // A list that is found is not searched further, and plain values end the walk.
    if (j.is_object()) {
        for (auto it = j.begin(); it != j.end(); ++it) {
            if (it.key() == "dropItemInfos" && it->is_array())
                out.emplace_back(where + "/dropItemInfos", it->size());
            else
                FindLootLists(*it, where + "/" + it.key(), out);
        }
    } else if (j.is_array()) {
        for (size_t i = 0; i < j.size(); ++i) FindLootLists(j[i], where + "/" + std::to_string(i), out);
    }
}
} // namespace

CHIEFDOM_CONTENT_CHECK(CheckLootPreview, "loot-preview", "the info bar has a preview slot for every loot entry") {
    // The largest value stands for "no info bar found yet", so the first bar, whatever its size,
    // replaces it.
    size_t slots = SIZE_MAX;
    std::string bar;
    for (const LoadedTemplate& t : content.templates) {
        if (!t.root()) continue;
        for (Component* c : ComponentsOfType(*t.root(), "UIEnemyInfo")) {
            json f = ComponentFields(*c, t.root());
            // An entry needs its object, its icon and its text, so the shortest of the three lists
            // sets the limit: 4, 4 and 3 allow 3 entries.
            size_t n = std::min({SizeOf(f, "dropItems"), SizeOf(f, "dropItemIcons"), SizeOf(f, "dropItemTexts")});
            // With several bars the smallest one counts, since loot has to fit in each. Its path
            // is kept for the error message.
            if (n < slots) {
                slots = n;
                bar = t.path;
            }
        }
    }
    if (slots == SIZE_MAX) {
        report.Note("loot-preview: no template carries a UIEnemyInfo yet; skipped");
        return;
    }
    // Uses the slot count found above, so it may run only after every template has been searched
    // for a bar.
    auto checkTree = [&](const LoadedTemplate& t) {
        for (const auto& r : t.roots) {
            if (!r) continue;
            // Every component is examined, not a fixed set of types, so a new component with a
            // loot list is covered without a change here.
            for (Component* c : r->GetComponentsInChildren<Component>(true)) {
                std::vector<std::pair<std::string, size_t>> lists;
                FindLootLists(ComponentFields(*c, r.get()), c->TypeName(), lists);
                for (const auto& [where, n] : lists)
                    if (n > slots)
                        report.Error(t, &c->gameObject(),
                                     fmt::format("{} has {} loot entries but the info bar '{}' previews {}", where, n,
                                                 bar, slots));
            }
        }
    };
    for (const LoadedTemplate& t : content.templates) checkTree(t);
    if (content.hasScene) checkTree(content.scene);
}


CHIEFDOM_CONTENT_CHECK(CheckAreaGround, "area-ground",
                       "the stage's sleep margin is not negative and its height positive; an area's groundZ runs "
                       "from a lower z to a higher one and holds the area's camps and creature markers") {
    for (const LoadedTemplate* stage : content.Stages()) {
        for (Component* c : ComponentsOfType(*stage->root(), "Stage")) {
            json f = ComponentFields(*c, stage->root());
            // The fallbacks are valid values, so a stage that leaves out either field passes; only
            // what was authored can fail.
            const float margin = FloatOf(f, "sleepMargin", 0.0f), height = FloatOf(f, "sleepHeight", 1.0f);
            if (!(margin >= 0.0f))
                report.Error(*stage, &c->gameObject(),
                             fmt::format("sleepMargin is {}: an area would sleep while its edge is still seen", margin));
            if (!(height > 0.0f))
                report.Error(*stage, &c->gameObject(),
                             fmt::format("sleepHeight is {}: what stands on an area would not count as seen", height));
        }
        for (Component* area : ComponentsOfType(*stage->root(), "StageArea")) {
            json f = ComponentFields(*area, stage->root());
            // An area without a proper pair of values is passed over, as there is no stretch to
            // compare with.
            if (!f.contains("groundZ") || !f["groundZ"].is_array() || f["groundZ"].size() != 2) continue;
            const float from = f["groundZ"][0].get<float>(), to = f["groundZ"][1].get<float>();
            // Only the default pair counts as unset here. StageArea treats any pair with x >= y as
            // never sleeping, but one such as 5 to 5 or 10 to 5 was typed in by somebody and is
            // reported below as a mistake.
            if (from == 0.0f && to == 0.0f) continue; // unset: the area never sleeps
            if (!(from < to)) {
                report.Error(*stage, &area->gameObject(),
                             fmt::format("groundZ runs from {} to {}: it needs a lower z first", from, to));
                // Against a reversed range the markers would fail as well, although only the range
                // is wrong.
                continue;
            }
            // A character outside its area's ground could be seen standing still while its area sleeps.
            for (const char* kind : {"StageTribe", "StageAnimal", "StageDino", "StageEnemy"})
                for (Component* marker : ComponentsOfType(area->gameObject(), kind)) {
                    const float z = marker->transform().position().z;
                    // Both ends belong to the ground: with 10 to 40, a marker at 10 or at 40
                    // passes and one at 40.5 is reported.
                    if (z < from || z > to)
                        report.Error(*stage, &marker->gameObject(),
                                     fmt::format("the {} stands at z {}, outside its area's groundZ [{}, {}]", kind, z,
                                                 from, to));
                }
        }
    }
}

} // namespace chiefdom
