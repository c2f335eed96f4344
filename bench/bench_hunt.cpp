// The cost of one frame of hunting: 50 pigs strolling over a walking graph while the chief stands among
// them throwing stones at whatever comes into reach (and picks up what falls).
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
#include "game/characters/PlayerAttackRange.h"
#include "game/data/GameConfigManager.h"
#include "game/data/ResourcesManager.h"
#include "game/data/TableDataManager.h"
#include "game/data/TimeManager.h"
#include "game/data/UserDataManager.h"
#include "game/flow/GamePlayManager.h"
#include "game/opponents/Animal.h"
#include "game/stage/StageAnimal.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

using namespace chiefdom;

constexpr float kFrame = 1.0f / 60.0f;
// The pigs' grid spans 0.8 of this length, from -24 to 24 on each axis, which leaves a margin to
// the field's edge.
constexpr float kField = 60.0f;

AnimalInfo Pig() {
    AnimalInfo info;
    info.id = 1;
    info.animalType = AnimalType::Pig;
    info.animal = Resources::Load("Prefab/Animal/Pig");
    info.level = 1;
    // Low enough that stones can kill a pig during the run, so the number of living targets
    // changes while frames are measured.
    info.abilityInfo.maxHp = 20;
    info.abilityInfo.speed = 1.5f;
    info.abilityInfo.respawnTime = 5;
    info.abilityInfo.attackDelayTime = 1.5f;
    info.abilityInfo.hpRecovery = 2;
    info.dropItemInfos = {{ItemType::Meat, 1}, {ItemType::Teeth, 1}};
    return info;
}

// Owns the world of the hunt and the global settings store that goes with it. Construction leaves
// the hunt already running, so a caller only has to step the world.
class HuntField {
public:
    explicit HuntField(int animals) {
        SetSettingsStore(std::make_unique<MemorySettingsStore>());
        Random::InitState(5);
        // The joystick is global and may still hold a touch from an earlier benchmark; released,
        // it leaves the chief standing.
        MainJoystick().Release();
        world_ = std::make_unique<World>();
        World& w = *world_;
        const bench::Managers managers = bench::AddManagers(w);
        bench::AddGround(w, kField);
        chief_ = bench::AddChief(*managers.play);

        // The pigs on a grid around the chief, each from its own marker as the stage places them.
        const int side = 8;
        // Column i % 8 and row i / 8 give the place, with 48 / 7, about 6.86 units, between
        // neighbours. Pig 9 is in column 1, row 1, near (-17.1, -17.1). Fifty pigs fill six rows
        // and put two in a seventh; more than 64 would run past 24 on z.
        for (int i = 0; i < animals; ++i) {
            GameObject& marker = w.CreateGameObject("Pig_" + std::to_string(i));
            const float x = -kField * 0.4f + kField * 0.8f * static_cast<float>(i % side) / (side - 1);
            const float z = -kField * 0.4f + kField * 0.8f * static_cast<float>(i / side) / (side - 1);
            marker.transform().SetPosition({x, 0, z});
            StageAnimal& spawner = marker.AddComponent<StageAnimal>();
            // The record is set before Init, so the spawner has it when it starts.
            spawner.animalInfo = Pig();
            spawner.Init();
        }
        // Two game seconds pass untimed, so that spawning and the first throws are not charged to
        // the measured frames.
        for (int i = 0; i < 120; ++i) w.Step(kFrame);
    }
    ~HuntField() {
        // The world goes before the store, so nothing in it outlives the settings it may use.
        world_.reset();
        SetSettingsStore(nullptr);
    }
    World& world() { return *world_; }
    Player* chief() const { return chief_; }

private:
    std::unique_ptr<World> world_;
    Player* chief_ = nullptr;
};

void BM_HuntFrame(benchmark::State& state) {
    SetConsoleLogging(false);
    // Built once, outside the loop: each iteration continues the same hunt by one frame, so the
    // iteration count decides how much of it is played.
    HuntField field(static_cast<int>(state.range(0)));
    World& world = field.world();
    for (auto _ : state) world.Step(kFrame);
    int flying = 0;
    for (Bullet* b : world.FindObjectsOfType<Bullet>())
        if (b->isInit && !b->isTrigger) ++flying;
    int dead = 0;
    for (Animal* a : world.FindObjectsOfType<Animal>())
        if (a->IsDie()) ++dead;
    // This count includes the animals reported as dead, as both come from the same search.
    state.counters["animals"] = static_cast<double>(world.FindObjectsOfType<Animal>().size());
    state.counters["dead"] = dead;
    state.counters["projectiles"] = flying;
    state.counters["objects"] = static_cast<double>(world.objectCount());
    SetConsoleLogging(true);
}
BENCHMARK(BM_HuntFrame)->Arg(50)->Unit(benchmark::kMicrosecond);

} // namespace
