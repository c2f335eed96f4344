// The headless runner's contract as outside scripts use it: the command line and script rules on a minimal
// scene (so they hold whatever the game content does), then, on the shipped game, targets that are waited for,
// every documented target form and dump key, a site's figures across a restart, and the ways a run ends.
#include "scenario/Harness.h"
#include "scenario/SaveFixture.h"
#include "support/Processes.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

using namespace chiefdom::scenario;
using chiefdom::BuildType;
using nlohmann::json;

namespace {

const std::string kAssets = std::string(CHIEFDOM_TEST_DATA) + "/runner";

TEST(RunnerContract, ExitCodesForBadArgumentsScriptsAndAssets) {
    TempDir dir;
    struct Case {
        const char* what;
        std::string script;
        std::vector<std::string> extra;
        int exit;
    } cases[] = {
        {"unknown option", "", {"--assets", kAssets, "--no-such-flag"}, 2},
        {"unknown script command", "jump 3\n", {"--assets", kAssets}, 2},
        {"bad number", "wait soon\n", {"--assets", kAssets}, 2},
        {"missing asset folder", "wait 0.1\n", {"--assets", dir.str() + "/nowhere"}, 2},
        {"a passing run", "wait 0.5\nexpect /time >= 0.5\n", {"--assets", kAssets}, 0},
        {"a failing expect", "wait 0.1\nexpect /time > 100\n", {"--assets", kAssets}, 1},
    };
    for (const auto& c : cases) {
        RunResult r = RunGame(dir.str(), c.script, c.extra);
        EXPECT_EQ(r.exitCode, c.exit) << c.what << "\n" << r.err;
    }
}

TEST(RunnerContract, SecondsCountGameTimeAndTheDumpIsJson) {
    TempDir dir;
    RunResult r = RunGame(dir.str(), "timescale 0.5\nwait 1\n", {"--assets", kAssets});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    ASSERT_TRUE(r.state.is_object()) << r.out;
    EXPECT_NEAR(r.state["time"].get<double>(), 1.0, 0.02);
    EXPECT_TRUE(r.state.contains("wallet"));
    EXPECT_TRUE(r.state.contains("records"));

    RunResult timed = RunGame(dir.str(), "", {"--assets", kAssets, "--seconds", "2"});
    ASSERT_EQ(timed.exitCode, 0) << timed.err;
    EXPECT_NEAR(timed.state["time"].get<double>(), 2.0, 0.02);
}

TEST(RunnerContract, FailedExpectNamesTheLineAndBothValues) {
    TempDir dir;
    RunResult r = RunGame(dir.str(), "# comment line\nwait 0.2\nexpect /wallet/gold == 5\n", {"--assets", kAssets});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("line 3"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("== 5"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("but it is 0"), std::string::npos) << r.err;
}

TEST(RunnerContract, QuitEndsTheRunEarly) {
    TempDir dir;
    RunResult r = RunGame(dir.str(), "wait 0.5\nquit\nwait 100\n", {"--assets", kAssets});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_LT(r.state["time"].get<double>(), 1.0);
}

// ---- on the shipped game ----

using chiefdom::test::CountOf;

std::string Slurp(const std::filesystem::path& p) { return chiefdom::test::ReadWholeFile(p); }

constexpr const char* kQuitLine = "ApplicationQuit: managers are no longer created on demand";

// A save after the tutorial with the house of area 1 offered at its authored price.
std::map<std::string, std::string> HouseOffered(int gold) {
    auto save = AfterTutorial(gold);
    save["UnLockBuildingData"] = json{{"AreaUnLockBuildingDatas", {SiteKey(1, 1, BuildType::House)}}}.dump();
    return save;
}

TEST(RunnerContract, WalkToAndClickWaitForTheirTargetUpToTheirTimeOut) {
    struct Case {
        const char* what;
        std::string script;
        bool shipped; // the shipped game, else the minimal scene
        int exit;
        double minTime, maxTime; // the dump's time when the run ended
        const char* err;         // on stderr, or ""
    };
    const Case cases[] = {
        // The stage stands a few seconds after boot; the first line of the script already walks there.
        // (The boot waits half a second before it even reads the data.)
        {"a site as the first command", "walk_to site:1:1:House 20\nexpect /chief/inputLocked == false\n", true, 0,
         0.5, 20.0, ""},
        {"a button that comes up with play", "click UI/Canvas/Global/GoldPanel/GoldIcon\nexpect /flags/startPlay == true\n",
         true, 0, 1.5, 10.0, ""},
        {"a target that never comes, own time-out", "walk_to nearest:loot 2\n", false, 1, 2.0, 2.1,
         "no target 'nearest:loot' within 2 s"},
        {"a target that never comes, 30 s", "walk_to NoSuchObject\n", false, 1, 30.0, 30.1,
         "no target 'NoSuchObject' within 30 s"},
        {"a button that never comes, 30 s", "click No/Such/Button\n", false, 1, 30.0, 30.1,
         "no active button at 'No/Such/Button' within 30 s"},
        {"a mistyped site fails at once", "walk_to site:1:1:Castle\n", false, 1, 0.0, 0.1,
         "'site:1:1:Castle' is not a target"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        if (c.shipped) PrepareSave(dir.str(), HouseOffered(0));
        std::vector<std::string> extra;
        if (!c.shipped) extra = {"--assets", std::string(CHIEFDOM_TEST_DATA) + "/runner"};
        RunResult r = RunGame(dir.str(), c.script, extra);
        EXPECT_EQ(r.exitCode, c.exit) << r.err;
        ASSERT_TRUE(r.state.is_object()) << r.out;
        const double t = r.state["time"].get<double>();
        EXPECT_GE(t, c.minTime);
        EXPECT_LE(t, c.maxTime);
        if (*c.err) {
            EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
        }
    }
}

TEST(RunnerContract, ASiteTargetTakesTheBuildTypeByNameOrByNumber) {
    auto save = AfterTutorial(0);
    save["UnLockBuildingData"] = json{{"AreaUnLockBuildingDatas", {SiteKey(1, 1, BuildType::Forge)}}}.dump();
    std::vector<json> ends;
    for (const char* target : {"site:1:1:Forge", "site:1:1:2"}) {
        SCOPED_TRACE(target);
        TempDir dir;
        PrepareSave(dir.str(), save);
        RunResult r = RunGame(dir.str(), std::string("walk_to ") + target + " 20\n", {"--seed", "5"});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        ends.push_back(r.state["chief"]["position"]);
    }
    EXPECT_EQ(ends[0], ends[1]) << "both forms name the same site";
    {
        TempDir dir;
        PrepareSave(dir.str(), save);
        RunResult r = RunGame(dir.str(), "walk_to site:1:1:Forge 20\n");
        const json* forge = FindSite(r.state, 1, 1, "Forge");
        ASSERT_NE(forge, nullptr);
        const json& load = (*forge)["playerLoad"];
        const double dx = ends[0][0].get<double>() - load[0].get<double>();
        const double dz = ends[0][2].get<double>() - load[2].get<double>();
        EXPECT_LT(std::hypot(dx, dz), 6.0) << "he stands by the forge";
    }
    EXPECT_EQ(static_cast<int>(BuildType::Forge), 2);
}

// Boots, walks to a site, pays, quits; boots again on the same folder and reads the dump: one figure.
TEST(RunnerContract, ASitesPaidFigureIsTheSameBeforeAndAfterARestart) {
    TempDir dir;
    PrepareSave(dir.str(), HouseOffered(10));
    RunResult first = RunGame(dir.str(), "walk_to site:1:1:House\nstand 3\n");
    ASSERT_EQ(first.exitCode, 0) << first.err;
    const json* before = FindSite(first.state, 1, 1, "House");
    ASSERT_NE(before, nullptr) << first.out;
    const int price = (*before)["price"];
    EXPECT_GT(price, 10) << "the authored price, more than the wallet holds";
    EXPECT_EQ((*before)["paid"], 10);
    EXPECT_EQ((*before)["remaining"], price - 10);
    EXPECT_EQ(first.state["wallet"]["gold"], 0);

    RunResult second = RunGame(dir.str(), "walk_to site:1:1:House\n");
    ASSERT_EQ(second.exitCode, 0) << second.err;
    const json* after = FindSite(second.state, 1, 1, "House");
    ASSERT_NE(after, nullptr) << second.out;
    EXPECT_EQ((*after)["price"], price);
    EXPECT_EQ((*after)["remaining"], price - 10);
    EXPECT_EQ((*after)["paid"], 10);
    EXPECT_EQ(RemainRecord(second.state["records"], 1, 1, BuildType::House), price - 10);

    // Built from a stored remainder of 0 or from the built record: nothing left, all of it paid.
    auto built = AfterTutorial(0);
    built["BuildingData"] = json{{"AreaBuildingDatas", {SiteKey(1, 1, BuildType::House)}}}.dump();
    built["UnLockBuildingData"] = json{{"AreaUnLockBuildingDatas",
                                        {SiteKey(1, 1, BuildType::House), SiteKey(1, 1, BuildType::SpearHouse)}}}.dump();
    TempDir restored;
    PrepareSave(restored.str(), built);
    RunResult third = RunGame(restored.str(), "walk_to site:1:1:House\n");
    ASSERT_EQ(third.exitCode, 0) << third.err;
    const json* house = FindSite(third.state, 1, 1, "House");
    ASSERT_NE(house, nullptr);
    EXPECT_EQ((*house)["state"], "built");
    EXPECT_EQ((*house)["remaining"], 0);
    EXPECT_EQ((*house)["paid"], price);
}

// The README's runner section: the backticked names in the key column of the dump's table, and those with a
// dot or [] in its second column.
std::set<std::string> DocumentedDumpKeys(const std::string& readme) {
    std::set<std::string> keys;
    const size_t from = readme.find("`--dump-state` prints");
    EXPECT_NE(from, std::string::npos) << "README has no dump section";
    if (from == std::string::npos) return keys;
    std::istringstream lines(readme.substr(from));
    std::string line;
    const std::regex token("`([A-Za-z]+(\\[\\])?(\\.[A-Za-z]+)?)`");
    bool inTable = false;
    while (std::getline(lines, line)) {
        if (line.rfind("|", 0) != 0) {
            if (inTable) break;
            continue;
        }
        inTable = true;
        const size_t split = line.find('|', 1);
        const std::string first = line.substr(0, split), second = line.substr(split);
        for (std::sregex_iterator it(first.begin(), first.end(), token), end; it != end; ++it) keys.insert((*it)[1]);
        for (std::sregex_iterator it(second.begin(), second.end(), token), end; it != end; ++it) {
            const std::string k = (*it)[1];
            if (k.find('.') != std::string::npos) keys.insert(k);
        }
    }
    // "wallet.gold" documents "wallet" too.
    for (const std::string& k : std::set<std::string>(keys))
        if (const size_t dot = k.find_first_of(".["); dot != std::string::npos) keys.insert(k.substr(0, dot));
    return keys;
}

// The dump's keys two levels down ("wallet.gold", "sites[].price"); the store's own keys under records are
// data, not contract.
std::set<std::string> DumpKeys(const json& state) {
    std::set<std::string> keys;
    for (const auto& [k, v] : state.items()) {
        keys.insert(k);
        if (k == "records") continue;
        if (v.is_object())
            for (const auto& [c, ignored] : v.items()) keys.insert(k + "." + c);
        if (v.is_array() && !v.empty() && v[0].is_object())
            for (const auto& [c, ignored] : v[0].items()) keys.insert(k + "[]." + c);
    }
    return keys;
}

TEST(RunnerContract, TheReadmeDocumentsEveryDumpKeyAndEveryTargetForm) {
    const std::string readme = Slurp(std::string(CHIEFDOM_TEST_DATA) + "/../../README.md");
    ASSERT_FALSE(readme.empty());

    // A dump with every list filled: the stage stands, a pig has been killed and its loot picked up.
    TempDir dir;
    PrepareSave(dir.str(), HouseOffered(0));
    RunResult r = RunGame(dir.str(), "walk_to site:1:1:House\n", {"--seed", "7"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::set<std::string> documented = DocumentedDumpKeys(readme);
    const std::set<std::string> dumped = DumpKeys(r.state);
    for (const std::string& k : dumped) EXPECT_TRUE(documented.count(k)) << "the dump's " << k << " is not in README";
    for (const std::string& k : documented) EXPECT_TRUE(dumped.count(k)) << "README's " << k << " is not in the dump";
    for (const char* k : {"sites[].price", "sites[].remaining", "sites[].paid"}) EXPECT_TRUE(dumped.count(k)) << k;

    // Every target form is documented and walks somewhere on the shipped stage.
    struct Form {
        const char* documented; // as README writes it
        const char* script;
    };
    const Form forms[] = {
        {"`site:AREA:ID:BUILDTYPE`", "walk_to site:1:1:1 20\n"},
        {"`portal:N`", "walk_to portal:1 60\n"},
        {"`nearest:animal`", "walk_to nearest:animal 20\n"},
        {"`nearest:TAG`", "walk_to nearest:Animal 20\n"},
        {"`nearest:loot`", "walk_to nearest:animal 20\nstand 12\nwalk_to nearest:loot 10\nexpect /chief/meat >= 1\n"},
        {"an object path", "walk_to Portal_3 60\n"},
        {"`tribe:AREA:ID`", "walk_to tribe:2:1 60\nexpect /flags/IsTribeBattle == true\n"},
        {"`nearest:enemy`", "walk_to nearest:enemy 60\n"},
        {"`nearest:dino`", "walk_to nearest:dino 20\n"},
    };
    for (const Form& f : forms) {
        SCOPED_TRACE(f.documented);
        EXPECT_NE(readme.find(std::string("| ") + f.documented + " |"), std::string::npos) << "not in README's targets";
        TempDir run;
        PrepareSave(run.str(), HouseOffered(0));
        RunResult walked = RunGame(run.str(), f.script, {"--seed", "7"});
        EXPECT_EQ(walked.exitCode, 0) << walked.err;
    }
}

// ---- the ways a run ends ----

// Starts the game headless in the background, its output into the data folder's .run.
pid_t SpawnGame(const TempDir& dir, const std::string& script) {
    const auto scratch = dir.path() / ".run";
    WriteFile(scratch / "script.txt", script);
    return chiefdom::test::SpawnQuietly({ChiefdomBinary(), "--headless", "--data-dir", dir.str(), "--log",
                                         (scratch / "game.log").string(), "--script", (scratch / "script.txt").string(),
                                         "--dump-state"},
                                        (scratch / "stdout.txt").string());
}

// The keys stored in the save file itself, read without its write-ahead log: what a run left there once it
// closed the file.
std::set<std::string> KeysInTheClosedFile(const TempDir& dir) {
    std::set<std::string> keys;
    const std::string uri = "file:" + (dir.path() / "settings.db").string() + "?immutable=1";
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(uri.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr) == SQLITE_OK) {
        sqlite3_stmt* select = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT key FROM prefs", -1, &select, nullptr) == SQLITE_OK)
            while (sqlite3_step(select) == SQLITE_ROW)
                keys.insert(reinterpret_cast<const char*>(sqlite3_column_text(select, 0)));
        sqlite3_finalize(select);
    }
    sqlite3_close(db);
    return keys;
}

std::set<std::string> KeysOf(const json& records) {
    std::set<std::string> keys;
    if (records.is_object())
        for (const auto& [key, value] : records.items()) keys.insert(key);
    return keys;
}

// However a run ends, every record the dump shows is in the save file and the file is closed: its log holds
// nothing the file lacks (a run that died of its signal closed it first too).
TEST(RunnerContract, EveryWayOutLeavesEveryRecordInTheClosedSaveFile) {
    struct Case {
        const char* what;
        std::string script;
        std::vector<std::string> extra;
        int exitCode;
    };
    const Case ends[] = {
        {"the script ends", "wait 3\n", {}, 0},
        {"the script quits", "wait 3\nquit\nwait 100\n", {}, 0},
        {"--seconds runs out", "", {"--seconds", "3"}, 0},
        {"an expect fails", "wait 3\nexpect /time > 100\n", {}, 1},
    };
    for (const Case& c : ends) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        RunResult r = RunGame(dir.str(), c.script, c.extra);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        ASSERT_TRUE(r.state.is_object());
        const std::set<std::string> dumped = KeysOf(r.state["records"]);
        EXPECT_TRUE(dumped.count("GameData")) << "a first run stores its wallet";
        EXPECT_EQ(KeysInTheClosedFile(dir), dumped);
        std::error_code ec;
        EXPECT_FALSE(std::filesystem::exists(dir.path() / "settings.db-wal", ec)) << "the log is folded in at close";
    }

    TempDir dir;
    const pid_t pid = SpawnGame(dir, "wait 100000\n");
    ASSERT_GT(pid, 0);
    const auto log = dir.path() / ".run" / "game.log";
    for (int waited = 0; waited < 30000 && Slurp(log).find("GameManager LoadComplete") == std::string::npos; waited += 20)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << "status " << status;
    json state = json::parse(Slurp(dir.path() / ".run" / "stdout.txt"), nullptr, false);
    ASSERT_TRUE(state.is_object());
    EXPECT_EQ(KeysInTheClosedFile(dir), KeysOf(state["records"]));
}

TEST(RunnerContract, EveryWayOutOfAHeadlessRunReachesTheQuitHandlerOnce) {
    struct Case {
        const char* what;
        std::string script;
        std::vector<std::string> extra;
    };
    const Case ends[] = {
        {"the script ends", "wait 3\n", {}},
        {"the script quits", "wait 3\nquit\nwait 100\n", {}},
        {"--seconds runs out", "", {"--seconds", "3"}},
        {"an expect fails", "wait 3\nexpect /time > 100\n", {}},
    };
    for (const Case& c : ends) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        RunResult r = RunGame(dir.str(), c.script, c.extra);
        EXPECT_EQ(CountOf(r.log, kQuitLine), 1u) << r.log;
        EXPECT_TRUE(r.state.is_object()) << "the dump is printed on the way out";
    }

    // A signal ends the run between frames, through the same way out, and the process dies of it.
    for (int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal == SIGTERM ? "SIGTERM" : "SIGINT");
        TempDir dir;
        const pid_t pid = SpawnGame(dir, "wait 100000\n");
        ASSERT_GT(pid, 0);
        const auto log = dir.path() / ".run" / "game.log";
        for (int waited = 0; waited < 30000 && Slurp(log).find("GameManager LoadComplete") == std::string::npos;
             waited += 20)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ASSERT_EQ(kill(pid, signal), 0);
        kill(pid, signal); // a second one while it quits changes nothing
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << "status " << status;
        const std::string text = Slurp(log);
        EXPECT_EQ(CountOf(text, kQuitLine), 1u) << text;
        EXPECT_NE(text.find("Headless run ended by signal"), std::string::npos);
        json state = json::parse(Slurp(dir.path() / ".run" / "stdout.txt"), nullptr, false);
        ASSERT_TRUE(state.is_object()) << "the dump is still printed";
        EXPECT_GT(state["time"].get<double>(), 0.0);
        EXPECT_LT(state["time"].get<double>(), 100000.0);
    }
}

} // namespace
