// Saves that cannot be bent, through the real game: records no play can produce, a second game on the same
// data folder, a read-only folder and a full disk. Each boots the shipped game headless.
#include "scenario/Harness.h"
#include "scenario/SaveFixture.h"

#include "engine/platform/SettingsStore.h"
#include "game/data/AES256Cipher.h"
#include "support/ScratchMount.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <csignal>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace chiefdom {
namespace {

using nlohmann::json;
using scenario::AfterTutorial;
using scenario::PrepareSave;
using scenario::RunGame;
using scenario::RunResult;
using scenario::SiteKey;
using scenario::TempDir;

size_t Count(const std::string& text, const std::string& fragment) {
    size_t n = 0;
    for (size_t at = text.find(fragment); at != std::string::npos; at = text.find(fragment, at + 1)) ++n;
    return n;
}

std::string WalletText(const std::string& gold) {
    return R"({"playArea":1,"stageLoop":0,"gold":)" + gold + R"(,"meat":0,"teeth":0,"gem":0})";
}

json Remain(const json& count) {
    return json{{"AreaBuildRemainDatas", {{{"areaNo", 1}, {"id", 1}, {"buildType", 1}, {"remainCount", count}}}}};
}

// The save as it stands on disk, read without writing.
std::map<std::string, std::string> OnDisk(const std::string& dataDir) {
    SqliteSettingsStore::Options options;
    options.readOnly = true;
    SqliteSettingsStore store(SettingsFilePath(dataDir), options);
    std::map<std::string, std::string> out;
    for (const std::string& key : store.Keys()) {
        std::string value = store.GetString(key);
        if (key == "GameData") value = AES256Cipher::TryDecrypt(value, SaveKey()).value_or("<undecodable>");
        out[key] = value;
    }
    return out;
}

int StoredGold(const std::string& dataDir) {
    const auto disk = OnDisk(dataDir);
    if (!disk.count("GameData")) return -1;
    const json wallet = json::parse(disk.at("GameData"), nullptr, false);
    if (!wallet.is_object() || !wallet.contains("gold") || !wallet["gold"].is_number_integer()) return -1;
    return wallet["gold"].get<int>();
}

// ---- records no play can produce

TEST(SaveStorageScenario, DamagedRecordsAreKeptAsideAndTheGameBootsOnFirstRunValues) {
    struct Case {
        const char* what;
        const char* key;
        std::string value; // the wallet as JSON, encrypted by the save helper
        const char* field;
        std::function<void(const json& state)> expect;
    };
    // A house is offered at its price of 30; the chief walks in and pays what it asks.
    const std::string pay = "wait 2\nwalk_to site:1:1:House 10\nstand 4\n";
    auto house = [](const json& state) { return *scenario::FindSite(state, 1, 1, "House"); };
    const Case cases[] = {
        {"gold past int", "GameData", WalletText("3000000000"), "gold",
         [](const json& s) { EXPECT_EQ(s["wallet"]["gold"], 0); }},
        {"gold below int", "GameData", WalletText("-3000000000"), "gold",
         [](const json& s) { EXPECT_EQ(s["wallet"]["gold"], 0) << "not 1294967296 minted"; }},
        {"gold as 1e12", "GameData", WalletText("1e12"), "gold", [](const json& s) { EXPECT_EQ(s["wallet"]["gold"], 0); }},
        {"gold as text", "GameData", WalletText("\"500\""), "gold",
         [](const json& s) { EXPECT_EQ(s["wallet"]["gold"], 0); }},
        {"experience as text", "Player", R"({"exp":"x"})", "exp", [](const json& s) { EXPECT_EQ(s["exp"], 0); }},
        {"chief HP level at the top of int", "PlayerUpgradeData",
         R"({"hpLevel":2147483647,"damageLevel":1,"speedLevel":1,"carryLevel":1})", "hpLevel",
         [](const json& s) { EXPECT_EQ(s["chief"]["maxHp"], 100.0) << "level 1's HP, not the top level's"; }},
        {"chief HP level 0", "PlayerUpgradeData", R"({"hpLevel":0,"damageLevel":1,"speedLevel":1,"carryLevel":1})",
         "hpLevel", [](const json& s) { EXPECT_EQ(s["chief"]["maxHp"], 100.0); }},
        {"chief HP level -7", "PlayerUpgradeData", R"({"hpLevel":-7,"damageLevel":1,"speedLevel":1,"carryLevel":1})",
         "hpLevel", [](const json& s) { EXPECT_EQ(s["chief"]["maxHp"], 100.0); }},
        {"remainder as text", "BuildRemainData", Remain("50").dump(), "AreaBuildRemainDatas/0/remainCount",
         [&](const json& s) { EXPECT_EQ(house(s)["paid"], 30) << "the full price, not built for free"; }},
        {"negative remainder", "BuildRemainData", Remain(-5).dump(), "AreaBuildRemainDatas/0/remainCount",
         [&](const json& s) { EXPECT_EQ(house(s)["paid"], 30); }},
        {"remainder 0 without a built record", "BuildRemainData", Remain(0).dump(), "AreaBuildRemainDatas/0/remainCount",
         [&](const json& s) { EXPECT_EQ(house(s)["paid"], 30); }},
        {"remainder above the price", "BuildRemainData", Remain(2147483647).dump(), "AreaBuildRemainDatas/0/remainCount",
         [&](const json& s) { EXPECT_EQ(house(s)["paid"], 30); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        auto save = AfterTutorial(500);
        save["UnLockBuildingData"] = json{{"AreaUnLockBuildingDatas", {SiteKey(1, 1, BuildType::House)}}}.dump();
        save[c.key] = c.value;
        PrepareSave(dir.str(), save);
        const bool wallet = std::string(c.key) == "GameData";

        RunResult r = RunGame(dir.str(), pay);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        ASSERT_TRUE(r.state.is_object()) << "the dump must not abort on a stored value\n" << r.out;
        c.expect(r.state);
        EXPECT_TRUE(r.state["records"].contains(std::string(c.key) + ".corrupt"));
        EXPECT_EQ(Count(r.log, std::string("Save record \"") + c.key + "\" is damaged"), 1u) << r.log;
        EXPECT_NE(r.log.find(std::string("field \"") + c.field + "\""), std::string::npos) << r.log;
        // No gold minted or lost: what the wallet started with (500, or 0 for a damaged wallet) is in the wallet
        // or in the site.
        const int start = wallet ? 0 : 500;
        const json& site = house(r.state);
        EXPECT_EQ(r.state["wallet"]["gold"].get<int>() + site["paid"].get<int>(), start);
        if (wallet) {
            // Nothing was paid, so the damaged wallet stays as stored (and kept aside) until it changes.
            EXPECT_EQ(OnDisk(dir.str()).at("GameData"), c.value);
        } else {
            EXPECT_EQ(StoredGold(dir.str()), r.state["wallet"]["gold"].get<int>());
        }
    }
}

// ---- one game per data folder

pid_t Spawn(const std::vector<std::string>& args, const std::string& out) {
    const pid_t pid = fork();
    if (pid == 0) {
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0) {
            dup2(fd, 1);
            dup2(fd, 2);
        }
        execv(argv[0], argv.data());
        _exit(127);
    }
    return pid;
}

TEST(SaveStorageScenario, ASecondGameOnTheFolderIsRefusedAndTheSaveStaysWhole) {
    TempDir dir;
    TempDir scratch;
    auto save = AfterTutorial(500);
    save["UnLockBuildingData"] = json{{"AreaUnLockBuildingDatas", {SiteKey(1, 1, BuildType::House)}}}.dump();
    PrepareSave(dir.str(), save);
    // The first game pays the house (30 gold) and then holds on with its clock stopped.
    scenario::WriteFile(scratch.path() / "first.txt", "wait 2\nwalk_to site:1:1:House 10\nstand 4\ntimescale 0\nwait 1\n");
    const pid_t first = Spawn({scenario::ChiefdomBinary(), "--headless", "--data-dir", dir.str(), "--script",
                               (scratch.path() / "first.txt").string()},
                              (scratch.path() / "first.out").string());
    ASSERT_GT(first, 0);
    bool paid = false;
    for (int waited = 0; waited < 60000 && !paid; waited += 20) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        paid = StoredGold(dir.str()) == 470;
    }
    ASSERT_TRUE(paid) << "the first game did not pay the house";

    RunResult second = RunGame(dir.str(), "wait 2\nwalk_to site:1:1:House 10\nstand 4\n");
    EXPECT_EQ(second.exitCode, 2);
    EXPECT_NE(second.err.find("another game (process " + std::to_string(first) + ")"), std::string::npos)
        << second.err;
    EXPECT_NE(second.err.find(dir.str()), std::string::npos) << second.err;

    // The tool shows the save while the game runs, and writes nothing into it.
    RunResult list = scenario::RunTool(dir.str(), {"prefs", "list"});
    EXPECT_EQ(list.exitCode, 0) << list.err;
    EXPECT_NE(list.out.find("BuildingData\t"), std::string::npos) << list.out;
    RunResult set = scenario::RunTool(dir.str(), {"prefs", "set", "GameData", "x"});
    EXPECT_EQ(set.exitCode, 2);
    EXPECT_NE(set.err.find("is running"), std::string::npos) << set.err;

    kill(first, SIGKILL);
    int status = 0;
    waitpid(first, &status, 0);
    EXPECT_EQ(StoredGold(dir.str()), 470);
    const auto disk = OnDisk(dir.str());
    EXPECT_TRUE(scenario::BuiltRecord(json{{"BuildingData", json::parse(disk.at("BuildingData"))}}, 1, 1,
                                      BuildType::House));

    // With the first game gone the folder is free again.
    RunResult third = RunGame(dir.str(), "wait 1\n");
    EXPECT_EQ(third.exitCode, 0) << third.err;
    EXPECT_EQ(third.state["wallet"]["gold"], 470);
}

// ---- storage that will not take a write

// A data folder on a disk of its own: a tmpfs for root (who writes through permission bits), else a folder
// whose write permission can be taken away.
class StorageScenario : public testing::Test {
protected:
    void SetUp() override {
        if (geteuid() == 0) {
            if (!disk.ok()) GTEST_SKIP() << disk.why();
            data = (disk.path() / "save").string();
        } else {
            data = (own.path() / "save").string();
        }
        std::filesystem::create_directories(data);
    }
    void TearDown() override {
        std::error_code ec;
        std::filesystem::permissions(data, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
    }
    bool MakeReadOnly() {
        if (geteuid() == 0) return disk.SetReadOnly(true);
        std::filesystem::permissions(data, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
        return true;
    }
    // A save with 500 gold and the house offered with 12 still to pay.
    void PrepareOfferedHouse() {
        auto save = AfterTutorial(500);
        save["UnLockBuildingData"] = json{{"AreaUnLockBuildingDatas", {SiteKey(1, 1, BuildType::House)}}}.dump();
        save["BuildRemainData"] = Remain(12).dump();
        PrepareSave(data, save);
        std::filesystem::remove_all(std::filesystem::path(data) / ".tool");
    }

    test::ScratchMount disk{4 << 20};
    TempDir own;
    TempDir scratch;
    std::string data;
};

TEST_F(StorageScenario, AReadOnlyFolderShowsTheSaveAndSaysOnceThatProgressIsNotSaved) {
    PrepareOfferedHouse();
    const auto before = OnDisk(data);
    ASSERT_TRUE(MakeReadOnly());

    RunResult r = scenario::RunGameWithScratch(data, scratch.path(), "wait 2\nwalk_to site:1:1:House 10\nstand 3\n");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The save's values are shown, and play goes on in memory: the chief pays the 12 still asked.
    const json* house = scenario::FindSite(r.state, 1, 1, "House");
    ASSERT_NE(house, nullptr);
    EXPECT_EQ((*house)["state"], "built");
    EXPECT_EQ(r.state["wallet"]["gold"], 488);
    EXPECT_FALSE(r.state["saving"]["ok"].get<bool>());
    EXPECT_TRUE(r.state["saving"]["told"].get<bool>()) << "the player is told";
    EXPECT_EQ(Count(r.log, "Settings: \"" + SettingsFilePath(data) + "\" is read-only"), 1u) << r.log;
    EXPECT_EQ(Count(r.log, "progress of this run cannot be saved"), 1u) << r.log;
    EXPECT_EQ(Count(r.log, "never reached"), 1u) << r.log;
    EXPECT_NE(r.log.find("\"GameData\""), std::string::npos);
    EXPECT_EQ(OnDisk(data), before) << "nothing was written";
}

TEST_F(StorageScenario, AFullDiskAtStartShowsTheSave) {
    if (geteuid() != 0) GTEST_SKIP() << "filling a disk needs a tmpfs of its own (root)";
    PrepareOfferedHouse();
    const auto before = OnDisk(data);
    disk.Fill("filler");

    RunResult r = scenario::RunGameWithScratch(data, scratch.path(), "wait 2\nwalk_to site:1:1:House 10\nstand 3\n");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.state["wallet"]["gold"], 488) << "500 shown at start, 12 paid in memory";
    EXPECT_FALSE(r.state["saving"]["ok"].get<bool>());
    EXPECT_TRUE(r.state["saving"]["told"].get<bool>());
    EXPECT_EQ(Count(r.log, "progress of this run cannot be saved"), 1u) << r.log;
    EXPECT_EQ(Count(r.log, "never reached"), 1u) << r.log;
    EXPECT_EQ(OnDisk(data), before);
}

TEST_F(StorageScenario, ADiskThatFillsMidRunLogsOnceAndNamesWhatWasLostAtExit) {
    if (geteuid() != 0) GTEST_SKIP() << "filling a disk needs a tmpfs of its own (root)";
    // A long payment (400 coins) on a disk with room for only a few commits: on a busy machine the writer folds
    // many coins into one commit, and a roomier disk took the whole payment.
    auto save = AfterTutorial(500);
    save["UnLockBuildingData"] = json{{"AreaUnLockBuildingDatas", {SiteKey(1, 1, BuildType::House)}}}.dump();
    save["BuildRemainData"] = Remain(400).dump();
    PrepareSave(data, save);
    std::filesystem::remove_all(std::filesystem::path(data) / ".tool");
    TempDir assetsDir;
    const std::string assets = scenario::AssetsWithSitePrice(assetsDir.path(), 1, 1, "House", 400);
    disk.Fill("filler", 64 * 1024);

    RunResult r = scenario::RunGameWithScratch(data, scratch.path(), "wait 2\nwalk_to site:1:1:House 10\nstand 25\n",
                                               {"--assets", assets});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ((*scenario::FindSite(r.state, 1, 1, "House"))["state"], "built") << "play went on in memory";
    EXPECT_EQ(r.state["wallet"]["gold"], 100);
    EXPECT_TRUE(r.state["saving"]["told"].get<bool>());
    EXPECT_EQ(Count(r.log, "Settings: cannot"), 1u) << "one line for the episode, not one per coin\n" << r.log;
    EXPECT_NE(r.log.find("full"), std::string::npos);
    EXPECT_EQ(Count(r.log, "progress of this run cannot be saved"), 1u);
    EXPECT_EQ(Count(r.log, "never reached"), 1u) << r.log;
    // What reached the disk before it filled is whole: the wallet and the site moved together.
    const auto disk = OnDisk(data);
    const json wallet = json::parse(disk.at("GameData"));
    const json remain = json::parse(disk.at("BuildRemainData"));
    const int stored = remain["AreaBuildRemainDatas"][0]["remainCount"];
    EXPECT_LT(stored, 400) << "some coins were stored before the disk filled";
    EXPECT_EQ(wallet["gold"].get<int>() + (400 - stored), 500);
}

} // namespace
} // namespace chiefdom
