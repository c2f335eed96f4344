// The shipped play screen with the shipped chief: his floating bars follow his HpInfo (reset by each
// InitInfo, then moved by every hit and heal), the level label, the unused read-outs, and the meat-full
// marker as his meat stack fills and empties.
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "game/characters/ChiefTestSupport.h"
#include "game/characters/UIDamageInfo.h"
#include "game/characters/UIPlay.h"
#include "game/characters/UIPlayerInfo.h"

#include <gtest/gtest.h>

#include <string>

namespace chiefdom {
namespace {

using test::ChiefWorld;

class UIPlayChiefTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(w.chief, nullptr);
        GameObject* screen = Instantiate(Resources::Load("Prefab/UI/Play/UIPlay"));
        ASSERT_NE(screen, nullptr);
        play = screen->GetComponent<UIPlay>();
        ASSERT_NE(play, nullptr);
        play->InitUI();
        w.ui->playUI = play;
        bar = play->PlayerInfoUI();
        ASSERT_NE(bar, nullptr);
        // The chief takes the screen's bar as he does when he is set up on a live play screen.
        w.chief->uiPlayerInfo = bar;
        w.chief->SetPlayerInfo();
        w.Frames(1);
    }

    Slider& Hp() const { return *bar->hp; }
    HpInfo& ChiefHp() const { return *w.chief->HpInfo(); }

    ChiefWorld w;
    UIPlay* play = nullptr;
    UIPlayerInfo* bar = nullptr;
};

TEST_F(UIPlayChiefTest, InitInfoFillsTheBarToHisMaximumAndShowsHisLevel) {
    const float maxHp = w.chief->MaxHp();
    ASSERT_GT(maxHp, 0.0f);
    EXPECT_TRUE(bar->gameObject().activeSelf());
    EXPECT_FLOAT_EQ(Hp().minValue(), 0.0f);
    EXPECT_FLOAT_EQ(Hp().maxValue(), maxHp);
    EXPECT_FLOAT_EQ(Hp().value(), maxHp);
    const auto row = w.tables->GetPlayerLevelData(w.save->Exp());
    ASSERT_TRUE(row.has_value());
    EXPECT_EQ(bar->lvText->text, "Lv. " + std::to_string(row->Level));
    EXPECT_EQ(bar->respawnTime->text, "") << "emptied when it first became active";
}

TEST_F(UIPlayChiefTest, TheBarFollowsEveryHitAndHealOfHisHpInfo) {
    const float maxHp = w.chief->MaxHp();
    ChiefHp().TakeDamage(12.5f);
    EXPECT_FLOAT_EQ(Hp().value(), maxHp - 12.5f);
    EXPECT_FLOAT_EQ(Hp().value(), ChiefHp().currentHp);
    ChiefHp().RecoveryHp(2.0f);
    EXPECT_FLOAT_EQ(Hp().value(), ChiefHp().currentHp);
    // A heal larger than what is missing stops the bar at the maximum.
    ChiefHp().RecoveryHp(1000.0f);
    EXPECT_FLOAT_EQ(Hp().value(), maxHp);
    // A hit larger than what is left stops it at 0, and the killing blow still shows.
    ChiefHp().TakeDamage(maxHp * 3.0f);
    EXPECT_FLOAT_EQ(Hp().value(), 0.0f);
    // A full heal (a forge upgrade, a revival) resets the copy.
    w.chief->SetPlayerInfo();
    EXPECT_FLOAT_EQ(Hp().value(), maxHp);
}

TEST_F(UIPlayChiefTest, HisHitsShowOnThePlayerSide) {
    UIDamageInfo* label = play->damageInfoUIList.front().get();
    ChiefHp().TakeDamage(7.9f);
    EXPECT_TRUE(label->gameObject().activeSelf());
    EXPECT_TRUE(label->text_DamagePlayer->gameObject().activeSelf());
    EXPECT_FALSE(label->text_DamageEnemy->gameObject().activeSelf());
    EXPECT_EQ(label->text_DamagePlayer->text, "7");
}

TEST_F(UIPlayChiefTest, PastTheLastLevelRowTheLabelShowsTheLastLevel) {
    w.save->AddPlayerExp(1 << 29);
    ASSERT_FALSE(w.tables->GetPlayerLevelData(w.save->Exp()).has_value());
    bar->SetLv();
    EXPECT_EQ(bar->lvText->text, "Lv. " + std::to_string(w.tables->GetPlayerLastLevel()));
}

TEST_F(UIPlayChiefTest, TheUnusedReadOuts) {
    bar->SetRespawnTime(5);
    EXPECT_EQ(bar->respawnTime->text, "5");
    bar->SetRespawnTime(0);
    EXPECT_EQ(bar->respawnTime->text, "");
    bar->SetStamina(0.25f);
    EXPECT_FLOAT_EQ(bar->stamina->value(), 0.25f);
    bar->SetResouce(0.75f);
    EXPECT_FLOAT_EQ(bar->resouce->value(), 0.75f);
}

TEST_F(UIPlayChiefTest, TheMeatFullMarkerShowsWhileHisStackIsFull) {
    GameObject* marker = play->MeatMaxUI();
    ASSERT_NE(marker, nullptr);
    EXPECT_FALSE(marker->activeSelf());
    const int carry = w.chief->Carry();
    ASSERT_GT(carry, 1);
    for (int i = 0; i < carry - 1; ++i) w.Loot("Prefab/Item/Item_Meat", ItemType::Meat, 1, Vec3::zero);
    w.Run(1.0f);
    EXPECT_FALSE(marker->activeSelf()) << "one short of full";
    w.Loot("Prefab/Item/Item_Meat", ItemType::Meat, 1, Vec3::zero);
    w.Run(1.0f);
    ASSERT_EQ(static_cast<int>(w.chief->MeatList().size()), carry);
    EXPECT_TRUE(marker->activeSelf());

    // Paying a piece into a site makes room again.
    StageBuild* site = w.Site(BuildType::AxeHouse, PriceType::Meat, 1);
    w.Enter(*site);
    w.Run(1.5f);
    EXPECT_LT(static_cast<int>(w.chief->MeatList().size()), carry);
    EXPECT_FALSE(marker->activeSelf());
}

} // namespace
} // namespace chiefdom
