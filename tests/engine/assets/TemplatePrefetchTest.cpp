/*
 * Reads a scene and the templates it leads to ahead of time and holds the outcome against plain
 * reading: the same JSON trees, the same log lines, and nothing stale after a cache clear or a
 * change of asset folder. Results are collected directly with Take or through Resources::Load, and
 * Finish is called where a check needs the whole read to be over. Shipped assets serve the tree
 * comparisons, a temporary folder the missing, malformed and rewritten files. The asset root and
 * the resource cache outlive a single test, so the order of SetRoot, Start, Finish and ClearCache
 * matters.
 */
#include "engine/assets/JsonText.h"
#include "engine/assets/Serialize.h"
#include "engine/assets/Resources.h"
#include "engine/assets/Template.h"
#include "engine/assets/TemplatePrefetch.h"
#include "engine/core/World.h"
#include "engine/platform/Log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace chiefdom;
namespace fs = std::filesystem;

namespace {

// The same values of the same types (1 and 1.0 are different trees), keys in the same order.
::testing::AssertionResult SameTree(const nlohmann::json& a, const nlohmann::json& b, const std::string& where) {
    // The library's own == calls integer 1 and floating 1.0 equal, so the types have to be
    // compared before the values.
    if (a.type() != b.type()) return ::testing::AssertionFailure() << where << ": types differ";
    if (a.is_object()) {
        if (a.size() != b.size()) return ::testing::AssertionFailure() << where << ": key counts differ";
        // Only i is tested against its end; the size check above is what keeps j from running past
        // the end of b.
        for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j) {
            if (i.key() != j.key()) return ::testing::AssertionFailure() << where << ": keys " << i.key() << ", " << j.key();
            // The place grows by one key or index per level, so a failure deep down reads like
            // Scenes/Game/objects/0/name.
            if (auto r = SameTree(*i, *j, where + "/" + i.key()); !r) return r;
        }
        return ::testing::AssertionSuccess();
    }
    if (a.is_array()) {
        if (a.size() != b.size()) return ::testing::AssertionFailure() << where << ": lengths differ";
        for (size_t k = 0; k < a.size(); ++k)
            if (auto r = SameTree(a[k], b[k], where + "/" + std::to_string(k)); !r) return r;
        return ::testing::AssertionSuccess();
    }
    if (a != b) return ::testing::AssertionFailure() << where << ": " << a.dump() << " against " << b.dump();
    return ::testing::AssertionSuccess();
}

void Write(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    // The stream is a temporary that closes at the end of this statement, so the text is on disk
    // before any reader is started.
    std::ofstream(file, std::ios::binary) << text;
}

// A small asset folder: a scene naming two templates, one of which names a third and carries faults of both
// kinds beside it.
class ReadAheadFolder {
public:
    ReadAheadFolder() {
        std::string pattern = (fs::temp_directory_path() / "chiefdom-read-ahead-XXXXXX").string();
        // mkdtemp replaces the X's inside the buffer it is given, so pattern holds the real folder
        // name afterwards.
        root_ = mkdtemp(pattern.data()) ? pattern : std::string();
        // T/Good is named as a template, T/Bad and T/Huge only as the text of a comment key. Good
        // names Inner in the same way, and a test below expects Inner to have been read ahead, so
        // plain strings count as leads too.
        Write(root_ / "Scenes/S.json", R"({"objects": [{"template": "T/Good"}, {"name": "x", "comment": "T/Bad"},
                                                        {"name": "y", "comment": "T/Huge"}]})");
        Write(root_ / "Resources/T/Good.json", R"({"name": "Good", "comment": "T/Inner"})");
        Write(root_ / "Resources/T/Inner.json", R"({"name": "Inner"})");
        // Two different faults: Bad breaks off after a comma and is a syntax error, while Huge is
        // well formed but holds a number beyond the range of a double.
        Write(root_ / "Resources/T/Bad.json", R"({"name": "Bad", )");
        Write(root_ / "Resources/T/Huge.json", R"({"name": "Huge", "hp": 1e999})");
        // No other file names this one, so it stands for a template that must be read when asked
        // for.
        Write(root_ / "Resources/T/Unnamed.json", R"({"name": "Unnamed"})");
    }
    ~ReadAheadFolder() {
        // The error_code form reports a failed removal instead of throwing, which a destructor
        // must not do.
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
    const fs::path& root() const { return root_; }
    std::string str() const { return root_.string(); }

private:
    fs::path root_;
};

struct TemplatePrefetchTest : testing::Test {
    // A test's temporary folder is already deleted when this runs, so the root must be moved back
    // or the next user of the assets would look in a folder that is gone.
    void TearDown() override {
        TemplatePrefetch::SetMaxWorkers(2);
        Assets::SetRoot(CHIEFDOM_ASSET_DIR);
    }
};

TEST_F(TemplatePrefetchTest, EveryShippedFileReadAheadIsTheTreeAPlainParseGives) {
    Assets::SetRoot(CHIEFDOM_ASSET_DIR);
    TemplatePrefetch::Start("Scenes/Game");
    // The has() checks at the end need a complete read; without this they would depend on how far
    // the workers had come.
    TemplatePrefetch::Finish();
    std::vector<std::string> readAhead;
    for (const auto& entry : fs::recursive_directory_iterator(Assets::Root())) {
        if (!entry.is_regular_file() || entry.path().extension() != ".json") continue;
        // Turns <root>/Resources/Prefab/Dino/Trex.json into Resources/Prefab/Dino/Trex; PathOf
        // then rebuilds the spelling that Take is asked with.
        const std::string rel = entry.path().lexically_relative(Assets::Root()).replace_extension().generic_string();
        const std::string file = Assets::PathOf(rel + ".json");
        auto ready = TemplatePrefetch::Take(file);
        // Files the scene does not lead to are passed over, so the loop alone would succeed even
        // if nothing had been read ahead. The has() checks below rule that out.
        if (!ready) continue;
        ASSERT_EQ(ready->kind, TemplatePrefetch::Result::Kind::Tree) << file;
        auto text = Assets::ReadFile(file);
        ASSERT_TRUE(text) << file;
        EXPECT_TRUE(SameTree(ready->tree, ParseJsonText(*text), rel));
        readAhead.push_back(rel);
    }
    const auto has = [&](const std::string& rel) {
        return std::find(readAhead.begin(), readAhead.end(), rel) != readAhead.end();
    };
    EXPECT_TRUE(has("Scenes/Game"));
    EXPECT_TRUE(has("Resources/Managers/StageManager")) << "named by the scene";
    EXPECT_TRUE(has("Resources/Stage/Stage_1")) << "named only by the stage manager's list";
    EXPECT_TRUE(has("Resources/Prefab/Stage/Props_Stage1")) << "named by the stage";
    EXPECT_TRUE(has("Resources/Prefab/Dino/Trex")) << "named by an area of the stage";
}

// The boot asks for templates while the workers read: some it finds read, some it waits for, some it reads
// itself before any worker begins them. Whichever, it gets the tree a plain read gives.
TEST_F(TemplatePrefetchTest, TemplatesAskedForWhileTheReadRunsAreTheTreesAPlainReadGives) {
    Assets::SetRoot(CHIEFDOM_ASSET_DIR);
    const fs::path resources = fs::path(Assets::Root()) / "Resources";
    std::vector<std::string> paths;
    for (const auto& entry : fs::recursive_directory_iterator(resources))
        if (entry.is_regular_file() && entry.path().extension() == ".json")
            paths.push_back(entry.path().lexically_relative(resources).replace_extension().generic_string());
    // Directory order is unspecified; sorting makes all rounds ask in the same order, so only the
    // timing of the workers varies.
    std::sort(paths.begin(), paths.end());
    ASSERT_GT(paths.size(), 50u);
    for (int round = 0; round < 3; ++round) {
        // Without this, rounds two and three would get the templates cached in round one and never
        // meet the workers. Finish is left out on purpose, so that loads and workers overlap.
        Resources::ClearCache();
        TemplatePrefetch::Start("Scenes/Game");
        for (const std::string& path : paths) {
            PrefabRef t = Resources::Load(path);
            ASSERT_TRUE(t) << path;
            auto text = Assets::ReadFile(t.get()->file);
            ASSERT_TRUE(text) << path;
            EXPECT_TRUE(SameTree(t.get()->root, ParseJsonText(*text), path));
        }
    }
}

// What the loads log, in order, and the trees they give: the same whether the files were read ahead or not.
struct LoadRecord {
    std::vector<std::pair<LogLevel, std::string>> lines;
    std::vector<std::string> trees;
};

LoadRecord LoadEverything(const ReadAheadFolder& folder, bool readAhead, const char* scene) {
    Assets::SetRoot(folder.str());
    if (readAhead) {
        // The read ahead is over before LogCapture exists, so a fault enters the record only if it
        // is logged when the file is asked for.
        TemplatePrefetch::Start(scene);
        TemplatePrefetch::Finish();
    }
    LoadRecord r;
    LogCapture log;
    World world;
    r.trees.push_back(LoadScene(world, scene) ? "scene" : "no scene");
    // In order: read ahead as a template, read ahead through a comment, a syntax error, a number
    // overflow, no such file, and a file the read ahead does not reach.
    for (const char* path : {"T/Good", "T/Inner", "T/Bad", "T/Huge", "T/Nope", "T/Unnamed"}) {
        PrefabRef t = Resources::Load(path);
        r.trees.push_back(t ? t.get()->root.dump() : std::string("none"));
    }
    // Makes TryLoad meet the faulty files afresh instead of what the loop above left in the cache.
    Resources::ClearCache();
    for (const char* path : {"T/Bad", "T/Huge", "T/Nope"}) r.trees.push_back(Resources::TryLoad(path) ? "some" : "none");
    for (const LogLine& line : log.lines()) r.lines.emplace_back(line.level, line.text);
    return r;
}

TEST_F(TemplatePrefetchTest, AMissingOrMalformedFileIsLoggedWhenAskedForAsAPlainReadLogsIt) {
    ReadAheadFolder folder;
    // The second scene has no file, so the read ahead fails at its very first step and must still
    // leave the same log as a plain load.
    for (const char* scene : {"Scenes/S", "Scenes/None"}) {
        SCOPED_TRACE(scene);
        const LoadRecord plain = LoadEverything(folder, false, scene);
        const LoadRecord ahead = LoadEverything(folder, true, scene);
        EXPECT_EQ(ahead.trees, plain.trees);
        // The loop below indexes both lists by the length of one, so unequal lengths have to stop
        // the test here.
        ASSERT_EQ(ahead.lines.size(), plain.lines.size());
        for (size_t i = 0; i < plain.lines.size(); ++i) {
            EXPECT_EQ(ahead.lines[i].first, plain.lines[i].first) << plain.lines[i].second;
            EXPECT_EQ(ahead.lines[i].second, plain.lines[i].second);
        }
    }
    // The record holds the faults a plain read logs, so the comparison above covers them.
    const LoadRecord plain = LoadEverything(folder, false, "Scenes/S");
    const auto logged = [&](const std::string& fragment) {
        return std::count_if(plain.lines.begin(), plain.lines.end(),
                             [&](const auto& l) { return l.second.find(fragment) != std::string::npos; });
    };
    // One line comes from Load and one from TryLoad after the cache clear, which makes 2. For the
    // missing Nope only Load speaks, which makes 1.
    EXPECT_EQ(logged("Bad.json: not valid JSON"), 2) << "by Load and by TryLoad";
    EXPECT_EQ(logged("Huge.json: not valid JSON"), 2);
    EXPECT_EQ(logged("Template file not found: " + folder.str() + "/Resources/T/Nope.json"), 1) << "TryLoad is quiet";
}

TEST_F(TemplatePrefetchTest, ATemplateReadAheadIsHandedOverAndClearCacheForgetsIt) {
    ReadAheadFolder folder;
    Assets::SetRoot(folder.str());
    TemplatePrefetch::Start("Scenes/S");
    TemplatePrefetch::Finish();
    // The files change only after Finish, so the content a load returns tells where it came from:
    // the old text from the read ahead, the new text from disk.
    Write(folder.root() / "Resources/T/Inner.json", R"({"name": "Rewritten"})");
    fs::remove(folder.root() / "Resources/T/Good.json");
    ASSERT_TRUE(Resources::Load("T/Good")) << "read before it was removed";
    EXPECT_EQ(Resources::Load("T/Good").get()->file, folder.str() + "/Resources/T/Good.json");
    EXPECT_EQ(Resources::Load("T/Inner").get()->root["name"], "Inner") << "read before it was rewritten";

    // Read ahead again, then dropped before anything is asked for.
    Resources::ClearCache();
    TemplatePrefetch::Start("Scenes/S");
    TemplatePrefetch::Finish();
    Write(folder.root() / "Resources/T/Unnamed.json", R"({"name": "Named"})");
    Write(folder.root() / "Resources/T/Inner.json", R"({"name": "Again"})");
    Resources::ClearCache();
    EXPECT_EQ(Resources::Load("T/Inner").get()->root["name"], "Again");
    EXPECT_EQ(Resources::Load("T/Unnamed").get()->root["name"], "Named");
    {
        LogCapture log;
        EXPECT_FALSE(Resources::Load("T/Good"));
        EXPECT_TRUE(log.Contains("Template file not found"));
    }

    // A new asset folder starts from nothing.
    ReadAheadFolder other;
    Write(other.root() / "Resources/T/Inner.json", R"({"name": "Other"})");
    // There is no Finish here, so the root may move while workers are still busy in the first
    // folder, where Inner now says Again. Only the second folder's Other is right.
    TemplatePrefetch::Start("Scenes/S");
    Assets::SetRoot(other.str());
    EXPECT_EQ(Resources::Load("T/Inner").get()->root["name"], "Other");
}

} // namespace
