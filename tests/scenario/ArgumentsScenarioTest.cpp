// The runner's and the tool's arguments: a bad one ends the run with exit 2 and a message that names it,
// before anything is read or written; the runner on the minimal scene, so that this holds whatever the
// content does.
#include "scenario/Harness.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <sys/wait.h>

using namespace chiefdom::scenario;

namespace {

// The runner tests below pass this folder as --assets, so a change to the shipped stage cannot
// alter their results.
const std::string kAssets = std::string(CHIEFDOM_TEST_DATA) + "/runner";

TEST(RunnerArguments, EachBadValueIsRefusedByName) {
    TempDir dir;
    // This folder is created for real, so --script is refused because the path is a directory and
    // not because nothing is there.
    const std::string folder = (dir.path() / "a-folder").string();
    std::filesystem::create_directories(folder);
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::string script; // "" for none
        const char* named;  // what the message must name
    };
    const Case cases[] = {
        {"endless seconds", {"--seconds", "inf"}, "", "--seconds"},
        {"seconds past the longest run", {"--seconds", "1e308"}, "", "--seconds"},
        {"negative seconds", {"--seconds", "-5"}, "", "--seconds"},
        {"seconds that are no number", {"--seconds", "nan"}, "", "--seconds"},
        {"seconds with a unit", {"--seconds", "10s"}, "", "--seconds"},
        {"a folder for a script", {"--script", folder}, "", "--script"},
        {"an empty data folder", {"--data-dir", ""}, "", "--data-dir"},
        {"an empty log", {"--log", ""}, "", "--log"},
        {"a window of no size", {"--size", "0x0"}, "", "--size"},
        {"a wait past the longest run", {}, "wait 2000000\n", "line 1: wait takes one number of seconds"},
        {"a time scale the clock cannot follow", {}, "timescale 1e30\n", "line 1: timescale takes one number"},
        {"an endless walk", {}, "walk_to nearest:loot inf\n", "line 1: 'inf' is not a number of seconds"},
    };
    // The checks in the loop are EXPECTs, so one failing case does not hide the ones after it, and
    // the trace says which case failed.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> extra = {"--assets", kAssets};
        extra.insert(extra.end(), c.args.begin(), c.args.end());
        // An empty --data-dir must not fall back to the real save: the run is refused before the folder is read.
        RunResult r = RunGame(dir.str(), c.script, extra);
        EXPECT_EQ(r.exitCode, 2) << r.err;
        EXPECT_NE(r.err.find(c.named), std::string::npos) << r.err;
        EXPECT_FALSE(r.state.is_object()) << "a refused run prints no state";
    }
}

TEST(RunnerArguments, ValuesAtTheEdgesRun) {
    TempDir dir;
    // Zero is the lowest length accepted: -5 is refused above, while 0 must run and exit normally.
    RunResult zero = RunGame(dir.str(), "", {"--assets", kAssets, "--seconds", "0"});
    EXPECT_EQ(zero.exitCode, 0) << zero.err;
    RunResult fast = RunGame(dir.str(), "timescale 100\nwait 20\n", {"--assets", kAssets});
    EXPECT_EQ(fast.exitCode, 0) << fast.err;
    // The wait counts game time, not frames. At sixty frames a second, a scale of 100 moves the
    // clock about 1.67 s in one frame, so the end can overshoot 20 by nearly that much, and 2.0
    // leaves room for it.
    EXPECT_NEAR(fast.state["time"].get<double>(), 20.0, 2.0);
    // A long wait runs to its end: more than two hours of frames, which once stopped the run with a warning
    // about a clock that stood still.
    RunResult waited = RunGame(dir.str(), "timescale 10\nwait 80000\n", {"--assets", kAssets});
    EXPECT_EQ(waited.exitCode, 0) << waited.err;
    // At scale 10 the 80000 game seconds take 8000 unscaled seconds, about 2 h 13 min of frames.
    EXPECT_NEAR(waited.state["time"].get<double>(), 80000.0, 1.0);
    // The exit code cannot show this alone: the next test has a run that is cut short and still
    // exits with 0.
    EXPECT_EQ(waited.log.find("Headless run stopped"), std::string::npos) << waited.log;
}

TEST(RunnerArguments, AClockThatStandsStillEndsTheRunWithTheRightReason) {
    TempDir dir;
    // The first wait brings the clock to 1 s. Scale 0 then freezes it, so the second wait can
    // never be met and the runner itself has to end the run, leaving the time in the state near 1.
    RunResult r = RunGame(dir.str(), "wait 1\ntimescale 0\nwait 1\n", {"--assets", kAssets});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NEAR(r.state["time"].get<double>(), 1.0, 0.05);
    EXPECT_NE(r.log.find("the game clock stood still"), std::string::npos) << r.log;
    EXPECT_NE(r.log.find("time scale 0"), std::string::npos) << r.log;
}

TEST(ToolArguments, EachBadValueIsRefusedByName) {
    TempDir dir;
    struct Case {
        const char* what;
        std::vector<std::string> args; // after --data-dir DIR
        std::string input;
        const char* named;
    };
    // In the decrypt case the input is just x, yet the message must name --key, so the key is
    // checked before the input can be blamed. The last case gives --data-dir twice, since RunTool
    // already puts a good one first: the empty one must be refused and not hidden by the earlier
    // value.
    const Case cases[] = {
        {"an unknown command", {"frobnicate"}, "", "unknown command 'frobnicate'; the commands are:"},
        {"an unknown prefs command", {"prefs", "lst"}, "", "unknown command 'lst' of 'prefs'"},
        {"an empty key to set", {"prefs", "set", "", ""}, "", "KEY is empty"},
        {"an empty key to get", {"prefs", "get", ""}, "", "KEY is empty"},
        {"an empty key to delete", {"prefs", "delete", ""}, "", "KEY is empty"},
        {"an empty encryption key", {"save", "encrypt", "--key", ""}, "{}", "--key is empty"},
        {"an empty decryption key", {"save", "decrypt", "--key="}, "x", "--key"},
        {"an empty data folder after the command", {"prefs", "list", "--data-dir", ""}, "", "--data-dir"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RunResult r = RunTool(dir.str(), c.args, c.input);
        EXPECT_EQ(r.exitCode, 2) << r.err;
        EXPECT_NE(r.err.find(c.named), std::string::npos) << r.err;
    }
    // Nothing was stored under an empty key.
    RunResult list = RunTool(dir.str(), {"prefs", "list"});
    // All the cases share one data folder, so a single list at the end covers the three empty-key
    // commands together.
    EXPECT_EQ(list.out, "");
}

// The tool with the words as given (RunTool puts --data-dir first), standard output read back.
struct Typed {
    // Exit statuses run from 0 to 255, so -1 cannot be mistaken for one.
    int code = -1;
    std::string out;
};
Typed TypeTool(const std::vector<std::string>& words, const std::filesystem::path& scratch, const std::string& input = {}) {
    // Wraps a word in single quotes for the shell, closing and reopening them around a quote
    // inside it: it's becomes 'it'\''s'. An empty word becomes '' and still reaches the tool as an
    // argument.
    auto quote = [](const std::string& s) {
        std::string q = "'";
        for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
        return q + "'";
    };
    std::string cmd = quote(ToolBinary());
    for (const std::string& w : words) cmd += " " + quote(w);
    // The input file is written even when input is empty, because the shell would not start the
    // tool if the redirected file were missing. Each call overwrites both files, so the output is
    // copied into the result before returning.
    WriteFile(scratch / "in.txt", input);
    cmd += " <" + quote((scratch / "in.txt").string()) + " >" + quote((scratch / "out.txt").string()) + " 2>/dev/null";
    const int status = std::system(cmd.c_str());
    Typed t;
    // std::system returns a wait status, not an exit code; if the shell did not exit normally, the
    // code stays -1.
    t.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream in(scratch / "out.txt");
    t.out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return t;
}

TEST(ToolArguments, TheDataFolderMayFollowTheCommandWords) {
    TempDir dir;
    TempDir scratch;
    const std::string d = dir.str();
    EXPECT_EQ(TypeTool({"prefs", "set", "A", "1", "--data-dir", d}, scratch.path()).code, 0);
    // Here the option stands between prefs and its subcommand, the third position that must work
    // besides first and last.
    EXPECT_EQ(TypeTool({"prefs", "--data-dir", d, "set", "B", "2"}, scratch.path()).code, 0);
    const Typed get = TypeTool({"prefs", "get", "A", "--data-dir", d}, scratch.path());
    EXPECT_EQ(get.code, 0);
    EXPECT_EQ(get.out, "1\n");
    EXPECT_EQ(TypeTool({"prefs", "list", "--data-dir", d}, scratch.path()).out, "A\t1\nB\t2\n");
    const Typed exported = TypeTool({"prefs", "export", "--data-dir", d}, scratch.path());
    EXPECT_EQ(exported.code, 0);
    TempDir other;
    // The exported text is fed back through standard input into an empty folder, so the round trip
    // is judged by the records that arrive and not by the export's format.
    EXPECT_EQ(TypeTool({"prefs", "import", "-", "--data-dir", other.str()}, scratch.path(), exported.out).code, 0);
    EXPECT_EQ(TypeTool({"--data-dir", other.str(), "prefs", "list"}, scratch.path()).out, "A\t1\nB\t2\n");
    EXPECT_EQ(TypeTool({"prefs", "delete", "A", "--data-dir", d}, scratch.path()).code, 0);
    EXPECT_EQ(TypeTool({"prefs", "list", "--data-dir", d}, scratch.path()).out, "B\t2\n");
}

} // namespace
