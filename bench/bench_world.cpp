// The cost of the frame loop itself: many objects with an Update each, and routines waiting.
#include "engine/core/World.h"
#include "engine/time/Time.h"

#include <benchmark/benchmark.h>

namespace {

using namespace chiefdom;

struct Spinner : Component {
    float angle = 0.0f;
    void Update() override {
        angle += 90.0f * Time::deltaTime;
        transform().SetLocalRotation(Quat::Euler(0.0f, angle, 0.0f));
    }
};

struct Waiter : Component {
    int wakes = 0;
    Routine Loop() {
        while (true) {
            co_await Seconds{0.05f};
            ++wakes;
        }
    }
    void Start() override { StartRoutine(Loop()); }
};

void BM_FrameWithUpdates(benchmark::State& state) {
    World world;
    const int n = static_cast<int>(state.range(0));
    for (int i = 0; i < n; ++i) world.CreateGameObject("Spinner").AddComponent<Spinner>();
    world.Step(1.0f / 60.0f);
    for (auto _ : state) world.Step(1.0f / 60.0f);
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_FrameWithUpdates)->Arg(1000)->Unit(benchmark::kMicrosecond);

void BM_FrameWithRoutines(benchmark::State& state) {
    World world;
    const int n = static_cast<int>(state.range(0));
    for (int i = 0; i < n; ++i) world.CreateGameObject("Waiter").AddComponent<Waiter>();
    world.Step(1.0f / 60.0f);
    for (auto _ : state) world.Step(1.0f / 60.0f);
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_FrameWithRoutines)->Arg(1000)->Unit(benchmark::kMicrosecond);

} // namespace
