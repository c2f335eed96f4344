#pragma once
// The credentials and options of the ad, analytics and attribution services, and the per-frame pump that
// drives the local services on real time.
//
// The settings come from an optional JSON file (services.json in the data folder), every field optional:
//   {"adSdkKey": "...", "interstitialUnitId": "...", "rewardedUnitId": "...", "bannerUnitId": "...",
//    "partnerNetwork": "...", "attributionToken": "...",
//    "attributionSecret": {"secretId": 1, "info": [1, 2, 3, 4]},
//    "simulatedAds": {"fillRate": 1, "loadLatencySeconds": 1, "initSeconds": 0, "networkName": "Simulated",
//                     "interstitialSeconds": 5, "rewardedSeconds": 15, "autoCloseSeconds": -1}}
// They are kept out of the settings store on purpose: the store is the player's save, which the tools list and
// export and the runner dumps in full. Log lines show credentials masked (MaskSecret) at most.
#include "engine/core/World.h"
#include "engine/platform/AdMediation.h"
#include "engine/platform/AnalyticsService.h"

#include <string>

namespace chiefdom {

struct ServiceSettings {
    std::string adSdkKey; // 86 characters when set; the local network needs none
    // A real network's units are 16 hexadecimal digits; these placeholders name the local network's units.
    std::string interstitialUnitId = "local-interstitial";
    std::string rewardedUnitId = "local-rewarded";
    std::string bannerUnitId = "local-banner";
    // The partner ad network as the mediation reports it in an ad's network name; empty: none (never matches).
    std::string partnerNetwork;
    std::string attributionToken; // 12 characters when set
    AttributionSecret attributionSecret;
    SimulatedAdNetwork::Settings simulatedAds;
};

// Reads the file over `out` (fields it lacks keep their values). A missing file is not an error (true); an
// unreadable or malformed one is logged with the file and place and leaves `out` as it was (false).
bool LoadServiceSettings(const std::string& path, ServiceSettings& out);

// The settings the game's services use.
ServiceSettings& Services();

struct PlatformServiceOptions {
    std::string dataDir;          // analytics.jsonl, remote_config.json and services.json live here
    std::string remoteConfigFile; // replaces <dataDir>/remote_config.json when set
    std::string servicesFile;     // replaces <dataDir>/services.json when set
};

// Sets the services up for one run of the game: reads the settings and the remote configuration, opens the
// analytics file, puts a fresh simulated ad network in place and adds the pump to the world. Logs what it used
// (credentials masked).
void SetUpPlatformServices(World& world, const PlatformServiceOptions& options);

// Steps the ad service and the remote configuration once a frame by the frame's real time. Added to a world by
// SetUpPlatformServices and by the services themselves when they get work (the current world's).
class PlatformServicePump final : public WorldSystem {
public:
    explicit PlatformServicePump(World&) {}
    void Update(World&) override;
};

// Makes sure the current world pumps the services.
void EnsurePlatformServicePump();

} // namespace chiefdom
