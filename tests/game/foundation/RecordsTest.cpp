/*
 * Pins the default values of the game's plain records, the field names they report and their form
 * as JSON. The common path is Reflect, which hands a visitor the name of a field and a reference
 * to it; a small visitor here keeps the names and ignores the values. The JSON tests go through
 * text in both directions and show those same names as keys. A renamed, moved or newly defaulted
 * field therefore fails here before it reaches stored data.
 */
#include "game/foundation/Records.h"

#include "engine/assets/Serialize.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace chiefdom {
namespace {

struct FieldNames {
    std::vector<std::string> names;
    // A template, because the fields differ in type and Reflect calls the visitor with all of
    // them. The value is left unnamed since it is not read.
    template <class F>
    void operator()(const char* name, F&) {
        names.emplace_back(name);
    }
};

template <class R>
std::vector<std::string> NamesOf() {
    // Reflect works on an object, so the record must be default constructible; its values do not
    // matter here.
    R record;
    FieldNames v;
    record.Reflect(v);
    return v.names;
}

TEST(GameRecords, DefaultsAreZeroExceptFireCount) {
    AbilityInfo a;
    // The one ability default that is not zero. The nested abilityInfo of PlayerInfo and DinoInfo
    // below must carry it too.
    EXPECT_EQ(a.fireCount, 1);
    EXPECT_EQ(a.maxHp, 0.0f);
    EXPECT_EQ(a.damage, 0.0f);
    EXPECT_EQ(a.speed, 0.0f);
    EXPECT_EQ(a.respawnTime, 0.0f);
    EXPECT_EQ(a.carry, 0);
    EXPECT_EQ(a.fireSpeed, 0.0f);
    EXPECT_EQ(a.attackDelayTime, 0.0f);
    EXPECT_EQ(a.hpRecovery, 0.0f);
    EXPECT_EQ(a.skillDamage, 0.0f);
    EXPECT_EQ(a.skillDelayTime, 0.0f);

    EXPECT_EQ(PlayerInfo{}.abilityInfo.fireCount, 1);
    EXPECT_EQ(CrewInfo{}.crewType, CrewType::None);

    DamageInfo d;
    EXPECT_FALSE(d.target);
    EXPECT_TRUE(d.tag.empty());
    EXPECT_TRUE(d.targetTag.empty());
    EXPECT_FALSE(d.player);
    EXPECT_EQ(d.weaponType, WeaponType::None);

    DinoInfo dino;
    // A record that does not set attackType counts as Range.
    EXPECT_EQ(dino.attackType, AttackType::Range);
    EXPECT_FALSE(dino.dino);
    EXPECT_TRUE(dino.dropItemInfos.empty());
    EXPECT_EQ(dino.abilityInfo.fireCount, 1);

    TribeInfo t;
    EXPECT_FALSE(t.isMain);
    EXPECT_TRUE(t.enemyInfos.empty());
    EXPECT_TRUE(t.areaLockInfos.empty());

    BuildInfo b;
    EXPECT_EQ(b.buildType, BuildType::None);
    EXPECT_EQ(b.buildPriceType, PriceType::None);
    EXPECT_EQ(b.buildRequireCount, 0);

    AreaUnLockInfo u;
    EXPECT_FALSE(u.destroyProp);
    EXPECT_FALSE(u.isTargetCamera);
    EXPECT_EQ(u.unLockBuildInfo.buildType, BuildType::None);

    DropItemInfo drop;
    EXPECT_EQ(drop.ItemType, ItemType::None);
    EXPECT_EQ(drop.DropAmount, 0);
}

// The authored names, in declaration order; templates and save records are written with them.
TEST(GameRecords, ReflectListsTheAuthoredNamesInOrder) {
    using V = std::vector<std::string>;
    // Vectors compare element by element, so a changed order fails as well as a changed name. The
    // parentheses around V{...} keep the macro from splitting its arguments at the commas in the
    // braces.
    EXPECT_EQ(NamesOf<AbilityInfo>(), (V{"maxHp", "damage", "speed", "respawnTime", "carry", "fireCount",
                                         "fireSpeed", "attackDelayTime", "hpRecovery", "skillDamage",
                                         "skillDelayTime"}));
    // These two names start with a capital, unlike the others, and must keep it to match authored
    // data.
    EXPECT_EQ(NamesOf<DropItemInfo>(), (V{"ItemType", "DropAmount"}));
    EXPECT_EQ(NamesOf<DamageInfo>(), (V{"target", "damage", "distance", "tag", "targetTag", "player", "weaponType"}));
    EXPECT_EQ(NamesOf<EnemyInfo>(), (V{"id", "enemyType", "weaponType", "enemy", "level", "abilityInfo",
                                       "dropItemInfos", "dropItemHoldTime"}));
    EXPECT_EQ(NamesOf<DinoInfo>(), (V{"id", "dinoType", "dino", "level", "attackType", "attackMoveSpeed",
                                      "eatCount", "abilityInfo", "dropItemInfos", "dropItemHoldTime"}));
    EXPECT_EQ(NamesOf<TribeInfo>(), (V{"areaNo", "id", "isMain", "respawnTime", "axeEnemyCount", "spearEnemyCount",
                                       "rideEnemyCount", "headEnemyCount", "enemyInfos", "areaLockInfos"}));
    EXPECT_EQ(NamesOf<AreaLockInfo>(), (V{"areaLock", "areaLockProp", "unlockTarget"}));
    EXPECT_EQ(NamesOf<AreaUnLockInfo>(), (V{"destroyProp", "unLockBuildInfo", "isTargetCamera"}));
}

TEST(GameRecords, JsonKeepsDefaultsForAbsentFields) {
    EnemyInfo e;
    // Enumerations are read by name or by number: "Meat" and 4, which is Teeth, stand side by
    // side. The nested abilityInfo sets damage alone, so its fireCount has to stay at 1 and not
    // drop to 0.
    ASSERT_TRUE(FromJsonText(R"({"id":4,"enemyType":"Spear","abilityInfo":{"damage":7.5},
                                 "dropItemInfos":[{"ItemType":"Meat","DropAmount":3},{"ItemType":4}]})",
                             e));
    EXPECT_EQ(e.id, 4);
    EXPECT_EQ(e.enemyType, EnemyType::Spear);
    EXPECT_EQ(e.abilityInfo.damage, 7.5f);
    EXPECT_EQ(e.abilityInfo.fireCount, 1);
    // Asserted, because the lines below index both elements.
    ASSERT_EQ(e.dropItemInfos.size(), 2u);
    EXPECT_EQ(e.dropItemInfos[0].ItemType, ItemType::Meat);
    EXPECT_EQ(e.dropItemInfos[0].DropAmount, 3);
    EXPECT_EQ(e.dropItemInfos[1].ItemType, ItemType::Teeth);
    // The second item gives no DropAmount, and the default applies within list elements too.
    EXPECT_EQ(e.dropItemInfos[1].DropAmount, 0);

    // Writing uses numbers for enumerations although reading takes names: Forge becomes 2 and Gold
    // 1. The values are given by position, so reordering the fields of BuildInfo would change what
    // this line builds.
    const std::string text = ToJsonText(BuildInfo{1, 2, 3, BuildType::Forge, PriceType::Gold, 150});
    EXPECT_EQ(text, R"({"areaNo":1,"id":2,"buildIndex":3,"buildType":2,"buildPriceType":1,"buildRequireCount":150})");
}

} // namespace
} // namespace chiefdom
