/*
 * Holds a set of text values that become readable only some time after they are asked for, as if
 * they came over a network. Loading fills the values and the delay, Fetch starts the wait, Update
 * adds frame time to it, and GetString works once IsReady is true. Loading does not touch the
 * wait, and Reset clears both.
 */
#include "engine/platform/RemoteConfig.h"

#include "engine/platform/Log.h"
#include "engine/platform/PlatformServices.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace chiefdom {

void RemoteConfig::Configure(std::map<std::string, std::string, std::less<>> values, float readyAfterSeconds) {
    values_ = std::move(values);
    readyAfterSeconds_ = readyAfterSeconds;
}

void RemoteConfig::Reset() {
    values_.clear();
    readyAfterSeconds_ = 0.0f;
    fetched_ = false;
    waited_ = 0.0;
}

// A missing file is a valid, empty configuration with no delay, so callers get their default
// values right after Fetch instead of waiting forever.
bool RemoteConfig::LoadFile(const std::string& path) {
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) {
        Configure({}, 0.0f);
        Log(fmt::format("Remote config: no file {}; the configuration arrives with no values", path));
        return true;
    }
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    if (in) text << in.rdbuf();
    if (!in || in.bad()) {
        Configure({}, 0.0f);
        LogError(fmt::format("Remote config {}: the file cannot be read; the configuration arrives with no values",
                             path));
        return false;
    }
    return LoadText(text.str(), path);
}

bool RemoteConfig::LoadText(std::string_view text, std::string_view source) {
    // Every failure also replaces what was loaded before with an empty set and a zero delay, so no
    // old values linger.
    auto fail = [&](const std::string& why) {
        Configure({}, 0.0f);
        LogError(fmt::format("Remote config {}: {}; the configuration arrives with no values", source, why));
        return false;
    };
    nlohmann::json j;
    try {
        j = nlohmann::json::parse(text);
    } catch (const nlohmann::json::parse_error& e) {
        return fail(fmt::format("malformed JSON at byte {}", e.byte));
    }
    if (!j.is_object()) return fail("the top level must be an object");

    float delay = 0.0f;
    if (auto it = j.find("readyAfterSeconds"); it != j.end()) {
        if (!it->is_number()) return fail("\"readyAfterSeconds\" must be a number of seconds");
        delay = it->get<float>();
    }
    // The values may sit under "values" or directly at the top level; in the second case the loop
    // must skip the reserved names.
    const nlohmann::json* values = &j;
    if (auto it = j.find("values"); it != j.end()) {
        if (!it->is_object()) return fail("\"values\" must be an object of texts");
        values = &*it;
    }

    std::map<std::string, std::string, std::less<>> out;
    for (auto it = values->begin(); it != values->end(); ++it) {
        if (values == &j && (it.key() == "readyAfterSeconds" || it.key() == "values")) continue;
        const nlohmann::json& v = it.value();
        // Numbers and booleans are stored as their JSON text, so 3 becomes "3" and true becomes
        // "true". Null, arrays and objects are left out with a warning, and the other keys still
        // load.
        if (v.is_string()) out[it.key()] = v.get<std::string>();
        else if (v.is_number() || v.is_boolean()) out[it.key()] = v.dump();
        else
            LogWarning(fmt::format("Remote config {}: the value of \"{}\" is not a text; it is left out", source,
                                   it.key()));
    }
    Configure(std::move(out), delay);
    return true;
}

void RemoteConfig::Fetch() {
    // Repeated calls must not restart a wait that is already running.
    if (fetched_) return;
    fetched_ = true;
    waited_ = 0.0;
    if (readyAfterSeconds_ > 0.0f) EnsurePlatformServicePump();
}

bool RemoteConfig::IsReady() const {
    // A negative delay never becomes ready. The small margin absorbs rounding in the summed frame
    // times: with a delay of 2, a wait of 1.9999995 is enough.
    return fetched_ && readyAfterSeconds_ >= 0.0f && waited_ + 1e-6 >= readyAfterSeconds_;
}

std::string RemoteConfig::GetString(std::string_view key, std::string_view defaultValue) const {
    // Asking too early throws rather than returning the default, so callers must check IsReady
    // first.
    if (!IsReady()) throw RemoteConfigError("the remote configuration has not arrived");
    auto it = values_.find(key);
    return it == values_.end() ? std::string(defaultValue) : it->second;
}

void RemoteConfig::Update(float unscaledSeconds) {
    // Time before Fetch does not count towards the delay.
    if (fetched_ && unscaledSeconds > 0.0f) waited_ += unscaledSeconds;
}

RemoteConfig& RemoteConfigs() {
    static RemoteConfig config;
    return config;
}

} // namespace chiefdom
