#include "game/Options.h"
#include "game/QuitSignals.h"
#include "game/RunExit.h"
#include "game/Script.h"
#include "game/StateDump.h"
#include "game/bot/BotSession.h"

#include "engine/assets/Resources.h"
#include "engine/core/World.h"
#include "engine/platform/Log.h"
#include "engine/platform/LogPlaces.h"
#include "engine/platform/Random.h"
#include "engine/platform/SettingsStore.h"
#include "engine/time/Time.h"
#include "engine/nav/NavGraph.h"
#include "engine/ui/Button.h"
#include "engine/ui/UISystem.h"
#include "game/flow/Boot.h"
#include "game/foundation/Singleton.h"
#include "game/flow/GamePlayManager.h"
#include "game/flow/StageManager.h"
#include "game/characters/Player.h"
#include "game/opponents/Animal.h"
#include "game/opponents/Dino.h"
#include "game/opponents/Enemy.h"
#include "game/stage/BuildRange.h"
#include "game/stage/Stage.h"
#include "game/stage/Item_Drop.h"
#include "game/stage/StageBuild.h"
#include "game/stage/StagePortal.h"
#include "game/stage/StageTribe.h"

#include <fmt/format.h>

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <limits>

#include <unistd.h>

namespace chiefdom {

namespace {

constexpr float kFrame = 1.0f / 60.0f;
// Where "nearest:dino" stops: inside the chief's throw, outside the 3.5 most dinosaurs strike from.
constexpr float kDinoFightReach = 5.0f;

// The chief and the stage's walking graph are asked for every frame a walk goes on: through the play
// manager and the stage, which hold them, rather than by a search of the world.
GameObject* FindChief(World& world) {
    if (GamePlayManager::IsInstance())
        if (Player* chief = GamePlayManager::instance()->Player()) return &chief->gameObject();
    auto players = world.FindGameObjectsWithTag("Player");
    return players.empty() ? nullptr : players.front();
}

NavGraph* FindGraph(World& world) {
    if (StageManager::IsInstance())
        if (Stage* stage = StageManager::instance()->CurrentStage())
            if (NavGraph* graph = stage->pathGraph.get()) return graph;
    return world.FindObjectOfType<NavGraph>();
}

struct SiteKey {
    int areaNo = 0;
    int id = 0;
    BuildType type = BuildType::None;
};

// "site:AREA:ID:BUILDTYPE", the build type by name or by number (site:1:1:Forge, site:1:1:2).
std::optional<SiteKey> ParseSiteTarget(const std::string& target) {
    SiteKey key;
    char kind[32] = {};
    char rest = 0;
    if (std::sscanf(target.c_str(), "site:%d:%d:%31[^: ]%c", &key.areaNo, &key.id, kind, &rest) != 3)
        return std::nullopt;
    const std::optional<BuildType> parsed = EnumParse<BuildType>(kind);
    if (!parsed || EnumName(*parsed).empty() || *parsed == BuildType::None) return std::nullopt;
    key.type = *parsed;
    return key;
}

// A site target: the middle of the site's range volume, close enough to stand inside it.
std::optional<std::pair<Vector3, float>> ResolveSiteTarget(World& world, const std::string& target) {
    constexpr float kSiteReach = 1.0f;
    const std::optional<SiteKey> key = ParseSiteTarget(target);
    if (!key) return std::nullopt;
    StageManager* stages = world.FindObjectOfType<StageManager>();
    Stage* stage = stages ? stages->CurrentStage() : nullptr;
    if (!stage) return std::nullopt;
    StageBuild* site = stage->GetStagBuild(key->areaNo, key->id, key->type);
    if (!site) return std::nullopt;
    Transform* range = site->BuildRange() ? &site->BuildRange()->transform() : &site->transform();
    return std::make_pair(range->position(), kSiteReach);
}

// "portal:N": the N-th stone portal of the live stage (1 is the first, in the stage's tree order); the walk
// ends on the stone, well inside its trigger.
std::optional<std::pair<Vector3, float>> ResolvePortalTarget(World& world, const std::string& target) {
    constexpr float kPortalReach = 0.5f;
    int n = 0;
    char rest = 0;
    if (std::sscanf(target.c_str(), "portal:%d%c", &n, &rest) != 1 || n < 1) return std::nullopt;
    StageManager* stages = world.FindObjectOfType<StageManager>();
    Stage* stage = stages ? stages->CurrentStage() : nullptr;
    if (!stage) return std::nullopt;
    std::vector<StagePortal*> portals = stage->GetComponentsInChildren<StagePortal>();
    if (static_cast<size_t>(n) > portals.size()) return std::nullopt;
    return std::make_pair(portals[static_cast<size_t>(n - 1)]->transform().position(), kPortalReach);
}

// "nearest:loot": the nearest dropped item still lying on the ground (armed, not being taken).
std::optional<std::pair<Vector3, float>> ResolveLootTarget(World& world) {
    constexpr float kLootReach = 0.5f;
    GameObject* chief = FindChief(world);
    if (!chief) return std::nullopt;
    const Vector3 from = chief->transform().position();
    const Item_Drop* best = nullptr;
    float bestDist = std::numeric_limits<float>::max();
    for (const Item_Drop* item : world.FindObjectsOfType<Item_Drop>()) {
        if (!item->IsInit() || item->isGet || item->remainTime <= 0.0f) continue;
        const float d = Vec3::DistanceXZ(from, item->transform().position());
        if (d < bestDist) {
            bestDist = d;
            best = item;
        }
    }
    if (!best) return std::nullopt;
    return std::make_pair(best->transform().position(), kLootReach);
}

// The nearest living creature of a kind; the walk ends `reach` from it, well inside the chief's attack range,
// where he stops to throw.
template <class Creature, class IsDead>
std::optional<std::pair<Vector3, float>> ResolveNearestLiving(World& world, IsDead isDead, float reach = 4.0f) {
    GameObject* chief = FindChief(world);
    if (!chief) return std::nullopt;
    const Vector3 from = chief->transform().position();
    const Creature* best = nullptr;
    float bestDist = std::numeric_limits<float>::max();
    for (const Creature* c : world.FindObjectsOfType<Creature>()) {
        if (isDead(*c)) continue;
        const float d = Vec3::DistanceXZ(from, c->transform().position());
        if (d < bestDist) {
            bestDist = d;
            best = c;
        }
    }
    if (!best) return std::nullopt;
    return std::make_pair(best->transform().position(), reach);
}

// "tribe:AREA:ID": the centre of that camp's range; the walk ends well inside the range, where the battle
// has started and the chief stands to throw.
std::optional<std::pair<Vector3, float>> ResolveTribeTarget(World& world, const std::string& target) {
    constexpr float kCampReach = 3.0f;
    int areaNo = 0, id = 0;
    char rest = 0;
    if (std::sscanf(target.c_str(), "tribe:%d:%d%c", &areaNo, &id, &rest) != 2) return std::nullopt;
    for (StageTribe* camp : world.FindObjectsOfType<StageTribe>())
        if (camp->TribeInfo().areaNo == areaNo && camp->TribeInfo().id == id)
            return std::make_pair(camp->Centre(), kCampReach);
    return std::nullopt;
}

// Whether a target is written in a form the runner knows; it may still not exist yet. Anything that is not a
// site or portal target reads as an object path or a tag.
bool IsTargetForm(const std::string& target) {
    if (target.rfind("site:", 0) == 0) return ParseSiteTarget(target).has_value();
    if (target.rfind("portal:", 0) == 0) {
        int n = 0;
        char rest = 0;
        return std::sscanf(target.c_str(), "portal:%d%c", &n, &rest) == 1 && n >= 1;
    }
    return !target.empty() && target != "nearest:";
}

std::optional<std::pair<Vector3, float>> ResolveTarget(World& world, const std::string& target) {
    constexpr float kReach = 0.75f;
    if (target.rfind("site:", 0) == 0) return ResolveSiteTarget(world, target);
    if (target.rfind("portal:", 0) == 0) return ResolvePortalTarget(world, target);
    if (target == "nearest:loot") return ResolveLootTarget(world);
    if (target == "nearest:animal") return ResolveNearestLiving<Animal>(world, [](const Animal& a) { return a.IsDie(); });
    if (target.rfind("tribe:", 0) == 0) return ResolveTribeTarget(world, target);
    if (target == "nearest:enemy") return ResolveNearestLiving<Enemy>(world, [](const Enemy& e) { return e.IsDie; });
    if (target == "nearest:dino")
        return ResolveNearestLiving<Dino>(world, [](const Dino& d) { return d.IsDie(); }, kDinoFightReach);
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

bool PrepareRun(const AppOptions& o, RunSetup& setup) {
    if (!o.logFile.empty() && !LogToFile(o.logFile)) return false;
    if (!o.assetDir.empty()) Assets::SetRoot(o.assetDir);
    if (!std::filesystem::is_directory(Assets::Root())) {
        std::cerr << "chiefdom: asset folder not found: " << Assets::Root() << "\n";
        return false;
    }
    // The templates are read while the script, the data folder and the save store are made ready.
    StartReadingGameFiles();
    if (!o.scriptFile.empty()) {
        std::error_code ec;
        if (std::filesystem::is_directory(o.scriptFile, ec)) {
            std::cerr << "chiefdom: --script names a folder, not a script: " << o.scriptFile << "\n";
            return false;
        }
        auto text = Assets::ReadFile(o.scriptFile);
        if (!text) {
            std::cerr << "chiefdom: cannot read script " << o.scriptFile << "\n";
            return false;
        }
        ScriptParseResult parsed = ParseScript(*text);
        if (!parsed.errors.empty()) {
            for (const auto& e : parsed.errors) std::cerr << o.scriptFile << ": " << e << "\n";
            return false;
        }
        setup.commands = std::move(parsed.commands);
    }
    setup.dataDir = o.dataDir.empty() ? DefaultDataDir() : o.dataDir;
    std::error_code ec;
    std::filesystem::create_directories(setup.dataDir, ec);
    // One game per data folder: a second one would load the same save and the last write of each record
    // would win, keeping value that was spent or paid in the other.
    // The save opens behind the boot: its file is made, set up and read while the scene is built, and
    // the first use of the store waits for it.
    SqliteSettingsStore::Options storeOptions = GameStoreOptions();
    storeOptions.openBehind = true;
    auto store = OpenSettingsStore(setup.dataDir, storeOptions);
    if (!store->LockedBy().empty()) {
        std::cerr << "chiefdom: another game (" << store->LockedBy() << ") is running on the data folder "
                  << setup.dataDir << "; one game per data folder\n";
        return false;
    }
    SetSettingsStore(std::move(store));
    if (o.hasSeed) Random::InitState(o.seed);
    Log(fmt::format("Run: data folder {}, seed {}", setup.dataDir, Random::Seed()));
    return true;
}

bool StartGame(World& world, const AppOptions& o, const RunSetup& setup) {
    BootOptions boot;
    boot.dataDir = setup.dataDir;
    boot.remoteConfigFile = o.remoteConfig;
    boot.servicesFile = o.servicesFile;
    // The lines of the save's opening, and those logged behind them, are out by the end of the boot, however
    // it ends.
    struct Release {
        ~Release() { ReleaseLogPlaces(); }
    } release;
    return BootGame(world, boot);
}

ScriptHooks MakeScriptHooks(World& world) {
    ScriptHooks hooks;
    hooks.chiefPosition = [&world]() -> std::optional<Vector3> {
        GameObject* chief = FindChief(world);
        if (!chief) return std::nullopt;
        return chief->transform().position();
    };
    hooks.resolveTarget = [&world](const std::string& t) { return ResolveTarget(world, t); };
    hooks.knownTarget = IsTargetForm;
    hooks.dumpState = [&world] { return DumpState(world); };
    // A button that is not up yet is waited for: asked quietly each frame, pressed once it can be.
    hooks.click = [&world](const std::string& path) {
        GameObject* g = world.FindByPath(path);
        if (!g) g = world.Find(path);
        Button* button = g ? g->GetComponent<Button>() : nullptr;
        if (!button || !button->IsInteractable()) return false;
        return ClickPath(world, path);
    };
    // Steer along the navmesh as a player follows the way around walls; straight on without a graph.
    hooks.reachable = [&world](const Vector3& from, const Vector3& to) {
        NavGraph* graph = FindGraph(world);
        std::vector<Vector3> corners;
        return !graph || graph->FindPath(from, to, corners);
    };
    hooks.steerPoint = [&world](const Vector3& from, const Vector3& to) {
        NavGraph* graph = FindGraph(world);
        std::vector<Vector3> corners;
        if (!graph || !graph->FindPath(from, to, corners)) return to;
        for (const Vector3& c : corners)
            if (Vec3::DistanceXZ(from, c) > 0.3f) return c;
        return to;
    };
    return hooks;
}

bot::SessionOptions BotSessionOptions(const AppOptions& o, const RunSetup& setup, bool progressBar) {
    bot::SessionOptions b;
    b.afterScript = o.bot;
    b.dataDir = setup.dataDir;
    b.seed = o.hasSeed ? o.seed : Random::Seed();
    b.progressBar = progressBar;
    return b;
}

int RunHeadless(const AppOptions& o) {
    InstallQuitSignals();
    RunSetup setup;
    if (!PrepareRun(o, setup)) return 2;
    const bool hasScript = !o.scriptFile.empty();
    int exitCode = 0;
    auto game = std::make_unique<World>();
    {
        World& world = *game;
        if (!StartGame(world, o, setup)) return 2;
        // The bar only on a terminal, and only when the bot plays the run; the log then goes to its file alone,
        // so its lines do not tear the bar.
        const bool bar = o.bot && isatty(STDERR_FILENO);
        if (bar && !o.logFile.empty()) SetConsoleLogging(false);
        bot::BotSession player(MakeScriptHooks(world), BotSessionOptions(o, setup, bar));
        ScriptRunner script(std::move(setup.commands), player.hooks());

        const double seconds = o.seconds >= 0 ? o.seconds : (hasScript || o.bot ? -1.0 : 10.0);
        // A script that sets the time scale to 0 and waits would never end: a clock that stands still for
        // an hour of frames ends the run, and so does a run past the longest one allowed.
        constexpr double kStall = 3600.0;
        double lastTime = Time::time;
        double lastMove = Time::unscaledTime;
        while (!QuitSignal()) {
            if (hasScript && !script.finished()) script.Tick();
            else if (player.afterScript()) player.Tick();
            if (script.quitRequested()) break;
            if (seconds >= 0 && Time::time + 1e-9 >= seconds) break;
            if (seconds < 0 && script.finished() && !player.afterScript()) break;
            if (player.afterScript() && player.done()) break;
            if (Time::time != lastTime) {
                lastTime = Time::time;
                lastMove = Time::unscaledTime;
            } else if (Time::unscaledTime - lastMove > kStall) {
                LogWarning(fmt::format("Headless run stopped at {:.1f} s of game time: the game clock stood still "
                                       "for {:.0f} s of frames (time scale {})",
                                       Time::time, kStall, Time::timeScale));
                break;
            }
            if (Time::time > kMaxRunSeconds) {
                LogWarning(fmt::format("Headless run stopped at {:.0f} s of game time, the longest run allowed",
                                       Time::time));
                break;
            }
            world.Step(kFrame);
        }
        if (QuitSignal()) Log(fmt::format("Headless run ended by signal {}", QuitSignal()));
        for (const auto& f : script.failures()) std::cerr << "expect failed: " << f << "\n";
        if (!script.failures().empty()) exitCode = 1;
        exitCode = player.Finish(exitCode);
        // Stored text is not always valid UTF-8: such bytes print as U+FFFD rather than end the run.
        if (o.dumpState)
            std::cout << DumpState(world).dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace)
                      << std::endl;
        // After the dump (which reads the managers as they played), before the game is torn down.
        ApplicationQuit();
    }
    return EndHeadlessRun(std::move(game), exitCode);
}

} // namespace chiefdom
