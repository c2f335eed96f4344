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
#include "game/stage/StageEnemy.h"

namespace chiefdom {

CHIEFDOM_COMPONENT(StageArea);

namespace {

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

    // Needs StageTribe: every active camp below sets isTribeArea, joins stageTribeList when its
    // tribeInfo.areaNo is areaLevel, and is Init()-ed while the area is closed.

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

    // Needs StageTribe: a camp of the list that the save store records wiped out (IsAllKillTribe) opens
    // the area here without the celebration: SetTribeOpenData, SetLockArea, a path rescan, the barriers
    // and camps removed.
    SetLockArea();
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
    // Needs StageTribe::OpenArea on every camp of the list (its warriors' bars and bodies go).
}

void StageArea::DestroyTribes() {
    // Needs StageTribe: each camp's scene object is destroyed.
}

void StageArea::CheckOpenArea(int areaNo) {
    if (!isTribeArea || isOpenArea || areaLevel != areaNo) return;
    UserDataManager* save = UserDataManager::instance();
    if (!save) return;
    // Needs StageTribe: All opens when every camp of the list is recorded wiped out (IsAllKillTribe),
    // Main when a camp with tribeInfo.isMain is; any other type stays closed.
    const bool opens = false;
    if (!opens) return;

    isOpenArea = true;
    if (!save->IsFinishTutorial(TutorialType::Main)) {
        if (GamePlayManager* gp = GamePlayManager::instance()) gp->currentTutorialType = TutorialType::None;
        save->AddFinishTutorial(TutorialType::Main);
    }
    for (const AreaUnLockInfo& entry : areaUnLockInfos)
        save->SetUnLockBuildingData(entry.unLockBuildInfo.areaNo, entry.unLockBuildInfo.id,
                                    entry.unLockBuildInfo.buildType);
    if (GamePlayManager* gp = GamePlayManager::instance()) gp->IsVictoryBattle = true;
    MainJoystick().Release();
    // Stored before the celebration, so a restart during it comes back open.
    save->SetTribeOpenData(areaLevel);
    StopRoutine(areaUnLockCo_);
    areaUnLockCo_ = StartRoutine(AreaUnLock());
}

Routine StageArea::AreaUnLock() {
    co_await Seconds{1.0f};
    // Needs UIPopup_TribesConquered::SetActive(true, form, crew) by getWeaponType: Spear in area 1 ->
    // AllKill/None; Spear elsewhere, Axe, Ride, Fire -> UnLockArea with that crew; others none.
    if (Stage* stage = StageOf(*this)) stage->OnVictoryPose(true);
    PlayCue("conquest");
    co_await Seconds{1.0f};

    for (size_t i = 0; i < areaLockInfos.size(); ++i) {
        const AreaLockInfo lock = areaLockInfos[i];
        if (Transform* target = lock.unlockTarget.get())
            if (CameraController* camera = CameraController::instance())
                camera->SetTarget(target, CameraType::AreaUnLock);
        co_await WaitUntil{[] { return CameraRemaining() < 1.0f; }};
        if (GameObject* prop = lock.areaLockProp.get())
            for (Animation* a : prop->GetComponentsInChildren<Animation>()) a->Play();
        PlayCue("unlock");
        co_await Seconds{1.0f};
    }

    // Needs UIPopup_TribesConquered::SetActive(false, ...).
    co_await Seconds{1.0f};

    if (GamePlayManager* gp = GamePlayManager::instance()) gp->IsVictoryBattle = false;
    if (Stage* stage = StageOf(*this)) stage->OnVictoryPose(false);
    if (CameraController* camera = CameraController::instance()) {
        Stage* stage = StageOf(*this);
        camera->SetTarget(stage ? stage->ChiefTransform() : nullptr, CameraType::Stop);
    }
    co_await Seconds{0.1f};

    if (Stage* stage = StageOf(*this)) stage->OnPathScan();
    RemoveBarriers();
    co_await Seconds{0.1f};

    DestroyTribes();
    stageTribeList.clear();
    areaLockInfos.clear();
    areaUnLockCo_ = {};
    if (!areaUnLockInfos.empty())
        if (Stage* stage = StageOf(*this)) stage->UnLockPlayerArea(areaUnLockInfos);
}

void StageArea::OnBattleTribe(int, int, bool) {
    // Needs StageTribe: each camp of the list with that tribeInfo (areaNo, id) StartBattle()s when
    // `battle`, else ResetTribe(false)s.
}

} // namespace chiefdom
