// The cost of one frame of a dinosaur fight: all six kinds (Triceratops, T-rex, comp, Brachio, raptor, Stego)
// around the chief and 30 crew members (10 of each type) on a walking graph, the crews and the chief throwing
// and striking while the dinosaurs stamp, nip, dash, stun and bite. Damage is off, so nobody dies and every
// measured frame holds the whole fight (a swallowed crew member is let go again).
#include "BenchSupport.h"

#include "engine/assets/Resources.h"
#include "engine/core/World.h"
#include "engine/platform/Joystick.h"
#include "engine/platform/Log.h"
#include "engine/platform/Random.h"
#include "engine/platform/SettingsStore.h"
#include "game/characters/Bullet.h"
#include "game/characters/PlayerAi.h"
#include "game/flow/GamePlayManager.h"
#include "game/flow/StageManager.h"
#include "game/opponents/Dino.h"
#include "game/opponents/DinoAi.h"
#include "game/opponents/DinoAttack.h"
#include "game/stage/Stage.h"
#include "game/stage/StageDino.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>

namespace {

using namespace chiefdom;

constexpr float kFrame = 1.0f / 60.0f;
constexpr float kField = 80.0f;
constexpr int kPerType = 10;

struct Kind {
    DinoType type;
    AttackType attack;
    float damage, speed;
};
constexpr Kind kKinds[] = {
    {DinoType::Triceratops, AttackType::Range, 12, 2.0f}, {DinoType::Trex, AttackType::Eat, 5, 3.0f},
    {DinoType::Comp, AttackType::Target, 4, 3.0f},        {DinoType::Brachio, AttackType::Range, 14, 1.5f},
    {DinoType::Raptor, AttackType::Dash, 15, 3.4f},       {DinoType::Stego, AttackType::Skill, 1.5f, 1.8f},
};

DinoInfo Record(const Kind& k) {
    DinoInfo info;
    info.id = 1;
    info.dinoType = k.type;
    info.dino = Resources::Load("Prefab/Dino/" + std::string(EnumName(k.type)));
    info.level = 5;
    info.attackType = k.attack;
    info.attackMoveSpeed = 14.0f;
    info.eatCount = 2;
    info.abilityInfo.maxHp = 1000;
    info.abilityInfo.damage = k.damage;
    info.abilityInfo.speed = k.speed;
    info.abilityInfo.respawnTime = 30;
    info.abilityInfo.attackDelayTime = 1.5f;
    info.abilityInfo.hpRecovery = 10;
    info.dropItemInfos = {{ItemType::Meat, 8}, {ItemType::Teeth, 5}};
    return info;
}

class DinoField {
public:
    DinoField() {
        SetSettingsStore(std::make_unique<MemorySettingsStore>());
        Random::InitState(13);
        MainJoystick().Release();
        world_ = std::make_unique<World>();
        World& w = *world_;
        bench::Managers managers = bench::AddManagers(w);
        managers.config->BulletSpeed = 1.7f;
        managers.catalogue->dinoTargetWarning = Resources::Load("Prefab/UI/TargetWarning");
        bench::AddCrewCatalogue(managers);
        bench::AddGround(w, kField);

        const bench::CrewStage crewStage = bench::AddStageWithCrews(w, managers, kPerType);
        stage_ = crewStage.stage;
        if (!crewStage.chief) return;
        for (int i = 0; i < 60; ++i) w.Step(kFrame); // the crews take their places

        // The six kinds on a ring in the chief's reach, each hurt once so the peaceful ones fight too.
        GameObject& area = w.CreateGameObject("Area", &crewStage.root->transform());
        for (size_t i = 0; i < std::size(kKinds); ++i) {
            const float a = 6.2831853f * static_cast<float>(i) / static_cast<float>(std::size(kKinds));
            GameObject& marker = w.CreateGameObject(std::string(EnumName(kKinds[i].type)), &area.transform());
            marker.transform().SetPosition({7.0f * std::cos(a), 0, 7.0f * std::sin(a)});
            StageDino& spawner = marker.AddComponent<StageDino>();
            spawner.dinoInfo = Record(kKinds[i]);
            spawner.Init();
        }
        managers.play->DamageOff(true);
        for (int i = 0; i < 240; ++i) {
            if (i % 30 == 0)
                for (Dino* d : w.FindObjectsOfType<Dino>()) d->TakeDamage(1.0f, nullptr);
            w.Step(kFrame);
        }
    }
    ~DinoField() {
        MainJoystick().Release();
        world_.reset();
        SetSettingsStore(nullptr);
    }
    World& world() { return *world_; }
    Stage& stage() { return *stage_; }

private:
    std::unique_ptr<World> world_;
    Stage* stage_ = nullptr;
};

void BM_DinoFightFrame(benchmark::State& state) {
    SetConsoleLogging(false);
    DinoField field;
    World& world = field.world();
    for (auto _ : state) world.Step(kFrame);
    int crews = 0, seized = 0;
    field.stage().ForEachLivingCrew([&](PlayerAi& ai) {
        ++crews;
        seized += ai.IsStun;
    });
    int engaged = 0, attacking = 0;
    for (Dino* d : world.FindObjectsOfType<Dino>()) {
        engaged += d->dinoAi->attackTarget.get() != nullptr;
        attacking += d->dinoAi->isAttack;
    }
    int flying = 0;
    for (Bullet* b : world.FindObjectsOfType<Bullet>())
        if (b->isInit && !b->isTrigger) ++flying;
    state.counters["dinos"] = static_cast<double>(world.FindObjectsOfType<Dino>().size());
    state.counters["engaged"] = engaged;
    state.counters["attacking"] = attacking;
    state.counters["crews"] = crews;
    state.counters["seized"] = seized;
    state.counters["projectiles"] = flying;
    state.counters["objects"] = static_cast<double>(world.objectCount());
    SetConsoleLogging(true);
}
BENCHMARK(BM_DinoFightFrame)->Unit(benchmark::kMicrosecond);

} // namespace
