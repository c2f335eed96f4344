#include "tool/ToolCommands.h"

#include "engine/platform/Log.h"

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

} // namespace chiefdom::tool

int main(int argc, char** argv) {
    using namespace chiefdom::tool;
    CLI::App app{"chiefdom-tool: developer tools for Chiefdom's data, saves and content"};
    app.require_subcommand(1);
    app.add_option("--data-dir", Options().dataDir, "Folder of the settings store (default: $XDG_DATA_HOME/chiefdom)");
    app.add_option("--assets", Options().assetDir, "Asset folder (default: the game's assets/)");
    for (auto& r : Registrars()) r(app);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        return app.exit(e) == 0 ? 0 : 2;
    }
    return ExitCode();
}
