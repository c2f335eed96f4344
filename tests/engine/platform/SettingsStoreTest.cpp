/*
 * Checks a key/value settings store in two ways: one set of behaviour tests runs against a memory
 * store and three set-ups of the SQLite store, and further tests look at the SQLite file itself.
 * Those open the file a second time through ReadBack, so they see what reached the disk and not
 * what the store remembers. The failure tests capture the log before the store is built, make
 * opening or writing fail, and expect a logged line, false from the write and the new value still
 * readable. The last tests cover the choice of data folder and the process-wide store, and they
 * put back the environment and the memory store that they replace.
 */
#include "engine/platform/SettingsStore.h"

#include "engine/platform/Log.h"
#include "engine/platform/LogPlaces.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

namespace chiefdom {
namespace {

namespace fs = std::filesystem;

// A fresh folder under the system's temp folder, removed afterwards.
class TempDir {
public:
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "chiefdom-settings-XXXXXX").string();
        // mkdtemp writes the chosen name over the X's in place, so the pattern has to be a mutable
        // string. A failure throws, which stops the test before it can work in an unintended path.
        if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~TempDir() {
        std::error_code ec;
        // Removing entries needs write and search permission on the folder that holds them, so the
        // owner bits go back on before remove_all. This reaches the top folder alone, not folders
        // below it. Errors go into ec because a destructor must not throw.
        fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(path_, ec);
    }
    const fs::path& path() const { return path_; }
    std::string file(const std::string& name = "settings.db") const { return (path_ / name).string(); }

private:
    fs::path path_;
};

// Binary mode keeps the bytes as they are, for exact comparison. A file that cannot be opened
// reads as an empty string.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// ---------------------------------------------------------------------------------------------
// Behaviour shared by both stores

struct Backend {
    const char* name;
    // A factory and not a finished store, because the parameter is shared by the tests of the
    // suite while every test needs a store in its own folder.
    std::function<std::unique_ptr<SettingsStore>(const TempDir&)> make;
};

class SettingsStoreBackends : public testing::TestWithParam<Backend> {
protected:
    // Declared before the store on purpose: members are built in order and destroyed in reverse,
    // so the folder exists when the store opens and is removed after the store has closed.
    TempDir dir;
    std::unique_ptr<SettingsStore> store = GetParam().make(dir);
};

TEST_P(SettingsStoreBackends, MissingKeyGivesDefault) {
    EXPECT_FALSE(store->HasKey("GameData"));
    EXPECT_EQ(store->GetString("GameData"), "");
    EXPECT_EQ(store->GetString("GameData", "fallback"), "fallback");
    EXPECT_EQ(store->GetInt("Count", 7), 7);
    EXPECT_FLOAT_EQ(store->GetFloat("Volume", 0.5f), 0.5f);
}

TEST_P(SettingsStoreBackends, SetOverwriteDelete) {
    EXPECT_TRUE(store->SetString("Player", "{\"exp\":0}"));
    EXPECT_TRUE(store->HasKey("Player"));
    EXPECT_EQ(store->GetString("Player"), "{\"exp\":0}");

    EXPECT_TRUE(store->SetString("Player", "{\"exp\":12}"));
    EXPECT_EQ(store->GetString("Player"), "{\"exp\":12}");

    // An empty string is a stored value and not a missing one: the key exists and the caller's
    // default is not used.
    EXPECT_TRUE(store->SetString("Empty", ""));
    EXPECT_TRUE(store->HasKey("Empty"));
    EXPECT_EQ(store->GetString("Empty", "default"), "");

    EXPECT_TRUE(store->DeleteKey("Player"));
    EXPECT_FALSE(store->HasKey("Player"));
    // Deleting a key that was never set counts as success.
    EXPECT_TRUE(store->DeleteKey("NeverThere"));
}

TEST_P(SettingsStoreBackends, KeysAreSortedAndDeleteAllClears) {
    for (const char* key : {"b", "GameData", "a", "Player", "a2"}) ASSERT_TRUE(store->SetString(key, "x"));
    // The order is by byte, so capitals come before small letters and a prefix comes before the
    // longer key: "a" before "a2".
    EXPECT_EQ(store->Keys(), (std::vector<std::string>{"GameData", "Player", "a", "a2", "b"}));

    EXPECT_TRUE(store->DeleteAll());
    EXPECT_TRUE(store->Keys().empty());
    EXPECT_FALSE(store->HasKey("a"));
    EXPECT_TRUE(store->SetString("a", "again"));
    EXPECT_EQ(store->Keys(), std::vector<std::string>{"a"});
}

// A number is accepted when the whole text parses and fits the type; otherwise the caller's
// default comes back. The default here is -1, so -1 in the table marks a rejected text.
TEST_P(SettingsStoreBackends, NumbersAreDecimalText) {
    struct Case {
        const char* stored;
        int asInt;
        float asFloat;
    };
    // "2.5" is no int but a fine float, and "99999999999" is too large for an int yet still reads
    // as a float. "12x" and " 3" fail for both, since neither trailing letters nor a leading space
    // is skipped. A leading plus sign is accepted.
    const Case cases[] = {
        {"42", 42, 42.0f},   {"-17", -17, -17.0f}, {"+5", 5, 5.0f},    {"2.5", -1, 2.5f},
        {"abc", -1, -1.0f},  {"", -1, -1.0f},      {"12x", -1, -1.0f}, {"99999999999", -1, 99999999999.0f},
        {" 3", -1, -1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        ASSERT_TRUE(store->SetString("n", c.stored));
        EXPECT_EQ(store->GetInt("n", -1), c.asInt);
        EXPECT_FLOAT_EQ(store->GetFloat("n", -1.0f), c.asFloat);
    }

    // The smallest int is spelled as a subtraction because 2147483648 does not fit an int, so its
    // negation would have a wider type.
    EXPECT_TRUE(store->SetInt("i", -2147483647 - 1));
    EXPECT_EQ(store->GetString("i"), "-2147483648");
    EXPECT_EQ(store->GetInt("i"), -2147483647 - 1);
    for (float f : {0.1f, -3.25f, 1e-7f, 123456.789f}) {
        EXPECT_TRUE(store->SetFloat("f", f));
        // Compared exactly, not within a tolerance: the stored text must carry enough digits to
        // give back the same float, even for 0.1f, which has no exact decimal or binary short
        // form.
        EXPECT_EQ(store->GetFloat("f"), f) << store->GetString("f");
    }
}

TEST_P(SettingsStoreBackends, AwkwardTextRoundTrips) {
    std::string bytes;
    // Holds the 255 byte values from 1 to 255, which together are not valid UTF-8. Zero is left
    // out.
    for (int c = 1; c < 256; ++c) bytes.push_back(static_cast<char>(c));
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"quote'key", "it's \"quoted\"; DROP TABLE prefs; --"},
        {"Robert'); DELETE FROM prefs;--", "?1 ?2 :name @x $y"},
        {"unicode \xed\x95\x9c\xea\xb8\x80", "\xf0\x9f\xa6\x96 dino \xe2\x82\xac"},
        {"bytes", bytes},
        {"\t\r\n", "line1\nline2\r\n\ttabbed"},
        {"", "value under the empty key"},
        {"long", std::string(2 * 1024 * 1024, 'x') + "end"},
    };
    // All pairs are stored before the first is read back, so a key that overwrote or merged with
    // another would show up in the reads or in the final key count.
    for (const auto& [key, value] : cases) ASSERT_TRUE(store->SetString(key, value)) << key;
    for (const auto& [key, value] : cases) EXPECT_EQ(store->GetString(key), value) << key;
    EXPECT_EQ(store->Keys().size(), cases.size());
}

TEST_P(SettingsStoreBackends, TransactionsGroupAndNest) {
    {
        // Trace: "a" is set in the outer scope, then the inner scope sets "b" and deletes "a". The
        // end of the inner scope must leave the outer one open, and after the commit "b" alone
        // remains.
        auto outer = store->BeginTransaction();
        EXPECT_TRUE(store->InTransaction());
        EXPECT_TRUE(store->SetString("a", "1"));
        {
            auto inner = store->BeginTransaction();
            EXPECT_TRUE(store->SetString("b", "2"));
            EXPECT_TRUE(store->DeleteKey("a"));
        }
        EXPECT_TRUE(store->InTransaction());
        // Reads inside a scope see the scope's own changes.
        EXPECT_FALSE(store->HasKey("a"));
        EXPECT_EQ(store->GetString("b"), "2");
        EXPECT_TRUE(outer.Commit());
        EXPECT_FALSE(store->InTransaction());
        EXPECT_TRUE(outer.Commit()); // a committed scope stays committed
    }
    // The outer scope's destructor runs after two explicit commits and must not end anything a
    // second time.
    EXPECT_FALSE(store->InTransaction());
    EXPECT_EQ(store->Keys(), std::vector<std::string>{"b"});
}

// A new kind of store gets the whole shared suite by adding a row here. The last two rows differ
// in whether opening, and not just writing, happens behind the caller; the expected results are
// the same.
const Backend kBackends[] = {
    {"Memory", [](const TempDir&) { return std::make_unique<MemorySettingsStore>(); }},
    {"Sqlite", [](const TempDir& d) { return std::make_unique<SqliteSettingsStore>(d.file()); }},
    {"SqliteWriteBehind",
     [](const TempDir& d) {
         SqliteSettingsStore::Options options;
         options.writeBehind = true;
         return std::make_unique<SqliteSettingsStore>(d.file(), options);
     }},
    {"SqliteOpenedBehind",
     [](const TempDir& d) {
         SqliteSettingsStore::Options options;
         options.writeBehind = true;
         options.openBehind = true;
         return std::make_unique<SqliteSettingsStore>(d.file(), options);
     }},
};

// The row's name becomes part of the test name, so GoogleTest needs it to be unique and made of
// letters and digits.
INSTANTIATE_TEST_SUITE_P(Settings, SettingsStoreBackends, testing::ValuesIn(kBackends),
                         [](const testing::TestParamInfo<Backend>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// The SQLite file

// Reads the prefs table with a connection of its own, as another process would see it.
std::map<std::string, std::string> ReadBack(const std::string& path) {
    // Opening read-only never creates the file. A missing file, a missing table and an empty table
    // all give an empty map, so an empty result alone does not prove that the table exists.
    std::map<std::string, std::string> rows;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT key, value FROM prefs", -1, &stmt, nullptr) == SQLITE_OK) {
            // The value takes its length from SQLite and so keeps zero bytes, while the key ends
            // at its first zero byte.
            while (sqlite3_step(stmt) == SQLITE_ROW)
                rows.emplace(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)),
                             std::string(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1)),
                                         static_cast<size_t>(sqlite3_column_bytes(stmt, 1))));
        }
        sqlite3_finalize(stmt);
    }
    // Runs after a failed open too, because SQLite normally hands out a handle even then, and
    // closing a null one does nothing.
    sqlite3_close(db);
    return rows;
}

// Returns the first column of the first row as text, or an empty string when there is no row. This
// opens for writing and would create a missing file, so check that the file exists before calling
// it.
std::string Pragma(const std::string& path, const char* pragma) {
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_stmt* stmt = nullptr;
    std::string result;
    if (sqlite3_prepare_v2(db, pragma, -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW)
        result = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return result;
}

TEST(SqliteSettingsStore, CreatesFolderAndFileInWalMode) {
    TempDir dir;
    // Two folder levels are missing here, so the store has to create the whole chain and not just
    // the last folder.
    const std::string path = (dir.path() / "deep" / "er" / "settings.db").string();
    {
        SqliteSettingsStore store(path);
        EXPECT_TRUE(store.IsOpen());
        EXPECT_TRUE(store.SetString("GameData", "wallet"));
        // Stored at once: another connection sees it while the store is still open.
        EXPECT_EQ(ReadBack(path), (std::map<std::string, std::string>{{"GameData", "wallet"}}));
    }
    EXPECT_TRUE(fs::exists(path));
    // WAL mode is recorded in the database file, which is why a fresh connection still reports it
    // after the store has closed.
    EXPECT_EQ(Pragma(path, "PRAGMA journal_mode"), "wal");
}

TEST(SqliteSettingsStore, ValuesSurviveReopen) {
    TempDir dir;
    const std::string longValue(300000, 'q');
    {
        SqliteSettingsStore store(dir.file());
        store.SetString("GameData", "encrypted==");
        store.SetString("Player", "{\"exp\":3}");
        store.SetString("Gone", "soon");
        store.SetInt("Count", 12);
        store.SetString("Long", longValue);
        store.DeleteKey("Gone");
    }
    {
        SqliteSettingsStore store(dir.file());
        // "Gone" was set and deleted in the earlier session, so it must not come back on loading.
        EXPECT_EQ(store.Keys(), (std::vector<std::string>{"Count", "GameData", "Long", "Player"}));
        EXPECT_EQ(store.GetString("GameData"), "encrypted==");
        EXPECT_EQ(store.GetInt("Count"), 12);
        EXPECT_EQ(store.GetString("Long"), longValue);
        // The deletion has to reach the file as well: the third store below loads from disk and
        // must find nothing.
        store.DeleteAll();
    }
    SqliteSettingsStore store(dir.file());
    EXPECT_TRUE(store.Keys().empty());
}

TEST(SqliteSettingsStore, ScopeWritesNothingUntilOutermostEnd) {
    TempDir dir;
    SqliteSettingsStore store(dir.file());
    store.SetString("before", "1");
    {
        auto outer = store.BeginTransaction();
        store.SetString("a", "1");
        {
            auto inner = store.BeginTransaction();
            store.SetString("b", "2");
            store.DeleteKey("before");
        }
        // The inner scope has ended by now, yet another connection still sees just "before".
        // Writing at the inner end would expose half of the outer group.
        EXPECT_EQ(ReadBack(dir.file()), (std::map<std::string, std::string>{{"before", "1"}}));
    }
    EXPECT_EQ(ReadBack(dir.file()), (std::map<std::string, std::string>{{"a", "1"}, {"b", "2"}}));

    {
        auto tx = store.BeginTransaction();
        store.DeleteAll();
        store.SetString("c", "3");
        // Still the two old rows, "a" and "b": neither the deletion nor "c" is visible until the
        // scope ends, and then both land together.
        EXPECT_EQ(ReadBack(dir.file()).size(), 2u);
    }
    EXPECT_EQ(ReadBack(dir.file()), (std::map<std::string, std::string>{{"c", "3"}}));
}

TEST(SqliteSettingsStore, MovedTransactionCommitsOnce) {
    TempDir dir;
    SqliteSettingsStore store(dir.file());
    // Held in an optional so that the moved-from scope can be destroyed while the scope it was
    // moved into is still alive.
    std::optional<SettingsStore::Transaction> first(store.BeginTransaction());
    store.SetString("k", "v");
    {
        SettingsStore::Transaction moved(std::move(*first));
        first.reset(); // the moved-from scope must not end the scope
        EXPECT_TRUE(store.InTransaction());
        EXPECT_TRUE(ReadBack(dir.file()).empty());
    }
    EXPECT_FALSE(store.InTransaction());
    EXPECT_EQ(ReadBack(dir.file()).at("k"), "v");
}

// The store's own path reaches SQL only as a file name and every key and value as a bound
// parameter: a key that looks like SQL is just a key.
TEST(SqliteSettingsStore, KeysLikeSqlStayData) {
    TempDir dir;
    {
        SqliteSettingsStore store(dir.file());
        store.SetString("x'); DROP TABLE prefs; --", "1");
        store.SetString("y", "'); DELETE FROM prefs; --");
    }
    EXPECT_EQ(ReadBack(dir.file()).size(), 2u);
}

// ---------------------------------------------------------------------------------------------
// Failures: a clear line, false from the write, the value kept in memory

TEST(SqliteSettingsStoreFailure, FolderThatCannotBeCreated) {
    TempDir dir;
    // A plain file standing where a folder is needed blocks folder creation even for root, unlike
    // permission bits. The temporary stream closes at the end of the statement, so the file is
    // complete before the store looks at it.
    std::ofstream(dir.file("plain-file")) << "not a folder";
    const std::string path = (dir.path() / "plain-file" / "chiefdom" / "settings.db").string();

    LogCapture log;
    SqliteSettingsStore store(path);
    EXPECT_FALSE(store.IsOpen());
    EXPECT_TRUE(log.Contains("cannot create the folder")) << (log.lines().empty() ? "" : log.lines()[0].text);
    EXPECT_TRUE(log.Contains(path));

    // Cleared so that the next check can match just the line from the write, not one from the
    // failed opening.
    log.Clear();
    EXPECT_FALSE(store.SetString("GameData", "wallet"));
    EXPECT_EQ(store.GetString("GameData"), "wallet");
    EXPECT_TRUE(log.Contains("cannot store \"GameData\""));
    EXPECT_FALSE(store.Flush());
}

TEST(SqliteSettingsStoreFailure, FileThatIsAFolder) {
    TempDir dir;
    fs::create_directory(dir.file());
    LogCapture log;
    SqliteSettingsStore store(dir.file());
    EXPECT_FALSE(store.IsOpen());
    EXPECT_TRUE(log.Contains("cannot open \"" + dir.file() + "\""));
    EXPECT_FALSE(store.SetString("k", "v"));
    EXPECT_EQ(store.GetString("k"), "v");
}

TEST(SqliteSettingsStoreFailure, CorruptFileIsLoggedAndLeftAlone) {
    TempDir dir;
    std::string garbage;
    // 500 copies of 28 characters make 14000 bytes, well past the size of a SQLite header. SQLite
    // therefore sees a full-sized file with the wrong start, not an empty one that it would treat
    // as a new database.
    for (int i = 0; i < 500; ++i) garbage += "this is not a settings file ";
    std::ofstream(dir.file(), std::ios::binary) << garbage;

    LogCapture log;
    {
        SqliteSettingsStore store(dir.file());
        EXPECT_FALSE(store.IsOpen());
        EXPECT_TRUE(log.Contains(dir.file()));
        EXPECT_TRUE(log.Contains("not a database"));
        EXPECT_EQ(store.GetString("GameData", "none"), "none");
        EXPECT_FALSE(store.SetString("GameData", "fresh"));
        EXPECT_EQ(store.GetString("GameData"), "fresh");
    }
    // Whatever can still be rescued from the file is not overwritten.
    EXPECT_EQ(ReadFile(dir.file()), garbage);
}

// Expects a store just opened on a file whose "GameData" is "saved", and a log capture that was
// started before the store was built, since the first check looks for a line from the opening. The
// value changes in memory but must not change on disk; the caller checks the file afterwards.
void ExpectReadOnlyBehaviour(const std::string& path, SqliteSettingsStore& store, LogCapture& log) {
    EXPECT_TRUE(log.Contains("is read-only")) << path;
    EXPECT_EQ(store.GetString("GameData"), "saved"); // what was stored is still read
    log.Clear();
    EXPECT_FALSE(store.SetString("GameData", "changed"));
    EXPECT_EQ(store.GetString("GameData"), "changed");
    EXPECT_TRUE(log.Contains("cannot store \"GameData\" in \"" + path + "\""));
    EXPECT_TRUE(log.Contains("readonly"));
}

TEST(SqliteSettingsStoreFailure, ReadOnlyFile) {
    TempDir dir;
    { SqliteSettingsStore(dir.file()).SetString("GameData", "saved"); }

    // Root writes through permission bits, so the read-only opening is also asked for directly.
    {
        LogCapture log;
        SqliteSettingsStore::Options options;
        options.readOnly = true;
        SqliteSettingsStore store(dir.file(), options);
        ExpectReadOnlyBehaviour(dir.file(), store, log);
    }
    if (geteuid() != 0) {
        // Replaces the permission bits, so nobody keeps the write bit. Root would ignore that,
        // hence the check on the user above.
        fs::permissions(dir.file(), fs::perms::owner_read | fs::perms::group_read);
        LogCapture log;
        SqliteSettingsStore store(dir.file());
        ExpectReadOnlyBehaviour(dir.file(), store, log);
    }
    // Both stores held "changed" in memory and are gone by now, so "saved" here shows that neither
    // of them wrote it at close.
    EXPECT_EQ(ReadBack(dir.file()).at("GameData"), "saved");
}

TEST(SqliteSettingsStoreFailure, UnwritableFolder) {
    if (geteuid() == 0) GTEST_SKIP() << "root writes into any folder; FolderThatCannotBeCreated covers the path";
    TempDir dir;
    const fs::path locked = dir.path() / "locked";
    fs::create_directory(locked);
    // Read and search without write: the folder can be entered but nothing can be created in it.
    // It stays empty, so the cleanup can still remove it through its writable parent.
    fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
    LogCapture log;
    SqliteSettingsStore store((locked / "chiefdom" / "settings.db").string());
    EXPECT_FALSE(store.IsOpen());
    EXPECT_TRUE(log.Contains("cannot create the folder"));
    EXPECT_FALSE(store.SetString("k", "v"));
    EXPECT_EQ(store.GetString("k"), "v");
}

// A store that opens behind its caller logs what an opening in place logs, in the same place: before any line
// logged after its constructor.
TEST(SqliteSettingsStoreFailure, AnOpeningBehindTheCallerLogsInItsPlace) {
    struct Case {
        const char* name;
        // Runs once per pass, because the two passes work in separate folders and need the same
        // starting state in both.
        std::function<std::string(const TempDir&)> prepare; // the file to open
        SqliteSettingsStore::Options options;
        bool opens;
    };
    SqliteSettingsStore::Options readOnly;
    readOnly.readOnly = true;
    const Case cases[] = {
        {"fresh", [](const TempDir& d) { return d.file(); }, {}, true},
        {"corrupt",
         [](const TempDir& d) {
             std::ofstream(d.file(), std::ios::binary) << std::string(4096, 'x');
             return d.file();
         },
         {}, false},
        {"a folder",
         [](const TempDir& d) {
             fs::create_directory(d.file());
             return d.file();
         },
         {}, false},
        {"read-only",
         [](const TempDir& d) {
             { SqliteSettingsStore(d.file()).SetString("GameData", "saved"); }
             return d.file();
         },
         readOnly, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Index 0 holds the lines of the opening in place and index 1 those of the opening behind
        // the caller. The values below are kept in the same order.
        std::vector<std::vector<LogLine>> seen;
        std::vector<std::string> values;
        for (bool behind : {false, true}) {
            TempDir dir;
            const std::string path = c.prepare(dir);
            SqliteSettingsStore::Options options = c.options;
            options.openBehind = behind;
            // Started before the store so that lines from the opening are caught, and read after
            // the store is destroyed so that lines from closing are included.
            LogCapture log;
            {
                SqliteSettingsStore store(path, options);
                // Logged before the store is asked anything, so an opening still under way has to
                // get its own lines in ahead of these two.
                Log("logged after the constructor");
                LogWarning("warned after that");
                EXPECT_EQ(store.IsOpen(), c.opens);
                values.push_back(store.GetString("GameData", "none"));
            }
            // The two folders differ in name only.
            std::vector<LogLine> lines = log.lines();
            // The replacement repeats until the path is gone from the line. It ends because "DIR"
            // cannot contain the folder's path.
            for (LogLine& line : lines)
                for (size_t at; (at = line.text.find(dir.path().string())) != std::string::npos;)
                    line.text.replace(at, dir.path().string().size(), "DIR");
            seen.push_back(std::move(lines));
        }
        ASSERT_EQ(seen[0].size(), seen[1].size());
        // Keeps n - 2 below from wrapping around, as the size is unsigned.
        ASSERT_GE(seen[1].size(), 2u);
        for (size_t i = 0; i < seen[0].size(); ++i) {
            EXPECT_EQ(seen[0][i].text, seen[1][i].text);
            EXPECT_EQ(seen[0][i].level, seen[1][i].level);
        }
        const size_t n = seen[1].size();
        // The two lines must be the very last ones, so neither the opening nor the close may log
        // anything after them.
        EXPECT_EQ(seen[1][n - 2].text, "logged after the constructor");
        EXPECT_EQ(seen[1][n - 1].text, "warned after that");
        EXPECT_EQ(values[0], values[1]);
    }
}

// Another connection (the tool, say) holds the write lock.
class LockedDatabase : public testing::Test {
protected:
    void SetUp() override {
        { SqliteSettingsStore(dir.file()).SetString("GameData", "saved"); }
        ASSERT_EQ(sqlite3_open(dir.file().c_str(), &other), SQLITE_OK);
    }
    // Closing a null handle does nothing, so a test may close the connection itself as long as it
    // sets the pointer to null.
    void TearDown() override { sqlite3_close(other); }
    // A failed ASSERT returns from this helper and not from the calling test, which is marked as
    // failed but runs on.
    void Exec(const char* sql) { ASSERT_EQ(sqlite3_exec(other, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sql; }

    static SqliteSettingsStore::Options Quick() {
        SqliteSettingsStore::Options options;
        // A write against a held lock waits this long before it fails, so a short wait keeps these
        // tests quick.
        options.busyTimeoutMs = 50;
        return options;
    }

    TempDir dir;
    sqlite3* other = nullptr;
};

TEST_F(LockedDatabase, WriteFailsThenCatchesUp) {
    // Opened before the lock is taken, so the store has loaded the file and what fails later is
    // the writing alone.
    SqliteSettingsStore store(dir.file(), Quick());
    ASSERT_TRUE(store.IsOpen());
    Exec("BEGIN EXCLUSIVE");
    Exec("INSERT INTO prefs(key, value) VALUES('tool', 'x')");

    LogCapture log;
    EXPECT_FALSE(store.SetString("GameData", "gold 5"));
    EXPECT_EQ(store.GetString("GameData"), "gold 5");
    EXPECT_TRUE(log.Contains("cannot store \"GameData\" in \"" + dir.file() + "\": database is locked"));
    EXPECT_FALSE(store.SetString("Player", "exp 1"));
    {
        auto tx = store.BeginTransaction();
        store.SetString("Scoped", "1");
        EXPECT_FALSE(tx.Commit());
    }
    EXPECT_EQ(log.Count("database is locked"), 1u); // one line per kind of failure, not per write
    // The three are "GameData", "Player" and "Scoped". Failed writes stay queued whether they came
    // from a single set or from a scope.
    EXPECT_EQ(store.UnsavedCount(), 3u);

    Exec("COMMIT");
    // The next write carries the earlier ones with it.
    EXPECT_TRUE(store.SetString("Other", "y"));
    EXPECT_EQ(store.UnsavedCount(), 0u);
    const auto rows = ReadBack(dir.file());
    EXPECT_EQ(rows.at("GameData"), "gold 5");
    EXPECT_EQ(rows.at("Player"), "exp 1");
    EXPECT_EQ(rows.at("Scoped"), "1");
    // The other connection's row survives, so catching up writes the store's own changes and does
    // not replace the whole table.
    EXPECT_EQ(rows.at("tool"), "x");

    // A new failure after a success is logged again.
    Exec("BEGIN EXCLUSIVE");
    log.Clear();
    // A failed delete is kept like a failed set: the row goes once the lock is released and Flush
    // runs.
    EXPECT_FALSE(store.DeleteKey("Other"));
    EXPECT_TRUE(log.Contains("cannot delete \"Other\""));
    Exec("ROLLBACK");
    EXPECT_TRUE(store.Flush());
    EXPECT_EQ(ReadBack(dir.file()).count("Other"), 0u);
}

TEST_F(LockedDatabase, ExclusiveLockAtOpen) {
    // An exclusive locking mode keeps even readers out, so nothing can be loaded.
    Exec("PRAGMA locking_mode=EXCLUSIVE");
    // In exclusive locking mode the lock taken here outlasts the COMMIT below, so the connection
    // still holds the file when the store tries to open it.
    Exec("BEGIN EXCLUSIVE");
    Exec("INSERT INTO prefs(key, value) VALUES('tool', 'x')");
    Exec("COMMIT");

    LogCapture log;
    SqliteSettingsStore store(dir.file(), Quick());
    EXPECT_FALSE(store.IsOpen());
    EXPECT_TRUE(log.Contains(dir.file()));
    EXPECT_TRUE(log.Contains("locked"));
    EXPECT_FALSE(store.HasKey("GameData"));
    // Not read, so never written: a first-run wallet must not replace the real one.
    EXPECT_FALSE(store.SetString("GameData", "first run"));
    // Closing releases the lock so that the file can be read back. The null pointer then keeps
    // TearDown from closing the same handle twice.
    sqlite3_close(other);
    other = nullptr;
    EXPECT_EQ(ReadBack(dir.file()).at("GameData"), "saved");
}

// ---------------------------------------------------------------------------------------------
// Locations and the game's store

class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        // The old value is copied because the setenv below may invalidate the pointer that getenv
        // returned. An empty optional means the variable was not set, which is different from
        // being set to an empty string.
        if (const char* old = std::getenv(name)) old_ = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv() {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }

private:
    // Just the pointer is kept, so the name must outlive this object; the tests pass string
    // literals.
    const char* name_;
    std::optional<std::string> old_;
};

TEST(SettingsLocation, DefaultDataDir) {
    {
        ScopedEnv xdg("XDG_DATA_HOME", "/xdg/data");
        ScopedEnv home("HOME", "/home/player");
        EXPECT_EQ(DefaultDataDir(), "/xdg/data/chiefdom");
        EXPECT_EQ(SettingsFilePath(""), "/xdg/data/chiefdom/settings.db");
        // A folder given by the caller is used as it is, with no "chiefdom" level added.
        EXPECT_EQ(SettingsFilePath("/run/dir"), "/run/dir/settings.db");
    }
    // Unset, empty and relative values are all ignored in favour of HOME. The cast gives the list
    // one element type, since a bare nullptr next to string literals would not deduce.
    for (const char* xdgValue : {static_cast<const char*>(nullptr), "", "relative/dir"}) {
        ScopedEnv xdg("XDG_DATA_HOME", xdgValue);
        ScopedEnv home("HOME", "/home/player");
        EXPECT_EQ(DefaultDataDir(), "/home/player/.local/share/chiefdom");
    }
}

TEST(SettingsLocation, OpenSettingsStoreUsesTheDataFolder) {
    TempDir dir;
    // This folder does not exist yet, so opening the store has to create it.
    const fs::path data = dir.path() / "data";
    {
        auto store = OpenSettingsStore(data.string());
        ASSERT_TRUE(store->IsOpen());
        store->SetString("k", "v");
    }
    EXPECT_EQ(ReadBack((data / "settings.db").string()).at("k"), "v");

    // The temporary string lives until the end of this statement, which is enough because setenv
    // copies the value.
    ScopedEnv xdg("XDG_DATA_HOME", dir.file("xdg").c_str());
    auto store = OpenSettingsStore();
    EXPECT_EQ(store->Path(), (dir.path() / "xdg" / "chiefdom" / "settings.db").string());
    EXPECT_TRUE(store->IsOpen());
}

TEST(SettingsLocation, GameStoreIsMemoryUntilSet) {
    // The store is shared by the whole process, so resetting it first keeps the test independent
    // of what ran before.
    SetSettingsStore(nullptr);
    Settings().SetString("k", "memory");
    EXPECT_NE(dynamic_cast<MemorySettingsStore*>(&Settings()), nullptr);

    TempDir dir;
    SetSettingsStore(std::make_unique<SqliteSettingsStore>(dir.file()));
    // Installing a store carries nothing over: the "k" set in the memory store is not found in the
    // new one.
    EXPECT_FALSE(Settings().HasKey("k"));
    EXPECT_TRUE(Settings().SetString("k", "disk"));
    EXPECT_EQ(ReadBack(dir.file()).at("k"), "disk");

    // Done before the folder is removed at the end of the test, so that no shared store is left
    // pointing at a deleted file. The new memory store starts empty, without the earlier "k".
    SetSettingsStore(nullptr);
    EXPECT_FALSE(Settings().HasKey("k"));
}

} // namespace
} // namespace chiefdom
