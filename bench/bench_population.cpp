// Frames of the shipped stage: idle, hunting, and crowded with extra characters. Each reports how many
// times faster than real time the frame runs (xRealTime) and the engine's own counters of the last frame.
//
// More populations: write a spawn function that places `count` characters on the live stage and register
// it with CHIEFDOM_POPULATION_BENCHMARK (StageGame.h), for example 1,000 warriors against the chief and 100
// crew, or 30 crew following him.
#include "StageGame.h"

#include "engine/assets/Resources.h"
#include "engine/platform/Random.h"
#include "game/stage/Stage.h"
#include "game/stage/StageAnimal.h"
#include "game/stage/StageArea.h"

namespace chiefdom::bench {
namespace {

void BM_StageFrame(benchmark::State& state, Drive drive) {
    StageGame game;
    if (!game.ready()) {
        state.SkipWithError("the shipped stage did not come up");
        return;
    }
    game.Run(2.0f);
    for (auto _ : state) game.MeasuredStep(drive);
    ReportStatistics(state, game.world());
}
BENCHMARK_CAPTURE(BM_StageFrame, Idle, Drive::Idle)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_StageFrame, Hunting, Drive::Hunt)->Unit(benchmark::kMicrosecond);

// Pigs of the second area (they bite back once hurt) at random points of the valley, each from its own
// marker as the stage places them.
void SpawnAnimals(StageGame& game, int count) {
    GameObject* stage = game.stage();
    const PrefabRef marker = Resources::Load("Prefab/Stage/Animal_Pig_2");
    if (!stage || !marker) return;
    for (int i = 0; i < count; ++i) {
        GameObject* m = Instantiate(marker, game.RandomGroundPoint(), Quat::identity, &stage->transform());
        if (StageAnimal* spawner = m ? m->GetComponent<StageAnimal>() : nullptr) spawner->Init();
    }
}

// The same pigs, each placed in an area the chief can reach and parented to it as the stage's own creatures
// are: areas never sleep while reachable, so all of them stay active.
void SpawnAnimalsInReach(StageGame& game, int count) {
    GameObject* root = game.stage();
    Stage* stage = root ? root->GetComponent<Stage>() : nullptr;
    const PrefabRef marker = Resources::Load("Prefab/Stage/Animal_Pig_2");
    if (!stage || !marker) return;
    std::vector<StageArea*> reach;
    for (const Ref<StageArea>& r : stage->stageAreaList)
        if (StageArea* a = r.get(); a && stage->IsAreaReachable(a->AreaNo()) && a->groundZ.x < a->groundZ.y)
            reach.push_back(a);
    if (reach.empty()) return;
    for (int i = 0; i < count; ++i) {
        StageArea& area = *reach[static_cast<size_t>(i) % reach.size()];
        Vector3 at = game.RandomGroundPoint();
        at.z = Random::Range(area.groundZ.x + 1.0f, area.groundZ.y - 1.0f);
        GameObject* m = Instantiate(marker, at, Quat::identity, &area.transform());
        if (StageAnimal* spawner = m ? m->GetComponent<StageAnimal>() : nullptr) spawner->Init();
    }
}

CHIEFDOM_POPULATION_BENCHMARK(AnimalsStrolling, SpawnAnimals, Drive::Idle, 100, 300, 1000);
CHIEFDOM_POPULATION_BENCHMARK(AnimalsStrollingInReach, SpawnAnimalsInReach, Drive::Idle, 1000);
CHIEFDOM_POPULATION_BENCHMARK(AnimalsFighting, SpawnAnimals, Drive::Hunt, 1000);

} // namespace
} // namespace chiefdom::bench
