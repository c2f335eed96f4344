// chiefdom-tool prefs, run as a developer runs it, against a scratch data folder.
#include "engine/platform/SettingsStore.h"
#include "game/data/SaveTestSupport.h"
#include "game/data/TempFiles.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include <sys/wait.h>

namespace chiefdom {
namespace {

// A code of -1 means that the pipe could not be opened or that the tool did not exit normally. It
// cannot be confused with the 0 and 1 the tests expect.
struct ToolRun {
    int code = -1;
    std::string out;
};

class PrefsToolTest : public testing::Test {
protected:
    // Skipping in SetUp also skips the test body, so no test runs against a missing program.
    void SetUp() override {
        tool = std::string(CHIEFDOM_BIN_DIR) + "/chiefdom-tool";
        if (!std::filesystem::exists(tool)) GTEST_SKIP() << "chiefdom-tool is not built";
    }

    // Arguments are passed through the shell in single quotes; the tests use no single quotes in them.
    ToolRun Tool(const std::string& args, const test::TempDir& dir) const {
        // The folder path is quoted too and must contain no single quote. Error output is thrown
        // away, so a test sees only the exit code and what the tool prints as its result.
        const std::string command = "'" + tool + "' --data-dir '" + dir.path().string() + "' " + args + " 2>/dev/null";
        ToolRun run;
        FILE* pipe = popen(command.c_str(), "r");
        if (!pipe) return run;
        char buffer[4096];
        size_t n = 0;
        while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) run.out.append(buffer, n);
        // pclose returns a wait status, not the exit code, so the code has to be unpacked and is
        // valid only after a normal exit.
        const int status = pclose(pipe);
        run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return run;
    }

    std::string tool;
};

TEST_F(PrefsToolTest, SetGetListAndDelete) {
    test::TempDir dir;
    EXPECT_EQ(Tool("prefs list", dir).out, ""); // no file yet: no keys, and none is created
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "settings.db"));

    EXPECT_EQ(Tool("prefs set Player '{\"exp\":3}'", dir).code, 0);
    EXPECT_EQ(Tool("prefs set Alpha 'two words'", dir).code, 0);
    EXPECT_EQ(Tool("prefs get Player", dir).out, "{\"exp\":3}\n");
    // The list is ordered by key, not by time of writing: Alpha was set last but comes first. Key
    // and value are separated by a tab.
    EXPECT_EQ(Tool("prefs list", dir).out, "Alpha\ttwo words\nPlayer\t{\"exp\":3}\n");

    EXPECT_EQ(Tool("prefs delete Alpha", dir).code, 0);
    // A missing key is reported through exit code 1, both when reading and when deleting it a
    // second time.
    EXPECT_EQ(Tool("prefs get Alpha", dir).code, 1);
    EXPECT_EQ(Tool("prefs delete Alpha", dir).code, 1);
}

TEST_F(PrefsToolTest, ShowsTheWalletAsStored) {
    test::TempDir dir;
    std::string stored;
    {
        // The same folder is first used from within the test. The store is closed before the tool
        // opens the file, and the text is copied out while it is still open.
        SetSettingsStore(OpenSettingsStore(dir.path().string()));
        World world;
        test::LoadedUserDataManager(world).AddGold(12, false);
        stored = Settings().GetString("GameData");
        SetSettingsStore(nullptr);
    }
    EXPECT_EQ(Tool("prefs get GameData", dir).out, stored + "\n");
    EXPECT_NE(Tool("prefs list", dir).out.find("GameData\t" + stored + "\n"), std::string::npos);
}

TEST_F(PrefsToolTest, ExportThenImportCopiesEveryKey) {
    test::TempDir from;
    test::TempDir to;
    // The value contains a real line break, which the single quotes carry through the shell.
    // Export and list must both escape it.
    Tool("prefs set B 'line1\nline2'", from);
    Tool("prefs set A 1", from);
    const ToolRun exported = Tool("prefs export", from);
    ASSERT_EQ(exported.code, 0);
    EXPECT_EQ(exported.out, "{\n  \"A\": \"1\",\n  \"B\": \"line1\\nline2\"\n}\n");
    EXPECT_EQ(Tool("prefs list", from).out, "A\t1\nB\tline1\\nline2\n"); // one line per key

    const auto file = from.Write("export.json", exported.out);
    // C exists only in the target. A plain import merges and keeps it, while --replace removes it,
    // so the final export equals the source's.
    Tool("prefs set C kept", to);
    EXPECT_EQ(Tool("prefs import '" + file.string() + "'", to).code, 0);
    EXPECT_EQ(Tool("prefs list", to).out, "A\t1\nB\tline1\\nline2\nC\tkept\n");
    EXPECT_EQ(Tool("prefs import --replace '" + file.string() + "'", to).code, 0);
    EXPECT_EQ(Tool("prefs export", to).out, exported.out);
}

TEST_F(PrefsToolTest, ImportRefusesAFileThatIsNotTextValues) {
    test::TempDir dir;
    Tool("prefs set A 1", dir);
    // The first file has a valid B before the number in C. The list afterwards still shows only A,
    // so one bad value refuses the whole file and nothing is written halfway.
    for (const char* bad : {R"({"B": "2", "C": 3})", "[1, 2]", "{not json"}) {
        SCOPED_TRACE(bad);
        const auto file = dir.Write("bad.json", bad);
        EXPECT_EQ(Tool("prefs import '" + file.string() + "'", dir).code, 1);
        EXPECT_EQ(Tool("prefs list", dir).out, "A\t1\n"); // nothing imported
    }
    EXPECT_EQ(Tool("prefs import '" + (dir.path() / "missing.json").string() + "'", dir).code, 1);
}

} // namespace
} // namespace chiefdom
