#pragma once
// Helpers for the tests of the boot chain and the ad and analytics managers: fresh process-wide services, the
// analytics lines as JSON, and running a world until something happens.
#include "engine/core/World.h"
#include "engine/platform/AdMediation.h"
#include "engine/platform/AnalyticsService.h"
#include "engine/platform/PlatformServices.h"
#include "engine/platform/RemoteConfig.h"
#include "engine/platform/SettingsStore.h"
#include "engine/time/Time.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <vector>

namespace chiefdom::test {

// A quick local network: initialised at once, half a second of latency, short ads.
inline SimulatedAdNetwork::Settings QuickAds() {
    SimulatedAdNetwork::Settings s;
    s.initSeconds = 0.0f;
    s.loadLatencySeconds = 0.5f;
    s.interstitialSeconds = 5.0f;
    s.rewardedSeconds = 10.0f;
    s.networkName = "LocalNet";
    return s;
}

// Fresh services for one test: memory settings store, a simulated network, no remote values, analytics in memory.
inline void ResetServices(SimulatedAdNetwork::Settings ads = QuickAds()) {
    SetSettingsStore(std::make_unique<MemorySettingsStore>());
    Services() = {};
    Services().simulatedAds = ads;
    SetAdMediation(std::make_unique<SimulatedAdNetwork>(std::move(ads)));
    RemoteConfigs().Reset();
    AnalyticsEvents().Reset();
    Time::timeScale = 1.0f;
}

inline void ClearServices() {
    SetSettingsStore(nullptr);
    Services() = {};
    SetAdMediation(nullptr);
    RemoteConfigs().Reset();
    AnalyticsEvents().Reset();
    Time::timeScale = 1.0f;
}

inline SimulatedAdNetwork& Simulated() { return dynamic_cast<SimulatedAdNetwork&>(Ads()); }

// The analytics lines kept in memory, parsed.
inline std::vector<nlohmann::json> AnalyticsLines() {
    std::vector<nlohmann::json> out;
    for (const std::string& line : AnalyticsEvents().lines()) out.push_back(nlohmann::json::parse(line));
    return out;
}

inline std::vector<nlohmann::json> AnalyticsLinesOf(const std::string& event) {
    std::vector<nlohmann::json> out;
    for (auto& j : AnalyticsLines())
        if (j.value("event", "") == event) out.push_back(j);
    return out;
}

// Steps 1/60 s frames until `done` holds or `maxSeconds` of real time have passed; whether it held.
inline bool RunUntil(World& world, const std::function<bool()>& done, float maxSeconds) {
    const double end = Time::unscaledTime + maxSeconds;
    while (!done()) {
        if (Time::unscaledTime >= end) return false;
        world.Step(1.0f / 60.0f);
    }
    return true;
}

} // namespace chiefdom::test
