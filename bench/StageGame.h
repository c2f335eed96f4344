#pragma once
// The shipped game booted in the benchmark's process from a save past the tutorial (house (1,1) built,
// the spear house open), with what the stage benchmarks need: the chief's joystick driven as a hunter
// would, extra characters placed on the live stage, and the engine's counters as benchmark counters.
//
// A population benchmark is one spawn function and one registration (see bench_population.cpp):
//
//   void SpawnWarriors(StageGame& game, int count) { ... place `count` warriors on the stage ... }
//   CHIEFDOM_POPULATION_BENCHMARK(WarriorsAgainstChief, SpawnWarriors, Drive::Hunt, 100, 1000);
#include "engine/core/World.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace chiefdom {
class Player;
class Animal;
class GameObject;
} // namespace chiefdom

namespace chiefdom::bench {

constexpr float kFrame = 1.0f / 60.0f;

enum class Drive { Idle, Hunt };

// Stores the save past the tutorial that the stage benchmarks boot from in the data folder `dir`.
void StoreSaveAfterTheTutorial(const std::string& dir);

class StageGame {
public:
    StageGame();
    ~StageGame();
    StageGame(const StageGame&) = delete;
    StageGame& operator=(const StageGame&) = delete;

    // Booted and playing, with the chief on the stage.
    bool ready() const { return ready_; }
    World& world() { return *world_; }
    Player* chief() const;
    GameObject* stage() const;

    void Step() { world_->Step(kFrame); }
    // One measured frame, driven as `drive` says. Out of line, so that a profiler can count these frames
    // apart from the boot and the settling (bench/scripts/frame-instructions); `MeasuredFrames` counts
    // them over the whole process.
    void MeasuredStep(Drive drive);
    static long MeasuredFrames();
    void Run(float seconds);
    // One frame of hunting: walk to the nearest living animal, stand still within the chief's reach (he
    // turns and throws on his own), pick a new one when it falls.
    void HuntStep();

    // A random point of the valley's ground (in every area, whatever fence stands), from the game's seeded
    // generator.
    Vector3 RandomGroundPoint() const;

private:
    std::filesystem::path dir_;
    std::unique_ptr<World> world_;
    bool ready_ = false;
    bool standing_ = false;
    float stoodFor_ = 0.0f;
};

// On the benchmark: how many times faster than real time its frames ran (xRealTime), the measured frames
// so far in the process, and the engine's counters of the last frame (world.*, physics.*, nav.*, ui.*...).
void ReportStatistics(benchmark::State& state, const World& world);

// Registers "Population/<name>/<count>" for each count: the stage booted, `spawn` adds `count`
// characters, a few seconds settle, then each iteration is one frame driven as `drive` says.
using SpawnFunction = void (*)(StageGame& game, int count);
int RegisterPopulation(const char* name, SpawnFunction spawn, Drive drive, std::vector<int> counts);

#define CHIEFDOM_POPULATION_BENCHMARK(Name, Spawn, DriveMode, ...)                                                 \
    [[maybe_unused]] static const int chiefdom_population_##Name =                                               \
        ::chiefdom::bench::RegisterPopulation(#Name, Spawn, ::chiefdom::bench::DriveMode, {__VA_ARGS__})

} // namespace chiefdom::bench
