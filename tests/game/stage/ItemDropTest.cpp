// Loot on the ground: its lifetime, teeth credited at touch, meat queued with the chief, and the arcs and
// wallet icons that carry loot around.
#include "game/characters/ChiefTestSupport.h"
#include "game/stage/ItemThrow.h"
#include "game/ui/UI_DropItem.h"

#include <gtest/gtest.h>

namespace chiefdom {
namespace {

using test::ChiefWorld;

// Each test gets its own ChiefWorld with the chief standing near the origin, so loot placed there
// is touched at once and loot some units away is not. A failed assertion in SetUp skips the test
// body, which uses the chief without checking him again.
class ItemDropTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_NE(w.chief, nullptr); }
    ChiefWorld w;
};

TEST_F(ItemDropTest, UntouchedLootVanishesAfterItsLifetime) {
    // The Ref turns false once the item is destroyed, so it can still be tested after the piece
    // has gone. The spot is about 14 units from the chief, out of his reach.
    Ref<Item_Drop> meat = w.Loot("Prefab/Item/Item_Meat", ItemType::Meat, 1, {10, 0, 10});
    ASSERT_TRUE(meat);
    w.Run(29.5f);
    EXPECT_TRUE(meat) << "still there just before its 30 s are up";
    w.Run(1.5f);
    EXPECT_FALSE(meat) << "gone after about 30 s";
}

TEST_F(ItemDropTest, LootTouchedJustBeforeItExpiresIsStillTaken) {
    ASSERT_TRUE(w.Loot("Prefab/Item/Item_Meat", ItemType::Meat, 1, {10, 0, 10}));
    // 29 s pass untouched and the touch falls within the last second. The 3 s run further down
    // then brings the total to 33 s, well past the 30 s lifetime.
    w.Run(29.0f);
    w.chief->transform().SetPosition({10, 0, 10});
    w.Run(1.0f);
    ASSERT_EQ(w.chief->MeatList().size(), 1u);
    EXPECT_TRUE(w.chief->MeatList()[0]) << "the piece rides on his back";
    w.Run(3.0f);
    EXPECT_TRUE(w.chief->MeatList()[0]) << "and its lifetime no longer applies";
}

TEST_F(ItemDropTest, AnExpiredPieceUnderTheChiefLingersUntilHeStepsOff) {
    // One piece for each unit the chief can carry, all dropped where he stands, fills his stack.
    for (int i = 0; i < w.chief->Carry(); ++i) w.Loot("Prefab/Item/Item_Meat", ItemType::Meat, 1, Vec3::zero);
    w.Run(1.0f);
    ASSERT_TRUE(w.chief->isMaxMeat);
    // The last argument shortens this piece's life to 2 s, so the 4 s run below takes it well past
    // its end.
    Ref<Item_Drop> extra = w.Loot("Prefab/Item/Item_Meat", ItemType::Meat, 1, Vec3::zero, 2.0f);
    w.Run(4.0f);
    ASSERT_TRUE(extra) << "refused (the stack is full) and expired, but he stands on it";
    // Entered but not taken: the contact was noticed while the full stack refused the piece. That
    // contact is what keeps an expired piece in place.
    EXPECT_TRUE(extra->isEnter);
    EXPECT_FALSE(extra->isGet);

    w.chief->transform().SetPosition({8, 0, 0});
    w.Run(1.5f);
    EXPECT_FALSE(extra);
}

TEST_F(ItemDropTest, TeethAreCreditedAtTouchAndTheItemVanishesAtOnce) {
    // Starting 3 units away and surviving two frames shows that the move below, not the spawn, is
    // what takes the teeth.
    Ref<Item_Drop> teeth = w.Loot("Prefab/Item/Item_Teeth", ItemType::Teeth, 5, {0, 0, 3});
    w.Frames(2);
    ASSERT_TRUE(teeth);
    w.chief->transform().SetPosition({0, 0, 3});
    w.Frames(2);
    EXPECT_FALSE(teeth);
    EXPECT_TRUE(w.chief->MeatList().empty());
    EXPECT_EQ(w.save->Teeth(), 0) << "credited as the icons reach the counter";
    w.Run(2.0f);
    EXPECT_EQ(w.save->Teeth(), 5);
}

TEST_F(ItemDropTest, LootIsIgnoredBeforeItsInitAndByAnythingButTheChief) {
    // Instantiated directly instead of through w.Loot, so the item never gets its init although it
    // lies right at the chief's feet.
    GameObject* raw = Instantiate(Resources::Load("Prefab/Item/Item_Teeth"), Vector3(0, 0, 0), Quat::identity);
    ASSERT_NE(raw, nullptr);
    Ref<Item_Drop> unarmed = raw->GetComponent<Item_Drop>();
    w.Frames(3);
    EXPECT_TRUE(unarmed) << "not armed: touching it does nothing";
    EXPECT_FALSE(unarmed->isEnter);

    // The pig has a collider and stands exactly on the loot, so overlap alone is not enough to
    // trigger a pickup.
    GameObject& pig = w.world.CreateGameObject("Pig");
    pig.tag = "Animal";
    pig.transform().SetPosition({6, 0, 0});
    pig.AddComponent<SphereCollider>().radius = 0.5f;
    Ref<Item_Drop> teeth = w.Loot("Prefab/Item/Item_Teeth", ItemType::Teeth, 2, {6, 0, 0});
    w.Frames(3);
    EXPECT_TRUE(teeth);
    EXPECT_FALSE(teeth->isEnter);
}

TEST_F(ItemDropTest, ThePickupArcEasesAndTheThrowInArcSpeedsUp) {
    struct Case {
        bool putIn;
        float share; // of the way covered at half the duration
    };
    for (Case c : {Case{false, 0.5f}, Case{true, 0.25f}}) {
        SCOPED_TRACE(c.putIn ? "throw-in" : "pickup");
        GameObject& piece = w.world.CreateGameObject("Piece");
        ItemThrow& arc = piece.AddComponent<ItemThrow>();
        arc.curve = AnimationCurve::Linear(0, 0, 1, 0); // no height, the way alone
        bool landed = false;
        if (c.putIn) arc.PutInItemTarget(0.2f, {0, 0, 4}, [&] { landed = true; });
        else arc.GetItemTarget(0.2f, {0, 0, 4}, [&] { landed = true; });
        w.Frames(6); // 0.1 s of game time
        EXPECT_NEAR(piece.transform().localPosition().z, 4.0f * c.share, 1e-3f);
        EXPECT_FALSE(landed);
        // 13 frames in all make about 0.217 s, just past the 0.2 s duration. By then the callback
        // has run and the piece rests on the target.
        w.Frames(7);
        EXPECT_TRUE(landed);
        EXPECT_NEAR(piece.transform().localPosition().z, 4.0f, 1e-5f);
    }
}

TEST_F(ItemDropTest, AGainIconCreditsItsShareOnArrivalAndLaterIconsFlyLonger) {
    GameObject* icon = Instantiate(Resources::Load("Prefab/UI/UI_DropItem"));
    ASSERT_NE(icon, nullptr);
    UI_DropItem* drop = icon->GetComponent<UI_DropItem>();
    // Both phase times are set before Show, because Show works out this icon's own second phase
    // from them.
    drop->m_time01 = 0.5f;
    drop->m_time02 = 1.0f;
    drop->Show(ItemType::Gold, {0, 0, 0}, {1, 1, 0}, {5, 5, 0}, 7, 3, true, 7);
    EXPECT_FLOAT_EQ(drop->m_time02_01, 1.09f) << "icon 3 of a gain spends 1.09 s in its second phase";
    EXPECT_TRUE(drop->item_Gold->activeSelf());
    EXPECT_FALSE(drop->item_Teeth->activeSelf());
    // The flight takes 0.5 + 1.09 = 1.59 s. At 1.5 s nothing is credited yet; at 1.75 s the gold
    // is in and the icon is switched off.
    w.Run(1.5f);
    EXPECT_TRUE(drop->start);
    EXPECT_EQ(w.save->Gold(), 0);
    w.Run(0.25f);
    EXPECT_FALSE(drop->start);
    EXPECT_EQ(w.save->Gold(), 7);
    EXPECT_FALSE(icon->activeSelf()) << "back in the pool";
}

TEST_F(ItemDropTest, ASpendingIconCreditsNothingAndRunsItsFinish) {
    GameObject* icon = Instantiate(Resources::Load("Prefab/UI/UI_DropItem"));
    ASSERT_NE(icon, nullptr);
    UI_DropItem* drop = icon->GetComponent<UI_DropItem>();
    // A starting balance of 10 makes a wrong credit or a second deduction show up in the final
    // check.
    w.save->AddGold(10, false);
    // A counter instead of a flag, so that a second call of the finish would be caught too.
    int finished = 0;
    drop->UseShow(ItemType::Gold, {0, 0, 0}, {3, 0, 3}, 1, [&] { ++finished; });
    // The first phase alone is enough for a spending icon: 0.1 s after it ends, the finish has run
    // and the icon is inactive.
    w.Run(drop->m_time01 + 0.1f);
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(w.save->Gold(), 10);
    EXPECT_FALSE(icon->activeSelf());
}

} // namespace
} // namespace chiefdom
