// The "EnemyRange" layer's content check: a volume there that listens to contacts for anything but an
// opponent's attack range, and a collider of the chief or a crew member that those ranges could never meet,
// are reported; the shipped content passes it (ContentValidationTest).
#include "game/stage/ContentValidation.h"

#include "engine/assets/Resources.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace chiefdom {
namespace {

class RangeLayerContentChecksTest : public testing::Test {
protected:
    void TearDown() override { Assets::SetRoot(CHIEFDOM_ASSET_DIR); }
    static bool AnyIssue(const ContentReport& r, std::string_view fragment) {
        return std::any_of(r.issues().begin(), r.issues().end(), [&](const ContentIssue& i) {
            return i.check == "enemy-range-layer" && r.Format(i).find(fragment) != std::string::npos;
        });
    }
};

TEST_F(RangeLayerContentChecksTest, ListenersAndPlayerSideCollidersTheLayerWouldMissAreReported) {
    Assets::SetRoot(std::string(CHIEFDOM_TEST_DATA) + "/content/ranges");
    ContentReport r = ValidateContent({{"enemy-range-layer"}});
    struct Case {
        const char* fragment;
        bool reported;
    } cases[] = {
        {"Site/Range: [enemy-range-layer] 'BuildRange' listens to contacts on the EnemyRange layer", true},
        {"Site/Marker", false},     // a bare collider listens to nothing
        {"Pig/AttackRange", false}, // an opponent's attack range is what the layer is for
        {"Crew/Shadow: [enemy-range-layer] a collider tagged 'Crew' on layer 0 (\"Default\")", true},
        {"Crew/Badge", false}, // tagged but without a collider
        {"Chief/Shield: [enemy-range-layer] a collider tagged 'Player' on layer 17 (\"Trigger\")", true},
        {"Chief: [enemy-range-layer]", false}, // the controller on the Player layer
    };
    for (const Case& c : cases) EXPECT_EQ(AnyIssue(r, c.fragment), c.reported) << c.fragment;
    EXPECT_EQ(r.Count("enemy-range-layer"), 3u);
    std::string all;
    for (const ContentIssue& i : r.issues()) all += r.Format(i) + "\n";
    EXPECT_EQ(r.Count("load"), 0u) << all;
}

} // namespace
} // namespace chiefdom
