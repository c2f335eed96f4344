// The checks on dinosaurs: each constraint of the dinosaur fixture is reported, naming the marker and what its
// template or record lacks; a marker of level 0 is only noted; the shipped content passes them
// (ContentValidationTest).
#include "game/stage/ContentValidation.h"

#include "engine/assets/Resources.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace chiefdom {
namespace {

// The asset root is shared by the whole process, so TearDown points it back at the shipped assets;
// otherwise whatever runs next would load from the fixture folder.
class DinoContentChecksTest : public testing::Test {
protected:
    void TearDown() override { Assets::SetRoot(CHIEFDOM_ASSET_DIR); }
    // True if some issue has exactly this check name and its formatted text contains the fragment.
    // Matching on a fragment pins the marker or template and the reason without fixing the rest of
    // the message. An empty report gives false.
    static bool AnyIssue(const ContentReport& r, std::string_view check, std::string_view fragment) {
        return std::any_of(r.issues().begin(), r.issues().end(), [&](const ContentIssue& i) {
            return i.check == check && r.Format(i).find(fragment) != std::string::npos;
        });
    }
};

TEST_F(DinoContentChecksTest, EachConstraintOnDinosaurTemplatesRangesAndTheWarningIsReported) {
    Assets::SetRoot(std::string(CHIEFDOM_TEST_DATA) + "/content/dinos");
    ContentReport r = ValidateContent();
    // Many rows point at one template or marker, so validation has to go on after its first
    // finding. The Blind row has a range of 3 against a strike of 3.5: the range has to be the
    // larger of the two.
    struct Case {
        const char* check;
        const char* fragment;
    } cases[] = {
        {"dino-templates", "the Trex at 'Valley/Area/Lame': maxHp must be above 0"},
        {"dino-templates", "'Prefab/Dino/Lame' is tagged 'Untagged', not Dino"},
        {"dino-templates", "'Prefab/Dino/Lame' has no DinoAi on its root"},
        {"dino-templates", "Dino.tr_TargetWarning is not set"},
        {"dino-templates", "'Prefab/Dino/Lame' has no hit zone"},
        {"dino-templates", "'Prefab/Dino/Lame' has no DinoAttackRange with a trigger sphere"},
        {"dino-templates", "has no clip \"Boss_Trex_Move\""},
        {"dino-templates", "has no clip \"Boss_Trex_Eat\""},
        {"dino-templates", "its DinoAttack has no dinoEat with a trigger collider"},
        {"dino-templates", "eatCount must be at least 1"},
        {"dino-templates", "the clip \"Boss_Stego_Dash\" raises no \"DashEnd\" for its Dash attack"},
        {"dino-templates", "its DinoAttack has no dash volume"},
        {"dino-templates", "attackMoveSpeed must be above 0"},
        {"dino-reach", "the Stego at 'Valley/Area/Blind': its range of 3 is no wider than its strike of 3.5"},
        {"dino-reach", "it walks 2 a second: its range needs a radius of at least 8"},
        {"dino-warning", "the warning marker's root has no TargetWarning"},
    };
    // EXPECT keeps going after a failure, so one run lists every row that was not reported.
    for (const Case& c : cases) EXPECT_TRUE(AnyIssue(r, c.check, c.fragment)) << c.check << ": " << c.fragment;
    // The closing quote and the space in the fragment matter: without them it would also match the
    // "DashEnd" issue that the table expects.
    EXPECT_FALSE(AnyIssue(r, "dino-templates", "raises no \"Dash\" ")) << "the dash event is there";
    EXPECT_FALSE(AnyIssue(r, "dino-templates", "Sleeping")) << "a marker of level 0 creates nothing and is only noted";
    // Together with the check above, this shows that the marker is still looked at, but lands in
    // the notes instead of the issues.
    EXPECT_TRUE(std::any_of(r.notes().begin(), r.notes().end(),
                            [](const std::string& n) { return n.find("Sleeping") != std::string::npos; }));
    // No issue under "load" means the findings above are about the content itself, not about
    // fixture files that failed to load.
    EXPECT_EQ(r.Count("load"), 0u);
}

} // namespace
} // namespace chiefdom
