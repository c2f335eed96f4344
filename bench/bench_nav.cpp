// Navigation costs: baking a stage's navmesh (done at stage start and after every area opens), one frame
// of a crowd of agents walking (at the default avoidance quality and at each quality), and one frame of a
// stage where most agents stand about (parked or not).
#include "engine/core/World.h"
#include "engine/nav/NavAgent.h"
#include "engine/nav/NavGraph.h"
#include "engine/nav/NavSystem.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Layers.h"
#include "engine/platform/Log.h"
#include "engine/platform/Random.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace chiefdom;

constexpr float kStage = 120.0f;

// A 120 x 120 stage with `obstacles` walls, huts and rocks scattered over it, the same every run.
NavGraph& BuildStage(World& world, int obstacles) {
    Random::InitState(7);
    NavGraph& graph = world.CreateGameObject("Stage").AddComponent<NavGraph>();
    graph.size = {kStage, kStage};
    graph.scanOnStart = false;
    for (int i = 0; i < obstacles; ++i) {
        GameObject& g = world.CreateGameObject("Obstacle" + std::to_string(i));
        g.layer = Layers::Obstacle;
        const float x = Random::Range(-kStage * 0.45f, kStage * 0.45f);
        const float z = Random::Range(-kStage * 0.45f, kStage * 0.45f);
        g.transform().SetPosition(Vector3(x, 1.0f, z));
        BoxCollider& box = g.AddComponent<BoxCollider>();
        box.size = i % 3 == 0 ? Vector3(Random::Range(4.0f, 10.0f), 2.0f, 1.0f)  // walls
                              : Vector3(Random::Range(1.0f, 3.0f), 2.0f, Random::Range(1.0f, 3.0f));
    }
    return graph;
}

// Agents walking back and forth between two random points of the stage.
struct Walkers {
    struct Walker {
        NavAgent* agent;
        Vector3 a, b;
    };
    std::vector<Walker> all;

    void Add(World& world, NavGraph& graph, int n, const std::string& name) {
        for (int i = 0; i < n; ++i) {
            Vector3 from, to;
            graph.SamplePosition(Vector3(Random::Range(-50.0f, 50.0f), 0, Random::Range(-50.0f, 50.0f)), 10.0f, from);
            graph.SamplePosition(Vector3(Random::Range(-50.0f, 50.0f), 0, Random::Range(-50.0f, 50.0f)), 10.0f, to);
            GameObject& g = world.CreateGameObject(name + std::to_string(i));
            g.transform().SetPosition(from);
            NavAgent& agent = g.AddComponent<NavAgent>();
            agent.maxSpeed = 5.0f;
            agent.destination = to;
            all.push_back({&agent, from, to});
        }
    }
    // Those who arrived turn back.
    void Turn() {
        for (Walker& w : all)
            if (w.agent->reachedDestination()) {
                std::swap(w.a, w.b);
                w.agent->destination = w.b;
            }
    }
};

void BM_NavBake(benchmark::State& state) {
    SetConsoleLogging(false);
    World world;
    NavGraph& graph = BuildStage(world, static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(graph.Scan());
    state.counters["polygons"] = static_cast<double>(graph.polygonCount());
    SetConsoleLogging(true);
}
BENCHMARK(BM_NavBake)->Arg(100)->Unit(benchmark::kMillisecond);

// `n` walkers crossing the stage; every one at `quality` when one is given, else at the agents' default.
void WalkCrowd(benchmark::State& state, int n, const ObstacleAvoidanceType* quality) {
    SetConsoleLogging(false);
    World world;
    NavGraph& graph = BuildStage(world, 100);
    graph.Scan();
    Walkers walkers;
    walkers.Add(world, graph, n, "Agent");
    if (quality)
        for (Walkers::Walker& w : walkers.all) w.agent->obstacleAvoidanceType = *quality;
    // Let the first paths settle so the loop measures walking, not the first searches.
    for (int i = 0; i < 30; ++i) world.Step(1.0f / 60.0f);
    double sampling = 0.0;
    for (auto _ : state) {
        world.Step(1.0f / 60.0f);
        sampling += world.GetSystem<NavSystem>().samplingAgentCount();
        walkers.Turn();
    }
    state.counters["seated"] = world.GetSystem<NavSystem>().crowdAgentCount();
    state.counters["sampling"] = sampling / static_cast<double>(state.iterations());
    state.SetItemsProcessed(state.iterations() * n);
    SetConsoleLogging(true);
}

void BM_NavCrowdFrame(benchmark::State& state) { WalkCrowd(state, static_cast<int>(state.range(0)), nullptr); }
BENCHMARK(BM_NavCrowdFrame)->Arg(100)->Unit(benchmark::kMicrosecond);

// The second argument is the quality: 0 none, 1 low ... 4 high.
void BM_NavCrowdFrameAtQuality(benchmark::State& state) {
    const auto quality = static_cast<ObstacleAvoidanceType>(state.range(1));
    WalkCrowd(state, static_cast<int>(state.range(0)), &quality);
}
BENCHMARK(BM_NavCrowdFrameAtQuality)->ArgsProduct({{100}, {0, 1, 2, 3, 4}})->Unit(benchmark::kMicrosecond);

// 80 agents standing 12 m apart over the stage (arrived, braking or held, as the stage's animals and camps
// do) and 20 walking back and forth among them, waking those they pass. Arg: parking on (1) or off (0).
void BM_NavStandingCrowdFrame(benchmark::State& state) {
    SetConsoleLogging(false);
    World world;
    NavGraph& graph = BuildStage(world, 100);
    graph.Scan();
    NavSystem& nav = world.GetSystem<NavSystem>();
    nav.SetParking(state.range(0) != 0);
    for (int i = 0; i < 80; ++i) {
        Vector3 at;
        graph.SamplePosition(Vector3(-54.0f + (i % 10) * 12.0f, 0, -48.0f + (i / 10) * 12.0f), 10.0f, at);
        GameObject& g = world.CreateGameObject("Stander" + std::to_string(i));
        g.transform().SetPosition(at);
        NavAgent& agent = g.AddComponent<NavAgent>();
        if (i % 3 == 0) agent.destination = at;
        if (i % 3 == 1) agent.canMove = false;
    }
    Walkers walkers;
    walkers.Add(world, graph, 20, "Walker");
    for (int i = 0; i < 30; ++i) world.Step(1.0f / 60.0f);
    double parked = 0.0;
    for (auto _ : state) {
        world.Step(1.0f / 60.0f);
        parked += nav.parkedAgentCount();
        walkers.Turn();
    }
    state.counters["parked"] = parked / static_cast<double>(state.iterations());
    state.SetItemsProcessed(state.iterations() * 100);
    SetConsoleLogging(true);
}
BENCHMARK(BM_NavStandingCrowdFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// A new graph's first bake on the main thread (BM_NavBake's later scans find nothing changed): plain
// (second argument 0), or as the stage makes it (1), the tiles prepared on worker threads while the game
// waits (timing paused here, the wait given time enough) and then taken by the Scan.
void BM_NavFirstBake(benchmark::State& state) {
    SetConsoleLogging(false);
    World world;
    NavGraph& stage = BuildStage(world, static_cast<int>(state.range(0)));
    int polygons = 0;
    for (auto _ : state) {
        state.PauseTiming();
        NavGraph& graph = world.CreateGameObject("Graph").AddComponent<NavGraph>();
        graph.size = stage.size;
        graph.scanOnStart = false;
        if (state.range(1)) {
            graph.PrepareScan();
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        state.ResumeTiming();
        benchmark::DoNotOptimize(graph.Scan());
        state.PauseTiming();
        polygons = graph.polygonCount();
        world.DestroyImmediate(graph.gameObject());
        state.ResumeTiming();
    }
    state.counters["polygons"] = static_cast<double>(polygons);
    SetConsoleLogging(true);
}
BENCHMARK(BM_NavFirstBake)->Args({100, 0})->Args({100, 1})->Iterations(20)->Unit(benchmark::kMillisecond);

} // namespace
