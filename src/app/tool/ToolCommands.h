#pragma once
// chiefdom-tool's subcommands register themselves here, one file per family (csv, prefs, save, ...).
#include <CLI/CLI.hpp>

#include <functional>
#include <string>
#include <vector>

namespace chiefdom::tool {

// Shared options every subcommand may read once parsing is done.
struct ToolOptions {
    std::string dataDir;   // --data-dir, empty means the default data folder
    std::string assetDir;  // --assets, empty means the built-in asset folder
};
ToolOptions& Options();

// Exit code a subcommand's callback sets; 0 unless it fails. Bad arguments are 2.
int& ExitCode();

// A command's callback hands its work here: it runs after the whole command line is parsed and checked
// (options such as --data-dir may follow the command words).
void RunAfterParsing(std::function<void()> run);
std::vector<std::function<void()>>& Pending();

using Registrar = std::function<void(CLI::App& app)>;
struct RegisterCommand {
    explicit RegisterCommand(Registrar r);
};

} // namespace chiefdom::tool
