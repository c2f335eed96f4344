// The checks on tribe camps, their warriors and the conquest banner: what the camps, the warriors' AI and
// the area's opening expect of authored data, and that a new game can pay for its first house.
#include "game/stage/ContentValidation.h"

#include "engine/anim/Animation.h"
#include "engine/anim/Animator.h"
#include "engine/core/World.h"
#include "engine/nav/NavAgent.h"
#include "engine/physics/Collider.h"
#include "game/characters/HpInfo.h"
#include "game/characters/Weapon.h"
#include "game/data/ResourcesManager.h"
#include "game/opponents/Enemy.h"
#include "game/opponents/EnemyAi.h"
#include "game/stage/StageArea.h"
#include "game/stage/StageBuild.h"
#include "game/stage/StageTribe.h"
#include "game/stage/TribeRange.h"
#include "game/ui/UIPopup_TribesConquered.h"

#include <fmt/format.h>

#include <algorithm>
#include <map>
#include <set>
#include <utility>

namespace chiefdom {

namespace {

// The camps of a stage as the areas list them: active, in tree order.
std::vector<StageTribe*> Camps(const GameObject& stageRoot) {
    std::vector<StageTribe*> out;
    for (StageTribe* camp : stageRoot.GetComponentsInChildren<StageTribe>(true))
        if (ActiveInTree(camp->gameObject(), stageRoot)) out.push_back(camp);
    return out;
}

// Area 2 with id 3 reads "camp 2-3", the same pair that tribe-camps tests for uniqueness.
std::string CampName(const StageTribe& camp) {
    return fmt::format("camp {}-{}", camp.tribeInfo.areaNo, camp.tribeInfo.id);
}

// Kinds outside the four count as 0, which lets the callers pass over a record of such a kind
// without a test of its own.
int CountOf(const TribeInfo& info, EnemyType type) {
    switch (type) {
    case EnemyType::Axe: return info.axeEnemyCount;
    case EnemyType::Spear: return info.spearEnemyCount;
    case EnemyType::Ride: return info.rideEnemyCount;
    case EnemyType::Head: return info.headEnemyCount;
    default: return 0;
    }
}

// Has to return a reference, so an unlisted kind falls back to the axe points. That does no harm
// where the count is used with it, because CountOf gives 0 for the same kind.
const std::vector<Ref<Transform>>& PointsOf(const StageTribe& camp, EnemyType type) {
    switch (type) {
    case EnemyType::Spear: return camp.spearEnemyTrs;
    case EnemyType::Ride: return camp.rideEnemyTrs;
    case EnemyType::Head: return camp.headEnemyTrs;
    default: return camp.axeEnemyTrs;
    }
}

// The kinds tribe-camps walks through. A new kind needs an entry here and a case in CountOf and
// PointsOf, or its warriors go unchecked.
constexpr EnemyType kKinds[] = {EnemyType::Axe, EnemyType::Spear, EnemyType::Ride, EnemyType::Head};

// The events a kind's attack clip must raise: the hit, then the end that leads on to the next strike.
std::pair<const char*, const char*> AttackEvents(EnemyType type) {
    // The order matters: the warrior-templates check picks its wording by whether the first or the
    // second name is absent. Spear and Head share the throwing pair.
    switch (type) {
    case EnemyType::Axe: return {"AttackMelee", "AttackMeleeEnd"};
    case EnemyType::Ride: return {"RideAttack", "RideAttackEnd"};
    default: return {"AttackThrow", "AttackThrowEnd"};
    }
}

bool RaisesEvent(const AnimationClipInfo& clip, std::string_view name) {
    return std::any_of(clip.events.begin(), clip.events.end(), [&](const AnimationEvent& e) { return e.name == name; });
}

} // namespace

CHIEFDOM_CONTENT_CHECK(CheckTribeCamps, "tribe-camps",
                       "every camp has its range, a record and a spawn point for every warrior it counts, a key of its "
                       "own, and stands in the area of its number") {
    for (const LoadedTemplate* stage : content.Stages()) {
        // Made anew for each stage, so the same key may occur in two different stages.
        std::set<std::pair<int, int>> keys;
        for (StageTribe* camp : Camps(*stage->root())) {
            const TribeInfo& info = camp->tribeInfo;
            // The insert fails for the second holder of a key, so the issue is placed on the later
            // camp and the first one is not named.
            if (!keys.insert({info.areaNo, info.id}).second)
                report.Error(*stage, &camp->gameObject(),
                             fmt::format("two camps share the key {}-{}: their wipe-out records would be one",
                                         info.areaNo, info.id));
            // The area is found by where the camp hangs in the tree, then compared with the number
            // in its record. A camp recorded for area 2 but placed under area 3 is reported, since
            // the two would disagree about whose camp it is.
            const StageArea* area = camp->GetComponentInParent<StageArea>();
            if (!area)
                report.Error(*stage, &camp->gameObject(), CampName(*camp) + " stands in no area: it never spawns");
            else if (area->areaLevel != info.areaNo)
                report.Error(*stage, &camp->gameObject(),
                             fmt::format("{} stands in area {}: the area never counts it and cannot open by it",
                                         CampName(*camp), area->areaLevel));
            // One trigger collider on any of the camp's ranges is enough; solid colliders beside
            // it are allowed.
            bool ranged = false;
            for (TribeRange* range : camp->GetComponentsInChildren<TribeRange>(true))
                for (Collider* c : range->gameObject().GetComponents<Collider>()) ranged = ranged || c->isTrigger;
            if (!ranged)
                report.Error(*stage, &camp->gameObject(),
                             CampName(*camp) + " has no TribeRange with a trigger collider: walking in starts nothing");
            for (EnemyType kind : kKinds) {
                const int count = CountOf(info, kind);
                // A kind the camp does not field needs neither a record nor points, so leftovers
                // of it are not reported.
                if (count <= 0) continue;
                // One record of the kind will do for any count, since several warriors can be
                // spawned from the same record.
                const bool hasRecord = std::any_of(info.enemyInfos.begin(), info.enemyInfos.end(),
                                                   [&](const EnemyInfo& e) { return e.enemyType == kind; });
                if (!hasRecord)
                    report.Error(*stage, &camp->gameObject(),
                                 fmt::format("{} counts {} {} warriors but has no {} record", CampName(*camp), count,
                                             EnumName(kind), EnumName(kind)));
                const auto& points = PointsOf(*camp, kind);
                // Counts the references that are set, not the length of the list. With a count of
                // 3 and three entries of which one is empty, 2 is below 3 and the camp is
                // reported. Spare points are fine.
                const long set = std::count_if(points.begin(), points.end(), [](const Ref<Transform>& p) { return p; });
                if (set < count)
                    report.Error(*stage, &camp->gameObject(),
                                 fmt::format("{} counts {} {} warriors but has {} {} spawn points", CampName(*camp),
                                             count, EnumName(kind), set, EnumName(kind)));
            }
        }
    }
}

CHIEFDOM_CONTENT_CHECK(CheckWarriorTemplates, "warrior-templates",
                       "every camp's warrior records name a template with the warrior's parts, tagged Enemy, whose "
                       "animation has the states and the strike events of its kind") {
    for (const LoadedTemplate* stage : content.Stages())
        for (StageTribe* camp : Camps(*stage->root()))
            for (size_t i = 0; i < camp->tribeInfo.enemyInfos.size(); ++i) {
                // Records are walked by index because the index is part of the issue's text: two
                // records of one kind in the same camp could not be told apart otherwise.
                const EnemyInfo& record = camp->tribeInfo.enemyInfos[i];
                const std::string what = fmt::format("{} enemyInfos[{}] ({})", CampName(*camp), i,
                                                     EnumName(record.enemyType));
                auto error = [&](const std::string& message) {
                    report.Error(*stage, &camp->gameObject(), what + ": " + message);
                };
                // A record of a kind the camp counts as 0 is passed over, even if its template is
                // unusable.
                if (CountOf(camp->tribeInfo, record.enemyType) <= 0) continue;
                if (record.level <= 0) error("level must be above 0 (it shows on the warrior's bar)");
                if (record.abilityInfo.maxHp <= 0.0f) error("maxHp must be above 0");
                // An unset reference, an unknown path and a template without a root all end in a
                // null root and share one message. Past that test `t` is not null either, so its
                // path can be used in the texts below.
                const LoadedTemplate* t = record.enemy ? content.Find(record.enemy.path()) : nullptr;
                const GameObject* root = t ? t->root() : nullptr;
                if (!root) {
                    error("names no warrior template");
                    // Everything after this reads the root, so the check moves on to the next
                    // record.
                    continue;
                }
                if (root->tag != "Enemy")
                    error(fmt::format("'{}' is tagged '{}', not Enemy: no throw hits it", t->path, root->tag));
                // These are looked up on the root object alone; a part that sits on a child counts
                // as absent. The animator further down may also be on a child.
                const std::pair<const char*, bool> parts[] = {{"Enemy", root->GetComponent<Enemy>() != nullptr},
                                                              {"EnemyAi", root->GetComponent<EnemyAi>() != nullptr},
                                                              {"HpInfo", root->GetComponent<HpInfo>() != nullptr},
                                                              {"NavAgent", root->GetComponent<NavAgent>() != nullptr},
                                                              {"collider", root->GetComponent<Collider>() != nullptr}};
                for (const auto& [part, present] : parts)
                    if (!present) error(fmt::format("'{}' has no {} on its root", t->path, part));
                // Spear and Head are the kinds whose attack goes by the throwing events in
                // AttackEvents, so they are the ones that need a Weapon.
                const bool throws = record.enemyType == EnemyType::Spear || record.enemyType == EnemyType::Head;
                if (throws && !root->GetComponent<Weapon>())
                    error(fmt::format("'{}' throws but has no Weapon", t->path));
                const Animator* animator = root->GetComponentInChildren<Animator>(true);
                if (!animator) {
                    error(fmt::format("'{}' has no Animator", t->path));
                    continue;
                }
                // Only a starting value: AttackState hands its answer back through this argument.
                CharacterState attack = CharacterState::Idle;
                EnemyAi::AttackState(record.enemyType, attack);
                const CharacterState death =
                    record.enemyType == EnemyType::Ride ? CharacterState::RideDie : CharacterState::Die;
                // The states come from EnemyAi's own functions, so a change in how a kind rests,
                // walks or attacks is followed here. Death is chosen above by hand, with a state
                // of its own for riders, and has to be kept in step.
                for (CharacterState needed : {EnemyAi::RestState(record.enemyType), EnemyAi::WalkState(record.enemyType),
                                              attack, death}) {
                    // States are matched by number, not by name, so a renamed state still passes
                    // while a changed stateValue does not.
                    auto state =
                        std::find_if(animator->states.begin(), animator->states.end(),
                                     [&](const AnimatorState& s) { return s.stateValue == static_cast<int>(needed); });
                    if (state == animator->states.end()) {
                        error(fmt::format("'{}' has no clip for the state {}", t->path, EnumName(needed)));
                        // There is no clip to look into, and the end iterator must not be read
                        // below.
                        continue;
                    }
                    // Rest, walk and death need only a clip; the strike events are asked of the
                    // attack clip alone.
                    if (needed != attack) continue;
                    const auto [hitEvent, endEvent] = AttackEvents(record.enemyType);
                    // Both names are tested, so a clip without either gives two issues. The
                    // comparison with `hitEvent` below compares pointers, which works because the
                    // loop runs over the very same two pointers.
                    for (const char* e : {hitEvent, endEvent})
                        if (!RaisesEvent(state->clip, e))
                            error(fmt::format("'{}': the {} clip '{}' raises no \"{}\" (the warrior would {})", t->path,
                                              EnumName(needed), state->clip.name, e,
                                              e == hitEvent ? "never hurt anyone" : "stop after its first strike"));
                }
            }
}

CHIEFDOM_CONTENT_CHECK(CheckWarriorGold, "warrior-gold",
                       "gold from warriors flies straight to the wallet: the catalogue has no gold pick-up template") {
    // The component is found by its type name and then cast without a runtime check, so the name
    // here and the type in the cast must stay the same.
    Component* catalogue = content.SceneComponent("ResourcesManager");
    if (!catalogue) {
        // A note rather than an error: without the catalogue there is no pick-up list to judge.
        report.Note("warrior-gold: the scene has no ResourcesManager; skipped");
        return;
    }
    for (const ItemDropRes& entry : static_cast<const ResourcesManager*>(catalogue)->itemDropResList)
        if (entry.itemType == ItemType::Gold && entry.item)
            report.Error(content.scene, &catalogue->gameObject(),
                         fmt::format("itemDropResList gives gold the pick-up '{}': a warrior's gold would be paid "
                                     "twice, by its coins and by the pick-up",
                                     entry.item.path()));
}

CHIEFDOM_CONTENT_CHECK(CheckFirstHouseGold, "first-house-gold",
                       "the warriors of area 1 pay at least the gold price of the house (1,1): meat only sells at a "
                       "finished house, so a new game has no other gold") {
    for (const LoadedTemplate* stage : content.Stages()) {
        // There is no break in the search, so if two houses carry the key (1,1) the last one found
        // is used.
        const StageBuild* house = nullptr;
        for (const StageBuild* b : stage->root()->GetComponentsInChildren<StageBuild>(true))
            if (b->buildInfo.areaNo == 1 && b->buildInfo.id == 1 && b->buildInfo.buildType == BuildType::House)
                house = b;
        // A stage without this house, or with a house priced in something else, has nothing to
        // compare and is passed over.
        if (!house || house->buildInfo.buildPriceType != PriceType::Gold) continue;
        int gold = 0;
        for (StageTribe* camp : Camps(*stage->root())) {
            if (camp->tribeInfo.areaNo != 1) continue;
            for (const EnemyInfo& record : camp->tribeInfo.enemyInfos) {
                // A record may list gold more than once, so its gold drops are added up; other
                // items do not count.
                int perWarrior = 0;
                for (const DropItemInfo& d : record.dropItemInfos)
                    if (d.ItemType == ItemType::Gold) perWarrior += d.DropAmount;
                // No more warriors stand than there are points. With drops of 5 and 10 gold, a
                // count of 4 and 3 points, the record pays 15 times 3, which is 45. The lower
                // bound of 0 keeps a negative count from taking gold away from the sum.
                const int fielded = std::min<int>(CountOf(camp->tribeInfo, record.enemyType),
                                                  static_cast<int>(PointsOf(*camp, record.enemyType).size()));
                gold += perWarrior * std::max(fielded, 0);
            }
        }
        // Earning exactly the price is enough. The sum covers each warrior falling once, without
        // counting on those that come back.
        if (gold < house->buildInfo.buildRequireCount)
            report.Error(*stage, &house->gameObject(),
                         fmt::format("the house (1,1) costs {} gold but the warriors of area 1 pay {}: a new game "
                                     "cannot build it",
                                     house->buildInfo.buildRequireCount, gold));
    }
}

CHIEFDOM_CONTENT_CHECK(CheckConquestBanner, "conquest-banner",
                       "the conquest banner's template carries UIPopup_TribesConquered and a clip for each form") {
    const LoadedTemplate* t = content.Find("Prefab/UI/Popup/UIPopup_TribesConquered");
    // The absent banner is an error only when some stage has a camp to conquer. The issue is given
    // a plain file path because there is no template or object to attach it to.
    if (!t || !t->root()) {
        bool tribes = false;
        for (const LoadedTemplate* stage : content.Stages()) tribes = tribes || !Camps(*stage->root()).empty();
        if (tribes)
            report.Error("conquest-banner", "Resources/Prefab/UI/Popup/UIPopup_TribesConquered.json", "",
                         "the stages have camps but there is no conquest banner template");
        return;
    }
    // Looked up on the root only, and each step below needs the one before it, so the check ends
    // at the first part that is not there.
    const auto* popup = t->root()->GetComponent<UIPopup_TribesConquered>();
    if (!popup) {
        report.Error(*t, t->root(), "the template's root has no UIPopup_TribesConquered");
        return;
    }
    const Animation* animation = popup->ani.get();
    if (!animation) {
        report.Error(*t, t->root(), "UIPopup_TribesConquered.ani is not set: no form would play");
        return;
    }
    // The clip names are asked of the popup class itself, so this check and the popup cannot drift
    // apart on them.
    for (ConquestType form : {ConquestType::AllKill, ConquestType::UnLockArea, ConquestType::NewCh})
        if (!animation->GetClip(UIPopup_TribesConquered::ClipName(form)))
            report.Error(*t, &animation->gameObject(),
                         fmt::format("no clip \"{}\" for the {} form", UIPopup_TribesConquered::ClipName(form),
                                     EnumName(form)));
}

} // namespace chiefdom
