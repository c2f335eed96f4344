#pragma once
// The analytics service: every event the game reports becomes one JSON object on its own line, appended to a
// file (analytics.jsonl in the data folder). Without an open file the lines are kept in memory (lines()).
//
// Each line carries "seq" (1, 2, ... within the run), "time" (real seconds since the world started) and
// "event"; the rest depends on the event. Credentials never reach the file: the attribution start records
// its token masked and never its secret.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace chiefdom {

enum class AnalyticsAdAction : std::int32_t { Clicked, Show, FailedShow, RewardReceived, Request, Loaded };
enum class AnalyticsAdType : std::int32_t { Video, RewardedVideo, Playable, Interstitial, OfferWall, Banner };
std::string_view AnalyticsAdActionName(AnalyticsAdAction action); // "show", "reward_received", ...
std::string_view AnalyticsAdTypeName(AnalyticsAdType type);       // "interstitial", "rewarded_video", ...

// The attribution service's app secret: an identifier and four 32-bit numbers.
struct AttributionSecret {
    std::int64_t secretId = 0;
    std::uint32_t info1 = 0, info2 = 0, info3 = 0, info4 = 0;
    bool IsSet() const { return secretId != 0 || info1 != 0 || info2 != 0 || info3 != 0 || info4 != 0; }
};

struct AttributionConfig {
    std::string appToken;
    std::string environment = "production";
    bool allowSuppressLogLevel = true;
    std::string logLevel = "info";
    bool sendInBackground = true;
    AttributionSecret secret;
};

class AnalyticsService {
public:
    // Appends to this file from now on (creating it and its folder). False (logged) when it cannot be opened;
    // lines then stay in memory.
    bool Open(const std::string& path);
    void Close();
    const std::string& path() const { return path_; }
    // Closes the file and forgets the lines and the start state.
    void Reset();

    // The analytics service's own start (a "session_start" line). Once per run; later calls do nothing.
    void Initialize();
    bool IsInitialized() const { return initialized_; }

    void AdEvent(AnalyticsAdAction action, AnalyticsAdType type, std::string_view network, std::string_view placement);
    // Impression-level revenue reported by the ad-mediation service.
    void AdRevenue(std::string_view format, std::string_view adUnit, std::string_view network,
                   std::string_view placement, double revenue);
    // A custom event with text parameters.
    void CustomEvent(std::string_view name, const std::map<std::string, std::string>& parameters = {});
    // The ad network's own start.
    void AdNetworkStarted(std::string_view network);
    // The attribution service's start.
    void StartAttribution(const AttributionConfig& config);
    bool IsAttributionStarted() const { return attributionStarted_; }

    // The lines written while no file was open (all lines, when none ever was).
    const std::vector<std::string>& lines() const { return lines_; }
    long written() const { return seq_; }

private:
    void Write(const std::string& line);

    std::string path_;
    bool open_ = false;
    bool initialized_ = false;
    bool attributionStarted_ = false;
    bool writeFailureLogged_ = false;
    long seq_ = 0;
    std::vector<std::string> lines_;
};

// The service the game reports to.
AnalyticsService& AnalyticsEvents();

// At most a hint of a credential for log lines: its first 4 characters and its length ("abcd…(86)"); a value
// of 8 characters or fewer shows none of them ("…(6)"), an empty one reads "(empty)".
std::string MaskSecret(std::string_view value);

} // namespace chiefdom
