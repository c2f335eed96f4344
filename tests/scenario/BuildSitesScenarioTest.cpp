// Building sites on the shipped stage: the game booted headless from a prepared save, the chief walked into
// a site by the joystick, paying as a player would; restarts and hard kills in between.
#include "scenario/Harness.h"
#include "scenario/InProcessGame.h"
#include "scenario/SaveFixture.h"
#include "support/Processes.h"

#include "engine/assets/Resources.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/platform/Joystick.h"
#include "engine/platform/SettingsStore.h"
#include "engine/time/Time.h"
#include "engine/ui/Renderers.h"
#include "engine/ui/Text.h"
#include "game/characters/Player.h"
#include "game/data/AES256Cipher.h"
#include "game/data/GameConfigManager.h"
#include "game/data/UserDataManager.h"
#include "game/flow/Boot.h"
#include "game/flow/GamePlayManager.h"
#include "game/flow/StageManager.h"
#include "game/stage/BuildRange.h"
#include "game/stage/Item_Drop.h"
#include "game/stage/Stage.h"
#include "game/stage/StageBuild.h"
#include "game/ui/UIGlobal.h"
#include "game/ui/UIManager.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <functional>
#include <csignal>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

namespace chiefdom {
namespace {

using nlohmann::json;
using scenario::AfterTutorial;
using scenario::BuiltRecord;
using scenario::FindSite;
using scenario::PrepareSave;
using scenario::RemainRecord;
using scenario::RunGame;
using scenario::RunResult;
using scenario::SiteKey;
using scenario::TempDir;

constexpr float kFrame = 1.0f / 60.0f;

const char* kPayAtHouse = "wait 2\nwalk_to site:1:1:House 10\nstand 4\n";

TEST(BuildSitesScenario, PriceThreeWithTwoGoldPaysTwoThenOneCoinAfterARestartCompletesTheSite) {
    TempDir dir;
    auto save = AfterTutorial(2);
    save["UnLockBuildingData"] = json{{"AreaUnLockBuildingDatas", {SiteKey(1, 1, BuildType::House)}}}.dump();
    save["BuildRemainData"] = json{{"AreaBuildRemainDatas", {{{"areaNo", 1}, {"id", 1}, {"buildType", 1}, {"remainCount", 3}}}}}.dump();
    PrepareSave(dir.str(), save);

    RunResult first = RunGame(dir.str(), kPayAtHouse);
    ASSERT_EQ(first.exitCode, 0) << first.err;
    const json* house = FindSite(first.state, 1, 1, "House");
    ASSERT_NE(house, nullptr) << first.out;
    EXPECT_EQ((*house)["state"], "unlocked");
    const int price = (*house)["price"];
    EXPECT_GE(price, 3) << "the authored price; the save had 3 of it left";
    EXPECT_EQ((*house)["remaining"], 1);
    EXPECT_EQ((*house)["paid"], price - 1);
    EXPECT_EQ(first.state["wallet"]["gold"], 0);
    EXPECT_EQ(RemainRecord(first.state["records"], 1, 1, BuildType::House), 1);
    EXPECT_FALSE(BuiltRecord(first.state["records"], 1, 1, BuildType::House));

    // The game starts again on what was stored: the panel's count is the stored remainder.
    RunResult second = RunGame(dir.str(), "wait 2\n");
    ASSERT_EQ(second.exitCode, 0) << second.err;
    house = FindSite(second.state, 1, 1, "House");
    ASSERT_NE(house, nullptr);
    EXPECT_EQ((*house)["price"], price);
    EXPECT_EQ((*house)["remaining"], 1);
    EXPECT_EQ((*house)["paid"], price - 1) << "the same figure before and after the restart";

    auto wallet = AfterTutorial(1);
    PrepareSave(dir.str(), {{"GameData", wallet["GameData"]}});
    RunResult third = RunGame(dir.str(), kPayAtHouse);
    ASSERT_EQ(third.exitCode, 0) << third.err;
    house = FindSite(third.state, 1, 1, "House");
    ASSERT_NE(house, nullptr);
    EXPECT_EQ((*house)["state"], "built");
    EXPECT_EQ((*house)["remaining"], 0);
    EXPECT_EQ((*house)["paid"], price);
    EXPECT_EQ(third.state["wallet"]["gold"], 0);
    EXPECT_TRUE(BuiltRecord(third.state["records"], 1, 1, BuildType::House));
    EXPECT_EQ(RemainRecord(third.state["records"], 1, 1, BuildType::House), 0);
}

TEST(BuildSitesScenario, LeavingTheRangeMidPaymentStopsItAndKeepsWhatWasPaid) {
    TempDir dir;
    auto save = AfterTutorial(500);
    save["UnLockBuildingData"] = json{{"AreaUnLockBuildingDatas", {SiteKey(1, 1, BuildType::House)}}}.dump();
    save["BuildRemainData"] = json{{"AreaBuildRemainDatas", {{{"areaNo", 1}, {"id", 1}, {"buildType", 1}, {"remainCount", 400}}}}}.dump();
    PrepareSave(dir.str(), save);
    TempDir assetsDir;
    const std::string assets = scenario::AssetsWithSitePrice(assetsDir.path(), 1, 1, "House", 400);

    RunResult r = RunGame(dir.str(), "wait 2\nwalk_to site:1:1:House 10\nstand 1\nstick 1 0 2\nstand 3\n",
                          {"--assets", assets});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const json* house = FindSite(r.state, 1, 1, "House");
    ASSERT_NE(house, nullptr);
    const int paid = 400 - (*house)["remaining"].get<int>(); // this run's coins
    EXPECT_GT(paid, 0);
    // At most 20 coins a second while inside (walking in, standing 1 s, walking out): staying on for the last
    // 3 s would have added 60 more.
    EXPECT_LE(paid, 60) << "payment went on after the chief left";
    EXPECT_EQ((*house)["state"], "unlocked");
    EXPECT_EQ(RemainRecord(r.state["records"], 1, 1, BuildType::House), 400 - paid);
    EXPECT_EQ(r.state["wallet"]["gold"], 500 - paid);
}

// ---- hard kills in the middle of a long payment ----

struct Ledger {
    int gold = 0;
    int remain = 0;
    bool readable = true;
    std::string problem;
};

// Reads the store the killed game left behind: every record must parse, the wallet must decrypt.
Ledger ReadLedger(const std::string& dataDir, int price) {
    Ledger l;
    auto store = OpenSettingsStore(dataDir);
    if (!store || !store->IsOpen()) return {0, 0, false, "the store does not open"};
    l.remain = price;
    for (const std::string& key : store->Keys()) {
        std::string value = store->GetString(key);
        if (key == "GameData") {
            auto plain = AES256Cipher::TryDecrypt(value, SaveKey());
            if (!plain) return {0, 0, false, "the wallet does not decrypt"};
            value = *plain;
        }
        json j = json::parse(value, nullptr, false);
        if (j.is_discarded()) return {0, 0, false, key + " is not JSON: " + value};
        if (key == "GameData") l.gold = j.value("gold", 0);
        if (key == "BuildRemainData")
            for (const json& e : j["AreaBuildRemainDatas"])
                if (e["areaNo"] == 1 && e["id"] == 1 && e["buildType"] == static_cast<int>(BuildType::House))
                    l.remain = e["remainCount"].get<int>();
    }
    return l;
}

TEST(BuildSitesScenario, HardKillsDuringALongGoldPaymentNeverLoseOrMintAUnit) {
    TempDir dir;
    // Enough that no round runs out: the headless game pays thousands of coins a second of real time.
    constexpr int kGold = 200000;
    constexpr int kPrice = 1000000;
    auto save = AfterTutorial(kGold);
    save["UnLockBuildingData"] = json{{"AreaUnLockBuildingDatas", {SiteKey(1, 1, BuildType::House)}}}.dump();
    save["BuildRemainData"] =
        json{{"AreaBuildRemainDatas", {{{"areaNo", 1}, {"id", 1}, {"buildType", 1}, {"remainCount", kPrice}}}}}.dump();
    PrepareSave(dir.str(), save);
    TempDir assetsDir;
    const std::string assets = scenario::AssetsWithSitePrice(assetsDir.path(), 1, 1, "House", kPrice);
    scenario::WriteFile(dir.path() / "pay.txt", "wait 2\nwalk_to site:1:1:House 10\nstand 100000\n");

    std::mt19937 rng(20240611u);
    std::uniform_int_distribution<int> killAfterMs(0, 400);
    int lastGold = kGold;
    int roundsKilledMidPayment = 0; // paid something and still had gold to pay when killed
    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        pid_t pid = test::SpawnQuietly({scenario::ChiefdomBinary(), "--headless", "--data-dir", dir.str(), "--assets",
                                        assets, "--script", (dir.path() / "pay.txt").string()});
        ASSERT_GT(pid, 0);
        // Boot time varies with the machine's load: wait until coins flow, then kill at a random moment.
        for (int waited = 0; waited < 60000; waited += 20) {
            Ledger now = ReadLedger(dir.str(), kPrice);
            if (now.readable && now.gold < lastGold) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(killAfterMs(rng)));
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);

        Ledger l = ReadLedger(dir.str(), kPrice);
        ASSERT_TRUE(l.readable) << l.problem;
        // The remainder and the wallet are stored in one commit: their sum holds exactly.
        EXPECT_EQ(l.gold + (kPrice - l.remain), kGold) << "gold " << l.gold << ", remaining " << l.remain;
        EXPECT_LE(l.gold, lastGold);
        if (l.gold < lastGold && l.gold > 0) ++roundsKilledMidPayment;
        lastGold = l.gold;
    }
    EXPECT_GE(roundsKilledMidPayment, 3) << "too few rounds were killed while paying; last gold " << lastGold;
}

// ---- in-process play: the chief carries meat ----

// The shipped game booted in this process, with meat to hand.
class LiveGame : public scenario::InProcessGame {
public:
    using InProcessGame::InProcessGame;
    // Lays `count` pieces of meat at the chief's feet and lets him pick them up.
    void DropMeatAtChief(int count) {
        PrefabRef meat = Resources::Load("Prefab/Item/Item_Meat");
        for (int i = 0; i < count; ++i) {
            GameObject* piece = Instantiate(meat, Chief()->transform().position(), Quaternion(1, 0, 0, 0));
            DropItemInfo info;
            info.ItemType = ItemType::Meat;
            info.DropAmount = 1;
            piece->GetComponent<Item_Drop>()->Init(i, info, 120.0f);
        }
        Run(1.5f);
    }
};

Vector3 RangeCentre(StageBuild& site) { return site.BuildRange()->transform().position(); }

TEST(BuildSitesScenario, CarryingFiveMeatIntoASiteThatNeedsTwoPaysTheTopTwoAndRestacksTheRest) {
    auto save = AfterTutorial(0);
    // The axe house of area 2 stands offered with two pieces still to pay.
    save["UnLockBuildingData"] = json{{"AreaUnLockBuildingDatas", {SiteKey(2, 1, BuildType::AxeHouse)}}}.dump();
    save["BuildRemainData"] = json{{"AreaBuildRemainDatas", {{{"areaNo", 2}, {"id", 1}, {"buildType", 3}, {"remainCount", 2}}}}}.dump();
    LiveGame game(save);
    ASSERT_TRUE(game.Started());
    StageBuild* axe = game.Site(2, 1, BuildType::AxeHouse);
    ASSERT_NE(axe, nullptr);
    ASSERT_EQ(axe->StateName(), "unlocked");

    Player* chief = game.Chief();
    // Meat is picked up outside the site, then carried in.
    chief->transform().SetPosition(RangeCentre(*axe) + Vector3(12, 0, 0));
    game.Run(0.2f);
    game.DropMeatAtChief(5);
    ASSERT_EQ(chief->MeatList().size(), 5u);
    std::vector<GameObject*> carried;
    for (const Ref<GameObject>& m : chief->MeatList()) carried.push_back(m.get());

    ASSERT_TRUE(game.WalkTo(RangeCentre(*axe), 1.0f));
    game.Run(3.0f);

    EXPECT_EQ(axe->StateName(), "built");
    EXPECT_TRUE(game.Save().IsBuildingData(2, 1, BuildType::AxeHouse));
    ASSERT_EQ(chief->MeatList().size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(chief->MeatList()[i].get(), carried[i]) << "the bottom three stay";
        EXPECT_NEAR(chief->MeatList()[i]->transform().localPosition().y, 0.2f * static_cast<float>(i + 1), 1e-4f);
    }
}

TEST(BuildSitesScenario, AFinishedHouseTakesEveryPieceAndEachLandedPieceCreditsItsGold) {
    auto save = AfterTutorial(0);
    save["UnLockBuildingData"] = json{{"AreaUnLockBuildingDatas",
                                       {SiteKey(1, 1, BuildType::House), SiteKey(1, 1, BuildType::SpearHouse)}}}.dump();
    save["BuildingData"] = json{{"AreaBuildingDatas", {SiteKey(1, 1, BuildType::House)}}}.dump();
    LiveGame game(save);
    ASSERT_TRUE(game.Started());
    StageBuild* house = game.Site(1, 1, BuildType::House);
    ASSERT_NE(house, nullptr);
    ASSERT_EQ(house->StateName(), "built");
    ASSERT_TRUE(GameConfigManager::IsInstance()) << "the game scene carries the tuning";
    const int perPiece = GameConfigManager::instance()->ChangeMeatToGoldCount;
    ASSERT_GT(perPiece, 0);

    Player* chief = game.Chief();
    chief->transform().SetPosition(RangeCentre(*house) + Vector3(10, 0, 0));
    game.Run(0.2f);
    game.DropMeatAtChief(5);
    const int carried = static_cast<int>(chief->MeatList().size());
    ASSERT_GT(carried, 0);

    // One piece every 0.05 s once the house wait is over.
    // Every frame from walking in until the back is empty: when did pieces leave it?
    std::vector<double> thrownAt;
    size_t before = chief->MeatList().size();
    auto watch = [&] {
        for (size_t n = chief->MeatList().size(); n < before; ++n) thrownAt.push_back(Time::time);
        before = chief->MeatList().size();
    };
    ASSERT_TRUE(game.WalkTo(RangeCentre(*house), 1.0f, 15.0f, watch));
    for (int frame = 0; frame < 60 * 5 && !chief->MeatList().empty(); ++frame) {
        game.Run(kFrame);
        watch();
    }
    EXPECT_TRUE(chief->MeatList().empty());
    ASSERT_EQ(static_cast<int>(thrownAt.size()), carried);
    for (size_t i = 1; i < thrownAt.size(); ++i)
        EXPECT_NEAR(thrownAt[i] - thrownAt[i - 1], 0.05, kFrame) << "piece " << i;
    game.Run(4.0f); // the coins fly to the counter

    EXPECT_EQ(game.Save().Gold(), carried * perPiece);
    UIGlobal* overlay = UIManager::IsInstance() ? UIManager::instance()->GlobalUI() : nullptr;
    ASSERT_TRUE(overlay && overlay->text_GoldAmount);
    EXPECT_EQ(overlay->text_GoldAmount->text, std::to_string(game.Save().Gold())) << "the counter shows the wallet";
    const std::string stored = *AES256Cipher::TryDecrypt(Settings().GetString("GameData"), SaveKey());
    EXPECT_EQ(json::parse(stored)["gold"], carried * perPiece);
}

} // namespace
} // namespace chiefdom
