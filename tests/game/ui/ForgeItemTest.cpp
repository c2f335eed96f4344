// How a forge item writes what the next level adds: the shortest form of the difference, speed rounded to
// two decimals with halves going to the even neighbour.
#include "game/ui/UIListItem_ForgePlayer.h"

#include <gtest/gtest.h>

namespace chiefdom {
namespace {

TEST(ForgeItem, IncrementsAreTheShortestFormAndSpeedKeepsAtMostTwoDecimals) {
    struct Case {
        PlayerUpgradeType type;
        float current, next;
        const char* shown;
    };
    for (Case c : {Case{PlayerUpgradeType::Speed, 5.0f, 5.1f, "+0.1"},      // 0.0999999 in floats
                   Case{PlayerUpgradeType::Speed, 6.8f, 6.9f, "+0.1"},
                   Case{PlayerUpgradeType::Speed, 5.0f, 5.125f, "+0.12"},   // a half: to the even hundredth
                   Case{PlayerUpgradeType::Speed, 5.0f, 5.375f, "+0.38"},
                   Case{PlayerUpgradeType::Speed, 5.0f, 5.3333f, "+0.33"},
                   Case{PlayerUpgradeType::Speed, 5.0f, 6.0f, "+1"},
                   Case{PlayerUpgradeType::Hp, 100.0f, 115.0f, "+15"},
                   Case{PlayerUpgradeType::Damage, 10.0f, 11.5f, "+1.5"},
                   Case{PlayerUpgradeType::Carry, 5.0f, 6.0f, "+1"}})
        EXPECT_EQ(UIListItem_ForgePlayer::FormatIncrement(c.type, c.current, c.next), c.shown)
            << EnumName(c.type) << " " << c.current << " -> " << c.next;
}

} // namespace
} // namespace chiefdom
