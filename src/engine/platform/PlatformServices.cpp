/*
 * Loads the service settings from JSON and brings the ad network, remote configuration and
 * analytics to a fresh state for a run. SetUpPlatformServices works out the file paths, has
 * LoadServiceSettings parse and check the settings, publishes the result through Services(), and
 * then builds or reloads the services in turn. Parsing goes into copies that are assigned only
 * once everything has passed, so one bad field rejects the whole settings file. After that the
 * pump in the world moves the ads and the remote configuration forward each frame.
 */
#include "engine/platform/PlatformServices.h"

#include "engine/platform/Log.h"
#include "engine/platform/RemoteConfig.h"
#include "engine/time/Time.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace chiefdom {

namespace {

// Reads the fields of `j` into `out` where present; the first problem becomes `error` ("at /path: why").
class FieldReader {
public:
    // Only a reference to the JSON is kept, so the parsed document must outlive the reader.
    FieldReader(const nlohmann::json& j, std::string where) : j_(j), where_(std::move(where)) {}

    // An absent key counts as success and leaves `out` alone, which is how defaults survive; false
    // means only that the value has the wrong type. The number readers below follow the same rule.
    bool Text(const char* key, std::string& out) {
        auto it = j_.find(key);
        if (it == j_.end()) return true;
        if (!it->is_string()) return Fail(key, "expected a text");
        out = it->get<std::string>();
        return true;
    }
    bool Number(const char* key, float& out) {
        auto it = j_.find(key);
        if (it == j_.end()) return true;
        if (!it->is_number()) return Fail(key, "expected a number");
        out = it->get<float>();
        return true;
    }
    bool Number(const char* key, double& out) {
        auto it = j_.find(key);
        if (it == j_.end()) return true;
        if (!it->is_number()) return Fail(key, "expected a number");
        out = it->get<double>();
        return true;
    }
    bool Integer(const char* key, int& out) {
        auto it = j_.find(key);
        if (it == j_.end()) return true;
        // The test looks at how the number was written: 5 passes, while 5.0 is parsed as floating
        // point and refused.
        if (!it->is_number_integer()) return Fail(key, "expected a whole number");
        out = it->get<int>();
        return true;
    }
    bool Fail(std::string_view key, std::string_view why) {
        // Later failures do not replace the first one. With where_ "/simulatedAds" and key
        // "fillRate" the text begins "at /simulatedAds/fillRate:"; at the top level where_ is
        // empty and the place is just "/key".
        if (error.empty()) error = fmt::format("at {}/{}: {}", where_, key, why);
        return false;
    }

    std::string error;

private:
    const nlohmann::json& j_;
    std::string where_;
};

// Fills a local secret and assigns it at the end, so a failure halfway through the four numbers
// leaves `out` untouched. Both members are optional, but "info" must have exactly four entries
// when it is given.
bool ReadSecret(const nlohmann::json& j, AttributionSecret& out, std::string& error) {
    if (!j.is_object()) {
        error = "at /attributionSecret: expected an object {\"secretId\": N, \"info\": [a, b, c, d]}";
        return false;
    }
    AttributionSecret s;
    if (auto it = j.find("secretId"); it != j.end()) {
        if (!it->is_number_integer()) {
            error = "at /attributionSecret/secretId: expected a whole number";
            return false;
        }
        s.secretId = it->get<std::int64_t>();
    }
    if (auto it = j.find("info"); it != j.end()) {
        if (!it->is_array() || it->size() != 4) {
            error = "at /attributionSecret/info: expected four whole numbers";
            return false;
        }
        std::uint32_t* parts[4] = {&s.info1, &s.info2, &s.info3, &s.info4};
        for (size_t i = 0; i < 4; ++i) {
            const auto& v = (*it)[i];
            // The parser marks only non-negative whole numbers as unsigned, so -1 and 1.5 stop
            // here. The value is compared at 64 bits before narrowing; otherwise 4294967296 would
            // silently become 0.
            if (!v.is_number_unsigned() || v.get<std::uint64_t>() > 0xffffffffull) {
                error = fmt::format("at /attributionSecret/info/{}: expected a number from 0 to 4294967295", i);
                return false;
            }
            *parts[i] = static_cast<std::uint32_t>(v.get<std::uint64_t>());
        }
    }
    out = s;
    return true;
}

// An empty directory gives an empty path, which callers take as "no file". Joining it anyway would
// name a file in the working directory.
std::string Join(const std::string& dir, const char* file) {
    return dir.empty() ? std::string() : (std::filesystem::path(dir) / file).string();
}

} // namespace

bool LoadServiceSettings(const std::string& path, ServiceSettings& out) {
    std::error_code ec;
    if (path.empty() || !std::filesystem::exists(path, ec)) return true;
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    if (in) text << in.rdbuf();
    if (!in) {
        LogError(fmt::format("Service settings {}: the file cannot be read; the defaults stay", path));
        return false;
    }
    nlohmann::json j;
    try {
        j = nlohmann::json::parse(text.str());
    } catch (const nlohmann::json::parse_error& e) {
        LogError(fmt::format("Service settings {}: malformed JSON at byte {}; the defaults stay", path, e.byte));
        return false;
    }
    if (!j.is_object()) {
        LogError(fmt::format("Service settings {}: the top level must be an object; the defaults stay", path));
        return false;
    }

    // Work on a copy that starts from the caller's values: fields missing from the file keep them,
    // and the early return on an error discards everything read so far.
    ServiceSettings s = out;
    FieldReader r(j, "");
    // The && chain stops at the first field of the wrong type. Its result is not needed, because
    // the reader's error text tells whether it failed.
    r.Text("adSdkKey", s.adSdkKey) && r.Text("interstitialUnitId", s.interstitialUnitId) &&
        r.Text("rewardedUnitId", s.rewardedUnitId) && r.Text("bannerUnitId", s.bannerUnitId) &&
        r.Text("partnerNetwork", s.partnerNetwork) && r.Text("attributionToken", s.attributionToken);
    std::string error = r.error;
    if (error.empty())
        if (auto it = j.find("attributionSecret"); it != j.end()) ReadSecret(*it, s.attributionSecret, error);
    // Each section is read only while no error has been found, so the log names the first problem
    // in reading order.
    if (error.empty())
        if (auto it = j.find("simulatedAds"); it != j.end()) {
            if (!it->is_object()) {
                error = "at /simulatedAds: expected an object";
            } else {
                SimulatedAdNetwork::Settings& a = s.simulatedAds;
                FieldReader ar(*it, "/simulatedAds");
                ar.Number("fillRate", a.fillRate) && ar.Number("loadLatencySeconds", a.loadLatencySeconds) &&
                    ar.Number("initSeconds", a.initSeconds) && ar.Text("networkName", a.networkName) &&
                    ar.Number("interstitialSeconds", a.interstitialSeconds) &&
                    ar.Number("rewardedSeconds", a.rewardedSeconds) &&
                    ar.Number("autoCloseSeconds", a.autoCloseSeconds) &&
                    ar.Number("revenuePerImpression", a.revenuePerImpression) &&
                    ar.Text("rewardLabel", a.rewardLabel) && ar.Integer("rewardAmount", a.rewardAmount) &&
                    ar.Number("bannerHeight", a.bannerHeight) && ar.Number("bannerRetrySeconds", a.bannerRetrySeconds);
                error = ar.error;
                // Both ends are allowed: 0 and 1 pass, while 1.5 rejects the file, including the
                // fields that were read correctly.
                if (error.empty() && (a.fillRate < 0.0f || a.fillRate > 1.0f))
                    error = "at /simulatedAds/fillRate: expected a share from 0 to 1";
            }
        }
    if (!error.empty()) {
        LogError(fmt::format("Service settings {}: {}; the defaults stay", path, error));
        return false;
    }
    out = std::move(s);
    return true;
}

ServiceSettings& Services() {
    static ServiceSettings settings;
    return settings;
}

// The order matters: the settings are read first because the ad network is built from them, and
// the summary is logged last because it reports the remote configuration and the analytics path as
// they ended up.
void SetUpPlatformServices(World& world, const PlatformServiceOptions& options) {
    const std::string servicesFile = options.servicesFile.empty() ? Join(options.dataDir, "services.json")
                                                                  : options.servicesFile;
    const std::string remoteFile = options.remoteConfigFile.empty() ? Join(options.dataDir, "remote_config.json")
                                                                    : options.remoteConfigFile;
    const std::string analyticsFile = Join(options.dataDir, "analytics.jsonl");

    ServiceSettings settings;
    std::error_code ec;
    // Only a file the caller named is worth a warning. The one in the data folder is optional, and
    // LoadServiceSettings accepts its absence silently.
    if (!options.servicesFile.empty() && !std::filesystem::exists(options.servicesFile, ec))
        LogWarning(fmt::format("Service settings: no file {}; the defaults stay", options.servicesFile));
    // The result can be ignored: on failure `settings` still holds its defaults, the reason has
    // been logged, and setup goes on with them.
    LoadServiceSettings(servicesFile, settings);
    Services() = settings;

    SetAdMediation(std::make_unique<SimulatedAdNetwork>(settings.simulatedAds));

    RemoteConfig& remote = RemoteConfigs();
    // The object is shared by the whole process, so the values, the fetched flag and the elapsed
    // wait of an earlier run are cleared before loading. If no path is known, it stays like this:
    // no values and no delay, ready as soon as it is fetched.
    remote.Reset();
    if (!remoteFile.empty()) {
        if (!options.remoteConfigFile.empty() && !std::filesystem::exists(options.remoteConfigFile, ec))
            LogWarning(fmt::format("Remote config: no file {}", options.remoteConfigFile));
        remote.LoadFile(remoteFile);
    }

    AnalyticsService& analytics = AnalyticsEvents();
    analytics.Reset();
    // Without a data folder there is no path, nothing is opened, and the summary below reports
    // "memory".
    if (!analyticsFile.empty()) analytics.Open(analyticsFile);

    // Called for its effect of adding the pump to the world; the returned system is not needed.
    world.GetSystem<PlatformServicePump>();

    const auto& a = settings.simulatedAds;
    // Credentials pass through MaskSecret, and the attribution secret is reduced to whether it is
    // set. Keep it so for any credential added here, since log lines may also go to a file.
    Log(fmt::format("Services: ad SDK key {}, ad units {} / {} / {}, partner network \"{}\", attribution token {}, "
                    "attribution secret {}",
                    MaskSecret(settings.adSdkKey), MaskSecret(settings.interstitialUnitId),
                    MaskSecret(settings.rewardedUnitId), MaskSecret(settings.bannerUnitId), settings.partnerNetwork,
                    MaskSecret(settings.attributionToken), settings.attributionSecret.IsSet() ? "set" : "(empty)"));
    Log(fmt::format("Services: simulated ad network \"{}\", fill {}, load latency {} s, init {} s; remote config {} "
                    "({} values, {}); analytics to {}",
                    a.networkName, a.fillRate, a.loadLatencySeconds, a.initSeconds,
                    remoteFile.empty() ? "(none)" : remoteFile, remote.size(),
                    remote.ReadyAfterSeconds() < 0.0f ? std::string("never arrives")
                                                      : fmt::format("arrives {} s after the analytics start",
                                                                    remote.ReadyAfterSeconds()),
                    analytics.path().empty() ? "memory" : analytics.path()));
}

// Both services get the same unscaled step, so their waits do not follow the game's time scale.
void PlatformServicePump::Update(World&) {
    Ads().Update(Time::unscaledDeltaTime);
    RemoteConfigs().Update(Time::unscaledDeltaTime);
}

// Does nothing when there is no current world. RemoteConfig::Fetch relies on this to get its delay
// counted down.
void EnsurePlatformServicePump() {
    if (World* world = World::current()) world->GetSystem<PlatformServicePump>();
}

} // namespace chiefdom
