// The info bar over creatures (its texts and the loot it scatters) and the creature markers that place
// animals, dinosaurs and warriors on the stage.
#include "engine/ui/Image.h"
#include "engine/ui/Renderers.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "game/opponents/HuntTestSupport.h"
#include "game/stage/StageDino.h"
#include "game/stage/StageEnemy.h"
#include "game/ui/UIEnemyInfo.h"

#include <gtest/gtest.h>

namespace chiefdom {
namespace {

using test::HuntWorld;
using test::PigInfo;

// Plays hunts and marker spawns in a HuntWorld and reads the outcome from the widgets and the
// objects left in the world. Bar tests instantiate the bar's prefab. Except for the countdown
// text, they bind it to a creature, an ability record and a loot list with InitInfo before health
// changes or OnDie. Scattered loot appears over later frames, so those tests step the world and
// then search it for Item_Drop objects. Marker tests fill in a creature record, call Init and look
// for what was placed. The last test builds its own world for each case instead of using the
// fixture.
class LootAndSpawnerTest : public testing::Test {
protected:
    // A fatal failure here makes GoogleTest skip the test body, so the tests can rely on the chief
    // being there.
    void SetUp() override {
        ASSERT_NE(w.chief, nullptr);
        w.NoThrows();
    }
    // Each call makes a new bar. Null stands for either a failed instantiation or a prefab without
    // the component.
    UIEnemyInfo* Bar() {
        GameObject* g = Instantiate(Resources::Load("Prefab/UI/UIEnemyInfo"));
        return g ? g->GetComponent<UIEnemyInfo>() : nullptr;
    }
    // Returns a snapshot, so tests call it again after stepping frames. Drops that exist but are
    // not initialised yet are left out of the count.
    std::vector<Item_Drop*> Loot(ItemType type) {
        std::vector<Item_Drop*> out;
        for (Item_Drop* d : w.world.FindObjectsOfType<Item_Drop>())
            if (d->ItemType() == type && d->IsInit()) out.push_back(d);
        return out;
    }
    HuntWorld w;
};

TEST_F(LootAndSpawnerTest, TheBarShowsLevelHealthAndALootPreview) {
    UIEnemyInfo* bar = Bar();
    ASSERT_NE(bar, nullptr);
    GameObject& creature = w.world.CreateGameObject("Creature");
    AbilityInfo ability;
    ability.maxHp = 40;
    ability.respawnTime = 12;
    // The empty entry sits in the middle on purpose: teeth must still land in slot 2, which shows
    // that preview slots follow the list position and are not packed together.
    const std::vector<DropItemInfo> loot = {{ItemType::Meat, 3}, {ItemType::None, 0}, {ItemType::Teeth, 7}};
    bar->InitInfo(&creature.transform(), 3, ability, loot, 2);
    EXPECT_EQ(bar->lvText->text, "LV.3");
    EXPECT_FLOAT_EQ(bar->hp->maxValue(), 40.0f);
    EXPECT_FLOAT_EQ(bar->hp->value(), 40.0f);
    EXPECT_FLOAT_EQ(bar->remainRespawnTime, 12.0f);
    EXPECT_TRUE(bar->dropItem->activeSelf());
    EXPECT_TRUE(bar->dropItems[0]->activeSelf());
    EXPECT_FALSE(bar->dropItems[1]->activeSelf()) << "no preview for an empty entry";
    EXPECT_TRUE(bar->dropItems[2]->activeSelf());
    EXPECT_EQ(bar->dropItemTexts[0]->text, "3");
    EXPECT_EQ(bar->dropItemTexts[2]->text, "7");
    EXPECT_EQ(bar->dropItemIcons[2]->sprite, "teeth");
    // The countdown stays hidden while the creature lives; OnDie is what brings it up.
    EXPECT_FALSE(bar->respawnTime->gameObject().activeSelf());

    // From 40, the first hit leaves 25 and the second would give -5, which is held at 0.
    bar->SetHP(15);
    bar->SetHP(30);
    EXPECT_FLOAT_EQ(bar->hp->value(), 0.0f) << "never below 0";
    // From 0, the first recovery gives 25 and the second would give 50, which is held at 40.
    bar->SetRecoveryHP(25);
    bar->SetRecoveryHP(25);
    EXPECT_FLOAT_EQ(bar->hp->value(), 40.0f) << "never above the maximum";
}

TEST_F(LootAndSpawnerTest, TheRespawnCountdownIsWholeSecondsWithGrouping) {
    UIEnemyInfo* bar = Bar();
    ASSERT_NE(bar, nullptr);
    struct Case {
        float time;
        const char* text;
    };
    // 12.4 and 12.5 pin the rounding to the nearest second with halves going up: truncation or
    // rounding halves to even would both turn 12.5 into 12. Negative time reads as 0, and 1234.6
    // is rounded before the thousands separator goes in.
    for (const Case& c : {Case{0.0f, "0 sec"}, Case{-3.0f, "0 sec"}, Case{12.4f, "12 sec"}, Case{12.5f, "13 sec"},
                          Case{1234.6f, "1,235 sec"}, Case{1000000.0f, "1,000,000 sec"}}) {
        bar->SetRespawnTime(c.time);
        EXPECT_EQ(bar->respawnTime->text, c.text) << c.time;
    }
}

TEST_F(LootAndSpawnerTest, DeathScattersMeatPieceByPieceAndOneObjectForTheRest) {
    UIEnemyInfo* bar = Bar();
    GameObject& area = w.world.CreateGameObject("Area");
    // The creature gets a parent because the loot is attached to that parent and not to the
    // creature itself.
    GameObject& creature = w.world.CreateGameObject("Creature", &area.transform());
    creature.transform().SetPosition({5, 0, 5});
    AbilityInfo ability;
    ability.maxHp = 10;
    ability.respawnTime = 9;
    bar->InitInfo(&creature.transform(), 1, ability, {{ItemType::Meat, 3}, {ItemType::Teeth, 10}}, 0);
    // Death swaps the bar's content: health and loot preview go off, and the countdown comes on
    // with the full respawn time from the ability record.
    bar->OnDie(true);
    EXPECT_FALSE(bar->hp->gameObject().activeSelf());
    EXPECT_FALSE(bar->dropItem->activeSelf());
    EXPECT_TRUE(bar->respawnTime->gameObject().activeSelf());
    EXPECT_EQ(bar->respawnTime->text, "9 sec");

    EXPECT_EQ(Loot(ItemType::Meat).size(), 1u) << "the first piece at once";
    std::vector<int> pieceFrames; // the frames in which another piece fell
    size_t count = 1;
    // Steps one frame at a time to record when each piece lands. Three pieces of meat minus the
    // one dropped inside OnDie leave two to be seen in the loop.
    for (int frame = 1; frame <= 15; ++frame) {
        w.Frames(1);
        const size_t now = Loot(ItemType::Meat).size();
        EXPECT_LE(now, count + 1) << "one piece at a time";
        if (now > count) pieceFrames.push_back(frame);
        count = now;
    }
    ASSERT_EQ(pieceFrames.size(), 2u);
    EXPECT_GE(pieceFrames[0], 3) << "more than 0.05 s after the first";
    // The two later pieces must be 3 or 4 frames apart.
    EXPECT_GE(pieceFrames[1] - pieceFrames[0], 3);
    EXPECT_LE(pieceFrames[1] - pieceFrames[0], 4);
    ASSERT_EQ(Loot(ItemType::Teeth).size(), 1u) << "one teeth object for the whole amount";
    // The vector is a temporary, but the reference is to the drop itself, which belongs to the
    // world and outlives this statement.
    Item_Drop& teeth = *Loot(ItemType::Teeth)[0];
    EXPECT_EQ(teeth.DropItemInfo()->DropAmount, 10);
    EXPECT_EQ(teeth.transform().parent(), &area.transform()) << "loot lies under the creature's parent";
    EXPECT_NEAR(teeth.transform().position().y, 0.5f, 1e-4f);
    // The full 30 s is expected even after the frames stepped above.
    EXPECT_FLOAT_EQ(teeth.remainTime, 30.0f);
}

TEST_F(LootAndSpawnerTest, NoLootWithoutTheFlagOrWithoutATemplate) {
    UIEnemyInfo* bar = Bar();
    GameObject& creature = w.world.CreateGameObject("Creature");
    AbilityInfo ability;
    creature.transform().SetPosition({10, 0, 10});
    bar->InitInfo(&creature.transform(), 1, ability, {{ItemType::Meat, 2}, {ItemType::Gold, 5}}, 0);
    bar->OnDie(false);
    // Half a second leaves time for delayed pieces, so an empty result means that none were
    // scheduled.
    w.Run(0.5f);
    // Searches for drops directly and not through Loot, so even an uninitialised one would fail
    // the test.
    EXPECT_TRUE(w.world.FindObjectsOfType<Item_Drop>().empty());
    // The same bar dies again, now with the flag set, so the flag is the only difference from the
    // run above.
    bar->OnDie(true);
    w.Run(0.5f);
    EXPECT_EQ(Loot(ItemType::Meat).size(), 2u);
    EXPECT_TRUE(Loot(ItemType::Gold).empty()) << "gold has no loot template in the catalogue";
}

TEST_F(LootAndSpawnerTest, MarkersPlaceTheirCreatureOnTheGroundBelowThem) {
    GameObject& area = w.world.CreateGameObject("Area");
    GameObject& marker = w.world.CreateGameObject("Marker", &area.transform());
    marker.transform().SetPosition({2, 3, 7});
    marker.transform().SetEulerAngles({0, 90, 0});
    // The mesh has to be there before the spawner is added, since the marker switches it off as it
    // wakes.
    MeshRenderer& mesh = marker.AddComponent<MeshRenderer>();
    StageAnimal& spawner = marker.AddComponent<StageAnimal>();
    EXPECT_FALSE(mesh.enabled()) << "the editing mesh goes off as the marker wakes";

    spawner.animalInfo = PigInfo();
    // Level 0 is the value that stops dinosaur and warrior markers; an animal marker ignores it.
    spawner.animalInfo.level = 0;
    spawner.Init();
    Animal* pig = w.world.FindObjectOfType<Animal>();
    ASSERT_NE(pig, nullptr) << "an animal marker creates its animal whatever the level";
    // Only the height changes: the marker's 3 becomes 0, while x and z are kept.
    EXPECT_EQ(pig->transform().position(), Vector3(2, 0, 7));
    EXPECT_NEAR(pig->transform().eulerAngles().y, 90.0f, 1e-3f);
    EXPECT_EQ(pig->transform().parent(), &area.transform());
    EXPECT_FLOAT_EQ(pig->hpInfo->currentHp, 20.0f) << "and hands it the record";

    StageAnimal& empty = w.world.CreateGameObject("Empty").AddComponent<StageAnimal>();
    empty.Init();
    // The count stays at the one pig from above, because this marker's default record has no
    // template.
    EXPECT_EQ(w.world.FindObjectsOfType<Animal>().size(), 1u) << "no template, nothing";
}

// One world at a time: the managers are the process's single instances.
TEST(CreatureMarkerTest, DinosaurAndWarriorMarkersNeedATemplateAndALevel) {
    struct Case {
        const char* name;
        bool withTemplate;
        int level;
        bool creates;
    };
    // The first two rows each take away one of the two conditions, and the last row meets both.
    for (const Case& c : {Case{"level 0", true, 0, false}, Case{"no template", false, 2, false},
                          Case{"both", true, 2, true}}) {
        SCOPED_TRACE(c.name);
        // Declared inside the loop so that it is destroyed before the next case builds its own.
        HuntWorld world;
        // A stone stands in for both creatures: the markers place whatever template they are
        // given, and one search for Bullet then counts the results of both.
        PrefabRef creature = c.withTemplate ? Resources::Load("Prefab/Bullet/Stone") : PrefabRef{};
        GameObject& d = world.world.CreateGameObject("DinoMarker");
        d.transform().SetPosition({0, 2, 0});
        StageDino& dino = d.AddComponent<StageDino>();
        dino.dinoInfo.dino = creature;
        dino.dinoInfo.level = c.level;
        dino.Init();
        GameObject& e = world.world.CreateGameObject("EnemyMarker");
        e.transform().SetPosition({4, 2, 0});
        StageEnemy& enemy = e.AddComponent<StageEnemy>();
        enemy.enemyInfo.enemy = creature;
        enemy.enemyInfo.level = c.level;
        enemy.Init();
        const std::vector<Bullet*> placed = world.world.FindObjectsOfType<Bullet>(true);
        // Two means one from each marker.
        ASSERT_EQ(placed.size(), c.creates ? 2u : 0u);
        for (Bullet* b : placed) EXPECT_FLOAT_EQ(b->transform().position().y, 0.0f);
    }
}

} // namespace
} // namespace chiefdom
