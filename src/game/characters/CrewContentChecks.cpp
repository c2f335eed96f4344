// The checks on crew content: the catalogue's crew templates, the slot marker and the crew-house panel.
#include "game/stage/ContentValidation.h"

#include "engine/core/GameObject.h"
#include "game/foundation/Enums.h"

#include <fmt/format.h>

#include <set>
#include <string>

namespace chiefdom {

namespace {

using nlohmann::json;

// What one crew type's template must provide: the animator state numbers and the two event names
// its attack clip has to send.
struct CrewKind {
    CrewType type;
    int walk, stand, attack, die; // CharacterState numbers the member enters
    const char* hit;              // the attack clip's hit event
    const char* end;              // and its end event
};

// Each row drives one pass of the catalogue check. The Ride row, for example, demands states 9, 8,
// 10 and 11, and an attack clip on state 10 that sends RideAttack and RideAttackEnd.
constexpr CrewKind kKinds[] = {
    {CrewType::Axe, 2, 0, 4, 3, "AttackMelee", "AttackMeleeEnd"},
    {CrewType::Spear, 2, 0, 5, 3, "AttackThrow", "AttackThrowEnd"},
    {CrewType::Ride, 9, 8, 10, 11, "RideAttack", "RideAttackEnd"},
};

// A missing key and a value that is not a string both give an empty string, which TemplateWith
// treats as no template.
std::string StringField(const json& fields, const char* key) {
    auto it = fields.find(key);
    return it != fields.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The template a catalogue field names, when it carries a component of `typeName` at its root.
const LoadedTemplate* TemplateWith(const LoadedContent& content, const std::string& path, const char* typeName) {
    const LoadedTemplate* t = path.empty() ? nullptr : content.Find(path);
    if (!t || !t->root()) return nullptr;
    // The search can also return components deeper in the tree, so each owner is compared with the
    // root.
    for (Component* c : ComponentsOfType(*t->root(), typeName))
        if (&c->gameObject() == t->root()) return t;
    return nullptr;
}

bool HasRootComponent(const GameObject& root, const char* typeName) {
    for (Component* c : ComponentsOfType(root, typeName))
        if (&c->gameObject() == &root) return true;
    return false;
}

// The caller must have made sure that the template has a root. Findings are reported one after
// another without stopping, so one run lists them together; only a missing Animator ends the check
// early, as everything after it reads that Animator.
void CheckCrewTemplate(const LoadedTemplate& t, const CrewKind& kind, ContentReport& report) {
    const GameObject& root = *t.root();
    const char* name = EnumName(kind.type).data();
    for (const char* needed : {"PlayerAi", "HpInfo", "NavAgent", "Weapon"})
        if (!HasRootComponent(root, needed))
            report.Error(t, &root, fmt::format("the {} crew template has no {} at its root", name, needed));
    if (!root.CompareTag("Crew"))
        report.Error(t, &root, "a crew template's root must be tagged \"Crew\": attack ranges and projectiles look "
                               "for that tag");
    bool collider = false;
    // Any one of the three shapes is enough, but it has to sit on the root itself.
    for (const char* shape : {"CapsuleCollider", "SphereCollider", "BoxCollider"})
        collider = collider || HasRootComponent(root, shape);
    if (!collider) report.Error(t, &root, "the crew template has no collider at its root: nothing can hit it");

    auto animators = ComponentsOfType(root, "Animator");
    if (animators.empty()) {
        report.Error(t, &root, "the crew template has no Animator: it cannot attack (the hit comes from a clip event)");
        return;
    }
    // Only the first Animator found is examined, here and in the state checks below.
    if (ComponentsOfType(animators.front()->gameObject(), "AnimatorReceiver").empty())
        report.Error(t, &animators.front()->gameObject(), "the Animator's object has no AnimatorReceiver");
    const json fields = ComponentFields(*animators.front(), &root);
    std::set<int> states;
    bool hit = false, end = false;
    if (auto it = fields.find("states"); it != fields.end() && it->is_array())
        for (const json& state : *it) {
            // A state without a number is stored as -1, which equals none of the numbers in kKinds
            // and so cannot satisfy a requirement.
            const int value = state.value("stateValue", -1);
            states.insert(value);
            // The number is recorded before this skip, so an attack state without a clip still
            // counts as present and is then reported for its missing events.
            if (value != kind.attack || !state.contains("clip")) continue;
            const json& events = state["clip"].value("events", json::array());
            for (const json& e : events) {
                // The flags gather over all events of the attack states, so the order of the
                // events does not matter.
                hit = hit || e.value("name", std::string()) == kind.hit;
                end = end || e.value("name", std::string()) == kind.end;
            }
        }
    for (int needed : {kind.walk, kind.stand, kind.attack, kind.die})
        if (!states.count(needed))
            report.Error(t, &animators.front()->gameObject(),
                         fmt::format("the {} crew's Animator has no state {} ({})", name, needed,
                                     EnumName(static_cast<CharacterState>(needed))));
    // The events are judged only when the attack state exists; otherwise the loop above has
    // already reported the missing state, and a second error would add nothing.
    if (states.count(kind.attack) && (!hit || !end))
        report.Error(t, &animators.front()->gameObject(),
                     fmt::format("the {} crew's attack clip must send \"{}\" and \"{}\"", name, kind.hit, kind.end));
}

} // namespace

// Runs only for content with a scene, and a scene without a catalogue gets a note, not an error.
// Each crew type is checked on its own, so a bad entry for one does not hide problems in the
// others; the slot marker and the panel are checked last.
CHIEFDOM_CONTENT_CHECK(CheckCrewCatalogue, "crew-templates",
                       "the catalogue names a crew template for each crew type, a slot marker and a crew-house panel") {
    if (!content.hasScene) return;
    Component* catalogue = content.SceneComponent("ResourcesManager");
    if (!catalogue) {
        report.Note("crew-templates: the scene has no ResourcesManager; skipped");
        return;
    }
    const json f = ComponentFields(*catalogue);
    for (const CrewKind& kind : kKinds) {
        std::string path;
        // The first entry of the type decides, even if its crew field is empty: the search stops
        // there, and a later duplicate is not considered.
        if (auto it = f.find("crewResList"); it != f.end() && it->is_array())
            for (const json& entry : *it)
                if (entry.value("crewType", 0) == static_cast<int>(kind.type)) {
                    path = StringField(entry, "crew");
                    break;
                }
        const LoadedTemplate* t = path.empty() ? nullptr : content.Find(path);
        if (!t || !t->root()) {
            report.Error(content.scene, &catalogue->gameObject(),
                         fmt::format("ResourcesManager.crewResList names no loadable template for {} crews",
                                     EnumName(kind.type)));
            // Without a root there is nothing for CheckCrewTemplate to inspect, so the loop goes
            // on to the next crew type.
            continue;
        }
        CheckCrewTemplate(*t, kind, report);
    }
    // The component must be on the template's root; one on a child object is reported like a
    // missing template.
    if (!TemplateWith(content, StringField(f, "crewPosInfo"), "CrewPosInfo"))
        report.Error(content.scene, &catalogue->gameObject(),
                     "ResourcesManager.crewPosInfo names no template with a CrewPosInfo: no crew member can be made");
    if (!TemplateWith(content, StringField(f, "uiCrewLoadInfo"), "UI_CrewLoadInfo"))
        report.Error(content.scene, &catalogue->gameObject(),
                     "ResourcesManager.uiCrewLoadInfo names no template with a UI_CrewLoadInfo: crew houses train "
                     "nobody");
}

} // namespace chiefdom
