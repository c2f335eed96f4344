// Throws: the weapon in the hand and its re-arming, the arc with its six-unit reach, and what a projectile
// does to what it strikes.
#include "engine/physics/Rigidbody.h"
#include "game/opponents/HuntTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace chiefdom {
namespace {

using test::HuntWorld;
using test::PigInfo;

// Launches projectiles in a small hunting world and follows them frame by frame: where they come
// down, whom they hurt and how long they stay. A throw starts from a DamageInfo that names the
// target and the damage; Shot turns it into a flight, and the strike sets the trigger flags and
// the parent that the tests read. Projectiles are held in a Ref, which turns empty once the object
// is destroyed, so an empty Ref means the projectile is gone. The last tests go through the
// chief's Weapon, which shows a picture in the hand and launches a separate copy.
class CombatProjectileTest : public testing::Test {
protected:
    void SetUp() override {
        // A failed ASSERT in SetUp keeps the test body from running, so the tests use the chief
        // and his weapon without checking them again.
        ASSERT_NE(w.chief, nullptr);
        ASSERT_NE(w.weapon, nullptr);
        ASSERT_TRUE(w.weapon->weapon) << "the chief's hand holds no weapon object";
        w.NoThrows();
    }

    // A projectile thrown from `from` with `info`, as a weapon launches it.
    Bullet* Throw(const char* path, const Vector3& from, DamageInfo& info, GameObject* thrower = nullptr) {
        GameObject* g = Instantiate(Resources::Load(path), from, Quat::identity);
        Bullet* b = g ? g->GetComponent<Bullet>() : nullptr;
        // Shot gets the address of the caller's record, not a copy. When a thrower is given, the
        // record must stay alive as long as he does, since the projectile goes on reading it.
        if (b) b->Shot(&info, thrower);
        return b;
    }
    GameObject& Mark(const Vector3& at) {
        GameObject& g = w.world.CreateGameObject("Mark");
        g.transform().SetPosition(at);
        return g;
    }

    HuntWorld w;
};

TEST_F(CombatProjectileTest, TheLandingPointIsTheAimWithinReachElseSixUnitsOutOnTheGround) {
    struct Case {
        Vector3 start, aimed, expected;
    };
    // Height counts when the distance is compared with the reach, but not in the direction. In the
    // overhead case the aim is 7 away, all of it height, so it is out of reach; the flat direction
    // is then zero and must add nothing, which leaves the feet. In the third case the aim is 10
    // away along -z, so z becomes 2 - 6 = -4.
    for (const Case& c : {
             Case{{0, 1.2f, 0}, {3, 0.5f, 4}, {3, 0.5f, 4}},  // 5 away: the aim itself
             Case{{0, 1.2f, 0}, {10, 0, 0}, {6, 0, 0}},       // 10 away: 6 out at height 0
             Case{{2, 1, 2}, {2, 0, -8}, {2, 0, -4}},         // from anywhere, in the aim's direction
             Case{{0, 0, 0}, {6, 0, 0}, {6, 0, 0}},           // exactly at the reach
             Case{{0, 1, 0}, {0, 8, 0}, {0, 0, 0}},           // straight overhead: down at the feet
         }) {
        const Vector3 got = Bullet::LandingPoint(c.start, c.aimed);
        EXPECT_NEAR(got.x, c.expected.x, 1e-4f);
        EXPECT_NEAR(got.y, c.expected.y, 1e-4f);
        EXPECT_NEAR(got.z, c.expected.z, 1e-4f);
    }
    // The apex lies halfway on the ground plane: x is (0 + 4) / 2 = 2 and z is (0 + 2) / 2 = 1.
    const Vector3 apex = Bullet::Apex({0, 1.2f, 0}, {4, 0.5f, 2}, 4.0f);
    EXPECT_FLOAT_EQ(apex.x, 2.0f);
    EXPECT_FLOAT_EQ(apex.y, 5.0f);
    EXPECT_FLOAT_EQ(apex.z, 1.0f);
}

TEST_F(CombatProjectileTest, AThrowAtATenUnitTargetComesDownSixUnitsAwayAtGroundLevel) {
    GameObject& target = Mark({10, 0, 0});
    DamageInfo info;
    info.target = &target.transform();
    info.damage = 10;
    Ref<Bullet> stone = Throw("Prefab/Bullet/Stone", {0, 1.2f, 0}, info);
    ASSERT_TRUE(stone);
    EXPECT_TRUE(stone->isInit);
    EXPECT_TRUE(stone->enabled());
    EXPECT_NEAR(stone->targetPosition.x, 6.0f, 1e-4f);
    EXPECT_FLOAT_EQ(stone->targetPosition.y, 0.0f);

    float peak = 0.0f;
    for (int i = 0; i < 600 && stone && !stone->isTrigger; ++i) {
        w.Frames(1);
        if (stone) peak = std::max(peak, stone->transform().position().y);
    }
    ASSERT_TRUE(stone) << "a stone on the ground lies there until its lifetime ends";
    EXPECT_TRUE(stone->isTriggerGround);
    EXPECT_NEAR(stone->triggerPosition.x, 6.0f, 0.35f);
    EXPECT_NEAR(stone->triggerPosition.z, 0.0f, 1e-3f);
    EXPECT_LT(stone->triggerPosition.y, 0.3f);
    EXPECT_GT(peak, 3.0f) << "it flew an arc";
    EXPECT_EQ(stone->transform().parent(), &w.world.Find("Ground")->transform()) << "it lies on the ground";

    const Vector3 lying = stone->transform().position();
    w.Frames(30);
    EXPECT_EQ(stone->transform().position(), lying) << "no flight after the strike";
    // Counted from after the landing and the half second of lying there, so the 8 s since the
    // throw are over however long the flight took.
    w.Run(8.0f);
    EXPECT_FALSE(stone) << "gone 8 s after the throw";
}

TEST_F(CombatProjectileTest, BulletSpeedSpeedsUpTheWholeFlight) {
    auto framesToLand = [&](float speed) {
        w.config->BulletSpeed = speed;
        GameObject& target = Mark({4, 0, 0});
        DamageInfo info;
        info.target = &target.transform();
        Ref<Bullet> stone = Throw("Prefab/Bullet/Stone", {0, 1, 0}, info);
        int frames = 0;
        while (stone && !stone->isTrigger && frames < 600) {
            w.Frames(1);
            ++frames;
        }
        // A landed stone would lie there for seconds; it is removed, with a frame for that to
        // happen, so that the second throw meets the same empty ground.
        if (stone) Destroy(&stone->gameObject());
        w.Frames(1);
        return frames;
    };
    const int normal = framesToLand(1.0f);
    const int doubled = framesToLand(2.0f);
    // Landings are counted in whole frames, so the ratio is not exact: a flight of 61 frames needs
    // 30.5 at double speed, counted as 31, and twice that is 62.
    EXPECT_NEAR(doubled * 2.0, normal, 3.0);
}

TEST_F(CombatProjectileTest, AStoneOnAHitZoneVanishesAtOnceAndASpearSticksForFiveSeconds) {
    Animal* pig = w.Pig({0, 0, 4}, PigInfo(100, 0, 0));
    ASSERT_NE(pig, nullptr);
    w.Frames(2);

    DamageInfo stoneInfo;
    stoneInfo.target = &pig->transform();
    stoneInfo.damage = 10;
    stoneInfo.weaponType = WeaponType::Stone;
    Ref<Bullet> stone = Throw("Prefab/Bullet/Stone", {0, 1.2f, 0}, stoneInfo);
    ASSERT_TRUE(stone);
    EXPECT_EQ(stone->target.get(), pig->TargetBone()) << "aimed at the pig's hit zone";
    w.Run(2.0f);
    EXPECT_FALSE(stone) << "destroyed on the hit zone";
    EXPECT_FLOAT_EQ(pig->hpInfo->currentHp, 90.0f) << "hurt once";
    EXPECT_TRUE(pig->bulletList.empty()) << "a stone is not kept";

    // The copy keeps the target and the damage of 10, so the second hit takes the pig from 90 to
    // 80.
    DamageInfo spearInfo = stoneInfo;
    spearInfo.weaponType = WeaponType::Spear;
    Ref<Bullet> spear = Throw("Prefab/Bullet/Spear", {0, 1.2f, 0}, spearInfo);
    ASSERT_TRUE(spear);
    Transform* zone = spear->target.get();
    for (int i = 0; i < 300 && spear && !spear->isTrigger; ++i) w.Frames(1);
    ASSERT_TRUE(spear);
    EXPECT_TRUE(spear->isTrigger);
    EXPECT_FALSE(spear->isTriggerGround);
    EXPECT_EQ(spear->transform().parent(), zone) << "stuck in the zone";
    EXPECT_FLOAT_EQ(pig->hpInfo->currentHp, 80.0f);
    ASSERT_EQ(pig->bulletList.size(), 1u) << "the animal keeps the spear";
    EXPECT_EQ(pig->bulletList[0].get(), &spear->gameObject());
    // This wait and the next bracket the lifetime: still there at 4.8 s, gone by 5.2 s. The time
    // runs from the strike, unlike that of a stone on the ground, which runs from the throw.
    w.Run(4.8f);
    EXPECT_TRUE(spear);
    w.Run(0.4f);
    EXPECT_FALSE(spear) << "5 s after it stuck";
}

// One world at a time: the managers are the process's single instances.
TEST(CombatFriendlyFireTest, ThrowsHurtTheChiefOnlyWhenAnEnemyThrewThem) {
    struct Case {
        const char* name;
        bool enemyThrow;
        float hpAfter;
        bool vanishes;
    };
    for (const Case& c : {Case{"the chief's own stone", false, 100.0f, false},
                          Case{"an enemy's spear", true, 92.0f, true}}) {
        SCOPED_TRACE(c.name);
        HuntWorld world;
        ASSERT_NE(world.chief, nullptr);
        GameObject& target = world.world.CreateGameObject("Target");
        target.transform().SetPosition({0, 0, 0.2f});
        DamageInfo info;
        info.target = &target.transform();
        info.damage = 8;
        // Set for the enemy's throw, not for the chief's own: the flag marks a throw that can hurt
        // him. With it, 8 damage takes him from 100 to 92.
        info.player = c.enemyThrow;
        info.weaponType = c.enemyThrow ? WeaponType::Spear : WeaponType::Stone;
        // Thrown from just outside the chief, landing on his feet.
        GameObject* g = Instantiate(Resources::Load("Prefab/Bullet/Stone"), Vector3(0, 1.0f, -0.5f), Quat::identity);
        Ref<Bullet> b = g->GetComponent<Bullet>();
        b->Shot(&info);
        // Enough for the short flight, yet well under the 8 s a stone lies on the ground, so the
        // chief's own stone must still exist at the check.
        world.Run(2.5f);
        EXPECT_FLOAT_EQ(world.chief->HpInfo()->currentHp, c.hpAfter);
        EXPECT_EQ(!b, c.vanishes);
    }
}

TEST_F(CombatProjectileTest, TheProjectileReadsItsThrowersRecordWhileTheThrowerLives) {
    GameObject& thrower = w.world.CreateGameObject("Thrower");
    GameObject& target = Mark({3, 0, 0});
    DamageInfo info;
    info.target = &target.transform();
    info.damage = 5;
    Ref<Bullet> b = Throw("Prefab/Bullet/Stone", {0, 1, 0}, info, &thrower);
    info.damage = 7; // the thrower refilled its record for its next throw
    EXPECT_FLOAT_EQ(b->damageInfo()->damage, 7.0f);
    // The projectile's copy dates from the throw, before the record was refilled, so the damage
    // goes back to 5 rather than staying at 7.
    w.world.DestroyImmediate(thrower);
    EXPECT_FLOAT_EQ(b->damageInfo()->damage, 5.0f) << "the thrower is gone: the throw's own copy stands";
}

TEST_F(CombatProjectileTest, ATypeChangeReArmsTheHandATenthOfASecondLaterWithAPictureOnly) {
    Weapon& weapon = *w.weapon;
    weapon.Init(WeaponType::Stone);
    EXPECT_TRUE(weapon.weapon->activeSelf());
    EXPECT_FALSE(weapon.weaponBullet);
    w.Run(0.05f);
    EXPECT_FALSE(weapon.weaponBullet) << "not yet";
    w.Run(0.1f);
    ASSERT_TRUE(weapon.weaponBullet);
    GameObject& picture = *weapon.weaponBullet;
    EXPECT_EQ(picture.transform().parent(), &weapon.weapon->transform());
    EXPECT_EQ(picture.transform().localPosition(), Vec3::zero);
    // The picture is made from a projectile's template; with its collider, body or Bullet left on,
    // it could strike things while still in the hand. Passing true includes inactive children in
    // the search.
    EXPECT_TRUE(picture.GetComponentsInChildren<Collider>(true).empty());
    EXPECT_TRUE(picture.GetComponentsInChildren<Bullet>(true).empty());
    EXPECT_TRUE(picture.GetComponentsInChildren<Rigidbody>(true).empty());
    EXPECT_EQ(weapon.loadBullet.path(), "Prefab/Bullet/Stone");

    Ref<GameObject> stonePicture = weapon.weaponBullet;
    weapon.Init(WeaponType::Stone);
    // Twice the re-arming delay, so a new picture would have replaced the old one by now.
    w.Run(0.2f);
    EXPECT_EQ(weapon.weaponBullet, stonePicture) << "the same type keeps the hand as it is";

    weapon.Off();
    weapon.Init(WeaponType::Spear);
    EXPECT_TRUE(weapon.weapon->activeSelf()) << "shown in every case";
    w.Frames(1);
    EXPECT_FALSE(stonePicture);
    w.Run(0.15f);
    EXPECT_EQ(weapon.loadBullet.path(), "Prefab/Bullet/Spear");
}

TEST_F(CombatProjectileTest, AThrowHidesTheHandAndLaunchesACopyFromIt) {
    Weapon& weapon = *w.weapon;
    weapon.Init(WeaponType::Stone);
    w.Run(0.2f);
    GameObject& target = Mark({0, 0, 5});
    w.chief->damageInfo.target = &target.transform();
    w.chief->damageInfo.damage = 10;
    weapon.OnAttackThrow(nullptr);
    EXPECT_TRUE(w.Projectiles().empty()) << "nothing without a record";
    EXPECT_TRUE(weapon.weapon->activeSelf());

    weapon.OnAttackThrow(&w.chief->damageInfo);
    EXPECT_FALSE(weapon.weapon->activeSelf());
    ASSERT_EQ(w.Projectiles().size(), 1u);
    Bullet& b = *w.Projectiles()[0];
    EXPECT_TRUE(b.isInit);
    // The same record, not an equal one: what the chief writes into it for his next throw also
    // reaches a stone still in the air.
    EXPECT_EQ(b.damageInfo(), &w.chief->damageInfo) << "shared with the thrower";
    const Vector3 hand = weapon.weapon->transform().position();
    EXPECT_NEAR(b.curPos.x, hand.x, 1e-4f);
    EXPECT_FLOAT_EQ(b.curPos.y, 0.0f) << "the flight starts at ground level below the hand";
    weapon.Init();
    EXPECT_TRUE(weapon.weapon->activeSelf());
}

} // namespace
} // namespace chiefdom
