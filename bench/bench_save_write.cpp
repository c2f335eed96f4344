// The time a save write takes on the frame, spaced as in play: the chief pays one coin every 0.05 s into a
// site, each coin one paired write of the site's remainder and the wallet, into the on-disk store opened as
// the game opens it. Reported as p50/p99/max of the time the paying call takes, in microseconds, and the
// p99/max of the time until the coin is on disk (the store has nothing left unsaved), in milliseconds.
//
// The same file builds against stores that commit on the caller's thread (before saves moved off the frame)
// and against the game's writer-behind store, so the two can be measured side by side.
#include "engine/core/World.h"
#include "engine/platform/SettingsStore.h"
#include "game/data/UserDataManager.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace chiefdom;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kCoins = 1000;
constexpr auto kSpacing = std::chrono::milliseconds(50);

std::unique_ptr<SqliteSettingsStore> GameStore(const std::string& dir) {
#ifdef CHIEFDOM_SETTINGS_WRITE_BEHIND
    return OpenSettingsStore(dir, GameStoreOptions());
#else
    return OpenSettingsStore(dir);
#endif
}

double Percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    const size_t i = std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5));
    return v[i];
}

void BM_SaveWriteSpacedAsInPlay(benchmark::State& state) {
    std::string pattern = (fs::temp_directory_path() / "chiefdom-bench-save-XXXXXX").string();
    if (!mkdtemp(pattern.data())) return state.SkipWithError("no temp folder");
    const std::string dir = pattern;
    std::vector<double> micros;
    std::vector<double> toDisk;
    {
        auto owned = GameStore(dir);
        SqliteSettingsStore& store = *owned;
        SetSettingsStore(std::move(owned));
        World world;
        UserDataManager& user = world.CreateGameObject("UserDataManager").AddComponent<UserDataManager>();
        user.Load(nullptr);
        user.SetUnLockBuildingData(1, 1, BuildType::House);
        user.AddGold(kCoins * 4, false);
        int remain = kCoins * 4;
        for (auto _ : state) {
            micros.clear();
            micros.reserve(kCoins);
            auto next = Clock::now();
            for (int i = 0; i < kCoins; ++i) {
                std::this_thread::sleep_until(next);
                next += kSpacing;
                const auto t0 = Clock::now();
                user.PayBuildUnit(1, 1, BuildType::House, --remain, PriceType::Gold);
                const auto t1 = Clock::now();
                micros.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
                while (store.UnsavedCount() > 0 && Clock::now() < next)
                    std::this_thread::sleep_for(std::chrono::microseconds(200));
                toDisk.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
            }
        }
        SetSettingsStore(nullptr);
    }
    std::error_code ec;
    fs::remove_all(dir, ec);
    state.counters["p50_us"] = Percentile(micros, 0.50);
    state.counters["p99_us"] = Percentile(micros, 0.99);
    state.counters["max_us"] = Percentile(micros, 1.0);
    state.counters["disk_p99_ms"] = Percentile(toDisk, 0.99);
    state.counters["disk_max_ms"] = Percentile(toDisk, 1.0);
    state.counters["coins"] = static_cast<double>(micros.size());
}
BENCHMARK(BM_SaveWriteSpacedAsInPlay)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
