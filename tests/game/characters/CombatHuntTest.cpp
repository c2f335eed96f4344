// The chief hunting on his own: standing still by a pig he turns to it, throws once his wait is over, the
// stone's arc hurts the pig through its hit zone, and the dead pig's loot ends up on his back and in the
// wallet; the pig comes back after its respawn time.
#include "game/opponents/HuntTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace chiefdom {
namespace {

using test::HuntWorld;
using test::kFrame60;
using test::PigInfo;

class CombatHuntTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(w.chief, nullptr);
        ASSERT_NE(w.range, nullptr);
        ASSERT_TRUE(w.chief->weapon) << "the chief's template carries no Weapon";
    }
    // Frames until a projectile is in the air (or the limit).
    int FramesUntilThrow(int limit) {
        for (int i = 1; i <= limit; ++i) {
            w.Frames(1);
            for (Bullet* b : w.Projectiles())
                if (b->isInit && !b->isTrigger) return i;
        }
        return -1;
    }
    void WalkTo(const Vector3& point) {
        for (int i = 0; i < 600; ++i) {
            Vector3 d = point - w.chief->transform().position();
            d.y = 0;
            if (glm::length(d) < 0.3f) break;
            d = glm::normalize(d);
            w.Stick({d.x, d.z});
            w.Frames(1);
        }
        w.Release();
    }
    HuntWorld w;
};

TEST_F(CombatHuntTest, StandingStillHeTurnsToThePigAndThrowsAfterHisWait) {
    Animal* pig = w.Pig({3, 0, 3}, PigInfo(100, 0, 0));
    const int frames = FramesUntilThrow(120);
    ASSERT_GT(frames, 0) << "no throw within 2 s";
    const float waited = frames * kFrame60;
    EXPECT_GT(waited, w.chief->attackStartWaitTime) << "not before his attack wait";
    EXPECT_LT(waited, w.chief->attackStartWaitTime + 1.0f);

    const Vector3 forward = w.chief->transform().forward();
    const Vector3 toPig = glm::normalize(Vector3(3, 0, 3));
    EXPECT_GT(glm::dot(glm::normalize(Vector3(forward.x, 0, forward.z)), toPig), 0.99f) << "he faces the pig";
    EXPECT_EQ(w.chief->attackTarget.get(), &pig->transform());
    EXPECT_FALSE(w.weapon->weapon->activeSelf()) << "the stone left his hand";

    Ref<Bullet> stone = w.Projectiles()[0];
    float peak = 0;
    while (stone && !stone->isTrigger) {
        peak = std::max(peak, stone->transform().position().y);
        w.Frames(1);
    }
    EXPECT_GT(peak, 3.0f) << "an arc, not a straight line";
    EXPECT_FALSE(stone) << "a stone on a hit zone vanishes";
    EXPECT_FLOAT_EQ(pig->hpInfo->currentHp, 100.0f - w.chief->Damage());
    EXPECT_TRUE(pig->IsDamage);
}

TEST_F(CombatHuntTest, TouchingTheStickCancelsTheThrowAndStopsTheWait) {
    w.Pig({0, 0, 4}, PigInfo(100, 0, 0));
    w.Frames(10);
    w.Stick({1, 0});
    w.Frames(40);
    EXPECT_TRUE(w.Projectiles().empty()) << "while walking he does not attack";
    w.Release();
    EXPECT_GT(FramesUntilThrow(120), 0) << "standing still again, he throws";
}

TEST_F(CombatHuntTest, TheKillDropsMeatOnePieceAtATimeHeCarriesUpToHisLimitAndTeethAreCredited) {
    AnimalInfo info = PigInfo(20, 0, 0);
    info.dropItemInfos = {{ItemType::Meat, 7}, {ItemType::Teeth, 4}};
    Animal* pig = w.Pig({3, 0, 3}, info);
    for (int i = 0; i < 60 * 6 && !pig->IsDie(); ++i) w.Frames(1);
    ASSERT_TRUE(pig->IsDie()) << "two stones kill a 20 HP pig";
    EXPECT_FALSE(w.chief->attackTarget) << "its death freed the chief's aim";

    w.Run(0.6f);
    WalkTo({3, 0, 3});
    w.Run(2.0f);
    const int carry = w.chief->Carry();
    EXPECT_EQ(static_cast<int>(w.chief->MeatList().size()), carry) << "as many pieces as he can carry";
    EXPECT_TRUE(w.chief->isMaxMeat);
    EXPECT_EQ(w.save->Teeth(), 4) << "teeth are credited, not carried";

    EXPECT_FALSE(pig->animalObj->activeSelf());
    w.chief->transform().SetPosition({-20, 0, -20}); // out of reach, or he would hunt it again at once
    w.Run(5.0f);
    EXPECT_FALSE(pig->IsDie()) << "back after its respawn time";
    EXPECT_TRUE(pig->animalObj->activeSelf());
    EXPECT_FLOAT_EQ(pig->hpInfo->currentHp, 20.0f);
}

} // namespace
} // namespace chiefdom
