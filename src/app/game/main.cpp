#include "game/Options.h"

#include "engine/platform/Log.h"

#include <CLI/CLI.hpp>

#include <iostream>

int main(int argc, char** argv) {
    chiefdom::AppOptions o;
    CLI::App app{"Chiefdom: a one-thumb builder-brawler"};
    app.add_flag("--headless", o.headless, "Run without a window at a fixed 1/60 s frame");
    app.add_option("--data-dir", o.dataDir, "Folder of the save (default: $XDG_DATA_HOME/chiefdom)");
    app.add_option("--assets", o.assetDir, "Asset folder (default: the game's assets/)");
    app.add_option("--remote-config", o.remoteConfig, "Remote configuration file (default: <data-dir>/remote_config.json)");
    app.add_option("--services", o.servicesFile, "Ad and analytics settings file (default: <data-dir>/services.json)");
    app.add_option("--script", o.scriptFile, "Scripted input, one command a line");
    app.add_option("--seconds", o.seconds, "Game seconds to run (default: until the script ends)");
    app.add_flag("--dump-state", o.dumpState, "Print the game state as JSON at the end");
    app.add_option("--log", o.logFile, "Write the engine's log to this file");
    auto* seed = app.add_option("--seed", o.seed, "Seed of the random generator");
    app.add_option("--screenshot", o.screenshot, "Save a PNG of the last frame (window mode)");
    app.add_flag("--fullscreen", o.fullscreen, "Open the window full screen");
    std::string size;
    app.add_option("--size", size, "Window size WxH (default 540x960)");
    app.add_flag("--bench", o.bench, "Report frames per second of the window");
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        return app.exit(e) == 0 ? 0 : 2;
    }
    o.hasSeed = seed->count() > 0;
    if (!size.empty() && std::sscanf(size.c_str(), "%dx%d", &o.width, &o.height) != 2) {
        std::cerr << "chiefdom: --size takes WxH, for example 540x960\n";
        return 2;
    }
    if (o.headless) return chiefdom::RunHeadless(o);
    if (!chiefdom::WindowAvailable()) chiefdom::HandOverToWindow(argv); // returns only when there is none
    if (!chiefdom::WindowAvailable()) {
        std::cerr << "chiefdom: this build has no window; running headless\n";
        return chiefdom::RunHeadless(o);
    }
    return chiefdom::RunWindow(o);
}
