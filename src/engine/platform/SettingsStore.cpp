/*
 * Keeps string settings by key behind one interface, with a store that lives in memory and one
 * that mirrors its values into an SQLite table. Reads are answered from an in-memory map; a change
 * updates that map at once and then travels from staged_ (grouped changes) through pending_ to a
 * commit, with failed_ holding what a commit could not store. The commit runs on the caller's
 * thread or, with writeBehind, on a writer thread, and mutex_ guards what the two share. Opening
 * may also run on its own thread, so the SQLite store's public calls go through AwaitOpen first.
 * Settings() hands out the current store.
 */
#include "engine/platform/SettingsStore.h"

#include "engine/platform/Log.h"
#include "engine/platform/LogPlaces.h"

#include <fmt/format.h>
#include <sqlite3.h>

#include <charconv>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <system_error>

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <unistd.h>

namespace chiefdom {

namespace fs = std::filesystem;

// ---------------------------------------------------------------------------------------------
// SettingsStore

SettingsStore::Transaction::Transaction(SettingsStore* store) : store_(store) { store_->EnterScope(); }

// The moved-from object loses its store, so a scope that was entered once is also left once, by
// whichever object holds it last.
SettingsStore::Transaction::Transaction(Transaction&& other) noexcept : store_(other.store_) {
    other.store_ = nullptr;
}

// A scope that ends here drops the result of the commit; a caller who needs it calls Commit()
// beforehand.
SettingsStore::Transaction::~Transaction() { Commit(); }

// Clearing store_ before leaving the scope makes a second call, or the destructor after an
// explicit commit, a no-op that returns true.
bool SettingsStore::Transaction::Commit() {
    if (!store_) return true;
    SettingsStore* store = store_;
    store_ = nullptr;
    return store->LeaveScope();
}

SettingsStore::Transaction SettingsStore::BeginTransaction() { return Transaction(this); }

// An empty `make`, or one that yields no text, returns false and leaves the key as it was.
bool SettingsStore::SetStringLater(std::string_view key, MakeText make) {
    std::optional<std::string> text = make ? make() : std::nullopt;
    return text && SetString(key, *text);
}

// Scopes nest and only the outermost one commits: with two open, the first call takes the depth
// from 2 to 1 and returns true without writing, the second reaches 0 and returns what CommitScope
// says.
bool SettingsStore::LeaveScope() {
    if (scopeDepth_ <= 0) return true;
    if (--scopeDepth_ > 0) return true;
    return CommitScope();
}

// The whole text has to be a number in range, otherwise the default is returned: "+12" gives 12,
// while "12abc" stops short of the end, "99999999999" overflows int and a missing key reads as
// empty text.
int SettingsStore::GetInt(std::string_view key, int defaultValue) const {
    const std::string text = GetString(key);
    const char* first = text.data();
    const char* last = first + text.size();
    // from_chars accepts a minus sign but no plus sign, so a leading plus is stepped over here.
    if (first != last && *first == '+') ++first;
    int value = 0;
    auto [ptr, ec] = std::from_chars(first, last, value);
    if (ec != std::errc() || ptr != last || first == last) return defaultValue;
    return value;
}

bool SettingsStore::SetInt(std::string_view key, int value) { return SetString(key, fmt::format("{}", value)); }

// Parsed by the same rules as GetInt. from_chars ignores the locale, so "1.5" reads as 1.5 even
// where the decimal sign is a comma.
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

// Memory cannot refuse a write the way a file can, so the changing calls of this store report
// success, also when a deleted key did not exist.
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
// SqliteSettingsStore: changes on their way

const std::string* SqliteSettingsStore::Value::Text() const {
    // The reading thread and the writer may both ask for the text first. call_once lets one of
    // them build it while the other waits, and afterwards text_ no longer changes, so the returned
    // pointer stays good as long as the Value does. A `make_` that yields nothing is not asked
    // again: the result stays null.
    std::call_once(once_, [this] {
        if (!make_) return;
        text_ = make_();
        make_ = nullptr; // what it captured is no longer needed
    });
    return text_ ? &*text_ : nullptr;
}

// A null `value` stands for the deletion of the key. A later change to the same key replaces the
// earlier one, so a batch holds one entry per key.
void SqliteSettingsStore::Changes::Set(std::string_view key, ValuePtr value) {
    auto it = values.find(key);
    if (it != values.end())
        it->second = std::move(value);
    else
        values.emplace(std::string(key), std::move(value));
}

// Earlier entries are dropped because the deletion covers them. Entries set afterwards survive, as
// Commit empties the table first and then applies the values.
void SqliteSettingsStore::Changes::ClearAll() {
    deleteAll = true;
    values.clear();
}

// Lays newer changes over older ones. {A=1, B=2} with a later {B=3} becomes {A=1, B=3}; with a
// later "delete all, C=4" the older entries no longer matter and the later set replaces them
// whole.
void SqliteSettingsStore::Changes::Merge(Changes&& later) {
    if (later.deleteAll) {
        *this = std::move(later);
        return;
    }
    for (auto& [key, value] : later.values) values.insert_or_assign(key, std::move(value));
    later.values.clear();
}

// Lists at most six keys to keep the log line short: eight changed keys give six names and "and 2
// more".
std::string SqliteSettingsStore::Changes::Names() const {
    constexpr size_t kShown = 6;
    std::string out = deleteAll ? "every key deleted" : "";
    size_t shown = 0;
    for (const auto& [key, value] : values) {
        if (shown == kShown) {
            out += fmt::format(" and {} more", values.size() - kShown);
            break;
        }
        out += fmt::format("{}\"{}\"", out.empty() ? "" : ", ", key);
        ++shown;
    }
    return out;
}

// ---------------------------------------------------------------------------------------------
// SqliteSettingsStore: opening

namespace {

// The low byte of an extended SQLite code is its primary code, so masking catches the whole
// family: SQLITE_IOERR_SHMOPEN is 4618 (0x120A), which masks to 0x0A, SQLITE_IOERR.
bool IsStorageError(int code) {
    switch (code & 0xff) {
    case SQLITE_READONLY:
    case SQLITE_CANTOPEN:
    case SQLITE_IOERR:
    case SQLITE_FULL:
    case SQLITE_PERM:
        return true;
    default:
        return false;
    }
}

// A file that is missing or cannot be examined counts as empty; OpenReadOnlyView relies on that
// for a save without a log.
std::uintmax_t FileSize(const fs::path& p) {
    std::error_code ec;
    const auto size = fs::file_size(p, ec);
    return ec ? 0 : size;
}

// A URI for sqlite3_open_v2 with SQLITE_OPEN_URI: the path with the characters URIs reserve escaped.
std::string FileUri(const std::string& path, const char* query) {
    // Percent signs are escaped too, or a path that contains "%41" would be decoded to "A". Bytes
    // outside ASCII are escaped one by one: "50%?" becomes "50%25%3F".
    std::string uri = "file:";
    for (unsigned char c : path) {
        if (c == '%' || c == '?' || c == '#' || c < 0x20 || c >= 0x7f) uri += fmt::format("%{:02X}", c);
        else uri += static_cast<char>(c);
    }
    return uri + query;
}

} // namespace

SqliteSettingsStore::SqliteSettingsStore(std::string path) : SqliteSettingsStore(std::move(path), Options{}) {}

// With openBehind the constructor returns while the file is still being read, and the first call
// that needs the store waits for it in AwaitOpen. If the folder lock is held elsewhere, the
// constructor ends before any file is opened and the store works in memory alone.
SqliteSettingsStore::SqliteSettingsStore(std::string path, Options options)
    : path_(std::move(path)), options_(options) {
    // Nothing is written into the folder before its lock is held.
    if (options_.lockFolder && !LockFolder()) return;
    if (!options_.openBehind) {
        OpenFile();
        AwaitOpen();
        return;
    }
    // The lines of the opening are handed to the log when they are all known, in the place they would have
    // had: here.
    auto lines = std::make_shared<std::promise<std::vector<LogLine>>>();
    // The place in the log is reserved and reporting_ is set before the thread starts, because
    // from then on Report, running on that thread, must collect lines instead of logging them.
    HoldLogPlace(lines->get_future().share());
    reporting_ = true;
    try {
        opener_ = std::thread([this, lines] {
            OpenFile();
            lines->set_value(std::move(openLines_));
        });
    } catch (const std::system_error&) {
        // No thread to spare: the file opens here.
        OpenFile();
        // The promise has to be fulfilled on this path as well, since the log already holds a
        // place for these lines.
        lines->set_value(std::move(openLines_));
    }
}

// On failure whatever was read so far is thrown away, so that a partly read save is not taken for
// the whole one; the store then starts empty with loaded_ false.
void SqliteSettingsStore::OpenFile() {
    if (!Open()) {
        Close();
        values_.clear();
        loaded_ = false;
        Report(LogLevel::Error,
               fmt::format("Settings: \"{}\" is not used this run; settings changes stay in memory only", path_));
        return;
    }
    if (readOnly_)
        Report(LogLevel::Error,
               fmt::format("Settings: \"{}\" is read-only ({}); settings changes of this run will not be saved", path_,
                           readOnlyReason_));
}

// Joining the opener is what lets the rest of the class use values_ and db_ without a lock: the
// opening thread has ended before anyone else touches them. opened_ is a plain flag, so later
// calls return at once.
void SqliteSettingsStore::AwaitOpen() const {
    if (opened_) return;
    // Only the store's own opening is finished here: the store itself is never const.
    auto* self = const_cast<SqliteSettingsStore*>(this);
    if (opener_.joinable()) {
        opener_.join();
        ReleaseLogPlaces(); // the opening's lines are known: they, and what waited behind them, go out
    }
    // Switched off only after the join, because the opening thread reads this flag in Report.
    self->reporting_ = false;
    self->opened_ = true;
    // The writer starts after the opening has finished, so the two threads never use the
    // connection at the same time.
    if (options_.writeBehind && IsWritable()) self->writer_ = std::thread([self] { self->WriterLoop(); });
}

void SqliteSettingsStore::Report(LogLevel level, std::string text) {
    if (reporting_) {
        openLines_.push_back({level, std::move(text)});
        return;
    }
    switch (level) {
    case LogLevel::Info: Log(text); break;
    case LogLevel::Warning: LogWarning(text); break;
    case LogLevel::Error: LogError(text); break;
    }
}

// The order matters: the opening must be over before the writer can be judged, the writer must
// have ended before its leftovers are counted and the connection closed, and the folder lock goes
// last, so that another process cannot get in while this one still has the file open.
SqliteSettingsStore::~SqliteSettingsStore() {
    AwaitOpen();
    if (writer_.joinable()) {
        // The writer makes one last attempt at whatever is left before it ends.
        StopWriter();
        writer_.join();
    } else if (IsWritable() && (!pending_.empty() || !failed_.empty())) {
        // Without a writer thread, changes that an earlier commit failed to store get their last
        // attempt here.
        WritePending("store unsaved changes at close", {});
    }
    ReportLeftovers();
    Close();
    if (lockFd_ >= 0) ::close(lockFd_);
}

// Returns false only when the lock file could be opened but not locked. The lock belongs to the
// open descriptor and the system drops it when the process ends, so a lock file left over from an
// earlier run blocks nobody.
bool SqliteSettingsStore::LockFolder() {
    const fs::path folder = fs::path(path_).parent_path();
    std::error_code ec;
    if (!folder.empty()) fs::create_directories(folder, ec);
    const std::string lockPath = (folder / "chiefdom.lock").string();
    lockFd_ = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    // A lock file that may be read but not written can still be locked, as flock does not ask for
    // write access.
    if (lockFd_ < 0) lockFd_ = ::open(lockPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (lockFd_ < 0) {
        // A folder where not even the lock can be made cannot be written by another game either.
        return true;
    }
    // LOCK_NB makes the call return at once instead of waiting for the other process to finish.
    if (::flock(lockFd_, LOCK_EX | LOCK_NB) == 0) {
        const std::string pid = fmt::format("{}\n", ::getpid());
        if (::ftruncate(lockFd_, 0) != 0 || ::pwrite(lockFd_, pid.data(), pid.size(), 0) < 0) {
            // The holder's number is only for the messages of a second game; the lock itself holds.
        }
        return true;
    }
    // One byte stays unread so that the text is always terminated for strtol. "4242" and a newline
    // give 4242; an empty file gives 0, which is reported as "another process".
    char buffer[32] = {};
    const ssize_t n = ::pread(lockFd_, buffer, sizeof buffer - 1, 0);
    long holder = n > 0 ? std::strtol(buffer, nullptr, 10) : 0;
    lockedBy_ = holder > 0 ? fmt::format("process {}", holder) : std::string("another process");
    ::close(lockFd_);
    // The destructor tests this value, so the descriptor just closed is not closed a second time.
    lockFd_ = -1;
    LogError(fmt::format("Settings: \"{}\" is in use by {}; this run neither reads nor writes it", path_, lockedBy_));
    return false;
}

// Tries the normal way first: open, read all values, prepare the statements. If that fails for a
// storage reason and the file exists, its content is taken through OpenReadOnlyView. A missing
// folder is created only when writing is wanted.
bool SqliteSettingsStore::Open() {
    if (!options_.readOnly) {
        const fs::path folder = fs::path(path_).parent_path();
        std::error_code ec;
        if (!folder.empty() && !fs::is_directory(folder, ec)) {
            fs::create_directories(folder, ec);
            if (ec) {
                Report(LogLevel::Error, fmt::format("Settings: cannot create the folder \"{}\" for \"{}\": {}",
                                                    folder.string(), path_, ec.message()));
                return false;
            }
        }
    }

    std::string error;
    const int flags = options_.readOnly ? SQLITE_OPEN_READONLY : (SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    if (OpenAt(path_, flags, true, error) && ReadAll(error) && PrepareStatements()) {
        loaded_ = true;
        // SQLite may open a write-protected file read-only although write access was asked for, so
        // the connection itself is asked what it got.
        if (sqlite3_db_readonly(db_, "main") != 0) {
            readOnly_ = true;
            readOnlyReason_ = options_.readOnly ? "opened without write access" : "the file cannot be written";
        }
        return true;
    }
    // The code has to be taken before Close() drops the connection that holds it.
    const int code = db_ ? sqlite3_extended_errcode(db_) : SQLITE_CANTOPEN;
    const bool exists = fs::is_regular_file(path_);
    Close();
    values_.clear();
    // A folder that cannot be written, or a full disk, keeps the WAL's shared-memory file from being made:
    // the save is still there and is read without writing anything.
    if (exists && IsStorageError(code) && OpenReadOnlyView()) return true;
    Report(LogLevel::Error, fmt::format("Settings: cannot open \"{}\": {}", path_, error));
    return false;
}

// On failure db_ may still hold a connection, which SQLite hands out so that the error can be
// read; the callers release it with Close().
bool SqliteSettingsStore::OpenAt(const std::string& uri, int flags, bool setUpWal, std::string& error) {
    if (sqlite3_open_v2(uri.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
        error = db_ ? sqlite3_errmsg(db_) : "out of memory";
        return false;
    }
    sqlite3_busy_timeout(db_, options_.busyTimeoutMs);
    // A file that cannot be written (read-only file or folder) still gives its values to this run.
    if (!setUpWal || sqlite3_db_readonly(db_, "main") != 0) return true;
    std::string mode;
    if (!Exec("PRAGMA journal_mode=WAL", &mode, error)) return false;
    if (mode != "wal")
        Report(LogLevel::Warning,
               fmt::format("Settings: \"{}\" stays in journal mode {} instead of wal", path_, mode));
    // With a write-ahead log, NORMAL skips the disk sync at each commit: a power cut may cost the
    // latest commits but does not damage the file.
    return Exec("PRAGMA synchronous=NORMAL", nullptr, error) &&
           Exec("CREATE TABLE IF NOT EXISTS prefs(key TEXT PRIMARY KEY, value TEXT NOT NULL)", nullptr, error);
}

bool SqliteSettingsStore::ReadAll(std::string& error) {
    sqlite3_stmt* select = nullptr;
    if (!Prepare(&select, "SELECT key, value FROM prefs")) {
        error = sqlite3_errmsg(db_);
        return false;
    }
    int rc;
    while ((rc = sqlite3_step(select)) == SQLITE_ROW) {
        // The text is fetched before its byte count, so that the count refers to the UTF-8 form.
        // Building strings from that count keeps zero bytes inside keys and values.
        const auto* key = reinterpret_cast<const char*>(sqlite3_column_text(select, 0));
        const int keyBytes = sqlite3_column_bytes(select, 0);
        // SQLite allows NULL in a TEXT primary key, so such a row is possible in a file made
        // elsewhere; it is skipped. A NULL value reads as empty text.
        if (!key) continue;
        const auto* value = reinterpret_cast<const char*>(sqlite3_column_text(select, 1));
        const int valueBytes = sqlite3_column_bytes(select, 1);
        values_.insert_or_assign(std::string(key, static_cast<size_t>(keyBytes)),
                                 std::make_shared<const Value>(value ? std::string(value, static_cast<size_t>(valueBytes))
                                                                     : std::string()));
    }
    // The loop also ends on an error, and then the rows read so far are not the whole save; the
    // callers clear values_ in that case.
    if (rc != SQLITE_DONE) error = sqlite3_errmsg(db_);
    sqlite3_finalize(select);
    return rc == SQLITE_DONE;
}

// The save as it stands, without write access: the main file alone when its log holds nothing, else a
// private copy of file and log (reading a log needs its index, which only a writable folder can hold).
bool SqliteSettingsStore::OpenReadOnlyView() {
    std::string error;
    const fs::path wal = path_ + "-wal";
    // "immutable" makes SQLite open the file without locks and without looking at its log, so that
    // way is taken only when the log is empty or absent. Otherwise the newest commits would be
    // missing from what is read.
    if (FileSize(wal) == 0) {
        if (OpenAt(FileUri(path_, "?immutable=1"), SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, false, error) &&
            ReadAll(error) && PrepareStatements()) {
            loaded_ = true;
            readOnly_ = true;
            readOnlyReason_ = "its folder cannot be written";
            return true;
        }
        Close();
        values_.clear();
    } else if (ReadCopy(error)) {
        loaded_ = true;
        readOnly_ = true;
        readOnlyReason_ = "its folder cannot be written";
        return true;
    }
    Report(LogLevel::Error,
           fmt::format("Settings: cannot read \"{}\" without writing to its folder: {}", path_, error));
    return false;
}

// Fills values_ from the copy and leaves no connection behind: db_ is null afterwards even on
// success, and Commit then answers that the file is read-only.
bool SqliteSettingsStore::ReadCopy(std::string& error) {
    std::string pattern = (fs::temp_directory_path() / "chiefdom-save-XXXXXX").string();
    // mkdtemp replaces the six X in `pattern` itself and creates the folder with access for this
    // user only, so the copied save is not readable by others.
    if (!mkdtemp(pattern.data())) {
        error = "no private folder for a copy of the save";
        return false;
    }
    const fs::path folder = pattern;
    const fs::path copy = folder / "settings.db";
    std::error_code ec;
    fs::copy_file(path_, copy, ec);
    // SQLite finds a log by its name, so the copy has to be called like the copied database plus
    // "-wal".
    if (!ec) fs::copy_file(path_ + "-wal", copy.string() + "-wal", ec);
    bool ok = false;
    if (ec) {
        error = "cannot copy the save: " + ec.message();
    } else {
        // Write access is needed on the copy so that SQLite can build the log's index beside it;
        // the journal setup is left out, as the copy is only read.
        ok = OpenAt(copy.string(), SQLITE_OPEN_READWRITE, false, error) && ReadAll(error);
        Close();
    }
    // Done after Close() and on failure too, so no copy of the save stays in the temporary folder.
    // The outcome of the removal does not affect the result.
    fs::remove_all(folder, ec);
    if (!ok) values_.clear();
    return ok;
}

bool SqliteSettingsStore::PrepareStatements() {
    // The upsert stores a new key or overwrites the value of an existing one. BEGIN IMMEDIATE asks
    // for the write lock right away, so a file in use by another connection shows at the start of
    // a batch and not in the middle of it.
    if (!Prepare(&upsert_, "INSERT INTO prefs(key, value) VALUES(?1, ?2) "
                           "ON CONFLICT(key) DO UPDATE SET value = excluded.value") ||
        !Prepare(&delete_, "DELETE FROM prefs WHERE key = ?1") || !Prepare(&deleteAll_, "DELETE FROM prefs") ||
        !Prepare(&begin_, "BEGIN IMMEDIATE") || !Prepare(&commit_, "COMMIT") || !Prepare(&rollback_, "ROLLBACK")) {
        Report(LogLevel::Error,
               fmt::format("Settings: cannot prepare the statements of \"{}\": {}", path_, sqlite3_errmsg(db_)));
        return false;
    }
    return true;
}

void SqliteSettingsStore::Close() {
    // Statements go before the connection, because sqlite3_close refuses while any is left.
    // Nulling the pointers makes a repeated Close() harmless, as finalizing a null statement does
    // nothing.
    for (sqlite3_stmt** stmt : {&upsert_, &delete_, &deleteAll_, &begin_, &commit_, &rollback_}) {
        sqlite3_finalize(*stmt);
        *stmt = nullptr;
    }
    if (db_) sqlite3_close(db_);
    db_ = nullptr;
}

bool SqliteSettingsStore::Exec(const char* sql, std::string* firstValue, std::string& error) {
    auto keepFirst = [](void* out, int columns, char** values, char**) {
        if (columns > 0 && values[0]) *static_cast<std::string*>(out) = values[0];
        return 0;
    };
    char* message = nullptr;
    // The unary plus turns the lambda into a plain function pointer, which the choice against
    // nullptr needs.
    if (sqlite3_exec(db_, sql, firstValue ? +keepFirst : nullptr, firstValue, &message) == SQLITE_OK) return true;
    // Copied before the next line frees the message; when SQLite supplied none, the connection's
    // own text is used.
    error = message ? message : sqlite3_errmsg(db_);
    sqlite3_free(message);
    return false;
}

bool SqliteSettingsStore::Prepare(sqlite3_stmt** stmt, const char* sql) {
    return sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, stmt, nullptr) == SQLITE_OK;
}

// Leaves the statement ready for its next use whatever the outcome. The error text is saved before
// the reset, and clearing the bindings drops the pointers to the caller's strings.
bool SqliteSettingsStore::Step(sqlite3_stmt* stmt) {
    const int rc = sqlite3_step(stmt);
    const bool ok = rc == SQLITE_DONE || rc == SQLITE_ROW;
    if (!ok) lastError_ = sqlite3_errmsg(db_);
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    return ok;
}

// ---------------------------------------------------------------------------------------------
// SqliteSettingsStore: writing

bool SqliteSettingsStore::Hand(std::string_view verb, std::string_view key) {
    // Moves the staged changes to where the writer looks for them. With a writer the result is not
    // that of this change: it is false while earlier writes are known to be failing. Without one
    // the commit happens here and its result is returned.
    bool wake = false;
    {
        std::lock_guard lock(mutex_);
        pending_.Merge(std::move(staged_));
        // While polling, the writer finds the change by itself within a few milliseconds, which
        // spares the caller the cost of waking it.
        wake = !polling_;
    }
    // Moving out of a Changes does not clear its deleteAll flag; without this reset the next
    // change would carry an old "delete all" with it.
    staged_ = Changes{};
    if (writer_.joinable()) {
        if (wake) wake_.notify_one();
        return !failing_.load(std::memory_order_relaxed);
    }
    return WritePending(verb, key);
}

// Runs on the writer thread, or on the caller's when there is none. The batch is taken under the
// lock but committed without it, so other threads can hand on changes while the disk is busy. A
// failed batch goes back to failed_ and is retried with the next write.
bool SqliteSettingsStore::WritePending(std::string_view verb, std::string_view key) {
    Changes batch;
    {
        std::lock_guard lock(mutex_);
        // Older failed changes form the base and newer ones are laid over them; the other way
        // round, an old value would win over a newer one.
        batch = std::move(failed_);
        failed_ = Changes{};
        batch.Merge(std::move(pending_));
        pending_ = Changes{};
        writing_ = true;
    }
    std::string error;
    const bool ok = !batch.empty() ? Commit(batch, error) : true;
    // Count and names are taken now because a failed batch is moved away below, before the message
    // is built.
    const size_t count = batch.size();
    const std::string names = ok ? std::string() : batch.Names();
    {
        std::lock_guard lock(mutex_);
        writing_ = false;
        if (!ok) {
            // Newer changes handed on meanwhile go on top of these.
            batch.Merge(std::move(failed_));
            failed_ = std::move(batch);
        }
    }
    NoteWrite(ok, [&] {
        // Built only for a failure: a successful write should cost the commit and nothing more.
        if (verb.empty()) return fmt::format("store {} change(s) ({})", count, names);
        // A single change names its key, as in: store "Score". A group passes no key and gives its
        // size instead: commit grouped changes (3 change(s)).
        if (!key.empty()) return fmt::format("{} \"{}\"", verb, key);
        return fmt::format("{} ({} change(s))", verb, count);
    }, error);
    return ok;
}

// Applies a batch as one SQLite transaction, so the file gets all of it or nothing. The first step
// that fails ends the loop and `error` gets its text.
bool SqliteSettingsStore::Commit(const Changes& changes, std::string& error) {
    // Either the opening failed or the values came from a temporary copy that is closed again;
    // loaded_ tells the two apart.
    if (!db_) {
        error = loaded_ ? "the file is read-only" : "the file could not be opened at start";
        return false;
    }
    bool ok = Step(begin_);
    const bool began = ok;
    if (ok && changes.deleteAll) ok = Step(deleteAll_);
    for (auto it = changes.values.begin(); ok && it != changes.values.end(); ++it) {
        const std::string& name = it->first;
        if (it->second) {
            const std::string* text = it->second->Text();
            if (!text) {
                // Building the text failed (logged where it failed): the key keeps what the disk has.
                continue;
            }
            const std::string& value = *text;
            // SQLITE_STATIC makes SQLite use the strings where they are instead of copying them.
            // That holds because they belong to `changes`, which outlives the Step, and Step
            // clears the bindings.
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
        // Saved before the rollback, whose own failure would overwrite lastError_.
        error = lastError_;
        // After some errors, such as a full disk, SQLite may already have rolled back by itself.
        // Autocommit is then on again and a further ROLLBACK would only fail.
        if (began && sqlite3_get_autocommit(db_) == 0) Step(rollback_);
    }
    return ok;
}

// One line when writes start failing (a locked, read-only or full file fails every write alike) and one
// when they get through again; nothing for the failures in between.
void SqliteSettingsStore::NoteWrite(bool ok, const std::function<std::string()>& operation,
                                    const std::string& error) {
    // The line is composed under the lock but logged after it is released, so a slow log does not
    // hold up threads that want to store settings.
    std::string line;
    {
        std::lock_guard lock(mutex_);
        if (ok) {
            // A filled failure_ means that a failure was logged and not yet called off; the good
            // news is told once, when nothing failed is left.
            if (!failure_.empty() && failed_.empty())
                line = fmt::format("Settings: writes reach \"{}\" again; the changes kept in memory are stored", path_);
            if (failed_.empty()) {
                failure_.clear();
                failing_.store(false, std::memory_order_relaxed);
            }
        } else if (failure_.empty()) {
            failure_ = error;
            // failing_ mirrors "failure_ is not empty" so that Hand and SaveProblem can ask
            // without taking the lock.
            failing_.store(true, std::memory_order_relaxed);
            line = fmt::format("Settings: cannot {} in \"{}\": {}; {} (later failures are not logged until a write "
                               "succeeds)",
                               operation(), path_, error,
                               IsWritable() ? "the change is kept in memory and written with the next write that succeeds"
                                            : "the change is kept in memory for this run");
        }
    }
    if (line.empty()) return;
    if (ok) Log(line);
    else LogError(line);
}

void SqliteSettingsStore::WriterLoop() {
    // After a failure the next try waits a little, so a full disk is not hammered with every coin paid.
    constexpr auto kRetryDelay = std::chrono::milliseconds(250);
    // While writes keep coming the writer looks every few milliseconds (well within a frame) and the game's
    // thread never has to wake it; after a quiet second it sleeps until woken.
    constexpr auto kPoll = std::chrono::milliseconds(2);
    constexpr auto kStayAwake = std::chrono::seconds(1);
    using SteadyClock = std::chrono::steady_clock;
    // The lock is held through the whole loop except while waiting and while writing, so the
    // conditions below are checked and acted on without a gap in which a change could slip past.
    std::unique_lock lock(mutex_);
    auto nextTry = SteadyClock::now();
    auto awakeUntil = SteadyClock::now();
    while (true) {
        // Stopping and flushing do not wait for the retry delay, and they count as due even when
        // there is nothing to write, because somebody is waiting for the answer.
        auto due = [&] {
            if (stop_ || flushWanted_ != flushDone_) return true;
            if (pending_.empty() && failed_.empty()) return false;
            return SteadyClock::now() >= nextTry;
        };
        if (!due()) {
            const auto now = SteadyClock::now();
            if (now < awakeUntil) {
                // Tells Hand that no wake-up is needed. The flag goes back to false under the same
                // lock before the long sleep, so a change is either seen by the check here or its
                // sender sends the wake-up.
                polling_ = true;
                wake_.wait_until(lock, std::min(now + kPoll, awakeUntil), due);
            } else {
                polling_ = false;
                // With nothing to write the sleep has no end of its own; with a failed batch left
                // it ends at the next try.
                if (pending_.empty() && failed_.empty()) wake_.wait(lock, due);
                else wake_.wait_until(lock, nextTry, due);
            }
            continue;
        }
        // Both are noted before the lock is released. If a flush raises the ticket from 3 to 4
        // during the write, this pass reports only 3 as done and another follows. A stop requested
        // meanwhile likewise gets one more pass, which picks up the last changes.
        const unsigned long long flushing = flushWanted_;
        const bool stopping = stop_;
        const bool work = !pending_.empty() || !failed_.empty();
        lock.unlock();
        bool ok = true;
        if (work) ok = WritePending({}, {});
        lock.lock();
        // A failure at time 0 is retried after 250 ms, or earlier if a flush or the stop asks for
        // it.
        if (!ok) nextTry = SteadyClock::now() + kRetryDelay;
        if (work) awakeUntil = SteadyClock::now() + kStayAwake;
        flushDone_ = flushing;
        written_.notify_all();
        if (stopping) break;
    }
}

void SqliteSettingsStore::StopWriter() {
    if (!writer_.joinable()) return;
    {
        std::lock_guard lock(mutex_);
        // Set under the lock so that the writer cannot check the flag, miss the change and then
        // fall asleep after the wake-up has gone by.
        stop_ = true;
    }
    wake_.notify_one();
}

// Runs once no writer is left. Merging goes from oldest to newest, so a key changed several times
// is named once; staged changes of a transaction still open at close are counted as lost too.
void SqliteSettingsStore::ReportLeftovers() {
    Changes left;
    std::string cause;
    {
        std::lock_guard lock(mutex_);
        left = std::move(failed_);
        left.Merge(std::move(pending_));
        cause = failure_;
    }
    left.Merge(std::move(staged_));
    if (left.empty()) return;
    if (cause.empty()) cause = !loaded_ ? "the file was not used this run" : readOnly_ ? "the file is read-only"
                                                                                       : "no write got through";
    LogError(fmt::format("Settings: {} change(s) of this run never reached \"{}\" and are lost: {} ({})", left.size(),
                         path_, left.Names(), cause));
}

// Waits until the writer has made a full pass that began after this call, then tells whether
// everything handed on is stored. Changes staged in an open transaction are not part of it.
bool SqliteSettingsStore::Flush() {
    AwaitOpen();
    if (!writer_.joinable()) return WritePending("store earlier unsaved changes", {});
    std::unique_lock lock(mutex_);
    const unsigned long long ticket = ++flushWanted_;
    wake_.notify_one();
    // Compared with >= because one pass can answer several flushes: waiting tickets 5 and 6 are
    // both served when flushDone_ becomes 6.
    written_.wait(lock, [&] { return flushDone_ >= ticket; });
    return pending_.empty() && failed_.empty();
}

size_t SqliteSettingsStore::UnsavedCount() const {
    AwaitOpen();
    std::lock_guard lock(mutex_);
    Changes all;
    // Merge empties its argument, so copies are merged. A key that waits in more than one of the
    // sets counts once.
    for (const Changes* c : {&failed_, &pending_, &staged_}) {
        Changes copy = *c;
        all.Merge(std::move(copy));
    }
    return all.size();
}

// An empty result means that no problem is known. Trouble from the opening lasts for the whole run
// and is told first; a write failure goes away when writes succeed again.
std::string SqliteSettingsStore::SaveProblem() const {
    AwaitOpen();
    if (!loaded_) return fmt::format("the save file \"{}\" could not be opened", path_);
    if (readOnly_) return fmt::format("the save file \"{}\" is read-only ({})", path_, readOnlyReason_);
    // Asked every frame: the usual answer costs no lock.
    if (!failing_.load(std::memory_order_relaxed)) return {};
    // failure_ is checked again under the lock, as the writer may have got through since the flag
    // was read.
    std::lock_guard lock(mutex_);
    if (!failure_.empty()) return fmt::format("the save file \"{}\" cannot be written: {}", path_, failure_);
    return {};
}

// Sees changes at once, whether or not they have been written or even committed. Reading a value
// set by SetStringLater builds its text on this thread if the writer has not done so yet, and the
// default is returned if that yields nothing.
std::string SqliteSettingsStore::GetString(std::string_view key, std::string_view defaultValue) const {
    AwaitOpen();
    auto it = values_.find(key);
    if (it == values_.end()) return std::string(defaultValue);
    const std::string* text = it->second->Text();
    return text ? *text : std::string(defaultValue);
}

// The map and the staged change share one Value, so a text that is built later is built once for
// both. Inside a transaction the change stays staged until the outermost scope ends, and the
// result only says whether the file was loaded.
bool SqliteSettingsStore::Store(std::string_view key, ValuePtr value) {
    auto it = values_.find(key);
    if (it != values_.end())
        it->second = value;
    else
        values_.emplace(std::string(key), value);
    staged_.Set(key, std::move(value));
    if (InTransaction()) return loaded_;
    return Hand("store", key);
}

bool SqliteSettingsStore::SetString(std::string_view key, std::string_view value) {
    AwaitOpen();
    return Store(key, std::make_shared<const Value>(std::string(value)));
}

// `make` runs later, on the writer thread or on the first thread that reads the key, so what it
// captures must still be valid then and usable from either.
bool SqliteSettingsStore::SetStringLater(std::string_view key, MakeText make) {
    AwaitOpen();
    // Without a writer of its own the store builds the text now, as the commit follows at once.
    if (!writer_.joinable()) return SettingsStore::SetStringLater(key, std::move(make));
    return Store(key, std::make_shared<const Value>(std::move(make)));
}

bool SqliteSettingsStore::HasKey(std::string_view key) const {
    AwaitOpen();
    return values_.find(key) != values_.end();
}

bool SqliteSettingsStore::DeleteKey(std::string_view key) {
    AwaitOpen();
    auto it = values_.find(key);
    if (it != values_.end()) values_.erase(it);
    // Staged even when the key is not in memory; deleting a row that does not exist is no error
    // for SQLite.
    staged_.Set(key, nullptr);
    if (InTransaction()) return loaded_;
    return Hand("delete", key);
}

bool SqliteSettingsStore::DeleteAll() {
    AwaitOpen();
    values_.clear();
    // Staged as one flag rather than a deletion per key, so rows that were never loaded, such as
    // one with a NULL key, go as well.
    staged_.ClearAll();
    if (InTransaction()) return loaded_;
    return Hand("delete all keys", {});
}

std::vector<std::string> SqliteSettingsStore::Keys() const {
    AwaitOpen();
    std::vector<std::string> keys;
    keys.reserve(values_.size());
    for (const auto& [key, value] : values_) keys.push_back(key);
    return keys;
}

// Reached from LeaveScope when the outermost scope ends; the staged changes are handed on in one
// piece, so they land in the same SQLite transaction.
bool SqliteSettingsStore::CommitScope() {
    AwaitOpen();
    return Hand("commit grouped changes", {});
}

// ---------------------------------------------------------------------------------------------
// Locations and the game's store

std::string DefaultDataDir() {
    // Relative values are ignored, as the XDG base-directory rules ask.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && xdg[0] == '/')
        return (fs::path(xdg) / "chiefdom").string();
    // HOME comes first and the account's entry in the user database second; with neither, a
    // "chiefdom" folder relative to the working directory is used.
    std::string home;
    if (const char* env = std::getenv("HOME"); env && env[0] != '\0') {
        home = env;
    } else if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) {
        home = pw->pw_dir;
    }
    if (home.empty()) return "chiefdom";
    return (fs::path(home) / ".local" / "share" / "chiefdom").string();
}

// An empty `dataDir` selects the default folder; "/tmp/a" gives "/tmp/a/settings.db".
std::string SettingsFilePath(const std::string& dataDir) {
    return (fs::path(dataDir.empty() ? DefaultDataDir() : dataDir) / "settings.db").string();
}

std::unique_ptr<SqliteSettingsStore> OpenSettingsStore(const std::string& dataDir) {
    return OpenSettingsStore(dataDir, SqliteSettingsStore::Options{});
}

// Commits run on the writer thread so that the game does not wait for the disk, and the folder
// lock keeps a second process off the same save.
SqliteSettingsStore::Options GameStoreOptions() {
    SqliteSettingsStore::Options options;
    options.writeBehind = true;
    options.lockFolder = true;
    return options;
}

std::unique_ptr<SqliteSettingsStore> OpenSettingsStore(const std::string& dataDir,
                                                       SqliteSettingsStore::Options options) {
    return std::make_unique<SqliteSettingsStore>(SettingsFilePath(dataDir), options);
}

// Has to give the same path as LockFolder, which puts the lock beside the settings file.
std::string DataFolderLockPath(const std::string& dataDir) {
    return (fs::path(SettingsFilePath(dataDir)).parent_path() / "chiefdom.lock").string();
}

namespace {
// A static inside a function is created at its first use, so the store can be asked for while
// other globals are still being set up.
std::unique_ptr<SettingsStore>& CurrentStore() {
    static std::unique_ptr<SettingsStore> store;
    return store;
}
} // namespace

// Before a store is set, or after a null one was, settings go to a fresh memory store and are not
// saved.
SettingsStore& Settings() {
    auto& store = CurrentStore();
    if (!store) store = std::make_unique<MemorySettingsStore>();
    return *store;
}

// Replacing the store destroys the old one: an SQLite store makes its last write and closes its
// file here, and references obtained earlier from Settings() are no longer valid.
void SetSettingsStore(std::unique_ptr<SettingsStore> store) { CurrentStore() = std::move(store); }

} // namespace chiefdom
