// The cost of a cold start and of an idle frame on the shipped stage, booted in this process. The start-up
// chain's own waits are game time, which a headless run steps through at once, so the wall time measured
// here is the work alone.
#include "engine/assets/JsonText.h"
#include "engine/assets/Resources.h"
#include "engine/assets/TemplatePrefetch.h"
#include "engine/core/World.h"
#include "engine/platform/Log.h"
#include "engine/platform/LogPlaces.h"
#include "engine/platform/SettingsStore.h"
#include "engine/time/Time.h"
#include "StageGame.h"
#include "game/flow/Boot.h"
#include "game/flow/GamePlayManager.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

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

// Boots the game on a data folder whose store is set and steps it until play starts: the frames that took, or
// -1 when the game scene did not load.
int BootToPlay(const std::string& dir) {
    World world;
    BootOptions boot;
    boot.dataDir = dir;
    const bool booted = BootGame(world, boot);
    ReleaseLogPlaces(); // as the runner does at the end of the boot
    if (!booted) return -1;
    int frames = 0;
    while (!PlayStarted() && frames < 60 * 30) {
        world.Step(kFrame);
        ++frames;
    }
    return frames;
}

// `unparsed`: the parsed templates are dropped before each start, so every start reads its files as a fresh
// process does; otherwise the later starts find them parsed. `readAhead` false: each file is read when it is
// asked for, for comparison.
void ColdStartToPlay(benchmark::State& state, bool unparsed, bool readAhead = true) {
    SetConsoleLogging(false);
    TemplatePrefetch::SetMaxWorkers(readAhead ? 2 : 0);
    int frames = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (unparsed) Resources::ClearCache();
        std::string dir = FreshFolder();
        SetSettingsStore(OpenSettingsStore(dir));
        state.ResumeTiming();
        frames = BootToPlay(dir);
        if (frames < 0) {
            state.SkipWithError("the game scene did not load");
            break;
        }
        state.PauseTiming();
        std::error_code ec;
        fs::remove_all(dir, ec);
        state.ResumeTiming();
    }
    state.counters["frames"] = frames;
    TemplatePrefetch::SetMaxWorkers(2);
}
void BM_ColdStartToPlay(benchmark::State& state) { ColdStartToPlay(state, false); }
BENCHMARK(BM_ColdStartToPlay)->Unit(benchmark::kMillisecond)->Iterations(5);
void BM_ColdStartToPlayUnparsed(benchmark::State& state) { ColdStartToPlay(state, true); }
BENCHMARK(BM_ColdStartToPlayUnparsed)->Unit(benchmark::kMillisecond)->Iterations(5);
void BM_ColdStartToPlayUnparsedReadInPlace(benchmark::State& state) { ColdStartToPlay(state, true, false); }
BENCHMARK(BM_ColdStartToPlayUnparsedReadInPlace)->Unit(benchmark::kMillisecond)->Iterations(5);

// Boots to play on a fresh data folder each round: `untimed` fills the folder first, `open` sets the game's
// store on it, timed.
void BootsOnFreshFolders(benchmark::State& state, const std::function<void(const std::string&)>& untimed,
                         const std::function<void(const std::string&)>& open) {
    SetConsoleLogging(false);
    int frames = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::string dir = FreshFolder();
        untimed(dir);
        state.ResumeTiming();
        open(dir);
        frames = BootToPlay(dir);
        if (frames < 0) {
            state.SkipWithError("the game scene did not load");
            break;
        }
        state.PauseTiming();
        SetSettingsStore(nullptr);
        std::error_code ec;
        fs::remove_all(dir, ec);
        state.ResumeTiming();
    }
    state.counters["frames"] = frames;
}

// A cold start of a fresh game with the opening of its save store on a fresh folder timed too, as the game
// opens it: in place (argument 0), or behind the boot (1), where the file is made and synced while the scene
// is built.
void BM_ColdStartWithTheSave(benchmark::State& state) {
    const bool behind = state.range(0) != 0;
    BootsOnFreshFolders(state, [](const std::string&) {}, [behind](const std::string& dir) {
        SqliteSettingsStore::Options options = GameStoreOptions();
        options.openBehind = behind;
        SetSettingsStore(OpenSettingsStore(dir, options));
    });
}
BENCHMARK(BM_ColdStartWithTheSave)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);

// A start on the stage benchmarks' save past the tutorial: the opened area's barrier comes down in the frame
// that sets up the stage, and the tutorial ends, before the first scan of the ground.
void BM_ColdStartPastTheTutorial(benchmark::State& state) {
    BootsOnFreshFolders(state, bench::StoreSaveAfterTheTutorial,
                        [](const std::string& dir) { SetSettingsStore(OpenSettingsStore(dir)); });
}
BENCHMARK(BM_ColdStartPastTheTutorial)->Unit(benchmark::kMillisecond)->Iterations(5);

// Opening the game's save store on a fresh folder: the file, its write-ahead log and its table made and
// synced to the disk.
void BM_OpenFreshSettingsStore(benchmark::State& state) {
    SetConsoleLogging(false);
    for (auto _ : state) {
        state.PauseTiming();
        std::string dir = FreshFolder();
        state.ResumeTiming();
        auto store = OpenSettingsStore(dir, GameStoreOptions());
        benchmark::DoNotOptimize(store.get());
        state.PauseTiming();
        store.reset();
        std::error_code ec;
        fs::remove_all(dir, ec);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenFreshSettingsStore)->Unit(benchmark::kMillisecond);

// Every shipped template and scene read from text into its tree, as a cold start reads them: by the quick
// reader (argument 1) or by nlohmann alone (0), for comparison.
void BM_ReadShippedTemplates(benchmark::State& state) {
    std::vector<std::string> texts;
    size_t bytes = 0;
    for (const auto& entry : fs::recursive_directory_iterator(Assets::Root())) {
        if (!entry.is_regular_file() || entry.path().extension() != ".json") continue;
        if (auto text = Assets::ReadFile(entry.path().string())) {
            bytes += text->size();
            texts.push_back(std::move(*text));
        }
    }
    const bool quick = state.range(0) != 0;
    for (auto _ : state) {
        for (const std::string& text : texts) {
            nlohmann::json tree = quick ? ParseJsonText(text) : nlohmann::json::parse(text);
            benchmark::DoNotOptimize(tree);
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
    state.counters["files"] = static_cast<double>(texts.size());
}
BENCHMARK(BM_ReadShippedTemplates)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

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
