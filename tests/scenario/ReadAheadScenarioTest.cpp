// The shipped game booted on a copy of its assets with broken templates logs the same lines in the same order,
// and builds the same objects, whether the boot reads its templates ahead on worker threads or each one when
// it is asked for.
#include "scenario/InProcessGame.h"

#include "engine/assets/Resources.h"
#include "engine/assets/TemplatePrefetch.h"
#include "engine/core/GameObject.h"
#include "engine/platform/Log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace chiefdom::scenario {
namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

struct BootRecord {
    bool started = false;
    std::vector<std::string> lines; // level and text
    std::vector<std::string> objects;
};

BootRecord Boot(const std::string& assets, bool readAhead) {
    TemplatePrefetch::SetMaxWorkers(readAhead ? 2 : 0);
    Assets::SetRoot(assets);
    BootRecord r;
    LogCapture log;
    {
        InProcessGame::Options options;
        options.seed = 17;
        InProcessGame game({}, options);
        r.started = game.Started();
        game.Run(0.5f);
        for (Transform* t : game.world().FindObjectsOfType<Transform>()) r.objects.push_back(t->gameObject().name);
    }
    // Each boot has a data folder of its own.
    const std::regex folder("chiefdom-test-[0-9]+-[0-9]+");
    for (const LogLine& line : log.lines())
        r.lines.push_back(std::to_string(static_cast<int>(line.level)) + " " +
                          std::regex_replace(line.text, folder, "<folder>"));
    TemplatePrefetch::SetMaxWorkers(2);
    Assets::SetRoot(CHIEFDOM_ASSET_DIR);
    return r;
}

void Truncate(const fs::path& file) {
    const std::string text = ReadAll(file);
    std::ofstream(file, std::ios::binary) << text.substr(0, text.size() / 2);
}

// A number no double holds, at the top of the file's object.
void Overflow(const fs::path& file) {
    std::string text = ReadAll(file);
    text.insert(text.find('{') + 1, "\"weight\": 1e999, ");
    std::ofstream(file, std::ios::binary) << text;
}

TEST(ReadAheadScenario, BrokenTemplatesAreLoggedAtTheSamePointOfTheBootAsWithoutReadingAhead) {
    struct Case {
        const char* name;
        std::function<void(const fs::path& prefabs)> breakIt;
        std::vector<std::string> expected; // fragments of lines the boot logs
        bool started;
    };
    const std::vector<Case> cases = {
        {"faults in what the scene names: the scene does not load",
         [](const fs::path& p) {
             Truncate(p / "Effect" / "Effect_Build.json");
             fs::remove(p / "Item" / "Item_Teeth.json");
         },
         {"Effect_Build.json: not valid JSON", "template 'Prefab/Item/Item_Teeth' not found",
          "Boot: the game scene could not be loaded"},
         false},
        {"faults in what the stage names: the game plays on",
         [](const fs::path& p) {
             Overflow(p / "Dino" / "Stego.json");
             fs::remove(p / "Dino" / "Brachio.json");
         },
         {"Stego.json: not valid JSON", "Brachio"},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const fs::path assets = dir.path() / "assets";
        fs::copy(CHIEFDOM_ASSET_DIR, assets, fs::copy_options::recursive);
        c.breakIt(assets / "Resources" / "Prefab");

        const BootRecord plain = Boot(assets.string(), false);
        const BootRecord ahead = Boot(assets.string(), true);
        EXPECT_EQ(plain.started, c.started);
        EXPECT_EQ(ahead.started, plain.started);
        EXPECT_EQ(ahead.objects, plain.objects);
        ASSERT_EQ(ahead.lines.size(), plain.lines.size());
        for (size_t i = 0; i < plain.lines.size(); ++i) EXPECT_EQ(ahead.lines[i], plain.lines[i]) << "line " << i;
        for (const std::string& fragment : c.expected)
            EXPECT_TRUE(std::any_of(plain.lines.begin(), plain.lines.end(),
                                    [&](const std::string& l) { return l.find(fragment) != std::string::npos; }))
                << fragment;
    }
}

} // namespace
} // namespace chiefdom::scenario
