// The cost of one frame of a tribe battle: a camp of warriors (200, or 1,000 beside 100 crew; half with axes, half
// throwing spears) in a running battle against the chief on a walking graph, chasing, striking and throwing while he
// throws back. Damage is off, so the battle stays at full size for every measured frame. The second argument is the
// number of crew members at the chief's side (the three types in turn), fighting with him.
#include "BenchSupport.h"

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
#include "game/characters/PlayerAi.h"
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

#include <algorithm>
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
    BattleField(int warriors, int crews) {
        SetSettingsStore(std::make_unique<MemorySettingsStore>());
        Random::InitState(9);
        MainJoystick().Release();
        world_ = std::make_unique<World>();
        World& w = *world_;
        bench::Managers managers = bench::AddManagers(w);
        managers.config->BulletSpeed = 1.7f;
        if (crews > 0) bench::AddCrewCatalogue(managers);
        StageManager& stages = w.CreateGameObject("StageManager").AddComponent<StageManager>();
        GameObject& stageObject = w.CreateGameObject("Stage");
        Stage& stage = stageObject.AddComponent<Stage>();
        stages.currentStage = &stage;
        stage_ = &stage;
        bench::AddGround(w, kField, &stageObject.transform());
        chief_ = bench::AddChief(*managers.play, &stageObject.transform());
        stage.player = chief_;
        if (chief_ && crews > 0) {
            bench::WidenFormation(w, *chief_, (crews + 2) / 3);
            constexpr CrewType kTypes[] = {CrewType::Axe, CrewType::Spear, CrewType::Ride};
            for (int i = 0; i < crews; ++i) stage.LoadCrew(kTypes[i % 3]);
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
        // Up to 200 warriors stand 24 to a ring; a larger camp packs its rings tighter to stay on the ground.
        const int perRing = warriors > 200 ? 80 : 24;
        sphere.radius = std::max(30.0f, 8.0f + 2.0f * static_cast<float>(warriors / perRing));
        rangeObject.AddComponent<TribeRange>();
        for (int i = 0; i < warriors; ++i) {
            const float ring = 6.0f + 2.0f * static_cast<float>(i / perRing);
            const float angle = 6.2831853f * static_cast<float>(i % perRing) / static_cast<float>(perRing) +
                                0.13f * static_cast<float>(i / perRing);
            GameObject& point = w.CreateGameObject("Point_" + std::to_string(i), &campObject.transform());
            point.transform().SetPosition({ring * std::cos(angle), 0, ring * std::sin(angle)});
            (i % 2 ? camp_->spearEnemyTrs : camp_->axeEnemyTrs).emplace_back(&point.transform());
        }
        camp_->Init();
        managers.play->DamageOff(true);
        // The battle starts as the chief's contact with the range comes in; then everyone closes in.
        for (int i = 0; i < 240; ++i) w.Step(kFrame);
    }
    ~BattleField() {
        world_.reset();
        SetSettingsStore(nullptr);
    }
    World& world() { return *world_; }
    StageTribe& camp() { return *camp_; }
    Stage& stage() { return *stage_; }

private:
    std::unique_ptr<World> world_;
    Player* chief_ = nullptr;
    StageTribe* camp_ = nullptr;
    Stage* stage_ = nullptr;
};

void BM_TribeBattleFrame(benchmark::State& state) {
    SetConsoleLogging(false);
    BattleField field(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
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
    int crews = 0;
    field.stage().ForEachLivingCrew([&](PlayerAi&) { ++crews; });
    state.counters["warriors"] = field.camp().TotalCount();
    state.counters["crews"] = crews;
    state.counters["battle"] = field.camp().IsBattle();
    state.counters["chasing"] = chasing;
    state.counters["striking"] = striking;
    state.counters["projectiles"] = flying;
    state.counters["objects"] = static_cast<double>(world.objectCount());
    SetConsoleLogging(true);
}
BENCHMARK(BM_TribeBattleFrame)->Args({200, 0})->Args({1000, 100})->Unit(benchmark::kMicrosecond);

} // namespace
