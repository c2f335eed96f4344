// The cost of one frame with the chief and 30 crew members (10 of each type) on a walking graph: following
// him in formation while he walks a circle, and fighting beside him when he stands by a few tough pigs.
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
#include "game/characters/HpInfo.h"
#include "game/characters/Player.h"
#include "game/characters/PlayerAi.h"
#include "game/characters/PlayerAttackRange.h"
#include "game/characters/PlayerCrewPos.h"
#include "game/data/GameConfigManager.h"
#include "game/data/ResourcesManager.h"
#include "game/data/TableDataManager.h"
#include "game/data/TimeManager.h"
#include "game/data/UserDataManager.h"
#include "game/flow/GamePlayManager.h"
#include "game/flow/StageManager.h"
#include "game/opponents/Animal.h"
#include "game/opponents/AnimalAi.h"
#include "game/stage/Stage.h"
#include "game/stage/StageAnimal.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>

namespace {

using namespace chiefdom;

// The world always advances by this fixed step, however long a frame takes to compute, so 180
// steps are three game seconds on any machine.
constexpr float kFrame = 1.0f / 60.0f;
constexpr float kField = 80.0f;
constexpr int kPerType = 10;

AnimalInfo ToughPig() {
    AnimalInfo info;
    info.id = 1;
    info.animalType = AnimalType::Pig;
    info.animal = Resources::Load("Prefab/Animal/Pig");
    info.level = 1;
    info.abilityInfo.maxHp = 1.0e9f; // it never dies: the fight goes on for the whole measurement
    // So small a speed leaves each pig practically where the ring puts it, within the chief's
    // reach.
    info.abilityInfo.speed = 0.0001f;
    info.abilityInfo.respawnTime = 5;
    info.abilityInfo.attackDelayTime = 1.5f;
    info.dropItemInfos = {{ItemType::Meat, 1}};
    return info;
}

// Owns the world and sets up the global state around it (settings store, random sequence,
// joystick). That state is shared by the whole process, so only one field should be alive at a
// time.
class CrewField {
public:
    explicit CrewField(bool fighting) {
        // Installed before the world is made, so the managers added below already find the
        // in-memory store.
        SetSettingsStore(std::make_unique<MemorySettingsStore>());
        // A fixed seed starts each field from the same random sequence, which keeps runs
        // comparable.
        Random::InitState(7);
        MainJoystick().Release();
        world_ = std::make_unique<World>();
        World& w = *world_;
        bench::Managers managers = bench::AddManagers(w);
        managers.config->BulletSpeed = 1.7f;
        bench::AddCrewCatalogue(managers);
        bench::AddGround(w, kField);

        const bench::CrewStage crewStage = bench::AddStageWithCrews(w, managers, kPerType);
        stage_ = crewStage.stage;
        chief_ = crewStage.chief;
        // Without a chief the field gets no pigs and no settling steps, but world_ exists, so Step
        // can still be called.
        if (!chief_) return;

        if (fighting) {
            // A ring of pigs in the chief's reach; the crews go for whichever he aims at.
            for (int i = 0; i < 6; ++i) {
                // 1.047 is about a sixth of a full turn in radians, so six pigs close the ring:
                // pig 1 stands near (2, 3.46) and pig 3 near (-4, 0).
                const float a = static_cast<float>(i) * 1.047f;
                GameObject& marker = w.CreateGameObject("Pig_" + std::to_string(i));
                marker.transform().SetPosition({4.0f * std::cos(a), 0, 4.0f * std::sin(a)});
                StageAnimal& spawner = marker.AddComponent<StageAnimal>();
                spawner.animalInfo = ToughPig();
                spawner.Init();
            }
        }
        // walking_ is still false here, so the chief stands for these three seconds while the
        // crews settle and any fight gets going, all before timing starts.
        for (int i = 0; i < 180; ++i) Step();
    }
    // The world is destroyed while the settings store is still installed, in case a component uses
    // it on the way out; only then is the store removed.
    ~CrewField() {
        MainJoystick().Release();
        world_.reset();
        SetSettingsStore(nullptr);
    }

    // One frame; while following, the chief walks a circle of about 10 units.
    void Step() {
        // The heading turns by 0.5 radians a second, so a lap takes about 12.6 s. The radius is
        // the chief's speed divided by 0.5: at 5 units a second it is 10.
        if (walking_) {
            heading_ += 0.5f * kFrame;
            MainJoystick().SetTouched(true);
            MainJoystick().SetDirection({std::sin(heading_), std::cos(heading_)});
        }
        world_->Step(kFrame);
    }
    // Step stops writing to the joystick once walking is off, so the last direction would stay
    // held if it were not released here.
    void Walk(bool on) {
        walking_ = on;
        if (!on) MainJoystick().Release();
    }
    World& world() { return *world_; }
    Stage& stage() { return *stage_; }

private:
    std::unique_ptr<World> world_;
    // Both pointers borrow objects that belong to world_ and are dead once it is reset.
    Stage* stage_ = nullptr;
    Player* chief_ = nullptr;
    bool walking_ = false;
    float heading_ = 0.0f;
};

// Called once after the loop, so the counters are a snapshot of the last frame and not an average
// over the run.
void Report(benchmark::State& state, CrewField& field) {
    int crews = 0, attacking = 0;
    field.stage().ForEachLivingCrew([&](PlayerAi& ai) {
        // The conditions are joined into one bool, so a crew member adds at most 1 even when
        // several of them hold.
        ++crews;
        const CharacterState s = ai.CharacterState();
        attacking += ai.IsAttack() || s == CharacterState::AttackMelee || s == CharacterState::AttackThrow ||
                     s == CharacterState::RideAttack;
    });
    int flying = 0;
    for (Bullet* b : field.world().FindObjectsOfType<Bullet>())
        if (b->isInit && !b->isTrigger) ++flying;
    state.counters["crews"] = crews;
    state.counters["attacking"] = attacking;
    state.counters["projectiles"] = flying;
    state.counters["objects"] = static_cast<double>(field.world().objectCount());
}

void BM_CrewsFollowing(benchmark::State& state) {
    SetConsoleLogging(false);
    CrewField field(false);
    field.Walk(true);
    // Two more seconds on the move, so that the loop measures a formation already walking and not
    // its start.
    for (int i = 0; i < 120; ++i) field.Step();
    for (auto _ : state) field.Step();
    Report(state, field);
    SetConsoleLogging(true);
}
BENCHMARK(BM_CrewsFollowing)->Unit(benchmark::kMicrosecond);

void BM_CrewsFighting(benchmark::State& state) {
    SetConsoleLogging(false);
    CrewField field(true);
    for (auto _ : state) field.Step();
    Report(state, field);
    SetConsoleLogging(true);
}
BENCHMARK(BM_CrewsFighting)->Unit(benchmark::kMicrosecond);

} // namespace
