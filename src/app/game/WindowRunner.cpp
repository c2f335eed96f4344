#include "game/Options.h"
#include "game/QuitSignals.h"
#include "game/StateDump.h"
#include "game/bot/BotSession.h"

#include "engine/core/World.h"
#include "engine/platform/Log.h"
#include "engine/time/Time.h"
#include "game/foundation/Singleton.h"

#include <filesystem>
#include <iostream>
#include <system_error>

#include <unistd.h>

#ifdef CHIEFDOM_CLIENT
#include "engine/assets/Resources.h"
#include "engine/platform/Audio.h"
#include "game/data/UserDataManager.h"
#include "game/flow/GamePlayManager.h"
#include "game/services/AdManager.h"
#include "render/GameWindow.h"
#include "render/MixerAudio.h"
#endif

namespace chiefdom {

#ifdef CHIEFDOM_CLIENT

bool WindowAvailable() { return true; }

namespace {

// The sound setting is the save's sound state (0: on); the window follows it once play starts and
// stores every change made with the mute key or the pause screen.
class SoundSetting {
public:
    void Follow(WindowInput& input) {
        UserDataManager* save = UserDataManager::IsInstance() ? UserDataManager::instance() : nullptr;
        if (!save) return;
        if (!applied_ && GamePlayManager::IsInstance() && GamePlayManager::instance()->IsStartPlay()) {
            Audio().SetMuted(save->GetSoundState() != 0);
            applied_ = true;
        }
        if (input.TakeMuteToggle()) {
            const bool muted = !Audio().Muted();
            Audio().SetMuted(muted);
            save->SetSoundState(muted ? 1 : 0);
        }
    }

private:
    bool applied_ = false;
};

} // namespace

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
        wo.pauseButton = true;
        wo.msaa = o.msaa;
        if (!window.Open(wo)) {
            std::cerr << "chiefdom: no window could be opened (is there a display?)\n";
            return 3;
        }
        SetAudioService(OpenMixerAudio(Assets::PathOf("Sound/Cues.json")));
        struct SilenceAtEnd {
            ~SilenceAtEnd() { SetAudioService(nullptr); }
        } silence;
        SoundSetting sound;
        InstallQuitSignals(); // after the window and sound libraries set up their own handlers
        World world;
        if (!StartGame(world, o, setup)) return 2;
        bot::BotSession player(MakeScriptHooks(world), BotSessionOptions(o, setup, false));
        ScriptRunner script(std::move(setup.commands), player.hooks());

        if (o.bench) {
            // Let the stage come up (and a script bring the moment to measure: a battle, a fight), then
            // measure drawing and stepping together while the script goes on.
            while (Time::time < 3.0 || (hasScript && !script.finished() && Time::time < 600.0)) {
                if (hasScript && !script.finished()) script.Tick();
                world.Step(1.0f / 60.0f);
            }
            BenchResult r = RenderBench(window, world, 600);
            std::cout << "frames " << r.frames << "  fps " << r.fps << "  mean " << r.meanMs << " ms  p50 "
                      << r.p50Ms << " ms  p95 " << r.p95Ms << " ms  max " << r.maxMs << " ms  meshes " << r.meshes
                      << "\n";
            // What each system did in the last frame.
            std::cout << "render.drawCalls " << r.drawCalls << "\n";
            for (const auto& [name, value] : world.Statistics()) std::cout << name << " " << value << "\n";
            ApplicationQuit();
            return 0;
        }

        // Timed and scripted runs step fixed frames so they play the same as headless ones.
        const bool fixed = capture || hasScript || o.bot || o.seconds >= 0;
        // Every way out (the window closed, Esc twice, the script or --seconds done, a signal) leaves this loop
        // and reaches the quit handler below.
        while (!QuitSignal() && window.PumpEvents(world)) {
            sound.Follow(window.input());
            if (hasScript && !script.finished()) script.Tick();
            else if (player.afterScript()) player.Tick();
            if (script.quitRequested()) break;
            if (o.seconds >= 0 && Time::time + 1e-9 >= o.seconds) break;
            if (o.seconds < 0 && hasScript && script.finished() && !player.afterScript()) break;
            if (player.afterScript() && player.done()) break;
            if (!window.paused()) world.Step(fixed ? 1.0f / 60.0f : window.FrameSeconds());
            // The ad break and the ads cover the whole game, the pause button included.
            window.SetPauseButton(!AdManager::CoversScreen());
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
        exitCode = player.Finish(exitCode);
        if (o.dumpState)
            std::cout << DumpState(world).dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace)
                      << std::endl;
        // After the last picture and the dump, before the game is torn down.
        ApplicationQuit();
    }
    FinishQuitSignal();
    return exitCode;
}

void HandOverToWindow(char**) {}

#else

bool WindowAvailable() { return false; }
int RunWindow(const AppOptions&) {
    std::cerr << "chiefdom: this build has no window\n";
    return 3;
}

void HandOverToWindow(char** argv) {
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return;
    const std::string window = (self.parent_path() / "chiefdom-window").string();
    if (::access(window.c_str(), X_OK) != 0) return;
    ::execv(window.c_str(), argv);
}

#endif

} // namespace chiefdom
