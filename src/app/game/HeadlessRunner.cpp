#include "game/Options.h"
#include "game/Script.h"
#include "game/StateDump.h"

#include "engine/assets/Resources.h"
#include "engine/core/World.h"
#include "engine/platform/Log.h"
#include "engine/platform/Random.h"
#include "engine/platform/SettingsStore.h"
#include "engine/time/Time.h"
#include "game/flow/Boot.h"

#include <fmt/format.h>

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <limits>

namespace chiefdom {

namespace {

constexpr float kFrame = 1.0f / 60.0f;

GameObject* FindChief(World& world) {
    auto players = world.FindGameObjectsWithTag("Player");
    return players.empty() ? nullptr : players.front();
}

std::optional<std::pair<Vector3, float>> ResolveTarget(World& world, const std::string& target) {
    constexpr float kReach = 0.75f;
    if (target.rfind("nearest:", 0) == 0) {
        std::string tag = target.substr(8);
        GameObject* chief = FindChief(world);
        if (!chief) return std::nullopt;
        Vector3 from = chief->transform().position();
        GameObject* best = nullptr;
        float bestDist = std::numeric_limits<float>::max();
        for (GameObject* g : world.FindGameObjectsWithTag(tag)) {
            float d = Vec3::DistanceXZ(from, g->transform().position());
            if (d < bestDist) {
                bestDist = d;
                best = g;
            }
        }
        if (!best) return std::nullopt;
        return std::make_pair(best->transform().position(), kReach);
    }
    GameObject* g = world.FindByPath(target);
    if (!g) g = world.Find(target);
    if (!g) return std::nullopt;
    return std::make_pair(g->transform().position(), kReach);
}

} // namespace

int RunHeadless(const AppOptions& o) {
    if (!o.logFile.empty() && !LogToFile(o.logFile)) return 2;
    if (!o.assetDir.empty()) Assets::SetRoot(o.assetDir);
    if (!std::filesystem::is_directory(Assets::Root())) {
        std::cerr << "chiefdom: asset folder not found: " << Assets::Root() << "\n";
        return 2;
    }

    std::vector<ScriptCommand> commands;
    if (!o.scriptFile.empty()) {
        auto text = Assets::ReadFile(o.scriptFile);
        if (!text) {
            std::cerr << "chiefdom: cannot read script " << o.scriptFile << "\n";
            return 2;
        }
        ScriptParseResult parsed = ParseScript(*text);
        if (!parsed.errors.empty()) {
            for (const auto& e : parsed.errors) std::cerr << o.scriptFile << ": " << e << "\n";
            return 2;
        }
        commands = std::move(parsed.commands);
    }

    std::string dataDir = o.dataDir.empty() ? DefaultDataDir() : o.dataDir;
    std::error_code ec;
    std::filesystem::create_directories(dataDir, ec);
    SetSettingsStore(OpenSettingsStore(dataDir));
    if (o.hasSeed) Random::InitState(o.seed);
    Log(fmt::format("Headless run: data folder {}, seed {}", dataDir, Random::Seed()));

    int exitCode = 0;
    {
        World world;
        BootOptions boot;
        boot.dataDir = dataDir;
        boot.remoteConfigFile = o.remoteConfig;
        if (!BootGame(world, boot)) return 2;

        ScriptHooks hooks;
        hooks.chiefPosition = [&world]() -> std::optional<Vector3> {
            GameObject* chief = FindChief(world);
            if (!chief) return std::nullopt;
            return chief->transform().position();
        };
        hooks.resolveTarget = [&world](const std::string& t) { return ResolveTarget(world, t); };
        hooks.dumpState = [&world] { return DumpState(world); };
        ScriptRunner script(std::move(commands), hooks);

        const bool hasScript = !o.scriptFile.empty();
        const double seconds = o.seconds >= 0 ? o.seconds : (hasScript ? -1.0 : 10.0);
        // A script that sets the time scale to 0 and waits would never end: bound real frames too.
        const double maxUnscaled = (seconds > 0 ? seconds * 20.0 : 0.0) + 7200.0;
        while (true) {
            if (hasScript && !script.finished()) script.Tick();
            if (script.quitRequested()) break;
            if (seconds >= 0 && Time::time + 1e-9 >= seconds) break;
            if (seconds < 0 && script.finished()) break;
            if (Time::unscaledTime > maxUnscaled) {
                LogWarning("Headless run stopped: the game clock did not advance (time scale 0?)");
                break;
            }
            world.Step(kFrame);
        }
        for (const auto& f : script.failures()) std::cerr << "expect failed: " << f << "\n";
        if (!script.failures().empty()) exitCode = 1;
        if (o.dumpState) std::cout << DumpState(world).dump(2) << std::endl;
    }
    return exitCode;
}

} // namespace chiefdom
