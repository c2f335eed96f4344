#pragma once
// The shipped chief in a small world with what tribe battles need (see HuntTestSupport.h): a live stage that
// the stage manager hands out, a walking graph over flat ground, and camps made like the shipped ones, with
// the shipped warrior templates standing on spawn points around them.
#include "engine/nav/NavGraph.h"
#include "engine/physics/Collider.h"
#include "game/flow/StageManager.h"
#include "game/opponents/Enemy.h"
#include "game/opponents/EnemyAi.h"
#include "game/opponents/HuntTestSupport.h"
#include "game/stage/Stage.h"
#include "game/stage/StageArea.h"
#include "game/stage/StageTribe.h"
#include "game/stage/TribeRange.h"

#include <string>
#include <vector>

namespace chiefdom::test {

// A warrior's record on the shipped template of its kind.
inline EnemyInfo WarriorInfo(EnemyType type, float maxHp = 30.0f, float damage = 3.0f, float speed = 2.5f) {
    EnemyInfo info;
    info.id = 1;
    info.enemyType = type;
    const char* templateName = type == EnemyType::Spear  ? "Enemy_Spear"
                               : type == EnemyType::Head ? "Enemy_Head"
                               : type == EnemyType::Ride ? "Enemy_Ride"
                                                         : "Enemy_Axe";
    info.enemy = Resources::Load(std::string("Prefab/Enemy/") + templateName);
    info.level = 1;
    info.abilityInfo.maxHp = maxHp;
    info.abilityInfo.damage = damage;
    info.abilityInfo.speed = speed;
    info.abilityInfo.attackDelayTime = 1.0f;
    info.abilityInfo.hpRecovery = 4.0f;
    info.dropItemInfos = {{ItemType::Gold, 8}, {ItemType::Meat, 2}, {ItemType::Teeth, 3}};
    return info;
}

class TribeWorld : public HuntWorld {
public:
    explicit TribeWorld(bool walkingGraph = true) {
        stages = &world.CreateGameObject("StageManager").AddComponent<StageManager>();
        GameObject& stageObject = world.CreateGameObject("Stage");
        stage = &stageObject.AddComponent<Stage>();
        stages->currentStage = stage;
        stage->player = chief;
        if (walkingGraph) {
            graph = &world.CreateGameObject("NavGraph", &stageObject.transform()).AddComponent<NavGraph>();
            graph->size = {80.0f, 80.0f};
            graph->scanOnStart = false;
            graph->Scan();
        }
        areaObject = &world.CreateGameObject("Area", &stageObject.transform());
        if (chief) chief->transform().SetPosition({0, 0, -30});
    }

    // A camp at `at` with `points[kind]` spawn points in a row in front of it; spawned at once unless asked not.
    StageTribe* Camp(const TribeInfo& info, const Vector3& at, int pointsPerKind = 5, bool spawn = true,
                     float rangeRadius = 7.0f) {
        GameObject& campObject = world.CreateGameObject("Camp", &areaObject->transform());
        campObject.transform().SetPosition(at);
        StageTribe& camp = campObject.AddComponent<StageTribe>();
        camp.tribeInfo = info;
        GameObject& rangeObject = world.CreateGameObject("Range", &campObject.transform());
        rangeObject.layer = Layers::Trigger;
        SphereCollider& sphere = rangeObject.AddComponent<SphereCollider>();
        sphere.isTrigger = true;
        sphere.radius = rangeRadius;
        rangeObject.AddComponent<TribeRange>();
        int row = 0;
        for (std::vector<Ref<Transform>>* points :
             {&camp.axeEnemyTrs, &camp.spearEnemyTrs, &camp.rideEnemyTrs, &camp.headEnemyTrs}) {
            for (int k = 0; k < pointsPerKind; ++k) {
                GameObject& point = world.CreateGameObject("Point", &campObject.transform());
                point.transform().SetLocalPosition({-4.0f + 2.0f * static_cast<float>(k), 0.0f, 1.5f * row});
                points->emplace_back(&point.transform());
            }
            ++row;
        }
        if (spawn) camp.Init();
        return &camp;
    }

    // A camp record: area, id, counts by kind, one record per kind.
    static TribeInfo Tribe(int areaNo, int id, int axe, int spear = 0, int ride = 0, int head = 0,
                           float respawnTime = 20.0f) {
        TribeInfo info;
        info.areaNo = areaNo;
        info.id = id;
        info.respawnTime = respawnTime;
        info.axeEnemyCount = axe;
        info.spearEnemyCount = spear;
        info.rideEnemyCount = ride;
        info.headEnemyCount = head;
        if (axe) info.enemyInfos.push_back(WarriorInfo(EnemyType::Axe));
        if (spear) info.enemyInfos.push_back(WarriorInfo(EnemyType::Spear));
        if (ride) info.enemyInfos.push_back(WarriorInfo(EnemyType::Ride));
        if (head) info.enemyInfos.push_back(WarriorInfo(EnemyType::Head));
        return info;
    }

    // The chief walks into the camp's range (its contacts, as the range would report them).
    void EnterCamp(StageTribe& camp) { camp.TriggerEnter(*chief->characterController); }
    void LeaveCamp(StageTribe& camp) { camp.TriggerExit(*chief->characterController); }

    void KillAll(StageTribe& camp) {
        for (Enemy* e : camp.Warriors())
            if (!e->IsDie) e->TakeDamage(100000.0f);
    }

    StageManager* stages = nullptr;
    Stage* stage = nullptr;
    NavGraph* graph = nullptr;
    GameObject* areaObject = nullptr;
};

} // namespace chiefdom::test
