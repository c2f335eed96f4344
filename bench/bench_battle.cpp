// The cost of one frame of a tribe battle: a camp of 200 warriors (half with axes, half throwing spears) in a
// running battle against the chief on a walking graph, chasing, striking and throwing while he throws back.
// Damage is off, so the battle stays at full size for every measured frame. Crews join once they exist.
#include "engine/assets/Resources.h"
#include "engine/core/World.h"
#include "engine/nav/NavGraph.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Layers.h"
#include "engine/platform/Joystick.h"
#include "engine/platform/Log.h"
#include "engine/platform/Random.h"
#include "engine/platform/SettingsStore.h"
#include "game/characters/Bullet.h"
#include "game/characters/Player.h"
#include "game/characters/PlayerAttackRange.h"
#include "game/data/GameConfigManager.h"
#include "game/data/ResourcesManager.h"
#include "game/data/TableDataManager.h"
#include "game/data/TimeManager.h"
#include "game/data/UserDataManager.h"
#include "game/flow/GamePlayManager.h"
#include "game/flow/StageManager.h"
#include "game/opponents/Enemy.h"
#include "game/opponents/EnemyAi.h"
#include "game/stage/Stage.h"
#include "game/stage/StageTribe.h"
#include "game/stage/TribeRange.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>

namespace {

using namespace chiefdom;

constexpr float kFrame = 1.0f / 60.0f;
constexpr float kField = 80.0f;

EnemyInfo Warrior(EnemyType type) {
    EnemyInfo info;
    info.enemyType = type;
    info.enemy = Resources::Load(type == EnemyType::Spear ? "Prefab/Enemy/Enemy_Spear" : "Prefab/Enemy/Enemy_Axe");
    info.level = 2;
    info.abilityInfo.maxHp = 40;
    info.abilityInfo.damage = 3;
    info.abilityInfo.speed = 2.8f;
    info.abilityInfo.attackDelayTime = 1.5f;
    info.abilityInfo.hpRecovery = 3;
    info.dropItemInfos = {{ItemType::Gold, 10}, {ItemType::Meat, 2}, {ItemType::Teeth, 1}};
    return info;
}

class BattleField {
public:
    explicit BattleField(int warriors) {
        SetSettingsStore(std::make_unique<MemorySettingsStore>());
        Random::InitState(9);
        MainJoystick().Release();
        world_ = std::make_unique<World>();
        World& w = *world_;
        w.CreateGameObject("UserDataManager").AddComponent<UserDataManager>().Load(nullptr);
        w.CreateGameObject("TableDataManager").AddComponent<TableDataManager>().Load(nullptr);
        GameConfigManager& config = w.CreateGameObject("GameConfigManager").AddComponent<GameConfigManager>();
        config.BulletSpeed = 1.7f;
        config.MinHeight = 3.0f;
        config.MaxHeight = 5.0f;
        config.RecoveryStartWaitTime = 3.0f;
        config.RecoveryWaitTime = 0.5f;
        config.HPRecovery = 5.0f;
        ResourcesManager& catalogue = w.CreateGameObject("ResourcesManager").AddComponent<ResourcesManager>();
        catalogue.weaponResList = {{WeaponType::Stone, "stone", Resources::Load("Prefab/Bullet/Stone")},
                                   {WeaponType::Spear, "spear", Resources::Load("Prefab/Bullet/Spear")}};
        GamePlayManager& play = w.CreateGameObject("GamePlayManager").AddComponent<GamePlayManager>();
        w.CreateGameObject("TimeManager").AddComponent<TimeManager>();
        StageManager& stages = w.CreateGameObject("StageManager").AddComponent<StageManager>();

        GameObject& stageObject = w.CreateGameObject("Stage");
        Stage& stage = stageObject.AddComponent<Stage>();
        stages.currentStage = &stage;
        GameObject& ground = w.CreateGameObject("Ground", &stageObject.transform());
        ground.tag = "Ground";
        ground.layer = Layers::Ground;
        ground.transform().SetPosition({0, -0.5f, 0});
        ground.AddComponent<BoxCollider>().size = {kField, 1, kField};
        NavGraph& graph = w.CreateGameObject("NavGraph", &stageObject.transform()).AddComponent<NavGraph>();
        graph.size = {kField, kField};
        graph.scanOnStart = false;
        graph.Scan();

        if (GameObject* chiefObject = Instantiate(Resources::Load("Prefab/Character/Player"), &stageObject.transform())) {
            chief_ = chiefObject->GetComponent<Player>();
            if (Transform* range = chiefObject->transform().Find("AttackRange"))
                if (!range->gameObject().GetComponent<PlayerAttackRange>())
                    range->gameObject().AddComponent<PlayerAttackRange>();
            if (chief_) {
                chief_->Initialize();
                play.player = chief_;
                stage.player = chief_;
            }
        }

        // The camp: its warriors on rings around the chief, all inside its range.
        GameObject& area = w.CreateGameObject("Area", &stageObject.transform());
        GameObject& campObject = w.CreateGameObject("Camp", &area.transform());
        camp_ = &campObject.AddComponent<StageTribe>();
        camp_->tribeInfo.areaNo = 2;
        camp_->tribeInfo.id = 1;
        camp_->tribeInfo.axeEnemyCount = warriors - warriors / 2;
        camp_->tribeInfo.spearEnemyCount = warriors / 2;
        camp_->tribeInfo.enemyInfos = {Warrior(EnemyType::Axe), Warrior(EnemyType::Spear)};
        GameObject& rangeObject = w.CreateGameObject("Range", &campObject.transform());
        rangeObject.layer = Layers::Trigger;
        SphereCollider& sphere = rangeObject.AddComponent<SphereCollider>();
        sphere.isTrigger = true;
        sphere.radius = 30.0f;
        rangeObject.AddComponent<TribeRange>();
        for (int i = 0; i < warriors; ++i) {
            const float ring = 6.0f + 2.0f * static_cast<float>(i / 24);
            const float angle = 6.2831853f * static_cast<float>(i % 24) / 24.0f + 0.13f * static_cast<float>(i / 24);
            GameObject& point = w.CreateGameObject("Point_" + std::to_string(i), &campObject.transform());
            point.transform().SetPosition({ring * std::cos(angle), 0, ring * std::sin(angle)});
            (i % 2 ? camp_->spearEnemyTrs : camp_->axeEnemyTrs).emplace_back(&point.transform());
        }
        camp_->Init();
        play.DamageOff(true);
        // The battle starts as the chief's contact with the range comes in; then everyone closes in.
        for (int i = 0; i < 240; ++i) w.Step(kFrame);
    }
    ~BattleField() {
        world_.reset();
        SetSettingsStore(nullptr);
    }
    World& world() { return *world_; }
    StageTribe& camp() { return *camp_; }

private:
    std::unique_ptr<World> world_;
    Player* chief_ = nullptr;
    StageTribe* camp_ = nullptr;
};

void BM_TribeBattleFrame(benchmark::State& state) {
    SetConsoleLogging(false);
    BattleField field(static_cast<int>(state.range(0)));
    World& world = field.world();
    for (auto _ : state) world.Step(kFrame);
    int flying = 0;
    for (Bullet* b : world.FindObjectsOfType<Bullet>())
        if (b->isInit && !b->isTrigger) ++flying;
    int chasing = 0, striking = 0;
    for (Enemy* e : field.camp().Warriors()) {
        const CharacterState s = e->CharacterState();
        chasing += s == CharacterState::MoveWalk;
        striking += s == CharacterState::AttackMelee || s == CharacterState::AttackThrow;
    }
    state.counters["warriors"] = field.camp().TotalCount();
    state.counters["battle"] = field.camp().IsBattle();
    state.counters["chasing"] = chasing;
    state.counters["striking"] = striking;
    state.counters["projectiles"] = flying;
    state.counters["objects"] = static_cast<double>(world.objectCount());
    SetConsoleLogging(true);
}
BENCHMARK(BM_TribeBattleFrame)->Arg(200)->Unit(benchmark::kMicrosecond);

} // namespace
