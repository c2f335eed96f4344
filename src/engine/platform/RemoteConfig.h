#pragma once
// The remote configuration that the analytics service fetches when it starts: string values by key, readable
// once the configuration has arrived.
//
// Locally the values come from a JSON file (remote_config.json in the data folder, or the runner's
// --remote-config file), in either form:
//   {"readyAfterSeconds": 3, "values": {"ABTest": "B", "InterTimeB": "45"}}
//   {"ABTest": "B", "InterTimeB": "45"}
// readyAfterSeconds counts real (unscaled) seconds from Fetch() (the analytics start); it defaults to 0 (ready
// at once) and a negative value means the configuration never arrives. Numbers and true/false among the values
// are kept as their JSON text ("45"). No file at all: the configuration arrives at once with no values.
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>

namespace chiefdom {

// Reading a configuration that has not arrived.
class RemoteConfigError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class RemoteConfig {
public:
    // Replaces the values and the delay; the fetch state is kept.
    void Configure(std::map<std::string, std::string, std::less<>> values, float readyAfterSeconds = 0.0f);
    // Reads the file. A missing file gives no values and no delay (true); an unreadable or malformed one is
    // logged with the file and place, leaves no values and no delay, and returns false.
    bool LoadFile(const std::string& path);
    // Parses text in the file's format; `source` names it in log lines.
    bool LoadText(std::string_view text, std::string_view source);
    // Forgets values, delay and fetch state.
    void Reset();

    // The analytics service starts the fetch; the values arrive readyAfterSeconds later. A second call does
    // not restart the wait.
    void Fetch();
    bool IsFetching() const { return fetched_; }
    bool IsReady() const;
    // The value, or `defaultValue` for a key the configuration lacks. Throws RemoteConfigError before the
    // configuration has arrived.
    std::string GetString(std::string_view key, std::string_view defaultValue = "") const;
    float ReadyAfterSeconds() const { return readyAfterSeconds_; }
    size_t size() const { return values_.size(); }

    // Advances the wait by real time; called once a frame by PlatformServicePump.
    void Update(float unscaledSeconds);

private:
    std::map<std::string, std::string, std::less<>> values_;
    float readyAfterSeconds_ = 0.0f;
    bool fetched_ = false;
    double waited_ = 0.0;
};

// The configuration the game reads.
RemoteConfig& RemoteConfigs();

} // namespace chiefdom
