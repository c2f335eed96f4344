/*
 * Builds one JSON object per reported event and hands its text to Write, which appends it to the
 * open file or keeps it in memory. Line starts each object and takes the next seq_, so numbers
 * follow the order of the calls whichever place a line ends up in. Open and Close choose the
 * destination without touching the count or the stored lines; Reset clears those too.
 */
#include "engine/platform/AnalyticsService.h"

#include "engine/platform/Log.h"
#include "engine/time/Time.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <filesystem>
#include <fstream>

namespace chiefdom {

std::string_view AnalyticsAdActionName(AnalyticsAdAction action) {
    switch (action) {
    case AnalyticsAdAction::Clicked: return "clicked";
    case AnalyticsAdAction::Show: return "show";
    case AnalyticsAdAction::FailedShow: return "failed_show";
    case AnalyticsAdAction::RewardReceived: return "reward_received";
    case AnalyticsAdAction::Request: return "request";
    case AnalyticsAdAction::Loaded: return "loaded";
    }
    return "unknown";
}

std::string_view AnalyticsAdTypeName(AnalyticsAdType type) {
    switch (type) {
    case AnalyticsAdType::Video: return "video";
    case AnalyticsAdType::RewardedVideo: return "rewarded_video";
    case AnalyticsAdType::Playable: return "playable";
    case AnalyticsAdType::Interstitial: return "interstitial";
    case AnalyticsAdType::OfferWall: return "offer_wall";
    case AnalyticsAdType::Banner: return "banner";
    }
    return "unknown";
}

namespace {
// Every line starts with the run's counter and the real clock.
nlohmann::ordered_json Line(long seq, std::string_view event) {
    nlohmann::ordered_json j;
    j["seq"] = seq;
    // Rounds to whole milliseconds: 12.34567 becomes 12346 after scaling and rounding, then
    // 12.346.
    j["time"] = std::round(Time::unscaledTime * 1000.0) / 1000.0;
    j["event"] = event;
    return j;
}
} // namespace

std::string MaskSecret(std::string_view value) {
    if (value.empty()) return "(empty)";
    // The length counts bytes. Nine is the shortest length that shows a prefix, and five bytes
    // then stay hidden.
    if (value.size() <= 8) return fmt::format("\u2026({})", value.size());
    return fmt::format("{}\u2026({})", value.substr(0, 4), value.size());
}

bool AnalyticsService::Open(const std::string& path) {
    // Closing first means a failed Open leaves the service without a file instead of still writing
    // to the previous one.
    Close();
    std::error_code ec;
    const std::filesystem::path file(path);
    // The error code keeps a failure here from throwing; it shows up when the file is opened
    // below. A bare file name has no folder to create.
    if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ec);
    // Only tests that the path can be written, creating the file if needed; Write opens its own
    // stream. Append mode keeps the lines already there, and binary mode keeps '\n' a single byte
    // on every platform.
    std::ofstream out(file, std::ios::app | std::ios::binary);
    if (!out) {
        LogWarning(fmt::format("Analytics: cannot open {} for appending; events stay in memory", path));
        return false;
    }
    path_ = path;
    open_ = true;
    writeFailureLogged_ = false;
    return true;
}

void AnalyticsService::Close() {
    path_.clear();
    open_ = false;
}

void AnalyticsService::Reset() {
    Close();
    initialized_ = false;
    attributionStarted_ = false;
    writeFailureLogged_ = false;
    // The next line is numbered 1 again, and written() reads 0 until then.
    seq_ = 0;
    lines_.clear();
}

void AnalyticsService::Write(const std::string& text) {
    if (open_) {
        std::ofstream out(path_, std::ios::app | std::ios::binary);
        // The flush forces buffered text out, so a write error is seen here and not lost when the
        // stream is destroyed. On failure the line falls through to lines_, and since open_ stays
        // true the next event tries the file again.
        if (out << text << '\n' && out.flush()) return;
        if (!writeFailureLogged_) {
            LogWarning(fmt::format("Analytics: writing to {} failed; later events stay in memory", path_));
            writeFailureLogged_ = true;
        }
    }
    lines_.push_back(text);
}

void AnalyticsService::Initialize() {
    if (initialized_) return;
    initialized_ = true;
    Write(Line(++seq_, "session_start").dump());
}

void AnalyticsService::AdEvent(AnalyticsAdAction action, AnalyticsAdType type, std::string_view network,
                               std::string_view placement) {
    nlohmann::ordered_json j = Line(++seq_, "ad");
    j["action"] = AnalyticsAdActionName(action);
    j["adType"] = AnalyticsAdTypeName(type);
    j["network"] = network;
    j["placement"] = placement;
    Write(j.dump());
}

void AnalyticsService::AdRevenue(std::string_view format, std::string_view adUnit, std::string_view network,
                                 std::string_view placement, double revenue) {
    nlohmann::ordered_json j = Line(++seq_, "ad_revenue");
    j["format"] = format;
    j["adUnit"] = MaskSecret(adUnit);
    j["network"] = network;
    j["placement"] = placement;
    j["revenue"] = revenue;
    Write(j.dump());
}

void AnalyticsService::CustomEvent(std::string_view name, const std::map<std::string, std::string>& parameters) {
    nlohmann::ordered_json j = Line(++seq_, "custom");
    j["name"] = name;
    // Created before the loop so that an event without parameters still carries an empty object.
    // The map's order makes the keys come out sorted.
    j["parameters"] = nlohmann::ordered_json::object();
    for (const auto& [k, v] : parameters) j["parameters"][k] = v;
    Write(j.dump());
}

void AnalyticsService::AdNetworkStarted(std::string_view network) {
    nlohmann::ordered_json j = Line(++seq_, "ad_network_start");
    j["network"] = network;
    Write(j.dump());
}

void AnalyticsService::StartAttribution(const AttributionConfig& config) {
    // Unlike Initialize, this has no guard: each call writes another line.
    attributionStarted_ = true;
    nlohmann::ordered_json j = Line(++seq_, "attribution_start");
    j["environment"] = config.environment;
    j["appToken"] = MaskSecret(config.appToken);
    j["logLevel"] = config.logLevel;
    j["sendInBackground"] = config.sendInBackground;
    j["appSecretSet"] = config.secret.IsSet();
    Write(j.dump());
}

AnalyticsService& AnalyticsEvents() {
    static AnalyticsService service;
    return service;
}

} // namespace chiefdom
