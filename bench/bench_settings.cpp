// Cost of settings writes: every set outside a scope is a commit of its own.
#include "engine/platform/SettingsStore.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Both the number of distinct keys and the writes in one iteration, so the items-processed totals
// multiply by it.
constexpr int kSetsPerIteration = 10000;

class BenchFolder {
public:
    BenchFolder() {
        std::string pattern = (fs::temp_directory_path() / "chiefdom-bench-settings-XXXXXX").string();
        // mkdtemp fills in the X's in place, so the path is taken only once it succeeds; on
        // failure path_ stays empty, which Ok() and the destructor test.
        if (mkdtemp(pattern.data())) path_ = pattern;
    }
    ~BenchFolder() {
        // With an error_code, a failed removal does not throw out of the destructor.
        std::error_code ec;
        if (!path_.empty()) fs::remove_all(path_, ec);
    }
    std::string File() const { return (path_ / "settings.db").string(); }
    bool Ok() const { return !path_.empty(); }

private:
    fs::path path_;
};

// Gives k0 to k9999, built ahead of the timed loop so that formatting keys is not measured.
std::vector<std::string> MakeKeys() {
    std::vector<std::string> keys;
    keys.reserve(kSetsPerIteration);
    for (int i = 0; i < kSetsPerIteration; ++i) keys.push_back(fmt::format("k{}", i));
    return keys;
}

// About the size of a save record.
std::string MakeValue(int round) {
    return fmt::format("{{\"round\":{},\"gold\":123456,\"teeth\":789,\"list\":[1,2,3,4,5,6,7,8,9,10],\"pad\":\"{}\"}}",
                       round, std::string(120, 'x'));
}

void BM_SettingsSet10000(benchmark::State& state) {
    // Declared before the store, so the store is destroyed first and the folder removed after it.
    BenchFolder folder;
    if (!folder.Ok()) return state.SkipWithError("no temp folder");
    chiefdom::SqliteSettingsStore store(folder.File());
    if (!store.IsOpen()) return state.SkipWithError("store did not open");
    const auto keys = MakeKeys();
    int round = 0;
    for (auto _ : state) {
        // Later iterations overwrite the same keys; the new round number makes each value differ
        // from the one stored before.
        const std::string value = MakeValue(round++);
        for (const std::string& key : keys) benchmark::DoNotOptimize(store.SetString(key, value));
    }
    // Three iterations count as 30,000 items, giving a rate per set.
    state.SetItemsProcessed(state.iterations() * kSetsPerIteration);
}
BENCHMARK(BM_SettingsSet10000)->Unit(benchmark::kMillisecond);

void BM_SettingsSet10000InOneScope(benchmark::State& state) {
    BenchFolder folder;
    if (!folder.Ok()) return state.SkipWithError("no temp folder");
    chiefdom::SqliteSettingsStore store(folder.File());
    if (!store.IsOpen()) return state.SkipWithError("store did not open");
    const auto keys = MakeKeys();
    int round = 0;
    for (auto _ : state) {
        const std::string value = MakeValue(round++);
        auto tx = store.BeginTransaction();
        for (const std::string& key : keys) store.SetString(key, value);
        // Committing inside the loop puts its cost in the measured time, once per 10,000 sets.
        if (!tx.Commit()) return state.SkipWithError("commit failed");
    }
    state.SetItemsProcessed(state.iterations() * kSetsPerIteration);
}
BENCHMARK(BM_SettingsSet10000InOneScope)->Unit(benchmark::kMillisecond);

} // namespace
