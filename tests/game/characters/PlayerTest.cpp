// The chief's controller on the shipped template: abilities from the forge levels, walking under the
// joystick, the frame gate, pickups up to his carrying capacity, and payments into building sites.
#include "engine/anim/Animator.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Layers.h"
#include "game/characters/ChiefTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace chiefdom {
namespace {

using test::ChiefWorld;
using test::kFrame60;

// Plays the shipped chief in a ChiefWorld and judges him by his position, state, wallet and the
// pieces on his back. Input goes in through the helpers of w: Stick and Release work the joystick,
// Loot and Site place things in the world, Enter and Exit put him in and out of a site, and Frames
// and Run advance time. Walking, pickups and payments happen only as time advances, so input and
// flags must be set before the frames that should see them, and results are read after enough of
// them have passed.
class PlayerTest : public testing::Test {
protected:
    // A fatal failure here makes gtest skip the test body, so the tests can use the chief without
    // a null check.
    void SetUp() override { ASSERT_NE(w.chief, nullptr) << "the shipped chief template did not load"; }

    Vector3 position() const { return w.chief->transform().position(); }
    // How many coins the wallet lost in each frame of a run.
    std::vector<int> CoinsPerFrame(int frames, float frame) {
        std::vector<int> paid;
        for (int i = 0; i < frames; ++i) {
            // The wallet is read around every single frame, so two coins paid in one frame show as
            // a 2 instead of vanishing in a total.
            const int before = w.save->Gold();
            w.Frames(1, frame);
            paid.push_back(before - w.save->Gold());
        }
        return paid;
    }

    ChiefWorld w;
    Player* chief() const { return w.chief; }
};

TEST_F(PlayerTest, InitializeTakesTheAbilitiesOfTheStoredForgeLevels) {
    Player& p = *chief();
    EXPECT_NE(p.Animator(), nullptr);
    EXPECT_NE(p.TargetMeat(), nullptr);
    EXPECT_NE(p.HpInfo(), nullptr);
    EXPECT_FLOAT_EQ(p.MaxHp(), 100.0f);
    EXPECT_FLOAT_EQ(p.Damage(), 10.0f);
    EXPECT_FLOAT_EQ(p.Speed(), 5.0f);
    EXPECT_FLOAT_EQ(p.moveSpeed, 5.0f);
    EXPECT_EQ(p.Carry(), 5);
    EXPECT_FLOAT_EQ(p.PlayerInfo()->abilityInfo.hpRecovery, 2.0f);
    EXPECT_FLOAT_EQ(p.HpInfo()->currentHp, 100.0f);
    EXPECT_TRUE(p.HpInfo()->isPlayer);
    EXPECT_EQ(p.weaponType, WeaponType::Stone);
    for (const CharacterSkinLevel& skin : p.characterSkinLevels) {
        ASSERT_TRUE(skin.skin) << "skin for level " << skin.level;
        EXPECT_FALSE(skin.skin->activeSelf()) << "level 1 shows no skin of level " << skin.level;
    }

    // A forge purchase mid-fight: new abilities and full health.
    p.TakeDamage(40);
    // The save is changed first and SetPlayerInfo is called after it. One Speed step takes 5.0 to
    // 5.1 and one Carry step takes 5 to 6, while the 40 damage taken before is healed.
    w.save->SetPlayerUpgrade(PlayerUpgradeType::Speed);
    w.save->SetPlayerUpgrade(PlayerUpgradeType::Carry);
    w.save->AddWeapon(WeaponType::Spear);
    p.SetPlayerInfo();
    EXPECT_FLOAT_EQ(p.moveSpeed, 5.1f);
    EXPECT_EQ(p.Carry(), 6);
    EXPECT_FLOAT_EQ(p.HpInfo()->currentHp, 100.0f);
    EXPECT_EQ(p.weaponType, WeaponType::Spear);
}

TEST_F(PlayerTest, SkinsFollowTheChiefsLevel) {
    struct Case {
        int exp; // total experience
        std::vector<bool> shown; // necklace (3), fur (6), feathers (10), cape (15)
    };
    for (const Case& c : {Case{160, {true, true, false, false}}, Case{300, {true, true, true, false}},
                          Case{1000, {true, true, true, true}}}) {
        SCOPED_TRACE(c.exp);
        // AddPlayerExp adds to the total, so the difference is passed: going from 160 to 300 adds
        // 140. The cases must stay in rising order, or the difference would be negative.
        w.save->AddPlayerExp(c.exp - w.save->Exp());
        chief()->LevelUp();
        // Fatal, because the loop below indexes the skins by the size of the expected list.
        ASSERT_EQ(chief()->characterSkinLevels.size(), c.shown.size());
        for (size_t i = 0; i < c.shown.size(); ++i)
            EXPECT_EQ(chief()->characterSkinLevels[i].skin->activeSelf(), c.shown[i]) << "skin " << i;
    }
}

TEST_F(PlayerTest, TheStickSetsTheHeadingAndTheSpeedDoesNotDependOnDeflection) {
    struct Case {
        Vector2 stick;
        Vector3 heading;
    };
    // The last two sticks are deflected by only 0.5 and about 0.42, yet they must cover the same 5
    // units as a full push.
    for (Case c : {Case{{0, 1}, {0, 0, 1}}, Case{{1, 0}, {1, 0, 0}}, Case{{0, -0.5f}, {0, 0, -1}},
                   Case{{-0.3f, 0.3f}, {-0.7071f, 0, 0.7071f}}}) {
        SCOPED_TRACE(testing::Message() << "stick " << c.stick.x << ", " << c.stick.y);
        // Starting from the origin makes the final position equal to the distance and direction
        // travelled.
        chief()->transform().SetPosition(Vec3::zero);
        w.Stick(c.stick);
        w.Frames(60);
        EXPECT_EQ(chief()->CharacterState(), CharacterState::MoveWalk);
        const Vector3 travelled = position();
        EXPECT_NEAR(glm::length(travelled), 5.0f, 0.01f) << "one second at 5 units/s";
        // Both vectors have length 1, so their dot product is the cosine of the angle between
        // them. A tolerance of 0.001 allows about 2.6 degrees.
        EXPECT_NEAR(glm::dot(glm::normalize(travelled), c.heading), 1.0f, 1e-3f);
        EXPECT_NEAR(glm::dot(chief()->transform().forward(), c.heading), 1.0f, 1e-3f);
        w.Release();
        w.Frames(1);
        EXPECT_EQ(chief()->CharacterState(), CharacterState::Idle);
    }
}

TEST_F(PlayerTest, ASmallDeflectionNeitherTurnsNorMovesButStillCancelsTheTarget) {
    Transform& target = w.world.CreateGameObject("Pig").transform();
    target.SetPosition({3, 0, 3});
    chief()->SetAttackTarget(&target);
    const Quaternion facing = chief()->transform().rotation();
    // 0.1 lies below the deflection that makes him walk but still counts as a touch, and the touch
    // alone is enough to drop the target.
    w.Stick({0.1f, 0.0f});
    w.Frames(30);
    // Compared exactly on purpose: he must not creep at all, not merely stay close.
    EXPECT_EQ(position(), Vec3::zero);
    EXPECT_EQ(chief()->transform().rotation(), facing);
    EXPECT_EQ(chief()->CharacterState(), CharacterState::Idle);
    EXPECT_FALSE(chief()->attackTarget);
}

TEST_F(PlayerTest, HisHeightIsPinnedToTheGroundAfterEveryStep) {
    // Lifted by 0.4 first, so a step that only kept his height would fail.
    chief()->transform().SetPosition({0, 0.4f, 0});
    w.Stick({0, 1});
    w.Frames(1);
    EXPECT_EQ(position().y, 0.0f);
}

TEST_F(PlayerTest, HeSlidesAlongAWallInsteadOfPassingIt) {
    GameObject& wall = w.world.CreateGameObject("Wall");
    wall.layer = Layers::Obstacle;
    wall.transform().SetPosition({0, 1, 4});
    // Centred at z 4 with a depth of 1, the box has its near face at z 3.5. It spans x from -20 to
    // 20, and in 2 s he covers at most 10 units, so he cannot get round its end.
    wall.AddComponent<BoxCollider>().size = {40, 2, 1};
    w.Stick({1, 1});
    w.Frames(120);
    const float wallFace = 3.5f;
    // The 0.5 leaves room for his own body: his centre must stay in front of z 3. Unhindered, the
    // diagonal would have carried him to about 7.07 on both axes.
    EXPECT_LT(position().z, wallFace - 0.5f) << "stopped by the wall";
    EXPECT_GT(position().x, 5.0f) << "but still moving along it";
    EXPECT_EQ(position().y, 0.0f);
}

TEST_F(PlayerTest, TheFrameGateFreezesHim) {
    struct Case {
        const char* what;
        std::function<void(ChiefWorld&)> set;
    };
    const std::vector<Case> cases = {
        {"dead", [](ChiefWorld& c) { c.chief->IsDie = true; }},
        {"seized", [](ChiefWorld& c) { c.chief->IsStun = true; }},
        {"tutorial notice", [](ChiefWorld& c) { c.play->IsTutorialNoti = true; }},
        {"portal", [](ChiefWorld& c) { c.play->IsEnterPortal = true; }},
        {"victory pose", [](ChiefWorld& c) { c.play->IsVictoryBattle = true; }},
        {"area visit", [](ChiefWorld&) { CameraController::instance()->SetCameraType(CameraType::AreaUnLock); }},
        {"site visit", [](ChiefWorld&) { CameraController::instance()->SetCameraType(CameraType::BuildUnLock); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case leaves its own gate closed, so all of them are opened again here, the camera
        // below included. Otherwise a later case could pass because of an earlier one.
        chief()->IsDie = chief()->IsStun = false;
        w.play->IsTutorialNoti = w.play->IsEnterPortal = w.play->IsVictoryBattle = false;
        CameraController::instance()->SetCameraType(CameraType::Move);
        chief()->transform().SetPosition(Vec3::zero);
        c.set(w);
        w.Stick({0, 1});
        w.Frames(10);
        EXPECT_EQ(position(), Vec3::zero);
        w.Release();
    }
}

// A pay moment falls on a frame, so the gap is a whole number of them: 0.05 s is 3 frames of 1/60
// s, but 1.5 frames of 1/30 s, which become 2.
struct PayRate {
    float frame;
    int framesPerCoin; // 0.05 s of game time, rounded up to whole frames
};

// gtest finds this by argument-dependent lookup and prints the parameter with it in messages,
// instead of dumping its bytes.
void PrintTo(const PayRate& rate, std::ostream* os) { *os << 1.0f / rate.frame << " fps"; }

// Adds the parameter to the same fixture. The TEST_F tests belong to PlayerTest and are not
// repeated for each rate.
class PlayerPayRateTest : public PlayerTest, public testing::WithParamInterface<PayRate> {};

TEST_P(PlayerPayRateTest, GoldIsPaidOneCoinPerPayMomentAndNeverTwiceInAFrame) {
    const PayRate c = GetParam();
    // A price of 200 against 100 coins leaves room on both sides: one second costs about 20 coins
    // at 60 fps, so neither an empty wallet nor a finished site interrupts the rhythm.
    StageBuild* forge = w.Site(BuildType::Forge, PriceType::Gold, 200);
    w.save->AddGold(100, false);
    w.Enter(*forge);
    w.Run(0.5f, c.frame); // the site wait
    // Adding 0.5 before the cast rounds to the nearest whole number, so a quotient just under 60
    // still gives 60 frames.
    const std::vector<int> paid = CoinsPerFrame(static_cast<int>(1.0f / c.frame + 0.5f), c.frame);
    std::vector<int> coinFrames;
    for (size_t i = 0; i < paid.size(); ++i) {
        EXPECT_LE(paid[i], 1) << "frame " << i;
        if (paid[i]) coinFrames.push_back(static_cast<int>(i));
    }
    // At least three payments are needed to compare two gaps; with fewer than two the loop below
    // would check nothing.
    ASSERT_GE(coinFrames.size(), 3u);
    for (size_t i = 1; i < coinFrames.size(); ++i) EXPECT_EQ(coinFrames[i] - coinFrames[i - 1], c.framesPerCoin);
    // The wallet started at 100, so what it lost must equal what the site received.
    EXPECT_EQ(forge->CurrentBuildRequireCount(), 100 - w.save->Gold()) << "the site and the wallet move together";
}

INSTANTIATE_TEST_SUITE_P(FrameRates, PlayerPayRateTest,
                         testing::Values(PayRate{kFrame60, 3}, PayRate{1.0f / 30.0f, 2}),
                         [](const testing::TestParamInfo<PayRate>& info) {
                             // Gives the names 60fps and 30fps. gtest allows only letters, digits
                             // and underscores here, so the rate is rounded to an integer rather
                             // than printed with a decimal point.
                             return std::to_string(static_cast<int>(1.0f / info.param.frame + 0.5f)) + "fps";
                         });

TEST_F(PlayerTest, WithAnEmptyWalletTheStartFlagWaitsUntilHeTouchesTheStickAgain) {
    StageBuild* forge = w.Site(BuildType::Forge, PriceType::Gold, 10);
    w.Enter(*forge);
    w.Run(1.0f);
    // The flag goes up although there was nothing to pay, and while it stays up no new payment
    // starts.
    EXPECT_TRUE(chief()->isStartThrowGold);
    EXPECT_EQ(forge->CurrentBuildRequireCount(), 0);

    w.save->AddGold(5, false);
    w.Run(1.0f);
    EXPECT_EQ(w.save->Gold(), 5) << "earning gold while standing there starts nothing";

    w.Stick({0.05f, 0}); // a touch that does not move him
    w.Frames(1);
    EXPECT_FALSE(chief()->isStartThrowGold);
    w.Release();
    // Five coins at 0.05 s each take 0.25 s, so one second is enough even with the 0.5 s site wait
    // before them.
    w.Run(1.0f);
    EXPECT_EQ(w.save->Gold(), 0);
    EXPECT_EQ(forge->CurrentBuildRequireCount(), 5);
}

TEST_F(PlayerTest, HePicksUpMeatUpToHisCarryAndStacksItOnHisBack) {
    std::vector<Item_Drop*> meat;
    // Six pieces, one more than his carry of 5, lie 0.1 apart along z. The one expected to stay
    // behind is the last, at 0.5.
    for (int i = 0; i < 6; ++i) meat.push_back(w.Loot("Prefab/Item/Item_Meat", ItemType::Meat, 1, {0, 0, 0.1f * i}));
    w.Run(1.0f);
    ASSERT_EQ(chief()->MeatList().size(), 5u);
    EXPECT_TRUE(chief()->isMaxMeat);
    EXPECT_TRUE(w.meatMaxMarker->activeSelf()) << "the meat-full marker is up";
    for (size_t i = 0; i < chief()->MeatList().size(); ++i) {
        GameObject* piece = chief()->MeatList()[i].get();
        ASSERT_NE(piece, nullptr);
        EXPECT_EQ(piece->transform().parent(), chief()->TargetMeat());
        // Pieces are stacked 0.2 apart from the bottom up, so the fifth sits at 0.8.
        EXPECT_NEAR(piece->transform().localPosition().y, 0.2f * static_cast<float>(i), 1e-4f);
        EXPECT_EQ(piece->GetComponent<Item_Drop>(), nullptr) << "only the bare piece stays";
        EXPECT_EQ(piece->GetComponent<Collider>(), nullptr);
    }
    // Picked pieces have lost their Item_Drop, as checked above, so this is the only one of the
    // stored pointers that may still be used.
    Item_Drop* left = meat[5];
    ASSERT_NE(left, nullptr) << "the sixth piece still lies on the ground";
    EXPECT_FALSE(left->isGet);
    EXPECT_EQ(left->transform().parent(), nullptr);
}

TEST_F(PlayerTest, MeatPaysItsSiteTopFirstAndTheRestIsRestacked) {
    for (int i = 0; i < 5; ++i) w.Loot("Prefab/Item/Item_Meat", ItemType::Meat, 1, Vec3::zero);
    w.Run(1.0f);
    ASSERT_EQ(chief()->MeatList().size(), 5u);
    // Held as Ref and not as raw pointers: a Ref tests false once its object is destroyed, which
    // is how the check below sees that the top piece is gone.
    const Ref<GameObject> bottom = chief()->MeatList()[0];
    const Ref<GameObject> top = chief()->MeatList()[4];

    StageBuild* axeHouse = w.Site(BuildType::AxeHouse, PriceType::Meat, 2);
    w.Enter(*axeHouse);
    w.Run(1.5f);
    EXPECT_TRUE(axeHouse->IsBuild());
    ASSERT_EQ(chief()->MeatList().size(), 3u);
    EXPECT_FALSE(top) << "the top piece was thrown in and is gone";
    EXPECT_EQ(chief()->MeatList()[0], bottom);
    // After the restack the three pieces sit at 0.2, 0.4 and 0.6, one step higher than after a
    // pickup, where the lowest is at 0.
    for (size_t i = 0; i < 3; ++i)
        EXPECT_NEAR(chief()->MeatList()[i]->transform().localPosition().y, 0.2f * static_cast<float>(i + 1), 1e-4f);
    EXPECT_FALSE(chief()->isMaxMeat);
    EXPECT_FALSE(w.meatMaxMarker->activeSelf());
}

TEST_F(PlayerTest, ThePieceThatCompletesAHouseEarnsGoldAndSoDoesEveryOneAfter) {
    for (int i = 0; i < 3; ++i) w.Loot("Prefab/Item/Item_Meat", ItemType::Meat, 1, Vec3::zero);
    w.Run(1.0f);
    ASSERT_EQ(chief()->MeatList().size(), 3u);
    StageBuild* house = w.Site(BuildType::House, PriceType::Meat, 2);
    w.Enter(*house);
    w.Run(3.0f); // the house wait, three pay moments, the arcs and the coins' flights
    EXPECT_TRUE(house->IsBuild());
    EXPECT_TRUE(chief()->MeatList().empty());
    // Of the three pieces the first only fills the site. The second completes it and the third
    // comes after, and these two earn gold.
    EXPECT_EQ(w.save->Gold(), 2 * w.config->ChangeMeatToGoldCount);
}

TEST_F(PlayerTest, LeavingAHouseStopsTheMeatAndKeepsTheRestWhereItWas) {
    for (int i = 0; i < 5; ++i) w.Loot("Prefab/Item/Item_Meat", ItemType::Meat, 1, Vec3::zero);
    w.Run(1.0f);
    // Written before Site makes the house, so that it comes up already built and the price of 5 is
    // not what stops the throwing.
    w.save->SetBuildingData(2, 1, BuildType::House);
    StageBuild* house = w.Site(BuildType::House, PriceType::Meat, 5);
    ASSERT_TRUE(house->IsBuild());
    w.Enter(*house);
    w.Run(0.5f);
    w.Frames(7); // two pieces thrown
    w.Exit(*house);
    // Taken right after he leaves, so the later check can tell whether anything was thrown once he
    // was out.
    const size_t kept = chief()->MeatList().size();
    EXPECT_EQ(kept, 3u);
    EXPECT_FALSE(chief()->isStartThrowMeat);
    w.Run(0.5f);
    ASSERT_EQ(chief()->MeatList().size(), kept) << "nothing more is thrown";
    // Heights 0, 0.2 and 0.4: leaving does not restack the pieces, unlike the site paid in full
    // above, where the rest moved up one step.
    for (size_t i = 0; i < kept; ++i)
        EXPECT_NEAR(chief()->MeatList()[i]->transform().localPosition().y, 0.2f * static_cast<float>(i), 1e-4f);
}

} // namespace
} // namespace chiefdom
