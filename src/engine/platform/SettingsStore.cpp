#include "engine/platform/SettingsStore.h"

#include "engine/platform/Log.h"

#include <fmt/format.h>
#include <sqlite3.h>

#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include <pwd.h>
#include <unistd.h>

namespace chiefdom {

namespace fs = std::filesystem;

// ---------------------------------------------------------------------------------------------
// SettingsStore

SettingsStore::Transaction::Transaction(SettingsStore* store) : store_(store) { store_->EnterScope(); }

SettingsStore::Transaction::Transaction(Transaction&& other) noexcept : store_(other.store_) {
    other.store_ = nullptr;
}

SettingsStore::Transaction::~Transaction() { Commit(); }

bool SettingsStore::Transaction::Commit() {
    if (!store_) return true;
    SettingsStore* store = store_;
    store_ = nullptr;
    return store->LeaveScope();
}

SettingsStore::Transaction SettingsStore::BeginTransaction() { return Transaction(this); }

bool SettingsStore::LeaveScope() {
    if (scopeDepth_ <= 0) return true;
    if (--scopeDepth_ > 0) return true;
    return CommitScope();
}

int SettingsStore::GetInt(std::string_view key, int defaultValue) const {
    const std::string text = GetString(key);
    const char* first = text.data();
    const char* last = first + text.size();
    if (first != last && *first == '+') ++first;
    int value = 0;
    auto [ptr, ec] = std::from_chars(first, last, value);
    if (ec != std::errc() || ptr != last || first == last) return defaultValue;
    return value;
}

bool SettingsStore::SetInt(std::string_view key, int value) { return SetString(key, fmt::format("{}", value)); }

float SettingsStore::GetFloat(std::string_view key, float defaultValue) const {
    const std::string text = GetString(key);
    const char* first = text.data();
    const char* last = first + text.size();
    if (first != last && *first == '+') ++first;
    float value = 0.0f;
    auto [ptr, ec] = std::from_chars(first, last, value);
    if (ec != std::errc() || ptr != last || first == last) return defaultValue;
    return value;
}

// The shortest text that reads back as the same float.
bool SettingsStore::SetFloat(std::string_view key, float value) { return SetString(key, fmt::format("{}", value)); }

// ---------------------------------------------------------------------------------------------
// MemorySettingsStore

std::string MemorySettingsStore::GetString(std::string_view key, std::string_view defaultValue) const {
    auto it = values_.find(key);
    return it != values_.end() ? it->second : std::string(defaultValue);
}

bool MemorySettingsStore::SetString(std::string_view key, std::string_view value) {
    auto it = values_.find(key);
    if (it != values_.end())
        it->second.assign(value);
    else
        values_.emplace(std::string(key), std::string(value));
    return true;
}

bool MemorySettingsStore::HasKey(std::string_view key) const { return values_.find(key) != values_.end(); }

bool MemorySettingsStore::DeleteKey(std::string_view key) {
    auto it = values_.find(key);
    if (it != values_.end()) values_.erase(it);
    return true;
}

bool MemorySettingsStore::DeleteAll() {
    values_.clear();
    return true;
}

std::vector<std::string> MemorySettingsStore::Keys() const {
    std::vector<std::string> keys;
    keys.reserve(values_.size());
    for (const auto& [key, value] : values_) keys.push_back(key);
    return keys;
}

// ---------------------------------------------------------------------------------------------
// SqliteSettingsStore

SqliteSettingsStore::SqliteSettingsStore(std::string path) : SqliteSettingsStore(std::move(path), Options{}) {}

SqliteSettingsStore::SqliteSettingsStore(std::string path, Options options)
    : path_(std::move(path)), options_(options) {
    if (!Open()) {
        Close();
        values_.clear();
        LogError(fmt::format("Settings: \"{}\" is not used this run; settings changes stay in memory only", path_));
    }
}

SqliteSettingsStore::~SqliteSettingsStore() {
    if (db_ && UnsavedCount() > 0) Write("store unsaved changes at close");
    Close();
}

bool SqliteSettingsStore::Open() {
    if (!options_.readOnly) {
        const fs::path folder = fs::path(path_).parent_path();
        std::error_code ec;
        if (!folder.empty() && !fs::is_directory(folder, ec)) {
            fs::create_directories(folder, ec);
            if (ec) {
                LogError(fmt::format("Settings: cannot create the folder \"{}\" for \"{}\": {}", folder.string(), path_,
                                     ec.message()));
                return false;
            }
        }
    }

    const int flags = options_.readOnly ? SQLITE_OPEN_READONLY : (SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    if (sqlite3_open_v2(path_.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
        LogError(fmt::format("Settings: cannot open \"{}\": {}", path_,
                             db_ ? sqlite3_errmsg(db_) : "out of memory"));
        return false;
    }
    sqlite3_busy_timeout(db_, options_.busyTimeoutMs);

    // A file that cannot be written (read-only file or folder) still gives its values to this run.
    const bool writable = sqlite3_db_readonly(db_, "main") == 0;
    if (writable) {
        std::string mode;
        if (!Exec("PRAGMA journal_mode=WAL", "open", &mode)) return false;
        if (mode != "wal")
            LogWarning(fmt::format("Settings: \"{}\" stays in journal mode {} instead of wal", path_, mode));
        if (!Exec("PRAGMA synchronous=NORMAL", "open")) return false;
        if (!Exec("CREATE TABLE IF NOT EXISTS prefs(key TEXT PRIMARY KEY, value TEXT NOT NULL)", "create the table in"))
            return false;
    }

    sqlite3_stmt* select = nullptr;
    if (!Prepare(&select, "SELECT key, value FROM prefs")) {
        LogFailure("read");
        return false;
    }
    int rc;
    while ((rc = sqlite3_step(select)) == SQLITE_ROW) {
        const auto* key = reinterpret_cast<const char*>(sqlite3_column_text(select, 0));
        const int keyBytes = sqlite3_column_bytes(select, 0);
        if (!key) continue;
        const auto* value = reinterpret_cast<const char*>(sqlite3_column_text(select, 1));
        const int valueBytes = sqlite3_column_bytes(select, 1);
        values_.insert_or_assign(std::string(key, static_cast<size_t>(keyBytes)),
                                 value ? std::string(value, static_cast<size_t>(valueBytes)) : std::string());
    }
    if (rc != SQLITE_DONE) {
        LogFailure("read");
        sqlite3_finalize(select);
        return false;
    }
    sqlite3_finalize(select);

    if (!Prepare(&upsert_, "INSERT INTO prefs(key, value) VALUES(?1, ?2) "
                           "ON CONFLICT(key) DO UPDATE SET value = excluded.value") ||
        !Prepare(&delete_, "DELETE FROM prefs WHERE key = ?1") || !Prepare(&deleteAll_, "DELETE FROM prefs") ||
        !Prepare(&begin_, "BEGIN IMMEDIATE") || !Prepare(&commit_, "COMMIT") || !Prepare(&rollback_, "ROLLBACK")) {
        LogFailure("prepare the statements of");
        return false;
    }

    if (!writable)
        LogError(fmt::format("Settings: \"{}\" is read-only; settings changes of this run will not be saved", path_));
    return true;
}

void SqliteSettingsStore::Close() {
    for (sqlite3_stmt** stmt : {&upsert_, &delete_, &deleteAll_, &begin_, &commit_, &rollback_}) {
        sqlite3_finalize(*stmt);
        *stmt = nullptr;
    }
    if (db_) sqlite3_close(db_);
    db_ = nullptr;
}

bool SqliteSettingsStore::Exec(const char* sql, std::string_view operation, std::string* firstValue) {
    auto keepFirst = [](void* out, int columns, char** values, char**) {
        if (columns > 0 && values[0]) *static_cast<std::string*>(out) = values[0];
        return 0;
    };
    char* error = nullptr;
    if (sqlite3_exec(db_, sql, firstValue ? +keepFirst : nullptr, firstValue, &error) == SQLITE_OK) return true;
    LogError(fmt::format("Settings: cannot {} \"{}\": {}", operation, path_, error ? error : sqlite3_errmsg(db_)));
    sqlite3_free(error);
    return false;
}

bool SqliteSettingsStore::Prepare(sqlite3_stmt** stmt, const char* sql) {
    return sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, stmt, nullptr) == SQLITE_OK;
}

bool SqliteSettingsStore::Step(sqlite3_stmt* stmt) {
    const int rc = sqlite3_step(stmt);
    const bool ok = rc == SQLITE_DONE || rc == SQLITE_ROW;
    if (!ok) lastError_ = sqlite3_errmsg(db_);
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    return ok;
}

void SqliteSettingsStore::LogFailure(std::string_view operation) const {
    LogError(fmt::format("Settings: cannot {} \"{}\": {}", operation, path_, sqlite3_errmsg(db_)));
}

bool SqliteSettingsStore::Write(std::string_view verb, std::optional<std::string_view> key) {
    // Built only for a failure: a successful write should cost the commit and nothing more.
    auto operation = [&] {
        return key ? fmt::format("{} \"{}\"", verb, *key) : fmt::format("{} ({} change(s))", verb, UnsavedCount());
    };
    if (!db_) {
        ReportWriteFailure(operation(), "the file could not be opened at start",
                           "the change is kept in memory for this run");
        return false;
    }
    if (unsaved_.empty() && !unsavedDeleteAll_) return true;

    bool ok = Step(begin_);
    const bool began = ok;
    if (ok && unsavedDeleteAll_) ok = Step(deleteAll_);
    for (auto it = unsaved_.begin(); ok && it != unsaved_.end(); ++it) {
        const std::string& name = it->first;
        if (it->second) {
            const std::string& value = *it->second;
            sqlite3_bind_text64(upsert_, 1, name.data(), name.size(), SQLITE_STATIC, SQLITE_UTF8);
            sqlite3_bind_text64(upsert_, 2, value.data(), value.size(), SQLITE_STATIC, SQLITE_UTF8);
            ok = Step(upsert_);
        } else {
            sqlite3_bind_text64(delete_, 1, name.data(), name.size(), SQLITE_STATIC, SQLITE_UTF8);
            ok = Step(delete_);
        }
    }
    if (ok) ok = Step(commit_);

    if (!ok) {
        const std::string error = lastError_;
        if (began && sqlite3_get_autocommit(db_) == 0) Step(rollback_);
        ReportWriteFailure(operation(), error,
                           "the change is kept in memory and written with the next write that succeeds");
        return false;
    }
    unsaved_.clear();
    unsavedDeleteAll_ = false;
    reportedFailure_.clear();
    return true;
}

// A locked or read-only file fails every write the same way; one line says so until a write
// gets through again.
void SqliteSettingsStore::ReportWriteFailure(const std::string& operation, const std::string& error,
                                             std::string_view outcome) {
    if (error == reportedFailure_) return;
    reportedFailure_ = error;
    LogError(fmt::format("Settings: cannot {} in \"{}\": {}; {} (later failures of this kind are not logged)",
                         operation, path_, error, outcome));
}

std::string SqliteSettingsStore::GetString(std::string_view key, std::string_view defaultValue) const {
    auto it = values_.find(key);
    return it != values_.end() ? it->second : std::string(defaultValue);
}

bool SqliteSettingsStore::SetString(std::string_view key, std::string_view value) {
    auto it = values_.find(key);
    if (it != values_.end())
        it->second.assign(value);
    else
        values_.emplace(std::string(key), std::string(value));

    auto pending = unsaved_.find(key);
    if (pending != unsaved_.end())
        pending->second.emplace(value);
    else
        unsaved_.emplace(std::string(key), std::string(value));

    if (InTransaction()) return db_ != nullptr;
    return Write("store", key);
}

bool SqliteSettingsStore::HasKey(std::string_view key) const { return values_.find(key) != values_.end(); }

bool SqliteSettingsStore::DeleteKey(std::string_view key) {
    auto it = values_.find(key);
    if (it != values_.end()) values_.erase(it);

    auto pending = unsaved_.find(key);
    if (pending != unsaved_.end())
        pending->second.reset();
    else
        unsaved_.emplace(std::string(key), std::nullopt);

    if (InTransaction()) return db_ != nullptr;
    return Write("delete", key);
}

bool SqliteSettingsStore::DeleteAll() {
    values_.clear();
    unsaved_.clear();
    unsavedDeleteAll_ = true;
    if (InTransaction()) return db_ != nullptr;
    return Write("delete all keys");
}

std::vector<std::string> SqliteSettingsStore::Keys() const {
    std::vector<std::string> keys;
    keys.reserve(values_.size());
    for (const auto& [key, value] : values_) keys.push_back(key);
    return keys;
}

bool SqliteSettingsStore::Flush() { return Write("store earlier unsaved changes"); }

bool SqliteSettingsStore::CommitScope() {
    return Write("commit grouped changes");
}

// ---------------------------------------------------------------------------------------------
// Locations and the game's store

std::string DefaultDataDir() {
    // Relative values are ignored, as the XDG base-directory rules ask.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && xdg[0] == '/')
        return (fs::path(xdg) / "chiefdom").string();
    std::string home;
    if (const char* env = std::getenv("HOME"); env && env[0] != '\0') {
        home = env;
    } else if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) {
        home = pw->pw_dir;
    }
    if (home.empty()) return "chiefdom";
    return (fs::path(home) / ".local" / "share" / "chiefdom").string();
}

std::string SettingsFilePath(const std::string& dataDir) {
    return (fs::path(dataDir.empty() ? DefaultDataDir() : dataDir) / "settings.db").string();
}

std::unique_ptr<SqliteSettingsStore> OpenSettingsStore(const std::string& dataDir) {
    return std::make_unique<SqliteSettingsStore>(SettingsFilePath(dataDir));
}

namespace {
std::unique_ptr<SettingsStore>& CurrentStore() {
    static std::unique_ptr<SettingsStore> store;
    return store;
}
} // namespace

SettingsStore& Settings() {
    auto& store = CurrentStore();
    if (!store) store = std::make_unique<MemorySettingsStore>();
    return *store;
}

void SetSettingsStore(std::unique_ptr<SettingsStore> store) { CurrentStore() = std::move(store); }

} // namespace chiefdom
