// chiefdom-tool content validate on a copy of the shipped assets: the shipped content passes, and a chief table
// that is missing or whose every row is rejected fails the run with the file named, rather than "content ok"
// over a chief with 0 HP and 0 speed.
#include "scenario/Harness.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

using namespace chiefdom::scenario;

namespace {

namespace fs = std::filesystem;

TEST(ContentValidateScenario, TheChiefTableMissingOrWhollyRejectedFailsTheRun) {
    struct Case {
        const char* what;
        std::function<void(const fs::path& table)> edit; // none: the shipped content
        int exitCode;
        std::vector<std::string> said;
    };
    const Case cases[] = {
        {"the shipped content", nullptr, 0, {"content ok"}},
        {"the chief's table missing", [](const fs::path& t) { fs::remove(t); }, 1,
         {"content invalid", "Table_Forge_Player", "[tables-load]", "UpgradeType Hp level 1: [chief-first-level]",
          "UpgradeType Speed level 1: [chief-first-level]"}},
        {"every row of the chief's table rejected",
         [](const fs::path& t) {
             std::ifstream in(t, std::ios::binary);
             std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
             in.close();
             // A header without its last column: no row reads.
             std::ofstream(t, std::ios::binary)
                 << "UpgradeType,Level,Ability,PriceType,Price,Exp,NeedExp\r\n" << text.substr(text.find('\n') + 1);
         },
         1, {"content invalid", "Table_Forge_Player", "NeedLevel", "UpgradeType Hp level 1: [chief-first-level]"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const fs::path assets = dir.path() / "assets";
        fs::copy(CHIEFDOM_ASSET_DIR, assets, fs::copy_options::recursive);
        if (c.edit) c.edit(assets / "Table" / "Table_Forge_Player.csv");
        RunResult r = RunTool(dir.str(), {"--assets", assets.string(), "content", "validate"});
        EXPECT_EQ(r.exitCode, c.exitCode) << r.out << r.err;
        for (const std::string& s : c.said) EXPECT_NE(r.out.find(s), std::string::npos) << s << "\n" << r.out;
    }
}

} // namespace
