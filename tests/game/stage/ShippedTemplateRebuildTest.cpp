// Every shipped template built twice, each time from the file just read and again from the template as read:
// the same objects, fields, activity and log lines, so that nothing a build keeps from an earlier one shows.
#include "engine/assets/Resources.h"
#include "engine/assets/Serialize.h"
#include "engine/assets/Template.h"
#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/platform/Log.h"
#include "support/ObjectTreeJson.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace chiefdom {
namespace {


struct Built {
    std::string tree;
    std::vector<std::string> log;
};

Built BuildOnce(World& world, const PrefabRef& prefab) {
    Built out;
    LogCapture capture;
    TemplateBuilder builder(world);
    if (GameObject* g = builder.Build(*prefab.get(), nullptr, true)) {
        out.tree = testing_support::DescribeTree(*g).dump(1);
        world.DestroyImmediate(*g);
    }
    for (const LogLine& l : capture.lines()) out.log.push_back(l.text);
    return out;
}

TEST(ShippedTemplateRebuild, EveryTemplateBuildsTheSameTheFirstTimeAndLater) {
    const std::vector<std::string> paths = Resources::ListTemplates();
    ASSERT_GT(paths.size(), 50u) << "the shipped templates are found";
    Resources::ClearCache();
    World first;
    World later;
    for (const std::string& path : paths) {
        PrefabRef prefab = Resources::TryLoad(path);
        ASSERT_TRUE(prefab) << path;
        const Built a = BuildOnce(first, prefab);
        const Built b = BuildOnce(later, prefab);
        const Built c = BuildOnce(later, Resources::TryLoad(path));
        EXPECT_FALSE(a.tree.empty()) << path;
        EXPECT_TRUE(a.log.empty()) << path << ": " << a.log.front();
        EXPECT_EQ(a.tree, b.tree) << path;
        EXPECT_EQ(a.tree, c.tree) << path;
        EXPECT_EQ(a.log, b.log) << path;
    }
    Resources::ClearCache();
}

} // namespace
} // namespace chiefdom
