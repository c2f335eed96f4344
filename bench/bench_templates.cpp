// Building objects from the shipped templates, with their files already read: every template under
// Resources/ built inactive (as content validation builds it) and destroyed again. A stage builds the same
// templates many times over (animals, warriors, bars, pooled interface rows); argument 1 times each
// template's first build after its file was read, argument 0 the builds after that.
#include "engine/assets/Resources.h"
#include "engine/assets/Template.h"
#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/platform/Log.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

using namespace chiefdom;

std::vector<PrefabRef> LoadAll(const std::vector<std::string>& paths) {
    std::vector<PrefabRef> refs;
    for (const std::string& p : paths)
        if (PrefabRef r = Resources::TryLoad(p)) refs.push_back(std::move(r));
    return refs;
}

void BM_BuildShippedTemplates(benchmark::State& state) {
    SetConsoleLogging(false);
    const bool first = state.range(0) != 0;
    const std::vector<std::string> paths = Resources::ListTemplates();
    Resources::ClearCache();
    std::vector<PrefabRef> refs = LoadAll(paths);
    size_t objects = 0;
    World world;
    for (auto _ : state) {
        if (first) {
            state.PauseTiming();
            refs.clear();
            Resources::ClearCache();
            refs = LoadAll(paths);
            state.ResumeTiming();
        }
        const size_t before = world.objectCount();
        std::vector<GameObject*> roots;
        for (const PrefabRef& r : refs) {
            TemplateBuilder builder(world);
            if (GameObject* g = builder.Build(*r.get(), nullptr, true)) roots.push_back(g);
        }
        objects = world.objectCount() - before;
        state.PauseTiming(); // tearing down is not building
        for (GameObject* g : roots) world.DestroyImmediate(*g);
        state.ResumeTiming();
    }
    state.counters["templates"] = static_cast<double>(refs.size());
    state.counters["objects"] = static_cast<double>(objects);
    Resources::ClearCache();
}
BENCHMARK(BM_BuildShippedTemplates)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// One template built over and over, as a stage builds its warriors, animals, bars and pooled rows: ten builds
// a round, from the file as read (the first of them reads it, the rest build from what was decoded).
void BM_BuildTemplateRepeatedly(benchmark::State& state, const char* path) {
    SetConsoleLogging(false);
    Resources::ClearCache();
    const PrefabRef prefab = Resources::TryLoad(path);
    if (!prefab) {
        state.SkipWithError("the template is missing");
        return;
    }
    World world;
    for (auto _ : state) {
        state.PauseTiming();
        Resources::ClearCache(); // what was decoded goes with it
        const PrefabRef fresh = Resources::TryLoad(path);
        state.ResumeTiming();
        std::vector<GameObject*> roots;
        for (int i = 0; i < 10; ++i) {
            TemplateBuilder builder(world);
            if (GameObject* g = builder.Build(*fresh.get(), nullptr, true)) roots.push_back(g);
        }
        state.PauseTiming();
        for (GameObject* g : roots) world.DestroyImmediate(*g);
        state.ResumeTiming();
    }
    Resources::ClearCache();
}
BENCHMARK_CAPTURE(BM_BuildTemplateRepeatedly, EnemyInfo, "Prefab/UI/UIEnemyInfo")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_BuildTemplateRepeatedly, EnemyAxe, "Prefab/Enemy/Enemy_Axe")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_BuildTemplateRepeatedly, Pig, "Prefab/Animal/Pig")->Unit(benchmark::kMicrosecond);

} // namespace
