// The culling margin's content check: an animator or clip player that culls must have a margin that covers
// how far its clips move its renderers; the shipped content passes it (ContentValidationTest).
#include "game/stage/ContentValidation.h"

#include "engine/assets/Resources.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace chiefdom {
namespace {

TEST(CullingContentChecks, AMarginShortOfTheClipsReachIsReported) {
    Assets::SetRoot(std::string(CHIEFDOM_TEST_DATA) + "/content/culling");
    const ContentReport r = ValidateContent({{"culling-margin"}});
    Assets::SetRoot(CHIEFDOM_ASSET_DIR);
    auto reported = [&](std::string_view fragment) {
        return std::any_of(r.issues().begin(), r.issues().end(), [&](const ContentIssue& i) {
            return i.check == "culling-margin" && r.Format(i).find(fragment) != std::string::npos;
        });
    };
    struct Case {
        const char* fragment;
        bool reported;
    } cases[] = {
        {"Swinging/Model: [culling-margin] Animator on 'Model': its clips move its renderers up to", true},
        {"but its cullingMargin is 1: it needs at least", true},
        {"Waving/Model: [culling-margin] Animation on 'Model'", true},
        {"Frozen/Model", true},
        {"Roomy/", false},
        {"Always/", false},
    };
    for (const Case& c : cases) EXPECT_EQ(reported(c.fragment), c.reported) << c.fragment;
    EXPECT_EQ(r.Count("culling-margin"), 3u);
    std::string all;
    for (const ContentIssue& i : r.issues()) all += r.Format(i) + "\n";
    EXPECT_EQ(r.Count("load"), 0u) << all;
}

} // namespace
} // namespace chiefdom
