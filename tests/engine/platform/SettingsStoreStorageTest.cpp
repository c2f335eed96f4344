// The settings store on storage that will not take a write: a writer behind the caller, failures logged once
// per episode and named at close, one game per data folder, and saves on read-only or full disks read
// without writing.
#include "engine/platform/SettingsStore.h"

#include "engine/platform/Log.h"
#include "support/ScratchMount.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace chiefdom {
namespace {

namespace fs = std::filesystem;

class Folder {
public:
    Folder() {
        std::string pattern = (fs::temp_directory_path() / "chiefdom-storage-XXXXXX").string();
        if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~Folder() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    const fs::path& path() const { return path_; }
    std::string file() const { return (path_ / "settings.db").string(); }

private:
    fs::path path_;
};

std::map<std::string, std::string> ReadBack(const std::string& path) {
    std::map<std::string, std::string> rows;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT key, value FROM prefs", -1, &stmt, nullptr) == SQLITE_OK)
            while (sqlite3_step(stmt) == SQLITE_ROW)
                rows.emplace(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)),
                             reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1)));
        sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
    return rows;
}

// Runs `work` in a forked child (another process, as a second game is, or one with limits of its own) and
// returns the report it gives back; empty when the child did not end normally.
std::string InChild(const std::function<std::string()>& work) {
    int fds[2];
    if (pipe(fds) != 0) return {};
    const pid_t child = fork();
    if (child < 0) return {};
    if (child == 0) {
        close(fds[0]);
        SetConsoleLogging(false);
        const std::string report = work();
        if (write(fds[1], report.data(), report.size()) < 0) _exit(3);
        _exit(0);
    }
    close(fds[1]);
    std::string report;
    char buffer[256];
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) report.append(buffer, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? report : std::string();
}

SqliteSettingsStore::Options WriteBehind() {
    SqliteSettingsStore::Options options;
    options.writeBehind = true;
    options.busyTimeoutMs = 50;
    return options;
}

// ---- writing behind the caller

TEST(SettingsWriteBehind, SetsReturnAtOnceAndReachTheDiskWithoutAFlushOrAClose) {
    Folder dir;
    SqliteSettingsStore store(dir.file(), WriteBehind());
    ASSERT_TRUE(store.IsOpen());
    EXPECT_TRUE(store.SetString("GameData", "gold 5"));
    {
        auto tx = store.BeginTransaction();
        store.SetString("BuildRemainData", "4");
        store.SetString("GameData", "gold 4");
        EXPECT_TRUE(tx.Commit());
    }
    EXPECT_EQ(store.GetString("GameData"), "gold 4");
    // The writer stores what is queued on its own, well within a frame.
    std::map<std::string, std::string> rows;
    for (int i = 0; i < 400 && rows.size() < 2; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        rows = ReadBack(dir.file());
    }
    EXPECT_EQ(rows["GameData"], "gold 4");
    EXPECT_EQ(rows["BuildRemainData"], "4");
    EXPECT_TRUE(store.Flush());
    EXPECT_EQ(store.UnsavedCount(), 0u);
}

// Another connection (the tool, say) holds the write lock while the game writes.
TEST(SettingsWriteBehind, AFailureEpisodeIsOneLineAndWhatWasKeptLandsWhenWritesGetThrough) {
    Folder dir;
    { SqliteSettingsStore(dir.file()).SetString("GameData", "saved"); }
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(dir.file().c_str(), &other), SQLITE_OK);
    SqliteSettingsStore store(dir.file(), WriteBehind());
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);

    LogCapture log;
    for (int coin = 0; coin < 50; ++coin) {
        auto tx = store.BeginTransaction();
        store.SetString("BuildRemainData", std::to_string(100 - coin));
        store.SetString("GameData", "gold " + std::to_string(50 - coin));
    }
    EXPECT_FALSE(store.Flush());
    EXPECT_EQ(store.UnsavedCount(), 2u);
    EXPECT_FALSE(store.SaveProblem().empty());
    EXPECT_NE(store.SaveProblem().find("database is locked"), std::string::npos) << store.SaveProblem();
    EXPECT_FALSE(store.SetString("Player", "exp 1")) << "a set during an episode says it is not stored";
    EXPECT_FALSE(store.Flush());
    EXPECT_EQ(log.Count("database is locked"), 1u) << "one line per episode, not per coin";

    ASSERT_EQ(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    EXPECT_TRUE(store.Flush());
    EXPECT_TRUE(store.SaveProblem().empty());
    EXPECT_TRUE(log.Contains("writes reach"));
    const auto rows = ReadBack(dir.file());
    EXPECT_EQ(rows.at("GameData"), "gold 1");
    EXPECT_EQ(rows.at("BuildRemainData"), "51");
    EXPECT_EQ(rows.at("Player"), "exp 1");
    sqlite3_close(other);
}

TEST(SettingsWriteBehind, WhatNeverReachedTheDiskIsNamedInOneLineAtClose) {
    for (bool writeBehind : {false, true}) {
        SCOPED_TRACE(writeBehind ? "write behind" : "writes at once");
        Folder dir;
        { SqliteSettingsStore(dir.file()).SetString("GameData", "saved"); }
        sqlite3* other = nullptr;
        ASSERT_EQ(sqlite3_open(dir.file().c_str(), &other), SQLITE_OK);
        LogCapture log;
        {
            SqliteSettingsStore::Options options = WriteBehind();
            options.writeBehind = writeBehind;
            SqliteSettingsStore store(dir.file(), options);
            ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
            store.SetString("GameData", "gold 9");
            store.SetString("Player", "exp 3");
            store.Flush();
        }
        EXPECT_EQ(log.Count("never reached"), 1u);
        const long line = log.Find("never reached");
        ASSERT_GE(line, 0);
        const std::string& text = log.lines()[line].text;
        EXPECT_NE(text.find("2 change(s)"), std::string::npos) << text;
        EXPECT_NE(text.find("\"GameData\""), std::string::npos) << text;
        EXPECT_NE(text.find("\"Player\""), std::string::npos) << text;
        sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(other);
        EXPECT_EQ(ReadBack(dir.file()).at("GameData"), "saved");
    }
}

TEST(SettingsWriteBehind, AStoreThatWroteEverythingSaysNothingAtClose) {
    Folder dir;
    LogCapture log;
    {
        SqliteSettingsStore store(dir.file(), WriteBehind());
        for (int i = 0; i < 100; ++i) store.SetString("k", std::to_string(i));
    }
    EXPECT_TRUE(log.lines().empty()) << log.lines()[0].text;
    EXPECT_EQ(ReadBack(dir.file()).at("k"), "99");
}

// ---- one game per data folder

TEST(SettingsFolderLock, ASecondStoreOnTheFolderNeitherReadsNorWrites) {
    Folder dir;
    SqliteSettingsStore::Options locked;
    locked.lockFolder = true;
    SqliteSettingsStore first(dir.file(), locked);
    ASSERT_TRUE(first.IsOpen());
    first.SetString("GameData", "gold 500");
    EXPECT_TRUE(first.LockedBy().empty());

    // Another process: the lock is the kernel's, so a forked child meets it as a second game would.
    const std::string report = InChild([&] {
        SqliteSettingsStore second(dir.file(), locked);
        std::string seen = second.LockedBy() + "|" + (second.IsOpen() ? "open" : "closed") + "|" +
                           second.GetString("GameData", "nothing");
        second.SetString("GameData", "gold 1000");
        return seen;
    });
    EXPECT_EQ(report, "process " + std::to_string(getpid()) + "|closed|nothing");
    EXPECT_EQ(ReadBack(dir.file()).at("GameData"), "gold 500");
}

TEST(SettingsFolderLock, AStoreOpeningBehindItsCallerHoldsTheLockFromItsConstructorOn) {
    Folder dir;
    SqliteSettingsStore::Options behind = WriteBehind();
    behind.lockFolder = true;
    behind.openBehind = true;
    SqliteSettingsStore first(dir.file(), behind);
    // A second opening of the lock file meets it as another game would: flock locks belong to the opening.
    SqliteSettingsStore::Options locked;
    locked.lockFolder = true;
    LogCapture log;
    SqliteSettingsStore second(dir.file(), locked);
    EXPECT_EQ(second.LockedBy(), "process " + std::to_string(getpid()));
    EXPECT_FALSE(second.IsOpen());
    EXPECT_TRUE(first.IsOpen());
    // Logged behind the first store's opening, which is out now.
    EXPECT_TRUE(log.Contains("is in use by process"));
    EXPECT_TRUE(first.SetString("GameData", "gold 5"));
    EXPECT_TRUE(first.Flush());
    EXPECT_EQ(ReadBack(dir.file()).at("GameData"), "gold 5");
}

TEST(SettingsFolderLock, TheLockGoesWithTheStore) {
    Folder dir;
    SqliteSettingsStore::Options locked;
    locked.lockFolder = true;
    { SqliteSettingsStore(dir.file(), locked).SetString("GameData", "gold 1"); }
    SqliteSettingsStore again(dir.file(), locked);
    EXPECT_TRUE(again.IsOpen());
    EXPECT_TRUE(again.LockedBy().empty());
    EXPECT_EQ(again.GetString("GameData"), "gold 1");
    EXPECT_TRUE(fs::exists(DataFolderLockPath(dir.path().string())));
}

// ---- a full disk, as a file size limit makes one for this process alone

// With a file size limit: a long payment whose log outgrows the limit, then the close.
// Reports "lines with the failure|the problem shown|lines at close".
std::string PayOnAFullDisk(const std::string& path) {
    std::signal(SIGXFSZ, SIG_IGN); // a write past the limit fails with EFBIG instead of ending the process
    LogCapture log;
    std::string problem;
    {
        SqliteSettingsStore store(path, WriteBehind());
        if (!store.IsOpen()) return "not open";
        rlimit limit{256 * 1024, 256 * 1024};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return "no limit";
        const std::string pad(2000, 'x');
        for (int coin = 0; coin < 400; ++coin) {
            auto tx = store.BeginTransaction();
            store.SetString("BuildRemainData", std::to_string(1000 - coin) + pad);
            store.SetString("GameData", "gold " + std::to_string(400 - coin) + pad);
            tx.Commit();
            store.Flush();
        }
        problem = store.SaveProblem();
    }
    return std::to_string(log.Count("cannot store")) + "|" + problem + "|" + std::to_string(log.Count("never reached"));
}

TEST(SettingsFullDisk, WritesFailOnceAnEpisodeAndWhatIsLeftIsNamedAtClose) {
    Folder dir;
    { SqliteSettingsStore(dir.file()).SetString("GameData", "gold 400"); }
    // The limit is the process's own: the payment runs in a child.
    const std::string report = InChild([&] { return PayOnAFullDisk(dir.file()); });
    ASSERT_EQ(std::count(report.begin(), report.end(), '|'), 2) << report;
    const size_t a = report.find('|');
    const size_t b = report.rfind('|');
    EXPECT_EQ(report.substr(0, a), "1") << report;
    // A file past the limit fails as a full disk's does (SQLite names it an I/O error).
    EXPECT_NE(report.substr(a + 1, b - a - 1).find("cannot be written"), std::string::npos) << report;
    EXPECT_EQ(report.substr(b + 1), "1") << report;
    // Whatever landed before the disk filled is whole and readable.
    const auto rows = ReadBack(dir.file());
    ASSERT_TRUE(rows.count("GameData"));
    EXPECT_EQ(rows.at("GameData").rfind("gold ", 0), 0u);
}

// ---- saves on a disk of their own, made read-only or full for real (a tmpfs: root writes through permission
// bits and a full shared disk would hurt every other test)

class ScratchDisk : public testing::Test {
protected:
    void SetUp() override {
        if (!disk.ok()) GTEST_SKIP() << disk.why();
    }
    std::string File() const { return (disk.path() / "settings.db").string(); }
    test::ScratchMount disk{4 << 20};
};

TEST_F(ScratchDisk, ASaveClosedCleanlyIsReadFromItsMainFile) {
    { SqliteSettingsStore(File()).SetString("GameData", "gold 500"); }
    ASSERT_FALSE(fs::exists(File() + "-wal"));
    ASSERT_TRUE(disk.SetReadOnly(true));
    LogCapture log;
    SqliteSettingsStore store(File(), WriteBehind());
    EXPECT_TRUE(store.IsOpen());
    EXPECT_FALSE(store.IsWritable());
    EXPECT_EQ(store.GetString("GameData"), "gold 500");
    EXPECT_NE(store.SaveProblem().find("read-only"), std::string::npos);
    EXPECT_EQ(log.Count("is read-only"), 1u);
    EXPECT_FALSE(store.SetString("GameData", "gold 499"));
    EXPECT_EQ(store.GetString("GameData"), "gold 499");
}

// A game killed mid-run leaves its log (and the log's index) beside the save.
TEST_F(ScratchDisk, ASaveLeftWithItsLogIsReadWithTheLog) {
    for (bool keepIndex : {true, false}) {
        SCOPED_TRACE(keepIndex ? "log and index" : "log without its index");
        ASSERT_TRUE(disk.SetReadOnly(false));
        for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(File() + suffix);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            sqlite3* db = nullptr;
            sqlite3_open(File().c_str(), &db);
            sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0;"
                             "CREATE TABLE prefs(key TEXT PRIMARY KEY, value TEXT NOT NULL);"
                             "INSERT INTO prefs VALUES('GameData', 'gold 321');",
                         nullptr, nullptr, nullptr);
            _exit(0); // no close: the log keeps the only copy of the value
        }
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_GT(fs::file_size(File() + "-wal"), 0u);
        if (!keepIndex) fs::remove(File() + "-shm");
        ASSERT_TRUE(disk.SetReadOnly(true));
        SqliteSettingsStore store(File(), WriteBehind());
        EXPECT_TRUE(store.IsOpen());
        EXPECT_EQ(store.GetString("GameData"), "gold 321");
        EXPECT_FALSE(store.IsWritable());
    }
}

TEST_F(ScratchDisk, AFullDiskAtStartStillShowsTheSave) {
    { SqliteSettingsStore(File()).SetString("GameData", "gold 500"); }
    disk.Fill("filler");
    LogCapture log;
    SqliteSettingsStore store(File(), WriteBehind());
    EXPECT_TRUE(store.IsOpen());
    EXPECT_EQ(store.GetString("GameData"), "gold 500");
    store.SetString("GameData", "gold 499");
    EXPECT_FALSE(store.Flush());
    EXPECT_FALSE(store.SaveProblem().empty());
}

} // namespace
} // namespace chiefdom
