// The checks on the dinosaurs a stage places: what their AI, their attack objects and the chief's combat need
// of the authored templates and records, and that a dinosaur hurt by the chief can see him to fight back.
#include "game/stage/ContentValidation.h"

#include "engine/anim/Animation.h"
#include "engine/core/World.h"
#include "engine/nav/NavAgent.h"
#include "engine/physics/Collider.h"
#include "game/characters/AnimatorReceiver.h"
#include "game/characters/AttackBoneInfo.h"
#include "game/characters/HpInfo.h"
#include "game/characters/PlayerAttackRange.h"
#include "game/data/ResourcesManager.h"
#include "game/opponents/Dino.h"
#include "game/opponents/DinoAi.h"
#include "game/opponents/DinoAttack.h"
#include "game/opponents/DinoAttackRange.h"
#include "game/stage/StageDino.h"
#include "game/ui/TargetWarning.h"

#include <fmt/format.h>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace chiefdom {

namespace {

// The markers of a stage that create a dinosaur: active in the tree, with a template and a level.
std::vector<StageDino*> Markers(const GameObject& stageRoot) {
    // Inactive markers are collected too and then dropped by ActiveInTree. Only activity is tested
    // here; CheckDinoTemplates and CheckDinoReach look at the template and the level themselves.
    std::vector<StageDino*> out;
    for (StageDino* marker : stageRoot.GetComponentsInChildren<StageDino>(true))
        if (ActiveInTree(marker->gameObject(), stageRoot)) out.push_back(marker);
    return out;
}

// Looks at the object's own colliders, not its children's. One trigger among several colliders is
// enough.
bool HasTrigger(const GameObject& object) {
    for (Collider* c : object.GetComponents<Collider>())
        if (c->isTrigger) return true;
    return false;
}

// Empty rather than 0 when there is no sphere, so a caller can tell a missing sphere from a tiny
// one. Whether the sphere is a trigger is left to HasTrigger.
std::optional<float> SphereRadius(const GameObject& object) {
    if (const SphereCollider* sphere = object.GetComponent<SphereCollider>()) return sphere->radius;
    return std::nullopt;
}

// The clip an attack type plays and the events it must raise, in the order they come.
std::pair<DinoState, std::vector<const char*>> AttackClip(AttackType type) {
    // Skill and the default share the Attack state but need different events, so the same clip can
    // satisfy one type and fail the other. The caller checks that each event is present, not its
    // order.
    switch (type) {
    case AttackType::Dash: return {DinoState::Dash, {"Dash", "DashEnd"}};
    case AttackType::Skill: return {DinoState::Attack, {"SkillTarget", "SkillTargetEnd", "SkillEnd"}};
    case AttackType::Eat: return {DinoState::Eat, {"Eat", "EatTarget", "EatEnd"}};
    default: return {DinoState::Attack, {"Attack", "AttackEnd"}};
    }
}

bool Raises(const AnimationClipInfo& clip, std::string_view name) {
    return std::any_of(clip.events.begin(), clip.events.end(), [&](const AnimationEvent& e) { return e.name == name; });
}

std::string MarkerName(const StageDino& marker) {
    return fmt::format("the {} at '{}'", EnumName(marker.dinoInfo.dinoType), PathInTree(marker.gameObject()));
}

// The parts an attack type uses on DinoAttack, each with what goes wrong without it.
void CheckAttackParts(const DinoInfo& info, const DinoAttack& attack, const LoadedContent& content,
                      const std::function<void(const std::string&)>& error) {
    // Types without a case of their own, Skill among them, have no parts checked here.
    switch (info.attackType) {
    case AttackType::Range: {
        if (!attack.trBullet) error("its DinoAttack has no trBullet: the burst has nowhere to go off");
        // An unset reference and a path that finds nothing both end as null, and so give the same
        // error below.
        const LoadedTemplate* shot = attack.bullet ? content.Find(attack.bullet.path()) : nullptr;
        // The tests run in this order so that the root is only used once it is known to exist.
        // DinoAttack::OnAttack asks the spawned root for its DinoBullet, so one placed on a child
        // would not count.
        if (!shot || !shot->root())
            error("its DinoAttack names no bullet template: its attack hurts nobody");
        else if (!shot->root()->GetComponent<DinoBullet>() || !HasTrigger(*shot->root()))
            error(fmt::format("the bullet '{}' has no DinoBullet with a trigger collider on its root", shot->path));
        break;
    }
    case AttackType::Dash: {
        // DinoAttack::OnDashAttack activates this object and asks that same object for its
        // DinoBullet, which is why children are not searched.
        const GameObject* volume = attack.dash.get();
        if (!volume || !volume->GetComponent<DinoBullet>() || !HasTrigger(*volume))
            error("its DinoAttack has no dash volume with a DinoBullet and a trigger collider: its dash hurts nobody");
        if (info.attackMoveSpeed <= 0.0f) error("attackMoveSpeed must be above 0: its dash would not move");
        break;
    }
    case AttackType::Eat: {
        const DinoEat* mouth = attack.dinoEat.get();
        if (!mouth || !HasTrigger(mouth->gameObject()))
            error("its DinoAttack has no dinoEat with a trigger collider: its bite seizes nobody");
        if (!attack.skillAttackEat) error("its DinoAttack has no skillAttackEat: seized victims have no mouth to hang in");
        // DinoEat refuses a victim once its count has reached eatCount. The count is 0 after Init,
        // so an eatCount of 0 refuses the very first contact, while 1 lets one victim in.
        if (info.eatCount < 1) error("eatCount must be at least 1: its bite could seize nobody");
        break;
    }
    default: break;
    }
}

} // namespace

// Walks every active marker of every stage and gathers as many errors as it can in one run. It
// moves on early only when the marker creates nothing or its template cannot be found, since
// everything after that point reads the template's root. The template is examined anew for each
// marker, because the clips and attack parts it needs depend on that marker's dinoType and
// attackType.
CHIEFDOM_CONTENT_CHECK(CheckDinoTemplates, "dino-templates",
                       "every dinosaur marker names a template tagged Dino with the dinosaur's parts, hit zones, its "
                       "range, the clips of every state it plays with the events of its attack type, and the attack "
                       "objects that type uses") {
    for (const LoadedTemplate* stage : content.Stages())
        for (StageDino* marker : Markers(*stage->root())) {
            const DinoInfo& info = marker->dinoInfo;
            // Ties each message to the stage and the marker, even when the fault lies in the
            // template, so it is clear which placement asks for the missing part.
            auto error = [&](const std::string& message) {
                report.Error(*stage, &marker->gameObject(), MarkerName(*marker) + ": " + message);
            };
            if (!info.dino) continue; // an empty marker is allowed and creates nothing
            if (info.level <= 0) {
                report.Note(fmt::format("dino-templates: {} in {} has level {} and creates nothing", MarkerName(*marker),
                                        stage->path, info.level));
                continue;
            }
            if (info.dinoType == DinoType::None) error("its dinoType is None: it has no clips to play");
            if (info.abilityInfo.maxHp <= 0.0f) error("maxHp must be above 0");
            // Only a note, unlike the health test above: a dinosaur that stands still is accepted
            // as content.
            if (info.abilityInfo.speed <= 0.0f)
                report.Note(fmt::format("dino-templates: {} in {} has no speed: it never strolls nor attacks",
                                        MarkerName(*marker), stage->path));
            const LoadedTemplate* t = content.Find(info.dino.path());
            const GameObject* root = t ? t->root() : nullptr;
            if (!root) {
                error(fmt::format("'{}' is not a template", info.dino.path()));
                continue;
            }
            if (root->tag != "Dino")
                error(fmt::format("'{}' is tagged '{}', not Dino: the chief never aims at it", t->path, root->tag));
            // May be null. The table below reports that once, and the later tests on its fields
            // are guarded so that they stay silent about it.
            const Dino* dino = root->GetComponent<Dino>();
            const std::pair<const char*, bool> parts[] = {{"Dino", dino != nullptr},
                                                          {"DinoAi", root->GetComponent<DinoAi>() != nullptr},
                                                          {"DinoAttack", root->GetComponent<DinoAttack>() != nullptr},
                                                          {"HpInfo", root->GetComponent<HpInfo>() != nullptr},
                                                          {"NavAgent", root->GetComponent<NavAgent>() != nullptr},
                                                          {"collider", root->GetComponent<Collider>() != nullptr}};
            for (const auto& [part, present] : parts)
                if (!present) error(fmt::format("'{}' has no {} on its root", t->path, part));
            if (dino && !dino->dinoObj) error(fmt::format("'{}': Dino.dinoObj is not set: its body never hides", t->path));
            if (dino && !dino->tr_TargetWarning)
                error(fmt::format("'{}': Dino.tr_TargetWarning is not set: it takes aim without a warning", t->path));

            // The component, the tag and the trigger must all sit on one object; spread over
            // several they do not make a hit zone. One complete zone is enough, and inactive
            // objects are searched as well.
            bool zone = false;
            for (const AttackBoneInfo* bone : root->GetComponentsInChildren<AttackBoneInfo>(true))
                zone = zone || (bone->gameObject().CompareTag("AttackBone") && HasTrigger(bone->gameObject()));
            if (!zone)
                error(fmt::format("'{}' has no hit zone (an AttackBoneInfo tagged AttackBone with a trigger collider): "
                                  "throws pass through it",
                                  t->path));
            const DinoAttackRange* range = root->GetComponentInChildren<DinoAttackRange>(true);
            // The null test has to come first, as the other two read the range's object. The
            // sphere and the trigger are separate tests because CheckDinoReach compares the
            // radius, while noticing anyone needs the trigger.
            if (!range || !SphereRadius(range->gameObject()) || !HasTrigger(range->gameObject()))
                error(fmt::format("'{}' has no DinoAttackRange with a trigger sphere: it never sees anyone", t->path));

            const Animation* clips = root->GetComponentInChildren<Animation>(true);
            if (!clips) {
                error(fmt::format("'{}' has no Animation: it plays no clip and raises no event", t->path));
            } else {
                // Looked for on the Animation's own object, so a receiver on the template's root
                // does not count when the clips play on a child.
                if (!clips->GetComponent<AnimatorReceiver>())
                    error(fmt::format("'{}': no AnimatorReceiver beside its Animation: its attacks never land", t->path));
                const auto [attackState, events] = AttackClip(info.attackType);
                // Three states are needed by every dinosaur and the fourth comes from its attack
                // type. Clip names depend on dinoType, so a template that suits one kind can fail
                // for another.
                for (DinoState state : {DinoState::Idle, DinoState::Walk, DinoState::Die, attackState}) {
                    const std::string name = Dino::ClipName(info.dinoType, state);
                    const AnimationClipInfo* clip = clips->GetClip(name);
                    if (!clip) {
                        error(fmt::format("'{}' has no clip \"{}\"", t->path, name));
                        continue;
                    }
                    // The other clips only have to exist. An Eat dinosaur, for example, gets one
                    // error for each of Eat, EatTarget and EatEnd that its attack clip does not
                    // raise.
                    if (state != attackState) continue;
                    for (const char* e : events)
                        if (!Raises(*clip, e))
                            error(fmt::format("'{}': the clip \"{}\" raises no \"{}\" for its {} attack", t->path, name, e,
                                              EnumName(info.attackType)));
                }
            }
            // A missing DinoAttack has already been reported by the parts table, so it is passed
            // over here.
            if (const DinoAttack* attack = root->GetComponent<DinoAttack>()) CheckAttackParts(info, *attack, content, error);
        }
}

// Compares the radius of each dinosaur's range with two distances: its own strike, and the reach
// of the chief on the same stage. Markers that create nothing or deal no damage are left out, as
// they have no fight to take up.
CHIEFDOM_CONTENT_CHECK(CheckDinoReach, "dino-reach",
                       "a dinosaur's range reaches past its own strike, as far as the chief throws, and for a kind that "
                       "fights only once hurt also one second of its walk: hurt from his reach, it still has him in "
                       "range and fights back") {
    for (const LoadedTemplate* stage : content.Stages()) {
        std::optional<float> reach;
        // The first chief's range that has a sphere sets the reach; once it is set, later ones are
        // ignored.
        for (const PlayerAttackRange* range : stage->root()->GetComponentsInChildren<PlayerAttackRange>(true))
            if (!reach) reach = SphereRadius(range->gameObject());
        for (StageDino* marker : Markers(*stage->root())) {
            const DinoInfo& info = marker->dinoInfo;
            if (!info.dino || info.level <= 0 || info.abilityInfo.damage <= 0.0f) continue;
            const LoadedTemplate* t = content.Find(info.dino.path());
            const DinoAttackRange* range = t && t->root() ? t->root()->GetComponentInChildren<DinoAttackRange>(true) : nullptr;
            const std::optional<float> radius = range ? SphereRadius(range->gameObject()) : std::nullopt;
            if (!radius) continue; // dino-templates reports it
            const float strike = Dino::AttackReach(info.dinoType);
            // Equality fails too: with a radius and a strike both of 4, a target would leave the
            // range at the very distance where the strike begins.
            if (*radius <= strike)
                report.Error(*stage, &marker->gameObject(),
                             fmt::format("{}: its range of {} is no wider than its strike of {}: a target leaves its "
                                         "range before it is in reach",
                                         MarkerName(*marker), *radius, strike));
            // Placed after the strike test, which needs no chief, so a stage without a chief's
            // range still has that half checked.
            if (!reach) {
                report.Note(fmt::format("dino-reach: {} holds no chief's attack range; skipped", stage->path));
                continue;
            }
            // With a reach of 8 and a speed of 2, a kind that attacks on sight needs a radius of 8
            // and one that waits to be hurt needs 10. A radius of 9 therefore passes for the first
            // and fails for the second. Here an exact match is enough, unlike in the strike test.
            const float needed = *reach + (Dino::AttacksOnSight(info.dinoType) ? 0.0f : info.abilityInfo.speed);
            if (*radius < needed)
                report.Error(*stage, &marker->gameObject(),
                             fmt::format("{}: it notices the chief within {} units but he throws from {}{}: its range "
                                         "needs a radius of at least {}",
                                         MarkerName(*marker), *radius, *reach,
                                         Dino::AttacksOnSight(info.dinoType)
                                             ? ""
                                             : fmt::format(" and it walks {} a second", info.abilityInfo.speed),
                                         needed));
        }
    }
}

CHIEFDOM_CONTENT_CHECK(CheckDinoWarning, "dino-warning",
                       "with dinosaurs on a stage, the catalogue names a warning marker template carrying TargetWarning") {
    bool dinos = false;
    // One stage with a marker is enough, and after that the remaining stages are no longer
    // searched. Without any, the catalogue need not name a warning marker at all.
    for (const LoadedTemplate* stage : content.Stages()) dinos = dinos || !Markers(*stage->root()).empty();
    if (!dinos) return;
    Component* catalogue = content.SceneComponent("ResourcesManager");
    if (!catalogue) {
        report.Note("dino-warning: the scene has no ResourcesManager; skipped");
        return;
    }
    // The cast is unchecked and relies on the component name asked for above belonging to this
    // type; change the two together.
    const PrefabRef& marker = static_cast<const ResourcesManager*>(catalogue)->dinoTargetWarning;
    const LoadedTemplate* t = marker ? content.Find(marker.path()) : nullptr;
    // A reference that leads nowhere is reported against the scene, where the catalogue is set up,
    // while a template lacking the component is reported against the template itself.
    // TargetWarning must be on the root, as children are not searched.
    if (!t || !t->root())
        report.Error(content.scene, &catalogue->gameObject(),
                     "dinoTargetWarning names no template: dinosaurs take aim without a warning");
    else if (!t->root()->GetComponent<TargetWarning>())
        report.Error(*t, t->root(), "the warning marker's root has no TargetWarning: it would not follow its dinosaur");
}

} // namespace chiefdom
