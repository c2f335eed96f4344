// The chief's revival on the shipped template, when he fell in a dinosaur's mouth: his body comes back from
// where it was carried, shown again, lying first and then getting up; 2.8 s later he is whole.
#include "engine/anim/Animator.h"
#include "game/characters/ChiefTestSupport.h"
#include "game/characters/PlayerAttackRange.h"

#include <gtest/gtest.h>

namespace chiefdom {
namespace {

using test::ChiefWorld;

TEST(ChiefRevivalTest, FallenWhileSeizedHeLiesFirstThenGetsUpWhole) {
    ChiefWorld w;
    ASSERT_NE(w.chief, nullptr);
    Player& chief = *w.chief;
    GameObject& body = chief.Animator()->gameObject();
    Transform* home = body.transform().parent();

    chief.OnStun();
    ASSERT_EQ(chief.CharacterState(), CharacterState::Stun);
    // The dinosaur carries the body off in its mouth and bites.
    GameObject& mouth = w.world.CreateGameObject("Mouth");
    mouth.transform().SetPosition({5, 3, 5});
    body.transform().SetParent(&mouth.transform(), false);
    chief.TakeDamage(100000.0f);
    ASSERT_TRUE(chief.IsDie);
    EXPECT_FALSE(body.activeSelf()) << "eaten: the body is hidden";
    EXPECT_EQ(body.transform().parent(), home) << "and put back under the chief";

    w.Run(0.5f);
    chief.OnRevival();
    EXPECT_TRUE(body.activeSelf()) << "shown again";
    EXPECT_EQ(chief.CharacterState(), CharacterState::ChDead) << "lying first";
    w.Frames(2);
    EXPECT_EQ(chief.CharacterState(), CharacterState::Revival) << "then getting up, 0.02 s later";
    EXPECT_TRUE(chief.IsDie);
    EXPECT_TRUE(chief.IsStun);

    w.Run(2.9f);
    EXPECT_FALSE(chief.IsDie);
    EXPECT_FALSE(chief.IsStun);
    EXPECT_EQ(chief.CharacterState(), CharacterState::Idle);
    EXPECT_FLOAT_EQ(chief.HpInfo()->currentHp, chief.MaxHp());
    EXPECT_TRUE(chief.playerAttackRange->gameObject().activeSelf());
    EXPECT_TRUE(chief.TargetMeat()->gameObject().activeSelf());
}

} // namespace
} // namespace chiefdom
