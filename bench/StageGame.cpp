/*
 * Boots the game on a temporary data folder, steps it at a fixed 60 frames a second and turns the
 * result into benchmark counters. The constructor writes a save, opens it as the process's store
 * and steps until play begins; a caller checks ready(), adds its characters, lets them settle and
 * then calls MeasuredStep once per iteration. Store, joystick and random generator are
 * process-wide, so only one StageGame may live at a time.
 */
#include "StageGame.h"

#include "engine/platform/Joystick.h"
#include "engine/platform/Log.h"
#include "engine/platform/Random.h"
#include "engine/platform/SettingsStore.h"
#include "game/characters/Player.h"
#include "game/data/AES256Cipher.h"
#include "game/flow/Boot.h"
#include "game/flow/GamePlayManager.h"
#include "game/flow/StageManager.h"
#include "game/opponents/Animal.h"
#include "game/stage/Stage.h"

#include <cstdlib>
#include <limits>
#include <map>

namespace chiefdom::bench {

namespace fs = std::filesystem;

namespace {

// The whole valley inside the side walls, clear of the start's sites.
constexpr float kGroundMinX = -27.0f, kGroundMaxX = 27.0f;
constexpr float kGroundMinZ = 14.0f, kGroundMaxZ = 160.0f;
// The chief stops this close to his prey: well inside his attack range.
constexpr float kHuntReach = 3.0f;
// And stands at most this long before looking for nearer prey.
constexpr float kStandAtMost = 3.0f;

std::map<std::string, std::string> AfterTutorialSave() {
    return {
        {"GameData", R"({"playArea":1,"stageLoop":0,"gold":0,"meat":0,"teeth":0,"gem":0})"},
        {"TutorialData", R"({"TutorialFinishDatas":[1]})"},
        {"TribeData", R"({"TribeDatas":[{"areaNo":1,"id":1}]})"},
        {"TribeOpenData", R"({"TribeOpenDatas":[1]})"},
        {"UnLockBuildingData",
         R"({"AreaUnLockBuildingDatas":[{"areaNo":1,"id":1,"buildType":1},{"areaNo":1,"id":1,"buildType":4}]})"},
        {"BuildingData", R"({"AreaBuildingDatas":[{"areaNo":1,"id":1,"buildType":1}]})"},
    };
}

// IsInstance comes first because the later checks go through the instance.
bool Playing() {
    return GamePlayManager::IsInstance() && GamePlayManager::instance()->IsStartPlay() &&
           GamePlayManager::instance()->Player();
}

} // namespace

// Only GameData is encrypted; the other entries are stored as plain JSON. The local store is
// closed on return, before the constructor opens the same folder again.
void StoreSaveAfterTheTutorial(const std::string& dir) {
    auto store = OpenSettingsStore(dir);
    for (const auto& [key, value] : AfterTutorialSave())
        store->SetString(key, key == "GameData" ? *AES256Cipher::TryEncrypt(value, SaveKey()) : value);
}

StageGame::StageGame() {
    SetConsoleLogging(false);
    std::string pattern = (fs::temp_directory_path() / "chiefdom-bench-stage-XXXXXX").string();
    // mkdtemp writes the final name into the pattern itself. On failure dir_ stays empty and
    // world_ null, so world() may be used only after ready() has returned true.
    if (!mkdtemp(pattern.data())) return;
    dir_ = pattern;
    StoreSaveAfterTheTutorial(dir_.string());
    SetSettingsStore(OpenSettingsStore(dir_.string()));
    Random::InitState(1);
    MainJoystick().Release();
    world_ = std::make_unique<World>();
    BootOptions boot;
    boot.dataDir = dir_.string();
    if (!BootGame(*world_, boot)) return;
    // Waits at most 660 frames, 11 seconds of game time, and stops as soon as play starts. The 60
    // frames after that let the stage settle and do not change ready_.
    for (int i = 0; i < 60 * 11 && !Playing(); ++i) world_->Step(kFrame);
    ready_ = Playing();
    for (int i = 0; i < 60; ++i) world_->Step(kFrame);
}

namespace {
// Runs on across all games in the process and is not reset between benchmarks.
long g_measuredFrames = 0;
}

// RegisterPopulation calls this from the same source file, so without noinline the call could be
// folded into its loop and lose its own symbol.
[[gnu::noinline]] void StageGame::MeasuredStep(Drive drive) {
    if (drive == Drive::Hunt) HuntStep();
    else Step();
    ++g_measuredFrames;
}

long StageGame::MeasuredFrames() { return g_measuredFrames; }

// The order matters: the world goes while its store is still set, and the store is dropped before
// its folder is deleted. The error code keeps a failed removal from throwing out of the
// destructor.
StageGame::~StageGame() {
    MainJoystick().Release();
    world_.reset();
    SetSettingsStore(nullptr);
    std::error_code ec;
    if (!dir_.empty()) fs::remove_all(dir_, ec);
    SetConsoleLogging(true);
}

Player* StageGame::chief() const { return Playing() ? GamePlayManager::instance()->Player() : nullptr; }

GameObject* StageGame::stage() const {
    Stage* s = StageManager::IsInstance() ? StageManager::instance()->CurrentStage() : nullptr;
    return s ? &s->gameObject() : nullptr;
}

void StageGame::Run(float seconds) {
    // Adding a half rounds to the nearest frame: 3 seconds gives 180 even if the division lands
    // just under it.
    for (int i = 0; i < static_cast<int>(seconds / kFrame + 0.5f); ++i) Step();
}

void StageGame::HuntStep() {
    Player* p = chief();
    if (!p) return Step();
    const Vector3 from = p->transform().position();
    const Animal* best = nullptr;
    float bestDist = std::numeric_limits<float>::max();
    for (const Animal* a : world_->FindObjectsOfType<Animal>()) {
        if (a->IsDie()) continue;
        const float d = Vec3::DistanceXZ(from, a->transform().position());
        if (d < bestDist) {
            bestDist = d;
            best = a;
        }
    }
    Joystick& stick = MainJoystick();
    // He stops at 3 units but moves on only past 6, so prey wandering about the edge does not make
    // him start and stop. After 3 seconds standing ends anyway, and the block below picks again in
    // the same frame: prey still within 3 units restarts the wait, farther prey is walked to.
    if (standing_) {
        stoodFor_ += kFrame;
        if (!best || bestDist > kHuntReach * 2.0f || stoodFor_ > kStandAtMost) standing_ = false;
    }
    if (!standing_ && best) {
        Vector3 d = best->transform().position() - from;
        d.y = 0.0f;
        if (glm::length(d) <= kHuntReach) {
            stick.Release();
            standing_ = true;
            stoodFor_ = 0.0f;
        } else {
            // The length is above kHuntReach here, so normalizing cannot divide by zero. World x
            // and z become the stick's x and y.
            d = glm::normalize(d);
            stick.SetTouched(true);
            stick.SetDirection(Vector2(d.x, d.z));
        }
    }
    Step();
}

Vector3 StageGame::RandomGroundPoint() const {
    // Braces evaluate left to right, so x is drawn before z and a given seed yields the same
    // points with any compiler.
    return {Random::Range(kGroundMinX, kGroundMaxX), 0.0f, Random::Range(kGroundMinZ, kGroundMaxZ)};
}

void ReportStatistics(benchmark::State& state, const World& world) {
    // The rate is kFrame times iterations over the measured time: frames costing 1 ms each give
    // about 16.7.
    state.counters["xRealTime"] = benchmark::Counter(kFrame, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["measuredFrames"] = static_cast<double>(StageGame::MeasuredFrames());
    for (const auto& [name, value] : world.Statistics()) state.counters[name] = value;
}

// Returns a value only so that the macro can register while initializing a static. The lambda
// captures by value because it runs long after this function has returned.
int RegisterPopulation(const char* name, SpawnFunction spawn, Drive drive, std::vector<int> counts) {
    for (int count : counts) {
        const std::string full = std::string("Population/") + name + "/" + std::to_string(count);
        benchmark::RegisterBenchmark(full.c_str(), [spawn, drive, count](benchmark::State& state) {
            // Built inside the lambda, so each run the library makes, including those that size
            // the iteration count, boots a new game outside the timed loop.
            StageGame game;
            if (!game.ready()) {
                state.SkipWithError("the shipped stage did not come up");
                return;
            }
            spawn(game, count);
            game.Run(3.0f);
            for (auto _ : state) game.MeasuredStep(drive);
            ReportStatistics(state, game.world());
        })->Unit(benchmark::kMicrosecond);
    }
    return 0;
}

} // namespace chiefdom::bench
