/*
 * Runs one area of the stage, from spawning its creatures to opening its barriers once its camps
 * are beaten. Init takes one of three ways from the saved progress: clear an area already open,
 * quietly finish an opening that was never stored, or leave the area barred. In the barred case
 * CheckOpenArea later applies the same rule, OpensByRecords, stores the result and starts the
 * AreaUnLock routine, which plays the celebration and then removes barriers and camps. These steps
 * share isOpenArea, stageTribeList and areaLockInfos; both lists are emptied once the area has
 * been opened, while areaUnLockInfos stays.
 */
#include "game/stage/StageArea.h"

#include "engine/anim/Animation.h"
#include "engine/assets/Serialize.h"
#include "engine/platform/Audio.h"
#include "engine/platform/Joystick.h"
#include "game/characters/CameraController.h"
#include "game/data/UserDataManager.h"
#include "game/flow/GamePlayManager.h"
#include "game/flow/StageManager.h"
#include "game/stage/Stage.h"
#include "game/stage/StageAnimal.h"
#include "game/stage/StageDino.h"
#include "game/stage/StageBuild.h"
#include "game/stage/StageEnemy.h"
#include "game/stage/StageTribe.h"
#include "game/ui/UIPopup_TribesConquered.h"

namespace chiefdom {

CHIEFDOM_COMPONENT(StageArea);

namespace {

// The stage above the component wins; the manager's current stage is only the fallback. The result
// can be null, so callers test it.
Stage* StageOf(const Component& c) {
    if (Stage* s = c.GetComponentInParent<Stage>()) return s;
    return StageManager::IsInstance() ? StageManager::instance()->CurrentStage() : nullptr;
}

// A barrier's lock hangs under the barrier's group; the whole group goes.
void DestroyParentOf(const Ref<GameObject>& lock) {
    GameObject* g = lock.get();
    if (!g) return;
    GameObject* parent = g->Parent();
    Destroy(parent ? parent : g);
}

// Without a camera the distance counts as 0, so a wait for it to drop below 1 ends at once instead
// of hanging the routine.
float CameraRemaining() {
    CameraController* camera = CameraController::IsInstance() ? CameraController::instance() : nullptr;
    return camera ? camera->GetUnLockTargetDistance() : 0.0f;
}

} // namespace

bool StageArea::IsAreaUnLockRunning() const { return IsRoutineRunning(areaUnLockCo_); }

void StageArea::Init() {
    for (StageEnemy* marker : GetComponentsInChildren<StageEnemy>()) marker->Init();
    for (StageAnimal* marker : GetComponentsInChildren<StageAnimal>()) marker->Init();
    for (StageDino* marker : GetComponentsInChildren<StageDino>()) marker->Init();

    UserDataManager* save = UserDataManager::instance();
    isOpenArea = save && save->IsOpenTribe(areaLevel);

    for (StageTribe* camp : GetComponentsInChildren<StageTribe>()) {
        isTribeArea = true;
        // Only camps whose record carries this area's number are listed, and only listed camps
        // count toward opening, receive battle calls and are destroyed here.
        if (camp->TribeInfo().areaNo == areaLevel) stageTribeList.emplace_back(camp);
        // Camps of an open area are not set up, since they are destroyed a few lines further down.
        if (!isOpenArea) camp->Init();
    }

    if (isOpenArea) {
        for (const AreaLockInfo& lock : areaLockInfos) DestroyParentOf(lock.areaLock);
        DestroyTribes();
        for (const AreaUnLockInfo& entry : areaUnLockInfos)
            if (GameObject* prop = entry.destroyProp.get()) {
                prop->SetActive(false);
                Destroy(prop);
            }
        stageTribeList.clear();
        areaLockInfos.clear();
        return;
    }

    // Wiped-out camps whose opening was not stored yet (the game stopped between the two writes) open the
    // area here without the celebration, by the same rule the conquest applies: an area of several camps
    // does not open early because one of them is down.
    if (OpensByRecords()) {
        save->SetTribeOpenData(areaLevel);
        SetLockArea();
        StoreUnlocks(*save);
        if (Stage* stage = StageOf(*this)) {
            stage->OnPathScan();
            for (const AreaUnLockInfo& entry : areaUnLockInfos) {
                const UnLockBuildInfo& key = entry.unLockBuildInfo;
                if (StageBuild* site = stage->GetStagBuild(key.areaNo, key.id, key.buildType)) site->Init(false);
            }
        }
        for (const AreaLockInfo& lock : areaLockInfos) DestroyParentOf(lock.areaLock);
        // The loop runs over a copy, so a camp may change stageTribeList during OpenArea without
        // breaking the iteration.
        for (const Ref<StageTribe>& camp : std::vector<Ref<StageTribe>>(stageTribeList))
            if (StageTribe* c = camp.get()) c->OpenArea();
        DestroyTribes();
        stageTribeList.clear();
        areaLockInfos.clear();
        isOpenArea = true; // as stored
        return;
    }
    SetLockArea();
}

// Reads the wiped-out records of the listed camps and applies destroyType. With two camps, the
// main one wiped and the other standing, `all` ends false and `main` true, so the area opens under
// Main but not under All. An empty list must return false early, because `all` starts true and
// would otherwise open an area without camps.
bool StageArea::OpensByRecords() const {
    UserDataManager* save = UserDataManager::instance();
    if (!save || stageTribeList.empty()) return false;
    bool all = true, main = false;
    for (const Ref<StageTribe>& r : stageTribeList) {
        const StageTribe* camp = r.get();
        if (!camp) continue;
        const bool wiped = save->IsAllKillTribe(camp->TribeInfo().areaNo, camp->TribeInfo().id);
        all = all && wiped;
        main = main || (wiped && camp->TribeInfo().isMain);
    }
    switch (destroyType) {
    case TribeDestroyType::All: return all;
    case TribeDestroyType::Main: return main;
    default: return false;
    }
}

// Writes records only; the sites themselves are brought up by the caller's path, directly in Init
// or through the stage's unlock queue at the end of AreaUnLock.
void StageArea::StoreUnlocks(UserDataManager& save) const {
    if (!save.IsFinishTutorial(TutorialType::Main)) {
        if (GamePlayManager* gp = GamePlayManager::instance()) gp->currentTutorialType = TutorialType::None;
        save.AddFinishTutorial(TutorialType::Main);
    }
    for (const AreaUnLockInfo& entry : areaUnLockInfos)
        save.SetUnLockBuildingData(entry.unLockBuildInfo.areaNo, entry.unLockBuildInfo.id,
                                   entry.unLockBuildInfo.buildType);
}

void StageArea::SetLockArea() {
    const bool closed = !isOpenArea;
    for (const AreaLockInfo& lock : areaLockInfos) {
        if (GameObject* g = lock.areaLock.get()) g->SetActive(closed);
        if (GameObject* g = lock.areaLockProp.get()) g->SetActive(closed);
    }
    for (const AreaUnLockInfo& entry : areaUnLockInfos)
        if (GameObject* g = entry.destroyProp.get()) g->SetActive(closed);
    if (GameObject* line = areaLine.get()) line->SetActive(isOpenArea);
}

void StageArea::RemoveBarriers() {
    for (const AreaLockInfo& lock : areaLockInfos) DestroyParentOf(lock.areaLock);
    for (const Ref<StageTribe>& camp : std::vector<Ref<StageTribe>>(stageTribeList))
        if (StageTribe* c = camp.get()) c->OpenArea();
}

void StageArea::DestroyTribes() {
    for (const Ref<StageTribe>& camp : stageTribeList)
        if (StageTribe* c = camp.get()) Destroy(&c->gameObject());
}

// The isOpenArea test makes this a one-time step: repeated calls after the conquest neither store
// again nor restart the celebration.
void StageArea::CheckOpenArea(int areaNo) {
    if (!isTribeArea || isOpenArea || areaLevel != areaNo) return;
    UserDataManager* save = UserDataManager::instance();
    if (!save) return;
    if (!OpensByRecords()) return;

    // The flag is set before the routine starts, so the area already counts as open while its
    // barriers still stand.
    isOpenArea = true;
    // Conquering the first area is what ends the tutorial.
    StoreUnlocks(*save);
    if (GamePlayManager* gp = GamePlayManager::instance()) gp->IsVictoryBattle = true;
    MainJoystick().Release();
    // Stored before the celebration, so a restart during it comes back open.
    save->SetTribeOpenData(areaLevel);
    StopRoutine(areaUnLockCo_);
    areaUnLockCo_ = StartRoutine(AreaUnLock());
}

// The waits alone add up to 3.2 seconds plus one per lock, so two locks take at least 5.2, with
// the camera's travel on top.
Routine StageArea::AreaUnLock() {
    co_await Seconds{1.0f};
    switch (getWeaponType) {
    case WeaponType::Spear:
        if (areaLevel == 1) UIPopup_TribesConquered::SetActive(true, ConquestType::AllKill, CrewType::None);
        else UIPopup_TribesConquered::SetActive(true, ConquestType::UnLockArea, CrewType::Spear);
        break;
    case WeaponType::Axe: UIPopup_TribesConquered::SetActive(true, ConquestType::UnLockArea, CrewType::Axe); break;
    case WeaponType::Ride: UIPopup_TribesConquered::SetActive(true, ConquestType::UnLockArea, CrewType::Ride); break;
    case WeaponType::Fire: UIPopup_TribesConquered::SetActive(true, ConquestType::UnLockArea, CrewType::Fire); break;
    default: break; // the victory pose only
    }
    if (Stage* stage = StageOf(*this)) stage->OnVictoryPose(true);
    PlayCue("conquest");
    co_await Seconds{1.0f};

    for (size_t i = 0; i < areaLockInfos.size(); ++i) {
        // Copied because the routine suspends inside the loop; a reference into the list would
        // dangle if the list changed meanwhile.
        const AreaLockInfo lock = areaLockInfos[i];
        if (Transform* target = lock.unlockTarget.get())
            if (CameraController* camera = CameraController::instance())
                camera->SetTarget(target, CameraType::AreaUnLock);
        // Goes on as soon as the camera is within 1 of its target, so the barrier's animation
        // starts when it is nearly there.
        co_await WaitUntil{[] { return CameraRemaining() < 1.0f; }};
        if (GameObject* prop = lock.areaLockProp.get())
            for (Animation* a : prop->GetComponentsInChildren<Animation>()) a->Play();
        PlayCue("unlock");
        co_await Seconds{1.0f};
    }

    UIPopup_TribesConquered::SetActive(false, ConquestType::AllKill, CrewType::None);
    co_await Seconds{1.0f};

    if (GamePlayManager* gp = GamePlayManager::instance()) gp->IsVictoryBattle = false;
    if (Stage* stage = StageOf(*this)) stage->OnVictoryPose(false);
    if (CameraController* camera = CameraController::instance()) {
        Stage* stage = StageOf(*this);
        camera->SetTarget(stage ? stage->ChiefTransform() : nullptr, CameraType::Stop);
    }
    co_await Seconds{0.1f};

    // The rebake comes 0.5 seconds after this request, which leaves time for the barriers to go
    // right away and the camps 0.1 seconds later. A longer pause before DestroyTribes would bake
    // the camps into the graph.
    if (Stage* stage = StageOf(*this)) stage->OnPathScan();
    // Needs both lists still filled, so it must come before they are cleared below.
    RemoveBarriers();
    co_await Seconds{0.1f};

    DestroyTribes();
    stageTribeList.clear();
    areaLockInfos.clear();
    // The handle is dropped before the queue is filled, so the area no longer reports a running
    // unlock when the stage takes over.
    areaUnLockCo_ = {};
    if (!areaUnLockInfos.empty())
        if (Stage* stage = StageOf(*this)) stage->UnLockPlayerArea(areaUnLockInfos);
}

// Camps are matched by area number and id together; a call for another area falls through without
// effect. The copied list lets a camp alter the original while it starts or resets.
void StageArea::OnBattleTribe(int areaNo, int id, bool battle) {
    for (const Ref<StageTribe>& r : std::vector<Ref<StageTribe>>(stageTribeList)) {
        StageTribe* camp = r.get();
        if (!camp || camp->TribeInfo().areaNo != areaNo || camp->TribeInfo().id != id) continue;
        if (battle) camp->StartBattle();
        else camp->ResetTribe(false);
    }
}

} // namespace chiefdom
