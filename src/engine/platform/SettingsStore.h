#pragma once
// The key-value settings store that holds every save record: one string value per key.
//
// Reads come from memory. Every set outside a transaction scope is handed to disk at once; sets
// inside a scope are committed together when the outermost scope ends, so a process that dies
// inside a scope leaves none of the scope's values on disk. A write that cannot reach the disk
// returns false and logs why; the value stays in memory so play goes on, and the store tries to
// write it again with the next write (or Flush()).
//
// The store is used from the game thread only (a store may write on a thread of its own underneath).
#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace chiefdom {

enum class LogLevel;
struct LogLine;

class SettingsStore {
public:
    // Groups the sets made while it lives into one commit. Scopes nest: an inner scope joins the
    // outer one and the commit happens when the outermost scope ends (or is committed early).
    class [[nodiscard]] Transaction {
    public:
        Transaction(Transaction&& other) noexcept;
        Transaction& operator=(Transaction&&) = delete;
        Transaction(const Transaction&) = delete;
        Transaction& operator=(const Transaction&) = delete;
        ~Transaction();

        // Ends the scope now. For the outermost scope: whether everything it grouped reached the
        // disk. An inner scope only hands its sets to the outer one and returns true.
        bool Commit();

    private:
        friend class SettingsStore;
        explicit Transaction(SettingsStore* store);
        SettingsStore* store_;
    };

    SettingsStore() = default;
    SettingsStore(const SettingsStore&) = delete;
    SettingsStore& operator=(const SettingsStore&) = delete;
    virtual ~SettingsStore() = default;

    virtual std::string GetString(std::string_view key, std::string_view defaultValue = "") const = 0;
    // False when the value could not be stored durably (it is still kept in memory).
    virtual bool SetString(std::string_view key, std::string_view value) = 0;
    // A value whose text `make` builds (no value when it cannot: the key then keeps what it had). A store that
    // writes behind its caller builds it there, off the caller's thread; a read of the key builds it at once.
    // `make` must own what it reads (a copy of the record, say). This base builds it at once.
    using MakeText = std::function<std::optional<std::string>()>;
    virtual bool SetStringLater(std::string_view key, MakeText make);
    virtual bool HasKey(std::string_view key) const = 0;
    virtual bool DeleteKey(std::string_view key) = 0;
    virtual bool DeleteAll() = 0;
    // Every key, sorted by byte value.
    virtual std::vector<std::string> Keys() const = 0;
    // Why changes do not reach the disk now (a read-only file, failing writes): a sentence for the log
    // and the player; empty while they do.
    virtual std::string SaveProblem() const { return {}; }

    Transaction BeginTransaction();
    bool InTransaction() const { return scopeDepth_ > 0; }

    // Numbers are stored as decimal text. A value that is not a whole number (or a number, for
    // floats) reads as the default.
    int GetInt(std::string_view key, int defaultValue = 0) const;
    bool SetInt(std::string_view key, int value);
    float GetFloat(std::string_view key, float defaultValue = 0.0f) const;
    bool SetFloat(std::string_view key, float value);

protected:
    // Called when the outermost scope ends; returns whether the grouped writes were stored.
    virtual bool CommitScope() { return true; }

private:
    void EnterScope() { ++scopeDepth_; }
    bool LeaveScope();

    int scopeDepth_ = 0;
};

// Keeps values in memory only; for tests and as the store before one is opened.
class MemorySettingsStore final : public SettingsStore {
public:
    std::string GetString(std::string_view key, std::string_view defaultValue = "") const override;
    bool SetString(std::string_view key, std::string_view value) override;
    bool HasKey(std::string_view key) const override;
    bool DeleteKey(std::string_view key) override;
    bool DeleteAll() override;
    std::vector<std::string> Keys() const override;

private:
    std::map<std::string, std::string, std::less<>> values_;
};

// A SQLite file with the table prefs(key TEXT PRIMARY KEY, value TEXT NOT NULL), in WAL mode.
// All values are loaded at open. If the file cannot be opened or read (corrupt, locked, not
// creatable), the store logs it and runs from memory for the rest of the run, never writing to
// the file: writing into a file whose values could not be read would overwrite a player's save.
// A file that can be read but not written (a read-only folder, a full disk) gives its values to the
// run and keeps the run's changes in memory.
//
// Write failures are logged once per episode (from the first failed write until one succeeds), and
// at close one line names whatever never reached the disk.
class SqliteSettingsStore final : public SettingsStore {
public:
    struct Options {
        int busyTimeoutMs = 2000;
        // Opens the file without write access (as happens by itself when the file is read-only).
        bool readOnly = false;
        // Commits on a writer thread of the store's own, so that no set waits on the disk: a set returns
        // once its change is queued and the thread stores what is queued at once, a scope's changes
        // always in one commit. Flush() waits until the queue is on disk.
        bool writeBehind = false;
        // Holds the lock of the file's folder ("chiefdom.lock" beside it) while the store lives: one game
        // per data folder. When another process holds it, nothing is read or written (see LockedBy()).
        bool lockFolder = false;
        // Opens the file (made, set up and read) on a thread of its own while the caller goes on; every use of
        // the store waits for it first. The folder's lock is taken before the constructor returns, and what
        // the opening logs keeps its place in the log (HoldLogPlace): lines logged after the constructor come
        // after it.
        bool openBehind = false;
    };

    explicit SqliteSettingsStore(std::string path);
    SqliteSettingsStore(std::string path, Options options);
    ~SqliteSettingsStore() override;

    std::string GetString(std::string_view key, std::string_view defaultValue = "") const override;
    bool SetString(std::string_view key, std::string_view value) override;
    bool SetStringLater(std::string_view key, MakeText make) override;
    bool HasKey(std::string_view key) const override;
    bool DeleteKey(std::string_view key) override;
    bool DeleteAll() override;
    std::vector<std::string> Keys() const override;
    std::string SaveProblem() const override;

    const std::string& Path() const { return path_; }
    // Whether the file's values were read; if not, nothing of this run reaches the disk.
    bool IsOpen() const {
        AwaitOpen();
        return loaded_;
    }
    // Whether changes can reach the file at all (opened, and not read-only).
    bool IsWritable() const {
        AwaitOpen();
        return db_ != nullptr && !readOnly_;
    }
    // With lockFolder: the other holder of the folder's lock ("process 1234"), when that kept the store
    // from opening; empty otherwise.
    const std::string& LockedBy() const { return lockedBy_; }
    // Writes whatever is queued or failed before. True when nothing is left unstored.
    bool Flush();
    // Keys (and a pending delete-all) whose in-memory state has not reached the disk yet.
    size_t UnsavedCount() const;

protected:
    bool CommitScope() override;

private:
    // A stored value: its text, or the means to build it, built once by whichever thread needs it first.
    class Value {
    public:
        explicit Value(std::string text) : text_(std::move(text)) {}
        explicit Value(MakeText make) : make_(std::move(make)) {}
        // The text; null when it could not be built.
        const std::string* Text() const;

    private:
        mutable std::once_flag once_;
        mutable MakeText make_;
        mutable std::optional<std::string> text_;
    };
    using ValuePtr = std::shared_ptr<const Value>;

    // Changes on their way to the disk: a value to store, or null for a deleted key, after an optional
    // delete of every key.
    struct Changes {
        bool deleteAll = false;
        std::map<std::string, ValuePtr, std::less<>> values;

        bool empty() const { return !deleteAll && values.empty(); }
        size_t size() const { return values.size() + (deleteAll ? 1 : 0); }
        void Set(std::string_view key, ValuePtr value);
        void ClearAll();
        // Applies `later` on top of these.
        void Merge(Changes&& later);
        // "GameData, Player" (at most a few names), for log lines.
        std::string Names() const;
    };

    bool Store(std::string_view key, ValuePtr value);
    // Opens the file as the constructor does when it opens in place.
    void OpenFile();
    // Waits for an opening behind the caller to end, and starts the writer; at once when there is none.
    void AwaitOpen() const;
    // A line of the opening: kept for its place in the log while the file opens behind the caller.
    void Report(LogLevel level, std::string text);
    bool Open();
    bool OpenAt(const std::string& uri, int flags, bool setUpWal, std::string& error);
    bool ReadAll(std::string& error);
    bool OpenReadOnlyView();
    bool ReadCopy(std::string& error);
    bool PrepareStatements();
    void Close();
    bool LockFolder();
    // Runs SQL; firstValue receives the first column of its last row, if any.
    bool Exec(const char* sql, std::string* firstValue, std::string& error);
    bool Prepare(sqlite3_stmt** stmt, const char* sql);
    bool Step(sqlite3_stmt* stmt);

    // Hands the changes of a set (or of a whole scope) on towards the disk.
    // `verb` and `key` name the operation in a failure's log line ("store", "GameData").
    bool Hand(std::string_view verb, std::string_view key);
    // Commits what is pending on top of what failed before; on the writer thread with writeBehind (an
    // empty verb: the line names the batch's keys).
    bool WritePending(std::string_view verb, std::string_view key);
    bool Commit(const Changes& changes, std::string& error);
    void NoteWrite(bool ok, const std::function<std::string()>& operation, const std::string& error);
    void WriterLoop();
    void StopWriter();
    void ReportLeftovers();

    std::string path_;
    Options options_;
    sqlite3* db_ = nullptr;
    bool loaded_ = false;
    bool readOnly_ = false;
    std::string readOnlyReason_;
    int lockFd_ = -1;
    std::string lockedBy_;
    sqlite3_stmt* upsert_ = nullptr;
    sqlite3_stmt* delete_ = nullptr;
    sqlite3_stmt* deleteAll_ = nullptr;
    sqlite3_stmt* begin_ = nullptr;
    sqlite3_stmt* commit_ = nullptr;
    sqlite3_stmt* rollback_ = nullptr;
    std::map<std::string, ValuePtr, std::less<>> values_;
    std::string lastError_;

    // The changes of the open scope (or of the set being made), on the game's thread only.
    Changes staged_;

    // Shared with the writer thread.
    mutable std::mutex mutex_;
    std::condition_variable wake_;     // the writer: something to do
    std::condition_variable written_;  // Flush: an attempt ended
    Changes pending_;                  // handed on, not taken by a write yet
    Changes failed_;                   // taken by writes that failed; retried with the next
    bool writing_ = false;
    bool stop_ = false;
    // The writer looks for work on a short timer while writes come in, so that the game's thread need not wake
    // it (waking a thread costs a system call and, in a virtual machine, tens of microseconds).
    bool polling_ = false;
    unsigned long long flushWanted_ = 0;
    unsigned long long flushDone_ = 0;
    // The failure that started the current episode; empty while writes succeed.
    std::string failure_;
    std::atomic<bool> failing_{false};
    std::thread writer_;

    // The opening behind the caller, and the lines it logs; joined by the first use of the store.
    mutable std::thread opener_;
    bool opened_ = false;
    bool reporting_ = false;
    std::vector<LogLine> openLines_;
};
// $XDG_DATA_HOME/chiefdom, or $HOME/.local/share/chiefdom.
std::string DefaultDataDir();
// The settings file inside a data folder (empty: the default folder).
std::string SettingsFilePath(const std::string& dataDir);
// Opens (creating folder and file as needed) the settings file of a data folder; each set commits before
// it returns unless the options say otherwise.
std::unique_ptr<SqliteSettingsStore> OpenSettingsStore(const std::string& dataDir = {});
std::unique_ptr<SqliteSettingsStore> OpenSettingsStore(const std::string& dataDir,
                                                       SqliteSettingsStore::Options options);
// The store as the game runs on it: writes behind the frame, and the data folder's lock held.
SqliteSettingsStore::Options GameStoreOptions();
// Stores that can write behind their caller say so, for code that builds against older stores too.
#define CHIEFDOM_SETTINGS_WRITE_BEHIND 1
// The lock file of a data folder, held by the game (and by the tool while it writes).
std::string DataFolderLockPath(const std::string& dataDir);

// The store the game uses; a memory store until one is set.
SettingsStore& Settings();
// Replaces the game's store (nullptr: a fresh memory store).
void SetSettingsStore(std::unique_ptr<SettingsStore> store);

} // namespace chiefdom
