#pragma once
// The key-value settings store that holds every save record: one string value per key.
//
// Reads come from memory. Every set outside a transaction scope is handed to disk at once; sets
// inside a scope are committed together when the outermost scope ends, so a process that dies
// inside a scope leaves none of the scope's values on disk. A write that cannot reach the disk
// returns false and logs why; the value stays in memory so play goes on, and the store tries to
// write it again with the next write (or Flush()).
//
// The store is used from the game thread only.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace chiefdom {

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
    virtual bool HasKey(std::string_view key) const = 0;
    virtual bool DeleteKey(std::string_view key) = 0;
    virtual bool DeleteAll() = 0;
    // Every key, sorted by byte value.
    virtual std::vector<std::string> Keys() const = 0;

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
class SqliteSettingsStore final : public SettingsStore {
public:
    struct Options {
        int busyTimeoutMs = 2000;
        // Opens the file without write access (as happens by itself when the file is read-only).
        bool readOnly = false;
    };

    explicit SqliteSettingsStore(std::string path);
    SqliteSettingsStore(std::string path, Options options);
    ~SqliteSettingsStore() override;

    std::string GetString(std::string_view key, std::string_view defaultValue = "") const override;
    bool SetString(std::string_view key, std::string_view value) override;
    bool HasKey(std::string_view key) const override;
    bool DeleteKey(std::string_view key) override;
    bool DeleteAll() override;
    std::vector<std::string> Keys() const override;

    const std::string& Path() const { return path_; }
    // Whether the file was opened and read; if not, nothing of this run reaches the disk.
    bool IsOpen() const { return db_ != nullptr; }
    // Writes whatever earlier writes could not store. True when nothing is left unstored.
    bool Flush();
    // Keys (and a pending delete-all) whose in-memory state has not reached the disk yet.
    size_t UnsavedCount() const { return unsaved_.size() + (unsavedDeleteAll_ ? 1 : 0); }

protected:
    bool CommitScope() override;

private:
    bool Open();
    void Close();
    // Runs SQL; firstValue receives the first column of its last row, if any.
    bool Exec(const char* sql, std::string_view operation, std::string* firstValue = nullptr);
    bool Prepare(sqlite3_stmt** stmt, const char* sql);
    bool Step(sqlite3_stmt* stmt);
    bool Write(std::string_view verb, std::optional<std::string_view> key = std::nullopt);
    void LogFailure(std::string_view operation) const;
    void ReportWriteFailure(const std::string& operation, const std::string& error, std::string_view outcome);

    std::string path_;
    Options options_;
    sqlite3* db_ = nullptr;
    sqlite3_stmt* upsert_ = nullptr;
    sqlite3_stmt* delete_ = nullptr;
    sqlite3_stmt* deleteAll_ = nullptr;
    sqlite3_stmt* begin_ = nullptr;
    sqlite3_stmt* commit_ = nullptr;
    sqlite3_stmt* rollback_ = nullptr;
    std::map<std::string, std::string, std::less<>> values_;
    // Changes not on disk yet: a value to store, or nullopt for a deleted key.
    std::map<std::string, std::optional<std::string>, std::less<>> unsaved_;
    bool unsavedDeleteAll_ = false;
    std::string lastError_;
    // The cause of the last logged write failure; cleared by a write that succeeds.
    std::string reportedFailure_;
};

// $XDG_DATA_HOME/chiefdom, or $HOME/.local/share/chiefdom.
std::string DefaultDataDir();
// The settings file inside a data folder (empty: the default folder).
std::string SettingsFilePath(const std::string& dataDir);
// Opens (creating folder and file as needed) the settings file of a data folder.
std::unique_ptr<SqliteSettingsStore> OpenSettingsStore(const std::string& dataDir = {});

// The store the game uses; a memory store until one is set.
SettingsStore& Settings();
// Replaces the game's store (nullptr: a fresh memory store).
void SetSettingsStore(std::unique_ptr<SettingsStore> store);

} // namespace chiefdom
