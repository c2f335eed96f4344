/*
 * Runs one stage: it gathers the areas, sites, chief and crew from its tree, places them from the
 * save and plays area unlocks one at a time. Init collects the parts and starts InitStage, which
 * takes either the saved game or the tutorial path and then lets LateUpdate put unreachable,
 * unseen areas to sleep. Crew members are made together with a slot marker, and the lists for each
 * crew type are shared by upgrades, poses and portal moves. Unlocks wait in areaUnLockInfos;
 * UnLockBuild starts a routine for the front entry, and that routine calls it again until the
 * queue is empty and the camera returns to the chief.
 */
#include "game/stage/Stage.h"

#include "engine/anim/Animation.h"
#include "engine/assets/Serialize.h"
#include "engine/nav/NavGraph.h"
#include "engine/platform/Audio.h"
#include "engine/platform/Log.h"
#include "engine/platform/Random.h"
#include "engine/ui/Camera.h"
#include "game/characters/CameraController.h"
#include "game/characters/CrewPosInfo.h"
#include "game/characters/Player.h"
#include "game/characters/PlayerAi.h"
#include "game/data/ResourcesManager.h"
#include "game/data/UserDataManager.h"
#include "game/flow/GameManager.h"
#include "game/flow/GamePlayManager.h"
#include "game/flow/TutorialInfo.h"
#include "game/services/AdManager.h"
#include "game/stage/BuildRange.h"
#include "game/stage/StageArea.h"
#include "game/stage/StageBuild.h"
#include "game/stage/StagePlayerArea.h"
#include "game/stage/StageTribe.h"
#include "game/ui/UIManager.h"
#include "game/ui/UIPopup_TribesConquered.h"

#include <fmt/format.h>

#include <algorithm>

namespace chiefdom {

CHIEFDOM_COMPONENT(Stage);

namespace {

// Entries are compared by value because the unlock routine works on a copy of its entry and must
// find the original in the queue again.
bool SameEntry(const AreaUnLockInfo& a, const AreaUnLockInfo& b) {
    return a.destroyProp == b.destroyProp && a.isTargetCamera == b.isTargetCamera &&
           a.unLockBuildInfo.areaNo == b.unLockBuildInfo.areaNo && a.unLockBuildInfo.id == b.unLockBuildInfo.id &&
           a.unLockBuildInfo.buildType == b.unLockBuildInfo.buildType;
}

// The camera's remaining way to its unlock target; 0 (arrived) when there is no camera.
float CameraRemaining() {
    CameraController* camera = CameraController::IsInstance() ? CameraController::instance() : nullptr;
    return camera ? camera->GetUnLockTargetDistance() : 0.0f;
}

} // namespace

// The delay is held by the GameManager, not by a routine of this stage, so actions should capture
// Refs and test them when they run. Without a GameManager the action is dropped.
void Stage::Later(float seconds, std::function<void()> action) {
    if (GameManager* game = GameManager::instance()) game->Delay(seconds, std::move(action));
}

// Hands out the list itself, so callers can append to it; null for a type that has no slots.
std::vector<Ref<CrewPosInfo>>* Stage::CrewPosInfos(CrewType type) {
    switch (type) {
    case CrewType::Axe: return &axeCrewPosInfos;
    case CrewType::Spear: return &spearCrewPosInfos;
    case CrewType::Ride: return &rideCrewPosInfos;
    default: return nullptr;
    }
}

std::vector<Ref<PlayerAi>>* Stage::CrewList(CrewType type) {
    switch (type) {
    case CrewType::Axe: return &axeCrewList;
    case CrewType::Spear: return &spearCrewList;
    case CrewType::Ride: return &rideCrewList;
    default: return nullptr;
    }
}

// Appends to the caller's lists without clearing them, so several sources can be gathered into one
// battle.
void Stage::AppendBattleEnemies(std::vector<Ref<Enemy>>& axe, std::vector<Ref<Enemy>>& spear,
                                std::vector<Ref<Enemy>>& ride, std::vector<Ref<Enemy>>& head) const {
    axe.insert(axe.end(), axeEnemyList.begin(), axeEnemyList.end());
    spear.insert(spear.end(), spearEnemyList.begin(), spearEnemyList.end());
    ride.insert(ride.end(), rideEnemyList.begin(), rideEnemyList.end());
    head.insert(head.end(), headEnemyList.begin(), headEnemyList.end());
}

Transform* Stage::ChiefTransform() const { return player ? &player->transform() : nullptr; }

void Stage::Init() {
    pathGraph = GetComponentInChildren<NavGraph>();
    // Most of the ground's tiles come out of the first rescan as they stand now: bake them meanwhile.
    if (NavGraph* graph = pathGraph.get()) graph->PrepareScan();
    if (!pathGraph)
        LogWarning(fmt::format("Stage '{}': the path-finding graph is missing; rescans will have nothing to scan",
                               gameObject().name));

    player = GetComponentInChildren<chiefdom::Player>();
    if (chiefdom::Player* chief = player.get()) {
        chief->Initialize();
        if (GamePlayManager* gp = GamePlayManager::instance()) gp->player = chief;
    } else {
        LogError(fmt::format("Stage '{}': the stage has no Player", gameObject().name));
    }

    // Inactive player areas are left out here, while the stage areas below are gathered even when
    // inactive and then switched on.
    for (StagePlayerArea* area : GetComponentsInChildren<StagePlayerArea>()) {
        stagePlayerAreaList.emplace_back(area);
        area->Init();
    }

    for (StageArea* area : GetComponentsInChildren<StageArea>(true)) stageAreaList.emplace_back(area);
    // Walks a copy, so an area that changes the list during its Init cannot invalidate the loop.
    for (const Ref<StageArea>& ref : std::vector<Ref<StageArea>>(stageAreaList)) {
        StageArea* area = ref.get();
        if (!area) continue;
        area->gameObject().SetActive(true);
        area->Init();
    }

    StartRoutine(InitStage());
}

// Looks one step back only. Area 3 is reachable when at least one area numbered 2 is open, or when
// no area 2 exists; several areas may share a number.
bool Stage::IsAreaReachable(int areaNo) const {
    if (areaNo <= 1) return true;
    bool before = false;
    for (const Ref<StageArea>& r : stageAreaList) {
        const StageArea* a = r.get();
        if (!a || a->AreaNo() != areaNo - 1) continue;
        if (a->IsOpenArea()) return true;
        before = true;
    }
    return !before; // no area before it to open: nothing keeps it shut
}

void Stage::LateUpdate() {
    // Every character first has a few steps of its own, which hide the bars of those out of view.
    if (!initStageDone_) return;
    Camera* camera = Camera::main();
    // Sleep is decided anew on the first pass, when the number of areas changes, or when a camera
    // appears or goes away.
    bool changed = !sleepDecided_ || sleepOpen_.size() != stageAreaList.size() || (camera != nullptr) != sleepCamera_;
    if (camera && !changed) {
        // A move or turn that shifts nothing in the view by more than the margin cannot bring an area's ground into
        // view: a tenth of it is waited for (the follow camera's turn flickers by a bit or two every frame).
        const Camera::Pose& pose = camera->WorldPose();
        const float slack = sleepMargin * 0.1f;
        // For small turns the distance between unit vectors is about the angle in radians, so
        // multiplying by the far plane gives the shift at the far end of the view. With a margin
        // of 2 the slack is 0.2; a turn of 0.002 at a far plane of 100 gives 2 * 0.002 * 100 = 0.4
        // and triggers a refresh. The comparison is with the pose of the last refresh, not the
        // last frame, so slow drift adds up and is noticed.
        const float turn = glm::distance(pose.forward, sleepForward_) + glm::distance(pose.rotation * Vec3::up, sleepUp_);
        changed = glm::distance(pose.position, sleepPosition_) > slack || 2.0f * turn * camera->farClipPlane > slack ||
                  camera->projectionMatrix() != sleepProjection_;
    }
    // Indexing sleepOpen_ is in range here: a size mismatch has already set changed, which keeps
    // the loop from running. An area that has since been destroyed reads as -1 and differs from
    // its stored 0 or 1.
    for (size_t i = 0; !changed && i < stageAreaList.size(); ++i) {
        const StageArea* a = stageAreaList[i].get();
        changed = sleepOpen_[i] != (a ? static_cast<signed char>(a->IsOpenArea()) : -1);
    }
    if (changed) RefreshAreaSleep();
}

// Stores the camera pose and open states that LateUpdate compares against, then decides for each
// area. An area sleeps only when it is both unreachable and out of view; a reachable one stays
// awake wherever the camera looks.
void Stage::RefreshAreaSleep() {
    Camera* camera = Camera::main();
    sleepDecided_ = true;
    sleepCamera_ = camera != nullptr;
    ViewFrustum view{};
    if (camera) {
        const Camera::Pose& pose = camera->WorldPose();
        sleepForward_ = pose.forward;
        sleepUp_ = pose.rotation * Vec3::up;
        sleepPosition_ = pose.position;
        sleepProjection_ = camera->projectionMatrix();
        view = camera->Frustum();
    }
    sleepOpen_.assign(stageAreaList.size(), -1);
    const NavGraph* graph = pathGraph.get();
    for (size_t i = 0; i < stageAreaList.size(); ++i) {
        StageArea* area = stageAreaList[i].get();
        if (!area) continue;
        // Recorded for awake areas too, since opening one area can make the next one reachable.
        sleepOpen_[i] = static_cast<signed char>(area->IsOpenArea());
        // Without a camera or a ground to look at, nothing can be said to be out of view.
        bool sleep = camera && graph && area->groundZ.x < area->groundZ.y && !IsAreaReachable(area->AreaNo());
        if (sleep) {
            // The box spans the graph's full width and the area's own z range, widened by the
            // margin. With the centre at x 0, a width of 40 and a margin of 2, it runs from -22 to
            // 22. The margin is what lets LateUpdate ignore small camera moves without an area
            // showing up asleep.
            const float m = sleepMargin;
            const float ground = graph->groundHeight();
            const Vector3 lo(graph->center.x - graph->size.x * 0.5f - m, ground - m, area->groundZ.x - m);
            const Vector3 hi(graph->center.x + graph->size.x * 0.5f + m, ground + sleepHeight + m, area->groundZ.y + m);
            sleep = !view.IntersectsBox(lo, hi);
        }
        if (area->gameObject().sleepingSelf() != sleep) area->gameObject().SetSleeping(sleep);
    }
}

Routine Stage::InitStage() {
    co_await Seconds{0.1f};
    tutorialInfo = GetComponentInChildren<TutorialInfo_A>();
    co_await Seconds{0.1f};

    UserDataManager* save = UserDataManager::instance();
    AdManager* ads = AdManager::instance();
    // Without save data the stage takes the tutorial path.
    if (save && save->IsFinishTutorial(TutorialType::Main)) {
        if (ads) ads->SetInterstitial(true);
        if (TutorialInfo_A* tutorial = tutorialInfo.get()) tutorial->OnClear();
        chiefdom::StageBuild* camp = GetBaseCamp();
        // When the saved area has no house on this stage, the save is set to area 1 and the lookup
        // is tried once more. If that fails too, the chief stays where the template put him.
        if (!camp) {
            save->SetArea(1);
            camp = GetBaseCamp();
        }
        // The chief has to be moved before SetCrew, because the crew is spawned at his position.
        if (camp && player) player->transform().SetPosition(PlayerLoadPosition(*camp));
        Ref<GameObject> tutorialObject = tutorialInfo ? &tutorialInfo->gameObject() : nullptr;
        Later(0.5f, [tutorialObject] {
            if (GameObject* g = tutorialObject.get()) Destroy(g);
        });
        co_await Seconds{0.1f};
        SetCrew();
        OnPathScan();
    } else {
        if (ads) ads->SetInterstitial(false);
        if (GamePlayManager* gp = GamePlayManager::instance()) gp->IsJoystick = false;
        if (TutorialInfo_A* tutorial = tutorialInfo.get())
            tutorial->StartTutorial();
        else
            LogWarning(
                fmt::format("Stage '{}': no active TutorialInfo_A, the tutorial cannot start", gameObject().name));
        OnPathScan();
    }
    // Set last on both paths; until then LateUpdate returns early and no area is put to sleep.
    initStageDone_ = true;
}

std::vector<StageArea*> Stage::GetStageAreas(int areaNo) const {
    std::vector<StageArea*> out;
    for (const Ref<StageArea>& r : stageAreaList)
        if (StageArea* a = r.get(); a && a->AreaNo() == areaNo) out.push_back(a);
    return out;
}

// Area, id and building type together identify a site; the first match wins, and null means the
// stage has none.
chiefdom::StageBuild* Stage::GetStagBuild(int areaNo, int id, BuildType buildType) const {
    for (const Ref<chiefdom::StageBuild>& r : stageBuildList) {
        chiefdom::StageBuild* b = r.get();
        if (b && b->buildInfo.areaNo == areaNo && b->buildInfo.id == id && b->buildInfo.buildType == buildType)
            return b;
    }
    return nullptr;
}

// The id is not compared, so the first house listed for the area is taken. Without save data area
// 1 is used.
chiefdom::StageBuild* Stage::GetBaseCamp() const {
    UserDataManager* save = UserDataManager::instance();
    const int area = save ? save->LastBuildHouse() : 1;
    for (const Ref<chiefdom::StageBuild>& r : stageBuildList) {
        chiefdom::StageBuild* b = r.get();
        if (b && b->buildInfo.areaNo == area && b->buildInfo.buildType == BuildType::House) return b;
    }
    return nullptr;
}

// Tries the site's load point, then its known range, then a search that includes inactive
// children, and last the site itself, so there is a position to return in every case.
Vector3 Stage::PlayerLoadPosition(chiefdom::StageBuild& site) {
    if (Transform* load = site.PlayerLoad()) return load->position();
    if (chiefdom::BuildRange* range = site.BuildRange()) return range->transform().position();
    if (auto* range = site.GetComponentInChildren<chiefdom::BuildRange>(true)) return range->transform().position();
    return site.transform().position();
}

// Adds the saved number of members on top of those already present; a second call without
// ClearCrews would double the crew.
void Stage::SetCrew() {
    UserDataManager* save = UserDataManager::instance();
    if (!save) return;
    for (CrewType type : {CrewType::Axe, CrewType::Spear, CrewType::Ride}) {
        const int count = save->GetCrewCount(type);
        for (int i = 0; i < count; ++i) LoadCrew(type);
    }
}

void Stage::LoadCrew(CrewType crewType) {
    chiefdom::Player* chief = player.get();
    CreateCrew(crewType, chief ? chief->transform().position() : transform().position());
}

// A returned member comes with a marker, so marker needs no test after the null check. The two are
// linked both ways: the member gets its slot in Init, and the marker is pointed back at the
// member.
PlayerAi* Stage::CreateCrew(CrewType crewType, const Vector3& at) {
    chiefdom::Player* chief = player.get();
    CrewPosInfo* marker = nullptr;
    PlayerAi* ai = MakeCrew(crewType, at, chief ? chief->transform().rotation() : Quat::identity, marker);
    if (!ai) return nullptr;
    ai->Init(crewType, marker);
    marker->playerAi = ai;
    return ai;
}

// Makes the marker first and the member second. On failure it returns null with slot null and
// takes back what it had made, so no empty slot stays in the list. It does not add the member to
// the crew lists itself.
PlayerAi* Stage::MakeCrew(CrewType crewType, const Vector3& at, const Quaternion& facing, CrewPosInfo*& slot) {
    slot = nullptr;
    std::vector<Ref<CrewPosInfo>>* slots = CrewPosInfos(crewType);
    ResourcesManager* catalogue = ResourcesManager::IsInstance() ? ResourcesManager::instance() : nullptr;
    const PrefabRef crewTemplate = catalogue ? catalogue->GetCrew(crewType) : PrefabRef{};
    if (!slots || !catalogue || !catalogue->crewPosInfo || !crewTemplate) {
        LogWarning(fmt::format("Stage '{}': no {} crew member can be made (the catalogue lacks its slot marker or "
                               "crew template)",
                               gameObject().name, EnumName(crewType)));
        return nullptr;
    }
    chiefdom::Player* chief = player.get();
    // Markers and members live in the stage's tree, so they go with it.
    Transform* home = chief && chief->transform().parent() ? chief->transform().parent() : &transform();

    GameObject* markerObject = Instantiate(catalogue->crewPosInfo, home);
    CrewPosInfo* marker = markerObject ? markerObject->GetComponent<CrewPosInfo>() : nullptr;
    if (!marker) {
        if (markerObject) Destroy(markerObject);
        LogError(fmt::format("Stage '{}': the slot marker template carries no CrewPosInfo", gameObject().name));
        return nullptr;
    }
    // Slot numbers start at 1 and are taken before the marker is added: with three slots present,
    // the new one gets 4.
    marker->Init(static_cast<int>(slots->size()) + 1, crewType);
    slots->emplace_back(marker);

    // Members are placed at height 0, whatever the height of the given point.
    GameObject* member = Instantiate(crewTemplate, Vector3(at.x, 0.0f, at.z), facing, home);
    PlayerAi* ai = member ? member->GetComponent<PlayerAi>() : nullptr;
    if (!ai) {
        if (member) Destroy(member);
        // The marker leaves the list before it is destroyed; otherwise the next member would be
        // numbered as if this slot were filled.
        std::erase(*slots, Ref<CrewPosInfo>(marker));
        Destroy(markerObject);
        LogError(fmt::format("Stage '{}': the {} crew template carries no PlayerAi", gameObject().name,
                             EnumName(crewType)));
        return nullptr;
    }
    slot = marker;
    return ai;
}

// Walks copies of the lists, so the action may add or remove members. Each one is tested just
// before its turn, so a member that dies during the walk is skipped.
void Stage::ForEachLivingCrew(const std::function<void(PlayerAi&)>& action) {
    for (std::vector<Ref<PlayerAi>>* list : {&axeCrewList, &spearCrewList, &rideCrewList})
        for (const Ref<PlayerAi>& ref : std::vector<Ref<PlayerAi>>(*list))
            if (PlayerAi* ai = ref.get(); ai && !ai->IsDie) action(*ai);
}

// Destroys markers and members together and empties both sets of lists, so slot numbering starts
// at 1 again for the next crew.
void Stage::ClearCrews() {
    for (std::vector<Ref<CrewPosInfo>>* slots : {&axeCrewPosInfos, &spearCrewPosInfos, &rideCrewPosInfos}) {
        for (const Ref<CrewPosInfo>& ref : *slots)
            if (CrewPosInfo* marker = ref.get()) Destroy(&marker->gameObject());
        slots->clear();
    }
    for (std::vector<Ref<PlayerAi>>* crews : {&axeCrewList, &spearCrewList, &rideCrewList}) {
        for (const Ref<PlayerAi>& ref : *crews)
            if (PlayerAi* ai = ref.get()) Destroy(&ai->gameObject());
        crews->clear();
    }
}

// Dead members are refreshed as well, unlike in ForEachLivingCrew.
void Stage::OnUpgradeCrew() {
    for (std::vector<Ref<PlayerAi>>* list : {&axeCrewList, &spearCrewList, &rideCrewList})
        for (const Ref<PlayerAi>& ref : std::vector<Ref<PlayerAi>>(*list))
            if (PlayerAi* ai = ref.get()) ai->SetCrewInfo();
}

void Stage::OnRevival() {
    if (chiefdom::Player* chief = player.get()) chief->OnRevival();
}

void Stage::OnNotRevival() {
    if (chiefdom::StageTribe* camp = stageTribe.get()) camp->ResetTribe(false);
    if (chiefdom::Player* chief = player.get()) chief->OnNotRevival();
}

// Riders have their own victory and idle states, so they are handled apart from the crew on foot.
void Stage::OnVictoryPose(bool pose) {
    if (chiefdom::Player* chief = player.get()) chief->SetState(pose ? CharacterState::Victory : CharacterState::Idle);
    for (std::vector<Ref<PlayerAi>>* list : {&axeCrewList, &spearCrewList})
        for (const Ref<PlayerAi>& ref : *list)
            if (PlayerAi* ai = ref.get()) ai->SetState(pose ? CharacterState::Victory : CharacterState::Idle);
    for (const Ref<PlayerAi>& ref : rideCrewList)
        if (PlayerAi* ai = ref.get()) ai->SetState(pose ? CharacterState::RideVictory : CharacterState::RideIdle);
}

// Closes the gaps after markers were removed: slots numbered 1, 3 and 4 become 1, 2 and 3. A
// destroyed marker still in the list uses up its number.
void Stage::SortCrewPos() {
    for (std::vector<Ref<CrewPosInfo>>* slots : {&axeCrewPosInfos, &spearCrewPosInfos, &rideCrewPosInfos})
        for (size_t i = 0; i < slots->size(); ++i)
            if (CrewPosInfo* marker = (*slots)[i].get()) marker->RePos(static_cast<int>(i) + 1);
}

// The number is passed to every area, not only the one that carries it, and each area decides what
// it means for itself.
void Stage::OnCheckOpenArea(int areaNo) {
    for (const Ref<StageArea>& r : std::vector<Ref<StageArea>>(stageAreaList))
        if (StageArea* a = r.get()) a->CheckOpenArea(areaNo);
}

void Stage::OnBattleTribe(int areaNo, int id, bool battle) {
    for (const Ref<StageArea>& r : std::vector<Ref<StageArea>>(stageAreaList))
        if (StageArea* a = r.get()) a->OnBattleTribe(areaNo, id, battle);
}

// Moves the chief to the area's house with id 1 and brings the crew after him a moment later, so
// the crew's own portal step runs once he is at the new place.
void Stage::OnStonePortal(int areaNo) {
    chiefdom::StageBuild* home = GetStagBuild(areaNo, 1, BuildType::House);
    if (!home) return;
    if (chiefdom::Player* chief = player.get()) chief->transform().SetPosition(PlayerLoadPosition(*home));
    Ref<Stage> self = this;
    Later(0.1f, [self] {
        Stage* stage = self.get();
        if (!stage) return;
        for (std::vector<Ref<PlayerAi>>* list : {&stage->axeCrewList, &stage->spearCrewList, &stage->rideCrewList})
            for (const Ref<PlayerAi>& ref : std::vector<Ref<PlayerAi>>(*list)) {
                PlayerAi* ai = ref.get();
                if (!ai) continue;
                // The state is reset before the portal step, with riders again given their own
                // idle state.
                ai->SetState(ai->crewType == CrewType::Ride ? CharacterState::RideIdle : CharacterState::Idle);
                ai->OnStonePortal();
            }
    });
    Later(2.0f, [] {
        if (UIManager* ui = UIManager::instance()) ui->ShowLoading(false);
        if (GamePlayManager* gp = GamePlayManager::instance()) gp->IsEnterPortal = false;
    });
}

void Stage::OnPathScan() {
    Ref<NavGraph> graph = pathGraph;
    // The bake runs on worker threads meanwhile; the rescan takes it when the walls still stand as they do now.
    if (NavGraph* g = graph.get()) g->PrepareScan();
    // Captures the graph rather than the stage; the Ref is tested when the delay ends, in case the
    // graph was destroyed meanwhile.
    Later(0.5f, [graph] {
        if (NavGraph* g = graph.get()) g->Scan();
    });
}

Vector3 Stage::RandomPosition() const {
    NavGraph* graph = pathGraph.get();
    if (!graph || !graph->baked()) return transform().position();
    const Vector3 c = graph->center;
    // size.y is the depth along z. With a centre at x 10 and a width of 40, the probe falls
    // between -10 and 30.
    const Vector3 probe{c.x + Random::Range(-0.5f, 0.5f) * graph->size.x, c.y,
                        c.z + Random::Range(-0.5f, 0.5f) * graph->size.y};
    Vector3 out;
    // The search radius is the longer side of the graph, so a probe that lands inside an obstacle
    // can still find walkable ground. The stage's own position is the last resort.
    if (graph->SamplePosition(probe, std::max(graph->size.x, graph->size.y), out)) return out;
    return transform().position();
}

// ---- the unlock queue ----

void Stage::UnLockPlayerArea(const std::vector<AreaUnLockInfo>& infos) {
    const std::vector<AreaUnLockInfo> batch = infos; // the sites append to our queue while we walk it
    // The chief and crew are refreshed before the sites are offered, and the queue is started only
    // after the areas have filled it.
    if (chiefdom::Player* chief = player.get()) chief->SetPlayerInfo();
    OnUpgradeCrew();
    for (const Ref<StagePlayerArea>& r : std::vector<Ref<StagePlayerArea>>(stagePlayerAreaList))
        if (StagePlayerArea* area = r.get()) area->UnLockBuild(batch);
    UnLockBuild();
}

void Stage::UnLockPlayerArea(int areaNo) {
    for (const Ref<StagePlayerArea>& r : std::vector<Ref<StagePlayerArea>>(stagePlayerAreaList))
        if (StagePlayerArea* area = r.get(); area && area->AreaNo() == areaNo) area->UnLockStageBuild();
}

// Starts the entry at the front of the queue. An entry leaves the queue only when its routine
// finishes, so calling this during an unlock stops that routine and plays the same entry from the
// beginning.
void Stage::UnLockBuild() {
    if (areaUnLockInfos.empty()) {
        areaUnLockInfos.clear();
        if (CameraController* camera = CameraController::instance())
            camera->SetTarget(ChiefTransform(), CameraType::Stop);
        return;
    }
    StopRoutine(unLockCo);
    unLockCo = StartRoutine(UnLock(areaUnLockInfos.front()));
}

// Takes the entry by value: the queue may grow or shift during the waits, and a reference into it
// would dangle.
Routine Stage::UnLock(AreaUnLockInfo entry) {
    co_await Seconds{0.1f};
    const UnLockBuildInfo key = entry.unLockBuildInfo;
    // Looked up again after each wait instead of being kept, since the site may be gone by then.
    auto site = [this, key] { return GetStagBuild(key.areaNo, key.id, key.buildType); };

    const Ref<GameObject> prop = entry.destroyProp;
    // Remembered up front, so the same branch is followed even if the prop is destroyed while the
    // camera travels.
    const bool withProp = static_cast<bool>(prop);
    if (GameObject* p = prop.get()) {
        p->SetActive(true);
        if (CameraController* camera = CameraController::instance())
            camera->SetTarget(&p->transform(), CameraType::BuildUnLock);
    } else if (chiefdom::StageBuild* b = site(); b && entry.isTargetCamera) {
        if (CameraController* camera = CameraController::instance()) {
            GameObject* lot = b->UnLockBuildObj();
            camera->SetTarget(lot ? &lot->transform() : &b->transform(), CameraType::BuildUnLock);
        }
    }
    // Without a camera controller the remaining distance reads 0 and the wait ends at once. An
    // entry with neither a prop nor a camera target skips it.
    if (withProp || entry.isTargetCamera) co_await WaitUntil{[] { return CameraRemaining() < 0.2f; }};

    if (withProp) {
        Animation* animation = prop ? prop->GetComponentInChildren<Animation>(true) : nullptr;
        if (animation && animation->Play()) {
            // Waits for the clip plus one second, so a 1.5 second clip holds the prop for 2.5
            // seconds before it is hidden and the site appears.
            const AnimationClipInfo* clip = animation->currentClip();
            co_await Seconds{(clip ? clip->length : 0.0f) + 1.0f};
        } else {
            co_await Seconds{0.5f};
        }
        if (GameObject* p = prop.get()) p->SetActive(false);
        co_await Seconds{0.2f};
        if (chiefdom::StageBuild* b = site()) b->Init(false);
        PlayCue("unlock");
        co_await Seconds{0.5f};
    } else {
        co_await Seconds{0.2f};
        if (chiefdom::StageBuild* b = site()) b->Init(false);
        PlayCue("unlock");
        // The first spear house opens the new-warrior banner as it is offered: it plays out before the
        // next unlock.
        if (key.areaNo == 1 && key.id == 1 && key.buildType == BuildType::SpearHouse &&
            UIPopup_TribesConquered::GetActive()) {
            // Waits for the banner's own animation time plus half a second, then closes it, so the
            // camera does not move on underneath it.
            const UIPopup_TribesConquered* popup = UIPopup_TribesConquered::GetInst();
            co_await Seconds{(popup ? popup->AniTime(popup->conquestType) : 0.0f) + 0.5f};
            UIPopup_TribesConquered::SetActive(false, ConquestType::NewCh, CrewType::Spear);
        }
        co_await Seconds{0.5f};
    }

    // Searched for rather than popped from the front, because the queue may have changed during
    // the waits. Only the first match is erased, so a duplicate entry plays again.
    auto it = std::find_if(areaUnLockInfos.begin(), areaUnLockInfos.end(),
                           [&](const AreaUnLockInfo& e) { return SameEntry(e, entry); });
    if (it != areaUnLockInfos.end()) areaUnLockInfos.erase(it);
    // The handle must be cleared before UnLockBuild, which stops whatever it holds: that would be
    // this routine, still running. Clearing it afterwards would lose the handle of the next
    // unlock.
    unLockCo = {};
    UnLockBuild();
}

} // namespace chiefdom
