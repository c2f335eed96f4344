#pragma once
#include "game/Script.h"

#include <memory>
#include <string>
#include <vector>

namespace chiefdom {

class World;

struct AppOptions {
    bool headless = false;
    std::string dataDir;
    std::string assetDir;
    std::string remoteConfig;
    std::string servicesFile;
    std::string scriptFile;
    std::string logFile;
    std::string screenshot;
    double seconds = -1.0; // game time; <0: until the script ends
    bool dumpState = false;
    bool hasSeed = false;
    unsigned seed = 0;
    bool fullscreen = false;
    int msaa = 0; // samples per pixel; 0: the edge filter smooths instead
    int width = 540;
    int height = 960;
    bool bench = false;
    bool bot = false; // the automatic player takes over once the script (if any) is done
};

// What every front end sets up before the first frame: log, assets, save folder, seed, script.
struct RunSetup {
    std::string dataDir;
    std::vector<ScriptCommand> commands;
};
// False (with a message on stderr) for bad arguments or unreadable assets: exit code 2.
bool PrepareRun(const AppOptions& options, RunSetup& setup);
// Builds the game scene in `world` and starts the boot; false when the scene can't load.
bool StartGame(World& world, const AppOptions& options, const RunSetup& setup);
ScriptHooks MakeScriptHooks(World& world);
// The automatic player's settings for a run: its seed is the run's, its timeline goes beside the save.
namespace bot {
struct SessionOptions;
}
bot::SessionOptions BotSessionOptions(const AppOptions& options, const RunSetup& setup, bool progressBar);

// Headless run: exit 0 normal, 1 a script expect failed, 2 bad arguments or unreadable assets.
int RunHeadless(const AppOptions& options);
// Window run (client builds): the same exit codes; 3 when no window can be opened.
int RunWindow(const AppOptions& options);
bool WindowAvailable();
// The binary without the renderer runs the window through `chiefdom-window` beside it, with the same
// arguments; returns only if that binary is missing or cannot start.
void HandOverToWindow(char** argv);

} // namespace chiefdom
