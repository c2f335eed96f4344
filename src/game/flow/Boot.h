#pragma once
// The game's entry for every front end: builds the game scene, sets up the platform services and starts the
// start-up chain.
#include <string>

namespace chiefdom {

class World;

struct BootOptions {
    std::string dataDir;          // folder of settings.db, analytics.jsonl, remote_config.json, services.json
    std::string remoteConfigFile; // overrides <dataDir>/remote_config.json when set
    std::string servicesFile;     // overrides <dataDir>/services.json (ad, analytics credentials) when set
};

// Starts reading the game scene and the templates it names on worker threads, so that the boot finds them
// parsed; the boot starts it itself when nobody did before.
void StartReadingGameFiles();

// False when the game scene cannot be loaded (the error is logged).
bool BootGame(World& world, const BootOptions& options);

} // namespace chiefdom
