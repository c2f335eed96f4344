#pragma once
#include <string>

namespace chiefdom {

struct AppOptions {
    bool headless = false;
    std::string dataDir;
    std::string assetDir;
    std::string remoteConfig;
    std::string scriptFile;
    std::string logFile;
    std::string screenshot;
    double seconds = -1.0; // game time; <0: until the script ends
    bool dumpState = false;
    bool hasSeed = false;
    unsigned seed = 0;
    bool fullscreen = false;
    int width = 540;
    int height = 960;
    bool bench = false;
};

// Headless run: exit 0 normal, 1 a script expect failed, 2 bad arguments or unreadable assets.
int RunHeadless(const AppOptions& options);

} // namespace chiefdom
