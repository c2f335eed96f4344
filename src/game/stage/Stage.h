#pragma once
// The live stage: the registry of one authored world. It finds its parts when the stage is built,
// restores them from the saved progress, places the chief and his crews, keeps the shared lists the
// chief, crews and tribes use during play, and works off the queue of pending site unlocks.
#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/Ref.h"
#include "engine/time/Routine.h"
#include "game/foundation/Enums.h"
#include "game/foundation/Records.h"

#include <functional>
#include <vector>

namespace chiefdom {

class CrewPosInfo;
class Enemy;
class NavGraph;
class Player;
class PlayerAi;
class StageArea;
class StageBuild;
class StagePlayerArea;
class StageTribe;
class TutorialInfo_A;

class Stage : public Component {
public:
    std::vector<Ref<StagePlayerArea>> stagePlayerAreaList;
    std::vector<Ref<chiefdom::StageBuild>> stageBuildList; // every site whose buildType is not None
    std::vector<Ref<StageArea>> stageAreaList;             // inactive ones included
    Ref<chiefdom::Player> player;

    // Formation slots and crew members by crew type; a crew member adds itself when initialised.
    std::vector<Ref<CrewPosInfo>> axeCrewPosInfos, spearCrewPosInfos, rideCrewPosInfos;
    std::vector<Ref<PlayerAi>> axeCrewList, spearCrewList, rideCrewList;
    // The warriors of the tribe being fought, by EnemyType; filled and emptied by the tribe.
    std::vector<Ref<Enemy>> axeEnemyList, spearEnemyList, rideEnemyList, headEnemyList;

    // Pending site unlocks, worked off one at a time by the UnLock routine.
    std::vector<AreaUnLockInfo> areaUnLockInfos;
    RoutineHandle unLockCo;

    Ref<NavGraph> pathGraph;
    Ref<TutorialInfo_A> tutorialInfo; // the stage's main tutorial, found by InitStage

    // An area that nobody can reach yet and the main camera does not see sleeps: its characters stand still
    // until the area before it opens or the camera comes to see it. Seeing counts the area's ground across
    // the valley up to sleepHeight, grown by sleepMargin on every side.
    float sleepMargin = 4.0f;
    float sleepHeight = 8.0f;

    // Battle flags; their rules belong to the tribes.
    bool IsTribeBattle = false;
    bool IsEnterTribe = false;
    bool IsDetectionEnemy = false;
    bool IsTribeBattleDie = false;
    Ref<chiefdom::StageTribe> stageTribe; // the tribe of the current or last battle

    // Assign or reset the field to change it.
    chiefdom::StageTribe* StageTribe() const { return stageTribe.get(); }
    std::vector<Ref<chiefdom::StageBuild>>& StageBuildList() { return stageBuildList; }
    std::vector<Ref<CrewPosInfo>>& AxeCrewPosInfos() { return axeCrewPosInfos; }
    std::vector<Ref<CrewPosInfo>>& SpearCrewPosInfos() { return spearCrewPosInfos; }
    std::vector<Ref<CrewPosInfo>>& RideCrewPosInfos() { return rideCrewPosInfos; }
    std::vector<Ref<PlayerAi>>& AxeCrewList() { return axeCrewList; }
    std::vector<Ref<PlayerAi>>& SpearCrewList() { return spearCrewList; }
    std::vector<Ref<PlayerAi>>& RideCrewList() { return rideCrewList; }
    std::vector<Ref<Enemy>>& AxeEnemyList() { return axeEnemyList; }
    std::vector<Ref<Enemy>>& SpearEnemyList() { return spearEnemyList; }
    std::vector<Ref<Enemy>>& RideEnemyList() { return rideEnemyList; }
    std::vector<Ref<Enemy>>& HeadEnemyList() { return headEnemyList; }
    // Appends the warriors of the battle now, by kind, to a fighter's own lists.
    void AppendBattleEnemies(std::vector<Ref<Enemy>>& axe, std::vector<Ref<Enemy>>& spear,
                             std::vector<Ref<Enemy>>& ride, std::vector<Ref<Enemy>>& head) const;
    std::vector<AreaUnLockInfo>& AreaUnLockInfos() { return areaUnLockInfos; }
    // The slot and crew lists of one type (Axe, Spear, Ride); null for other types.
    std::vector<Ref<CrewPosInfo>>* CrewPosInfos(CrewType type);
    std::vector<Ref<PlayerAi>>* CrewList(CrewType type);

    // Called once by StageManager in the frame the stage is instantiated.
    void Init();
    // After the camera's own step: the areas' sleep is decided again when the camera moved or an area opened
    // (first once the stage's start-up is done).
    void LateUpdate() override;
    // Area 1 always; any other once an area of the number before it is open.
    bool IsAreaReachable(int areaNo) const;
    // Puts every area to sleep or wakes it by the rule, now.
    void RefreshAreaSleep();
    void StartPlay() {}

    std::vector<StageArea*> GetStageAreas(int areaNo) const;
    chiefdom::StageBuild* GetStagBuild(int areaNo, int id, BuildType buildType) const;
    // The house of the newest unlocked house area (area 1 without any record), or null.
    chiefdom::StageBuild* GetBaseCamp() const;
    // Where the chief is put at a site: its PlayerLoad point, else its range volume, else the site.
    static Vector3 PlayerLoadPosition(chiefdom::StageBuild& site);

    void SetCrew();
    void LoadCrew(CrewType crewType);
    // One crew member of the type with its slot marker, under the chief's parent at `at` (height 0);
    // null for types without a formation or without a template. Stores nothing.
    PlayerAi* CreateCrew(CrewType crewType, const Vector3& at);
    // The same member and marker (numbered and listed) without initialising the member: it is not yet a
    // working crew member (the tutorial's crew lie at their places until they join). `slot` gets the marker.
    PlayerAi* MakeCrew(CrewType crewType, const Vector3& at, const Quaternion& facing, CrewPosInfo*& slot);
    // Every living crew member, axe first, then spear, then ride.
    void ForEachLivingCrew(const std::function<void(PlayerAi&)>& action);
    // Every slot marker and crew member destroyed and the lists emptied; the saved counts stay.
    void ClearCrews();
    void OnUpgradeCrew();
    void OnRevival();
    void OnNotRevival();
    void OnVictoryPose(bool pose);
    void SortCrewPos();
    void OnCheckOpenArea(int areaNo);
    void OnBattleTribe(int areaNo, int id, bool battle);
    void OnStonePortal(int areaNo);
    // Rebakes the whole navigation graph 0.5 s later.
    void OnPathScan();
    // A random point on the graph; the chief's position when there is no graph.
    Vector3 RandomPosition() const;

    // The unlock queue.
    void UnLockPlayerArea(const std::vector<AreaUnLockInfo>& infos);
    void UnLockPlayerArea(int areaNo);
    void UnLockBuild();
    Routine UnLock(AreaUnLockInfo areaUnLockInfo);

    // InitStage's own progress, for the dump and tests.
    bool IsInitStageDone() const { return initStageDone_; }
    // The chief's transform, or null before there is a chief.
    Transform* ChiefTransform() const;

private:
    Routine InitStage();
    // One-shot delay in scaled game time.
    void Later(float seconds, std::function<void()> action);
    bool initStageDone_ = false;
    // What the areas' sleep was last decided on: the camera's pose and lens, and each area's open state.
    bool sleepDecided_ = false;
    bool sleepCamera_ = false;
    Vector3 sleepForward_{0.0f}, sleepUp_{0.0f}, sleepPosition_{0.0f};
    Matrix4 sleepProjection_{0.0f};
    std::vector<signed char> sleepOpen_;

public:
    template <class V>
    void Reflect(V& v) {
        v("sleepMargin", sleepMargin);
        v("sleepHeight", sleepHeight);
    }
};

// Records beside the stage that nothing uses yet.
struct StageGroupInfo {
    int stageNo = 0;
    std::vector<PrefabRef> stageList;
    template <class V>
    void Reflect(V& v) {
        v("stageNo", stageNo);
        v("stageList", stageList);
    }
};
struct StageStuffInfo {
    Ref<GameObject> stuff;
    template <class V>
    void Reflect(V& v) {
        v("stuff", stuff);
    }
};

} // namespace chiefdom
