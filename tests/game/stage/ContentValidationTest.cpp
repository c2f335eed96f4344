// The content validator: load errors name their file and place, each check reports what it guards, a
// sound fixture passes the checks that concern it, and other subsystems can register checks.
#include "game/stage/ContentValidation.h"

#include "engine/assets/Resources.h"
#include "engine/core/World.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace chiefdom {
namespace {

// The tests share one piece of global state, the asset root: Validate points it at a fixture
// folder and TearDown puts it back.
class ContentValidationTest : public testing::Test {
protected:
    // Runs even after a failed ASSERT, so a test that validates the shipped content never inherits
    // a fixture's root from the one before it.
    void TearDown() override { Assets::SetRoot(CHIEFDOM_ASSET_DIR); }

    // "good" becomes the content/good folder under the test data. The root stays there after the
    // call returns, until the next Validate or TearDown.
    static ContentReport Validate(const char* fixture, ValidateOptions options = {}) {
        Assets::SetRoot(std::string(CHIEFDOM_TEST_DATA) + "/content/" + fixture);
        return ValidateContent(options);
    }
    // The check name must match exactly, while the fragment may sit anywhere in the formatted
    // line. A fragment can therefore also pin the file, the object path or the bracketed check
    // name, as in "Good.json: Good: [test-every-stage] seen".
    static bool AnyIssue(const ContentReport& r, std::string_view check, std::string_view fragment) {
        return std::any_of(r.issues().begin(), r.issues().end(), [&](const ContentIssue& i) {
            return i.check == check && r.Format(i).find(fragment) != std::string::npos;
        });
    }
};

// The paths count from zero, so /children/1/template is the template field of the second child.
// All four problems are expected in one report, which means that one bad entry must not stop the
// rest from loading.
TEST_F(ContentValidationTest, LoadErrorsNameTheFileAndThePlace) {
    ContentReport r = Validate("broken");
    EXPECT_FALSE(r.ok());
    EXPECT_TRUE(AnyIssue(r, "load", "Broken.json: /children/0/components/0: unknown component type 'Nonsense'"));
    EXPECT_TRUE(AnyIssue(r, "load", "Broken.json: /children/1/template: template 'Missing/Thing' not found"));
    EXPECT_TRUE(AnyIssue(r, "load", "NotJson.json"));
    EXPECT_TRUE(AnyIssue(r, "load", "'@NoSuchChild' names no object"));
}

TEST_F(ContentValidationTest, EachConstraintOnTheBrokenFixtureIsReported) {
    // One validation serves the whole table below, since the report holds the issues of all checks
    // together.
    ContentReport r = Validate("broken");
    struct Case {
        const char* check;
        const char* fragment;
    };
    // Each row needs a matching issue in the report. EXPECT keeps the loop going, so one run lists
    // all the missing messages, and a check with several rows must report each of its faults
    // separately.
    for (Case c : {Case{"stage-list", "stageList is empty"}, Case{"stage-player", "holds 0 Player components"},
                   Case{"stage-tutorial", "holds 2 active TutorialInfo_A"}, Case{"stage-navgraph", "holds 0 NavGraph"},
                   Case{"first-area-chain", "no site (area 1, id 1, House)"},
                   Case{"portal-home", "has portals but no house site"},
                   Case{"area-unlocks", "areaUnLockInfos[0] names site (area 1, id 1, House)"},
                   Case{"camera-easing", "cameraInfo_AreaUnLock.lerpTime is 0"},
                   Case{"camera-easing", "cameraInfo_BuildUnLock.lerpTime is 1.5"},
                   Case{"main-camera", "0 objects are tagged MainCamera"},
                   Case{"site-stand-point", "BadSite/Building/Walls: [site-stand-point] the chief standing in the range"},
                   Case{"sound-cues", "/cues/throw: [sound-cues] needs a non-empty"},
                   Case{"sound-cues", "/cues/hit: [sound-cues] the game plays this cue"},
                   Case{"forge-screen", "UIPopup_Forge.slider_Exp is not set"},
                   Case{"forge-screen", "UIListItem_ForgePlayer.btn_Upgrade is not set"},
                   Case{"forge-screen", "upgradeTypeIcons must hold 4 set icons, one per type in order; it holds 3"},
                   Case{"armed-animal-reach", "notices the chief within 3 units but he throws from 6"},
                   Case{"area-ground", "sleepMargin is -1"}, Case{"area-ground", "sleepHeight is 0"},
                   Case{"area-ground", "groundZ runs from 50 to 40"},
                   Case{"area-ground", "Stray: [area-ground] the StageDino stands at z 20, outside its area's groundZ [0, 10]"}})
        EXPECT_TRUE(AnyIssue(r, c.check, c.fragment)) << c.check << ": " << c.fragment;
    // The table only proves that messages are present. The exact count adds that the two lerpTime
    // values, 0 and 1.5, are the only ones reported.
    EXPECT_EQ(r.Count("camera-easing"), 2u); // Stop and Move ease
}

TEST_F(ContentValidationTest, ASoundFixturePassesTheChecksThatConcernIt) {
    ContentReport r = Validate("good");
    for (const char* check : {"load", "stage-list", "stage-tutorial", "stage-navgraph", "camera-easing", "main-camera",
                              "area-unlocks", "site-keys", "portal-home", "site-stand-point", "sound-cues",
                              "armed-animal-reach", "area-ground"})
        EXPECT_EQ(r.Count(check), 0u) << check;
    // The first loop covers the listed checks; this one catches an issue from any other. Two
    // checks may report on this small fixture, though neither is required to.
    for (const ContentIssue& i : r.issues())
        EXPECT_TRUE(i.check == "stage-player" || i.check == "first-area-chain") << r.Format(i);
}

TEST_F(ContentValidationTest, OnlyTheNamedChecksRunButLoadErrorsAlwaysShow) {
    ValidateOptions only;
    // The full run on this fixture does report stage-tutorial, so its zero count below shows that
    // the filter worked and not that the content was fine.
    only.only = {"stage-navgraph"};
    ContentReport r = Validate("broken", only);
    EXPECT_GT(r.Count("stage-navgraph"), 0u);
    EXPECT_GT(r.Count("load"), 0u);
    EXPECT_EQ(r.Count("stage-tutorial"), 0u);
}

TEST_F(ContentValidationTest, ChecksRegisteredElsewhereRunWithTheRest) {
    // Registration must come before Validate for the check to take part in that run. It outlives
    // the call, so both validations below see whatever is registered under this name at the time.
    RegisterContentCheck(
        {"test-every-stage", "counts the stages", [](const LoadedContent& content, ContentReport& report) {
             // Reports once per stage, so the count equals the number of stages loaded, which is 1
             // for this fixture.
             for (const LoadedTemplate* stage : content.Stages()) report.Error(*stage, stage->root(), "seen");
         }});
    ContentReport r = Validate("good");
    EXPECT_EQ(r.Count("test-every-stage"), 1u);
    EXPECT_TRUE(AnyIssue(r, "test-every-stage", "Good.json: Good: [test-every-stage] seen"));
    // Registering a name again replaces the earlier check; if both were kept, the count would
    // still be 1. It also leaves a check that reports nothing, as TearDown only restores the asset
    // root.
    RegisterContentCheck({"test-every-stage", "replaced", [](const LoadedContent&, ContentReport&) {}});
    EXPECT_EQ(Validate("good").Count("test-every-stage"), 0u);
}

TEST_F(ContentValidationTest, TheShippedContentPasses) {
    ContentReport r = ValidateContent();
    // Adds one failure per issue, so a broken asset shows up with its full message and not just as
    // a false ok().
    for (const ContentIssue& i : r.issues()) ADD_FAILURE() << r.Format(i);
    EXPECT_TRUE(r.ok());
}

TEST_F(ContentValidationTest, InspectionRunsNoFrameAndNoCreationHook) {
    Assets::SetRoot(std::string(CHIEFDOM_TEST_DATA) + "/content/good");
    World world;
    LoadedContent content(world);
    LoadContentForInspection(content);
    ASSERT_EQ(content.Stages().size(), 1u);
    GameObject* root = content.Stages().front()->root();
    // The loaded root must be inactive in the hierarchy, and no component beneath it may have
    // awoken. The search includes inactive objects, as it would otherwise have nothing to look at.
    EXPECT_FALSE(root->activeInHierarchy());
    for (Component* c : root->GetComponentsInChildren<Component>(true)) EXPECT_FALSE(c->awoken()) << c->TypeName();
    // Scene components are found by type name. The result is dereferenced next, so null has to
    // stop the test.
    ASSERT_NE(content.SceneComponent("StageManager"), nullptr);
    // Field values can be read as JSON without waking the component, and the stage list holds
    // asset paths such as "Stage/Good".
    EXPECT_EQ(ComponentFields(*content.SceneComponent("StageManager"))["stageList"][0], "Stage/Good");
}

} // namespace
} // namespace chiefdom
