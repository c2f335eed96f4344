#pragma once
// Runs the real chiefdom binary headless, as QA scripts and outside checks do.
#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>
#include <vector>

namespace chiefdom::scenario {

struct RunResult {
    int exitCode = -1;
    std::string out; // standard output
    std::string err; // standard error
    std::string log; // the --log file
    nlohmann::json state; // parsed --dump-state output, or null
};

// A fresh data folder under the system's temp folder, removed with the object.
class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::filesystem::path& path() const { return path_; }
    std::string str() const { return path_.string(); }

private:
    std::filesystem::path path_;
};

std::string ChiefdomBinary();
std::string ToolBinary();
void WriteFile(const std::filesystem::path& file, const std::string& text);

// chiefdom --headless --data-dir DIR --log LOG [--script SCRIPT] --dump-state <extra...>
RunResult RunGame(const std::string& dataDir, const std::string& script, const std::vector<std::string>& extra = {});
// The same with the run's own files (script, log, output) in `scratch` rather than inside the data folder: for
// a data folder that cannot be written.
RunResult RunGameWithScratch(const std::string& dataDir, const std::filesystem::path& scratch, const std::string& script,
                             const std::vector<std::string>& extra = {});
// chiefdom-tool --data-dir DIR <args...>
RunResult RunTool(const std::string& dataDir, const std::vector<std::string>& args, const std::string& input = {});

} // namespace chiefdom::scenario
