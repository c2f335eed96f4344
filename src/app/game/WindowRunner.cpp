#include "game/Options.h"
#include "game/StateDump.h"

#include "engine/core/World.h"
#include "engine/platform/Log.h"
#include "engine/time/Time.h"

#include <iostream>

#ifdef CHIEFDOM_CLIENT
#include "render/GameWindow.h"
#endif

namespace chiefdom {

#ifdef CHIEFDOM_CLIENT

bool WindowAvailable() { return true; }

int RunWindow(const AppOptions& o) {
    RunSetup setup;
    if (!PrepareRun(o, setup)) return 2;
    const bool hasScript = !o.scriptFile.empty();
    const bool capture = !o.screenshot.empty();
    int exitCode = 0;
    {
        GameWindow window;
        WindowOptions wo;
        wo.width = o.width;
        wo.height = o.height;
        wo.fullscreen = o.fullscreen;
        wo.hidden = capture || o.bench;
        wo.screenshotDir = setup.dataDir;
        if (!window.Open(wo)) {
            std::cerr << "chiefdom: no window could be opened (is there a display?)\n";
            return 3;
        }
        World world;
        if (!StartGame(world, o, setup)) return 2;
        ScriptRunner script(std::move(setup.commands), MakeScriptHooks(world));

        if (o.bench) {
            // Let the stage come up, then measure drawing and stepping together.
            while (Time::time < 3.0) world.Step(1.0f / 60.0f);
            BenchResult r = RenderBench(window, world, 600);
            std::cout << "frames " << r.frames << "  fps " << r.fps << "  mean " << r.meanMs << " ms  p50 "
                      << r.p50Ms << " ms  p95 " << r.p95Ms << " ms  max " << r.maxMs << " ms  meshes " << r.meshes
                      << "\n";
            return 0;
        }

        // Timed and scripted runs step fixed frames so they play the same as headless ones.
        const bool fixed = capture || hasScript || o.seconds >= 0;
        while (window.PumpEvents(world)) {
            if (hasScript && !script.finished()) script.Tick();
            if (script.quitRequested()) break;
            if (o.seconds >= 0 && Time::time + 1e-9 >= o.seconds) break;
            if (o.seconds < 0 && hasScript && script.finished()) break;
            if (!window.paused()) world.Step(fixed ? 1.0f / 60.0f : window.FrameSeconds());
            // Under a software renderer a long capture would spend its time drawing frames nobody sees.
            if (!capture || Time::frameCount % 6 == 0) window.Render(world);
        }
        if (capture) {
            window.Render(world);
            if (!window.SavePng(o.screenshot)) {
                std::cerr << "chiefdom: could not write " << o.screenshot << "\n";
                exitCode = 2;
            }
        }
        for (const auto& f : script.failures()) std::cerr << "expect failed: " << f << "\n";
        if (!script.failures().empty()) exitCode = 1;
        if (o.dumpState)
            std::cout << DumpState(world).dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace)
                      << std::endl;
    }
    return exitCode;
}

#else

bool WindowAvailable() { return false; }
int RunWindow(const AppOptions&) {
    std::cerr << "chiefdom: this build has no window\n";
    return 3;
}

#endif

} // namespace chiefdom
