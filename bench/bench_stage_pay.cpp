// The frame cost of the shipped stage while the chief walks and while he pays into a site: the game booted in
// this process on a save with a long gold site offered, every paid coin a commit to the on-disk store (behind
// the frame, as the game writes).
#include "engine/assets/Resources.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/platform/Joystick.h"
#include "engine/platform/SettingsStore.h"
#include "game/characters/Player.h"
#include "game/data/AES256Cipher.h"
#include "game/data/UserDataManager.h"
#include "game/flow/Boot.h"
#include "game/flow/GamePlayManager.h"
#include "game/flow/StageManager.h"
#include "game/stage/BuildRange.h"
#include "game/stage/Stage.h"
#include "game/stage/StageBuild.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

namespace {

using namespace chiefdom;
namespace fs = std::filesystem;

constexpr float kFrame = 1.0f / 60.0f;
constexpr int kGold = 10000000;

class BenchFolder {
public:
    BenchFolder() {
        std::string pattern = (fs::temp_directory_path() / "chiefdom-bench-pay-XXXXXX").string();
        if (mkdtemp(pattern.data())) path_ = pattern;
    }
    ~BenchFolder() {
        std::error_code ec;
        if (!path_.empty()) fs::remove_all(path_, ec);
    }
    std::string str() const { return path_.string(); }
    bool Ok() const { return !path_.empty(); }

private:
    fs::path path_;
};

constexpr int kHousePrice = 100000000;

// A copy of the shipped assets whose first house asks a price that outlasts any run (a stored remainder
// above a site's price is refused as damaged, so the price itself must be long).
std::string LongPricedAssets(const std::string& dir) {
    const fs::path assets = fs::path(dir) / "assets";
    fs::copy(CHIEFDOM_ASSET_DIR, assets, fs::copy_options::recursive);
    const fs::path stage = assets / "Resources" / "Stage" / "Stage_1.json";
    std::ifstream in(stage);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    const std::string from = "\"buildRequireCount\": 30";
    if (const size_t at = text.find(from); at != std::string::npos)
        text.replace(at, from.size(), "\"buildRequireCount\": " + std::to_string(kHousePrice));
    std::ofstream(stage) << text;
    return assets.string();
}

// After the tutorial, area 1 open, its house offered with a price that outlasts any run, a full wallet.
void PrepareSave(const std::string& dir) {
    auto store = OpenSettingsStore(dir);
    const std::string wallet = R"({"playArea":1,"stageLoop":0,"gold":)" + std::to_string(kGold) +
                               R"(,"meat":0,"teeth":0,"gem":0})";
    store->SetString("GameData", *AES256Cipher::TryEncrypt(wallet, SaveKey()));
    store->SetString("TutorialData", R"({"TutorialFinishDatas":[1]})");
    store->SetString("TribeData", R"({"TribeDatas":[{"areaNo":1,"id":1}]})");
    store->SetString("TribeOpenData", R"({"TribeOpenDatas":[1]})");
    store->SetString("UnLockBuildingData", R"({"AreaUnLockBuildingDatas":[{"areaNo":1,"id":1,"buildType":1}]})");
    store->SetString("BuildRemainData",
                     R"({"AreaBuildRemainDatas":[{"areaNo":1,"id":1,"buildType":1,"remainCount":)" +
                         std::to_string(kHousePrice) + "}]}");
}

class Game {
public:
    Game() {
        if (!folder_.Ok()) return;
        PrepareSave(folder_.str());
        Assets::SetRoot(LongPricedAssets(folder_.str()));
        SetSettingsStore(OpenSettingsStore(folder_.str(), GameStoreOptions())); // as the game opens it
        world_ = std::make_unique<World>();
        BootOptions boot;
        boot.dataDir = folder_.str();
        if (!BootGame(*world_, boot)) return;
        for (int i = 0; i < 60 * 10 && !Chief(); ++i) world_->Step(kFrame);
        for (int i = 0; i < 60 * 2; ++i) world_->Step(kFrame); // play has started and settled
    }
    ~Game() {
        MainJoystick().Release();
        world_.reset();
        SetSettingsStore(nullptr);
        Assets::SetRoot(CHIEFDOM_ASSET_DIR);
    }
    Player* Chief() const {
        GamePlayManager* gp = GamePlayManager::IsInstance() ? GamePlayManager::instance() : nullptr;
        return gp && gp->IsStartPlay() ? gp->Player() : nullptr;
    }
    StageBuild* House() const {
        Stage* stage = StageManager::IsInstance() ? StageManager::instance()->CurrentStage() : nullptr;
        return stage ? stage->GetStagBuild(1, 1, BuildType::House) : nullptr;
    }
    void Steer(const Vector3& to) {
        Vector3 d = to - Chief()->transform().position();
        d.y = 0.0f;
        if (glm::length(d) < 0.5f) {
            MainJoystick().Release();
            return;
        }
        d = glm::normalize(d);
        MainJoystick().SetTouched(true);
        MainJoystick().SetDirection(Vector2(d.x, d.z));
    }
    void Step() { world_->Step(kFrame); }

private:
    BenchFolder folder_;
    std::unique_ptr<World> world_;
};

// The chief walks up and down the first area's path.
void BM_StageFrameWalking(benchmark::State& state) {
    Game game;
    if (!game.Chief()) return state.SkipWithError("the game did not reach play");
    const Vector3 ends[2] = {Vector3(0, 0, 6), Vector3(0, 0, 26)};
    int leg = 0;
    for (auto _ : state) {
        if (Vec3::DistanceXZ(game.Chief()->transform().position(), ends[leg]) < 0.6f) leg ^= 1;
        game.Steer(ends[leg]);
        game.Step();
    }
    MainJoystick().Release();
}
BENCHMARK(BM_StageFrameWalking)->Unit(benchmark::kMicrosecond);

// The chief stands in the house site and pays a coin every 0.05 s (every third frame), each one stored.
void BM_StageFramePaying(benchmark::State& state) {
    Game game;
    StageBuild* house = game.House();
    if (!game.Chief() || !house || !house->BuildRange()) return state.SkipWithError("the game did not reach play");
    const Vector3 range = house->BuildRange()->transform().position();
    for (int i = 0; i < 60 * 15 && Vec3::DistanceXZ(game.Chief()->transform().position(), range) > 0.6f; ++i) {
        game.Steer(range);
        game.Step();
    }
    MainJoystick().Release();
    for (int i = 0; i < 60; ++i) game.Step(); // the site wait is over, coins are flowing
    const int goldBefore = UserDataManager::instance()->Gold();
    for (auto _ : state) game.Step();
    const int paid = goldBefore - UserDataManager::instance()->Gold();
    state.counters["coins"] = paid;
    state.counters["coins_per_frame"] = benchmark::Counter(paid, benchmark::Counter::kAvgIterations);
    // A coin goes every third frame: the one-frame run the library starts with may pay none.
    if (paid == 0 && state.iterations() >= 6)
        state.SkipWithError("nothing was paid: is the tuning (GameConfigManager) in the game scene?");
}
BENCHMARK(BM_StageFramePaying)->Unit(benchmark::kMicrosecond);

} // namespace
