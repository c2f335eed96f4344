// The checks on camps, warriors and the conquest banner: each constraint of the tribe fixture is reported,
// naming the camp and what it lacks; the shipped content passes them (ContentValidationTest).
#include "game/stage/ContentValidation.h"

#include "engine/assets/Resources.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace chiefdom {
namespace {

// Points the asset root at a fixture folder full of deliberate faults, validates it once with the
// default options, and searches the one report for an issue per fault. AnyIssue wants the check id
// and the text fragment in the same issue, so a fragment raised by another check does not pass.
// The root is shared by the whole process and must be set before the validation; TearDown puts it
// back even when an assertion has ended the test early.
class TribeContentChecksTest : public testing::Test {
protected:
    void TearDown() override { Assets::SetRoot(CHIEFDOM_ASSET_DIR); }
    static bool AnyIssue(const ContentReport& r, std::string_view check, std::string_view fragment) {
        return std::any_of(r.issues().begin(), r.issues().end(), [&](const ContentIssue& i) {
            return i.check == check && r.Format(i).find(fragment) != std::string::npos;
        });
    }
};

TEST_F(TribeContentChecksTest, EachConstraintOnCampsWarriorsAndTheBannerIsReported) {
    Assets::SetRoot(std::string(CHIEFDOM_TEST_DATA) + "/content/tribes");
    ContentReport r = ValidateContent();
    struct Case {
        const char* check;
        const char* fragment;
    } cases[] = {
        {"tribe-camps", "camp 1-1 has no TribeRange with a trigger collider"},
        {"tribe-camps", "camp 1-1 counts 3 Axe warriors but has 2 Axe spawn points"},
        {"tribe-camps", "camp 1-1 counts 1 Spear warriors but has no Spear record"},
        {"tribe-camps", "two camps share the key 2-1"},
        {"tribe-camps", "camp 2-1 stands in area 1"},
        {"warrior-templates", "camp 1-1 enemyInfos[0] (Axe): level must be above 0"},
        {"warrior-templates", "'Prefab/Enemy/Lame' is tagged 'Untagged', not Enemy"},
        {"warrior-templates", "'Prefab/Enemy/Lame' has no EnemyAi on its root"},
        {"warrior-templates", "'Prefab/Enemy/Lame' has no collider on its root"},
        {"warrior-templates", "'Prefab/Enemy/Lame' has no clip for the state Die"},
        {"warrior-templates", "raises no \"AttackMeleeEnd\" (the warrior would stop after its first strike)"},
        {"warrior-gold", "gives gold the pick-up 'Prefab/Enemy/Coin'"},
        {"first-house-gold", "the house (1,1) costs 30 gold but the warriors of area 1 pay 10"},
        {"conquest-banner", "the stages have camps but there is no conquest banner template"},
    };
    for (const Case& c : cases) EXPECT_TRUE(AnyIssue(r, c.check, c.fragment)) << c.check << ": " << c.fragment;
    // The closing quote and the space after it matter: without them the fragment would also match
    // "AttackMeleeEnd", which the table above expects to be reported as missing.
    EXPECT_FALSE(AnyIssue(r, "warrior-templates", "raises no \"AttackMelee\" ")) << "the hit event is there";
    // The faults lie in what the content says, not in files that cannot be loaded, so the "load"
    // check has to stay empty.
    EXPECT_EQ(r.Count("load"), 0u);
}

} // namespace
} // namespace chiefdom
