/*
 * Chooses what the chief attacks. Trigger events keep lists of the animals, dinosaurs and warriors
 * inside the volume, and Update turns the candidates into one target, handed over with
 * SetAttackTarget. The flag isTarget is the lock between them: Update searches only while it is
 * false, and a successful search sets it. Warriors entering or leaving the volume start or end a
 * battle, while the battle's own candidates come from the stage through StartTribeBattle. With
 * nothing chosen, the chief's target is cleared and his recovery clock runs. InitPlayer has to
 * come first, because Update does nothing without a chief.
 */
#include "game/characters/PlayerAttackRange.h"

#include "engine/assets/Serialize.h"
#include "engine/physics/Collider.h"
#include "engine/time/Time.h"
#include "game/characters/HpInfo.h"
#include "game/characters/Player.h"
#include "game/characters/UIPlay.h"
#include "game/data/GameConfigManager.h"
#include "game/flow/GamePlayManager.h"
#include "game/flow/StageManager.h"
#include "game/opponents/Animal.h"
#include "game/opponents/Dino.h"
#include "game/opponents/Enemy.h"
#include "game/stage/Stage.h"
#include "game/ui/UIManager.h"

#include <algorithm>

namespace chiefdom {

CHIEFDOM_COMPONENT(PlayerAttackRange);

namespace {

// The searches start from this best distance, so a candidate must be nearer than this to be chosen
// at all.
constexpr float kFarAway = 100000.0f;

Stage* LiveStage() { return StageManager::IsInstance() ? StageManager::instance()->CurrentStage() : nullptr; }

GamePlayManager* PlayManager() { return GamePlayManager::IsInstance() ? GamePlayManager::instance() : nullptr; }

// Keeps one entry per object however often it enters; the tutorial check for a list size of 1
// relies on that.
template <class T>
void AddOnce(std::vector<Ref<T>>& list, const Ref<T>& entry) {
    if (std::find(list.begin(), list.end(), entry) == list.end()) list.push_back(entry);
}

// The remaining entries keep their order, which decides ties in the searches.
template <class T>
void RemoveAll(std::vector<Ref<T>>& list, const Ref<T>& entry) {
    list.erase(std::remove(list.begin(), list.end(), entry), list.end());
}

// An empty Ref counts as not living, so callers need no null test first.
bool AnimalLiving(const Ref<Animal>& a) { return a && !a->IsDie(); }

Ref<Dino> DinoOn(GameObject& object) { return object.GetComponent<Dino>(); }
bool DinoLiving(const Ref<Dino>& d) { return d && !d->IsDie(); }
Transform* DinoTransform(const Ref<Dino>& d) { return d ? &d->transform() : nullptr; }
void DinoTargeted(const Ref<Dino>& d, bool targeted) {
    if (Dino* dino = d.get()) dino->SetTargetPlayer(targeted);
}
Ref<Enemy> EnemyOn(GameObject& object) { return object.GetComponent<Enemy>(); }
bool EnemyLiving(const Ref<Enemy>& e) { return e && !e->IsDie; }
Transform* EnemyTransform(const Ref<Enemy>& e) { return e ? &e->transform() : nullptr; }
// The warrior's camp key.
void EnemyCamp(const Ref<Enemy>& e, int& areaNo, int& areaId) {
    areaNo = e ? e->AreaNo() : 0;
    areaId = e ? e->AreaId() : 0;
}

} // namespace

void PlayerAttackRange::InitPlayer(chiefdom::Player* chief) {
    player = chief;
    ResetTarget();
}

// Empties the animal and dinosaur lists but leaves the four battle lists and nearEnemyList as they
// are.
void PlayerAttackRange::ResetTarget() {
    isTarget = false;
    nearAnimalList.clear();
    nearDinoList.clear();
    nearAnimal.reset();
    nearDino.reset();
    nearEnemy.reset();
}

// The reset opens a lock left over from hunting, so the next Update can search the warriors the
// stage appends here.
void PlayerAttackRange::StartTribeBattle() {
    ResetTarget();
    if (Stage* stage = LiveStage())
        stage->AppendBattleEnemies(nearAxeEnemyList, nearSpearEnemyList, nearRideEnemyList, nearHeadEnemyList);
}

// Drops the choice and the lock. The battle lists stay filled; Update stops reading them once both
// stage flags are down.
void PlayerAttackRange::StopTribeBattle() {
    nearEnemy.reset();
    isTarget = false;
}

int PlayerAttackRange::NearEnemyCount() const {
    return static_cast<int>(std::count_if(nearEnemyList.begin(), nearEnemyList.end(),
                                          [](const Ref<Enemy>& e) { return static_cast<bool>(e); }));
}

// Takes the nearest living animal by horizontal distance. The strict comparison keeps the earlier
// entry on a tie: distances 4, 2, 2 choose the second. If none is living, nearAnimal stays empty
// and isTarget keeps its value.
void PlayerAttackRange::CheckAnimal() {
    nearAnimal.reset();
    const Vector3 here = transform().position();
    float best = kFarAway;
    for (const Ref<Animal>& a : nearAnimalList) {
        if (!AnimalLiving(a)) continue;
        const float distance = Vec3::DistanceXZ(a->transform().position(), here);
        if (distance < best) {
            best = distance;
            nearAnimal = a;
            isTarget = true;
        }
    }
}

void PlayerAttackRange::CheckDino() {
    nearDino.reset();
    const Vector3 here = transform().position();
    float best = kFarAway;
    for (const Ref<Dino>& d : nearDinoList) {
        if (!DinoLiving(d)) continue;
        Transform* at = DinoTransform(d);
        if (!at) continue;
        const float distance = Vec3::DistanceXZ(at->position(), here);
        if (distance < best) {
            best = distance;
            nearDino = d;
            isTarget = true;
        }
    }
}

// The order of kinds outranks distance: a living axe warrior 9 away is chosen over a spear warrior
// 2 away.
void PlayerAttackRange::CheckEnemy() {
    nearEnemy.reset();
    const Vector3 here = transform().position();
    float best = kFarAway;
    for (const std::vector<Ref<Enemy>>* list :
         {&nearAxeEnemyList, &nearSpearEnemyList, &nearRideEnemyList, &nearHeadEnemyList}) {
        if (nearEnemy) break; // a later kind is looked at only while nothing was chosen
        for (const Ref<Enemy>& e : *list) {
            if (!EnemyLiving(e)) continue;
            Transform* at = EnemyTransform(e);
            if (!at) continue;
            const float distance = Vec3::DistanceXZ(at->position(), here);
            if (distance < best) {
                best = distance;
                nearEnemy = e;
                isTarget = true;
            }
        }
    }
}

void PlayerAttackRange::Update() {
    chiefdom::Player* chief = player.get();
    if (!chief || chief->IsDie) return;

    Stage* stage = LiveStage();
    // While either stage flag is up, animals and dinosaurs are not considered.
    if (stage && (stage->IsEnterTribe || stage->IsDetectionEnemy)) {
        // Axe first, then on to the next kind only while nothing is chosen. The first list is always looked
        // at, so a choice that died (and unlocked the search) is replaced at once; an empty kind does not
        // drop a locked choice (the chief would lose his target every other frame against a camp without
        // axe warriors, and with it every other throw).
        for (const std::vector<Ref<Enemy>>* list :
             {&nearAxeEnemyList, &nearSpearEnemyList, &nearRideEnemyList, &nearHeadEnemyList}) {
            if (list->empty()) {
                // Without this, a leftover choice would end the loop below before the later kinds
                // are searched.
                if (!isTarget) nearEnemy.reset();
            } else if (!isTarget) {
                CheckEnemy();
            }
            if (nearEnemy) break;
        }
        if (nearEnemy) {
            // A chosen warrior that has died is not handed over again, yet it holds off healing
            // and the clearing of the target until a search replaces it.
            if (EnemyLiving(nearEnemy)) chief->SetAttackTarget(EnemyTransform(nearEnemy));
            recoveryStartTime = 0.0f;
            return;
        }
        // The lock must open when nothing is held, or no later frame would search.
        isTarget = false;
    } else {
        // Both searches run in the same frame while nothing is locked, so an animal in reach wins over a
        // dinosaur that came into reach with it.
        const bool search = !isTarget;
        // The lock was read before CheckDino, which may set isTarget; testing isTarget again for
        // the animals would skip them.
        if (nearDinoList.empty()) nearDino.reset();
        else if (search) CheckDino();
        if (nearAnimalList.empty()) nearAnimal.reset();
        else if (search) CheckAnimal();

        if (nearAnimal || nearDino) {
            // A dead nearAnimal gives way to a living nearDino.
            if (AnimalLiving(nearAnimal)) chief->SetAttackTarget(&nearAnimal->transform());
            else if (DinoLiving(nearDino)) chief->SetAttackTarget(DinoTransform(nearDino));
            recoveryStartTime = 0.0f;
            return;
        }
        isTarget = false;
    }

    chief->SetAttackTarget(nullptr);
    RunRecovery();
}

void PlayerAttackRange::RunRecovery() {
    chiefdom::Player* chief = player.get();
    const GameConfigManager* config = GameConfigManager::IsInstance() ? GameConfigManager::instance() : nullptr;
    if (!chief || !config) return;
    // Update zeroes recoveryStartTime in each frame that holds a choice, so the start wait counts
    // afresh after a fight.
    if (RecoveryClockStep(recoveryStartTime, recoveryTime, Time::deltaTime, config->RecoveryStartWaitTime,
                          config->RecoveryWaitTime)) {
        if (chiefdom::HpInfo* hp = chief->HpInfo()) {
            // Without a PlayerInfo the configured amount is used.
            const chiefdom::PlayerInfo* info = chief->PlayerInfo();
            hp->RecoveryHp(info ? info->abilityInfo.hpRecovery : config->HPRecovery);
        }
    }
}

void PlayerAttackRange::OnTriggerEnter(Collider& other) {
    GameObject& object = other.gameObject();
    if (object.CompareTag("Animal")) {
        Ref<Animal> animal = object.GetComponent<Animal>();
        if (!animal) return;
        animal->SetTargetPlayer(true);
        AddOnce(nearAnimalList, animal);
        GamePlayManager* play = PlayManager();
        // In the main tutorial, a living animal that is the sole entry halts the scene: the chief
        // idles, the animal stops and the attack UI is switched.
        if (play && play->CurrentTutorialType() == TutorialType::Main && nearAnimalList.size() == 1 &&
            !animal->IsDie()) {
            play->IsTutorialNoti = true;
            if (chiefdom::Player* chief = player.get()) chief->SetState(CharacterState::Idle);
            animal->OnMoveStopTuto();
            if (UIPlay* screen = UIManager::IsInstance() ? UIManager::instance()->PlayUI() : nullptr)
                screen->ReleaseAttackUIOnOff(true);
        }
        return;
    }
    if (object.CompareTag("Dino")) {
        Ref<Dino> dino = DinoOn(object);
        if (!dino) return;
        DinoTargeted(dino, true);
        // Dead dinosaurs are listed too; the living test in the search passes over them.
        AddOnce(nearDinoList, dino);
        return;
    }
    if (object.CompareTag("Enemy")) {
        Ref<Enemy> enemy = EnemyOn(object);
        if (!EnemyLiving(enemy)) return;
        AddOnce(nearEnemyList, enemy);
        Stage* stage = LiveStage();
        // Only the first warrior detected raises the battle; later ones find the flag already up.
        // If the tribe was already entered, the flag is set without a second call.
        if (stage && !stage->IsDetectionEnemy) {
            stage->IsDetectionEnemy = true;
            if (!stage->IsEnterTribe) {
                int areaNo = 0, areaId = 0;
                EnemyCamp(enemy, areaNo, areaId);
                stage->OnBattleTribe(areaNo, areaId, true);
            }
        }
    }
}

void PlayerAttackRange::OnTriggerExit(Collider& other) {
    GameObject& object = other.gameObject();
    if (object.CompareTag("Animal")) {
        Ref<Animal> animal = object.GetComponent<Animal>();
        if (!animal) return;
        animal->SetTargetPlayer(false);
        RemoveAll(nearAnimalList, animal);
        // Any animal leaving opens the lock, even one that was not the target, so the next Update
        // outside a battle picks the nearest again or drops nearAnimal if the list is empty.
        isTarget = false;
        return;
    }
    if (object.CompareTag("Dino")) {
        Ref<Dino> dino = DinoOn(object);
        if (!dino) return;
        DinoTargeted(dino, false);
        RemoveAll(nearDinoList, dino);
        isTarget = false;
        return;
    }
    if (object.CompareTag("Enemy")) {
        Ref<Enemy> enemy = EnemyOn(object);
        if (!enemy) return;
        RemoveAll(nearEnemyList, enemy);
        // Empty Refs are not counted. With one empty entry and one warrior listed, that warrior's
        // exit gives 0, so the leftovers are cleared and detection ends.
        if (NearEnemyCount() == 0) {
            nearEnemyList.clear();
            if (Stage* stage = LiveStage()) {
                stage->IsDetectionEnemy = false;
                if (!stage->IsEnterTribe) {
                    // The battle is ended under the camp key of the last warrior to leave.
                    int areaNo = 0, areaId = 0;
                    EnemyCamp(enemy, areaNo, areaId);
                    stage->OnBattleTribe(areaNo, areaId, false);
                }
            }
        }
    }
}

} // namespace chiefdom
