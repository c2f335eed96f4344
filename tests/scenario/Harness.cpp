/*
 * Runs a program through the shell with its three standard streams tied to files in a scratch
 * folder, then reads those files back into a RunResult. The game and tool runners differ in the
 * arguments they build and in where the scratch folder lies; both end in the same Exec step. A
 * game run also collects its log and parses its standard output as JSON. File names in a scratch
 * folder are fixed, so runs that share one must not overlap.
 */
#include "scenario/Harness.h"

#include <array>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace chiefdom::scenario {

namespace {

// A file that cannot be opened yields an empty string, not an error.
std::string Slurp(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Inside single quotes the shell expands nothing, so only the quote itself needs care: it's
// becomes 'it'\''s'.
std::string Quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) {
        if (c == '\'') q += "'\\''";
        else q += c;
    }
    return q + "'";
}

RunResult Exec(const std::string& binary, const std::vector<std::string>& args, const std::string& input,
               const std::filesystem::path& scratch) {
    std::string cmd = Quote(binary);
    for (const auto& a : args) cmd += " " + Quote(a);
    auto outFile = scratch / "stdout.txt";
    auto errFile = scratch / "stderr.txt";
    auto inFile = scratch / "stdin.txt";
    // Written even for empty input, since the redirect needs the file and the program then meets
    // end of file at once.
    WriteFile(inFile, input);
    cmd += " <" + Quote(inFile.string()) + " >" + Quote(outFile.string()) + " 2>" + Quote(errFile.string());
    int status = std::system(cmd.c_str());
    RunResult r;
    // A normal exit with code 3 gives 3; a shell ended by a signal gives -1.
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = Slurp(outFile);
    r.err = Slurp(errFile);
    return r;
}

} // namespace

TempDir::TempDir() {
    static std::atomic<int> counter{0};
    path_ = std::filesystem::temp_directory_path() /
            ("chiefdom-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    // Process ids get reused, so a folder left by an earlier process may bear this name.
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
}

TempDir::~TempDir() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

std::string ChiefdomBinary() { return std::string(CHIEFDOM_BIN_DIR) + "/chiefdom"; }
std::string ToolBinary() { return std::string(CHIEFDOM_BIN_DIR) + "/chiefdom-tool"; }

void WriteFile(const std::filesystem::path& file, const std::string& text) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary);
    out << text;
}

RunResult RunGame(const std::string& dataDir, const std::string& script, const std::vector<std::string>& extra) {
    return RunGameWithScratch(dataDir, std::filesystem::path(dataDir) / ".run", script, extra);
}

RunResult RunGameWithScratch(const std::string& dataDir, const std::filesystem::path& scratch, const std::string& script,
                             const std::vector<std::string>& extra) {
    std::filesystem::create_directories(scratch);
    std::vector<std::string> args = {"--headless", "--data-dir", dataDir, "--log", (scratch / "game.log").string(),
                                     "--dump-state"};
    if (!script.empty()) {
        WriteFile(scratch / "script.txt", script);
        args.push_back("--script");
        args.push_back((scratch / "script.txt").string());
    }
    args.insert(args.end(), extra.begin(), extra.end());
    RunResult r = Exec(ChiefdomBinary(), args, {}, scratch);
    r.log = Slurp(scratch / "game.log");
    // With exceptions off, output that is not one whole JSON document comes back discarded, and
    // the next line turns that into null.
    auto j = nlohmann::json::parse(r.out, nullptr, false);
    r.state = j.is_discarded() ? nlohmann::json() : j;
    return r;
}

RunResult RunTool(const std::string& dataDir, const std::vector<std::string>& args, const std::string& input) {
    std::filesystem::path scratch = std::filesystem::path(dataDir) / ".tool";
    std::filesystem::create_directories(scratch);
    std::vector<std::string> all = {"--data-dir", dataDir};
    all.insert(all.end(), args.begin(), args.end());
    return Exec(ToolBinary(), all, input, scratch);
}

} // namespace chiefdom::scenario
