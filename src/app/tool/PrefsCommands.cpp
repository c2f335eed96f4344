// chiefdom-tool prefs list|get|set|delete|export|import: the settings store of a data folder, key by key.
// Values are shown as stored: the wallet ("GameData") stays encrypted (see `save decrypt`).
#include "tool/ToolCommands.h"

#include "engine/platform/Log.h"
#include "engine/platform/SettingsStore.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace chiefdom::tool {

namespace {

// Viewing never creates or changes a file: a data folder without one has no keys, and a game running on
// the folder (or a folder that cannot be written) still shows the save as it stands.
std::unique_ptr<SettingsStore> OpenForReading() {
    const std::string path = SettingsFilePath(Options().dataDir);
    // The empty store lets the callers go on without a special case: list prints nothing and
    // succeeds, export prints {}, and get reports the key as missing.
    if (!std::filesystem::exists(path)) return std::make_unique<MemorySettingsStore>();
    SqliteSettingsStore::Options options;
    options.readOnly = true;
    // Read-only is what was asked for here, not news for the console.
    SetConsoleLogging(false);
    auto store = OpenSettingsStore(Options().dataDir, options);
    // Switched back on before the result is tested, so the failing return leaves logging on as
    // well.
    SetConsoleLogging(true);
    if (!store || !store->IsOpen()) {
        std::cerr << "prefs: cannot read " << path << '\n';
        return nullptr;
    }
    return store;
}

// Writing takes the data folder's lock, as the game does: never while a game plays on the folder.
std::unique_ptr<SqliteSettingsStore> OpenForWriting(std::string_view command) {
    SqliteSettingsStore::Options options;
    options.lockFolder = true;
    auto store = OpenSettingsStore(Options().dataDir, options);
    // Tested before IsWritable so that a running game is named as the cause, instead of the
    // general message about a file that cannot be opened.
    if (!store->LockedBy().empty()) {
        std::cerr << "prefs " << command << ": a game (" << store->LockedBy() << ") is running on "
                  << std::filesystem::path(SettingsFilePath(Options().dataDir)).parent_path().string()
                  << "; close it first\n";
        // A null pointer alone cannot tell a locked folder from one that cannot be written. The 2
        // stored here does: callers return ExitCode() when it is set and 1 otherwise.
        ExitCode() = 2;
        return nullptr;
    }
    if (!store->IsWritable()) {
        std::cerr << "prefs " << command << ": cannot open " << SettingsFilePath(Options().dataDir)
                  << " for writing\n";
        return nullptr;
    }
    return store;
}

// A key is a name: an empty one is a mistake, not a record.
bool CheckKey(std::string_view command, const std::string& key) {
    // Callers turn false into status 2, the one for wrong usage, before they open any store.
    if (!key.empty()) return true;
    std::cerr << "prefs " << command << ": KEY is empty; name the record's key\n";
    return false;
}

// One line per key: line breaks and tabs inside a value are shown as \n, \r and \t.
std::string OneLine(const std::string& value) {
    // Meant for reading, not for turning back: backslashes are copied as they are, so a stored
    // line break and a stored backslash followed by n look the same. Get prints the value itself.
    std::string out;
    out.reserve(value.size());
    for (char c : value) {
        if (c == '\n') out += "\\n";
        else if (c == '\r') out += "\\r";
        else if (c == '\t') out += "\\t";
        else out += c;
    }
    return out;
}

int List() {
    auto store = OpenForReading();
    if (!store) return 1;
    for (const std::string& key : store->Keys()) std::cout << key << '\t' << OneLine(store->GetString(key)) << '\n';
    return 0;
}

int Get(const std::string& key) {
    if (!CheckKey("get", key)) return 2;
    auto store = OpenForReading();
    if (!store) return 1;
    // Asked first so that a missing key is an error with status 1, while a key stored with an
    // empty value prints an empty line and succeeds.
    if (!store->HasKey(key)) {
        std::cerr << "prefs get: no key \"" << key << "\"\n";
        return 1;
    }
    std::cout << store->GetString(key) << '\n';
    return 0;
}

// Only the key is checked; an empty value is passed on to the store like any other.
int Set(const std::string& key, const std::string& value) {
    if (!CheckKey("set", key)) return 2;
    auto store = OpenForWriting("set");
    if (!store) return ExitCode() ? ExitCode() : 1;
    if (!store->SetString(key, value)) {
        std::cerr << "prefs set: \"" << key << "\" was not stored\n";
        return 1;
    }
    return 0;
}

int Delete(const std::string& key) {
    if (!CheckKey("delete", key)) return 2;
    auto store = OpenForWriting("delete");
    if (!store) return ExitCode() ? ExitCode() : 1;
    // Deleting a key that is not there counts as a failure. The question is put after the folder's
    // lock is taken, so a game that respects the lock cannot change the answer before DeleteKey
    // runs.
    if (!store->HasKey(key)) {
        std::cerr << "prefs delete: no key \"" << key << "\"\n";
        return 1;
    }
    if (!store->DeleteKey(key)) {
        std::cerr << "prefs delete: \"" << key << "\" was not deleted\n";
        return 1;
    }
    return 0;
}

int Export() {
    auto store = OpenForReading();
    if (!store) return 1;
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    for (const std::string& key : store->Keys()) out[key] = store->GetString(key);
    // By default dump throws on bytes that are not valid UTF-8. With replace they are written as
    // the Unicode replacement character, so one odd value does not cost the whole export.
    std::cout << out.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << '\n';
    return 0;
}

// Reads and checks the entire input before it opens the store, so a bad file neither takes the
// folder's lock nor touches a record. Without replace the file is merged into the store; with it
// the store ends up with the file's keys only.
int Import(const std::string& file, bool replace) {
    std::string text;
    if (file == "-") {
        text.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
    } else {
        std::ifstream in(file, std::ios::binary);
        if (!in) {
            std::cerr << "prefs import: cannot read " << file << '\n';
            return 1;
        }
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // The last argument turns exceptions off: broken JSON comes back as a discarded value, which
    // the next test catches together with arrays and plain values.
    const auto json = nlohmann::json::parse(text, nullptr, false);
    if (json.is_discarded() || !json.is_object()) {
        std::cerr << "prefs import: " << file << " is not a JSON object of keys and values\n";
        return 1;
    }
    // A pass of its own ahead of any write: in {"a": "1", "b": 2} the number under b stops the
    // import, and a is not stored either. Numbers are refused, not converted, because records are
    // written with SetString.
    for (auto it = json.begin(); it != json.end(); ++it) {
        if (it.key().empty()) {
            std::cerr << "prefs import: " << file << " has an empty key; nothing imported\n";
            return 1;
        }
        if (!it->is_string()) {
            std::cerr << "prefs import: " << file << ": the value of \"" << it.key()
                      << "\" is not a text; nothing imported\n";
            return 1;
        }
    }
    auto store = OpenForWriting("import");
    if (!store) return ExitCode() ? ExitCode() : 1;
    // Lives outside the block so that the transaction object is gone before the outcome is
    // reported.
    bool stored = true;
    {
        // All keys or none.
        auto tx = store->BeginTransaction();
        // With a and b in the store and b and c in the file, a is deleted here, then b is
        // overwritten and c added below. Without --replace, a would stay.
        if (replace) {
            for (const std::string& key : store->Keys())
                if (!json.contains(key)) store->DeleteKey(key);
        }
        for (auto it = json.begin(); it != json.end(); ++it) store->SetString(it.key(), it->get<std::string>());
        // The deletions and writes above take effect together here, and this result decides the
        // exit status.
        stored = tx.Commit();
    }
    if (!stored) {
        std::cerr << "prefs import: the values were not stored\n";
        return 1;
    }
    return 0;
}

// Adds the prefs command and its six subcommands, one of which has to be given. The variables for
// their arguments are static because CLI11 writes to them during parsing, when this function has
// already returned.
RegisterCommand reg([](CLI::App& app) {
    auto* prefs = app.add_subcommand("prefs", "The settings store (save records) of the data folder");
    prefs->require_subcommand(1);

    prefs->add_subcommand("list", "Print KEY<TAB>VALUE for every key, sorted; GameData is shown encrypted")
        ->callback([] { RunAfterParsing([] { ExitCode() = List(); }); });

    static std::string getKey;
    auto* get = prefs->add_subcommand("get", "Print one key's value exactly as stored");
    // required() makes sure that KEY is present, not that it has any text; CheckKey deals with an
    // empty one.
    get->add_option("KEY", getKey, "The key")->required();
    get->callback([] { RunAfterParsing([] { ExitCode() = Get(getKey); }); });

    static std::string setKey;
    static std::string setValue;
    auto* set = prefs->add_subcommand("set", "Store a value under a key");
    set->add_option("KEY", setKey, "The key")->required();
    set->add_option("VALUE", setValue, "The value, as stored")->required();
    set->callback([] { RunAfterParsing([] { ExitCode() = Set(setKey, setValue); }); });

    static std::string deleteKey;
    auto* del = prefs->add_subcommand("delete", "Remove a key");
    del->add_option("KEY", deleteKey, "The key")->required();
    del->callback([] { RunAfterParsing([] { ExitCode() = Delete(deleteKey); }); });

    prefs->add_subcommand("export", "Print every key and value as one JSON object, keys sorted")
        ->callback([] { RunAfterParsing([] { ExitCode() = Export(); }); });

    static std::string importFile;
    // Off unless the flag is given, so a plain import deletes nothing.
    static bool importReplace = false;
    auto* import = prefs->add_subcommand("import", "Store every key of a JSON object as written by export");
    import->add_option("FILE", importFile, "The JSON file (- for stdin)")->required();
    import->add_flag("--replace", importReplace, "Also delete the keys the file does not have");
    import->callback([] { RunAfterParsing([] { ExitCode() = Import(importFile, importReplace); }); });
});

} // namespace

} // namespace chiefdom::tool
