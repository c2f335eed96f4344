#include "tool/ToolCommands.h"

#include "engine/platform/Log.h"

#include <iostream>
#include <string>
#include <utility>
#include <vector>

namespace chiefdom::tool {

namespace {
std::vector<Registrar>& Registrars() {
    static std::vector<Registrar> r;
    return r;
}
} // namespace

ToolOptions& Options() {
    static ToolOptions o;
    return o;
}

int& ExitCode() {
    static int code = 0;
    return code;
}

RegisterCommand::RegisterCommand(Registrar r) { Registrars().push_back(std::move(r)); }

std::vector<std::function<void()>>& Pending() {
    static std::vector<std::function<void()>> pending;
    return pending;
}

void RunAfterParsing(std::function<void()> run) { Pending().push_back(std::move(run)); }

namespace {

// The option of that name on the command or a command above it (options fall through to their parents).
const CLI::Option* FindOption(const CLI::App* command, const std::string& name) {
    for (; command; command = command->get_parent())
        if (const CLI::Option* o = command->get_option_no_throw(name)) return o;
    return nullptr;
}

// Walks the words as the parser will and names a word that should be a command but is none, so that a typo
// is not reported as a missing command. Empty when every command word is known.
std::string UnknownCommand(const CLI::App& app, int argc, char** argv) {
    const CLI::App* at = &app;
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        if (word == "--") break;
        if (word.size() > 1 && word[0] == '-') {
            if (word.find('=') != std::string::npos) continue;
            const CLI::Option* o = FindOption(at, word);
            if (o && o->get_type_size() != 0) ++i; // its value
            continue;
        }
        const auto commands = at->get_subcommands([](const CLI::App*) { return true; });
        if (commands.empty()) continue; // a positional of the command
        const CLI::App* next = nullptr;
        std::string names;
        for (const CLI::App* c : commands) {
            if (c->check_name(word)) next = c;
            names += (names.empty() ? "" : ", ") + c->get_name();
        }
        if (!next) {
            const std::string of = at == &app ? std::string() : " of '" + at->get_name() + "'";
            return "unknown command '" + word + "'" + of + "; the commands are: " + names;
        }
        at = next;
    }
    return {};
}

} // namespace

} // namespace chiefdom::tool

int main(int argc, char** argv) {
    using namespace chiefdom::tool;
    CLI::App app{"chiefdom-tool: developer tools for Chiefdom's data, saves and content"};
    app.require_subcommand(1);
    // --data-dir and --assets may stand before or after the command words.
    app.fallthrough();
    auto* dataDir = app.add_option("--data-dir", Options().dataDir,
                                   "Folder of the settings store (default: $XDG_DATA_HOME/chiefdom)");
    auto* assetDir = app.add_option("--assets", Options().assetDir, "Asset folder (default: the game's assets/)");
    for (auto& r : Registrars()) r(app);
    if (const std::string unknown = UnknownCommand(app, argc, argv); !unknown.empty()) {
        std::cerr << "chiefdom-tool: " << unknown << "\n";
        return 2;
    }
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        return app.exit(e) == 0 ? 0 : 2;
    }
    for (const auto& [name, option] : {std::pair{"--data-dir", dataDir}, std::pair{"--assets", assetDir}}) {
        if (option->count() > 0 && option->as<std::string>().empty()) {
            std::cerr << "chiefdom-tool: " << name << " was given an empty value; name a folder, or leave the option "
                      << "out for the default\n";
            return 2;
        }
    }
    // The commands run once every argument has been checked.
    for (const auto& run : Pending()) {
        run();
        if (ExitCode() != 0) break;
    }
    return ExitCode();
}
