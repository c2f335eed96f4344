/*
 * Tracks which crew members and chiefs are inside a trigger volume and turns them into one target
 * for the owner. Enter and exit events edit the lists through the shared range helpers;
 * SelectTarget then has CheckPlayer and CheckCrew pick the nearest living candidates and hands
 * over a transform or null. Both kinds share isTarget: a pick of either sets it, while an exit or
 * a selection that finds nobody clears it.
 */
#include "game/opponents/EnemyAttackRangeBase.h"

#include "engine/assets/Serialize.h"
#include "engine/physics/Collider.h"
#include "game/characters/Player.h"
#include "game/characters/PlayerAi.h"
#include "game/flow/GamePlayManager.h"
#include "game/opponents/RangeContacts.h"

#include <algorithm>

namespace chiefdom {

CHIEFDOM_COMPONENT(EnemyAttackRangeBase);

namespace range {

void AddContact(Collider& other, std::vector<Ref<PlayerAi>>& crews, std::vector<Ref<Player>>& chiefs) {
    GameObject& object = other.gameObject();
    if (object.CompareTag("Crew")) {
        Ref<PlayerAi> crew = CrewOn(object);
        if (crew && std::find(crews.begin(), crews.end(), crew) == crews.end()) crews.push_back(crew);
    } else if (object.CompareTag("Player")) {
        Ref<Player> chief = object.GetComponent<Player>();
        if (chief && std::find(chiefs.begin(), chiefs.end(), chief) == chiefs.end()) chiefs.push_back(chief);
    }
}

// The result depends on the tag and component, not on whether the list held the entry, so a crew
// member leaving unlocks the choice even if another one was chosen.
bool RemoveContact(Collider& other, std::vector<Ref<PlayerAi>>& crews, std::vector<Ref<Player>>& chiefs) {
    GameObject& object = other.gameObject();
    if (object.CompareTag("Crew")) {
        Ref<PlayerAi> crew = CrewOn(object);
        if (!crew) return false;
        crews.erase(std::remove(crews.begin(), crews.end(), crew), crews.end());
        return true;
    }
    if (object.CompareTag("Player")) {
        Ref<Player> chief = object.GetComponent<Player>();
        if (!chief) return false;
        chiefs.erase(std::remove(chiefs.begin(), chiefs.end(), chief), chiefs.end());
        return true;
    }
    return false;
}

Ref<PlayerAi> CrewOn(GameObject& object) { return object.GetComponent<PlayerAi>(); }

bool CrewLiving(const Ref<PlayerAi>& crew) { return crew && !crew->IsDie; }

Transform* CrewTransform(const Ref<PlayerAi>& crew) { return crew ? &crew->transform() : nullptr; }

bool ChiefLiving(const Ref<Player>& chief) { return chief && !chief->IsDie; }

} // namespace range

void EnemyAttackRangeBase::Awake() {
    NearCrewList.clear();
    NearPlayerList.clear();
}

void EnemyAttackRangeBase::OnTriggerEnter(Collider& other) { range::AddContact(other, NearCrewList, NearPlayerList); }

void EnemyAttackRangeBase::OnTriggerExit(Collider& other) {
    if (range::RemoveContact(other, NearCrewList, NearPlayerList)) isTarget = false;
}

void EnemyAttackRangeBase::CheckCrew() {
    NearCrew.reset();
    const Vector3 here = transform().position();
    float best = kMaxChoiceDistance;
    for (const Ref<PlayerAi>& crew : NearCrewList) {
        if (!range::CrewLiving(crew)) continue;
        Transform* at = range::CrewTransform(crew);
        if (!at) continue;
        const float distance = Vec3::DistanceXZ(at->position(), here);
        // Strictly nearer wins: for distances 7, 4 and 4 in order of entry, best goes 100, 7, 4
        // and the first of the two at 4 stays chosen. Someone at exactly 100 is not chosen.
        if (distance < best) {
            best = distance;
            NearCrew = crew;
            isTarget = true;
        }
    }
    // Reached without a lock when nobody listed was living and near enough. Whoever is dropped
    // here is listed again by a new enter event.
    if (!isTarget) NearCrewList.clear();
}

void EnemyAttackRangeBase::CheckPlayer() {
    NearPlayer.reset();
    const Vector3 here = transform().position();
    float best = kMaxChoiceDistance;
    for (const Ref<Player>& chief : NearPlayerList) {
        if (!range::ChiefLiving(chief)) continue;
        const float distance = Vec3::DistanceXZ(chief->transform().position(), here);
        if (distance < best) {
            best = distance;
            NearPlayer = chief;
            isTarget = true;
        }
    }
    if (!isTarget) NearPlayerList.clear();
}

void EnemyAttackRangeBase::SelectTarget(const std::function<void(Transform*)>& tell,
                                        const std::function<bool()>& skip) {
    GamePlayManager* play = GamePlayManager::IsInstance() ? GamePlayManager::instance() : nullptr;
    if (Player* chief = play ? play->Player() : nullptr; chief && chief->IsDie) {
        tell(nullptr);
        return;
    }
    if (skip && skip()) return;

    // The chief is checked before the crew because CheckCrew sets the shared lock, which would
    // skip CheckPlayer. A locked chief is kept as he is, while the nearest crew member is chosen
    // afresh on each call.
    if (NearPlayerList.empty()) NearPlayer.reset();
    else if (!isTarget) CheckPlayer();

    if (NearCrewList.empty()) NearCrew.reset();
    else CheckCrew();

    if (!NearCrew && !NearPlayer) {
        isTarget = false;
        tell(nullptr);
        return;
    }
    // A crew member goes before the chief, even when the chief is nearer.
    if (NearCrew && range::CrewLiving(NearCrew)) {
        tell(range::CrewTransform(NearCrew));
    } else if (range::ChiefLiving(NearPlayer)) {
        tell(&NearPlayer->transform());
    }
}

} // namespace chiefdom
