// The cost of a cold start and of an idle frame on the shipped stage, booted in this process. The start-up
// chain's own waits are game time, which a headless run steps through at once, so the wall time measured
// here is the work alone.
#include "engine/core/World.h"
#include "engine/platform/Log.h"
#include "engine/platform/SettingsStore.h"
#include "engine/time/Time.h"
#include "game/flow/Boot.h"
#include "game/flow/GamePlayManager.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

using namespace chiefdom;
namespace fs = std::filesystem;

constexpr float kFrame = 1.0f / 60.0f;

std::string FreshFolder() {
    std::string pattern = (fs::temp_directory_path() / "chiefdom-bench-boot-XXXXXX").string();
    return mkdtemp(pattern.data()) ? pattern : std::string();
}

bool PlayStarted() {
    GamePlayManager* gp = GamePlayManager::IsInstance() ? GamePlayManager::instance() : nullptr;
    return gp && gp->IsStartPlay();
}

void BM_ColdStartToPlay(benchmark::State& state) {
    SetConsoleLogging(false);
    int frames = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::string dir = FreshFolder();
        SetSettingsStore(OpenSettingsStore(dir));
        state.ResumeTiming();
        {
            World world;
            BootOptions boot;
            boot.dataDir = dir;
            if (!BootGame(world, boot)) {
                state.SkipWithError("the game scene did not load");
                break;
            }
            frames = 0;
            while (!PlayStarted() && frames < 60 * 30) {
                world.Step(kFrame);
                ++frames;
            }
        }
        state.PauseTiming();
        std::error_code ec;
        fs::remove_all(dir, ec);
        state.ResumeTiming();
    }
    state.counters["frames"] = frames;
}
BENCHMARK(BM_ColdStartToPlay)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_IdleStageFrame(benchmark::State& state) {
    SetConsoleLogging(false);
    std::string dir = FreshFolder();
    SetSettingsStore(OpenSettingsStore(dir));
    {
        World world;
        BootOptions boot;
        boot.dataDir = dir;
        if (!BootGame(world, boot)) {
            state.SkipWithError("the game scene did not load");
            return;
        }
        while (Time::time < 3.0) world.Step(kFrame);
        for (auto _ : state) world.Step(kFrame);
    }
    std::error_code ec;
    fs::remove_all(dir, ec);
}
BENCHMARK(BM_IdleStageFrame)->Unit(benchmark::kMicrosecond);

} // namespace
