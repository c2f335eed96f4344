// The checks on the opening's content and the revival popup: each slip of the fixture is reported, naming the
// object and what it lacks; the shipped content passes them (ContentValidationTest).
#include "game/stage/ContentValidation.h"

#include "engine/assets/Resources.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace chiefdom {
namespace {

// The asset root is static and outlives the test, and the test points it at a faulty fixture.
// TearDown sets it back to the shipped assets, or later tests in the same process would load their
// content from the fixture folder.
class TutorialContentChecksTest : public testing::Test {
protected:
    void TearDown() override { Assets::SetRoot(CHIEFDOM_ASSET_DIR); }
    // The check id must match exactly, while the fragment may sit anywhere in the formatted line.
    // A fragment can therefore pin the object path and the check together, or just the end of the
    // message.
    static bool AnyIssue(const ContentReport& r, std::string_view check, std::string_view fragment) {
        return std::any_of(r.issues().begin(), r.issues().end(), [&](const ContentIssue& i) {
            return i.check == check && r.Format(i).find(fragment) != std::string::npos;
        });
    }
};

TEST_F(TutorialContentChecksTest, EachSlipInTheOpeningAndThePopupIsReported) {
    Assets::SetRoot(std::string(CHIEFDOM_TEST_DATA) + "/content/opening");
    ContentReport r = ValidateContent();
    struct Case {
        const char* check;
        const char* fragment;
    } cases[] = {
        {"tutorial-opening", "Opening/Tutorial: [tutorial-opening] playerStartTr is not set"},
        {"tutorial-opening", "playerAiStartTrs[1] is not set"},
        {"tutorial-opening", "killAnimalCount is 3 but area 1 holds 2 animals"},
        {"tutorial-opening", "tutoInfo.clearOpenProps is empty"},
        {"tutorial-opening", "desc \"tuto_nowhere\" is not an id of the string table"},
        {"tutorial-arrow", "TutorialManager.arrow is not set"},
        {"revival-popup", "text_KeepCount is not set"},
        {"revival-popup", "UIPopup_Revival/Close: [revival-popup] btn_Close is not bound to Close_OnClick"},
    };
    // EXPECT lets the loop go on after a miss, so one run lists all the slips that went
    // unreported.
    for (const Case& c : cases) EXPECT_TRUE(AnyIssue(r, c.check, c.fragment)) << c.check << ": " << c.fragment;
    // The next three lines guard against a check that complains about everything: entry 1 of
    // playerAiStartTrs is reported above, entry 0 must not be.
    EXPECT_FALSE(AnyIssue(r, "tutorial-opening", "huntGuide")) << "a known id";
    EXPECT_FALSE(AnyIssue(r, "tutorial-opening", "playerAiStartTrs[0]")) << "a place that is set";
    EXPECT_FALSE(AnyIssue(r, "revival-popup", "btn_Revival")) << "bound as it should be";
    // No load issue may appear, so the slips were found in content that was read.
    EXPECT_EQ(r.Count("load"), 0u);
}

} // namespace
} // namespace chiefdom
