// The chief on the shipped stage, booted as the game boots: he stands at full health, walks at his speed
// under the stick, is stopped by the stage's fences, picks up meat and pays gold into a site he stands in.
#include "game/flow/Boot.h"

#include "engine/assets/Resources.h"
#include "engine/platform/Joystick.h"
#include "game/characters/HpInfo.h"
#include "game/characters/Player.h"
#include "game/opponents/Animal.h"
#include "game/data/TempFiles.h"
#include "game/data/UserDataManager.h"
#include "game/flow/GamePlayManager.h"
#include "game/flow/StageManager.h"
#include "game/services/ServiceTestSupport.h"
#include "game/stage/BuildRange.h"
#include "game/stage/Item_Drop.h"
#include "game/stage/Stage.h"
#include "game/stage/StageBuild.h"

#include <gtest/gtest.h>

namespace chiefdom {
namespace {

class ChiefScenarioTest : public testing::Test {
protected:
    void SetUp() override {
        test::ResetServices();
        MainJoystick().Release();
        ASSERT_TRUE(BootGame(world, {dir.path().string(), "", ""}));
        // A first run opens with the tutorial: the chief lies until he and his crew have got up.
        ASSERT_TRUE(test::RunUntil(
            world,
            [] {
                GamePlayManager* gp = GamePlayManager::instance();
                return gp && gp->IsStartPlay() && gp->IsJoystick;
            },
            30.0f))
            << "play never started, or the opening never ended";
        // The pigs out of the way: during the tutorial the first one in reach raises the attack hint, which
        // holds him until he lets go. Put aside alive, as the tutorial's fence falls only once they are dead.
        for (Animal* pig : world.FindObjectsOfType<Animal>()) pig->gameObject().SetActive(false);
        // A pig that strolled into reach before they went left the hint up; with the stick released it goes.
        world.Run(0.6f);
        ASSERT_FALSE(GamePlayManager::instance()->IsTutorialNoti);
        chief = GamePlayManager::instance()->Player();
        ASSERT_NE(chief, nullptr);
    }
    void TearDown() override {
        MainJoystick().Release();
        test::ClearServices();
    }

    Vector3 position() const { return chief->transform().position(); }
    void Hold(Vector2 stick, float seconds) {
        MainJoystick().SetTouched(true);
        MainJoystick().SetDirection(stick);
        world.Run(seconds);
        MainJoystick().Release();
    }
    // Steers as a player would, straight at the point, until within `reach`.
    bool WalkTo(const Vector3& target, float reach, float maxSeconds) {
        const bool arrived = test::RunUntil(
            world,
            [&] {
                Vector3 to = target - position();
                to.y = 0;
                if (glm::length(to) <= reach) return true;
                MainJoystick().SetTouched(true);
                MainJoystick().SetDirection(Vector2(to.x, to.z) / glm::length(to));
                return false;
            },
            maxSeconds);
        MainJoystick().Release();
        return arrived;
    }

    test::TempDir dir;
    World world;
    Player* chief = nullptr;
};

TEST_F(ChiefScenarioTest, HeStandsOnTheStageAtFullHealthAndWalksAtHisSpeed) {
    EXPECT_FALSE(chief->IsDie);
    ASSERT_NE(chief->HpInfo(), nullptr);
    EXPECT_FLOAT_EQ(chief->HpInfo()->currentHp, chief->MaxHp());
    EXPECT_GT(chief->MaxHp(), 0.0f);
    EXPECT_EQ(position().y, 0.0f);

    const Vector3 start = position();
    Hold({1, 0}, 1.0f);
    EXPECT_NEAR(position().x - start.x, chief->Speed(), 0.1f) << "one second of walking";
    EXPECT_NEAR(position().z, start.z, 1e-3f);
    EXPECT_EQ(position().y, 0.0f);
    world.Run(0.1f);
    EXPECT_EQ(chief->CharacterState(), CharacterState::Idle);
}

TEST_F(ChiefScenarioTest, TheTutorialFenceStopsHimAndHeSlidesAlongIt) {
    Hold({0, 1}, 8.0f); // far more than the way to the fence
    const float stoppedAt = position().z;
    EXPECT_LT(stoppedAt, 28.0f) << "the fence across the way holds him";
    EXPECT_GT(stoppedAt, 24.0f);

    const float x = position().x;
    Hold({0.7071f, 0.7071f}, 1.0f);
    EXPECT_GT(position().x - x, 2.0f) << "pushing into the fence at an angle slides along it";
    EXPECT_NEAR(position().z, stoppedAt, 0.05f);
    EXPECT_EQ(position().y, 0.0f);
}

TEST_F(ChiefScenarioTest, HePicksUpLootAndPaysGoldIntoTheHouseHeStandsAt) {
    // Meat at his feet, as a dead pig would leave it.
    for (int i = 0; i < 2; ++i) {
        GameObject* g = Instantiate(Resources::Load("Prefab/Item/Item_Meat"), position(), Quat::identity);
        ASSERT_NE(g, nullptr);
        g->GetComponent<Item_Drop>()->Init(0, DropItemInfo{ItemType::Meat, 1}, 30.0f);
    }
    world.Run(1.0f);
    EXPECT_EQ(chief->MeatList().size(), 2u);

    // The first house opened and gold in the wallet.
    UserDataManager* save = UserDataManager::instance();
    Stage* stage = StageManager::instance()->CurrentStage();
    ASSERT_NE(stage, nullptr);
    StageBuild* house = stage->GetStagBuild(1, 1, BuildType::House);
    ASSERT_NE(house, nullptr);
    ASSERT_EQ(house->PriceType(), PriceType::Gold);
    save->SetUnLockBuildingData(1, 1, BuildType::House);
    house->Init(false);
    const int price = house->BuildInfo().buildRequireCount;
    ASSERT_GT(price, 10);
    save->AddGold(10, true);

    Transform* range = house->BuildRange() ? &house->BuildRange()->transform() : &house->transform();
    ASSERT_TRUE(WalkTo(range->position(), 1.0f, 15.0f)) << "he could not reach the house";
    world.Run(0.2f);
    ASSERT_EQ(GamePlayManager::instance()->StageBuild(), house) << "he stands in the house's range";
    world.Run(3.0f);
    EXPECT_EQ(save->Gold(), 0);
    EXPECT_EQ(house->CurrentBuildRequireCount(), 10);
    const auto remain = save->GetBuildRemainData(BuildType::House, 1, 1);
    ASSERT_TRUE(remain);
    EXPECT_EQ(remain->remainCount, price - 10) << "every coin is stored with the site";
    EXPECT_EQ(chief->MeatList().size(), 2u) << "a gold site takes no meat";
}

} // namespace
} // namespace chiefdom
